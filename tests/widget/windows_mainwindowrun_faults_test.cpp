// The run when something goes wrong: cancels early and late, failing encoders and which files they
// were, destinations that cannot be used, inputs that are no files, names that are not UTF-8, outputs
// that would destroy the user's files, a close during the run and a run whose program is killed.

#include "core/convert/ResultCheck.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "tests/support/WaitForEnd.h"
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
        if (cancels < 2 && encoderRunning(cancels + 1)) {
            ++cancels;
            QTest::mouseClick(progress.Button1, Qt::LeftButton);
        }
    });
    runFromWindow(true);
    observer.stop();

    EXPECT_EQ(logOf("encode").size(), 3u);
    EXPECT_EQ(logOf("end"), std::vector<std::string>{"end " + output("c.mp4") + " 0"});
    EXPECT_EQ(contentsOf(output("a.mp4")), "an earlier result");
    EXPECT_TRUE(isCompleteMp4(output("a.part.mp4"))) << "the whole part, under a name that says so";
    EXPECT_FALSE(sourceOfResult(output("a.part.mp4"))) << "and without a result's tag";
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
        if (hanging && encoderRunning(encodes) && cancelled.insert(encodes).second)
            QTest::mouseClick(progress.Button1, Qt::LeftButton);
    });
    runFromWindow(true);
    observer.stop();

    EXPECT_EQ(logOf("encode"), (std::vector<std::string>{
                                   "encode 1 " + media.file("a.avi") + " -> " + output("a.mp4"),
                                   "encode 1 " + media.file("b.avi") + " -> " + output("b.mp4"),
                                   "encode 2 " + media.file("b.avi") + " -> " + output("b.mp4"),
                               }));
    EXPECT_EQ(logOf("addfile"), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(output("a.mp4")));
    EXPECT_FALSE(std::filesystem::exists(output("b.mp4"))) << "a part never lies under the result's name";
    EXPECT_TRUE(isCompleteMp4(output("b.part.mp4")));
    EXPECT_FALSE(sourceOfResult(output("b.part.mp4")));
    EXPECT_EQ(shell.events, kClosingBeepOnly);
    expectIdleAfterRun();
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
        if (clicked || !encoderRunning(1))
            return;
        // Hold the run here, without processing events, until a's encoder has ended, so the run cannot
        // notice before the click.
        const pid_t encoder = loggedProcessIds("pid").front();
        media.write("go", "");
        for (int i = 0; i < 3000 && !processEnded(encoder); ++i)
            QTest::qSleep(10);
        ASSERT_TRUE(processEnded(encoder));
        clicked = true;
        QTest::mouseClick(progress.Button1, Qt::LeftButton);
    });
    runFromWindow(true);
    observer.stop();

    ASSERT_TRUE(clicked);
    EXPECT_TRUE(std::filesystem::exists(output("a.mp4")));
    EXPECT_FALSE(std::filesystem::exists(output("b.mp4")));
    EXPECT_TRUE(std::filesystem::exists(output("c.mp4")));
    EXPECT_EQ(logOf("addfile"), (std::vector<std::string>{"addfile 1 " + output("a.mp4"), "addfile 1 " + output("c.mp4")}));
    EXPECT_EQ(shell.events, libraryEndThenBeep(2, folder));
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, FailedFilesAreNamedWithTheEncodersReason)
{
    addInput("a.avi", "exit=1\nerrors=12");
    addInput("b.avi");
    addInput("c.avi", "exit=2");
    runFromWindow(true);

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

TEST_F(BatchRunTest, EmptyDestinationIsNamedAndTheWindowRunsAgain)
{
    addInput("a.avi");
    form->C1_03->SetPath("");
    runFromWindow();

    EXPECT_TRUE(log().empty());
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", std::string("box:") + kNoDestinationMessage}));
    expectIdleAfterRun();
    form->C1_03->SetPath(destination);
    runFromWindow();
    EXPECT_EQ(logOf("encode").size(), 1u);
}

TEST_F(BatchRunTest, NamesThatAreNotUtf8ReachTheEncoderByteForByte)
{
    // "テスト" in a folder "保存", both in Shift-JIS, as an old archive holds them.
    const std::string sjisFolder = "\x95\xdb\x91\xb6";
    const std::string sjisName = "\x83\x65\x83\x58\x83\x67";
    const std::string input = media.write(sjisFolder + "/" + sjisName + ".avi", "");
    addEntry(input);
    ASSERT_EQ(form->listEntries(), std::vector<std::string>{input});
    runFromWindow();

    const std::string out = output(sjisName + ".mp4");
    EXPECT_EQ(logOf("encode"), std::vector<std::string>{"encode 0 " + input + " -> " + out});
    EXPECT_EQ(logOf("thumb"), std::vector<std::string>{"thumb " + input});
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(shell.events, kClosingBeepOnly);
}

const std::string kStopToQuitAsked = std::string("ask:") + kStopToQuitQuestion + " [" + kStopToQuitYes + "|" + kStopToQuitNo + "]";

TEST_F(BatchRunTest, ClosingTheWindowAsksThenEndsTheRunThenCloses)
{
    addInput("a.avi", "hang=1");
    addInput("b.avi");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    shell.questionAnswers = {true};
    bool progressAside = false;
    shell.whileAsked = [&] { progressAside = !form->findChild<TProgressForm1*>()->isVisible(); };
    bool refused = false;
    RunObserver observer(*form, [&](TProgressForm1&) {
        // Once the encoder has written something, so that there is a partial result to keep.
        if (!refused && encoderRunning(1) && platform::fileSize(writtenBy(1)) > 0)
            refused = !form->close(); // the window stays until the run has ended
    });
    runFromWindow();
    observer.stop();

    ASSERT_TRUE(refused);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", kStopToQuitAsked}));
    EXPECT_TRUE(progressAside) << "the progress window, on top of every other, hid the question";
    EXPECT_FALSE(form->isVisible()); // and then it closed
    EXPECT_EQ(logOf("encode").size(), 1u); // b never started
    EXPECT_TRUE(logOf("end").empty());
    EXPECT_TRUE(processEnded(loggedProcessIds("pid").front()));
    // Stopped, not cancelled: what it wrote goes, with its temporary name.
    EXPECT_TRUE(std::filesystem::is_empty(destination));
    EXPECT_NE(folder.ini().find(destination), std::string::npos) << folder.ini(); // the settings were saved on the way out
    expectIdleAfterRun();
}

// A logout while the question waits: nobody answers it, and the run ends as a stop ends it.
TEST_F(BatchRunTest, ALogoutWhileTheCloseQuestionWaitsStopsTheRunAndCloses)
{
    addInput("a.avi", "hang=1");
    addInput("b.avi");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    shell.whileAsked = [&] { form->endBySignal(); };
    bool asked = false;
    RunObserver observer(*form, [&](TProgressForm1&) {
        if (!asked && encoderRunning(1) && platform::fileSize(writtenBy(1)) > 0) {
            asked = true;
            form->close();
        }
    });
    runFromWindow();
    observer.stop();

    ASSERT_TRUE(asked);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", kStopToQuitAsked}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(logOf("encode").size(), 1u); // b never started
    EXPECT_TRUE(std::filesystem::is_empty(destination));
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, ClosingTheWindowAndKeepingOnLetsTheRunFinish)
{
    const std::string gate = destination + ".gate";
    addInput("a.avi", "until_file=" + gate);
    addInput("b.avi");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    bool refused = false, backInFront = false;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        if (!refused && encoderRunning(1)) {
            refused = !form->close(); // answered with the default: keep converting
            backInFront = progress.isVisible();
            std::ofstream{gate};
        }
    });
    runFromWindow();
    observer.stop();

    ASSERT_TRUE(refused);
    EXPECT_TRUE(backInFront);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", kStopToQuitAsked, "beep"})); // then the closing beep
    EXPECT_EQ(logOf("encode").size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(output("a.mp4")));
    EXPECT_TRUE(std::filesystem::exists(output("b.mp4")));
    EXPECT_TRUE(form->isVisible()) << "the window closed after all";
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
    static_cast<void>(QTest::qWaitFor([&form] { return !form.running(); }, 10 * 60 * 1000)); // until it is killed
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
    ASSERT_TRUE(waitForEnd(host));
    // The kernel ends them at once; a generous limit for a loaded machine.
    EXPECT_EVENTUALLY(processEnded(encoder), 5000);
    EXPECT_EVENTUALLY(processEnded(thumbnail), 5000);
}
