#pragma once
// Waiting for something timed (a fade, a hint, a repeat) while the event loop runs, as a GoogleTest
// check: Qt's own QTRY_ macros report their failures to Qt Test, which GoogleTest never hears of.
//
// CI runs on a loaded machine. There a timer may fire any amount late, but never much early: Qt lets a
// coarse timer (the default) fire up to 5 % early, a precise one never. And the test itself may get
// round to looking any amount late. So a timed behaviour is bounded like this:
// - from below by real time: not before earliest(interval) on a clock started before the action;
// - from above by the order in which timers fire, which no load changes: a Deadline started before
//   the action, at latest(interval);
// - whatever is not timed (several steps of a fade, a window showing) is waited for kPatienceMs.

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#define ASSERT_EVENTUALLY(condition, timeoutMs) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) << "still false after " << (timeoutMs) << " ms: " #condition

#define EXPECT_EVENTUALLY(condition, timeoutMs) \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) << "still false after " << (timeoutMs) << " ms: " #condition

// Runs the event loop until condition holds; fails unless it held before the deadline passed.
#define ASSERT_BEFORE(deadline, condition) \
    ASSERT_TRUE((deadline).waitFor([&] { return bool(condition); })) << "still false at the deadline: " #condition

namespace timing {

// Twice the earliness Qt allows a coarse timer.
constexpr int earliest(int intervalMs) { return intervalMs * 9 / 10; }
constexpr int latest(int intervalMs) { return intervalMs + 2000; }
constexpr int kPatienceMs = 30000;

// A point in time on the event loop's own clock: a precise timer due ms after the deadline is made.
// Timers fire in the order they fall due, so when it fires, every timer due earlier (the hint an action
// scheduled, the next step of a repeat) has fired as well, however late a busy machine served them.
class Deadline {
public:
    explicit Deadline(int ms) : ms_(ms)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        timer_.start(ms);
    }

    // Runs the event loop until condition holds or the deadline passes; true when it held in time.
    template <typename Condition>
    bool waitFor(Condition condition)
    {
        bool heldAtDeadline = false;
        const auto connection =
            QObject::connect(&timer_, &QTimer::timeout, &timer_, [&] { heldAtDeadline = bool(condition()); });
        const bool ended = QTest::qWaitFor([&] { return !timer_.isActive() || bool(condition()); }, ms_ + kPatienceMs);
        QObject::disconnect(connection);
        if (!ended || !timer_.isActive())
            return heldAtDeadline;
        timer_.stop();
        return true;
    }

    // Runs the event loop until the deadline has passed.
    void waitUntilPassed()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer_.isActive(); }, ms_ + kPatienceMs)) << "the event loop stalled";
    }

private:
    QTimer timer_;
    int ms_;
};

// For checking that something timed did NOT happen: runs the event loop until every timer due within
// ms from now has fired. A plain qWait(ms) may return on a busy machine before it served a timer that
// fell due long before its end.
inline void serveTimersDueWithin(int ms) { Deadline(ms).waitUntilPassed(); }

} // namespace timing
