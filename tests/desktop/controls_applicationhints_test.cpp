// Hints on a desktop session, where the accessibility bridge is up: the pointer resting on a control
// shows its hint in a window on the screen.

#include "gui/controls/ApplicationHints.h"
#include "gui/controls/DigitBar.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/Eventually.h"
#include "tests/support/ShownMainWindow.h"

#include <QCursor>
#include <QWindow>

using controls::ApplicationHints;

using HintOnTheDesktop = ShownMainWindow;

TEST_F(HintOnTheDesktop, ThePointerRestingOnANumberBarShowsItsHint)
{
    ASSERT_ACCESSIBILITY_BRIDGE_UP();
    // The real pointer, moved as a user moves it: the hint machinery reads where it is.
    QCursor::setPos(window.mapToGlobal(QPoint(window.width() + 50, window.height() + 50)));
    QTest::qWait(100);
    QCursor::setPos(window.DigitBar1->mapToGlobal(window.DigitBar1->rect().center()));
    ApplicationHints& hints = ApplicationHints::instance();
    EXPECT_EVENTUALLY(hints.HintShowing() && hints.HintWindow()->windowHandle() && hints.HintWindow()->windowHandle()->isExposed(),
                      timing::kPatienceMs);
    ASSERT_NE(hints.HintWindow(), nullptr);
    EXPECT_EQ(hints.HintWindow()->Caption(), window.DigitBar1->toolTip());
}
