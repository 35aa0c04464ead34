// The digit bar: values and steps, presses on the arrows and in the bar, auto-repeat, keys, sizing,
// and its picture.

#include "gui/controls/DigitBar.h"
#include "core/platform/Text.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingShell.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QFontMetrics>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <vector>

using namespace controls;

using platform::rgb;

namespace {

// Drives a TDigitBar with Qt Test's simulated mouse and key events and checks its value, the click
// types and states it reports, its repeat timer, its autosizing and the pixels it paints. The
// fixture puts one bar, 40 by 160 with 16-pixel arrow buttons, between two focusable widgets, so y
// 0..15 is the up button, 16..143 the bar and 144..159 the down button. OnChange and OnClick hooks
// count changes and record each click with its time. Tests reset the range through setRange, which
// also zeroes those records, and tests that need real input call showAndFocus first. kAllModes is
// the default mode set, and single tests clear one flag from it to see what that flag does.
constexpr TDigitBarModes kAllModes =
    dbmEnterNext | dbmArrowWrap | dbmPosMove | dbmPosClick | dbmAllowTimer | dbmArrowKeys;

// A bar as the main window has them (40 x 160, buttons 16 high) between two other focusable controls.
class DigitBarTest : public ::testing::Test {
protected:
    DigitBarTest()
    {
        host.resize(200, 200);
        before = new QWidget(&host);
        bar = new TDigitBar(&host);
        after = new QWidget(&host);
        // Both neighbours take StrongFocus so the focus-moving keys have a control before and
        // after the bar to land on, and creating them in this order makes the chain run before,
        // bar, after.
        for (QWidget* neighbour : {before, after}) {
            neighbour->setFocusPolicy(Qt::StrongFocus);
            neighbour->resize(10, 10);
        }
        before->move(0, 0);
        after->move(100, 0);
        // AutoSize goes off first because with it on every later setter fits the size anew, which
        // would undo the 40 by 160 geometry that the pixel positions in these tests depend on.
        bar->SetAutoSize(false);
        bar->setGeometry(40, 20, 40, 160);
        bar->SetBtnHeight(16);
        bar->SetModes(kAllModes);
        bar->SetColor(platform::clWhite);
        clock.start();
        bar->OnChange = [this](QObject*) { ++changes; };
        // Each click's time on the clock is stored beside its type, at the same index, for the
        // repeat test's timing checks.
        bar->OnClick = [this](QObject*, TBarClickType type) {
            clicks.push_back(type);
            clickTimes.push_back(clock.elapsed());
        };
    }

    void showAndFocus()
    {
        // Key clicks and focus checks need an exposed, active window, so the helper waits for both
        // before it gives the bar focus.
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        bar->setFocus();
        ASSERT_TRUE(bar->hasFocus());
    }

    void setRange(int min, int max, int position)
    {
        // Min is dropped far down first so that SetMax is not stopped at the old Min, since Max
        // never goes below Min; then Min is raised. For example, going from 48..2500 to 1..30
        // without this step, a Max of 30 would stop at 48.
        bar->SetMin(-1000000);
        bar->SetMax(max);
        bar->SetMin(min);
        bar->SetPosition(position);
        // The counters are zeroed after SetPosition so that each case sees only the events its own
        // input causes.
        changes = 0;
        clicks.clear();
    }

    QImage picture() { return bar->grab().toImage(); }

    // The timer that repeats a held arrow's step; the bar makes it at the first press.
    const QTimer* repeatTimer() const
    {
        // Returns null unless the bar owns exactly one QTimer, so a missing or extra timer fails
        // the caller's assertion.
        const auto timers = bar->findChildren<QTimer*>();
        return timers.size() == 1 ? timers.front() : nullptr;
    }

    // The distance from the bar's ends within which a press means Min or Max.
    int margin() const { return QFontMetrics(bar->font()).height() / 2 + bar->BevelWidth() + bar->Spacing(); }

    QWidget host;
    QWidget* before;
    TDigitBar* bar;
    QWidget* after;
    int changes = 0;
    std::vector<TBarClickType> clicks;
    std::vector<qint64> clickTimes;
    QElapsedTimer clock;
};

// 8 bits a channel, as the picture holds them.
QColor colorAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }
// The platform colour is rebuilt from its opaque RGB value so it compares equal to a colour read
// from the picture with colorAt.
QColor system(platform::ColorCode color) { return QColor(platform::toQColor(color).rgb()); }
QColor gray(int level) { return QColor(level, level, level); }

} // namespace

TEST_F(DigitBarTest, PositionIsClampedAndReportsOnlyRealChanges)
{
    setRange(48, 2500, 512);
    // 2600 is clamped to 2500 and counts as one change. Setting 2500 again changes nothing, so
    // OnChange is not called. -5 is clamped up to 48.
    bar->SetPosition(2600);
    EXPECT_EQ(bar->Position(), 2500);
    EXPECT_EQ(changes, 1);
    bar->SetPosition(2500);
    EXPECT_EQ(changes, 1);
    bar->SetPosition(-5);
    EXPECT_EQ(bar->Position(), 48);
    EXPECT_EQ(changes, 2);
}

TEST_F(DigitBarTest, MinAndMaxKeepTheRangeAndPullThePositionIn)
{
    setRange(16, 160, 64);
    bar->SetMin(200); // above Max: Min stops at Max
    EXPECT_EQ(bar->Min(), 160);
    EXPECT_EQ(bar->Position(), 160);
    EXPECT_EQ(changes, 1);

    // The second setRange also zeroes changes, so this half checks only the values.
    setRange(16, 160, 150);
    bar->SetMax(10); // below Min: Max stops at Min
    EXPECT_EQ(bar->Max(), 16);
    EXPECT_EQ(bar->Position(), 16);
}

TEST_F(DigitBarTest, ArrowStepsStopOrWrapAtTheEnds)
{
    struct Case {
        const char* name;
        bool wrap;
        int increment, min, max, start;
        bool up;
        int expected;
    };
    // With wrap on, a step that would pass an end stops at that end, and only a step taken from
    // the end itself wraps. So 28 + 5 stops at 30, while 30 + 1 goes to 1. The int cases check
    // that INT_MAX - 2 + 5 ends at INT_MAX rather than wrapping round.
    const Case cases[] = {
        {"wrap up at Max", true, 1, 1, 30, 30, true, 1},
        {"wrap down at Min", true, 1, 1, 30, 1, false, 30},
        {"no wrap up at Max", false, 1, 1, 30, 30, true, 30},
        {"no wrap down at Min", false, 1, 1, 30, 1, false, 1},
        {"step of 5 stops at Max", true, 5, 1, 30, 28, true, 30},
        {"step of 5 stops at Min", true, 5, 1, 30, 3, false, 1},
        {"ordinary step up", false, 5, 1, 30, 10, true, 15},
        {"Min = Max", true, 1, 7, 7, 7, true, 7},
        {"step near the top of int", false, 5, 0, INT_MAX, INT_MAX - 2, true, INT_MAX},
        {"step near the bottom of int", false, 5, INT_MIN, 0, INT_MIN + 2, false, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->SetModes(c.wrap ? kAllModes : kAllModes & ~dbmArrowWrap);
        bar->SetIncrement(c.increment);
        setRange(c.min, c.max, c.start);
        if (c.up)
            bar->DoUpClick();
        else
            bar->DoDownClick();
        EXPECT_EQ(bar->Position(), c.expected);
        // OnChange fires only when the position actually moved, so the cases that stay at an end
        // expect none.
        EXPECT_EQ(changes, c.expected == c.start ? 0 : 1);
        // The click is reported even when the value could not move.
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0], c.up ? bctUp : bctDown);
    }
}

TEST_F(DigitBarTest, PressesAtTheButtonEdges)
{
    showAndFocus();
    struct Case {
        int y;
        TBarClickType type;
        TBarClickState held;
    };
    // These y values lie on either side of the two button borders. ClickState holds the pressed
    // button until the release, while a press in the bar holds nothing.
    const Case cases[] = {
        {0, bctUp, bcsUp},
        {15, bctUp, bcsUp},          // BtnHeight - 1: still the up button
        {16, bctPosition, bcsNone},  // BtnHeight: the bar
        {143, bctPosition, bcsNone}, // last row of the bar
        {144, bctDown, bcsDown},     // height - BtnHeight: the down button
        {159, bctDown, bcsDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        setRange(0, 100, 50);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, c.y));
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0], c.type);
        EXPECT_EQ(bar->ClickState(), c.held);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, c.y));
        EXPECT_EQ(bar->ClickState(), bcsNone);
    }
}

TEST_F(DigitBarTest, APressInTheBarSetsThePositionFromItsHeight)
{
    showAndFocus();
    // top and bottom are the rows where the mapping ends. Presses above top, down to the bar's
    // first row, give Max, and presses below bottom give Min.
    const int top = 16 + margin();
    const int bottom = 144 - margin();
    const int span = bottom - top;
    // span is 128 less twice the margin, so it is even whatever the font. The assertion keeps the
    // halfway row exact for the rounding cases.
    ASSERT_EQ(span % 2, 0);
    // With the range 0..span every pixel between the two margins is one step.
    struct Case {
        const char* name;
        int min, max;
        int y;
        int expected;
    };
    // Rows are linear from Max at top to Min at bottom: y = top + 1 gives span - 1. At the exact
    // half, the range 0..1 yields 1 and the range -1..0 yields -1.
    const Case cases[] = {
        {"bar top edge", 0, span, 16, span},
        {"top plus margin", 0, span, top, span},
        {"just below it", 0, span, top + 1, span - 1},
        {"halfway", 0, span, top + span / 2, span - span / 2},
        {"just above the bottom margin", 0, span, bottom - 1, 1},
        {"bottom minus margin", 0, span, bottom, 0},
        {"bar bottom edge", 0, span, 143, 0},
        {"a half rounds up", 0, 1, top + span / 2, 1}, // span is even: 128 less twice the margin
        {"a negative half rounds away from zero", -1, 0, top + span / 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts at Max and clears clicks afterwards, so only the press's click is
        // counted. The cases at the top end leave the value unchanged and still expect one
        // bctPosition click.
        setRange(c.min, c.max, c.min);
        bar->SetPosition(c.max);
        clicks.clear();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, c.y));
        EXPECT_EQ(bar->Position(), c.expected);
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0], bctPosition);
    }
}

TEST_F(DigitBarTest, TheWholeIntRangeMapsOntoTheBar)
{
    showAndFocus();
    setRange(INT_MIN, INT_MAX, 0);
    const int top = 16 + margin();
    const int bottom = 144 - margin();
    // The full int range holds more values than an int can count. The middle row must land within
    // 1 of 0, and the row just under top must land in the upper half, so the result has not
    // wrapped to a negative value.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, top + (bottom - top) / 2));
    EXPECT_NEAR(double(bar->Position()), 0.0, 1.0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, top + 1));
    EXPECT_GT(bar->Position(), INT_MAX / 2);
}

TEST_F(DigitBarTest, PressInTheBarNeedsPosClickAndDraggingNeedsPosMove)
{
    showAndFocus();
    setRange(0, 100, 50);
    bar->SetModes(kAllModes & ~dbmPosClick);
    // With PosClick off, a press at y 20 inside the bar neither moves the value nor reports a
    // click.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(bar->Position(), 50);
    EXPECT_TRUE(clicks.empty());
    // Dragged down to the bottom of the bar: the position follows.
    QTest::mouseMove(bar, QPoint(20, 143));
    EXPECT_EQ(bar->Position(), 0);
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.back(), bctMove);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 143));

    // In the second half PosMove is off and PosClick is on. The press at y 80 sets a value, and
    // the drag to y 20 must leave that value alone.
    bar->SetModes(kAllModes & ~dbmPosMove);
    setRange(0, 100, 50);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 80));
    const int afterPress = bar->Position();
    QTest::mouseMove(bar, QPoint(20, 20));
    EXPECT_EQ(bar->Position(), afterPress);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 20));
}

TEST_F(DigitBarTest, DraggingFromAnArrowIntoTheBarMovesThePosition)
{
    showAndFocus();
    setRange(0, 100, 50);
    // y 5 is on the up button, so the press steps 50 to 51 at once. Dragging to y 16, the bar's
    // top row inside the margin, then gives Max, so PosMove also works after a press that began on
    // an arrow.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(bar->Position(), 51);
    QTest::mouseMove(bar, QPoint(20, 16));
    EXPECT_EQ(bar->Position(), 100);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 16));
}

TEST_F(DigitBarTest, NoBarPressCountsBeforeTheFirstPaint)
{
    setRange(0, 100, 50); // never shown, so never painted
    // DoPositionClick is called directly, without mouse events. Before the bar has ever been
    // painted it neither moves the value nor reports a click.
    bar->DoPositionClick(20, 80, bctPosition);
    EXPECT_EQ(bar->Position(), 50);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(DigitBarTest, MinEqualToMaxClicksToThatValue)
{
    showAndFocus();
    setRange(42, 42, 42);
    // The range has zero width, yet a press in the middle of the bar still yields 42 and reports
    // one click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, 70));
    EXPECT_EQ(bar->Position(), 42);
    ASSERT_EQ(clicks.size(), 1u);
}

TEST_F(DigitBarTest, AHeldArrowRepeatsAfter400ThenEvery100Milliseconds)
{
    showAndFocus();
    setRange(0, 1000, 500);
    clock.start();
    // y 150 is on the down button.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 150));
    ASSERT_EQ(clicks.size(), 1u); // the press steps at once
    // The pauses are read from the timer: on a busy machine real time bounds them only from below.
    const QTimer* timer = repeatTimer();
    ASSERT_TRUE(timer && timer->isActive());
    EXPECT_EQ(timer->interval(), 400);
    // The first repeat comes after the 400 ms first interval, and from then on the timer runs
    // every 100 ms.
    ASSERT_EVENTUALLY(clicks.size() >= 2, timing::kPatienceMs);
    EXPECT_EQ(timer->interval(), 100);
    ASSERT_EVENTUALLY(clicks.size() >= 5, timing::kPatienceMs);
    EXPECT_EQ(timer->interval(), 100);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 150));
    // The count is taken right after the release, so any click that arrived later would show up in
    // the check below.
    const std::size_t count = clicks.size();

    // Each repeat comes no sooner than its time after the press: 400 ms, then 100 ms more each.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_GE(clickTimes[i], timing::earliest(400 + 100 * int(i - 1))) << i;
    for (TBarClickType type : clicks)
        EXPECT_EQ(type, bctDown);
    // Each click, the press and every repeat, stepped down by 1 from 500.
    EXPECT_EQ(bar->Position(), 500 - int(count));
    EXPECT_FALSE(timer->isActive()); // released: no more steps
    // After the release, serving the timers that fall due within the next 300 ms, three repeat
    // intervals, must add no click.
    timing::serveTimersDueWithin(300);
    EXPECT_EQ(clicks.size(), count);
}

TEST_F(DigitBarTest, RepeatStopsWhenThePointerLeaves)
{
    showAndFocus();
    // Two ways to leave: a bare Leave event, and a drag to x 60, which is past the bar's 40-pixel
    // width.
    const std::vector<std::pair<const char*, std::function<void()>>> leaves = {
        {"leave event", [this] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(bar, &leave);
         }},
        {"dragged off the control", [this] { QTest::mouseMove(bar, QPoint(60, 5)); }},
    };
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        setRange(0, 1000, 500);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 5));
        ASSERT_EVENTUALLY(clicks.size() >= 2, timing::kPatienceMs); // repeating
        const QTimer* timer = repeatTimer();
        ASSERT_TRUE(timer);
        leave();
        // Either way of leaving lifts the button and stops the timer while the mouse button is
        // still down, so the release afterwards only ends the press.
        EXPECT_EQ(bar->ClickState(), bcsNone);
        EXPECT_FALSE(timer->isActive());
        const std::size_t count = clicks.size();
        timing::serveTimersDueWithin(300);
        EXPECT_EQ(clicks.size(), count);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 5));
    }
}

TEST_F(DigitBarTest, AFailingRepeatedStepStopsTheTimer)
{
    // The shell records the error boxes that are shown, which lets the test see the thrown error
    // reach one.
    RecordingShell shell;
    showAndFocus();
    setRange(0, 1000, 500);
    // The second click is the first repeat, and it throws.
    bar->OnClick = [this](QObject*, TBarClickType type) {
        clicks.push_back(type);
        if (clicks.size() == 2)
            throw std::runtime_error("step failed");
    };
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 5));
    ASSERT_EVENTUALLY(!shell.boxes.empty(), timing::kPatienceMs); // the error reached the error box
    const QTimer* timer = repeatTimer();
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isActive());
    // Serving 350 ms of timers, more than three repeat intervals, must add no click after the one
    // that failed.
    timing::serveTimersDueWithin(350);
    EXPECT_EQ(clicks.size(), 2u);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 5));
}

TEST_F(DigitBarTest, ArrowKeysStepOrMoveTheFocus)
{
    struct Case {
        const char* name;
        bool arrowKeys;
        Qt::Key key;
        int delta;
        int focusIndex; // 0: the control before, 1: the bar, 2: the one after
    };
    // With dbmArrowKeys, Up and Down step by one and Left and Right move the focus. Without it,
    // all four move the focus, Up and Left backward and Down and Right forward. Enter moves
    // forward because dbmEnterNext is on.
    const Case cases[] = {
        {"Up steps up", true, Qt::Key_Up, 1, 1},
        {"Down steps down", true, Qt::Key_Down, -1, 1},
        {"Left: previous control", true, Qt::Key_Left, 0, 0},
        {"Right: next control", true, Qt::Key_Right, 0, 2},
        {"Enter: next control", true, Qt::Key_Return, 0, 2},
        {"without arrow keys Up: previous", false, Qt::Key_Up, 0, 0},
        {"without arrow keys Down: next", false, Qt::Key_Down, 0, 2},
        {"without arrow keys Left: previous", false, Qt::Key_Left, 0, 0},
        {"without arrow keys Right: next", false, Qt::Key_Right, 0, 2},
    };
    showAndFocus();
    const QWidget* const targets[] = {before, bar, after};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->SetModes(c.arrowKeys ? kAllModes : kAllModes & ~dbmArrowKeys);
        setRange(0, 100, 50);
        // Focus goes back to the bar each time, since the focus-moving cases leave it elsewhere.
        bar->setFocus();
        QTest::keyClick(bar, c.key);
        EXPECT_EQ(bar->Position(), 50 + c.delta);
        EXPECT_EQ(QApplication::focusWidget(), targets[c.focusIndex]);
    }
}

// 48 to 2500 kbit/s by arrow steps took a hundred seconds; pages, the ends and typed numbers are quick.
TEST_F(DigitBarTest, PagesEndsAndTypedNumbersMoveFar)
{
    struct Case {
        const char* name;
        int min, max, start;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        int expected;
    };
    // The range 48..2500 is 2452 wide, and a tenth of it, 245.2, steps by 245: PageUp from 1000
    // gives 1245 and PageDown gives 755. In 1..5 a tenth of 4 is under one, so the page is one
    // step. Typing 2 5 0 0 builds 2, 25, 250 and 2500; only the ones in range become the value.
    // Typing 1 Up 5 gives 1, then 2, then a new number, 5, not 15.
    const std::vector<Case> cases = {
        {"PageUp: a tenth of the range", 48, 2500, 1000, {{Qt::Key_PageUp, {}}}, 1245},
        {"PageDown: a tenth of the range", 48, 2500, 1000, {{Qt::Key_PageDown, {}}}, 755},
        {"a page stops at the end", 48, 2500, 2400, {{Qt::Key_PageUp, {}}}, 2500},
        {"a small range pages by one step at least", 1, 5, 3, {{Qt::Key_PageUp, {}}}, 4},
        {"Home: the least", 48, 2500, 1000, {{Qt::Key_Home, {}}}, 48},
        {"End: the most", 48, 2500, 1000, {{Qt::Key_End, {}}}, 2500},
        {"digits typed are the value once it lies in the range", 48, 2500, 128, {{Qt::Key_2, {}}, {Qt::Key_5, {}}, {Qt::Key_0, {}}, {Qt::Key_0, {}}}, 2500},
        {"a number still below the range waits for its next digit", 48, 2500, 128, {{Qt::Key_2, {}}, {Qt::Key_5, {}}}, 128},
        {"a number past the range is no value", 1, 30, 25, {{Qt::Key_4, {}}, {Qt::Key_0, {}}}, 4},
        {"digits of the keypad", 1, 30, 25, {{Qt::Key_1, Qt::KeypadModifier}, {Qt::Key_2, Qt::KeypadModifier}}, 12},
        {"Ctrl with a digit is no digit", 1, 30, 25, {{Qt::Key_1, Qt::ControlModifier}}, 25},
        {"another key ends a number", 1, 30, 25, {{Qt::Key_1, {}}, {Qt::Key_Up, {}}, {Qt::Key_5, {}}}, 5},
    };
    showAndFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRange(c.min, c.max, c.start);
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Escape); // any other key ends the number typed before
        for (const auto& [key, modifiers] : c.keys)
            QTest::keyClick(bar, key, modifiers);
        EXPECT_EQ(bar->Position(), c.expected);
    }
}

TEST_F(DigitBarTest, EnterMovesOnOnlyWithEnterNext)
{
    showAndFocus();
    // With dbmEnterNext off, Return leaves the focus on the bar.
    bar->SetModes(kAllModes & ~dbmEnterNext);
    QTest::keyClick(bar, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), bar);
}

TEST_F(DigitBarTest, TheButtonStaysDownWhileTheKeyIsHeld)
{
    showAndFocus();
    setRange(0, 100, 50);
    QTest::keyPress(bar, Qt::Key_Up);
    EXPECT_EQ(bar->ClickState(), bcsUp);
    // The final true marks an auto-repeat release, which arrives while the key is held. It must
    // not lift the button, and only the real release does.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(bar, &repeatRelease);
    EXPECT_EQ(bar->ClickState(), bcsUp);
    QTest::keyRelease(bar, Qt::Key_Up);
    EXPECT_EQ(bar->ClickState(), bcsNone);
}

TEST_F(DigitBarTest, OnKeyDownSeesTheKeyFirstAndCanSwallowOrChangeIt)
{
    showAndFocus();
    std::vector<int> seen;
    // The hook gets the key by reference before the bar acts on it. Setting it to 0 swallows Up.
    // Turning Right into Down makes the bar step down and keep the focus instead of moving it.
    // seen records the keys as they arrived, before the hook changed them.
    bar->OnKeyDown = [&seen](QObject*, int& key, Qt::KeyboardModifiers) {
        seen.push_back(key);
        if (key == Qt::Key_Up)
            key = 0;
        else if (key == Qt::Key_Right)
            key = Qt::Key_Down;
    };
    setRange(0, 100, 50);
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(bar->Position(), 50);
    EXPECT_TRUE(clicks.empty());
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->Position(), 49);
    EXPECT_EQ(QApplication::focusWidget(), bar);
    EXPECT_EQ(seen, (std::vector<int>{Qt::Key_Up, Qt::Key_Right}));
}

TEST_F(DigitBarTest, ADisabledBarTakesNoInput)
{
    showAndFocus();
    setRange(0, 100, 50);
    // A disabled bar ignores a press on the arrow, a press in the bar and a key alike.
    bar->setEnabled(false);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, 5));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(20, 80));
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(bar->Position(), 50);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(DigitBarTest, AutoSizeFitsTheLongerOfMinAndMax)
{
    struct Case {
        int min, max;
        TDigitBarModes extra;
        const char* widest;
    };
    // The widest text is the longer of Min and Max as written: "-1000" beats "50", and
    // dbmThousands adds the separator.
    const Case cases[] = {
        {-1000, 50, 0, "-1000"},
        {0, 2500, 0, "2500"},
        {0, 2500, dbmThousands, "2,500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widest);
        TDigitBar sized;
        sized.resize(24, 100);
        sized.SetModes(dbmAllowTimer | c.extra);
        // Min is lowered first so that SetMax is not stopped at the old Min.
        sized.SetMin(-100000);
        sized.SetMax(c.max);
        sized.SetMin(c.min); // AutoSize is on by default: every setter fits the control anew
        const QFontMetrics metrics(sized.font());
        // The width is the advance of the widest text plus 3 pixels on each side.
        EXPECT_EQ(sized.width(), metrics.horizontalAdvance(QString::fromUtf8(c.widest)) + 2 * (2 + 1));
        EXPECT_EQ(sized.height(), 100); // taller than needed: never shrinks
    }

    TDigitBar fixed;
    fixed.SetAutoSize(false);
    fixed.resize(40, 160);
    fixed.SetMax(100000);
    EXPECT_EQ(fixed.size(), QSize(40, 160));
}

TEST_F(DigitBarTest, AutoSizeGrowsTooShortABar)
{
    TDigitBar sized;
    sized.resize(24, 20);
    sized.SetBtnHeight(16);
    const QFontMetrics metrics(sized.font());
    // A height of 20 grows to the text height plus, above and below it, a 16-pixel button and 3
    // pixels more.
    EXPECT_EQ(sized.height(), metrics.height() + 2 * (16 + 2 + 1));
}

TEST_F(DigitBarTest, ThousandsUseTheLocalesSeparator)
{
    struct Case {
        QLocale locale;
        int value;
        const char* text;
    };
    const Case cases[] = {
        {QLocale::c(), 2500, "2,500"},
        {QLocale(QLocale::German, QLocale::Germany), 2500, "2.500"},
        {QLocale::c(), -1234567, "-1,234,567"},
        {QLocale::c(), 999, "999"},
    };
    // A default-constructed QLocale copies the current default, which is restored after the loop
    // so later tests see the same locale.
    const QLocale saved;
    bar->SetModes(kAllModes | dbmThousands);
    bar->SetMin(-10000000);
    bar->SetMax(10000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QLocale::setDefault(c.locale);
        bar->SetPosition(c.value);
        // The separator comes from the default locale at the time of formatting, not from the
        // locale in force when the position was set.
        EXPECT_EQ(bar->PositionToStr(ptsPosition), c.text);
    }
    QLocale::setDefault(saved);
    bar->SetModes(kAllModes);
    // With the locale restored and dbmThousands off, the last position, 999, prints as plain
    // digits.
    EXPECT_EQ(bar->PositionToStr(ptsPosition), "999");
}

// The picture, with a silver bar so that the shading colours are exact: light 255, dark 64, and the
// darker edges 127 and 0.
class DigitBarPictureTest : public DigitBarTest {
protected:
    DigitBarPictureTest() { bar->SetBarColor(platform::clSilver); }
};

TEST_F(DigitBarPictureTest, ArrowButtonsRaisedAndPressed)
{
    showAndFocus();
    setRange(0, 100, 50);
    struct Probe {
        int x, y;
        QColor raised, pressed;
    };
    const Probe probes[] = {
        {0, 0, gray(255), gray(64)},   // outer top-left: c1
        {1, 1, gray(255), gray(0)},    // inner top-left; pressed: darkened c1
        {38, 1, gray(64), gray(127)},  // inner top-right: c2; pressed: darkened c2
        {38, 5, gray(64), gray(127)},  // inner right; pressed: darkened c2
        {39, 5, gray(0), gray(255)},   // outer right; raised: darkened c2
        {39, 15, gray(0), gray(255)},  // outer bottom-right corner
        {0, 15, gray(64), gray(255)},  // outer bottom-left: c2 over c1
        {5, 14, gray(64), gray(127)},  // inner bottom
        {5, 8, gray(192), gray(192)},  // inside the button: the bar colour
    };
    // One picture is taken before the press and one while the up button is held. The release
    // afterwards puts the bar back.
    const QImage raised = picture();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 5));
    const QImage pressed = picture();
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 5));
    for (const Probe& p : probes) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(p.x).arg(p.y).toStdString());
        EXPECT_EQ(colorAt(raised, p.x, p.y), p.raised);
        EXPECT_EQ(colorAt(pressed, p.x, p.y), p.pressed);
    }
    // The down button is drawn the same way 144 pixels lower.
    EXPECT_EQ(colorAt(raised, 0, 144), gray(255));
    EXPECT_EQ(colorAt(raised, 39, 159), gray(0));
}

TEST_F(DigitBarPictureTest, ArrowGlyphsBlackWhenEnabledWhiteWhenDisabled)
{
    showAndFocus();
    // Glyphs of 9 x 6 centred: up at (15, 5), down at (15, 149).
    struct Probe {
        int x, y;
        bool arrow;
    };
    const Probe probes[] = {
        {19, 6, true},   // up: the tip
        {16, 9, true},   // up: the base's left end
        {22, 9, true},   // up: the base's right end
        {15, 9, false},  // up: left of the base
        {18, 6, false},  // up: beside the tip
        {16, 150, true}, // down: the wide row
        {19, 153, true}, // down: the tip
        {19, 154, false},
    };
    const QImage enabled = picture();
    // Disabling the bar turns only the glyph pixels white. The pixels beside the glyphs stay the
    // silver 192 in both pictures.
    bar->setEnabled(false);
    const QImage disabled = picture();
    for (const Probe& p : probes) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(p.x).arg(p.y).toStdString());
        EXPECT_EQ(colorAt(enabled, p.x, p.y), p.arrow ? gray(0) : gray(192));
        EXPECT_EQ(colorAt(disabled, p.x, p.y), p.arrow ? gray(255) : gray(192));
    }
}

TEST_F(DigitBarPictureTest, ValueBoxRisesWithTheValueAndTakesTheFocusColour)
{
    // The box is the text height plus 3 pixels above and below. free is how far it can travel
    // within the 128-pixel bar between the two buttons.
    const int boxH = QFontMetrics(bar->font()).height() + 2 * (2 + 1);
    const int free = 128 - boxH;
    const QColor shadow = system(platform::clBtnShadow);
    bar->SetFocusColor(rgb(255, 196, 255));
    showAndFocus();
    struct Case {
        const char* name;
        int min, max, position;
        int off; // the box's distance above its lowest place
    };
    // off is the position's share of the range times free. At the halfway point that is free / 2
    // rounded half up. With Min = Max the box is centred at free / 2 truncated.
    const Case cases[] = {
        {"at Min", 0, 100, 0, 0},
        {"at Max", 0, 100, 100, free},
        {"halfway", 0, 100, 50, int(free / 2.0 + 0.5)},
        {"Min = Max: the middle", 5, 5, 5, free / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar->SetMin(-100);
        bar->SetMax(c.max);
        bar->SetMin(c.min);
        bar->SetPosition(c.position);
        // The centre is measured up from the bar's bottom edge at row 144: half a box, plus off.
        const int centre = 144 - boxH / 2 - c.off;
        const int top = centre - boxH / 2;
        const int bottom = centre + boxH / 2; // one past the box
        const QImage focused = picture();
        EXPECT_EQ(colorAt(focused, 5, top), shadow);           // the sunken frame's top line
        EXPECT_EQ(colorAt(focused, 2, top + 3), QColor(255, 196, 255)); // the fill, left of the text
        // At Max the box touches the up button, so there is no bar row above it to check.
        if (c.off < free) {
            EXPECT_EQ(colorAt(focused, 20, top - 1), gray(192)); // above the box: the bar
        }
        EXPECT_NE(colorAt(focused, 20, bottom), QColor(255, 196, 255));
        // Once the focus moves away, the fill becomes Color, the white set in the fixture. The
        // focus then returns to the bar for the next case.
        after->setFocus();
        EXPECT_EQ(colorAt(picture(), 2, top + 3), gray(255)); // Color without the focus
        bar->setFocus();
    }
}

TEST_F(DigitBarPictureTest, BarEdgesDarkOnTheLeftLightOnTheRight)
{
    showAndFocus();
    setRange(0, 100, 100); // the box at the top, out of the way
    const QImage image = picture();
    // At y 130, below the box, the left edge is dark 64, the right edge light 255 and the middle
    // the silver bar colour.
    EXPECT_EQ(colorAt(image, 0, 130), gray(64));
    EXPECT_EQ(colorAt(image, 39, 130), gray(255));
    EXPECT_EQ(colorAt(image, 20, 130), gray(192));
}

TEST_F(DigitBarPictureTest, TheValueTextIsDrawnCentredInTheBox)
{
    showAndFocus();
    setRange(0, 100, 0);
    const QImage image = picture();
    const int boxH = QFontMetrics(bar->font()).height() + 2 * (2 + 1);
    // Position 0 puts the box at its lowest place. top is the box's top row plus 3, inside its
    // frame.
    const int top = 144 - boxH / 2 - boxH / 2 + 3;
    // The fill is sampled at x 2, left of any text, and every pixel inside the box that differs
    // from it counts as text.
    const QColor fill = colorAt(image, 2, top);
    int leftmost = 40;
    int rightmost = -1;
    for (int y = top; y < 144 - 3; ++y)
        for (int x = 3; x < 37; ++x)
            if (colorAt(image, x, y) != fill) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    ASSERT_GE(rightmost, leftmost) << "no text in the box";
    // "0" is drawn at (40 - its width) / 2.
    const int tx = (40 - QFontMetrics(bar->font()).horizontalAdvance(QStringLiteral("0"))) / 2;
    // The text's extent must stay within the centred span that "0" occupies.
    EXPECT_GE(leftmost, tx);
    EXPECT_LE(rightmost, 40 - tx);
}

TEST_F(DigitBarTest, KeyboardFocusAddsADottedFrameToTheFocusColour)
{
    showAndFocus(); // focus given by the program, not the keyboard
    const QImage plain = bar->grab().toImage();
    before->setFocus();
    // Reaching the bar by Tab gives it keyboard focus, unlike the setFocus call in showAndFocus.
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus());
    const QImage marked = bar->grab().toImage();
    ASSERT_EQ(plain.size(), marked.size());
    int dots = 0;
    int otherChanges = 0;
    // Each pixel that differs between the two pictures is counted as a dot if it is black and as
    // another change if it is not.
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != marked.pixel(x, y))
                ++(QColor(marked.pixel(x, y)) == Qt::black ? dots : otherChanges);
    EXPECT_GT(dots, 10);
    EXPECT_EQ(otherChanges, 0);
}
