// The run without any window: thumbnails and progress, cancels between and before passes, a missing
// encoder, failures and their reasons, destinations that cannot be used, inputs that are no files,
// outputs that never replace the user's files, the private folder of two passes, verified results and
// the run's log, its notices and damaged frames in the user's language, name locks that cannot serve.

#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"
#include "tests/support/EnglishTexts.h"
#include "tests/support/Mp4Boxes.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StandInRun.h"

#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace convert;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using BatchRunTest = StandInRunTest;

bool logged(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The files in a folder, hidden ones included, by name.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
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

TEST_F(BatchRunTest, ThumbnailRunOnlyWhereThereIsAPictureToTake)
{
    // The encoder tells the input's length first: a clip that ends before the picture's moment gets no
    // thumbnail run, since it could only make nothing. An unknown length, or an encoder that tells
    // nothing at all, still gets one.
    struct Case {
        const char* name;
        const char* behaviour;
        bool thumbnail;
    };
    const Case cases[] = {
        {"short.avi", "media_ms=3000", false},
        {"exactly.avi", "media_ms=5000", false},
        {"longer.avi", "media_ms=5010", true},
        {"unknown.avi", "media_ms=0", true},
        {"silent.avi", "quiet=1\nduration_ms=3000", true},
    };
    std::vector<std::string> inputs;
    for (const Case& c : cases)
        inputs.push_back(media.write(c.name, c.behaviour));
    RecordingView view;
    runWithoutWindow(view, inputs);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(logged(log(), "thumb " + inputs[i]), cases[i].thumbnail) << cases[i].name;
    EXPECT_EQ(logOf("encode").size(), inputs.size());
}

TEST_F(BatchRunTest, ProgressCountsFilesPassesAndThePartOfEachPass)
{
    struct Case {
        const char* name;
        const char* behaviour;
        bool twoPasses;
        bool withinPasses; // the encoder tells its position and the input's length
    };
    const Case cases[] = {
        // Progress within a pass reaches the view once a second: passes long enough for two reports.
        {"one pass, told", "progress=1\nmedia_ms=20000\nduration_ms=2500", false, true},
        {"two passes, told", "progress=1\nmedia_ms=20000\nduration_ms=2500", true, true},
        {"length unknown", "progress=1\nmedia_ms=0\nduration_ms=300", true, false},
        {"position untold", "media_ms=20000\nduration_ms=300", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> inputs{media.write("p.avi", c.behaviour), media.write("q.avi", c.behaviour)};
        const int passes = c.twoPasses ? 2 : 1;
        RecordingView view;
        runWithoutWindow(view, inputs, RunOptions::passes(passes));

        // The ends of the passes, as parts of the whole run.
        std::vector<double> ends;
        for (int step = 0; step <= 2 * passes; ++step)
            ends.push_back(double(step) / (2 * passes));
        std::vector<double> seen;
        for (const auto& p : view.progress) {
            EXPECT_EQ(p.fileCount, 2);
            if (!seen.empty()) {
                EXPECT_GE(p.fraction(), seen.back()); // never backwards
            }
            seen.push_back(p.fraction());
        }
        for (const double end : ends)
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](double f) { return std::abs(f - end) < 1e-9; }))
                << "the end of a pass at " << end;
        for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
            const bool inside = std::any_of(seen.begin(), seen.end(),
                                            [&](double f) { return f > ends[i] + 1e-9 && f < ends[i + 1] - 1e-9; });
            EXPECT_EQ(inside, c.withinPasses) << "between " << ends[i] << " and " << ends[i + 1];
        }
        EXPECT_DOUBLE_EQ(seen.back(), 1.0);
        if (c.withinPasses) {
            EXPECT_TRUE(std::any_of(view.progress.begin(), view.progress.end(),
                                    [](const RunProgress& p) { return p.speed && *p.speed == 2.5; }));
        }
    }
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
            currentRun->cancel();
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
    EXPECT_EQ(contentsOf(output("a.mp4")), "an earlier result");
}

TEST_F(BatchRunTest, CancelBetweenTheTwoPassesLeavesNoSilentResult)
{
    // The cancel comes after a's first pass, before its second: the second is skipped, and the file the
    // first pass wrote (a picture without sound) does not stay to pass for a result.
    const std::vector<std::string> inputs{media.write("a.avi", ""), media.write("b.avi", "")};
    RecordingView view;
    view.onPass = [&](const PassStart& pass) {
        if (pass.fileIndex == 0 && pass.pass == 2)
            currentRun->cancel();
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

TEST_F(BatchRunTest, MissingEncoderEndsTheRunSilently)
{
    std::filesystem::remove(folder.file("ffmpeg.exe"));
    ScopedEnvironment path("PATH", media.path());
    RecordingView view;
    runWithoutWindow(view, {media.write("a.avi", ""), media.write("b.avi", "")});

    EXPECT_EQ(view.events, (std::vector<std::string>{"run 2", "pass 0 1/1 " + media.file("a.avi"), "picture none", "ended"}));
    EXPECT_FALSE(std::filesystem::exists(output("a.mp4")));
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
            currentRun->cancel();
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

TEST_F(BatchRunTest, InputsThatAreNoFilesFailWithoutAnyProcess)
{
    const std::string fifo = media.file("pipe.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SocketFile socket(media.file("socket.avi"));
    ASSERT_TRUE(socket.bound);
    const std::vector<std::string> inputs{fifo, media.file("socket.avi"), "/dev/zero", media.write("good.avi", "")};
    RecordingView view;
    const auto results = runWithoutWindow(view, inputs, RunOptions::withLibrary());

    // Neither the encoder nor the thumbnail ever saw them; the good file converted.
    EXPECT_EQ(logOf("thumb"), std::vector<std::string>{"thumb " + inputs[3]});
    EXPECT_EQ(logOf("encode"), std::vector<std::string>{"encode 0 " + inputs[3] + " -> " + output("good.mp4")});
    EXPECT_EQ(logOf("addfile"), std::vector<std::string>{"addfile 1 " + output("good.mp4")});
    ASSERT_EQ(results.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[std::size_t(i)].outcome, FileOutcome::Failed) << inputs[std::size_t(i)];
    EXPECT_EQ(withoutLogPlace(view.eventsStartingWith("box:")),
              (std::vector<std::string>{"box:" + unsupportedFilesMessage({results[0], results[1], results[2]}, {}),
                                        "box:" + libraryEndMessage(1, folder.file("library"))}));
    // Not one of them is a video; /dev/zero is read as nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[std::size_t(i)].reason, kReasonNotVideo) << inputs[std::size_t(i)];
}

TEST_F(BatchRunTest, OutputsNeverReplaceTheListNorEachOther)
{
    // Converted into the folder they lie in: the user's own clip.mp4 is on the list and must survive;
    // a second clip.avi elsewhere must not overwrite the first one's result; old.mp4, a file from before
    // that is no result of old.avi, stays too, and the closing words say where old.avi's result went.
    const std::string videos = media.file("videos");
    const std::string own = media.write("videos/clip.mp4", "precious");
    const std::vector<std::string> inputs{media.write("videos/clip.avi", ""), own, media.write("videos/old.avi", ""),
                                          media.write("videos/sub/clip.avi", "")};
    media.write("videos/old.mp4", "stale");
    ScopedEnvironment state("XDG_STATE_HOME", media.file("state"));
    RecordingView view;
    const auto results = runWithoutWindow(view, inputs, RunOptions::into(videos));

    EXPECT_EQ(contentsOf(own), "precious");
    std::vector<std::string> outputs;
    for (const auto& result : results)
        outputs.push_back(result.outputPath);
    EXPECT_EQ(outputs, (std::vector<std::string>{videos + "/clip (2).mp4", videos + "/clip (3).mp4", videos + "/old (2).mp4",
                                                 videos + "/clip (4).mp4"}));
    for (const auto& out : outputs)
        EXPECT_GT(platform::fileSize(out), 1000) << out; // written by the stand-in
    EXPECT_EQ(contentsOf(videos + "/old.mp4"), "stale");
    EXPECT_EQ(results[2].leftAlone, videos + "/old.mp4");
    EXPECT_EQ(view.eventsStartingWith("box:"), std::vector<std::string>{"box:" + besideOtherFilesMessage({results[2]})});
    const std::string log = contentsOf(fs::directory_iterator(media.file("state/Velmora"))->path().string());
    EXPECT_NE(log.find(leftAloneText(results[2])), std::string::npos) << log;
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
        if (logOf("encode").size() == 4 && currentRun) { // c's first pass
            currentRun->cancel();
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
    fs::create_directories(destination);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = media.write(std::string(c.name) + "/clip.avi", c.behaviour);
        // An earlier result of this input, a second long: the one file a new result may replace.
        const std::string earlier = mp4::wrap("ftyp", "isom") + mp4::index(1000, 1000, sourceTag(*identityOf(input)));
        std::ofstream(output("clip.mp4"), std::ios::binary) << earlier;
        RecordingView view;
        const auto results = runWithoutWindow(view, {input}, RunOptions::withLibrary());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, c.outcome);
        EXPECT_EQ(results[0].reason, c.reason);
        if (c.outcome == FileOutcome::Converted) {
            EXPECT_TRUE(isCompleteMp4(output("clip.mp4")));
            EXPECT_EQ(sourceOfResult(output("clip.mp4"))->path, input);
            EXPECT_EQ(logOf("addfile"), std::vector<std::string>{"addfile 1 " + output("clip.mp4")});
        } else {
            EXPECT_EQ(contentsOf(output("clip.mp4")), earlier) << "a failure costs no earlier result";
            EXPECT_EQ(logOf("addfile"), std::vector<std::string>{}) << "the library gets only verified results";
            EXPECT_EQ(withoutLogPlace(view.eventsStartingWith("box:")),
                      std::vector<std::string>{"box:" + unsupportedFilesMessage({results[0]}, {})});
        }
        // No temporary file stays behind, whatever happened.
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"clip.mp4", kNameLockFile}));
        fs::remove(folder.file("stand_in.log"));
    }
}

TEST_F(BatchRunTest, EveryRunLeavesItsLog)
{
    const std::string logs = media.file("state");
    ScopedEnvironment state("XDG_STATE_HOME", logs);
    RecordingView view;
    const std::vector<std::string> inputs{media.write("good.avi", ""), media.write("short.avi", "media_ms=8000\nout_ms=4000")};
    runWithoutWindow(view, inputs);

    ASSERT_EQ(std::distance(fs::directory_iterator(logs + "/Velmora"), {}), 1);
    const std::string log = contentsOf(fs::directory_iterator(logs + "/Velmora")->path().string());
    for (const std::string& part : {"[1/2] 変換しました: " + inputs[0], "[2/2] 変換できませんでした: " + inputs[1],
                                    "理由: " + truncatedInputReason(4.0, 8.0), "保存先: " + destination})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    // The closing message says where it is.
    ASSERT_EQ(view.eventsStartingWith("box:").size(), 1u);
    EXPECT_NE(view.eventsStartingWith("box:")[0].find("詳しい記録: " + logs + "/Velmora/run-"), std::string::npos);
}

// An error nothing expected ends the run with the box it always showed; the log keeps its cause and an
// end record of how far the run came.
TEST_F(BatchRunTest, AnUnexpectedErrorIsLoggedWithItsCause)
{
    const std::string logs = media.file("state");
    ScopedEnvironment state("XDG_STATE_HOME", logs);
    RecordingView view;
    const std::vector<std::string> inputs{media.write("first.avi", ""), media.write("second.avi", "")};
    // Whatever fails in a step of the run (here the view, as the second file starts) ends it there.
    view.onPass = [](const PassStart& pass) {
        if (pass.fileIndex == 1)
            throw std::runtime_error("the view went away");
    };
    runWithoutWindow(view, inputs);

    EXPECT_EQ(view.eventsStartingWith("box:"),
              std::vector<std::string>{"box:" + platform::translated("BatchRun", kUnexpectedErrorMessage)});
    EXPECT_EQ(view.events.back(), "ended");
    ASSERT_EQ(std::distance(fs::directory_iterator(logs + "/Velmora"), {}), 1);
    const std::string log = contentsOf(fs::directory_iterator(logs + "/Velmora")->path().string());
    for (const std::string& part : {"[1/2] 変換しました: " + inputs[0], std::string("予期しないエラー: the view went away"),
                                    std::string("変換 1 件, 失敗 0 件, 中止 0 件, 未処理 1 件")})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
}

TEST_F(BatchRunTest, AHeldRunHoldsItsEncoderAndItsTimeLeftAndStartsNoPass)
{
    // a is held while its encoder works; b is held before its encoder starts. Both go on when let go, and
    // convert. The run's clock is the test's: a second of it passes with every tick, a held minute at once.
    const std::vector<std::string> inputs{media.write("a.avi", "duration_ms=1500\nmedia_ms=1500\nprogress=1\nprogress_ms=20"),
                                          media.write("b.avi", "")};
    std::chrono::steady_clock::time_point now{};
    RunOptions options;
    options.clock = [&now] { return now; };
    options.tick = std::chrono::milliseconds(20);
    RecordingView view;
    enum class Stage { Working, Held, Released } stage = Stage::Working;
    std::size_t reportsBeforeHold = 0;
    std::size_t reportsAtRelease = 0;
    char encoderState = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (stage == Stage::Working) {
            now += std::chrono::seconds(1);
            // Well into a's encode, once the time left is known.
            if (encoderRunning(1) && !view.progress.empty() && view.progress.back().secondsLeft && view.progress.back().fileFraction >= 0.3) {
                currentRun->pause(true);
                reportsBeforeHold = view.progress.size();
                stage = Stage::Held;
            }
        } else if (stage == Stage::Held) {
            now += std::chrono::minutes(1);
            if (view.progress.size() < reportsBeforeHold + 3) // a few ticks while held
                return;
            encoderState = processStatus(loggedProcessIds("pid").front()).value_or(ProcessStatus{}).state;
            reportsAtRelease = view.progress.size();
            currentRun->pause(false);
            stage = Stage::Released;
        }
    });
    watch.start(20);
    bool laterPassStarted = false;
    view.onPass = [&](const PassStart& pass) {
        if (pass.fileIndex != 1)
            return;
        currentRun->pause(true);
        QTimer::singleShot(300, &watch, [&] {
            laterPassStarted = logOf("encode").size() > 1;
            currentRun->pause(false);
        });
    };
    const auto results = runWithoutWindow(view, inputs, options);
    watch.stop();

    ASSERT_EQ(stage, Stage::Released) << "a's encoder was never seen working with a time left";
    EXPECT_EQ(encoderState, 'T') << "the encoder went on while the run was held";
    EXPECT_FALSE(laterPassStarted);
    // The time left stood still while the run was held: every report then says what the last before did.
    ASSERT_GT(reportsAtRelease, reportsBeforeHold) << "no report while the run was held";
    for (std::size_t k = reportsBeforeHold; k < reportsAtRelease; ++k)
        EXPECT_EQ(view.progress[k].secondsLeft, view.progress[reportsBeforeHold - 1].secondsLeft) << "report " << k;
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, FileOutcome::Converted);
    EXPECT_EQ(results[1].outcome, FileOutcome::Converted);
}

TEST_F(BatchRunTest, WaitingForTheNameLockKeepsEventsFlowingAndHearsTheStop)
{
    // Another converter holds the destination's name lock and never lets go. a's encoder has finished;
    // while the run waits to name its result, the progress ticks go on and the stop is heard.
    std::filesystem::create_directories(destination);
    const int holder = ::open((destination + "/" + kNameLockFile).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    RecordingView view;
    QTimer watch;
    std::size_t ticksWhileWaiting = 0;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (logOf("end").empty())
            return;
        if (ticksWhileWaiting == 0)
            ticksWhileWaiting = view.progress.size();
        else if (view.progress.size() >= ticksWhileWaiting + 2) // two more ticks: the run is alive
            currentRun->stop();
    });
    watch.start(50);
    const auto results = runWithoutWindow(view, {media.write("a.avi", ""), media.write("b.avi", "")});
    ::close(holder);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, FileOutcome::Stopped);
    EXPECT_EQ(namesIn(destination), std::set<std::string>{kNameLockFile}) << "nothing named, nothing temporary left";
}

// What the adapter says of a file (a stable key, no language) reaches the log in the user's language, and
// frames the decoder could not read reach the log and the end's box, naming the file and the count.
TEST_F(BatchRunTest, NoticesAndDamagedFramesAreSaidInTheUsersLanguage)
{
    struct Case {
        const char* language;
        bool english;
        std::vector<std::string> logged; // lines of the log, after the file's own
        const char* box;                  // how the end's warning starts
        const char* frames;               // the count beside the file's name
    };
    const Case cases[] = {
        {"ja", false,
         {"    注意: 6 チャンネルの音声をステレオにまとめました",
          "    注意: 入力の 2 フレームが壊れていたか読めませんでした。変換結果ではその部分が補われているか欠けています"},
         "次の入力には壊れているか読めないフレームがありました。", "2 フレーム"},
        {"en", true,
         {"    Note: 6 channels folded down to stereo",
          "    Note: 2 frames of the input were damaged or could not be decoded: the result shows them patched or lacks them"},
         "Some frames of these inputs were damaged or could not be decoded", "2 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const std::string logs = media.file(std::string("state-") + c.language);
        ScopedEnvironment state("XDG_STATE_HOME", logs);
        std::optional<EnglishTexts> english;
        if (c.english) {
            english.emplace();
            ASSERT_TRUE(english->loaded);
        }
        RecordingView view;
        const std::string clip = input(std::string("clip-") + c.language + ".avi",
                                       "say=velmora: channels-folded channels=6\\n"
                                       "[mpeg4 @ 0x5] [error] concealing 405 DC, 405 AC, 405 MV errors in P frame\\n"
                                       "[error] Error while decoding stream #0:0: Invalid data found when processing input");
        const auto results = runWithoutWindow(view, {clip});

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, FileOutcome::Converted);
        EXPECT_EQ(results[0].damagedFrames, 2);
        ASSERT_EQ(std::distance(fs::directory_iterator(logs + "/Velmora"), {}), 1);
        std::vector<std::string> lines;
        std::istringstream log(contentsOf(fs::directory_iterator(logs + "/Velmora")->path().string()));
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        for (const auto& line : c.logged)
            EXPECT_TRUE(logged(lines, line)) << line;
        const auto boxes = view.eventsStartingWith("box:");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "box:" + damagedInputsMessage(results));
        EXPECT_TRUE(boxes[0].starts_with(std::string("box:") + c.box)) << boxes[0];
        EXPECT_NE(boxes[0].find("\n" + clip + " : " + c.frames), std::string::npos) << boxes[0];
        RunEnd end;
        end.results = results;
        end.fileCount = 1;
        EXPECT_NE(endLineText(end).find(c.english ? "1 with damaged frames" : "壊れたフレームあり 1 件"), std::string::npos) << endLineText(end);
    }
}

namespace {

// What may lie where the destination's name lock belongs.
struct LockShape {
    const char* name;
    std::function<bool(const std::string& lock, const std::string& elsewhere)> make; // false: could not be made
    bool serves;           // a file that converts; else it fails before its encode
    bool rootOpensIt = false; // root is never refused by a file's mode
};

std::ostream& operator<<(std::ostream& out, const LockShape& shape) { return out << shape.name; }

bool plainFile(const std::string& path, mode_t mode)
{
    std::ofstream(path).put('\n');
    return ::chmod(path.c_str(), mode) == 0;
}

const LockShape kLockShapes[] = {
    {"missing", [](const std::string&, const std::string&) { return true; }, true},
    {"plain_file", [](const std::string& lock, const std::string&) { return plainFile(lock, 0644); }, true},
    {"read_only_file", [](const std::string& lock, const std::string&) { return plainFile(lock, 0444); }, true},
    {"folder", [](const std::string& lock, const std::string&) { return fs::create_directory(lock); }, false},
    {"link_to_a_file",
     [](const std::string& lock, const std::string& elsewhere) {
         return plainFile(elsewhere, 0644) && ::symlink(elsewhere.c_str(), lock.c_str()) == 0;
     },
     false},
    {"dangling_link", [](const std::string& lock, const std::string& elsewhere) { return ::symlink(elsewhere.c_str(), lock.c_str()) == 0; },
     false},
    {"fifo", [](const std::string& lock, const std::string&) { return ::mkfifo(lock.c_str(), 0600) == 0; }, false},
    {"socket", [](const std::string& lock, const std::string&) { return SocketFile(lock).bound; }, false},
    {"unreadable_file", [](const std::string& lock, const std::string&) { return plainFile(lock, 0); }, false, true},
};

class NameLockShapeTest : public StandInRunTest, public ::testing::WithParamInterface<LockShape> {};

} // namespace

// A name lock that cannot serve (not a plain file, or not to be opened) fails the file at once with that
// reason, before anything is encoded; one that can lets the file convert.
TEST_P(NameLockShapeTest, ALockThatCannotServeFailsTheFileBeforeItsEncode)
{
    const LockShape& shape = GetParam();
    if (shape.rootOpensIt && ::geteuid() == 0)
        GTEST_SKIP() << "running as root, which opens a file whatever its mode: this shape needs an ordinary user";
    fs::create_directories(destination);
    const std::string lock = destination + "/" + kNameLockFile;
    ASSERT_TRUE(shape.make(lock, media.file("elsewhere")));
    RecordingView view;
    const std::string clip = input("clip.avi");
    const auto results = runWithoutWindow(view, {clip});

    ASSERT_EQ(results.size(), 1u);
    if (shape.serves) {
        EXPECT_EQ(results[0].outcome, FileOutcome::Converted) << results[0].reason;
        EXPECT_EQ(logOf("encode").size(), 1u);
        return;
    }
    EXPECT_EQ(results[0].outcome, FileOutcome::Failed);
    EXPECT_NE(results[0].reason.find(lock), std::string::npos) << results[0].reason;
    EXPECT_TRUE(logOf("encode").empty()) << "encoded before the lock was looked at";
    EXPECT_TRUE(logOf("thumb").empty());
    std::set<std::string> left = namesIn(destination);
    EXPECT_EQ(left, std::set<std::string>{kNameLockFile}) << "nothing named, nothing temporary left";
}

INSTANTIATE_TEST_SUITE_P(Shapes, NameLockShapeTest, ::testing::ValuesIn(kLockShapes),
                         [](const ::testing::TestParamInfo<LockShape>& info) { return std::string(info.param.name); });

// An input that stops delivering (a share that no longer answers) leaves its encoder without progress: it
// is stopped after the limit, the file fails with that reason, and the run goes on.
TEST_F(BatchRunTest, AnEncoderThatStopsMovingIsStoppedAndTheRunGoesOn)
{
    RunOptions options;
    options.stallLimit = 1s;
    const std::vector<std::string> inputs{media.write("stuck.avi", "hang=1"), media.write("fine.avi", "")};
    RecordingView view;
    const auto results = runWithoutWindow(view, inputs, options);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, FileOutcome::Failed);
    EXPECT_EQ(results[0].reason, "変換が 1 秒間まったく進まなかったため中止しました");
    EXPECT_EQ(results[1].outcome, FileOutcome::Converted);
    EXPECT_FALSE(fs::exists(output("stuck.mp4")));
    EXPECT_TRUE(processEnded(loggedProcessIds("pid").front()));
}

// What the caller's environment holds of the run's hand-off (a forged record, a print-only switch, another
// folder or descriptor) never reaches a program the run starts: each gets what the run sets, and the
// input's descriptor reads the very file the run opened.
TEST_F(BatchRunTest, ProgramsGetOnlyTheHandOffTheRunSets)
{
    ScopedEnvironment forged;
    forged.set("VELMORA_ADAPTER_PRINT", "1");
    forged.set("VELMORA_SOURCE_PROBE", "velmora-source-record\npath 1\nx\n");
    forged.set("VELMORA_PASS_FOLDER", media.path());
    forged.set("VELMORA_INPUT_FD", "0");
    const std::string input = media.write("clip.avi", "media_ms=8000");
    RecordingView view;
    const auto results = runWithoutWindow(view, {input}, RunOptions::passes(2));

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, FileOutcome::Converted);
    const auto handed = logOf("handed");
    ASSERT_FALSE(handed.empty());
    for (const std::string& line : handed) {
        const std::string start = line.substr(7, line.find(' ', 7) - 7);
        const std::string expected = start == "thumb" ? "VELMORA_INPUT_FD=input"
                                     : start == "1"   ? "VELMORA_INPUT_FD=input VELMORA_PASS_FOLDER VELMORA_SOURCE_PROBE"
                                                      : "VELMORA_INPUT_FD=input VELMORA_PASS_FOLDER"; // the second reads what the first kept
        EXPECT_EQ(line.substr(line.find(' ', 7) + 1), expected) << line;
    }
    const auto folders = logOf("passfolder");
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].find(media.path()), std::string::npos) << "the caller's folder was taken: " << folders[0];
}

// Two files for the library, and a stop as soon as the library program has the first; it ends its wait as
// `mode` says (STAND_IN_ADDFILE_HANG).
class StopDuringTheHandOff : public BatchRunTest {
protected:
    std::vector<FileResult> run(const char* mode)
    {
        ScopedEnvironment hang("STAND_IN_ADDFILE_HANG", mode);
        RecordingView view;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (!logOf("addfile").empty())
                currentRun->stop();
        });
        watch.start(20);
        return runWithoutWindow(view, {media.write("a.avi", ""), media.write("b.avi", "")}, RunOptions::withLibrary());
    }
};

// A stop while the library takes a result ends the hand-off at once: the program is asked to stop, the
// result stays in the destination unregistered, and the run ends.
TEST_F(StopDuringTheHandOff, EndsItAtOnce)
{
    const auto results = run("1");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, FileOutcome::Stopped);
    EXPECT_EQ(results[0].reason, reasonText(kReasonHandOffStopped));
    EXPECT_TRUE(isCompleteMp4(output("a.mp4"))) << "the verified result stays";
    EXPECT_EQ(logOf("addfile"), (std::vector<std::string>{"addfile 1 " + output("a.mp4"), "addfile stopped"}));
}

// A registration the library program completes although the stop came meanwhile is told as made.
TEST_F(StopDuringTheHandOff, ARegistrationMadeMeanwhileIsToldAsMade)
{
    const auto results = run("finish");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].reason, "");
    EXPECT_EQ(results[0].registeredAs, folder.file("library/registered.mp4"));
    EXPECT_EQ(logOf("addfile"), (std::vector<std::string>{"addfile 1 " + output("a.mp4"), "addfile finished"}));
}
