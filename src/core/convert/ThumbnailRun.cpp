/*
 * Runs a separate thumbnail program at most once per pass against the input the run opened, and
 * hands the decoded picture to onPicture. newPass ends the previous pass and notes the new input.
 * consider decides, once per pass, whether to start. finished loads, hands on and deletes the
 * picture, and endPass kills a run that has not finished and removes any picture left. The child
 * gets the open input's descriptor through the hand-off options.
 */
#include "core/convert/ThumbnailRun.h"

#include "core/convert/AdapterHandOff.h"
#include "core/convert/CommandLine.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"

namespace convert {

ThumbnailRun::ThumbnailRun(std::string programFolder, std::string pictureFolder)
    : programFolder_(std::move(programFolder)), pictureFolder_(std::move(pictureFolder))
{
}

ThumbnailRun::~ThumbnailRun() { endPass(); }

void ThumbnailRun::newPass(const platform::InputFile* input)
{
    endPass();
    input_ = input;
    considered_ = false;
}

void ThumbnailRun::consider(std::optional<double> seconds)
{
    // Only the first call after newPass counts, and nothing happens before an input is set.
    if (considered_ || !input_)
        return;
    considered_ = true;
    // An unknown length starts the run at once; a known one must go past kThumbnailSecond.
    if (!seconds || *seconds > kThumbnailSecond)
        start();
}

void ThumbnailRun::start()
{
    if (pictureFolder_.empty())
        return;
    // Removes an earlier picture, which could otherwise be taken for this run's picture.
    platform::deleteFile(thumbnailPath(pictureFolder_));
    const CommandLine line = BuildThumbnailParameters(input_->path(), pictureFolder_);
    const std::string program = platform::findProgram(line.program, programFolder_);
    auto run = std::make_unique<platform::ChildProcess>();
    run->onFinished = [this] { finished(); };
    InputHandOff handed;
    handed.descriptor = input_->descriptor();
    const platform::StartOptions options = handOffOptions(handed);
    // When the program is not found or does not start, run_ stays empty: this pass gets no picture
    // and nothing fails.
    if (!program.empty() && run->start(program, line.arguments, options))
        run_ = std::move(run);
}

void ThumbnailRun::finished()
{
    const std::string path = thumbnailPath(pictureFolder_);
    try {
        if (platform::fileExists(path) && onPicture)
            onPicture(loadJpegPicture(path));
    } catch (...) {
        // A picture that cannot be read is not shown; the encoder alone says whether the input converts.
    }
    platform::deleteFile(path);
    // finished runs inside run_'s onFinished callback, so the process object goes to releaseLater
    // instead of being destroyed here.
    platform::releaseLater(std::move(run_));
}

void ThumbnailRun::endPass()
{
    if (run_) {
        // Cleared before the kill so that a finish reported afterwards never reaches finished or
        // hands on a stale picture.
        run_->onFinished = nullptr;
        run_->kill(); // still going at the end of its pass: it is of no use any more
        run_.reset();
    }
    input_ = nullptr;
    if (!pictureFolder_.empty())
        platform::deleteFile(thumbnailPath(pictureFolder_));
}

} // namespace convert
