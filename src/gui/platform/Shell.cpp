/*
 * The desktop Shell, built on Qt message boxes, file dialogs and xdg-open, plus the free functions
 * that send every box, question and document opening through the shell in use. A file-level
 * pointer holds that shell, defaulting to a static DesktopShell. Once boxesDismissed is set on it,
 * showMessage and showError write to standard error and askQuestion answers false. Each box and
 * dialog holds a FocusReturn for as long as it lives.
 */
#include "gui/platform/Shell.h"

#include "gui/platform/DesktopNotification.h"
#include "gui/platform/FocusReturn.h"

#include "core/platform/Error.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QUrl>

#include <cstdio>

namespace platform {

namespace {

// A QPointer clears itself when its widget is destroyed, so owner() then falls back to the active
// window.
QPointer<QWidget> boxOwner;

// A box's text is shown as it is: a name such as "<b>x</b>.avi" is not taken for markup.
void showAsPlainText(QMessageBox& box) { box.setTextFormat(Qt::PlainText); }

QWidget* owner() { return boxOwner ? boxOwner.data() : QApplication::activeWindow(); }

// The desktop's opener while it runs; it goes once it has ended.
class OpenerRun : public QObject {
public:
    using QObject::QObject;
    ChildProcess process;
};

class DesktopShell final : public Shell {
public:
    void messageBox(const std::string& title, const std::string& text, BoxIcon icon) override
    {
        // Declared before the box, it is destroyed after it, so focus goes back only once the box
        // is gone.
        const FocusReturn back;
        QMessageBox box(icon == BoxIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon, qs(title), qs(text),
                        QMessageBox::Ok, owner());
        showAsPlainText(box);
        box.exec();
    }

    bool question(const std::string& title, const std::string& text, const std::string& yes, const std::string& no) override
    {
        const FocusReturn back;
        QMessageBox box(QMessageBox::NoIcon, qs(title), qs(text), QMessageBox::NoButton, owner());
        showAsPlainText(box);
        QAbstractButton* yesButton = box.addButton(qs(yes), QMessageBox::AcceptRole);
        QPushButton* noButton = box.addButton(qs(no), QMessageBox::RejectRole);
        // No is both the default and the Escape button: Enter, Escape or closing the box all
        // answer false.
        box.setDefaultButton(noButton);
        box.setEscapeButton(noButton);
        box.exec();
        return box.clickedButton() == yesButton;
    }

    void beep() override { QApplication::beep(); }

    std::optional<std::string> chooseFolder(QWidget* parent, const std::string& title, const std::string& startFolder,
                                            const FolderDialogOpened& opened) override
    {
        const FocusReturn back;
        // Starting from an existing folder keeps the dialog from falling back to the working
        // folder.
        QFileDialog dialog(parent, qs(title), qs(existingFolderOrAbove(startFolder)));
        dialog.setFileMode(QFileDialog::Directory);
        // Qt's own dialog: a desktop's native one cannot be placed by the program.
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (opened) {
            dialog.show(); // only a shown dialog has its final size to be placed by
            opened(dialog);
        }
        // Cancelling, or accepting with nothing selected, yields nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString folder = dialog.selectedFiles().constFirst();
        if (folder.isEmpty())
            return std::nullopt;
        return ss(folder);
    }

    std::vector<std::string> chooseFiles(QWidget* parent, const std::string& title, const std::string& startFolder) override
    {
        const FocusReturn back;
        std::vector<std::string> files;
        for (const QString& file : QFileDialog::getOpenFileNames(parent, qs(title), qs(existingFolderOrAbove(startFolder))))
            files.push_back(ss(file));
        return files;
    }

    bool openDocument(const std::string& pathOrUrl, const std::function<void()>& failedLater) override
    {
        // Qt's own opening says true as soon as xdg-open starts, even when it then finds nothing to open
        // the document with: the program runs xdg-open itself and reads its exit status.
        const std::string opener = findProgram("xdg-open", {});
        // Without xdg-open, paths starting with '/' become file URLs and anything else is parsed
        // as a URL. On this path failedLater never runs.
        if (opener.empty()) {
            const QString text = qs(pathOrUrl);
            return QDesktopServices::openUrl(text.startsWith(u'/') ? QUrl::fromLocalFile(text) : QUrl(text));
        }
        // Parented to the application so that it has an owner until its finish handler runs.
        // deleteLater is used there rather than delete, since the handler runs inside the object's
        // own process.
        auto* run = new OpenerRun(qApp);
        run->process.onFinished = [run, failedLater] {
            if (!run->process.succeeded() && failedLater)
                runGuarded(failedLater);
            run->deleteLater();
        };
        StartOptions options;
        options.ownProcessGroup = true; // the program it opens stays when Velmora ends
        // When the start fails the run is deleted at once, and false lets the caller take its
        // fallback straight away.
        if (!run->process.start(opener, {pathOrUrl}, options)) {
            delete run;
            return false;
        }
        return true;
    }
};

DesktopShell desktopShell;
Shell* current = &desktopShell;
std::string title = "Velmora";

} // namespace

std::string existingFolderOrAbove(std::string path)
{
    // Each pass replaces the path with extractFileDir's result. When that result equals the path,
    // no folder above it exists and the answer is empty; an empty path also comes back empty.
    while (!path.empty() && !QFileInfo(qs(path)).isDir()) {
        std::string parent = extractFileDir(path);
        if (parent == path)
            return {};
        path = std::move(parent);
    }
    return path;
}

Shell& shell() { return *current; }

void setBoxOwner(QWidget* owner) { boxOwner = owner; }

// Passing nullptr puts the desktop shell back, so shell() always has something to dereference.
void setShell(Shell* replacement) { current = replacement ? replacement : &desktopShell; }

std::string applicationTitle() { return title; }

void setApplicationTitle(const std::string& newTitle) { title = newTitle; }

void showMessage(const std::string& text)
{
    // Once boxes are dismissed the text goes to standard error with no beep and no wait.
    if (shell().boxesDismissed) {
        std::fprintf(stderr, "%s\n", printableLines(text).c_str());
        return;
    }
    shell().beep();
    shell().messageBox(title, text, BoxIcon::None);
}

void Shell::notify(const std::string& summary, const std::string& body, const NotificationAction& action)
{
    notifyDesktop(summary, body, action);
}

void openOrElse(const std::string& pathOrUrl, const std::function<void()>& instead)
{
    // False means nothing started, so instead runs now; a later failure reaches it through
    // failedLater.
    if (!shell().openDocument(pathOrUrl, instead))
        instead();
}

void openFolder(const std::string& folder)
{
    // The inner handler may run after openFolder has returned, so it keeps its own copy of folder.
    // The outer one runs at once and may capture by reference.
    runGuarded([&] { openOrElse(folder, [folder] { showMessage(withArgs(translated("Shell", "保存先のフォルダ: %1"), {folder})); }); });
}

bool askQuestion(const std::string& text, const std::string& yes, const std::string& no)
{
    // Dismissed boxes get the no answer, as if no had been pressed.
    if (shell().boxesDismissed)
        return false;
    shell().beep();
    return shell().question(title, text, yes, no);
}

void dismissBoxes()
{
    // The flag is set before any dialog is rejected, so code that resumes after a rejected box
    // finds boxes dismissed and opens no new one.
    shell().boxesDismissed = true;
    // A box's own event loop ends when the box is done; the code that opened it goes on from there.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
}

void showError(const std::string& message)
{
    if (shell().boxesDismissed) {
        std::fprintf(stderr, "%s\n", printableLines(errorBoxText(message)).c_str());
        return;
    }
    // Unlike showMessage, the error box opens without a beep.
    shell().messageBox(title, errorBoxText(message), BoxIcon::Stop);
}

} // namespace platform
