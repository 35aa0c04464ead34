#include "core/convert/BatchRun.h"

#include "core/convert/CommandLine.h"
#include "core/convert/EncodePlan.h"
#include "core/convert/EncoderPass.h"
#include "core/convert/FinishedResults.h"
#include "core/convert/LibraryHandOff.h"
#include "core/convert/MediaLengths.h"
#include "core/convert/MediaProbe.h"
#include "core/convert/OutputClaim.h"
#include "core/convert/OutputNames.h"
#include "core/convert/ResultCheck.h"
#include "core/convert/SourceRecord.h"
#include "core/convert/ThumbnailRun.h"
#include "core/platform/Error.h"
#include "core/platform/InputFile.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"
#include "core/platform/UserFolders.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace convert {

namespace {

// A run that cannot begin, with the message that says why.
class RunRefused : public platform::AppError {
public:
    using AppError::AppError;
};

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
    std::optional<SourceIdentity> identity; // the input's, taken when it was opened
    std::optional<SourceRecord> record;     // the run's probe of that very file
    int pass = 1;
    std::string output;                   // the name the result is meant to get; its final name later
    std::string leftAlone;                // a file under that name that is not the input's result, kept
    TemporaryOutput writing;              // what the encoder writes until the result is verified
    platform::TemporaryFolder passFolder; // two passes only; removed with the file's work
    // Both go with a program that a third stop signal ends at once.
    platform::EndAtOnceCleanup writingCleanup, passFolderCleanup;
    bool silentOutput = false;            // the output is a first pass's, without sound
    ExpectedResult expected;              // what the last pass's output must be
    std::string reason;
    std::vector<std::string> reasonLines;
    std::vector<Notice> notices;
    int damagedFrames = 0;                // the most any pass's decoder found
    std::string registeredAs;
    bool awaitingProbe = false;
};

BatchRun::BatchRun(BatchHost host, RunView& view) : host_(std::move(host)), view_(view)
{
    ticker_.setInterval(host_.tick);
    QObject::connect(&ticker_, &QTimer::timeout, &ticker_, [this] { tick(); });
    thumbnailWait_.setSingleShot(true);
    QObject::connect(&thumbnailWait_, &QTimer::timeout, &thumbnailWait_, [this] {
        if (thumbnail_)
            thumbnail_->consider(std::nullopt);
    });
    nameRetry_.setSingleShot(true);
    QObject::connect(&nameRetry_, &QTimer::timeout, &nameRetry_, [this] { guarded([this] { tryNaming(); }); });
}

BatchRun::~BatchRun() = default;

void BatchRun::start()
{
    if (started_)
        return;
    started_ = true;
    fileCount_ = int(host_.entries.size());
    if (fileCount_ == 0) {
        finished_ = true; // nothing to convert, nothing to say
        return announceFinished();
    }
    progress_.fileCount = fileCount_;
    work_ = RunWork(fileCount_);
    lengths_ = std::make_unique<MediaLengths>(host_.entries, host_.programFolder);
    lengths_->onLength = [this](int file, double seconds) { work_.setLength(file, seconds); };
    lengths_->onProbed = [this](int file) {
        if (file_ && file_->index == file && file_->awaitingProbe) {
            file_->awaitingProbe = false;
            later([this] { beginFile(); });
        }
    };
    view_.runStarted(fileCount_);
    startedAt_ = host_.clock();
    log_ = RunLog(host_.logFolder, host_.programName);
    ticker_.start();
    lengths_->start(0);
    later([this] { begin(); });
}

void BatchRun::cancel()
{
    if (!running())
        return;
    pause(false); // a held encoder cannot hear the request to stop
    if (!encoder_ || !encoder_->running()) {
        cancelPending_ = true;
        return;
    }
    if (encoder_->cancel())
        return;
    // It has ended meanwhile, and its result is not wanted.
    keepOutput_ = false;
    view_.showMessage(platform::translated("BatchRun", kCancelFailedMessage));
}

void BatchRun::stop()
{
    if (!running())
        return;
    stopped_ = true;
    pause(false);
    if (encoder_ && encoder_->running())
        encoder_->stop();
    if (library_)
        library_->stop();
    // A file waiting for its probe has not begun: the run ends before it.
    if (file_ && file_->awaitingProbe) {
        file_.reset();
        later([this] { nextFile(); });
    }
}

void BatchRun::pause(bool paused)
{
    if (paused == paused_ || !running())
        return;
    paused_ = paused;
    const auto now = host_.clock();
    if (paused)
        pausedSince_ = now;
    else
        pausedFor_ += now - pausedSince_;
    if (encoder_)
        encoder_->hold(paused);
    if (!paused && waitingToStart_) {
        waitingToStart_ = false;
        later([this] { launchPass(); });
    }
}

void BatchRun::begin()
{
    const EncodingSettings& settings = host_.settings;
    passes_ = settings.passCount();
    prepareDestination(settings.destinationFolder);
    // What runs that died left goes (half-written outputs, statistics, thumbnails); what running
    // converters hold stays.
    sweepAbandonedOutputs(settings.destinationFolder);
    platform::sweepAbandonedFolders(platform::temporaryFolder(), kPassFolderPrefix);
    platform::sweepAbandonedFolders(platform::temporaryFolder(), kPictureFolderPrefix);
    platform::sweepAbandonedFolders(platform::runtimeFolder(), kPictureFolderPrefix);
    log_.settings(settings, registering(), fileCount_);
    names_ = std::make_unique<OutputNames>(host_.entries);
    if (host_.skipExisting)
        finishedResults_ = std::make_unique<FinishedResults>(settings.destinationFolder);
    // The session's private runtime folder where there is one; else the temporary folder.
    pictures_ = platform::TemporaryFolder(platform::runtimeFolder(), kPictureFolderPrefix);
    if (!pictures_.made())
        pictures_ = platform::TemporaryFolder(platform::temporaryFolder(), kPictureFolderPrefix);
    if (pictures_.made())
        picturesCleanup_ = platform::EndAtOnceCleanup::removing(pictures_.path());
    thumbnail_ = std::make_unique<ThumbnailRun>(host_.programFolder, pictures_.path());
    thumbnail_->onPicture = [this](const Picture& picture) { view_.showPicture(picture); };
    nextFile();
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

void BatchRun::nextFile()
{
    file_.reset();
    if (stopped_ || next_ >= fileCount_) {
        ended_ = runEnd();
        log_.end(*ended_);
        view_.showEnd(*ended_);
        return finishRun();
    }
    file_ = std::make_unique<FileWork>();
    file_->index = next_++;
    file_->input = host_.entries.at(std::size_t(file_->index));
    file_->source = platform::InputFile(file_->input);
    if (file_->source.opened())
        file_->identity = identityOf(file_->input, file_->source.state());
    // The probe of this file comes first: its record is what the file is judged and handed on by.
    if (!lengths_->probed(file_->index)) {
        file_->awaitingProbe = true;
        return;
    }
    beginFile();
}

void BatchRun::beginFile()
{
    FileWork& file = *file_;
    // A file replaced since its probe, even by one of the same size and time, is probed by the adapter.
    file.record = recordOfOpened(lengths_->takeRecord(file.index), file.source);
    file.expected = expectedResult(file.record);
    if (skipFinished())
        return;
    file.output = names_->choose(file.input, host_.settings.destinationFolder);
    file.writing = TemporaryOutput(file.output);
    if (file.writing.made())
        file.writingCleanup = platform::EndAtOnceCleanup::removing(file.writing.path());
    file.pass = 1;
    startPass();
}

// A resumed run leaves alone an input whose own whole result is there, and hands that result to the
// library again, which lists each file once: a result whose hand-off was refused gets in now.
bool BatchRun::skipFinished()
{
    FileWork& file = *file_;
    if (!finishedResults_ || !file.identity)
        return false;
    const std::string result = finishedResults_->resultOf(*file.identity, file.expected.seconds);
    if (result.empty())
        return false;
    file.output = result;
    names_->remember(result);
    if (!registering()) {
        finishFile(PassEnd::Converted, FileOutcome::Skipped);
        return true;
    }
    handOver(FileOutcome::Skipped);
    return true;
}

// Checks that fail a pass before its encoder starts; nothing when it may start.
std::optional<std::string> BatchRun::passProblem(int pass)
{
    FileWork& file = *file_;
    // A FIFO, socket, device or folder (or a file gone since it was listed) is nothing to convert, and
    // reading a FIFO could block for good.
    if (!file.source.opened())
        return reasonText(inputProblemReason(file.source.problem()));
    if (platform::extractFileName(file.output).size() > platform::nameLimit(platform::extractFileDir(file.output)))
        return reasonText(kReasonNameTooLong);
    if (!file.writing.made())
        return writeFailureReason(file.writing.error());
    // A name lock that cannot serve would fail the file only once its encode is done.
    if (pass == 1)
        if (std::string problem = nameLockProblem(platform::extractFileDir(file.output)); !problem.empty())
            return problem;
    if (passes_ == 2 && pass == 1) {
        file.passFolder = platform::TemporaryFolder(platform::temporaryFolder(), kPassFolderPrefix);
        if (!file.passFolder.made()) {
            file.reasonLines = {"no private folder for the two-pass statistics could be made"};
            return reasonText(kReasonEncoderFailed);
        }
        file.passFolderCleanup = platform::EndAtOnceCleanup::removing(file.passFolder.path());
    }
    return std::nullopt;
}

void BatchRun::startPass()
{
    FileWork& file = *file_;
    view_.passStarted({file.index, fileCount_, file.pass, passes_, file.input, file.output, file.writing.path()});
    view_.showPicture({});
    progress_.speed.reset();
    report(file.index, double(file.pass - 1) / passes_);
    launchPass();
}

void BatchRun::launchPass()
{
    FileWork& file = *file_;
    // A held run starts no pass until it goes on; a cancel or a stop lets it go on, and is heard here.
    if (paused_) {
        waitingToStart_ = true;
        return;
    }
    if (stopped_)
        return settle(PassEnd::Stopped);
    if (cancelPending_) {
        cancelPending_ = false;
        return settle(PassEnd::Cancelled);
    }
    if (auto problem = passProblem(file.pass))
        return settle(fail(std::move(*problem)));

    const CommandLine command = BuildEncoderCommandLine(file.input, file.output, file.pass, host_.settings);
    const std::string program = platform::findProgram(command.program, host_.programFolder);
    if (program.empty()) {
        endedEarly_ = encoderMissingMessage(host_.programFolder);
        return settle(PassEnd::EndRun);
    }
    // The command line stays as built; only the file it writes is the temporary one until the end.
    EncoderPass::Request request{program, command.arguments, &file.source, file.passFolder.path(), std::nullopt, host_.stallLimit};
    request.arguments.back() = file.writing.path();
    // What the lengths learned of this file, so that the encoder does not probe it again; the second pass
    // reads what the first kept.
    if (file.pass == 1 && file.record)
        request.record = writeSourceRecord(*file.record);

    keepOutput_ = true;
    file.silentOutput = file.pass < passes_;
    encoder_ = std::make_unique<EncoderPass>();
    encoder_->onProgress = [this] {
        const EncoderOutput& said = encoder_->said();
        progress_.speed = said.speed();
        if (const auto done = said.fractionDone(file_->expected.seconds))
            advance(file_->index, (file_->pass - 1 + *done) / passes_); // shown at the next tick
    };
    encoder_->onMessages = [this] {
        // Without the run's probe of the file, the adapter's tells what the pass writes.
        const EncoderOutput& said = encoder_->said();
        if (file_->record || !said.lengthTold())
            return;
        file_->expected = {said.probedSeconds(), said.keptSound().has_value()};
        if (file_->expected.seconds)
            work_.setLength(file_->index, *file_->expected.seconds);
        thumbnail_->consider(file_->expected.seconds);
    };
    encoder_->onEnded = [this](EncoderEnd end) { later([this, end] { passEnded(end); }); };
    thumbnail_->newPass(&file.source);
    if (file.record)
        thumbnail_->consider(file.expected.seconds);
    else
        thumbnailWait_.start(kThumbnailWait);
    encoder_->start(std::move(request));
}

BatchRun::PassEnd BatchRun::passOutcome(EncoderEnd ended)
{
    FileWork& file = *file_;
    const EncoderOutput& said = encoder_->said();
    file.notices.insert(file.notices.end(), said.notices().begin(), said.notices().end());
    file.damagedFrames = std::max(file.damagedFrames, said.damagedFrames()); // each pass reads the whole input
    switch (ended) {
    case EncoderEnd::NotStarted:
        endedEarly_ = platform::withArgs(platform::translated("BatchRun", "%1 を起動できませんでした: %2"),
                                         {kEncoderProgram, encoder_->program() + " (" + std::strerror(encoder_->startError()) + ")"});
        return PassEnd::EndRun;
    case EncoderEnd::Stopped:
        return PassEnd::Stopped;
    case EncoderEnd::Stalled:
        file.reasonLines = said.reasonLines();
        return fail(stalledReason(host_.stallLimit));
    case EncoderEnd::Cancelled:
        return stopped_ ? PassEnd::Stopped : PassEnd::Cancelled;
    case EncoderEnd::Failed:
        if (stopped_)
            return PassEnd::Stopped;
        file.reasonLines = said.reasonLines();
        return fail(encoderFailureReason(said, file.input, file.writing.path()));
    case EncoderEnd::Succeeded:
        if (stopped_)
            return PassEnd::Stopped;
        if (!keepOutput_)
            return PassEnd::Cancelled; // a failed cancel leaves a result nobody wants
        file.reasonLines = said.reasonLines(); // explains a result that turns out short or broken
        return PassEnd::Converted;
    }
    return PassEnd::Failed;
}

void BatchRun::passEnded(EncoderEnd ended)
{
    thumbnailWait_.stop();
    thumbnail_->endPass();
    const PassEnd end = passOutcome(ended);
    if (end == PassEnd::Converted && file_->pass < passes_) {
        ++file_->pass;
        return startPass();
    }
    settle(end);
}

BatchRun::PassEnd BatchRun::fail(std::string reason)
{
    file_->reason = std::move(reason);
    return PassEnd::Failed;
}

// Only a verified result takes its name (replacing only an earlier result of the same input); a cancelled
// part that is whole is kept under a part's name, where it cannot pass for a result; anything else goes.
void BatchRun::settle(PassEnd end)
{
    FileWork& file = *file_;
    if (end == PassEnd::EndRun)
        return finishRun(); // the encoder cannot be started: the run ends, endedEarly() says why
    if (end == PassEnd::Converted) {
        if (auto shortfall = resultShortfall(file.writing.path(), file.expected))
            end = fail(std::move(*shortfall));
        else {
            namingSince_ = host_.clock();
            return tryNaming();
        }
    } else if (end == PassEnd::Cancelled && !file.silentOutput && keepOutput_ && isCompleteMp4(file.writing.path())) {
        keepPart();
    }
    named(end);
}

// Names the result under the destination's name lock, trying again every step while another converter
// holds it; a stop or a cancel ends the wait, and so does a lock never let go.
void BatchRun::tryNaming()
{
    FileWork& file = *file_;
    const Naming naming = file.writing.nameAs(file.output, file.identity, TemporaryOutput::Replace::EarlierResult,
                                              [this](const std::string& path) { return names_->taken(path); });
    if (naming.named()) {
        if (naming.path != file.output)
            file.leftAlone = file.output; // not this input's result: it keeps its name, the result takes the next
        file.output = naming.path;
        return named(PassEnd::Converted);
    }
    if (!naming.busy)
        return named(fail(naming.failure));
    if (stopped_)
        return named(PassEnd::Stopped);
    if (cancelPending_) {
        cancelPending_ = false; // the cancel was this file's
        return named(PassEnd::Cancelled);
    }
    if (host_.clock() - namingSince_ >= kNameLockLimit)
        return named(fail(nameLockHeldTooLong(platform::extractFileDir(file.output), kNameLockLimit)));
    nameRetry_.start(kNameLockStep);
}

// A part says so in its name ("clip.part.mp4") and carries no result tag; one that cannot lose its tag
// goes, and so does one whose name must wait for another converter's lock.
void BatchRun::keepPart()
{
    FileWork& file = *file_;
    removeSourceTag(file.writing.path());
    if (sourceOfResult(file.writing.path()))
        return;
    const Naming naming = file.writing.nameAs(partPath(file.output), std::nullopt, TemporaryOutput::Replace::Never,
                                              [this](const std::string& path) { return names_->taken(path); });
    if (naming.named())
        file.output = naming.path;
}

void BatchRun::named(PassEnd end)
{
    FileWork& file = *file_;
    names_->remember(file.output);
    file.writing.discard();
    if (end == PassEnd::Cancelled && file.reason.empty())
        file.reason = reasonText(kReasonCancelled);
    if (end == PassEnd::Stopped)
        file.reason = reasonText(kReasonStopped);
    // Only a verified result reaches the library; a refusal is the file's failure.
    if (end == PassEnd::Converted && registering())
        return handOver(FileOutcome::Converted);
    finishFile(end);
}

void BatchRun::handOver(FileOutcome outcome)
{
    library_ = std::make_unique<LibraryHandOff>(host_.programFolder);
    library_->onDone = [this, outcome](const HandOff& handOff) {
        later([this, outcome, handOff] {
            library_.reset();
            if (!handOff.taken) {
                file_->reason = handOff.refusal;
                // A stopped hand-off leaves the result, unregistered.
                return finishFile(stopped_ ? PassEnd::Stopped : PassEnd::Failed);
            }
            file_->registeredAs = handOff.registeredAs;
            if (!handOff.registeredAs.empty())
                libraryFolder_ = platform::extractFileDir(handOff.registeredAs);
            finishFile(PassEnd::Converted, outcome);
        });
    };
    library_->start(file_->output);
}

void BatchRun::finishFile(PassEnd end, FileOutcome done)
{
    FileWork& file = *file_;
    const FileOutcome outcome = end == PassEnd::Converted ? done
                                : end == PassEnd::Failed  ? FileOutcome::Failed
                                : end == PassEnd::Stopped ? FileOutcome::Stopped
                                                          : FileOutcome::Cancelled;
    if (end == PassEnd::Converted)
        file.reasonLines.clear();
    else
        file.damagedFrames = 0; // frames are patched or missing only in a result there is
    results_.push_back({file.index, file.input, file.output, outcome, file.reason, file.reasonLines, file.notices, file.registeredAs,
                        outcome == FileOutcome::Converted ? file.leftAlone : std::string(), file.damagedFrames});
    log_.file(results_.back(), fileCount_);
    view_.fileFinished(results_.back());
    report(file.index + 1, 0.0);
    later([this] { nextFile(); });
}

// The message says what it always said; the log keeps the cause and how far the run came.
void BatchRun::endUnexpectedly(const std::string& cause)
{
    log_.unexpectedError(cause);
    RunEnd end = runEnd();
    log_.end(end);
    view_.showMessage(platform::translated("BatchRun", kUnexpectedErrorMessage));
}

RunEnd BatchRun::runEnd() const
{
    RunEnd end;
    end.results = results_;
    end.fileCount = fileCount_;
    end.stopped = stopped_;
    end.library = registering();
    end.libraryFolder = libraryFolder_;
    end.destinationFolder = host_.settings.destinationFolder;
    end.logPath = log_.path();
    end.logProblem = log_.problem();
    return end;
}

void BatchRun::finishRun()
{
    if (finished_)
        return;
    finished_ = true;
    ticker_.stop();
    thumbnailWait_.stop();
    nameRetry_.stop();
    lengths_.reset();
    thumbnail_.reset();
    file_.reset();
    view_.runEnded();
    picturesCleanup_ = {};
    pictures_ = {};
    announceFinished();
}

// A copy of the owner's handler, from the event loop: the owner may let the run go in it.
void BatchRun::announceFinished()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [finished = onFinished] {
        if (finished)
            finished();
    });
}

// A step that throws ends the run: a run that cannot begin says why; anything else is unexpected.
void BatchRun::guarded(const std::function<void()>& step)
{
    if (finished_)
        return;
    try {
        step();
    } catch (const RunRefused& refusal) {
        view_.showMessage(refusal.what());
        finishRun();
    } catch (const std::exception& error) {
        endUnexpectedly(error.what());
        finishRun();
    } catch (...) {
        endUnexpectedly("?");
        finishRun();
    }
}

// Each step starts from the event loop: what ended the last one (a process's handler) is out of the way,
// and a long list never deepens the stack.
void BatchRun::later(std::function<void()> step)
{
    QTimer::singleShot(0, &events_, [this, step = std::move(step)] { guarded(step); });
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

double BatchRun::workingSeconds() const
{
    return std::chrono::duration<double>(host_.clock() - startedAt_ - pausedFor_).count();
}

void BatchRun::tick()
{
    if (!paused_) {
        estimate_.update(workingSeconds(), work_.fraction(progress_));
        progress_.secondsLeft = estimate_.secondsLeft();
    }
    view_.showProgress(progress_);
}

} // namespace convert
