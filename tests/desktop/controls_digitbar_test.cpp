// The number bars on a desktop session, where the accessibility bridge hears of every change and sees
// every key first (it asks the registry whether a screen reader takes it, then hands it on): each click
// on an arrow and each arrow key is one step, none lost, however fast they come.

#include "gui/controls/DigitBar.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/Eventually.h"
#include "tests/support/ShownMainWindow.h"

using controls::TDigitBar;

// Keys go to the active window, as a user's do.
class NumberBarOnTheDesktop : public ShownMainWindow {
protected:
    NumberBarOnTheDesktop() : ShownMainWindow(ProgramFolder::kDefaultProfile, Focus::Active) {}
};

TEST_F(NumberBarOnTheDesktop, EveryClickAndKeyIsOneStep)
{
    ASSERT_ACCESSIBILITY_BRIDGE_UP();
    TDigitBar* bar = window.DigitBar3; // the audio bit rate
    bar->SetPosition(bar->Min() + 10);
    const int start = bar->Position();
    const QPoint up(bar->width() / 2, bar->BtnHeight() / 2);
    const QPoint down(bar->width() / 2, bar->height() - bar->BtnHeight() / 2);
    for (int k = 0; k < 5; ++k)
        QTest::mouseClick(bar, Qt::LeftButton, {}, up);
    EXPECT_EQ(bar->Position(), start + 5);
    for (int k = 0; k < 3; ++k)
        QTest::mouseClick(bar, Qt::LeftButton, {}, down);
    EXPECT_EQ(bar->Position(), start + 2);
    // Keys as the display delivers them, to the window that has the focus: they arrive a moment later.
    bar->setFocus();
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(window.windowHandle(), Qt::Key_Up);
    EXPECT_EVENTUALLY(bar->Position() == start + 6, timing::kPatienceMs);
    QTest::keyClick(window.windowHandle(), Qt::Key_Down);
    EXPECT_EVENTUALLY(bar->Position() == start + 5, timing::kPatienceMs);
    QTest::qWait(200);
    EXPECT_EQ(bar->Position(), start + 5) << "a key counted twice";
}
