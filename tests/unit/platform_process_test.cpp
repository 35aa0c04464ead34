// Starting programs: where they are looked up, arguments and environment byte for byte, how a child ended,
// captured output, stopping, and children that never outlive the program.

#include "core/platform/Error.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitForEnd.h"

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
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Writes a /bin/sh script made of the shebang, the body and a closing newline, then sets mode
// 0755. The exec bit and the shebang make it a program both to the lookup and to exec. Returns the
// script's path.
std::string writeScript(const TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

} // namespace

// The first lookup runs while the folder is still empty, so sh must come from PATH. Once an
// executable "sh" sits in the folder, the same call returns that one, so the program folder is
// searched before PATH.
TEST(Process, ProgramFolderComesBeforePath)
{
    TempDir folder;
    const std::string fromPath = platform::findProgram("sh", folder.path());
    EXPECT_TRUE(fromPath.ends_with("/sh") && !fromPath.starts_with(folder.path())) << fromPath;
    // writeScript sets the exec bit, unlike the plain file written below, which is what separates
    // a program from any file of the same name.
    const std::string own = writeScript(folder, "sh", "exit 0");
    EXPECT_EQ(platform::findProgram("sh", folder.path()), own);
    // Not executable, or a folder: not a program.
    folder.write("plain.exe", "x");
    std::filesystem::create_directory(folder.file("dir.exe"));
    // No match gives an empty string, not an exception. A non-executable file and a folder count
    // as no match, even though both exist under the name.
    EXPECT_EQ(platform::findProgram("plain.exe", folder.path()), "");
    EXPECT_EQ(platform::findProgram("dir.exe", folder.path()), "");
    EXPECT_EQ(platform::findProgram("no-such-program-anywhere", folder.path()), "");
}

TEST(Process, OnlyAbsolutePathEntriesAreSearched)
{
    // The probe sits in both `current` and `programs` with the same name. `current` is made the
    // working folder, so any lookup that resolved a relative PATH entry would find the decoy there
    // first.
    TempDir programs, current, empty;
    writeScript(current, "velmora-probe.exe", "exit 0");
    const std::string own = writeScript(programs, "velmora-probe.exe", "exit 0");
    // PATH and the working folder are restored by hand at the end. Only EXPECT is used in between,
    // so a failed check does not return early and skip the restore.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(current.path());

    ::setenv("PATH", ".::velmora-relative", 1); // the current folder, written three ways
    // ".", the empty entry between the two colons, and a bare relative name all resolve against
    // the working folder. The empty result shows that none of them is searched.
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", empty.path()), "");
    ::setenv("PATH", (".:" + programs.path()).c_str(), 1);
    // With "." still first, the absolute entry after it is the one that matches. The relative
    // entry is skipped rather than ending the search.
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", empty.path()), own);

    ::setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::current_path(savedFolder);
}

TEST(Process, AProgramLookingForItsNamesakePassesOverItself)
{
    TempDir first, second;
    // Both folders hold an executable of the same name, and `first` comes first on PATH.
    const std::string self = writeScript(first, "velmora-probe.exe", "exit 0");
    const std::string other = writeScript(second, "velmora-probe.exe", "exit 0");
    ScopedEnvironment environment;
    environment.set("PATH", first.path() + ":" + second.path());
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", {}), self);
    // The third argument names the caller's own file. A candidate that is that file is passed
    // over, and the search goes on to the next PATH entry.
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", {}, self), other);
    // The skip also applies when the caller's own folder is passed as the program folder.
    EXPECT_EQ(platform::findProgram("velmora-probe.exe", first.path(), self), other);
}

TEST(Process, WithoutPathTheSystemFoldersAreSearched)
{
    ScopedEnvironment environment;
    // nullopt removes PATH entirely rather than setting it empty. The lookup then falls back to
    // fixed system folders. Either answer is accepted because some systems keep sh in /usr/bin and
    // others in /bin.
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
    // Each row is a script with the expected success flag, exit code and terminating signal. When
    // a signal ends the child, exitCode reads -1 and the signal is reported on its own. "kill
    // -SEGV $$" sends the signal to the shell itself.
    for (const Case c : {Case{"exit 0", true, 0, 0}, Case{"exit 3", false, 3, 0}, Case{"kill -SEGV $$", false, -1, SIGSEGV}}) {
        platform::ChildProcess child;
        ASSERT_TRUE(child.start("/bin/sh", {"-c", c.script}));
        EXPECT_GT(child.processId(), 0);
        ASSERT_TRUE(waitForEnd(child));
        EXPECT_EQ(child.succeeded(), c.succeeded) << c.script;
        EXPECT_EQ(child.exitCode(), c.exitCode) << c.script;
        EXPECT_EQ(child.terminatingSignal(), c.signal) << c.script;
    }
    platform::ChildProcess missing;
    // A program that is not there makes start return false at once, and the errno is kept for
    // startError.
    EXPECT_FALSE(missing.start("/no/such/program", {}));
    EXPECT_EQ(missing.startError(), ENOENT);
}

// A program that cannot be run after all is told as such from the event loop, never as a program's end:
// arguments and environment beyond the system's limit, a file that is no program.
TEST(Process, AnExecThatFailsIsToldAsSuch)
{
    TempDir dir;
    // The file has its exec bit set, so exec gets as far as reading it and fails on its contents
    // (ENOEXEC) rather than on permission.
    const std::string notAProgram = dir.write("not-a-program", std::string("\x7f" "ELF nothing to run", 20));
    ::chmod(notAProgram.c_str(), 0755);
    platform::StartOptions tooLarge;
    tooLarge.environment = {{"VELMORA_TOO_LARGE", std::string(256 * 1024, 'x')}}; // one string past 128 KiB
    struct Case {
        const char* what;
        std::string program;
        platform::StartOptions options;
        int error;
    };
    // Both rows pass the checks start makes itself, so start returns true. The failure only shows
    // later, when exec runs.
    for (const Case& c : {Case{"too large", "/bin/true", tooLarge, E2BIG}, Case{"no program", notAProgram, {}, ENOEXEC}}) {
        SCOPED_TRACE(c.what);
        platform::ChildProcess child;
        int failed = 0, started = 0, finished = 0;
        child.onStartFailed = [&](int error) { failed = error; };
        child.onStarted = [&] { ++started; };
        child.onFinished = [&] { ++finished; };
        ASSERT_TRUE(child.start(c.program, {}, c.options)) << "it may be tried";
        ASSERT_TRUE(waitForEnd(child));
        // The exec errno reaches onStartFailed. Neither onStarted nor onFinished fires, so a
        // failed exec is never reported as a program that ran and ended.
        EXPECT_EQ(failed, c.error);
        EXPECT_EQ(started, 0);
        EXPECT_EQ(finished, 0);
    }
    // Children whose exec failed must still be reaped, or they would stay as zombies.
    EXPECT_EVENTUALLY(zombieChildren() == 0, 10000);
}

// A child held still before its program runs (stopped between fork and exec) holds nothing up: the event
// loop goes on, and the child can still be ended.
TEST(Process, AChildHeldBeforeItsProgramRunsHoldsNothingUp)
{
    platform::ChildProcess child;
    bool started = false;
    child.onStarted = [&] { started = true; };
    ASSERT_TRUE(child.start("/bin/sleep", {"60"}));
    ::kill(pid_t(child.processId()), SIGSTOP);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    EXPECT_EVENTUALLY(ticks >= 5, 10000);
    // A stopped process still dies on SIGKILL, which is why the signal reads SIGKILL.
    child.kill();
    ASSERT_TRUE(waitForEnd(child));
    EXPECT_EQ(child.terminatingSignal(), SIGKILL);
}

TEST(Process, ArgumentsArriveUnchanged)
{
    TempDir dir;
    // Each argument is printed followed by "|" into the file named by OUT. Embedded spaces,
    // quotes, newlines and non-UTF-8 bytes therefore stay visible and countable in the output.
    const std::string script = writeScript(dir, "args", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$OUT\"");
    platform::StartOptions options;
    options.environment = {{"OUT", dir.file("out")}};
    platform::ChildProcess child;
    // "\x93\xfa\x96\x7b" is 日本 in Shift-JIS: not UTF-8, and still passed byte for byte.
    ASSERT_TRUE(child.start(script, {"a b", "\"q\"", "-y", "line\nbreak", "日本", "\x93\xfa\x96\x7b.avi"}, options));
    ASSERT_TRUE(waitForEnd(child));
    EXPECT_EQ(dir.read("out"), "a b|\"q\"|-y|line\nbreak|日本|\x93\xfa\x96\x7b.avi|");
}

TEST(Process, EnvironmentAddsReplacesAndWithholds)
{
    ScopedEnvironment environment;
    environment.set("VELMORA_PROBE_KEPT", "kept");
    environment.set("VELMORA_PROBE_REPLACED", "old");
    environment.set("VELMORA_PROBE_WITHHELD", "forged");
    environment.set("VELMORA_PROBE_WITHHELD_AND_SET", "forged");
    platform::StartOptions options;
    options.captureOutput = true;
    // WITHHELD_AND_SET is both withheld and given a value in the options, and the expected output
    // keeps it as "ours". An explicit value wins over withholding.
    options.environment = {{"VELMORA_PROBE_REPLACED", "new"}, {"VELMORA_PROBE_ADDED", "added"}, {"VELMORA_PROBE_WITHHELD_AND_SET", "ours"}};
    options.withheldVariables = {"VELMORA_PROBE_WITHHELD", "VELMORA_PROBE_WITHHELD_AND_SET"};
    platform::ChildProcess child;
    std::string output;
    child.onStandardOutput = [&](std::string_view piece) { output += piece; };
    // grep keeps only the probe variables and sort fixes their order, so the whole output can be
    // compared as one string.
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "env | grep ^VELMORA_PROBE_ | sort"}, options));
    ASSERT_TRUE(waitForEnd(child));
    EXPECT_EQ(output, "VELMORA_PROBE_ADDED=added\nVELMORA_PROBE_KEPT=kept\nVELMORA_PROBE_REPLACED=new\nVELMORA_PROBE_WITHHELD_AND_SET=ours\n");
}

TEST(Process, CapturedOutputArrivesWholeBeforeTheEnd)
{
    // More than a pipe holds, on both streams at once: nothing may stall, nothing may be lost.
    platform::StartOptions options;
    options.captureOutput = true;
    platform::ChildProcess child;
    std::string output, error;
    bool started = false, finished = false;
    std::size_t outputAtFinish = 0;
    // onStarted records whether any output had arrived yet. True means the start was reported
    // before the first piece of output.
    child.onStarted = [&] { started = output.empty(); };
    child.onStandardOutput = [&](std::string_view piece) { output += piece; };
    child.onStandardError = [&](std::string_view piece) { error += piece; };
    child.onFinished = [&] {
        finished = true;
        outputAtFinish = output.size();
    };
    // 300000 zero bytes plus "end\n" make the expected 300004 bytes. 200000 plus "fail\n" make
    // 200005. Both are larger than a pipe buffer, so one stream must be drained while the other
    // fills.
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; echo end; echo fail >&2; exit 4"},
                            options));
    ASSERT_TRUE(waitForEnd(child));
    EXPECT_TRUE(started) << "told as started before any output";
    EXPECT_TRUE(finished);
    EXPECT_EQ(output.size(), 300004u);
    // The size recorded inside onFinished already equals the final total. All captured output is
    // delivered before the end is reported.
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
    // Without capture, input reads as immediately empty. The && chain only exits 0 if read got an
    // empty line and both echoes succeeded, so writes to the uncaptured streams must not fail
    // either.
    ASSERT_TRUE(child.start("/bin/sh", {"-c", "read line; test -z \"$line\" && echo x && echo y >&2"}));
    ASSERT_TRUE(waitForEnd(child));
    EXPECT_TRUE(child.succeeded());
}

TEST(Process, TheEventLoopNoticesAnEndNobodyWaitsFor)
{
    platform::ChildProcess child;
    bool finished = false;
    child.onFinished = [&] { finished = true; };
    // Nothing calls waitForEnd here. The event loop alone must notice the exit and reap the child,
    // which the zombie count checks.
    ASSERT_TRUE(child.start("/bin/true", {}));
    ASSERT_EVENTUALLY(finished, 30000);
    EXPECT_EQ(zombieChildren(), 0);
    EXPECT_TRUE(child.succeeded());
}

TEST(Process, KillEndsItAndItsEndIsToldOnce)
{
    platform::ChildProcess child;
    int finishedCount = 0;
    child.onFinished = [&] { ++finishedCount; };
    ASSERT_TRUE(child.start("/bin/sleep", {"60"}));
    QTest::qWait(200);
    EXPECT_TRUE(child.running());
    child.kill();
    ASSERT_TRUE(waitForEnd(child));
    EXPECT_EQ(child.terminatingSignal(), SIGKILL);
    EXPECT_EQ(child.exitCode(), -1);
    // The extra wait gives any second report of the end time to arrive. The count must stay at
    // one.
    QTest::qWait(200);
    EXPECT_EQ(finishedCount, 1);
}

TEST(Process, AnOwnerGoingTakesItsProgramAlong)
{
    qint64 id = 0;
    {
        // The ChildProcess is destroyed at the end of this scope while sleep still has 60 seconds
        // left. Its destruction must end the program and reap it.
        platform::ChildProcess child;
        ASSERT_TRUE(child.start("/bin/sleep", {"60"}));
        id = child.processId();
    }
    EXPECT_EVENTUALLY(processEnded(pid_t(id)), 10000) << "the program outlived its ChildProcess";
    EXPECT_EVENTUALLY(zombieChildren() == 0, 10000) << "and was never reaped";
}

// Asked to stop, a program that cleans up gets its grace time, and one that ignores the request is killed
// once it is over; a stop of a program that has ended fails.
TEST(Process, StopGivesGraceThenKills)
{
    TempDir dir;
    // tidy traps TERM, writes the file named by $1 and exits 0, so no terminating signal is
    // expected. stubborn ignores TERM, and an ignored signal stays ignored across exec, so sleep
    // outlives the request and only SIGKILL ends it.
    const std::string tidy = writeScript(dir, "tidy", "trap 'echo tidied > \"$1\"; exit 0' TERM; echo ready; while :; do sleep 0.05; done");
    const std::string stubborn = writeScript(dir, "stubborn", "trap '' TERM; echo ready; exec sleep 60");
    struct Case {
        const char* name;
        std::string program;
        std::chrono::milliseconds grace;
        int signal;
    };
    for (const Case& c : {Case{"cleans up", tidy, 60s, 0}, Case{"ignores the request", stubborn, 500ms, SIGKILL},
                          Case{"a program that knows no request", "/bin/sleep", 60s, SIGTERM}}) {
        SCOPED_TRACE(c.name);
        platform::ChildProcess child;
        std::string output;
        child.onStandardOutput = [&output](std::string_view chunk) { output.append(chunk); };
        platform::StartOptions options;
        options.captureOutput = true;
        // A file left by an earlier row would wrongly pass the tidied check below.
        platform::deleteFile(dir.file("tidied"));
        ASSERT_TRUE(child.start(c.program, {c.program == "/bin/sleep" ? "60" : dir.file("tidied")}, options));
        if (c.program != "/bin/sleep") {
            // Stopping before "ready" could reach the shell before its trap is set, and the tidy
            // row would then die by SIGTERM.
            ASSERT_EVENTUALLY(output == "ready\n", 30000); // its trap is set
        }
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(child.stop(c.grace));
        ASSERT_TRUE(waitForEnd(child, c.grace + 30s));
        EXPECT_EQ(child.terminatingSignal(), c.signal);
        EXPECT_EQ(platform::fileExists(dir.file("tidied")), c.program == tidy);
        if (c.signal == SIGKILL) {
            // Only half the grace time is required, to allow for timer slack, while still catching
            // a kill sent without waiting.
            EXPECT_GE(clock.elapsed(), c.grace.count() / 2) << "killed before its grace time";
        }
        EXPECT_FALSE(child.stop()) << "it has ended";
    }
    EXPECT_EQ(zombieChildren(), 0);
}

// A program with a process group of its own is held still with its whole group, and goes on with it.
TEST(Process, HoldHoldsTheWholeGroup)
{
    TempDir dir;
    // The parent backgrounds a sleep, writes that grandchild's id to the file given as $1, and
    // waits on it.
    const std::string parent = writeScript(dir, "parent", "sleep 60 & echo $! > \"$1\"; wait");
    platform::StartOptions options;
    // With a group of its own, the child's id is also its group id. That is what makes the group
    // kill below, `-pid`, reach the grandchild.
    options.ownProcessGroup = true;
    platform::ChildProcess child;
    ASSERT_TRUE(child.start(parent, {dir.file("grandchild")}, options));
    ASSERT_EVENTUALLY(!dir.read("grandchild").empty(), 30000);
    const pid_t grandchild = pid_t(std::stol(dir.read("grandchild")));
    // Reads the one-letter state from the process's status, where 'T' means stopped.
    const auto state = [](pid_t id) { return processStatus(id).value_or(ProcessStatus{}).state; };
    EXPECT_TRUE(child.hold(true));
    EXPECT_EVENTUALLY(state(pid_t(child.processId())) == 'T' && state(grandchild) == 'T', 10000);
    EXPECT_TRUE(child.hold(false));
    EXPECT_EVENTUALLY(state(pid_t(child.processId())) != 'T' && state(grandchild) != 'T', 10000);
    ::kill(-pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(waitForEnd(child));
    EXPECT_FALSE(child.hold(true)) << "it has ended";
}

// Without an event loop (the encoder adapter examining its input): output on both streams, in full, and
// the exit status, taken from the descriptors; a descriptor handed to the program is readable there under
// its own number.
TEST(Process, AProgramWithoutEventsTakesAllOutput)
{
    TempDir dir;
    // The script prints 200000 'o' bytes (tr turns zero bytes into o), then one line on standard
    // error, then copies whatever it reads from the descriptor number passed as $1. It exits 3.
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
    // `handed` carries close-on-exec, yet listing it here makes it readable in the child under the
    // same number.
    options.inheritedDescriptors = {handed};
    ASSERT_TRUE(child.start(script, {std::to_string(handed)}, options));
    // takeUntilEnded drains both streams from their descriptors and collects the exit status
    // without an event loop.
    child.takeUntilEnded();
    EXPECT_EQ(child.exitCode(), 3);
    EXPECT_EQ(output, std::string(200000, 'o') + "through the descriptor");
    EXPECT_EQ(errors, "error\n");

    // Any other descriptor stays ours.
    platform::ChildProcess other;
    std::string otherErrors;
    other.onStandardError = [&otherErrors](std::string_view chunk) { otherErrors.append(chunk); };
    // `kept` lacks close-on-exec, but cat still reports a bad descriptor. Every descriptor not
    // listed is closed in the child whatever its flags.
    ASSERT_TRUE(other.start(script, {std::to_string(kept)}, options));
    other.takeUntilEnded();
    EXPECT_NE(otherErrors.find("Bad file descriptor"), std::string::npos) << otherErrors;
    ::close(handed);
    ::close(kept);
}

// Run as a process of its own by ProgramsEndWithTheirParent: starts a program that dies at once with it
// and one that asks for SIGTERM (to clean up first), says their ids, and waits to be killed.
TEST(ProcessParentRole, StartsProgramsAndWaits)
{
    const char* idFile = std::getenv("VELMORA_PROCESS_PARENT_IDS");
    // The environment variable is set only when ProgramsEndWithTheirParent starts this binary, so
    // a normal run skips this test.
    if (!idFile)
        GTEST_SKIP() << "only as the parent process of ProgramsEndWithTheirParent";
    TempDir dir;
    const std::string detached = writeScript(dir, "detached", "echo $$ > \"$1\"; exec sleep 60");
    platform::ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep", {"60"}));
    platform::ChildProcess cleaning;
    platform::StartOptions options;
    // Only this program asks for SIGTERM. `child` uses default options, so the parent test also
    // shows default children ending with their parent.
    options.parentDeathSignal = SIGTERM;
    ASSERT_TRUE(cleaning.start(detached, {dir.file("detached.id")}, options));
    ASSERT_EVENTUALLY(platform::fileExists(dir.file("detached.id")), 30000);
    // The ids go to a temporary file first, and the rename makes the whole file appear at once.
    // The reader never sees half a line.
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
    // The test binary runs itself through /proc/self/exe, with the filter selecting only the
    // parent role.
    ASSERT_TRUE(parent.start("/proc/self/exe", {"--gtest_filter=ProcessParentRole.*"}, options));
    ASSERT_EVENTUALLY(platform::fileExists(ids), 60000);
    long waited = 0, detached = 0;
    std::istringstream(dir.read("ids")) >> waited >> detached;
    ASSERT_GT(waited, 0);
    ASSERT_GT(detached, 0);
    // A signal of 0 only checks that the process exists, confirming both children are alive before
    // their parent dies.
    ASSERT_EQ(::kill(pid_t(waited), 0), 0);
    ASSERT_EQ(::kill(pid_t(detached), 0), 0);

    ::kill(pid_t(parent.processId()), SIGKILL); // no clean-up of its own can run
    ASSERT_TRUE(waitForEnd(parent));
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
    // 5'000'000'123 is past 2^32 (4'294'967'296). A size cut to 32 bits would differ, and
    // resize_file makes the file without writing its data.
    std::filesystem::resize_file(dir.file("big"), 5'000'000'123LL);
    EXPECT_EQ(platform::fileSize(dir.file("big")), 5'000'000'123LL);

    EXPECT_TRUE(platform::fileExists(dir.file("five")));
    // fileExists answers false for a folder, so it is true only for files.
    EXPECT_FALSE(platform::fileExists(dir.path()));
    EXPECT_TRUE(platform::deleteFile(dir.file("five")));
    EXPECT_FALSE(platform::fileExists(dir.file("five")));

    platform::forceDirectories(dir.file("a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
    // An empty path throws AppError rather than doing nothing.
    EXPECT_THROW(platform::forceDirectories(""), platform::AppError);
}

TEST(FileOps, SameFileFollowsLinks)
{
    TempDir dir;
    const std::string file = dir.write("clip.mp4", "x");
    std::filesystem::create_symlink(file, dir.file("link.mp4"));
    std::filesystem::create_hard_link(file, dir.file("hard.mp4"));
    const std::string copy = dir.write("copy.mp4", "x");
    // The "/./" path, the symlink and the hard link all name the same file and match. The copy has
    // identical contents and does not, so sameFile compares identity, not contents.
    EXPECT_TRUE(platform::sameFile(file, dir.path() + "/./clip.mp4"));
    EXPECT_TRUE(platform::sameFile(file, dir.file("link.mp4")));
    EXPECT_TRUE(platform::sameFile(file, dir.file("hard.mp4")));
    EXPECT_FALSE(platform::sameFile(file, copy));
    EXPECT_FALSE(platform::sameFile(file, dir.file("missing.mp4")));
    // Two paths that both name no file never match, even when they are the same string.
    EXPECT_FALSE(platform::sameFile(dir.file("missing.mp4"), dir.file("missing.mp4"))); // no file, no match
}
