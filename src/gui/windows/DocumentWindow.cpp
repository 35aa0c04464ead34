/*
 * Shows text in a read-only window, under a note that the desktop could not open it, one window
 * per title: show reuses an owner's direct child window whose title matches, builds and centres
 * one only when none does, then raises it with the text focused. documentText reads a file as
 * UTF-8, or gives a translated line naming it.
 */
#include "gui/windows/DocumentWindow.h"

#include "gui/platform/Fonts.h"
#include "gui/platform/ScreenFit.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace windows {

namespace {

const QSize kSize{560, 480};

} // namespace

DocumentWindow::DocumentWindow(QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    // Closing deletes the window, so the next show with the same title finds none and builds a
    // fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    textView = new QPlainTextEdit(this);
    textView->setReadOnly(true);
    textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView->setFont(platform::gothicFont(12));
    // Why the text is here and not in the desktop's own program: it could not open it.
    note = new QLabel(platform::qs(platform::translated("MainWindow", "デスクトップでは開けなかったため、ここに表示します。")), this);
    note->setFont(platform::gothicFont(12));
    note->setWordWrap(true);
    note->setContentsMargins(6, 4, 6, 4);
    textView->setAccessibleDescription(note->text());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(note);
    layout->addWidget(textView);
    resize(kSize);
}

DocumentWindow& DocumentWindow::show(QWidget* owner, const QString& title, const QString& text)
{
    DocumentWindow* window = nullptr;
    for (auto* open : owner->findChildren<DocumentWindow*>(QString(), Qt::FindDirectChildrenOnly))
        if (open->windowTitle() == title)
            window = open;
    if (!window) {
        window = new DocumentWindow(owner);
        window->setWindowTitle(title);
        window->setAccessibleName(title);
        // Centres on the owner: an owner at (20,20) sized 400x570 puts this 560x480 window's
        // corner at (-60,65), off the screen's left.
        window->move(owner->geometry().center() - window->rect().center());
        platform::keepOnScreen(*window); // it is wider than the main window, which may sit at the screen's edge
    }
    // Identical text is not set again, so reopening an already shown document keeps its scroll
    // position and selection.
    if (window->textView->toPlainText() != text)
        window->textView->setPlainText(text);
    // Named in full because the static show hides QWidget::show.
    window->QWidget::show();
    window->raise();
    window->activateWindow();
    window->textView->setFocus();
    return *window;
}

void DocumentWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

QString documentText(const std::string& path)
{
    QFile file(platform::qs(path));
    if (!file.open(QIODevice::ReadOnly))
        return platform::qs(platform::withArgs(platform::translated("MainWindow", "%1 を読めませんでした。"), {path}));
    return QString::fromUtf8(file.readAll());
}

} // namespace windows
