// What a run says about each result is true: only a whole result as long as its input is converted and
// reaches the library; anything else fails with its reason, leaves no broken file and costs no earlier
// result; a refused hand-off is a failure; the stop control ends the whole run; every run leaves a log.

#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "tests/support/BatchRunFixture.h"

#include <QApplication>

#include <filesystem>
#include <fstream>

using namespace convert;
using windows::TProgressForm1;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files in a folder, hidden ones included, by name.
std::set<std::string> namesIn(const std::string& folder)
{
    // Throws if the folder does not exist, so callers create it first.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

// Each behaviour text is passed with the input to media.write and decides how that run goes: 7600
// ms of 8000 is within half a second and counts as whole, while 4000 of 8000 fails as truncated,
// with the reason quoting 4.0 and 8.0 seconds.
TEST_F(BatchRunTest, OnlyAWholeResultAsLongAsItsInputIsConverted)
{
    struct Case {
        const char* name;
        const char* behaviour;
        FileOutcome outcome;
        std::string reason;
    };
    const Case cases[] = {
        {"whole", "media_ms=8000", FileOutcome::Converted, ""},
        {"within half a second", "media_ms=8000\nout_ms=7600", FileOutcome::Converted, ""},
        {"input tells no length", "media_ms=0\nout_ms=1", FileOutcome::Converted, ""},
        {"truncated input", "media_ms=8000\nout_ms=4000", FileOutcome::Failed, truncatedInputReason(4.0, 8.0)},
        {"index never written", "index=0", FileOutcome::Failed, kReasonBrokenOutput},
        {"output deleted meanwhile", "remove_output=1", FileOutcome::Failed, kReasonNoOutput},
        {"disk full", "exit=1\nsay=[error] av_interleaved_write_frame(): No space left on device", FileOutcome::Failed, kReasonDiskFull},
        {"output refused", "exit=1\nsay=[error] {output}: Permission denied", FileOutcome::Failed, kReasonNoPermission},
        {"not a video", "exit=1\nsay=[error] in.avi: Invalid data found when processing input", FileOutcome::Failed, kReasonNotVideo},
        {"some other failure", "exit=1", FileOutcome::Failed, kReasonEncoderFailed},
    };
    // The destination must exist before an earlier clip.mp4 can be written into it.
    fs::create_directories(destination);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = media.write(std::string(c.name) + "/clip.avi", c.behaviour);
        const std::string earlier = "an earlier result of " + std::string(c.name);
        // An earlier result sits where the output goes before each run; a success replaces it, and
        // a failure must leave it byte for byte.
        std::ofstream(output("clip.mp4")) << earlier;
        RecordingView view;
        const auto results = runWithoutWindow(view, {input}, RunOptions::withLibrary());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, c.outcome);
        EXPECT_EQ(results[0].reason, c.reason);
        if (c.outcome == FileOutcome::Converted) {
            EXPECT_TRUE(isCompleteMp4(output("clip.mp4")));
            EXPECT_EQ(sourceOfResult(output("clip.mp4"))->path, input);
            // The hand-off to the library is logged once, with its count and the output path.
            EXPECT_EQ(logOf("addfile"), std::vector<std::string>{"addfile 1 " + output("clip.mp4")});
        } else {
            EXPECT_EQ(contentsOf(output("clip.mp4")), earlier) << "a failure costs no earlier result";
            EXPECT_EQ(logOf("addfile"), std::vector<std::string>{}) << "the library gets only verified results";
            EXPECT_EQ(withoutLogPlace(view.eventsStartingWith("box:")),
                      std::vector<std::string>{"box:" + unsupportedFilesMessage({results[0]}, {})});
        }
        // No temporary file stays behind, whatever happened.
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"clip.mp4", kNameLockFile}));
        // The log is removed between cases so logOf sees only this case's entries.
        fs::remove(folder.file("stand_in.log"));
    }
}

TEST_F(BatchRunTest, TheProgressWindowShowsTheTemporaryOutputGrowing)
{
    addInput("a.avi", "duration_ms=2500");
    std::vector<std::string> writing;
    // The callback runs repeatedly during the run and records the output path whenever the
    // progress window reports bytes written.
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        if (progress.OutputSize() > 0)
            writing.push_back(form->CurrentOutputPath);
    });
    form->Button10Click(form->Button10);
    observer.stop();
    ASSERT_FALSE(writing.empty());
    // rfind at position 0 tests for a prefix: the temporary output is a hidden file named after
    // the final one.
    EXPECT_EQ(fs::path(writing.front()).filename().string().rfind(".a.mp4.velmora-", 0), 0u) << writing.front();
    EXPECT_EQ(observer.during("a.avi -> a.mp4").empty(), false);
    EXPECT_TRUE(isCompleteMp4(output("a.mp4")));
}

TEST_F(BatchRunTest, ARefusedHandOffIsAFailureWithTheLibrarysReason)
{
    // The environment variable makes the library refuse with this message; the reason shown must
    // wrap it unchanged.
    ScopedEnvironment refuse("STAND_IN_ADDFILE_REFUSE", "ライブラリのフォルダ /x に書き込めません (Permission denied)");
    addInput("a.avi");
    form->Button11Click(form->Button11);
    const std::string reason = libraryRefusedReason("ライブラリのフォルダ /x に書き込めません (Permission denied)");
    EXPECT_EQ(withoutLogPlace(shell.events), unsupportedThenBeep({{media.file("a.avi"), reason}}));
    EXPECT_TRUE(isCompleteMp4(output("a.mp4"))) << "the result itself stays where it was saved";
}

TEST_F(BatchRunTest, TheStopControlEndsTheWholeRun)
{
    // a hangs until the stop; b and c never start. An earlier result of a stays, nothing half-done does.
    fs::create_directories(destination);
    std::ofstream(output("a.mp4")) << "an earlier result";
    addInput("a.avi", "hang=1");
    addInput("b.avi");
    addInput("c.avi");
    bool stopped = false;
    // The stop is clicked once the encoder process exists and its output has bytes, so the run is
    // stopped mid-write; stopped keeps the repeated callback from clicking twice.
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        if (!stopped && form->EncoderProcess.processId != 0 && platform::fileSize(form->CurrentOutputPath) > 0) {
            stopped = true;
            EXPECT_TRUE(progress.Button2->isVisible());
            QTest::mouseClick(progress.Button2, Qt::LeftButton);
        }
    });
    form->Button11Click(form->Button11);
    observer.stop();

    ASSERT_TRUE(stopped);
    // One encode logged means b and c never started, and the logged process must have ended.
    EXPECT_EQ(logOf("encode").size(), 1u);
    EXPECT_TRUE(processEnded(loggedProcessIds("pid").front()));
    EXPECT_EQ(contentsOf(output("a.mp4")), "an earlier result");
    EXPECT_EQ(namesIn(destination), std::set<std::string>{"a.mp4"});
    EXPECT_TRUE(logOf("addfile").empty());
    EXPECT_TRUE(shell.events.empty()) << "the user asked for it: no box";
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, AnEndNobodyWatchesIsNotified)
{
    // With no window of the program in front (the user went to another program during the run), the end
    // is told by a desktop notification as well.
    addInput("a.avi");
    addInput("b.avi", "exit=1");
    // Clearing the active window at each observation keeps the program out of the front until the
    // run ends.
    RunObserver away(*form, [](TProgressForm1&) { QApplication::setActiveWindow(nullptr); });
    form->Button10Click(form->Button10);
    away.stop();
    // The notification carries the summary line, the number converted with the destination, and
    // the number that failed.
    EXPECT_EQ(shell.notifications, std::vector<std::string>{std::string(kEndNotificationSummary) + "\n1 件を変換しました: " +
                                                            destination + "\n変換できなかったファイル: 1 件"});

    // In front, the window itself shows the end: no notification.
    shell.notifications.clear();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Button10Click(form->Button10);
    EXPECT_EQ(shell.notifications, std::vector<std::string>{});
}

TEST_F(BatchRunTest, EveryRunLeavesItsLog)
{
    const std::string logs = media.file("state");
    // Pointing XDG_STATE_HOME at a test folder makes the run's log land where this test can find
    // it.
    ScopedEnvironment state("XDG_STATE_HOME", logs);
    RecordingView view;
    const std::vector<std::string> inputs{media.write("good.avi", ""), media.write("short.avi", "media_ms=8000\nout_ms=4000")};
    runWithoutWindow(view, inputs);

    // Exactly one log is expected under the Velmora folder for this single run.
    ASSERT_EQ(std::distance(fs::directory_iterator(logs + "/Velmora"), {}), 1);
    const std::string log = contentsOf(fs::directory_iterator(logs + "/Velmora")->path().string());
    for (const std::string& part : {"[1/2] 変換しました: " + inputs[0], "[2/2] 変換できませんでした: " + inputs[1],
                                    "理由: " + truncatedInputReason(4.0, 8.0), "保存先: " + destination})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    // The closing message says where it is.
    ASSERT_EQ(view.eventsStartingWith("box:").size(), 1u);
    // The closing box names the log's folder and the run- prefix of its file.
    EXPECT_NE(view.eventsStartingWith("box:")[0].find("詳しい記録: " + logs + "/Velmora/run-"), std::string::npos);
}
