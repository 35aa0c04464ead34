#pragma once
// Moves a frameless window when the left button is pressed on its own surface (not on a child control):
// with the desktop's own move where it offers one, by following the pointer where it does not.

#include <QObject>
#include <QPoint>

class QWidget;

namespace platform {

class WindowDrag : public QObject {
public:
    // Watches window (not owned; the drag is a child of it).
    explicit WindowDrag(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    bool following_ = false;
    QPoint grabOffset_; // pointer position relative to the window's top-left corner
};

} // namespace platform
