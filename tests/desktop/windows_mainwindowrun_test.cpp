// A run through the window on a desktop session, where the accessibility bridge is up: the end box is
// shown in front, owned by the main window, waits for its answer, and the window is usable again after.

#include "gui/controls/Accessibility.h"
#include "gui/controls/SortedListBox.h"
#include "gui/windows/RunEndLine.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/BatchRunFixture.h"
#include "tests/support/ScreenReader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

using namespace windows;

namespace {

QMessageBox* shownBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

TEST_F(BatchRunTest, TheEndBoxWaitsInFrontForItsAnswerAndTheWindowComesBack)
{
    ASSERT_ACCESSIBILITY_BRIDGE_UP();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    addInput("a.avi");
    const std::string failing = addInput("b.avi", "exit=1");
    platform::setShell(nullptr); // the desktop's own boxes

    struct Seen {
        QPointer<QMessageBox> box;
        QElapsedTimer since;
        QString text;
        bool ownedByTheWindow = false;
        bool progressAside = false;
        bool ownerDisabled = false;
        bool exposedAfterAWhile = false;
    } seen;
    constexpr int kWaitedMs = 1500;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
        if (!seen.box) {
            QMessageBox* box = shownBox();
            if (!box)
                return;
            seen.box = box;
            seen.since.start();
            seen.text = box->text();
            seen.ownedByTheWindow = box->parentWidget() == form.get();
            const auto* progress = form->findChild<TProgressForm1*>();
            seen.progressAside = !progress || !progress->isVisible();
            seen.ownerDisabled = controls::windowBlocked(*form);
            return;
        }
        if (seen.since.elapsed() < kWaitedMs)
            return;
        // Still there, on the screen, until it is answered.
        seen.exposedAfterAWhile = seen.box->isVisible() && seen.box->windowHandle() && seen.box->windowHandle()->isExposed();
        watcher.stop();
        seen.box->button(QMessageBox::Ok)->click();
    });
    watcher.start(50);
    runFromWindow();
    watcher.stop();

    ASSERT_FALSE(seen.text.isEmpty()) << "no end box was shown";
    EXPECT_TRUE(seen.text.contains(QString::fromStdString(failing))) << seen.text.toStdString();
    EXPECT_TRUE(seen.ownedByTheWindow);
    EXPECT_TRUE(seen.progressAside) << "the progress window stays on top: the box would be under it";
    EXPECT_TRUE(seen.ownerDisabled) << "the box came after the run had given the window back";
    EXPECT_TRUE(seen.exposedAfterAWhile) << "the box did not wait for its answer";
    expectIdleAfterRun();
    EXPECT_EQ(shownBox(), nullptr);
}

// A run as a screen-reader user hears it: the run's window is named and says each file as it starts,
// "paused" and "going on" on Space (after the first, each also as a notification), and how the run ended; the bar tells whole percents; the main window
// is disabled as one (a run sent some 336 enabled/sensitive events, one pair a control each way), and
// the focus is back where it was at the end.
TEST_F(BatchRunTest, ARunIsHeardAndTheFocusComesBack)
{
    ASSERT_ACCESSIBILITY_BRIDGE_UP();
    ScreenReader reader(QGuiApplication::applicationDisplayName());
    ASSERT_TRUE(reader.ready());
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    addInput("a.avi", "duration_ms=2500\nprogress=1\nprogress_ms=100");
    addInput("b.avi", "duration_ms=800\nprogress=1\nprogress_ms=100");
    form->ListBox1->setFocus(Qt::TabFocusReason);
    QTest::qWait(300);
    reader.events();

    bool pausedOnce = false;
    QTimer pauser;
    QObject::connect(&pauser, &QTimer::timeout, &pauser, [&] {
        auto* progress = form->findChild<TProgressForm1*>();
        if (pausedOnce || !progress || !progress->isActiveWindow() || !encoderRunning(1))
            return;
        pausedOnce = true;
        reader.keys({QStringLiteral("space")});
        QTest::qWait(500);
        reader.keys({QStringLiteral("space")});
    });
    pauser.start(100);
    reader.keys({QStringLiteral("ctrl+return")});
    ASSERT_EVENTUALLY(form->findChild<TProgressForm1*>() == nullptr && encoderLog().size() >= 2 && !form->findChild<TProgressForm1*>(),
                      4 * timing::kPatienceMs);
    pauser.stop();
    EXPECT_TRUE(pausedOnce) << "the run's window never took the keys";
    EXPECT_EVENTUALLY(QApplication::activeWindow() == form.get() && QApplication::focusWidget() == form->ListBox1, timing::kPatienceMs);
    QTest::qWait(500);

    QStringList names;
    QStringList notifications; // what a reader that hears a window's name change only once still hears
    int percents = 0;
    int enabling = 0;
    for (const QJsonObject& event : reader.events()) {
        const QString type = event.value(QStringLiteral("type")).toString();
        const QString role = event.value(QStringLiteral("role")).toString();
        if (type == QStringLiteral("object:property-change:accessible-name") && role == QStringLiteral("frame"))
            names << event.value(QStringLiteral("data")).toString(); // "[frame | name]" as the reader found it
        if (type == QStringLiteral("object:state-changed:showing") && role == QStringLiteral("notification") &&
            event.value(QStringLiteral("detail1")).toInt() == 1)
            notifications << event.value(QStringLiteral("name")).toString();
        if (role == QStringLiteral("progress-bar") && type.startsWith(QStringLiteral("object:property-change:accessible-value")))
            ++percents;
        if (type.startsWith(QStringLiteral("object:state-changed:enabled")) || type.startsWith(QStringLiteral("object:state-changed:sensitive")))
            ++enabling;
    }
    const std::string heard = names.join(u'|').toStdString();
    EXPECT_TRUE(names.filter(QStringLiteral("1/2 a.avi")).size() >= 1) << heard;
    EXPECT_TRUE(names.filter(QStringLiteral("2/2 b.avi")).size() >= 1) << heard;
    EXPECT_TRUE(names.filter(QStringLiteral("一時停止中")).size() >= 1) << heard;
    EXPECT_TRUE(names.filter(QStringLiteral("再開しました")).size() >= 1) << heard;
    EXPECT_TRUE(names.contains(QStringLiteral("[frame | Velmora: ") + form->runEndLine->text() + u']')) << heard;
    const std::string notified = notifications.join(u'|').toStdString();
    for (const char* news : {"2/2 b.avi", "一時停止中", "再開しました"})
        EXPECT_EQ(notifications.filter(QString::fromUtf8(news)).size(), 1) << news << " in " << notified;
    EXPECT_GE(percents, 2);
    EXPECT_LE(percents, 101) << "whole percents only";
    EXPECT_LE(enabling, 8) << "the main window is disabled as one, not control by control";

    expectIdleAfterRun();
}
