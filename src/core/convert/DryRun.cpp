/*
 * Tells, without running it, the encoder call for every pass of every entry, one file at a time on
 * the event loop. For each pass it starts the encoder program with the hand-off options and
 * captured output. The first line of that program's standard output is reported as the call.
 * Probing in MediaLengths starts at the first entry; a file whose probe is not ready waits until
 * onProbed resumes it. Steps are queued with later, so each runs after the callback that triggered
 * it has returned. index_, pass_, output_ and record_ carry one file's state across its passes.
 */
#include "core/convert/DryRun.h"

#include "core/convert/AdapterHandOff.h"
#include "core/convert/CommandLine.h"
#include "core/convert/EncodePlan.h"
#include "core/convert/FinishedResults.h"
#include "core/convert/MediaLengths.h"
#include "core/convert/OutputNames.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/InputFile.h"
#include "core/platform/Process.h"
#include "core/platform/TextFile.h"
#include "core/platform/Translate.h"

#include <QTimer>

namespace convert {

DryRun::DryRun(BatchHost host) : host_(std::move(host)) {}

DryRun::~DryRun() = default;

void DryRun::start()
{
    // An empty result is not an error here: each pass then fails with the "not found" message.
    program_ = platform::findProgram(kEncoderProgram, host_.programFolder);
    lengths_ = std::make_unique<MediaLengths>(host_.entries, host_.programFolder);
    // Only the probe of the file now waiting resumes the walk; other files' probes are ignored
    // here.
    lengths_->onProbed = [this](int file) {
        if (awaitingProbe_ && file == index_) {
            awaitingProbe_ = false;
            later([this] { sayPass(); });
        }
    };
    names_ = std::make_unique<OutputNames>(host_.entries);
    if (host_.skipExisting)
        finishedResults_ = std::make_unique<FinishedResults>(host_.settings.destinationFolder);
    lengths_->start(0);
    later([this] { nextFile(); });
}

void DryRun::nextFile()
{
    // Past the last entry the probing is released before onFinished is called.
    if (next_ >= int(host_.entries.size())) {
        lengths_.reset();
        if (onFinished)
            onFinished();
        return;
    }
    index_ = next_++;
    pass_ = 1;
    input_ = std::make_unique<platform::InputFile>(host_.entries[std::size_t(index_)]);
    if (!lengths_->probed(index_)) {
        awaitingProbe_ = true;
        return;
    }
    sayPass();
}

void DryRun::sayPass()
{
    const std::string& input = host_.entries[std::size_t(index_)];
    if (pass_ == 1) {
        // The record is taken only on pass 1; pass 2 reuses the written record_ text.
        const std::optional<SourceRecord> record = recordOfOpened(lengths_->takeRecord(index_), *input_);
        record_ = record ? writeSourceRecord(*record) : std::string();
        if (finishedResults_ && input_->opened()) {
            const std::string result =
                finishedResults_->resultOf(identityOf(input, input_->state()), expectedResult(record).seconds);
            // A skipped file gets no pass and no failure, and allSaid_ stays as it was.
            if (!result.empty()) {
                if (onSkipped)
                    onSkipped(input, result);
                return later([this] { nextFile(); });
            }
        }
        // The name is chosen once per file, so both passes name the same output.
        output_ = names_->choose(input, host_.settings.destinationFolder);
    }
    const CommandLine command = BuildEncoderCommandLine(input, output_, pass_, host_.settings);
    // -1 stands for an input that could not be opened.
    platform::StartOptions options = handOffOptions({input_->opened() ? input_->descriptor() : -1, record_, {}, true});
    options.captureOutput = true;
    call_.clear();
    complaint_.clear();
    adapter_ = std::make_unique<platform::ChildProcess>();
    adapter_->onStandardOutput = [this](std::string_view chunk) { call_.append(chunk); };
    adapter_->onStandardError = [this](std::string_view chunk) { complaint_.append(chunk); };
    adapter_->onFinished = [this] { later([this] { said(); }); };
    adapter_->onStartFailed = [this](int) { later([this] { said(); }); };
    // If the start fails at once, the captured complaint is replaced by the "not found" message.
    if (program_.empty() || !adapter_->start(program_, command.arguments, options)) {
        complaint_ = platform::withArgs(platform::translated("velmora-convert", "%1 が見つかりません"), {kEncoderProgram});
        return later([this] { said(); });
    }
    commandLine_ = command.text;
}

void DryRun::said()
{
    const std::string& input = host_.entries[std::size_t(index_)];
    const bool ok = adapter_ && adapter_->succeeded();
    platform::releaseLater(std::move(adapter_));
    // Only the first line of standard output counts as the call; an empty one fails the file.
    const std::string call = call_.substr(0, call_.find('\n'));
    if (!ok || call.empty()) {
        allSaid_ = false;
        const std::string lastWords = platform::lastSaid(complaint_);
        if (onFailure)
            onFailure(input, lastWords.empty() ? platform::withArgs(platform::translated("velmora-convert", "%1 は ffmpeg の呼び出しを示しませんでした"),
                                                                    {kEncoderProgram})
                                               : lastWords);
        // A failed pass ends its file: no further pass is said for it.
        return later([this] { nextFile(); });
    }
    if (onPass)
        onPass(commandLine_, call);
    // With two passes, pass 1 moves pass_ to 2, which is within passCount(), so pass 2 follows;
    // after it, pass_ is 3 and the next file is queued.
    if (++pass_ <= host_.settings.passCount())
        return sayPass();
    later([this] { nextFile(); });
}

// events_ is the context, so queued steps are dropped once this DryRun is destroyed.
void DryRun::later(std::function<void()> step) { QTimer::singleShot(0, &events_, std::move(step)); }

} // namespace convert
