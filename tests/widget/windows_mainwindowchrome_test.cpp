// The main window's chrome: moving by its own surface, the four title buttons, and the window used by
// keyboard and screen reader alone: the tab order, the keys, the names.

#include "gui/windows/DocumentWindow.h"
#include "gui/windows/MainWindow.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "gui/controls/Panel.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/SortedListBox.h"
#include "core/platform/Text.h"
#include "tests/support/Eventually.h"
#include "tests/support/ShownMainWindow.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingShell.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace windows;

namespace {

class ChromeTest : public ShownMainWindow {
protected:
    ChromeTest() : ShownMainWindow(ProgramFolder::kDefaultProfile, Focus::Active) {}

    // Presses at a point of the window, drags by an offset, releases.
    void drag(QWidget* target, QPoint at, QPoint by)
    {
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        QTest::mouseMove(target, at + by);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at + by);
    }
};

} // namespace

TEST_F(ChromeTest, TheWindowsOwnSurfaceMovesIt)
{
    // The title strip, the title text and a silver shadow: each a handle.
    for (QPoint at : {QPoint(150, 10), QPoint(20, 12), QPoint(392, 100)}) {
        const QPoint before = window.pos();
        drag(&window, at, QPoint(30, 15));
        EXPECT_EQ(window.pos(), before + QPoint(30, 15)) << at.x() << "," << at.y();
    }
}

TEST_F(ChromeTest, PanelsAndControlsAreNoHandles)
{
    const QPoint before = window.pos();
    drag(window.Panel5, QPoint(5, 240), QPoint(30, 15));   // the panel's own surface
    drag(window.Panel0, QPoint(42, 10), QPoint(30, 15));   // the gap between two title buttons
    drag(window.ListBox1->viewport(), QPoint(5, 5), QPoint(30, 15));
    EXPECT_EQ(window.pos(), before);
}

TEST_F(ChromeTest, QuestionMarkOpensTheUsersGuideInTheProgramFolder)
{
    QTest::mouseClick(window.Button3, Qt::LeftButton);
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], folder.path() + "/Readme.txt");
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(ChromeTest, InfoOpensThePageForTheProgramFilesName)
{
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    ASSERT_EQ(shell.opened.size(), 1u);
    const std::string name = platform::extractFileName(platform::programFile());
    EXPECT_EQ(shell.opened[0], "https://github.com/velmora/velmora?pf=w&sn=" + name);
    EXPECT_EQ(TMainForm1::informationAddress("/opt/tools/Foo.exe"), "https://github.com/velmora/velmora?pf=w&sn=Foo");
    EXPECT_EQ(TMainForm1::informationAddress("/opt/v1.2/Velmora"), "https://github.com/velmora/velmora?pf=w&sn=Velmora");
}

// Where the desktop has nothing to open them with, or its opener fails (xdg-open finds no program, while
// Qt's own opening says all went well), the guide and the information show in the program, saying why.
TEST_F(ChromeTest, WhereNothingOpensThemTheGuideAndInformationShowInTheProgram)
{
    folder.write("Readme.txt", "使い方の説明\n");
    const auto documents = [this] { return window.findChildren<windows::DocumentWindow*>(QString(), Qt::FindDirectChildrenOnly); };
    for (const bool openerStarts : {false, true}) {
        SCOPED_TRACE(openerStarts ? "the opener fails" : "no opener");
        shell.canOpen = openerStarts;
        shell.opensLater = false;

        QTest::mouseClick(window.Button3, Qt::LeftButton);
        QTest::mouseClick(window.Button3, Qt::LeftButton); // again: the same window comes forward
        ASSERT_EVENTUALLY(documents().size() == 1u, timing::kPatienceMs);
        QTest::qWait(50);
        ASSERT_EQ(documents().size(), 1u);
        EXPECT_EQ(documents()[0]->textView->toPlainText(), QStringLiteral("使い方の説明\n"));
        EXPECT_TRUE(documents()[0]->isVisible());
        EXPECT_TRUE(documents()[0]->note->isVisible());
        EXPECT_EQ(documents()[0]->textView->accessibleDescription(), documents()[0]->note->text()) << "a screen reader hears why too";

        QTest::mouseClick(window.Button4, Qt::LeftButton);
        ASSERT_EVENTUALLY(documents().size() == 2u, timing::kPatienceMs);
        const QString information = documents()[1]->textView->toPlainText();
        EXPECT_TRUE(information.contains(QStringLiteral("https://github.com/velmora/velmora"))) << information.toStdString();
        EXPECT_TRUE(information.contains(QStringLiteral("GPL-3.0-or-later"))) << information.toStdString();
        EXPECT_TRUE(shell.boxes.empty());

        for (int k = 1; k >= 0; --k)
            QTest::keyClick(documents()[std::size_t(k)]->textView, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(documents().empty());
    }

    // An opener that works: nothing of the program's own.
    shell.canOpen = true;
    shell.opensLater = true;
    QTest::mouseClick(window.Button3, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(documents().empty());
}

TEST_F(ChromeTest, UnderscoreMinimisesEveryWindowOfTheProgram)
{
    QWidget other;
    other.show();
    QTest::mouseClick(window.Button2, Qt::LeftButton);
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(other.isMinimized());
}

TEST_F(ChromeTest, CrossClosesAndSaves)
{
    window.FormActivate(&window);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(folder.ini().find("[SET2]\nC11=" + window.CurrentSettings().destinationFolder + "\nC12=0\n"), std::string::npos);
}

TEST_F(ChromeTest, TabVisitsEveryControlTopToBottomAndComesRound)
{
    window.takeInPath(folder.path() + "/profile.txt"); // a listed file switches the start buttons on
    const std::vector<std::pair<const char*, QWidget*>> order = {
        {"list", window.ListBox1},       {"clear", window.Button5},         {"preset", window.C2_00},
        {"frame rate", window.DigitBar1}, {"video rate", window.DigitBar2},  {"sample rate", window.TrackBar1},
        {"audio rate", window.DigitBar3}, {"size", window.TrackBar2},        {"destination", window.C1_03},
        {"2-pass", window.CheckBox1},     {"start", window.Button10},        {"start and add", window.Button11},
        {"info", window.Button4},         {"guide", window.Button3},         {"minimise", window.Button2},
        {"close", window.Button1},        {"list again", window.ListBox1},
    };
    window.ListBox1->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i].second) << "after " << order[i - 1].first << " expected " << order[i].first;
    }
    EXPECT_EQ(window.C1_03->Path().find('\t'), std::string::npos); // Tab left the field without typing
}

TEST_F(ChromeTest, OnAScreenTooSmallTheWindowFollowsTheKeyboard)
{
    const QRect area(0, 0, 400, 300); // 800x600 at twice the size
    const struct {
        QRect target;
        QPoint shift;
    } cases[] = {
        {{20, 20, 100, 40}, {0, 0}},      // in view: stays
        {{20, 500, 100, 40}, {0, -240}},  // below: up until its foot shows
        {{20, -50, 100, 40}, {0, 50}},    // above: down
        {{350, 20, 100, 40}, {-50, 0}},   // right
        {{20, 100, 100, 400}, {0, -100}}, // taller than the screen: its top shows
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMainForm1::shiftToShow(c.target, area), c.shift) << c.target.y();

    // The window hangs below the screen's foot: Tab to a start button brings it up.
    window.takeInPath(folder.path() + "/profile.txt");
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.left() + 10, screen.bottom() - 200);
    window.Button10->setFocus(Qt::TabFocusReason);
    const QRect button(window.Button10->mapToGlobal(QPoint(0, 0)), window.Button10->size());
    EXPECT_TRUE(screen.contains(button)) << button.y() << " on a screen to " << screen.bottom();
}

TEST_F(ChromeTest, KeysPressFlatButtonsAndOpenTheGuide)
{
    window.Button3->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.Button3, Qt::Key_Space);
    QTest::keyClick(window.Button3, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(shell.opened, std::vector<std::string>(3, folder.path() + "/Readme.txt"));
    EXPECT_TRUE(window.Button3->toolTip().endsWith(QStringLiteral("(F1)")));
}

TEST_F(ChromeTest, CtrlEnterStartsOnlyWhenThereIsSomethingToConvert)
{
    window.C1_03->SetPath(""); // the run then stops at once, with its box
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(shell.events.empty()); // an empty list: the start button is off

    window.takeInPath(folder.path() + "/profile.txt");
    QTest::keyClick(&window, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(window.running());
    ASSERT_EVENTUALLY(!window.running(), timing::kPatienceMs);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_NE(shell.boxes[0].text.find("保存先"), std::string::npos) << shell.boxes[0].text;
}

TEST_F(ChromeTest, ScreenReadersGetARoleAndANameForEveryControl)
{
    struct Case {
        QWidget* control;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {&window, QAccessible::Window, "Velmora"},
        {window.Button4, QAccessible::Button, "インフォメーション"},
        {window.Button3, QAccessible::Button, "ユーザーズガイド"},
        {window.Button2, QAccessible::Button, "最小化"},
        {window.Button1, QAccessible::Button, "閉じる"},
        {window.ListBox1, QAccessible::List, "変換対象ファイル"},
        {window.Button5, QAccessible::Button, "一覧をｸﾘｱ"},
        {window.DigitBar1, QAccessible::SpinBox, "動画のﾌﾚｰﾑﾚｰﾄ"},
        {window.DigitBar2, QAccessible::SpinBox, "動画のﾋﾞｯﾄﾚｰﾄ"},
        {window.TrackBar1, QAccessible::SpinBox, "音声のｻﾝﾌﾟﾙﾚｰﾄ"},
        {window.DigitBar3, QAccessible::SpinBox, "音声のﾋﾞｯﾄﾚｰﾄ"},
        {window.TrackBar2, QAccessible::SpinBox, "動画のｻｲｽﾞ"},
        {window.C1_03, QAccessible::EditableText, "保存先のﾌｫﾙﾀﾞ"},
        {window.CheckBox1, QAccessible::CheckBox, "2パスエンコード(変換時間2倍)"},
        {window.Button10, QAccessible::Button, "[ 変換開始 ]"},
        {window.Button11, QAccessible::Button, "[ 変換後 ライブラリ登録 ]"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(face->role(), c.role) << c.name;
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), c.name);
    }
    // A combo box reads its current entry as its name, as Qt's combo boxes do on this desktop.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.C2_00)->role(), QAccessible::ComboBox);
    // The sliders read the values they stand for, not their positions; the number bars with their units.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.DigitBar1)->text(QAccessible::Value).toStdString(),
              std::to_string(window.DigitBar1->Position()) + " fps");
    window.TrackBar1->setValue(0);
    window.TrackBar2->setValue(1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.TrackBar1)->text(QAccessible::Value).toStdString(), "48000Hz");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.TrackBar2)->text(QAccessible::Value).toStdString(),
              window.FrameSizeLabels[1]->text().toStdString());
}
