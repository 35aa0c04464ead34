// Stop signals reach the program through its event loop, once; a second one ends it at once.

#include "core/platform/StopSignals.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <csignal>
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

TEST(StopSignals, ASecondSignalEndsTheProgramAtOnce)
{
    const platform::StopSignals stopSignals([](int) {});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::raise(SIGTERM); // heard
        ::raise(SIGTERM); // ends it
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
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
