#include "core/convert/EncoderPass.h"

#include "core/convert/AdapterHandOff.h"
#include "core/platform/Process.h"

#include <cerrno>

namespace convert {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

EncoderPass::EncoderPass() { QObject::connect(&stallCheck_, &QTimer::timeout, &stallCheck_, [this] { checkProgress(); }); }

EncoderPass::~EncoderPass() = default;

void EncoderPass::start(Request request)
{
    request_ = std::move(request);
    said_ = {};
    asked_.reset();
    triedWithoutRecord_ = false;
    launch(true);
}

// The adapter gets the opened input under its own number, the private folder of two passes, and the
// run's record while it is small enough to hand over.
void EncoderPass::launch(bool withRecord)
{
    platform::StartOptions options = handOffOptions(
        {request_.input->descriptor(), withRecord && request_.record ? *request_.record : std::string(), request_.passFolder});
    options.captureOutput = true;
    // Out of the terminal's reach: Ctrl+C and a logout come to the run, which stops the encoder itself
    // and so always knows how the file ended.
    options.ownProcessGroup = true;

    platform::releaseLater(std::move(process_));
    process_ = std::make_unique<platform::ChildProcess>();
    process_->onStarted = [this] { started(); };
    process_->onStartFailed = [this](int error) {
        cleanup_ = {};
        // The arguments and the environment together passed the system's limit (a small stack limit lowers
        // it): without the record the adapter examines the input itself.
        if (error == E2BIG && request_.record && !triedWithoutRecord_) {
            triedWithoutRecord_ = true;
            return launch(false);
        }
        startError_ = error;
        running_ = false;
        if (onEnded)
            onEnded(EncoderEnd::NotStarted);
    };
    process_->onStandardOutput = [this](std::string_view chunk) {
        said_.addProgress(chunk);
        if (const auto position = said_.position(); position && position != lastPosition_) {
            lastPosition_ = position;
            lastMove_ = Clock::now();
        }
        if (onProgress)
            onProgress();
    };
    process_->onStandardError = [this](std::string_view chunk) {
        said_.addMessages(chunk);
        if (onMessages)
            onMessages();
    };
    process_->onFinished = [this] { finished(); };
    running_ = true;
    if (!process_->start(request_.program, request_.arguments, options)) {
        running_ = false;
        startError_ = process_->startError();
        // Told from the event loop, as every end is.
        QTimer::singleShot(0, &stallCheck_, [this] {
            if (onEnded)
                onEnded(EncoderEnd::NotStarted);
        });
        return;
    }
    cleanup_ = platform::EndAtOnceCleanup::killing(int(process_->processId()));
    // Paused while an earlier start failed: this one is held too.
    if (held_) {
        cleanup_.setHeld(true);
        process_->hold(true);
    }
}

void EncoderPass::started()
{
    lastMove_ = Clock::now();
    lastPosition_.reset();
    stallCheck_.start(std::min<std::chrono::milliseconds>(request_.stallLimit / 4, std::chrono::seconds(1)));
}

void EncoderPass::checkProgress()
{
    if (held_)
        lastMove_ = Clock::now(); // a held encoder makes no progress, and is meant not to
    else if (!asked_ && Clock::now() - lastMove_ >= request_.stallLimit && process_->stop())
        asked_ = EncoderEnd::Stalled;
}

bool EncoderPass::running()
{
    if (running_ && process_)
        process_->running(); // tells its end now, when it has ended
    return running_;
}

bool EncoderPass::cancel()
{
    hold(false); // a held encoder cannot hear the request to stop
    const bool stopping = process_ && process_->stop();
    if (!asked_)
        asked_ = EncoderEnd::Cancelled;
    return stopping;
}

void EncoderPass::stop()
{
    hold(false);
    if (process_)
        process_->stop();
    asked_ = EncoderEnd::Stopped;
}

void EncoderPass::hold(bool held)
{
    if (held == held_)
        return;
    held_ = held;
    cleanup_.setHeld(held);
    if (process_)
        process_->hold(held);
}

void EncoderPass::finished()
{
    stallCheck_.stop();
    cleanup_ = {};
    said_.finish();
    running_ = false;
    const EncoderEnd end = asked_ ? *asked_ : process_->succeeded() ? EncoderEnd::Succeeded : EncoderEnd::Failed;
    if (onEnded)
        onEnded(end);
}

} // namespace convert
