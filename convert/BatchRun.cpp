#include "convert/BatchRun.h"

#include "controls/Dxfprogressbar.h"
#include "convert/CommandLine.h"
#include "convert/JpegPicture.h"
#include "convert/Progresswindow1.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/Text.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QPixmap>
#include <QThread>
#include <QTimer>

BatchRun::BatchRun(BatchHost host) : host_(std::move(host)) {}

BatchRun::~BatchRun() = default;

void BatchRun::Execute()
{
    const int count = host_.entryCount();
    if (count == 0)
        return;
    unsupported_ = false;

    form_ = new TProgressForm1(*host_.state, host_.window);
    form_->ProgressBar1->SetMax(count);
    form_->ProgressBar1->SetPosition(0);
    form_->show();
    form_->Timer1->start();
    host_.window->setEnabled(false);
    form_->setEnabled(true); // a window of its own: the cancel button works while its owner is disabled

    try {
        ConvertAll();
    } catch (...) {
        platform::showMessage(kUnexpectedErrorMessage);
    }
    Finish();
}

void BatchRun::ConvertAll()
{
    const EncodingSettings settings = host_.settings();
    const int passes = settings.twoPasses ? 2 : 1;
    platform::forceDirectories(settings.destinationFolder);
    // The count is read again before every file.
    for (int index = 0; index < host_.entryCount(); ++index) {
        // The two passes of one output share a private folder for the encoder's statistics.
        passFolder_.reset(passes == 2 ? new QTemporaryDir(QDir::tempPath() + QStringLiteral("/velmora-XXXXXX")) : nullptr);
        for (int pass = 1; pass <= passes; ++pass) {
            if (ConvertPass(index, pass, passes) == PassEnd::EndRun)
                return; // the encoder cannot be started: the run ends without a word
        }
    }
    if (unsupported_)
        platform::showMessage(kUnsupportedFilesMessage);
    platform::shell().beep();
}

BatchRun::PassEnd BatchRun::ConvertPass(int index, int pass, int passes)
{
    RunState& state = *host_.state;
    state.CurrentInputPath = host_.entry(index);
    const EncodingSettings settings = host_.settings();
    state.CurrentOutputPath = MakeOutputPath(state.CurrentInputPath, settings.destinationFolder);
    form_->ProgressBar1->SetPosition(index);
    form_->ShowNames(state.CurrentInputPath, state.CurrentOutputPath);
    const CommandLine command = BuildEncoderCommandLine(state.CurrentInputPath, state.CurrentOutputPath, pass, settings);

    try {
        return RunProtectedSteps(command, pass, passes);
    } catch (const std::exception&) {
        // An input this pass cannot handle: noted for the end of the run, and the run goes on.
        unsupported_ = true;
        return PassEnd::Next;
    }
}

BatchRun::PassEnd BatchRun::RunProtectedSteps(const CommandLine& command, int pass, int passes)
{
    const RunState& state = *host_.state;
    // Writing the output would destroy the input it is made from.
    if (platform::sameFile(state.CurrentInputPath, state.CurrentOutputPath))
        throw platform::AppError("the output is the input itself");

    form_->Image1->clear();
    const CommandLine thumbnail = BuildThumbnailParameters(state.CurrentInputPath, host_.programFolder);
    platform::startDetached(platform::findProgram(thumbnail.program, host_.programFolder), thumbnail.arguments);
    QThread::msleep(static_cast<unsigned long>(kThumbnailPause.count())); // the thumbnail's one second; no events meanwhile
    ShowThumbnail();

    if (RunEncoder(command) == PassEnd::EndRun)
        return PassEnd::EndRun;
    if (form_->KeepMark() == 0)
        platform::deleteFile(state.CurrentOutputPath); // a cancel failed: the result is not wanted
    HandOff(pass, passes);
    return PassEnd::Next;
}

void BatchRun::ShowThumbnail()
{
    const std::string path = ThumbnailPath(host_.programFolder);
    if (!platform::fileExists(path))
        return;
    QImage picture;
    try {
        picture = LoadJpegPicture(path);
    } catch (...) {
        // Removed even when broken: the encoder never replaces an existing thumbnail, so a broken one
        // left behind would spoil every later pass.
        platform::deleteFile(path);
        throw;
    }
    platform::deleteFile(path);
    form_->Image1->setPixmap(QPixmap::fromImage(picture));
}

BatchRun::PassEnd BatchRun::RunEncoder(const CommandLine& command)
{
    RunState& state = *host_.state;
    form_->PrepareForEncoder();

    platform::ChildProcess encoder;
    const std::string program = platform::findProgram(command.program, host_.programFolder);
    platform::StartOptions options;
    if (passFolder_)
        options.environment = {{"VELMORA_PASS_FOLDER", platform::ss(passFolder_->path())}};
    if (program.empty() || !encoder.start(program, command.arguments, options))
        return PassEnd::EndRun;
    state.EncoderProcess.processId = encoder.processId();
    encoder.waitProcessingEvents(kEncoderPoll);
    state.EncoderProcess = {}; // a late cancel must not reach a process that has since taken this id

    // A failed encoder leaves a broken or missing result: tell the user to check, unless we stopped it.
    if (!encoder.succeeded() && !form_->EncoderStopped())
        unsupported_ = true;
    return PassEnd::Next;
}

void BatchRun::HandOff(int pass, int passes)
{
    if (!host_.registerWithLibrary() || (passes == 2 && pass != 2))
        return;
    platform::startDetached(platform::findProgram(kLibraryProgram, host_.programFolder), {host_.state->CurrentOutputPath});
}

void BatchRun::Finish()
{
    passFolder_.reset();
    form_->Timer1->stop();
    form_->deleteLater(); // after the events already queued for it
    form_ = nullptr;
    host_.state->EncoderProcess = {};
    host_.window->setEnabled(true);
}
