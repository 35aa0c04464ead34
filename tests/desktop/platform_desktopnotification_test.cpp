// The end of a run told on a desktop with a notification service: the notification carries a button,
// and pressing it (the service says so over the session bus, any time later) runs its action. Its body
// shows as written, also where the service reads markup.

#include "gui/platform/DesktopNotification.h"
#include "tests/support/Eventually.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The test's notification service with these capabilities, once it has taken its name on the bus.
class NotificationService {
public:
    explicit NotificationService(const QStringList& capabilities = {})
    {
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/notification_service.py")} + capabilities);
        EXPECT_TRUE(process_.waitForStarted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return process_.readAllStandardOutput().contains("ready"); }, timing::kPatienceMs))
            << "the notification service did not take its name: " << process_.readAllStandardError().toStdString();
    }
    ~NotificationService()
    {
        process_.kill();
        process_.waitForFinished();
    }
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // The next notification it was given: "summary|body|action,label,...".
    std::string nextNotification()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return (said_ += process_.readAllStandardOutput()).contains('\n'); }, timing::kPatienceMs));
        const qsizetype end = said_.indexOf('\n');
        const std::string line = said_.left(end).toStdString();
        said_.remove(0, end + 1);
        return line;
    }

private:
    QProcess process_;
    QByteArray said_;
};

} // namespace

TEST(DesktopNotification, ItsButtonComesBackOverTheBus)
{
    NotificationService service;
    int pressed = 0;
    ASSERT_TRUE(platform::notifyDesktop("Velmora: done", "3 converted", {"Open folder", [&] { ++pressed; }}));
    EXPECT_EVENTUALLY(pressed == 1, timing::kPatienceMs);
    EXPECT_EQ(service.nextNotification(), "Velmora: done|3 converted|default,Open folder,open,Open folder");

    // Without a button nothing waits for an answer, and nothing runs twice.
    ASSERT_TRUE(platform::notifyDesktop("Velmora: done", "again"));
    QTest::qWait(500);
    EXPECT_EQ(pressed, 1);
}

// A folder called "<b>x</b> & y" is not taken for markup: a service that reads markup gets it escaped,
// one that does not gets it as it is.
TEST(DesktopNotification, TheBodyShowsAsWritten)
{
    const struct {
        QStringList capabilities;
        const char* received;
    } services[] = {
        {{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}, "/v/&lt;b&gt;x&lt;/b&gt; &amp; y"},
        {{QStringLiteral("actions"), QStringLiteral("body")}, "/v/<b>x</b> & y"},
    };
    for (const auto& s : services) {
        SCOPED_TRACE(s.capabilities.join(u' ').toStdString());
        NotificationService service(s.capabilities);
        ASSERT_TRUE(platform::notifyDesktop("Velmora: done", "/v/<b>x</b> & y"));
        EXPECT_EQ(service.nextNotification(), std::string("Velmora: done|") + s.received + "|");
    }
}
