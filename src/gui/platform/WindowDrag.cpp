/*
 * An event filter on the window moves it on a left-button drag: it asks the platform for a system
 * move first, and only when that is refused follows the pointer itself from the press until the
 * left button is released.
 */
#include "gui/platform/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace platform {

WindowDrag::WindowDrag(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

bool WindowDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        QWindow* handle = window_->windowHandle();
        if (handle && handle->startSystemMove())
            return true;
        following_ = true;
        // Example: a press at (300,200) with the frame's corner at (250,180) keeps (50,20), so a
        // move to (400,260) puts the corner at (350,240).
        grabOffset_ = press->globalPosition().toPoint() - window_->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (following_) {
            window_->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - grabOffset_);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (following_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            following_ = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace platform
