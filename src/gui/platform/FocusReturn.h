#pragma once
// The keyboard focus given back when a dialog, a box or the run's window closes: the window that had it
// in front and active again, and the control that had it focused again.

#include <QPointer>
#include <QWidget>

namespace platform {

// Remembers the focus when made, gives it back when it goes.
class FocusReturn {
    Q_DISABLE_COPY(FocusReturn)

public:
    FocusReturn();
    ~FocusReturn();

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> control_;
};

// Activates the window and focuses the control in it. A window manager does not always tell the program
// that its window is active again (a file dialog closed from its completion list leaves no active window
// in Qt's eyes, though the display gave the window the keyboard): then the program takes it as active.
void returnFocus(QWidget* window, QWidget* control);

} // namespace platform
