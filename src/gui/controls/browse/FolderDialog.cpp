/*
 * Runs the shell's folder chooser and places it on screen. Execute picks a parent window and
 * passes it to ExecuteEnh. ExecuteEnh records the active window and hands the chooser a callback
 * that runs DoInit with the dialog before it is shown. DoInit places the dialog using targetRect
 * and placeDialog, sets the title and calls OnInit. On confirmation the chosen folder and its last
 * name are stored.
 */
#include "gui/controls/browse/FolderDialog.h"

#include "gui/platform/Shell.h"
#include "core/platform/Text.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

using platform::Rect;

namespace controls {

QPoint placeDialog(const Rect& target, int dialogWidth, int dialogHeight, const Rect& screen, TLMDDlgPosition position)
{
    // Example: target Left 100, width 800, dialog width 400 gives a centred left of 100 + 200 =
    // 300. bpCustom and bpTopLeft keep the target's top-left corner.
    const int centreLeft = target.Left + (target.Width() - dialogWidth) / 2;
    const int middleTop = target.Top + (target.Height() - dialogHeight) / 2;
    const int rightLeft = target.Right - dialogWidth;
    const int bottomTop = target.Bottom - dialogHeight;
    int left = target.Left;
    int top = target.Top;
    switch (position) {
    case bpCustom:
    case bpTopLeft: break;
    case bpTopCenter: left = centreLeft; break;
    case bpTopRight: left = rightLeft; break;
    case bpCenterLeft: top = middleTop; break;
    case bpCenter: left = centreLeft; top = middleTop; break;
    case bpCenterRight: left = rightLeft; top = middleTop; break;
    case bpBottomLeft: top = bottomTop; break;
    case bpBottomCenter: left = centreLeft; top = bottomTop; break;
    case bpBottomRight: left = rightLeft; top = bottomTop; break;
    }
    // A dialog that would cross the screen's bottom or right edge is aligned instead to the
    // target's bottom or right edge, then kept at zero or above.
    if (top + dialogHeight > screen.Bottom)
        top = bottomTop;
    if (left + dialogWidth > screen.Right)
        left = rightLeft;
    return QPoint(std::max(left, 0), std::max(top, 0));
}

TLMDBrowseDlg::TLMDBrowseDlg(QObject* owner) : QObject(owner) {}

bool TLMDBrowseDlg::Execute()
{
    auto* owner = qobject_cast<QWidget*>(parent());
    return ExecuteEnh(owner ? owner->window() : QApplication::activeWindow());
}

bool TLMDBrowseDlg::ExecuteEnh(QWidget* form)
{
    // Taken now: once the dialog shows, it becomes the active window itself.
    QWidget* const activeWindow = QApplication::activeWindow();
    const auto chosen = platform::shell().chooseFolder(form, captionTitle_, selectedFolder_, [=, this](QWidget& dialog) {
        DoInit(dialog, form, activeWindow);
    });
    // The chooser has returned and its window is gone, so DialogWindow reports nullptr again.
    dialogWindow_ = nullptr;
    if (!chosen)
        return false;
    selectedFolder_ = *chosen;
    // The root has no last name of its own, so DisplayName keeps "/" whole.
    displayName_ = selectedFolder_ == "/" ? selectedFolder_ : platform::extractFileName(selectedFolder_);
    return true;
}

void TLMDBrowseDlg::DoInit(QWidget& dialog, QWidget* form, QWidget* activeWindow)
{
    dialogWindow_ = &dialog;
    const QRect screen = (form ? form->screen() : QGuiApplication::primaryScreen())->geometry();
    const QPoint spot = placeDialog(targetRect(form, activeWindow), dialog.width(), dialog.height(), Rect::from(screen), position_);
    dialog.move(spot);
    if (!captionTitle_.empty())
        dialog.setWindowTitle(platform::qs(captionTitle_));
    if (OnInit)
        OnInit(this);
}

Rect TLMDBrowseDlg::targetRect(QWidget* form, QWidget* activeWindow) const
{
    QScreen* screen = form ? form->screen() : QGuiApplication::primaryScreen();
    const QWidget* window = nullptr;
    switch (relatePos_) {
    case brScreen: break;
    case brScreenWorkArea: return Rect::from(screen->availableGeometry());
    case brMainForm: window = form ? form->window() : nullptr; break;
    case brActiveWindow: window = activeWindow; break;
    }
    // brScreen, and any choice whose window is missing, falls back to the whole screen's geometry.
    return Rect::from(window ? window->frameGeometry() : screen->geometry());
}

} // namespace controls
