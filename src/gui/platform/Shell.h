#pragma once
// Everything that would block the program or leave it: message boxes, the error box, beeps, the folder
// dialog and opening files or addresses with the desktop. Tests replace the desktop shell with a recorder.

#include "gui/platform/DesktopNotification.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

enum class BoxIcon { None, Stop };

class Shell {
public:
    virtual ~Shell() = default;
    // A modal box with one OK button.
    virtual void messageBox(const std::string& title, const std::string& text, BoxIcon icon) = 0;
    // A modal box with two buttons, the second one the default and the Escape key's; true for the first.
    virtual bool question(const std::string& title, const std::string& text, const std::string& yes, const std::string& no) = 0;
    virtual void beep() = 0;
    // Called with the folder dialog's window before the user sees it, to place or adjust it.
    using FolderDialogOpened = std::function<void(QWidget& dialog)>;
    // The folder dialog (folders only), opened at startFolder when there is one; an empty title keeps the
    // dialog's own. Nothing when the user cancels.
    virtual std::optional<std::string> chooseFolder(QWidget* parent, const std::string& title, const std::string& startFolder,
                                                    const FolderDialogOpened& opened = {}) = 0;
    // The file dialog for existing files, several at once, opened at startFolder. Nothing when the user cancels.
    virtual std::vector<std::string> chooseFiles(QWidget* parent, const std::string& title, const std::string& startFolder) = 0;
    // Opens a file or an address with the desktop's program for it; false when nothing could open it.
    // An opener that starts and then fails (no program for that kind of file) is known only later:
    // failedLater runs then, from the event loop.
    virtual bool openDocument(const std::string& pathOrUrl, const std::function<void()>& failedLater) = 0;
    // A desktop notification, with a button when action has a label; nothing when no notification
    // service answers.
    virtual void notify(const std::string& summary, const std::string& body, const NotificationAction& action = {});

    // Set by dismissBoxes: the program is ending without its user, and its boxes are no longer shown.
    bool boxesDismissed = false;
};

// Where a dialog asked to open at path opens: the folder itself, or the nearest folder above it that
// exists ("" for none). Qt's dialogs fall back to the working folder for a folder that is not there (a
// destination no run has made yet).
std::string existingFolderOrAbove(std::string path);

// The shell in use: the desktop's, unless a test installed its own.
Shell& shell();
// Installs a shell (not owned); nullptr puts the desktop's back.
void setShell(Shell* replacement);

// The window the program's boxes belong to (the main window): a box stays in front of it, centred on it,
// and is never owned by a window that may go or hide before the box is answered. Until one is set, or
// once it is gone, a box belongs to the active window.
void setBoxOwner(QWidget* owner);

// The application title shown by every box of the program.
std::string applicationTitle();
void setApplicationTitle(const std::string& title);

// The program's own message: a beep, then the box with the title and OK.
void showMessage(const std::string& text);
// Opens a document with the desktop; where nothing opens it (no opener, or one that fails), `instead`
// runs, at once or later from the event loop.
void openOrElse(const std::string& pathOrUrl, const std::function<void()>& instead);
// Opens a folder with the desktop's file manager; where there is none, a box names the folder. Called
// straight from buttons and notifications: what goes wrong is shown in a box, never thrown.
void openFolder(const std::string& folder);
// The program's own question, asked as its messages are: true when the user chose `yes`.
bool askQuestion(const std::string& text, const std::string& yes, const std::string& no);

// For a program that is ending without its user (a logout, a shutdown, a stop signal): every box still
// open is closed, and every later one is written to standard error instead of waiting for an answer
// nobody will give (a question gets its default).
void dismissBoxes();
// The standard error box: stop icon, OK, the message with its full stop.
void showError(const std::string& message);

// Runs an event handler; an error escaping it is shown in the standard error box and the program goes on.
template <typename Handler>
void runGuarded(Handler&& handler);
// The handler wrapped for a connection or an event property: what escapes it is shown, never thrown into Qt.
template <typename Handler>
auto guarded(Handler handler);

} // namespace platform

#include <exception>
#include <type_traits>
#include <utility>

template <typename Handler>
void platform::runGuarded(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showError(error.what());
    }
}

template <typename Handler>
auto platform::guarded(Handler handler)
{
    // A signal's arguments reach the handler when it takes them (Qt adds a private tag to some signals).
    return [handler = std::move(handler)](auto&&... arguments) {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(arguments)...>)
                handler(std::forward<decltype(arguments)>(arguments)...);
            else
                handler();
        });
    };
}
