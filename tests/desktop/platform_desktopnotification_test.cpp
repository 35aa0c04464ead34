// The end of a run told on a desktop with a notification service: the notification carries a button,
// and pressing it (the service says so over the session bus, any time later) runs its action.

#include "gui/platform/DesktopNotification.h"
#include "tests/support/Eventually.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(DesktopNotification, ItsButtonComesBackOverTheBus)
{
    QProcess service;
    service.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/notification_service.py")});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.readAllStandardOutput().contains("ready"); }, timing::kPatienceMs))
        << "the notification service did not take its name: " << service.readAllStandardError().toStdString();

    int pressed = 0;
    ASSERT_TRUE(platform::notifyDesktop("Velmora: done", "3 converted", {"Open folder", [&] { ++pressed; }}));
    EXPECT_EVENTUALLY(pressed == 1, timing::kPatienceMs);
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (said += service.readAllStandardOutput()).contains('\n'); }, timing::kPatienceMs));
    EXPECT_EQ(said.trimmed().toStdString(), "Velmora: done|default,Open folder,open,Open folder");

    // Without a button nothing waits for an answer, and nothing runs twice.
    ASSERT_TRUE(platform::notifyDesktop("Velmora: done", "again"));
    QTest::qWait(500);
    EXPECT_EQ(pressed, 1);
    service.kill();
    service.waitForFinished();
}
