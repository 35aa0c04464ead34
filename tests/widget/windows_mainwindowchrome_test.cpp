// The main window's chrome: moving by its own surface, and the four title buttons.

#include "gui/windows/MainWindow.h"
#include "gui/controls/Panel.h"
#include "gui/controls/SortedListBox.h"
#include "core/platform/Text.h"
#include "tests/support/ShownMainWindow.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace windows;

namespace {

class ChromeTest : public ShownMainWindow {
protected:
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
    EXPECT_EQ(shell.opened[0], "http://velmora.github.io/info.php?pf=w&sn=" + name);
    EXPECT_EQ(TMainForm1::informationAddress("/opt/tools/Foo.exe"), "http://velmora.github.io/info.php?pf=w&sn=Foo");
    EXPECT_EQ(TMainForm1::informationAddress("/opt/v1.2/Velmora"), "http://velmora.github.io/info.php?pf=w&sn=Velmora");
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
