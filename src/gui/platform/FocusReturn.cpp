#include "gui/platform/FocusReturn.h"

#include <QApplication>
#include <QTimer>

namespace platform {

namespace {

// How long a window manager may take to activate the window it was asked to.
constexpr int kActivationWaitMs = 300;

bool canTakeFocus(const QWidget* control, const QWidget* window)
{
    return control && control->window() == window && control->isVisible() && control->isEnabled();
}

} // namespace

FocusReturn::FocusReturn()
{
    QWidget* focused = QApplication::focusWidget();
    window_ = focused ? focused->window() : QApplication::activeWindow();
    control_ = focused;
}

FocusReturn::~FocusReturn() { returnFocus(window_, control_); }

void returnFocus(QWidget* window, QWidget* control)
{
    if (!window || !window->isVisible())
        return;
    window->activateWindow();
    if (canTakeFocus(control, window))
        control->setFocus(Qt::ActiveWindowFocusReason);
    QTimer::singleShot(kActivationWaitMs, window, [window = QPointer<QWidget>(window), control = QPointer<QWidget>(control)] {
        // Another window of the program took over meanwhile (a box, the next dialog): that one keeps it.
        if (!window || !window->isVisible() || QApplication::activeWindow() || QApplication::activeModalWidget())
            return;
        QApplication::setActiveWindow(window);
        if (canTakeFocus(control, window))
            control->setFocus(Qt::ActiveWindowFocusReason);
    });
}

} // namespace platform
