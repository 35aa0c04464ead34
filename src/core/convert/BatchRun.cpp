#include "core/convert/BatchRun.h"

#include "core/convert/CommandLine.h"
#include "core/convert/EncoderOutput.h"
#include "core/convert/JpegPicture.h"
#include "core/convert/MediaLengths.h"
#include "core/convert/OutputNames.h"
#include "core/platform/Error.h"
#include "core/platform/Process.h"
#include "core/platform/Translate.h"
#include "core/platform/UserFolders.h"

#include <QTimer>

#include <algorithm>

namespace convert {

namespace {

// A run that cannot begin, with the message that says why.
class RunRefused : public platform::AppError {
public:
    using AppError::AppError;
};

} // namespace

std::string unsupportedFilesMessage(const std::vector<std::string>& failedPaths)
{
    std::string text = platform::translated("BatchRun", kUnsupportedFilesMessage);
    if (failedPaths.empty())
        return text;
    text += "\n\n" + platform::translated("BatchRun", "変換できなかったファイル:");
    const std::size_t named = std::min(failedPaths.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i)
        text += "\n" + failedPaths[i];
    if (failedPaths.size() > named)
        text += "\n" + platform::withArgs(platform::translated("BatchRun", "ほか %1 ファイル"),
                                           {std::to_string(failedPaths.size() - named)});
    return text;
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
    std::string output;
    platform::TemporaryFolder passFolder; // two passes only; removed with the file's work
    bool handOff = false;                 // the result is worth handing to the library
    bool silentOutput = false;            // the output is a first pass's, without sound
    std::vector<std::string> reasonLines;
};

BatchRun::BatchRun(BatchHost host, RunView& view) : host_(std::move(host)), view_(view), ticker_(std::make_unique<QTimer>())
{
    if (!host_.state)
        host_.state = &ownState_;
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
    view_.runStarted(fileCount_);
    started_ = std::chrono::steady_clock::now();
    ticker_->start();
    try {
        convertAll();
    } catch (const RunRefused& refusal) {
        view_.showMessage(refusal.what());
    } catch (...) {
        view_.showMessage(platform::translated("BatchRun", kUnexpectedErrorMessage));
    }
    finish();
}

void BatchRun::cancel()
{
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
    OutputNames names(host_.entries);
    // The session's private runtime folder where there is one; else the temporary folder.
    pictures_ = platform::TemporaryFolder(platform::runtimeFolder(), "velmora-run-");
    if (!pictures_.made())
        pictures_ = platform::TemporaryFolder(platform::temporaryFolder(), "velmora-run-");
    for (int index = 0; index < fileCount_ && !stopped_; ++index)
        if (convertFile(index, names) == PassEnd::EndRun)
            return; // the encoder cannot be started: the run ends without a word
    if (!stopped_)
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
    file.output = names.choose(file.input, host_.settings().destinationFolder);
    PassEnd end = PassEnd::Converted;
    // A pass that fails or is cancelled ends the file: a second pass could only fail on its log.
    for (int pass = 1; pass <= passes_ && end == PassEnd::Converted; ++pass)
        end = convertPass(file, pass);
    // Cancelled before its last pass, the file holds a first pass's picture without sound: no result.
    if (end == PassEnd::Cancelled && file.silentOutput)
        platform::deleteFile(file.output);
    if (end != PassEnd::EndRun)
        finishFile(file, end);
    return end;
}

BatchRun::PassEnd BatchRun::convertPass(FileWork& file, int pass)
{
    ++passSerial_;
    host_.state->CurrentInputPath = file.input;
    host_.state->CurrentOutputPath = file.output;
    view_.passStarted({file.index, fileCount_, pass, passes_, file.input, file.output});
    view_.showPicture({});
    progress_.speed.reset();
    report(file.index, double(pass - 1) / passes_);

    if (cancelPending_) {
        cancelPending_ = false;
        return PassEnd::Cancelled;
    }
    // A FIFO, socket, device or folder (or a file gone since it was listed) is nothing to convert, and
    // reading a FIFO could block for good.
    if (!platform::isRegularFile(file.input))
        return PassEnd::Failed;
    if (passes_ == 2 && pass == 1) {
        file.passFolder = platform::TemporaryFolder(platform::temporaryFolder(), "velmora-pass-");
        if (!file.passFolder.made()) {
            file.reasonLines = {"no private folder for the two-pass statistics could be made"};
            return PassEnd::Failed;
        }
    }
    const CommandLine command = BuildEncoderCommandLine(file.input, file.output, pass, host_.settings());
    thumbnailConsidered_ = false;
    const PassEnd end = runEncoder(command, file, pass);
    stopThumbnail();
    return end;
}

BatchRun::PassEnd BatchRun::runEncoder(const CommandLine& command, FileWork& file, int pass)
{
    EncoderOutput said;
    QTimer thumbnailWait;
    thumbnailWait.setSingleShot(true);
    QObject::connect(&thumbnailWait, &QTimer::timeout, &thumbnailWait, [&] { considerThumbnail(file.input, said, true); });
    platform::ChildProcess encoder;
    encoder.onStandardOutput = [&](std::string_view chunk) {
        said.addProgress(chunk);
        progress_.speed = said.speed();
        if (const auto done = said.fractionDone())
            advance(file.index, (pass - 1 + *done) / passes_); // shown at the next tick
    };
    encoder.onStandardError = [&](std::string_view chunk) {
        said.addMessages(chunk);
        if (const auto length = said.durationMicroseconds())
            work_.setLength(file.index, double(*length) / 1e6);
        considerThumbnail(file.input, said, false);
    };
    platform::StartOptions options;
    options.captureOutput = true;
    if (file.passFolder.made())
        options.environment.emplace_back(kPassFolderVariable, file.passFolder.path());

    const std::string program = platform::findProgram(command.program, host_.programFolder);
    if (program.empty() || !encoder.start(program, command.arguments, options))
        return PassEnd::EndRun;
    keepOutput_ = true;
    encoderStopped_ = false;
    file.silentOutput = pass < passes_;
    encoder_ = &encoder;
    host_.state->EncoderProcess.processId = encoder.processId();
    thumbnailWait.start(kThumbnailWait);
    encoder.waitProcessingEvents(kEncoderPoll);
    encoder_ = nullptr;
    host_.state->EncoderProcess = {}; // a late cancel must not reach a process that has since taken this id
    said.finish();

    const bool lastPass = pass == passes_;
    if (!keepOutput_) {
        platform::deleteFile(file.output); // a cancel failed: the result is not wanted
        return PassEnd::Cancelled;
    }
    if (encoderStopped_) {
        file.handOff = lastPass; // the user cancelled and keeps what was written
        return PassEnd::Cancelled;
    }
    if (!encoder.succeeded()) {
        file.reasonLines = said.reasonLines();
        return PassEnd::Failed;
    }
    file.handOff = lastPass;
    return PassEnd::Converted;
}

// The thumbnail run starts beside the encoder once the encoder has told the input's length, and only when
// the input reaches the picture's moment (before it there is nothing to take, and the run would only take
// time from the encoder); at once when the length is unknown, after kThumbnailWait when nothing is told.
void BatchRun::considerThumbnail(const std::string& inputPath, const EncoderOutput& said, bool waitedLongEnough)
{
    if (thumbnailConsidered_ || (!said.durationTold() && !waitedLongEnough))
        return;
    thumbnailConsidered_ = true;
    const auto length = said.durationMicroseconds();
    constexpr std::int64_t moment = std::int64_t(kThumbnailSecond) * 1'000'000;
    if (!length || *length > moment) {
        try {
            startThumbnail(inputPath);
        } catch (...) {
            // The picture is a courtesy: a run that cannot make it goes on without it.
        }
    }
}

void BatchRun::startThumbnail(const std::string& inputPath)
{
    if (!pictures_.made())
        return;
    platform::deleteFile(thumbnailPath(pictures_.path()));
    const CommandLine line = BuildThumbnailParameters(inputPath, pictures_.path());
    const std::string program = platform::findProgram(line.program, host_.programFolder);
    auto run = std::make_unique<platform::ChildProcess>();
    run->onFinished = [this, serial = passSerial_] { showThumbnail(serial); };
    if (!program.empty() && run->start(program, line.arguments))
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
    const FileOutcome outcome = end == PassEnd::Converted ? FileOutcome::Converted
                                : end == PassEnd::Failed  ? FileOutcome::Failed
                                                          : FileOutcome::Cancelled;
    results_.push_back({file.index, file.input, file.output, outcome, file.reasonLines});
    view_.fileFinished(results_.back());
    if (file.handOff && host_.registerWithLibrary())
        handToLibrary(file.output);
    report(file.index + 1, 0.0);
}

void BatchRun::handToLibrary(const std::string& outputPath)
{
    platform::startDetached(platform::findProgram(kLibraryProgram, host_.programFolder), {outputPath});
}

void BatchRun::reportEnd()
{
    std::vector<std::string> failed;
    for (const auto& result : results_)
        if (result.outcome == FileOutcome::Failed)
            failed.push_back(result.inputPath);
    if (!failed.empty())
        view_.showMessage(unsupportedFilesMessage(failed));
    view_.beep();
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
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    estimate_.update(elapsed.count(), work_.fraction(progress_));
    progress_.secondsLeft = estimate_.secondsLeft();
    view_.showProgress(progress_);
}

void BatchRun::finish()
{
    ticker_->stop();
    lengths_.reset();
    stopThumbnail();
    view_.runEnded();
    view_.onCancelRequest = nullptr;
    host_.state->EncoderProcess = {};
    pictures_ = {};
}

} // namespace convert
