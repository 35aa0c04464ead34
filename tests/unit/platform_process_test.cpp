// Starting programs: where they are looked up, arguments and environment byte for byte, how a child ended,
// captured output, stopping, and children that never outlive the program.

#include "core/platform/Error.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::string writeScript(const TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

} // namespace

TEST(Process, ProgramFolderComesBeforePath)
{
    TempDir folder;
    const std::string fromPath = platform::findProgram("sh", folder.path());
    EXPECT_TRUE(fromPath.ends_with("/sh") && !fromPath.starts_with(folder.path())) << fromPath;
    const std::string own = writeScript(folder, "sh", "exit 0");
    EXPECT_EQ(platform::findProgram("sh", folder.path()), own);
    // Not executable, or a folder: not a program.
    folder.write("plain.exe", "x");
    std::filesystem::create_directory(folder.file("dir.exe"));
    EXPECT_EQ(platform::findProgram("plain.exe", folder.path()), "");
    EXPECT_EQ(platform::findProgram("dir.exe", folder.path()), "");
    EXPECT_EQ(platform::findProgram("no-such-program-anywhere", folder.path()), "");
}

TEST(Process, OnlyAbsolutePathEntriesAreSearched)
{
    TempDir programs, current, empty;
    writeScript(current, "velmora-probe.exe", "exit 0");
    const std::string own = writeScript(programs, "velmora-probe.exe", "exit 0");
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(current.path());

    ::setenv("PATH", ".::velmora-relative", 1); // the current folder, written three ways
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", empty.path()), "");
    ::setenv("PATH", (".:" + programs.path()).c_str(), 1);
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", empty.path()), own);

    ::setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::current_path(savedFolder);
}

TEST(Process, AProgramLookingForItsNamesakePassesOverItself)
{
    TempDir first, second;
    const std::string self = writeScript(first, "velmora-probe.exe", "exit 0");
    const std::string other = writeScript(second, "velmora-probe.exe", "exit 0");
    ScopedEnvironment environment;
    environment.set("PATH", first.path() + ":" + second.path());
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", {}), self);
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", {}, self), other);
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", first.path(), self), other);
}

TEST(Process, WithoutPathTheSystemFoldersAreSearched)
{
    ScopedEnvironment environment;
    environment.set("PATH", std::nullopt);
    const std::string found = platform::findProgram("sh", {});
    EXPECT_TRUE(found == "/usr/bin/sh" || found == "/bin/sh") << found;
}

TEST(Process, HowAChildEnded)
{
    struct Case {
        const char* script;
        bool succeeded;
        int exitCode;
        int signal;
    };
    for (const Case c : {Case{"exit 0", true, 0, 0}, Case{"exit 3", false, 3, 0}, Case{"kill -SEGV $$", false, -1, SIGSEGV}}) {
        platform::ChildProcess child;
        ASSERT_TRUE(child.start("/bin/sh", {"-c", c.script}));
        EXPECT_GT(child.processId(), 0);
        child.waitProcessingEvents(60ms);
        EXPECT_FALSE(child.running());
        EXPECT_EQ(child.succeeded(), c.succeeded) << c.script;
        EXPECT_EQ(child.exitCode(), c.exitCode) << c.script;
        EXPECT_EQ(child.terminatingSignal(), c.signal) << c.script;
    }
    platform::ChildProcess missing;
    EXPECT_FALSE(missing.start("/no/such/program", {}));
}

TEST(Process, ArgumentsArriveUnchanged)
{
    TempDir dir;
    const std::string script = writeScript(dir, "args", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$OUT\"");
    platform::StartOptions options;
    options.environment = {{"OUT", dir.file("out")}};
    platform::ChildProcess child;
    // "\x93\xfa\x96\x7b" is 日本 in Shift-JIS: not UTF-8, and still passed byte for byte.
    ASSERT_TRUE(child.start(script, {"a b", "\"q\"", "-y", "line\nbreak", "日本", "\x93\xfa\x96\x7b.avi"}, options));
    child.waitProcessingEvents(60ms);
    EXPECT_EQ(dir.read("out"), "a b|\"q\"|-y|line\nbreak|日本|\x93\xfa\x96\x7b.avi|");
}

TEST(Process, EnvironmentAddsAndReplaces)
{
    ::setenv("VELMORA_PROBE_KEPT", "kept", 1);
    ::setenv("VELMORA_PROBE_REPLACED", "old", 1);
    platform::StartOptions options;
    options.captureOutput = true;
    options.environment = {{"VELMORA_PROBE_REPLACED", "new"}, {"VELMORA_PROBE_ADDED", "added"}};
    platform::ChildProcess child;
    std::string output;
    child.onStandardOutput = [&](std::string_view piece) { output += piece; };
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "env | grep ^VELMORA_PROBE_ | sort"}, options));
    child.waitProcessingEvents(60ms);
    ::unsetenv("VELMORA_PROBE_KEPT");
    ::unsetenv("VELMORA_PROBE_REPLACED");
    EXPECT_EQ(output, "VELMORA_PROBE_ADDED=added\nVELMORA_PROBE_KEPT=kept\nVELMORA_PROBE_REPLACED=new\n");
}

TEST(Process, CapturedOutputArrivesWholeBeforeTheEnd)
{
    // More than a pipe holds, on both streams at once: nothing may stall, nothing may be lost.
    platform::StartOptions options;
    options.captureOutput = true;
    platform::ChildProcess child;
    std::string output, error;
    bool finished = false;
    std::size_t outputAtFinish = 0;
    child.onStandardOutput = [&](std::string_view piece) { output += piece; };
    child.onStandardError = [&](std::string_view piece) { error += piece; };
    child.onFinished = [&] {
        finished = true;
        outputAtFinish = output.size();
    };
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; echo end; echo fail >&2; exit 4"},
                            options));
    child.waitProcessingEvents(60ms);
    EXPECT_TRUE(finished);
    EXPECT_EQ(output.size(), 300004u);
    EXPECT_EQ(outputAtFinish, output.size());
    EXPECT_TRUE(output.ends_with("end\n"));
    EXPECT_EQ(error.size(), 200005u);
    EXPECT_TRUE(error.ends_with("fail\n"));
    EXPECT_EQ(child.exitCode(), 4);
    EXPECT_FALSE(child.succeeded());
}

TEST(Process, UncapturedOutputAndInputGoNowhere)
{
    // Nothing to read and nowhere to write: a program reading its input ends at once.
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "read line; test -z \"$line\" && echo x && echo y >&2"}));
    EXPECT_TRUE(child.waitProcessingEvents(60ms, 30s));
    EXPECT_TRUE(child.succeeded());
}

TEST(Process, TheEventLoopNoticesAnEndNobodyWaitsFor)
{
    platform::ChildProcess child;
    bool finished = false;
    child.onFinished = [&] { finished = true; };
    ASSERT_TRUE(child.start("/bin/true", {}));
    ASSERT_EVENTUALLY(finished, 30000);
    EXPECT_EQ(zombieChildren(), 0);
    EXPECT_TRUE(child.succeeded());
}

TEST(Process, AWaitWithALimitGivesUpAndKillEndsIt)
{
    platform::ChildProcess child;
    int finishedCount = 0;
    child.onFinished = [&] { ++finishedCount; };
    ASSERT_TRUE(child.start("/bin/sleep", {"60"}));
    EXPECT_FALSE(child.waitProcessingEvents(60ms, 200ms));
    EXPECT_TRUE(child.running());
    child.kill();
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.terminatingSignal(), SIGKILL);
    EXPECT_EQ(child.exitCode(), -1);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_TRUE(child.waitProcessingEvents(60ms, 200ms));
    EXPECT_EQ(finishedCount, 1);
}

TEST(Process, AnOwnerGoingTakesItsProgramAlong)
{
    qint64 id = 0;
    {
        platform::ChildProcess child;
        ASSERT_TRUE(child.start("/bin/sleep", {"60"}));
        id = child.processId();
    }
    EXPECT_NE(::kill(pid_t(id), 0), 0) << "the program outlived its ChildProcess";
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(Process, WaitKeepsEventsFlowing)
{
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep", {"2"}));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    child.waitProcessingEvents(60ms);
    EXPECT_GE(ticks, 4);
}

TEST(Process, StopEndsARunningChild)
{
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep", {"60"}));
    EXPECT_TRUE(platform::stopProcess(child.processId()));
    ASSERT_TRUE(child.waitProcessingEvents(60ms, 30s));
    // Ended by the request itself, not by the kill that follows the grace period.
    EXPECT_EQ(child.terminatingSignal(), SIGTERM);
}

TEST(Process, StopKillsAChildThatIgnoresTheRequest)
{
    TempDir dir;
    const std::string script = writeScript(dir, "stubborn", "trap '' TERM; touch \"$1\"; while :; do sleep 0.1; done");
    platform::ChildProcess child;
    ASSERT_TRUE(child.start(script, {dir.file("ready")}));
    ASSERT_EVENTUALLY(platform::fileExists(dir.file("ready")), 30000); // the trap is set
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(platform::stopProcess(child.processId()));
    ASSERT_TRUE(child.waitProcessingEvents(60ms, platform::kStopGrace + 30s)) << "never killed";
    EXPECT_EQ(child.terminatingSignal(), SIGKILL);
    // The kill waits for the grace period: never before half of it.
    EXPECT_GE(clock.elapsed(), platform::kStopGrace.count() / 2);
}

TEST(Process, StopFailsForAnEndedProcess)
{
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/true", {}));
    const qint64 id = child.processId();
    // Ended but not yet noticed (the state the run is in between two polls): wait for the end without
    // processing events, so nothing reaps it.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(id), 0));
    ASSERT_GE(pidfd, 0);
    pollfd ended{pidfd, POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 30000), 1);
    ::close(pidfd);
    EXPECT_FALSE(platform::stopProcess(id));
    // Then noticed and reaped.
    child.waitProcessingEvents(60ms);
    EXPECT_FALSE(platform::stopProcess(id));
    EXPECT_FALSE(platform::stopProcess(0));
    EXPECT_FALSE(platform::stopProcess(-1));
}

// Without an event loop (the encoder adapter examining its input): output on both streams, in full, and
// the exit status; a descriptor handed to the program is readable there under its own number.
TEST(Process, WaitTakesAllOutputWithoutEvents)
{
    TempDir dir;
    const std::string script = writeScript(dir, "speak", "head -c 200000 /dev/zero | tr '\\0' o; echo error >&2; cat <&$1; exit 3");
    const int handed = ::open(dir.write("handed", "through the descriptor").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(handed, 0);
    const int kept = ::open(dir.file("handed").c_str(), O_RDONLY); // without close-on-exec, yet not handed
    ASSERT_GE(kept, 0);
    platform::ChildProcess child;
    std::string output, errors;
    child.onStandardOutput = [&output](std::string_view chunk) { output.append(chunk); };
    child.onStandardError = [&errors](std::string_view chunk) { errors.append(chunk); };
    platform::StartOptions options;
    options.captureOutput = true;
    options.inheritedDescriptors = {handed};
    ASSERT_TRUE(child.start(script, {std::to_string(handed)}, options));
    child.wait();
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.exitCode(), 3);
    EXPECT_EQ(output, std::string(200000, 'o') + "through the descriptor");
    EXPECT_EQ(errors, "error\n");

    // Any other descriptor stays ours.
    platform::ChildProcess other;
    std::string otherErrors;
    other.onStandardError = [&otherErrors](std::string_view chunk) { otherErrors.append(chunk); };
    ASSERT_TRUE(other.start(script, {std::to_string(kept)}, options));
    other.wait();
    EXPECT_NE(otherErrors.find("Bad file descriptor"), std::string::npos) << otherErrors;
    ::close(handed);
    ::close(kept);
}

// Asked to end, a program that cleans up gets its grace time (and is not waited for beyond its end); one
// that ignores the request is killed when the grace time is over.
TEST(Process, TerminateGivesGraceThenKills)
{
    TempDir dir;
    const std::string tidy = writeScript(dir, "tidy", "trap 'echo tidied > \"$1\"; exit 0' TERM; echo ready; while :; do sleep 0.05; done");
    const std::string stubborn = writeScript(dir, "stubborn", "trap '' TERM; echo ready; exec sleep 60");
    struct Case {
        const char* name;
        std::string program;
        std::chrono::milliseconds grace;
        int signal;
    };
    for (const Case& c : {Case{"cleans up", tidy, 60s, 0}, Case{"ignores the request", stubborn, 200ms, SIGKILL}}) {
        SCOPED_TRACE(c.name);
        platform::ChildProcess child;
        std::string output;
        bool finished = false;
        child.onStandardOutput = [&output](std::string_view chunk) { output.append(chunk); };
        child.onFinished = [&finished] { finished = true; };
        platform::StartOptions options;
        options.captureOutput = true;
        platform::deleteFile(dir.file("tidied"));
        ASSERT_TRUE(child.start(c.program, {dir.file("tidied")}, options));
        ASSERT_EVENTUALLY(output == "ready\n", 30000);
        child.terminate(c.grace);
        EXPECT_FALSE(child.running());
        EXPECT_TRUE(finished);
        EXPECT_EQ(child.terminatingSignal(), c.signal);
        EXPECT_EQ(platform::fileExists(dir.file("tidied")), c.signal == 0);
    }
    EXPECT_EQ(zombieChildren(), 0);
}

// Run as a process of its own by ProgramsEndWithTheirParent: starts a program that dies at once with it
// and one that asks for SIGTERM (to clean up first), says their ids, and waits to be killed.
TEST(ProcessParentRole, StartsProgramsAndWaits)
{
    const char* idFile = std::getenv("VELMORA_PROCESS_PARENT_IDS");
    if (!idFile)
        GTEST_SKIP() << "only as the parent process of ProgramsEndWithTheirParent";
    TempDir dir;
    const std::string detached = writeScript(dir, "detached", "echo $$ > \"$1\"; exec sleep 60");
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep", {"60"}));
    platform::ChildProcess cleaning;
    platform::StartOptions options;
    options.parentDeathSignal = SIGTERM;
    ASSERT_TRUE(cleaning.start(detached, {dir.file("detached.id")}, options));
    ASSERT_EVENTUALLY(platform::fileExists(dir.file("detached.id")), 30000);
    std::ofstream(std::string(idFile) + ".tmp") << child.processId() << ' ' << dir.read("detached.id");
    std::filesystem::rename(std::string(idFile) + ".tmp", idFile);
    ::pause();
}

TEST(Process, ProgramsEndWithTheirParent)
{
    TempDir dir;
    const std::string ids = dir.file("ids");
    platform::StartOptions options;
    options.environment = {{"VELMORA_PROCESS_PARENT_IDS", ids}};
    platform::ChildProcess parent;
    ASSERT_TRUE(parent.start("/proc/self/exe", {"--gtest_filter=ProcessParentRole.*"}, options));
    ASSERT_EVENTUALLY(platform::fileExists(ids), 60000);
    long waited = 0, detached = 0;
    std::istringstream(dir.read("ids")) >> waited >> detached;
    ASSERT_GT(waited, 0);
    ASSERT_GT(detached, 0);
    ASSERT_EQ(::kill(pid_t(waited), 0), 0);
    ASSERT_EQ(::kill(pid_t(detached), 0), 0);

    ::kill(pid_t(parent.processId()), SIGKILL); // no clean-up of its own can run
    ASSERT_TRUE(parent.waitProcessingEvents(60ms, 30s));
    // The kernel ends both the moment their parent is gone; they are init's to reap then.
    EXPECT_EVENTUALLY(processEnded(pid_t(waited)), 10000);
    EXPECT_EVENTUALLY(processEnded(pid_t(detached)), 10000);
}

TEST(FileOps, SizesExistenceAndFolders)
{
    TempDir dir;
    EXPECT_EQ(platform::fileSize(dir.write("five", "12345")), 5);
    EXPECT_EQ(platform::fileSize(dir.file("missing")), -1);
    // Sizes past 4 GB are whole, not cut to 32 bits.
    {
        std::ofstream big(dir.file("big"), std::ios::binary);
    }
    std::filesystem::resize_file(dir.file("big"), 5'000'000'123LL);
    EXPECT_EQ(platform::fileSize(dir.file("big")), 5'000'000'123LL);

    EXPECT_TRUE(platform::fileExists(dir.file("five")));
    EXPECT_FALSE(platform::fileExists(dir.path()));
    EXPECT_TRUE(platform::deleteFile(dir.file("five")));
    EXPECT_FALSE(platform::fileExists(dir.file("five")));

    platform::forceDirectories(dir.file("a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
    EXPECT_THROW(platform::forceDirectories(""), platform::AppError);
}

TEST(FileOps, SameFileFollowsLinks)
{
    TempDir dir;
    const std::string file = dir.write("clip.mp4", "x");
    std::filesystem::create_symlink(file, dir.file("link.mp4"));
    std::filesystem::create_hard_link(file, dir.file("hard.mp4"));
    const std::string copy = dir.write("copy.mp4", "x");
    EXPECT_TRUE(platform::sameFile(file, dir.path() + "/./clip.mp4"));
    EXPECT_TRUE(platform::sameFile(file, dir.file("link.mp4")));
    EXPECT_TRUE(platform::sameFile(file, dir.file("hard.mp4")));
    EXPECT_FALSE(platform::sameFile(file, copy));
    EXPECT_FALSE(platform::sameFile(file, dir.file("missing.mp4")));
    EXPECT_FALSE(platform::sameFile(dir.file("missing.mp4"), dir.file("missing.mp4"))); // no file, no match
}
