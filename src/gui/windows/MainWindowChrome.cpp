// The main window's title buttons (information page, user's guide, minimise, close) and the keys that
// stand for the mouse.

#include "gui/windows/MainWindow.h"
#include "gui/windows/DocumentWindow.h"

#include "gui/controls/FadeButton.h"
#include "gui/controls/Panel.h"
#include "gui/controls/SortedListBox.h"
#include "gui/platform/Shell.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QApplication>
#include <QKeySequence>
#include <QScreen>
#include <QLabel>
#include <QPointer>
#include <QShortcut>

namespace windows {

namespace {

// The project's page: where the program, its source and its issues are.
constexpr const char* kProjectAddress = "https://github.com/velmora/velmora";

// A key's name as the desktop writes it ("Ctrl+O").
QString keyName(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

// The hint with its key after it: " ユーザーズガイド (F1)".
void addKeyToHint(QWidget* widget, const QKeySequence& keys)
{
    widget->setToolTip(widget->toolTip() + QStringLiteral(" (") + keyName(keys) + QStringLiteral(")"));
}

QShortcut* addShortcut(QWidget* owner, const QKeySequence& keys, std::function<void()> action,
                       Qt::ShortcutContext context = Qt::WindowShortcut)
{
    auto* shortcut = new QShortcut(keys, owner);
    shortcut->setContext(context);
    QObject::connect(shortcut, &QShortcut::activated, owner, platform::guarded(std::move(action)));
    return shortcut;
}

} // namespace

void TMainForm1::setUpShortcuts()
{
    const QKeySequence addFiles(Qt::CTRL | Qt::Key_O);
    const QKeySequence addFolder(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    const QKeySequence remove(Qt::Key_Delete);
    const QKeySequence start(Qt::CTRL | Qt::Key_Return);
    const QKeySequence guide(Qt::Key_F1);

    addShortcut(this, addFiles, [this] { addFilesFromDialog(); });
    addShortcut(this, addFolder, [this] { addFolderFromDialog(); });
    // Only while the list has the focus: elsewhere Delete is the edit field's.
    addShortcut(ListBox1, remove, [this] { removeSelectedEntries(); }, Qt::WidgetShortcut);
    // Ctrl+Enter on the keypad as well as the main one; a disabled start button ignores it.
    addShortcut(this, start, [this] { Button10->click(); });
    addShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { Button10->click(); });
    addShortcut(this, guide, [this] { Button3Click(Button3); });

    // The hints tell the keys.
    const QString listKeys = QStringLiteral("\n") +
                             platform::qs(platform::withArgs(platform::translated("MainWindow", "%1: ファイルを追加  %2: フォルダを追加  %3: 選んだ項目を外す"),
                                                              {platform::ss(keyName(addFiles)), platform::ss(keyName(addFolder)),
                                                               platform::ss(keyName(remove))}));
    ListBox1->setToolTip(ListBox1->toolTip() + listKeys);
    ListBox1->setAccessibleDescription(listKeys.trimmed()); // its name is the hint's first line
    Panel11->setToolTip(Panel11->toolTip() + listKeys);
    addKeyToHint(Button10, QKeySequence(Qt::CTRL | Qt::Key_Enter)); // "Enter" is the name users know
    addKeyToHint(Button3, guide);

    // On a screen smaller than the window (800x600 at twice the size), the window follows the keyboard.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { bringOnScreen(now); });
}

QPoint TMainForm1::shiftToShow(const QRect& target, const QRect& area)
{
    const auto shift = [](int low, int high, int areaLow, int areaHigh) {
        if (high > areaHigh)
            return std::max(areaHigh - high, areaLow - low); // the start stays in view before the end
        return low < areaLow ? areaLow - low : 0;
    };
    return {shift(target.left(), target.right(), area.left(), area.right()),
            shift(target.top(), target.bottom(), area.top(), area.bottom())};
}

void TMainForm1::bringOnScreen(QWidget* focused)
{
    if (!focused || focused->window() != this || !screen())
        return;
    const QRect target(focused->mapToGlobal(QPoint(0, 0)), focused->size());
    if (const QPoint shift = shiftToShow(target, screen()->availableGeometry()); !shift.isNull())
        move(pos() + shift);
}

std::string TMainForm1::informationAddress(const std::string& programFile)
{
    const std::string baseName = platform::changeFileExt(platform::extractFileName(programFile), "");
    // The keys tell the page which program asks, as they always did; the page itself is the project's.
    return std::string(kProjectAddress) + "?pf=w&sn=" + baseName;
}

// What "info." shows inside the program when nothing can open the page.
QString TMainForm1::informationText()
{
    return Label1->text().mid(2) + QStringLiteral("\n\n") +
           platform::qs(platform::translated("MainWindow", "動画を iPod・iPhone・iPad で再生できる MP4 ファイルに変換します。")) +
           QStringLiteral("\n\n") + QString::fromLatin1(kProjectAddress) + QStringLiteral("\n\n") +
           platform::qs(platform::translated("MainWindow", "ライセンス: GNU GPL 3.0 以降 (GPL-3.0-or-later)")) + QStringLiteral("\n");
}

void TMainForm1::Button1Click(QObject*) { close(); }

void TMainForm1::Button2Click(QObject*)
{
    // Every window of the program goes, not just this one.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->showMinimized();
}

void TMainForm1::Button3Click(QObject*)
{
    // The user's guide in the user's language: Readme.en.txt is the English one.
    const std::string guide = platform::joinPath(programFolder_, platform::translated("MainWindow", "Readme.txt"));
    openOrShowHere(guide, platform::qs(platform::translated("MainWindow", " ユーザーズガイド")).trimmed(), [guide] { return documentText(guide); });
}

void TMainForm1::Button4Click(QObject*)
{
    openOrShowHere(informationAddress(platform::programFile()), platform::qs(platform::translated("MainWindow", " インフォメーション")).trimmed(),
                   [this] { return informationText(); });
}

void TMainForm1::openOrShowHere(const std::string& target, const QString& title, const std::function<QString()>& text)
{
    // What the desktop makes of a missing file is its own affair: no message of ours. Where the desktop
    // has nothing to open it with, or its opener fails, the text shows in a window of the program's own.
    platform::openOrElse(target, [window = QPointer<TMainForm1>(this), title, text] {
        if (window)
            DocumentWindow::show(window, title, text());
    });
}

} // namespace windows
