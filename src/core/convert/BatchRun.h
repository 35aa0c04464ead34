#pragma once
// The conversion run: every listed file, one or two passes each, through the encoder, in list order.
// Each pass shows the names, starts the encoder and the thumbnail run beside it, follows the encoder's
// progress while events flow (so windows repaint and a cancel works at any moment). The encoder writes
// a temporary file in the destination; only a verified result (see ResultCheck) takes its name and is
// handed to the library; every other file gets its reason. The run reports to a RunView, writes its
// log, and needs no window of its own.

#include "core/convert/EncodingSettings.h"
#include "core/convert/LibraryHandOff.h"
#include "core/convert/RunLog.h"
#include "core/convert/RunView.h"
#include "core/platform/FileOps.h"
#include "core/platform/InputFile.h"
#include "core/platform/StopSignals.h"

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;
namespace platform {
class ChildProcess;
struct StartOptions;
}

namespace convert {

class EncoderOutput;
class MediaLengths;
class OutputNames;
struct CommandLine;
struct LockWait;

// What a run does with its results: leave them in the destination, or also hand each to the library.
enum class RunMode { Convert, ConvertAndRegister };

// An encoder whose position does not move for this long (an input on a share that stopped answering, a
// device that never delivers) is stopped, and its file fails with that reason; the run goes on.
inline constexpr std::chrono::milliseconds kStallLimit{120'000};

// What the run needs from whoever starts it.
struct BatchHost {
    std::string programFolder;        // where the encoder and the hand-off program are looked up first
    std::vector<std::string> entries; // the files to convert, in order
    std::function<EncodingSettings()> settings; // read afresh for every pass
    RunMode mode = RunMode::Convert;  // ConvertAndRegister: every good result goes to addfile.exe
    std::string programName = "Velmora";       // for the run's log
    std::string logFolder = runLogFolder();     // where the run's log goes
    std::chrono::milliseconds stallLimit{kStallLimit}; // an encoder that makes no progress this long is stopped
};

// The private folders of a run: a file's two-pass statistics, the run's thumbnails.
inline constexpr const char* kPassFolderPrefix = "velmora-pass-";
inline constexpr const char* kPictureFolderPrefix = "velmora-run-";
inline constexpr std::chrono::milliseconds kEncoderPoll{60};
// The view hears of the progress within a pass, and of the time left, once a tick.
inline constexpr std::chrono::milliseconds kProgressTick{1000};
// The longest the thumbnail run waits for the encoder to tell the input's length.
inline constexpr std::chrono::milliseconds kThumbnailWait{1000};
// The run's messages as written; shown through platform::translated("BatchRun", ...).
inline constexpr const char* kUnexpectedErrorMessage =
    QT_TRANSLATE_NOOP("BatchRun", "原因が特定できないエラーが生じました。処理を中止します。");
inline constexpr const char* kCancelFailedMessage = QT_TRANSLATE_NOOP("BatchRun", "変換を中止できませんでした。");
inline constexpr const char* kNoDestinationMessage =
    QT_TRANSLATE_NOOP("BatchRun", "保存先のフォルダが指定されていません。処理を中止します。");
inline constexpr const char* kDestinationNameMessage =
    QT_TRANSLATE_NOOP("BatchRun", "保存先のフォルダ名に使えない文字が含まれています。処理を中止します。");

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

    // Converts the whole list; returns when the run has ended.
    void Execute();
    // The user's cancel: it belongs to the encoder running now, which is asked to stop; what it wrote
    // stays when it is whole, under a free name, never handed to the library. With none running, the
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
    // How the run ended, once it has said so; nothing when it ended before its files (a box said why).
    const std::optional<RunEnd>& ended() const { return ended_; }

private:
    enum class PassEnd { Converted, Failed, Cancelled, Stopped, EndRun };
    struct FileWork;

    void convertAll();
    void prepareDestination(const std::string& folder) const;
    PassEnd convertFile(int index, OutputNames& names);
    PassEnd fail(FileWork& file, std::string reason);
    PassEnd convertPass(FileWork& file, int pass);
    PassEnd runEncoder(const CommandLine& command, FileWork& file, int pass);
    platform::StartOptions encoderOptions(FileWork& file, int pass, bool withRecord);
    bool startEncoder(platform::ChildProcess& encoder, const std::string& program, const std::vector<std::string>& arguments,
                      FileWork& file, int pass);
    void considerThumbnail(const platform::InputFile& input, const EncoderOutput& said, bool waitedLongEnough);
    void startThumbnail(const platform::InputFile& input);
    void showThumbnail(int passSerial);
    void stopThumbnail();
    void settleOutput(FileWork& file, PassEnd& end, OutputNames& names);
    void nameResult(FileWork& file, PassEnd& end, OutputNames& names);
    void keepPart(FileWork& file, OutputNames& names);
    static std::function<bool(const std::string&)> takenBy(const OutputNames& names);
    LockWait nameLockWait();
    bool waitStep(std::chrono::milliseconds step);
    void finishFile(FileWork& file, PassEnd end);
    bool handToLibrary(FileWork& file);
    void reportEnd();
    void endUnexpectedly(const std::string& cause);
    RunEnd runEnd() const;
    bool advance(int filesDone, double fileFraction);
    void report(int filesDone, double fileFraction);
    void tick();
    void finish();

    BatchHost host_;
    RunView& view_;
    int fileCount_ = 0;
    int passes_ = 1;
    platform::TemporaryFolder pictures_; // this run's thumbnails
    platform::EndAtOnceCleanup picturesCleanup_;
    std::unique_ptr<platform::ChildProcess> thumbnail_;
    int passSerial_ = 0; // which pass a thumbnail belongs to
    bool thumbnailConsidered_ = false;

    platform::ChildProcess* encoder_ = nullptr; // the running encoder, for cancel
    platform::EndAtOnceCleanup encoderCleanup_;  // its group, which an end at once kills
    bool encoderStopped_ = false; // cancel has stopped the running encoder
    bool keepOutput_ = true;      // the keep mark: false once a cancel failed and the result is unwanted
    bool cancelPending_ = false;  // a cancel came while no encoder ran
    bool stopped_ = false;
    bool paused_ = false;
    std::optional<RunEnd> ended_;

    std::vector<FileResult> results_;
    std::string endedEarly_;
    std::string libraryFolder_; // where the library put the last result it took
    RunLog log_;
    RunProgress progress_;
    TimeLeftEstimate estimate_;
    RunWork work_;                        // the time left weighs files by their length
    std::unique_ptr<MediaLengths> lengths_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point pausedSince_;
    std::chrono::steady_clock::duration pausedFor_{}; // the time the run was held, which the time left leaves out
    std::unique_ptr<QTimer> ticker_;
};

} // namespace convert
