#pragma once
// The conversion run: every listed file, one or two passes each, through the encoder, in list order. It is
// an engine on the program's one event loop: started, it moves on its processes' events (output, ends,
// starts) and its timers, and returns to the loop at once after each step; it never waits and never runs
// a loop of its own. Its owner calls its verbs (cancel the file, stop the run, hold it or let it go on);
// views are only told. The encoder writes a temporary file in the destination; only a verified result
// (see ResultCheck) takes its name and is handed to the library; every other file gets its reason. The run
// writes its log and needs no window of its own.

#include "core/convert/EncodingSettings.h"
#include "core/convert/RunLog.h"
#include "core/convert/RunView.h"
#include "core/platform/FileOps.h"
#include "core/platform/StopSignals.h"

#include <QObject>
#include <QTimer>

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace convert {

class EncoderPass;
enum class EncoderEnd;
class FinishedResults;
class LibraryHandOff;
class MediaLengths;
class OutputNames;
class ThumbnailRun;

// What a run does with its results: leave them in the destination, or also hand each to the library.
enum class RunMode { Convert, ConvertAndRegister };

// The private folders of a run: a file's two-pass statistics, the run's thumbnails.
inline constexpr const char* kPassFolderPrefix = "velmora-pass-";
inline constexpr const char* kPictureFolderPrefix = "velmora-run-";
// The view hears of the progress within a pass, and of the time left, once a tick.
inline constexpr std::chrono::milliseconds kProgressTick{1000};
// The longest the thumbnail run waits for the encoder to tell the input's length.
inline constexpr std::chrono::milliseconds kThumbnailWait{1000};
// An encoder whose position does not move for this long (an input on a share that stopped answering, a
// device that never delivers) is stopped, and its file fails with that reason; the run goes on.
inline constexpr std::chrono::milliseconds kStallLimit{120'000};
// The run's messages as written; shown through platform::translated("BatchRun", ...).
inline constexpr const char* kUnexpectedErrorMessage =
    QT_TRANSLATE_NOOP("BatchRun", "原因が特定できないエラーが生じました。処理を中止します。");
inline constexpr const char* kCancelFailedMessage = QT_TRANSLATE_NOOP("BatchRun", "変換を中止できませんでした。");
inline constexpr const char* kNoDestinationMessage =
    QT_TRANSLATE_NOOP("BatchRun", "保存先のフォルダが指定されていません。処理を中止します。");
inline constexpr const char* kDestinationNameMessage =
    QT_TRANSLATE_NOOP("BatchRun", "保存先のフォルダ名に使えない文字が含まれています。処理を中止します。");

// The clock the run measures its time left by; tests move one of their own.
using RunClock = std::function<std::chrono::steady_clock::time_point()>;

// What the run needs from whoever starts it, taken when the run is made: the run never asks its owner for
// anything later.
struct BatchHost {
    std::string programFolder;        // where the encoder and the hand-off program are looked up first
    std::vector<std::string> entries; // the files to convert, in order
    EncodingSettings settings;
    RunMode mode = RunMode::Convert;  // ConvertAndRegister: every good result goes to addfile.exe
    // Leaves an input alone whose own whole result is in the destination already (re-registered in
    // library mode): an interrupted batch is simply started again.
    bool skipExisting = false;
    std::string programName = "Velmora";       // for the run's log
    std::string logFolder = runLogFolder();     // where the run's log goes
    std::chrono::milliseconds stallLimit{kStallLimit};
    std::chrono::milliseconds tick{kProgressTick};
    RunClock clock = [] { return std::chrono::steady_clock::now(); };
};

// "ffmpeg.exe が見つかりません ..." naming where it was looked for.
std::string encoderMissingMessage(const std::string& programFolder);
// The messages that name a destination the run cannot use.
std::string destinationNotCreatedMessage(const std::string& folder);
std::string destinationNotWritableMessage(const std::string& folder);

class BatchRun {
public:
    BatchRun(BatchHost host, RunView& view);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Once the run has ended and its view has heard all: from the event loop, so the owner may let the run
    // go in it.
    std::function<void()> onFinished;

    // Starts the run and returns at once.
    void start();
    bool running() const { return started_ && !finished_; }

    // The user's cancel: it belongs to the encoder running now, which is asked to stop; what it wrote
    // stays when it is whole, under a part's name, never handed to the library. With none running, the
    // pass about to start is cancelled, and nothing is said.
    void cancel();
    // Ends the run: the file being converted is stopped and its output removed, no further pass starts.
    void stop();
    bool stopped() const { return stopped_; }
    // Holds the run still or lets it go on: the encoder's process group is stopped and continued, no pass
    // starts while the run is held, and the time left stands still. A cancel or stop lets it go on first.
    void pause(bool paused);
    bool paused() const { return paused_; }
    bool registering() const { return host_.mode == RunMode::ConvertAndRegister; }

    // One result per file handled so far.
    const std::vector<FileResult>& results() const { return results_; }
    // Why the run ended before its files were done (the encoder could not be started); "" otherwise.
    const std::string& endedEarly() const { return endedEarly_; }
    const std::string& logPath() const { return log_.path(); }
    // How the run ended, once it has said so; nothing when it ended before its files (a message said why).
    const std::optional<RunEnd>& ended() const { return ended_; }

private:
    struct FileWork;
    enum class PassEnd { Converted, Failed, Cancelled, Stopped, EndRun };

    // The steps, each started from the event loop.
    void begin();
    void nextFile();
    void fileProbed(int index);
    void beginFile();
    void startPass();
    void launchPass();
    void passEnded(EncoderEnd end);
    void settle(PassEnd end);
    void tryNaming();
    void named(PassEnd end);
    void handOver(FileOutcome outcome);
    void finishFile(PassEnd end, FileOutcome done = FileOutcome::Converted);
    void finishRun();
    void announceFinished();

    void prepareDestination(const std::string& folder) const;
    bool skipFinished();
    std::optional<std::string> passProblem(int pass);
    PassEnd fail(std::string reason);
    PassEnd passOutcome(EncoderEnd end);
    void keepPart();
    void endUnexpectedly(const std::string& cause);
    RunEnd runEnd() const;
    void guarded(const std::function<void()>& step);
    void later(std::function<void()> step);
    bool advance(int filesDone, double fileFraction);
    void report(int filesDone, double fileFraction);
    void tick();
    double workingSeconds() const;

    BatchHost host_;
    RunView& view_;
    int fileCount_ = 0;
    int passes_ = 1;
    int next_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool stopped_ = false;
    bool paused_ = false;
    bool cancelPending_ = false; // a cancel came while no encoder ran
    bool waitingToStart_ = false; // a pass waits for the run to go on
    bool keepOutput_ = true;     // the keep mark: false once a cancel failed and the result is unwanted
    std::optional<RunEnd> ended_;

    std::unique_ptr<FileWork> file_;
    std::unique_ptr<OutputNames> names_;
    std::unique_ptr<EncoderPass> encoder_;
    std::unique_ptr<ThumbnailRun> thumbnail_;
    std::unique_ptr<LibraryHandOff> library_;
    std::unique_ptr<MediaLengths> lengths_;
    std::unique_ptr<FinishedResults> finishedResults_;
    platform::TemporaryFolder pictures_; // this run's thumbnails
    platform::EndAtOnceCleanup picturesCleanup_;
    QTimer thumbnailWait_;
    QTimer nameRetry_;
    std::chrono::steady_clock::time_point namingSince_;

    std::vector<FileResult> results_;
    std::string endedEarly_;
    std::string libraryFolder_; // where the library put the last result it took
    RunLog log_;
    RunProgress progress_;
    TimeLeftEstimate estimate_;
    RunWork work_; // the time left weighs files by their length
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::steady_clock::time_point pausedSince_;
    std::chrono::steady_clock::duration pausedFor_{}; // the time the run was held, which the time left leaves out
    QTimer ticker_;
    QObject events_; // the run's queued steps go with it
};

} // namespace convert
