// Stop signals reach the program through its event loop, once; a second waits, a third ends it at once.

#include "core/platform/StopSignals.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void (*dispositionOf(int signal))(int)
{
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

} // namespace

TEST(StopSignals, EachKindArrivesThroughTheEventLoopOnce)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::vector<int> heard;
        const platform::StopSignals stopSignals([&heard](int received) { heard.push_back(received); });
        ::raise(signal);
        EXPECT_TRUE(heard.empty()) << "called from the signal handler itself";
        EXPECT_EVENTUALLY(heard.size() == 1, timing::kPatienceMs);
        EXPECT_EQ(heard, std::vector<int>{signal});
        EXPECT_EQ(stopSignals.received(), signal);
    }
}

// GNU parallel ends a job with TERM, TERM, TERM within a third of a second: the second waits for the
// program's own clean-up, the third ends it at once and still kills its encoder and removes its temporary
// file and folder.
TEST(StopSignals, ASecondSignalWaitsAThirdEndsAtOnceWithTheCleanUp)
{
    TempDir dir;
    dir.write("out/.a.mp4.velmora-XXXXXX", "half written");
    dir.write("pass/ffmpeg2pass-0.log", "statistics");
    dir.write("kept.mp4", "not registered");
    const platform::StopSignals stopSignals([](int) {});
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const pid_t encoder = ::fork();
        if (encoder == 0) {
            ::setpgid(0, 0);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(encoder, encoder);
        const auto file = platform::EndAtOnceCleanup::removing(dir.file("out/.a.mp4.velmora-XXXXXX"));
        const auto folder = platform::EndAtOnceCleanup::removing(dir.file("pass"));
        const auto group = platform::EndAtOnceCleanup::killing(encoder);
        [[maybe_unused]] auto sent = ::write(told[1], &encoder, sizeof encoder);
        ::raise(SIGTERM); // heard
        ::raise(SIGHUP);  // waits
        const char alive = 1;
        sent = ::write(told[1], &alive, 1);
        ::raise(SIGTERM); // ends it
        ::_exit(0);
    }
    ::close(told[1]);
    pid_t encoder = 0;
    char alive = 0;
    EXPECT_EQ(::read(told[0], &encoder, sizeof encoder), ssize_t(sizeof encoder));
    EXPECT_EQ(::read(told[0], &alive, 1), 1) << "the second signal ended the program";
    ::close(told[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/.a.mp4.velmora-XXXXXX")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("pass")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("kept.mp4")));
    EXPECT_TRUE(encoder > 0 && ::kill(encoder, 0) != 0) << "the encoder outlived the program";
}

TEST(StopSignals, GoneTheSignalsTakeTheirDefaultEffect)
{
    {
        const platform::StopSignals stopSignals([](int) {});
        EXPECT_NE(dispositionOf(SIGTERM), SIG_DFL);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        EXPECT_EQ(dispositionOf(signal), SIG_DFL) << signal;
}

// The program's main owns its stop signals: a second owner is refused, and what the first heard stays.
TEST(StopSignals, OneOwnerAtATime)
{
    std::vector<int> heard;
    const platform::StopSignals owner([&heard](int received) { heard.push_back(received); });
    ::raise(SIGHUP);
    EXPECT_EVENTUALLY(heard.size() == 1, timing::kPatienceMs);
    EXPECT_THROW(platform::StopSignals([](int) {}), std::logic_error);
    EXPECT_EQ(owner.received(), SIGHUP) << "the refused one reset the count";
}
