// The run when something goes wrong: cancels early and late, failing encoders and which files they
// were, destinations that cannot be used, inputs that are no files, names that are not UTF-8, outputs
// that would destroy the user's files, a close during the run and a run whose program is killed.

#include "core/convert/ResultCheck.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "tests/support/BatchRunFixture.h"

#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace windows;
using namespace convert;

using namespace std::chrono_literals;

namespace {

bool logged(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A listening Unix socket at `path`; its descriptor is closed when the test ends.
struct SocketFile {
    explicit SocketFile(const std::string& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SocketFile() { ::close(fd); }
    int fd = -1;
    bool bound = false;
};

} // namespace

TEST_F(BatchRunTest, CancelStopsTheRunningEncoderKeepsAWholePartAndGoesOn)
{
    // a hangs and, stopped, closes its file properly; b's encoder ignores the stop request and has to be
    // killed, leaving no index; c converts. An earlier result of a's name stays.
    std::filesystem::create_directories(destination);
    std::ofstream(output("a.mp4")) << "an earlier result";
    addInput("a.avi", "hang=1");
    addInput("b.avi", "hang=1\nignore_term=1");
    addInput("c.avi");
    std::size_t cancels = 0;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        // Once for a's and once for b's encoder, when it has logged its start.
        if (cancels < 2 && form->EncoderProcess.processId != 0 && logOf("encode").size() > cancels) {
            ++cancels;
            QTest::mouseClick(progress.Button1, Qt::LeftButton);
        }
    });
    form->Button11Click(form->Button11);
    observer.stop();
    ASSERT_TRUE(platform::waitForDetachedProcesses(10s));

    EXPECT_EQ(logOf("encode").size(), 3u);
    EXPECT_EQ(logOf("end"), std::vector<std::string>{"end " + output("c.mp4") + " 0"});
    EXPECT_EQ(contentsOf(output("a.mp4")), "an earlier result");
    EXPECT_TRUE(isCompleteMp4(output("a (2).mp4"))) << "the whole part, where it cannot pass for the result";
    EXPECT_FALSE(std::filesystem::exists(output("b.mp4"))) << "a part without index is no video";
    EXPECT_TRUE(isCompleteMp4(output("c.mp4")));
    // Only the result reaches the library; no temporary file stays.
    EXPECT_EQ(logOf("addfile"), std::vector<std::string>{"addfile 1 " + output("c.mp4")});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destination), {}), 4); // and the name lock
    EXPECT_EQ(shell.events, libraryEndThenBeep(1, folder)); // a cancel that worked is no failure
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, CancelInATwoPassConversion)
{
    // a is cancelled in its first pass: its second is skipped, nothing is handed on, and the silent
    // first-pass file is not left to pass for a result. b is cancelled in its second pass: what it wrote
    // is kept, and not handed on.
    addInput("a.avi", "hang=1");
    addInput("b.avi", "hang_pass=2");
    form->CheckBox1->setChecked(true);
    std::set<std::size_t> cancelled;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        const std::size_t encodes = logOf("encode").size();
        const bool hanging = encodes == 1 || encodes == 3; // a's first pass, b's second
        if (hanging && form->EncoderProcess.processId != 0 && cancelled.insert(encodes).second)
            QTest::mouseClick(progress.Button1, Qt::LeftButton);
    });
    form->Button11Click(form->Button11);
    observer.stop();
    ASSERT_TRUE(platform::waitForDetachedProcesses(10s));

    EXPECT_EQ(logOf("encode"), (std::vector<std::string>{
                                   "encode 1 " + media.file("a.avi") + " -> " + output("a.mp4"),
                                   "encode 1 " + media.file("b.avi") + " -> " + output("b.mp4"),
                                   "encode 2 " + media.file("b.avi") + " -> " + output("b.mp4"),
                               }));
    EXPECT_EQ(logOf("addfile"), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(output("a.mp4")));
    EXPECT_TRUE(std::filesystem::exists(output("b.mp4")));
    EXPECT_EQ(shell.events, kClosingBeepOnly);
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, CancelWithNoEncoderRunningCancelsThePassAboutToStart)
{
    // Before a's first pass starts its encoder, the user cancels: a's two passes are skipped quietly, it
    // is no failure, its result from an earlier run stays untouched, and b converts.
    const std::vector<std::string> inputs{media.write("a.avi", ""), media.write("b.avi", "")};
    std::filesystem::create_directories(destination);
    std::ofstream(output("a.mp4")) << "an earlier result";
    RecordingView view;
    view.onPass = [&](const PassStart& pass) {
        if (pass.fileIndex == 0 && pass.pass == 1)
            view.onCancelRequest();
    };
    const auto results = runWithoutWindow(view, inputs, RunOptions::passes(2));

    EXPECT_EQ(logOf("encode"), (std::vector<std::string>{"encode 1 " + inputs[1] + " -> " + output("b.mp4"),
                                                         "encode 2 " + inputs[1] + " -> " + output("b.mp4")}));
    EXPECT_EQ(logOf("thumb").size(), 2u);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, FileOutcome::Cancelled);
    EXPECT_EQ(results[1].outcome, FileOutcome::Converted);
    EXPECT_EQ(view.eventsStartingWith("box:"), std::vector<std::string>{});
    EXPECT_EQ(view.eventsStartingWith("pass "), (std::vector<std::string>{"pass 0 1/2 " + inputs[0],
                                                                           "pass 1 1/2 " + inputs[1],
                                                                           "pass 1 2/2 " + inputs[1]}));
    std::ifstream earlier(output("a.mp4"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier result");
}

TEST_F(BatchRunTest, CancelBetweenTheTwoPassesLeavesNoSilentResult)
{
    // The cancel comes after a's first pass, before its second: the second is skipped, and the file the
    // first pass wrote (a picture without sound) does not stay to pass for a result.
    const std::vector<std::string> inputs{media.write("a.avi", ""), media.write("b.avi", "")};
    RecordingView view;
    view.onPass = [&](const PassStart& pass) {
        if (pass.fileIndex == 0 && pass.pass == 2)
            view.onCancelRequest();
    };
    const auto results = runWithoutWindow(view, inputs, RunOptions::passes(2));

    EXPECT_EQ(logOf("encode"), (std::vector<std::string>{"encode 1 " + inputs[0] + " -> " + output("a.mp4"),
                                                         "encode 1 " + inputs[1] + " -> " + output("b.mp4"),
                                                         "encode 2 " + inputs[1] + " -> " + output("b.mp4")}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, FileOutcome::Cancelled);
    EXPECT_EQ(results[1].outcome, FileOutcome::Converted);
    EXPECT_FALSE(std::filesystem::exists(output("a.mp4")));
    EXPECT_TRUE(std::filesystem::exists(output("b.mp4")));
    EXPECT_EQ(view.eventsStartingWith("box:"), std::vector<std::string>{});
}

TEST_F(BatchRunTest, CancelJustAfterTheEncoderEndedBelongsToTheNextPass)
{
    // The click comes when a's encoder has ended but before the run has seen it: a's result stands and
    // is handed on, b's pass is cancelled, and nothing wrong is said. a's encoder ends when the test says
    // so, never before the observer has seen it running.
    const std::string go = media.file("go");
    addInput("a.avi", "duration_ms=100\nuntil_file=" + go);
    addInput("b.avi", "duration_ms=100");
    addInput("c.avi", "duration_ms=100");
    bool clicked = false;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        if (clicked || form->CurrentInputPath != media.file("a.avi") || form->EncoderProcess.processId == 0)
            return;
        // Hold the run here, without processing events, until its encoder has ended, so the run cannot
        // notice before the click.
        const pid_t encoder = pid_t(form->EncoderProcess.processId);
        media.write("go", "");
        for (int i = 0; i < 3000 && !processEnded(encoder); ++i)
            QTest::qSleep(10);
        ASSERT_TRUE(processEnded(encoder));
        clicked = true;
        QTest::mouseClick(progress.Button1, Qt::LeftButton);
    });
    form->Button11Click(form->Button11);
    observer.stop();
    ASSERT_TRUE(platform::waitForDetachedProcesses(10s));

    ASSERT_TRUE(clicked);
    EXPECT_TRUE(std::filesystem::exists(output("a.mp4")));
    EXPECT_FALSE(std::filesystem::exists(output("b.mp4")));
    EXPECT_TRUE(std::filesystem::exists(output("c.mp4")));
    EXPECT_EQ(logOf("addfile"), (std::vector<std::string>{"addfile 1 " + output("a.mp4"), "addfile 1 " + output("c.mp4")}));
    EXPECT_EQ(shell.events, libraryEndThenBeep(2, folder));
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, MissingEncoderEndsTheRunSilently)
{
    std::filesystem::remove(folder.file("ffmpeg.exe"));
    ScopedEnvironment path("PATH", media.path());
    RecordingView view;
    runWithoutWindow(view, {media.write("a.avi", ""), media.write("b.avi", "")});

    EXPECT_EQ(view.events, (std::vector<std::string>{"run 2", "pass 0 1/1 " + media.file("a.avi"), "picture none", "ended"}));
    EXPECT_FALSE(std::filesystem::exists(output("a.mp4")));
}

TEST_F(BatchRunTest, FailedFilesAreNamedWithTheEncodersReason)
{
    addInput("a.avi", "exit=1\nerrors=12");
    addInput("b.avi");
    addInput("c.avi", "exit=2");
    form->Button11Click(form->Button11);
    ASSERT_TRUE(platform::waitForDetachedProcesses(10s));

    EXPECT_EQ(logOf("encode").size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(output("b.mp4")));
    // Only the good result is handed to the library.
    EXPECT_EQ(logOf("addfile"), std::vector<std::string>{"addfile 1 " + output("b.mp4")});
    auto expected = unsupportedThenBeep({{media.file("a.avi"), kReasonEncoderFailed}, {media.file("c.avi"), kReasonEncoderFailed}});
    expected.insert(expected.end() - 1, {"beep", "box:" + libraryEndMessage(1, folder.file("library"))});
    EXPECT_EQ(withoutLogPlace(shell.events), expected);
    expectIdleAfterRun();

    // Why a failed: the last ten lines that say so, none of the encoder's chatter.
    RecordingView view;
    const auto results = runWithoutWindow(view, {media.file("a.avi")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, FileOutcome::Failed);
    std::vector<std::string> reasons;
    for (int k = 3; k <= 12; ++k)
        reasons.push_back("[error] problem " + std::to_string(k));
    EXPECT_EQ(results[0].reasonLines, reasons);
}

TEST_F(BatchRunTest, ClosingMessageNamesTenFailedFilesAndCountsTheRest)
{
    std::vector<std::string> inputs;
    for (int i = 1; i <= 12; ++i)
        inputs.push_back(media.write("bad" + std::to_string(i) + ".avi", "exit=1\nduration_ms=0"));
    inputs.push_back(media.write("stopped.avi", "exit=1")); // cancelled before it starts: no failure
    RecordingView view;
    view.onPass = [&](const PassStart& pass) {
        if (pass.fileIndex == 12)
            view.onCancelRequest();
    };
    runWithoutWindow(view, inputs);

    std::string expected = "変換できない非対応ファイルが含まれていました。保存先に指定したフォルダで変換結果をご確認下さい。\n\n"
                           "変換できなかったファイル:";
    for (int i = 1; i <= 10; ++i)
        expected += "\n" + inputs[std::size_t(i - 1)] + " : 変換に失敗しました";
    expected += "\nほか 2 件\n\n詳しい記録: " + convert::runLogFolder() + "/run-";
    ASSERT_EQ(view.eventsStartingWith("box:").size(), 1u);
    EXPECT_EQ(view.eventsStartingWith("box:")[0].substr(0, expected.size() + 4), "box:" + expected);
    EXPECT_EQ(view.events.back(), "ended");
}

TEST_F(BatchRunTest, DestinationsThatCannotBeUsed)
{
    const std::string plainFile = media.write("plain.txt", "not a folder");
    struct Case {
        const char* name;
        std::string destination;
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", kNoDestinationMessage},
        {"NUL byte", std::string("/tmp/velmora-out\0/etc", 21), kDestinationNameMessage},
        {"cannot be created", plainFile + "/out", destinationNotCreatedMessage(plainFile + "/out")},
        {"takes no files", "/proc/self", destinationNotWritableMessage("/proc/self")},
    };
    const std::vector<std::string> inputs{media.write("a.avi", "")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view;
        runWithoutWindow(view, inputs, RunOptions::into(c.destination));
        EXPECT_EQ(view.events, (std::vector<std::string>{"run 1", "box:" + c.message, "ended"}));
        EXPECT_TRUE(log().empty()); // nothing converted
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/velmora-out"));
    EXPECT_EQ(contentsOf(plainFile), "not a folder");
}

TEST_F(BatchRunTest, EmptyDestinationIsNamedAndTheWindowRunsAgain)
{
    addInput("a.avi");
    form->C1_03->SetPath("");
    form->Button10Click(form->Button10);

    EXPECT_TRUE(log().empty());
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", std::string("box:") + kNoDestinationMessage}));
    expectIdleAfterRun();
    form->C1_03->SetPath(destination);
    form->Button10Click(form->Button10);
    EXPECT_EQ(logOf("encode").size(), 1u);
}

TEST_F(BatchRunTest, InputsThatAreNoFilesFailWithoutAnyProcess)
{
    const std::string fifo = media.file("pipe.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SocketFile socket(media.file("socket.avi"));
    ASSERT_TRUE(socket.bound);
    const std::vector<std::string> inputs{fifo, media.file("socket.avi"), "/dev/zero", media.write("good.avi", "")};
    RecordingView view;
    const auto results = runWithoutWindow(view, inputs, RunOptions::withLibrary());
    ASSERT_TRUE(platform::waitForDetachedProcesses(10s));

    // Neither the encoder nor the thumbnail ever saw them; the good file converted.
    EXPECT_EQ(logOf("thumb"), std::vector<std::string>{"thumb " + inputs[3]});
    EXPECT_EQ(logOf("encode"), std::vector<std::string>{"encode 0 " + inputs[3] + " -> " + output("good.mp4")});
    EXPECT_EQ(logOf("addfile"), std::vector<std::string>{"addfile 1 " + output("good.mp4")});
    ASSERT_EQ(results.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[std::size_t(i)].outcome, FileOutcome::Failed) << inputs[std::size_t(i)];
    EXPECT_EQ(withoutLogPlace(view.eventsStartingWith("box:")),
              std::vector<std::string>{"box:" + unsupportedFilesMessage({results[0], results[1], results[2]}, {})});
    // Not one of them is a video; /dev/zero is read as nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[std::size_t(i)].reason, kReasonNotVideo) << inputs[std::size_t(i)];
}

TEST_F(BatchRunTest, NamesThatAreNotUtf8ReachTheEncoderByteForByte)
{
    // "テスト" in a folder "保存", both in Shift-JIS, as an old archive holds them.
    const std::string sjisFolder = "\x95\xdb\x91\xb6";
    const std::string sjisName = "\x83\x65\x83\x58\x83\x67";
    const std::string input = media.write(sjisFolder + "/" + sjisName + ".avi", "");
    addEntry(input);
    ASSERT_EQ(form->listEntries(), std::vector<std::string>{input});
    form->Button10Click(form->Button10);

    const std::string out = output(sjisName + ".mp4");
    EXPECT_EQ(logOf("encode"), std::vector<std::string>{"encode 0 " + input + " -> " + out});
    EXPECT_EQ(logOf("thumb"), std::vector<std::string>{"thumb " + input});
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(shell.events, kClosingBeepOnly);
}

TEST_F(BatchRunTest, OutputsNeverReplaceTheListNorEachOther)
{
    // Converted into the folder they lie in: the user's own clip.mp4 is on the list and must survive;
    // a second clip.avi elsewhere must not overwrite the first one's result; old.mp4, a result from
    // before that is not on the list, is replaced as ever.
    const std::string videos = media.file("videos");
    const std::string own = media.write("videos/clip.mp4", "precious");
    const std::vector<std::string> inputs{media.write("videos/clip.avi", ""), own, media.write("videos/old.avi", ""),
                                          media.write("videos/sub/clip.avi", "")};
    media.write("videos/old.mp4", "stale");
    RecordingView view;
    const auto results = runWithoutWindow(view, inputs, RunOptions::into(videos));

    EXPECT_EQ(contentsOf(own), "precious");
    std::vector<std::string> outputs;
    for (const auto& result : results)
        outputs.push_back(result.outputPath);
    EXPECT_EQ(outputs, (std::vector<std::string>{videos + "/clip (2).mp4", videos + "/clip (3).mp4", videos + "/old.mp4",
                                                 videos + "/clip (4).mp4"}));
    for (const auto& out : outputs)
        EXPECT_GT(platform::fileSize(out), 1000) << out; // written by the stand-in
    EXPECT_EQ(view.eventsStartingWith("box:"), std::vector<std::string>{});
}

TEST_F(BatchRunTest, TwoPassesShareOnePrivateFolderThatIsRemovedAfterwards)
{
    TempDir temporary, runtime;
    ScopedEnvironment tmpdir("TMPDIR", temporary.path());
    ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    // a converts; b fails in its first pass; c is cancelled in its first pass.
    const std::vector<std::string> inputs{media.write("a.avi", ""), media.write("b.avi", "exit=1"),
                                          media.write("c.avi", "hang=1")};
    RecordingView view;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, &canceller, [&] {
        if (logOf("encode").size() == 4 && view.onCancelRequest) { // c's first pass
            view.onCancelRequest();
            canceller.stop();
        }
    });
    canceller.start(20);
    runWithoutWindow(view, inputs, RunOptions::passes(2));

    const std::vector<std::string> folders = logOf("passfolder");
    ASSERT_EQ(folders.size(), 4u); // a twice, b once, c once
    const std::string aFolder = folders[0].substr(std::string("passfolder 1 700 ").size());
    EXPECT_EQ(folders[0], "passfolder 1 700 " + aFolder);
    EXPECT_EQ(folders[1], "passfolder 2 700 " + aFolder);
    EXPECT_EQ(platform::extractFileDir(aFolder), temporary.path());
    EXPECT_EQ(logOf("passlog"), std::vector<std::string>{"passlog found"}); // the second pass found the first's
    std::set<std::string> distinct;
    for (const auto& line : folders)
        distinct.insert(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(distinct.size(), 3u);
    // Removed after every file, whether it converted, failed or was cancelled.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));

    // One pass needs no such folder.
    RecordingView onePass;
    runWithoutWindow(onePass, {inputs[0]});
    EXPECT_EQ(logOf("passfolder").size(), 4u);
}

TEST_F(BatchRunTest, ClosingTheWindowEndsTheRunThenCloses)
{
    addInput("a.avi", "hang=1");
    addInput("b.avi");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    bool refused = false;
    RunObserver observer(*form, [&](TProgressForm1&) {
        // Once the encoder has written something, so that there is a partial result to keep.
        if (!refused && form->EncoderProcess.processId != 0 && logOf("encode").size() == 1 &&
            platform::fileSize(form->CurrentOutputPath) > 0)
            refused = !form->close(); // the window stays until the run has ended
    });
    form->Button10Click(form->Button10);
    observer.stop();

    ASSERT_TRUE(refused);
    EXPECT_FALSE(form->isVisible()); // and then it closed
    EXPECT_EQ(logOf("encode").size(), 1u); // b never started
    EXPECT_TRUE(logOf("end").empty());
    EXPECT_TRUE(processEnded(loggedProcessIds("pid").front()));
    // Stopped, not cancelled: what it wrote goes, with its temporary name.
    EXPECT_TRUE(std::filesystem::is_empty(destination));
    EXPECT_TRUE(shell.events.empty()); // closing says nothing
    EXPECT_NE(folder.ini().find(destination), std::string::npos) << folder.ini(); // the settings were saved on the way out
    expectIdleAfterRun();
}

// Not a test by itself: the body of the process that RunDiesWithTheProgram kills.
TEST(RunHost, DISABLED_RunsTheListUntilKilled)
{
    const char* programFolder = std::getenv("VELMORA_TEST_PROGRAM_FOLDER");
    const char* input = std::getenv("VELMORA_TEST_INPUT");
    ASSERT_TRUE(programFolder && input);
    TMainForm1 form(programFolder, {});
    form.C1_03->SetPath(std::string(input) + ".out");
    form.takeInPath(input);
    form.Button10Click(form.Button10);
}

TEST_F(BatchRunTest, RunDiesWithTheProgram)
{
    const std::string input = media.write("a.avi", "hang=1\nthumb=late\nthumb_ms=60000");
    TempDir runtime; // what a killed program cannot remove goes with the test
    platform::ChildProcess host;
    platform::StartOptions options;
    options.environment = {{"VELMORA_TEST_PROGRAM_FOLDER", folder.path()},
                           {"VELMORA_TEST_INPUT", input},
                           {"XDG_RUNTIME_DIR", runtime.path()}};
    ASSERT_TRUE(host.start(platform::programFile(),
                           {"--gtest_filter=RunHost.DISABLED_RunsTheListUntilKilled", "--gtest_also_run_disabled_tests"},
                           options));
    ASSERT_EVENTUALLY(loggedProcessIds("pid").size() == 1 && loggedProcessIds("thumbpid").size() == 1, 20000);
    const pid_t encoder = loggedProcessIds("pid").front();
    const pid_t thumbnail = loggedProcessIds("thumbpid").front();
    ASSERT_FALSE(processEnded(encoder));

    ::kill(pid_t(host.processId()), SIGKILL);
    host.waitProcessingEvents(60ms);
    // The kernel ends them at once; a generous limit for a loaded machine.
    EXPECT_EVENTUALLY(processEnded(encoder), 5000);
    EXPECT_EVENTUALLY(processEnded(thumbnail), 5000);
}
