#include "core/convert/BatchRun.h"

#include "core/convert/AdapterHandOff.h"
#include "core/convert/CommandLine.h"
#include "core/convert/EncoderOutput.h"
#include "core/convert/JpegPicture.h"
#include "core/convert/OutputClaim.h"
#include "core/convert/MediaLengths.h"
#include "core/convert/MediaProbe.h"
#include "core/convert/OutputNames.h"
#include "core/convert/ResultCheck.h"
#include "core/convert/SourceRecord.h"
#include "core/platform/Error.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"
#include "core/platform/Translate.h"
#include "core/platform/UserFolders.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace convert {

namespace {

// Linux refuses an environment string of 128 KiB and more; a probe record is a few KiB unless the file has
// hundreds of streams or chapters.
constexpr std::size_t kProbeRecordLimit = 120 * 1024;

// Why a file that cannot be opened as an input is not converted.
const char* inputProblemReason(platform::InputFile::Problem problem)
{
    return problem == platform::InputFile::Problem::NotRegular ? kReasonNotVideo : kReasonUnreadable;
}

std::string stalledReason(std::chrono::milliseconds limit)
{
    return platform::withArgs(platform::translated("BatchRun", "変換が %1 秒間まったく進まなかったため中止しました"),
                              {std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count())});
}

// Notices an encoder that makes no progress: its position has not moved for the limit while the run was
// not held. The position counts, not the messages: a read that hangs says nothing, a loop may say much.
class StallWatch {
public:
    StallWatch(std::chrono::milliseconds limit, std::function<bool()> held) : limit_(limit), held_(std::move(held))
    {
        timer_.setInterval(std::min<std::chrono::milliseconds>(limit_ / 4, std::chrono::seconds(1)));
    }
    // Checks from now on; `onStall` once the limit has passed.
    void start(std::function<void()> onStall)
    {
        lastMove_ = Clock::now();
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, onStall = std::move(onStall)] {
            if (held_())
                lastMove_ = Clock::now(); // a held run makes no progress, and is meant not to
            else if (!stalled_ && Clock::now() - lastMove_ >= limit_) {
                stalled_ = true;
                onStall();
            }
        });
        timer_.start();
    }
    void saw(std::optional<std::int64_t> position)
    {
        if (position && position != position_) {
            position_ = position;
            lastMove_ = Clock::now();
        }
    }
    void stop() { timer_.stop(); }
    bool stalled() const { return stalled_; }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds limit_;
    std::function<bool()> held_;
    QTimer timer_;
    Clock::time_point lastMove_;
    std::optional<std::int64_t> position_;
    bool stalled_ = false;
};

// A run that cannot begin, with the message that says why.
class RunRefused : public platform::AppError {
public:
    using AppError::AppError;
};

} // namespace

std::string encoderMissingMessage(const std::string& programFolder)
{
    return platform::withArgs(platform::translated("BatchRun", "%1 が見つかりません。探した場所: %2 と PATH (%3)"),
                              {kEncoderProgram, programFolder, std::getenv("PATH") ? std::getenv("PATH") : ""});
}

std::string destinationNotCreatedMessage(const std::string& folder)
{
    return platform::withArgs(platform::translated("BatchRun", "保存先のフォルダ「%1」を作成できませんでした。処理を中止します。"), {folder});
}

std::string destinationNotWritableMessage(const std::string& folder)
{
    return platform::withArgs(platform::translated("BatchRun", "保存先のフォルダ「%1」に書き込めません。処理を中止します。"), {folder});
}

// One file of the run, across its passes.
struct BatchRun::FileWork {
    int index = 0;
    std::string input;
    platform::InputFile source;             // the input, opened once for every program that reads it
    std::optional<SourceIdentity> identity; // the input's, taken when its conversion starts
    std::string output;                   // the name the result is meant to get; its final name later
    std::string leftAlone;                // a file under that name that is not the input's result, kept
    TemporaryOutput writing;              // what the encoder writes until the result is verified
    platform::TemporaryFolder passFolder; // two passes only; removed with the file's work
    // Both go with a program that a third stop signal ends at once.
    platform::EndAtOnceCleanup writingCleanup, passFolderCleanup;
    bool silentOutput = false;            // the output is a first pass's, without sound
    ExpectedResult expected;              // what the last pass's output must be, as the adapter told it
    std::string reason;
    std::vector<std::string> reasonLines;
    std::vector<Notice> notices;
    int damagedFrames = 0;                // the most any pass's decoder found
    std::string registeredAs;
};

BatchRun::BatchRun(BatchHost host, RunView& view) : host_(std::move(host)), view_(view), ticker_(std::make_unique<QTimer>())
{
    ticker_->setInterval(kProgressTick);
    QObject::connect(ticker_.get(), &QTimer::timeout, ticker_.get(), [this] { tick(); });
}

BatchRun::~BatchRun() = default;

void BatchRun::Execute()
{
    fileCount_ = int(host_.entries.size());
    if (fileCount_ == 0)
        return;
    progress_.fileCount = fileCount_;
    work_ = RunWork(fileCount_);
    lengths_ = std::make_unique<MediaLengths>(host_.entries, host_.programFolder);
    lengths_->onLength = [this](int file, double seconds) { work_.setLength(file, seconds); };
    lengths_->start(1); // the first file's length comes from its encoder
    view_.onCancelRequest = [this] { cancel(); };
    view_.onStopRequest = [this] { stop(); };
    view_.onPauseRequest = [this](bool paused) { pause(paused); };
    view_.runStarted(fileCount_);
    started_ = std::chrono::steady_clock::now();
    log_ = RunLog(host_.logFolder, host_.programName);
    ticker_->start();
    try {
        convertAll();
    } catch (const RunRefused& refusal) {
        view_.showMessage(refusal.what());
    } catch (const std::exception& error) {
        endUnexpectedly(error.what());
    } catch (...) {
        endUnexpectedly("?");
    }
    finish();
}

void BatchRun::cancel()
{
    pause(false); // a held encoder cannot hear the request to stop
    if (!encoder_ || !encoder_->running()) {
        cancelPending_ = true;
        return;
    }
    // Still ours: it has not been reaped, so its id cannot have gone to another process.
    if (platform::stopProcess(encoder_->processId())) {
        encoderStopped_ = true;
        keepOutput_ = true;
        return;
    }
    // It goes on, and its result is not wanted.
    keepOutput_ = false;
    view_.showMessage(platform::translated("BatchRun", kCancelFailedMessage));
}

void BatchRun::stop()
{
    stopped_ = true;
    cancel();
}

void BatchRun::convertAll()
{
    const EncodingSettings settings = host_.settings();
    passes_ = settings.passCount();
    prepareDestination(settings.destinationFolder);
    // What runs that died left goes (half-written outputs, statistics, thumbnails); what running
    // converters hold stays.
    sweepAbandonedOutputs(settings.destinationFolder);
    platform::sweepAbandonedFolders(platform::temporaryFolder(), kPassFolderPrefix);
    platform::sweepAbandonedFolders(platform::temporaryFolder(), kPictureFolderPrefix);
    platform::sweepAbandonedFolders(platform::runtimeFolder(), kPictureFolderPrefix);
    log_.settings(settings, registering(), fileCount_);
    OutputNames names(host_.entries);
    // The session's private runtime folder where there is one; else the temporary folder.
    pictures_ = platform::TemporaryFolder(platform::runtimeFolder(), kPictureFolderPrefix);
    if (!pictures_.made())
        pictures_ = platform::TemporaryFolder(platform::temporaryFolder(), kPictureFolderPrefix);
    if (pictures_.made())
        picturesCleanup_ = platform::EndAtOnceCleanup::removing(pictures_.path());
    for (int index = 0; index < fileCount_ && !stopped_; ++index)
        if (convertFile(index, names) == PassEnd::EndRun)
            return; // the encoder cannot be started: the run ends, endedEarly() says why
    reportEnd();
}

void BatchRun::prepareDestination(const std::string& folder) const
{
    if (folder.empty())
        throw RunRefused(platform::translated("BatchRun", kNoDestinationMessage));
    // Cut at the NUL, the path would name some other folder.
    if (folder.find('\0') != std::string::npos)
        throw RunRefused(platform::translated("BatchRun", kDestinationNameMessage));
    if (!platform::createFolder(folder))
        throw RunRefused(destinationNotCreatedMessage(folder));
    if (!platform::canWriteInto(folder))
        throw RunRefused(destinationNotWritableMessage(folder));
}

BatchRun::PassEnd BatchRun::convertFile(int index, OutputNames& names)
{
    FileWork file;
    file.index = index;
    file.input = host_.entries.at(std::size_t(index));
    file.source = platform::InputFile(file.input);
    if (file.source.opened())
        file.identity = identityOf(file.input, file.source.state());
    file.output = names.choose(file.input, host_.settings().destinationFolder);
    file.writing = TemporaryOutput(file.output);
    if (file.writing.made())
        file.writingCleanup = platform::EndAtOnceCleanup::removing(file.writing.path());
    PassEnd end = PassEnd::Converted;
    // A pass that fails or is cancelled ends the file: a second pass could only fail on its log.
    for (int pass = 1; pass <= passes_ && end == PassEnd::Converted; ++pass)
        end = convertPass(file, pass);
    if (end == PassEnd::EndRun)
        return end;
    settleOutput(file, end, names);
    finishFile(file, end);
    return end;
}

BatchRun::PassEnd BatchRun::fail(FileWork& file, std::string reason)
{
    file.reason = std::move(reason);
    return PassEnd::Failed;
}

// Only a verified result takes its name (replacing only an earlier result of the same input); a cancelled
// part that is whole is kept under a part's name, where it cannot pass for a result; anything else goes.
void BatchRun::settleOutput(FileWork& file, PassEnd& end, OutputNames& names)
{
    if (end == PassEnd::Converted) {
        if (auto shortfall = resultShortfall(file.writing.path(), file.expected))
            end = fail(file, std::move(*shortfall));
        else
            nameResult(file, end, names);
    } else if (end == PassEnd::Cancelled && !file.silentOutput && keepOutput_ && isCompleteMp4(file.writing.path())) {
        keepPart(file, names);
    }
    names.remember(file.output);
    file.writing.discard();
    if (end == PassEnd::Cancelled && file.reason.empty())
        file.reason = reasonText(kReasonCancelled);
    if (end == PassEnd::Stopped)
        file.reason = reasonText(kReasonStopped);
}

void BatchRun::nameResult(FileWork& file, PassEnd& end, OutputNames& names)
{
    const Naming named = file.writing.nameAs(file.output, file.identity, TemporaryOutput::Replace::EarlierResult,
                                             takenBy(names), nameLockWait());
    if (named.named()) {
        if (named.path != file.output)
            file.leftAlone = file.output; // not this input's result: it keeps its name, the result takes the next
        file.output = named.path;
    } else if (!named.failure.empty()) {
        end = fail(file, named.failure);
    } else if (stopped_) {
        end = PassEnd::Stopped;
    } else {
        cancelPending_ = false; // the cancel was this file's
        end = PassEnd::Cancelled;
    }
}

// A part says so in its name ("clip.part.mp4") and carries no result tag; one that cannot lose its tag goes.
void BatchRun::keepPart(FileWork& file, OutputNames& names)
{
    removeSourceTag(file.writing.path());
    if (sourceOfResult(file.writing.path()))
        return;
    const Naming named = file.writing.nameAs(partPath(file.output), std::nullopt, TemporaryOutput::Replace::Never,
                                             takenBy(names), nameLockWait());
    if (named.named())
        file.output = named.path;
}

std::function<bool(const std::string&)> BatchRun::takenBy(const OutputNames& names)
{
    return [&names](const std::string& path) { return names.taken(path); };
}

LockWait BatchRun::nameLockWait()
{
    return {kNameLockLimit, [this](std::chrono::milliseconds step) { return waitStep(step); }};
}

// One step of a wait the run makes outside the encoder: events flow, so windows stay alive and a stop, a
// cancel or a signal is heard. False once one of those asks the wait to end.
bool BatchRun::waitStep(std::chrono::milliseconds step)
{
    QEventLoop loop;
    QTimer::singleShot(step, &loop, &QEventLoop::quit);
    loop.exec();
    return !stopped_ && !cancelPending_;
}

BatchRun::PassEnd BatchRun::convertPass(FileWork& file, int pass)
{
    ++passSerial_;
    view_.passStarted({file.index, fileCount_, pass, passes_, file.input, file.output, file.writing.path()});
    view_.showPicture({});
    progress_.speed.reset();
    report(file.index, double(pass - 1) / passes_);

    // A held run starts no pass until it goes on; a cancel or a stop lets it go on, and is heard here.
    while (paused_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (stopped_)
        return PassEnd::Stopped;
    if (cancelPending_) {
        cancelPending_ = false;
        return PassEnd::Cancelled;
    }
    // A FIFO, socket, device or folder (or a file gone since it was listed) is nothing to convert, and
    // reading a FIFO could block for good.
    if (!file.source.opened())
        return fail(file, reasonText(inputProblemReason(file.source.problem())));
    if (platform::extractFileName(file.output).size() > platform::nameLimit(platform::extractFileDir(file.output)))
        return fail(file, reasonText(kReasonNameTooLong));
    if (!file.writing.made())
        return fail(file, writeFailureReason(file.writing.error()));
    // A name lock that cannot serve would fail the file only once its encode is done.
    if (pass == 1)
        if (std::string problem = nameLockProblem(platform::extractFileDir(file.output)); !problem.empty())
            return fail(file, std::move(problem));
    if (passes_ == 2 && pass == 1) {
        file.passFolder = platform::TemporaryFolder(platform::temporaryFolder(), kPassFolderPrefix);
        if (!file.passFolder.made()) {
            file.reasonLines = {"no private folder for the two-pass statistics could be made"};
            return fail(file, reasonText(kReasonEncoderFailed));
        }
        file.passFolderCleanup = platform::EndAtOnceCleanup::removing(file.passFolder.path());
    }
    const CommandLine command = BuildEncoderCommandLine(file.input, file.output, pass, host_.settings());
    thumbnailConsidered_ = false;
    const PassEnd end = runEncoder(command, file, pass);
    stopThumbnail();
    return end;
}

// What the encoder adapter is handed besides its command line: the opened input, the private folder of
// a two-pass conversion, and the run's record of the input while it still describes the file opened.
platform::StartOptions BatchRun::encoderOptions(FileWork& file, int pass, bool withRecord)
{
    std::vector<std::pair<std::string, std::string>> handed{{kInputDescriptorVariable, std::to_string(file.source.descriptor())}};
    if (file.passFolder.made())
        handed.emplace_back(kPassFolderVariable, file.passFolder.path());
    // What the lengths learned of this file, so that the encoder does not probe it again; the second pass
    // reads what the first kept. An environment string has a size limit; a larger record is left out.
    if (pass == 1 && lengths_ && withRecord)
        if (const auto record = lengths_->takeRecord(file.index); record && describes(*record, file.input, file.source.state()))
            if (std::string text = writeSourceRecord(*record); text.size() < kProbeRecordLimit)
                handed.emplace_back(kSourceRecordVariable, std::move(text));
    platform::StartOptions options = handOffOptions(std::move(handed));
    options.captureOutput = true;
    // Out of the terminal's reach: Ctrl+C and a logout come to the run, which stops the encoder itself
    // and so always knows how the file ended.
    options.ownProcessGroup = true;
    options.inheritedDescriptors = {file.source.descriptor()};
    return options;
}

bool BatchRun::startEncoder(platform::ChildProcess& encoder, const std::string& program, const std::vector<std::string>& arguments,
                            FileWork& file, int pass)
{
    platform::StartOptions options = encoderOptions(file, pass, true);
    if (encoder.start(program, arguments, options))
        return true;
    // The arguments and the environment together passed the system's limit (a small stack limit lowers it):
    // without the record the adapter examines the input itself.
    const auto record = std::find_if(options.environment.begin(), options.environment.end(),
                                     [](const auto& variable) { return variable.first == kSourceRecordVariable; });
    if (encoder.startError() != E2BIG || record == options.environment.end())
        return false;
    options.environment.erase(record);
    return encoder.start(program, arguments, options);
}

BatchRun::PassEnd BatchRun::runEncoder(const CommandLine& command, FileWork& file, int pass)
{
    EncoderOutput said;
    QTimer thumbnailWait;
    thumbnailWait.setSingleShot(true);
    QObject::connect(&thumbnailWait, &QTimer::timeout, &thumbnailWait, [&] { considerThumbnail(file.source, said, true); });
    StallWatch stall(host_.stallLimit, [this] { return paused_; });
    platform::ChildProcess encoder;
    encoder.onStandardOutput = [&](std::string_view chunk) {
        said.addProgress(chunk);
        stall.saw(said.position());
        progress_.speed = said.speed();
        if (const auto done = said.fractionDone())
            advance(file.index, (pass - 1 + *done) / passes_); // shown at the next tick
    };
    encoder.onStandardError = [&](std::string_view chunk) {
        said.addMessages(chunk);
        if (const auto length = said.durationMicroseconds())
            work_.setLength(file.index, double(*length) / 1e6);
        considerThumbnail(file.source, said, false);
    };

    // The command line stays as built; only the file it writes is the temporary one until the end.
    std::vector<std::string> arguments = command.arguments;
    arguments.back() = file.writing.path();
    const std::string program = platform::findProgram(command.program, host_.programFolder);
    if (program.empty() || !startEncoder(encoder, program, arguments, file, pass)) {
        endedEarly_ = program.empty() ? encoderMissingMessage(host_.programFolder)
                                      : platform::withArgs(platform::translated("BatchRun", "%1 を起動できませんでした: %2"), {kEncoderProgram, program});
        return PassEnd::EndRun;
    }
    keepOutput_ = true;
    encoderStopped_ = false;
    file.silentOutput = pass < passes_;
    encoder_ = &encoder;
    encoderCleanup_ = platform::EndAtOnceCleanup::killing(int(encoder.processId()));
    thumbnailWait.start(kThumbnailWait);
    stall.start([&] {
        if (encoder.running())
            platform::stopProcess(encoder.processId());
    });
    encoder.waitProcessingEvents(kEncoderPoll);
    stall.stop();
    encoderCleanup_ = {};
    encoder_ = nullptr; // a late cancel must not reach a process that has since taken this id
    said.finish();
    // A stop that arrived with the encoder's end is heard before the end is judged.
    QCoreApplication::processEvents();

    // The last pass's word stands: a first pass writes the picture alone.
    file.expected = {said.durationMicroseconds() ? std::optional(double(*said.durationMicroseconds()) / 1e6) : std::nullopt,
                     said.keptSound().has_value()};
    file.notices.insert(file.notices.end(), said.notices().begin(), said.notices().end());
    file.damagedFrames = std::max(file.damagedFrames, said.damagedFrames()); // each pass reads the whole input
    if (stopped_)
        return PassEnd::Stopped;
    if (stall.stalled()) {
        file.reasonLines = said.reasonLines();
        return fail(file, stalledReason(host_.stallLimit));
    }
    if (!keepOutput_ || encoderStopped_)
        return PassEnd::Cancelled; // a failed cancel leaves a result nobody wants
    if (!encoder.succeeded()) {
        file.reasonLines = said.reasonLines();
        return fail(file, encoderFailureReason(said, file.input, file.writing.path()));
    }
    file.reasonLines = said.reasonLines(); // explains a result that turns out short or broken
    return PassEnd::Converted;
}

// The thumbnail run starts beside the encoder once the encoder has told the input's length, and only when
// the input reaches the picture's moment (before it there is nothing to take, and the run would only take
// time from the encoder); at once when the length is unknown, after kThumbnailWait when nothing is told.
void BatchRun::considerThumbnail(const platform::InputFile& input, const EncoderOutput& said, bool waitedLongEnough)
{
    if (thumbnailConsidered_ || (!said.durationTold() && !waitedLongEnough))
        return;
    thumbnailConsidered_ = true;
    const auto length = said.durationMicroseconds();
    constexpr std::int64_t moment = std::int64_t(kThumbnailSecond) * 1'000'000;
    if (!length || *length > moment) {
        try {
            startThumbnail(input);
        } catch (...) {
            // The picture is a courtesy: a run that cannot make it goes on without it.
        }
    }
}

void BatchRun::startThumbnail(const platform::InputFile& input)
{
    if (!pictures_.made())
        return;
    platform::deleteFile(thumbnailPath(pictures_.path()));
    const CommandLine line = BuildThumbnailParameters(input.path(), pictures_.path());
    const std::string program = platform::findProgram(line.program, host_.programFolder);
    auto run = std::make_unique<platform::ChildProcess>();
    run->onFinished = [this, serial = passSerial_] { showThumbnail(serial); };
    platform::StartOptions options = handOffOptions({{kInputDescriptorVariable, std::to_string(input.descriptor())}});
    options.inheritedDescriptors = {input.descriptor()};
    if (!program.empty() && run->start(program, line.arguments, options))
        thumbnail_ = std::move(run);
}

void BatchRun::showThumbnail(int passSerial)
{
    if (passSerial != passSerial_)
        return; // a picture is never shown for another pass's file
    const std::string path = thumbnailPath(pictures_.path());
    try {
        if (platform::fileExists(path))
            view_.showPicture(loadJpegPicture(path));
    } catch (...) {
        // A picture that cannot be read is not shown; the encoder alone says whether the input converts.
    }
    platform::deleteFile(path);
}

void BatchRun::stopThumbnail()
{
    if (thumbnail_) {
        thumbnail_->onFinished = nullptr;
        if (thumbnail_->running())
            thumbnail_->kill(); // still going at the end of its pass: it is of no use any more
        thumbnail_.reset();
    }
    if (pictures_.made())
        platform::deleteFile(thumbnailPath(pictures_.path()));
}

void BatchRun::finishFile(FileWork& file, PassEnd end)
{
    // Only a verified result reaches the library; a refusal is the file's failure.
    if (end == PassEnd::Converted && registering() && !handToLibrary(file))
        end = stopped_ ? PassEnd::Stopped : PassEnd::Failed; // a stopped hand-off leaves the result, unregistered
    const FileOutcome outcome = end == PassEnd::Converted ? FileOutcome::Converted
                                : end == PassEnd::Failed  ? FileOutcome::Failed
                                : end == PassEnd::Stopped ? FileOutcome::Stopped
                                                          : FileOutcome::Cancelled;
    if (outcome == FileOutcome::Converted)
        file.reasonLines.clear();
    else
        file.damagedFrames = 0; // frames are patched or missing only in a result there is
    results_.push_back({file.index, file.input, file.output, outcome, file.reason, file.reasonLines, file.notices, file.registeredAs,
                        outcome == FileOutcome::Converted ? file.leftAlone : std::string(), file.damagedFrames});
    log_.file(results_.back(), fileCount_);
    view_.fileFinished(results_.back());
    report(file.index + 1, 0.0);
}

bool BatchRun::handToLibrary(FileWork& file)
{
    const HandOff handOff = convert::handToLibrary(file.output, host_.programFolder, [this] { return stopped_; });
    if (!handOff.taken) {
        file.reason = handOff.refusal;
        return false;
    }
    file.registeredAs = handOff.registeredAs;
    if (!file.registeredAs.empty())
        libraryFolder_ = platform::extractFileDir(file.registeredAs);
    return true;
}

// The box says what it always said; the log keeps the cause and how far the run came.
void BatchRun::endUnexpectedly(const std::string& cause)
{
    log_.unexpectedError(cause);
    RunEnd end;
    try {
        end = runEnd();
    } catch (...) {
        // The host's settings may be what failed: the results are enough for the record.
        end.results = results_;
        end.fileCount = fileCount_;
        end.stopped = stopped_;
    }
    log_.end(end);
    view_.showMessage(platform::translated("BatchRun", kUnexpectedErrorMessage));
}

void BatchRun::reportEnd()
{
    ended_ = runEnd();
    log_.end(*ended_);
    view_.showEnd(*ended_);
}

RunEnd BatchRun::runEnd() const
{
    RunEnd end;
    end.results = results_;
    end.fileCount = fileCount_;
    end.stopped = stopped_;
    end.library = registering();
    end.libraryFolder = libraryFolder_;
    end.destinationFolder = host_.settings().destinationFolder;
    end.logPath = log_.path();
    end.logProblem = log_.problem();
    return end;
}

// Moves the run on; false when that would be a step back, which never happens.
bool BatchRun::advance(int filesDone, double fileFraction)
{
    fileFraction = std::clamp(fileFraction, 0.0, 1.0);
    if (filesDone < progress_.filesDone || (filesDone == progress_.filesDone && fileFraction < progress_.fileFraction))
        return false;
    progress_.filesDone = filesDone;
    progress_.fileFraction = fileFraction;
    return true;
}

void BatchRun::report(int filesDone, double fileFraction)
{
    if (advance(filesDone, fileFraction))
        view_.showProgress(progress_);
}

void BatchRun::tick()
{
    if (!paused_) {
        const std::chrono::duration<double> working = std::chrono::steady_clock::now() - started_ - pausedFor_;
        estimate_.update(working.count(), work_.fraction(progress_));
        progress_.secondsLeft = estimate_.secondsLeft();
    }
    view_.showProgress(progress_);
}

void BatchRun::pause(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    const auto now = std::chrono::steady_clock::now();
    if (paused)
        pausedSince_ = now;
    else
        pausedFor_ += now - pausedSince_;
    encoderCleanup_.setHeld(paused);
    if (encoder_ && encoder_->running())
        platform::holdProcessGroup(encoder_->processId(), paused);
}

void BatchRun::finish()
{
    ticker_->stop();
    lengths_.reset();
    stopThumbnail();
    view_.runEnded();
    view_.onCancelRequest = nullptr;
    view_.onStopRequest = nullptr;
    view_.onPauseRequest = nullptr;
    picturesCleanup_ = {};
    pictures_ = {};
}

} // namespace convert
