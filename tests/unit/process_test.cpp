/*
 * Checks the platform process and file helpers by running real shell scripts and system programs.
 * It covers the order in which programs are looked up, how a started child's ending is reported,
 * how a stop request escalates against a child that ignores it, and that detached children get
 * reaped. It also covers file size, existence, folder creation and same-file tests. Some tests
 * change PATH, the current folder or OUT, and they put them back before returning so that later
 * tests see the old state.
 */
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Process.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Prepends a shebang so the body runs under /bin/sh, and sets mode 0755 (owner read/write/execute,
// everyone else read/execute). Without the execute bit, findProgram would reject the file, as the
// "plain.exe" check shows.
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
    // The folder is still empty, so the result has to come from PATH: it must name some "sh"
    // outside the folder.
    const std::string fromPath = platform::findProgram("sh", folder.path());
    EXPECT_TRUE(fromPath.ends_with("/sh") && !fromPath.starts_with(folder.path())) << fromPath;
    const std::string own = writeScript(folder, "sh", "exit 0");
    // An executable of the same name in the program folder wins over the PATH entry found above.
    EXPECT_EQ(platform::findProgram("sh", folder.path()), own);
    // Not executable, or a folder: not a program.
    folder.write("plain.exe", "x");
    // The name ends in ".exe", but the path is a directory, so it must not count as a program.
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
    // getenv returns null when PATH is unset, and a std::string cannot be built from null.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(current.path());

    ::setenv("PATH", ".::velmora-relative", 1); // the current folder, written three ways
    // None of ".", the empty entry or the relative name is absolute, so the copy in the current
    // folder is never found, even though each of them could mean that folder.
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", empty.path()), "");
    ::setenv("PATH", (".:" + programs.path()).c_str(), 1);
    // The "." entry is still skipped, and the later absolute entry supplies the match.
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", empty.path()), own);

    ::setenv("PATH", savedPath.c_str(), 1);
    // The restores use no ASSERT before them, so a failed EXPECT still lets PATH and the current
    // folder go back for the tests that follow.
    std::filesystem::current_path(savedFolder);
}

TEST(Process, HowAChildEnded)
{
    struct Case {
        const char* script;
        bool succeeded;
    };
    // Three endings: a clean exit, a nonzero exit code, and death by a signal the shell sends to
    // itself through $$. Only the first counts as success.
    for (const Case c : {Case{"exit 0", true}, Case{"exit 3", false}, Case{"kill -SEGV $$", false}}) {
        platform::ChildProcess child;
        ASSERT_TRUE(child.start("/bin/sh", {"-c", c.script}));
        EXPECT_GT(child.processId(), 0);
        // The test expects this to return only after the child has ended. WaitKeepsEventsFlowing
        // shows that 60ms is not a cap on the whole wait.
        child.waitProcessingEvents(60ms);
        EXPECT_FALSE(child.running());
        EXPECT_EQ(child.succeeded(), c.succeeded) << c.script;
    }
    platform::ChildProcess missing;
    // Starting a program that does not exist fails at start, not later as an unsuccessful ending.
    EXPECT_FALSE(missing.start("/no/such/program", {}));
}

TEST(Process, ArgumentsArriveUnchanged)
{
    TempDir dir;
    // The script writes each argument it received, followed by "|", to the file named in OUT. It
    // is set before start so the child inherits it.
    const std::string script = writeScript(dir, "args", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$OUT\"");
    ::setenv("OUT", dir.file("out").c_str(), 1);
    platform::ChildProcess child;
    // A space, embedded quotes, a leading dash, a newline and non-ASCII text must each reach the
    // child as one untouched argument.
    ASSERT_TRUE(child.start(script, {"a b", "\"q\"", "-y", "line\nbreak", "日本"}));
    child.waitProcessingEvents(60ms);
    ::unsetenv("OUT");
    EXPECT_EQ(dir.read("out"), "a b|\"q\"|-y|line\nbreak|日本|");
}

TEST(Process, WaitKeepsEventsFlowing)
{
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep", {"0.5"}));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    child.waitProcessingEvents(60ms);
    // The timer fires every 50ms, so a 0.5s child allows about 10 ticks. Requiring at least 4
    // shows that timer events are handled while the wait runs.
    EXPECT_GE(ticks, 4);
}

TEST(Process, StopEndsARunningChild)
{
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep", {"30"}));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(platform::stopProcess(child.processId()));
    child.waitProcessingEvents(60ms);
    // The child would sleep for 30s, so ending within 2s shows that the stop took effect.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(child.succeeded());
}

TEST(Process, StopKillsAChildThatIgnoresTheRequest)
{
    TempDir dir;
    // The empty trap makes the shell ignore TERM. The ready file is touched only after the trap is
    // in place, and the loop never ends on its own.
    const std::string script = writeScript(dir, "stubborn", "trap '' TERM; touch \"$1\"; while :; do sleep 0.1; done");
    platform::ChildProcess child;
    ASSERT_TRUE(child.start(script, {dir.file("ready")}));
    ASSERT_EVENTUALLY(platform::fileExists(dir.file("ready")), 5000); // the trap is set
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(platform::stopProcess(child.processId()));
    child.waitProcessingEvents(60ms);
    // The elapsed time must be at least the grace period, less 100ms of slack, and below the grace
    // period plus 2s. This shows stopProcess waits out the grace before ending the child by force.
    EXPECT_GE(clock.elapsed(), platform::kStopGrace.count() - 100);
    EXPECT_LT(clock.elapsed(), platform::kStopGrace.count() + 2000);
}

TEST(Process, StopFailsForAnEndedProcess)
{
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/true", {}));
    const qint64 id = child.processId();
    // Ended but not yet noticed (the state the run is in between two polls), then noticed and reaped.
    ::usleep(300'000); // no events: nothing has reaped it yet
    EXPECT_FALSE(platform::stopProcess(id));
    child.waitProcessingEvents(60ms);
    EXPECT_FALSE(platform::stopProcess(id));
    // kill() would read 0 as the caller's own process group and -1 as every process it may signal,
    // so both ids must be refused.
    EXPECT_FALSE(platform::stopProcess(0));
    EXPECT_FALSE(platform::stopProcess(-1));
}

TEST(Process, DetachedProgramsLeaveNoZombies)
{
    TempDir dir;
    const std::string script = writeScript(dir, "mark", "echo done > \"$1\"");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(platform::startDetached(script, {dir.file("mark" + std::to_string(i))}));
    for (int i = 0; i < 5; ++i)
        ASSERT_EVENTUALLY(platform::fileExists(dir.file("mark" + std::to_string(i))), 5000);
    // Gives the finished detached children time to be reaped before counting zombies.
    QTest::qWait(200);
    EXPECT_EQ(zombieChildren(), 0);
    EXPECT_FALSE(platform::startDetached("", {}));
    EXPECT_FALSE(platform::startDetached("/no/such/program", {}));
}

TEST(FileOps, SizesExistenceAndFolders)
{
    TempDir dir;
    EXPECT_EQ(platform::fileSize(dir.write("five", "12345")), 5);
    // A missing file reports -1 rather than 0.
    EXPECT_EQ(platform::fileSize(dir.file("missing")), -1);
    // Sizes past 4 GB are whole, not cut to 32 bits.
    {
        std::ofstream big(dir.file("big"), std::ios::binary);
    }
    // 5,000,000,123 is above 2^32 (4,294,967,296). A size cut to 32 bits would come back as
    // 705,032,827.
    std::filesystem::resize_file(dir.file("big"), 5'000'000'123LL);
    EXPECT_EQ(platform::fileSize(dir.file("big")), 5'000'000'123LL);

    EXPECT_TRUE(platform::fileExists(dir.file("five")));
    // The temporary folder exists, but a directory does not count as a file.
    EXPECT_FALSE(platform::fileExists(dir.path()));
    EXPECT_TRUE(platform::deleteFile(dir.file("five")));
    EXPECT_FALSE(platform::fileExists(dir.file("five")));

    platform::forceDirectories(dir.file("a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
    // An empty path is an error, not a silent no-op.
    EXPECT_THROW(platform::forceDirectories(""), platform::AppError);
}

TEST(FileOps, SameFileFollowsLinks)
{
    TempDir dir;
    const std::string file = dir.write("clip.mp4", "x");
    std::filesystem::create_symlink(file, dir.file("link.mp4"));
    std::filesystem::create_hard_link(file, dir.file("hard.mp4"));
    const std::string copy = dir.write("copy.mp4", "x");
    // A "/./" in the path, a symlink and a hard link all reach the same file. A copy with equal
    // contents does not, and a missing path is never the same file.
    EXPECT_TRUE(platform::sameFile(file, dir.path() + "/./clip.mp4"));
    EXPECT_TRUE(platform::sameFile(file, dir.file("link.mp4")));
    EXPECT_TRUE(platform::sameFile(file, dir.file("hard.mp4")));
    EXPECT_FALSE(platform::sameFile(file, copy));
    EXPECT_FALSE(platform::sameFile(file, dir.file("missing.mp4")));
}
