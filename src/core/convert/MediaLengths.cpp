#include "core/convert/MediaLengths.h"

#include "core/convert/AdapterHandOff.h"
#include "core/convert/EncodePlan.h"
#include "core/convert/MediaProbe.h"
#include "core/platform/Process.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace convert {

namespace {

// A probe reads the container's header only; a file that takes longer is stuck (a slow network share).
constexpr std::chrono::milliseconds kProbeLimit{10'000};
// Files a start of the probing program serves: its start costs as much as probing dozens of files, and a
// file's name is at most a page, well within what a command line holds.
constexpr std::size_t kFilesPerProbe = 64;

} // namespace

MediaLengths::MediaLengths(std::vector<std::string> paths, std::string programFolder)
    : paths_(std::move(paths)), program_(platform::findProgram(kProbeProgram, programFolder)),
      records_(paths_.size()), probed_(paths_.size(), false), limit_(std::make_unique<QTimer>())
{
    limit_->setSingleShot(true);
    QObject::connect(limit_.get(), &QTimer::timeout, limit_.get(), [this] {
        if (probe_)
            probe_->kill(); // its end is delivered as any other
    });
}

MediaLengths::~MediaLengths() { stop(); }

void MediaLengths::start(int first)
{
    next_ = std::size_t(std::max(first, 0));
    probeNext();
}

bool MediaLengths::probed(int file) const { return file < 0 || std::size_t(file) >= probed_.size() || probed_[std::size_t(file)]; }

std::optional<SourceRecord> MediaLengths::takeRecord(int file)
{
    const auto index = std::size_t(file);
    if (index >= records_.size())
        return std::nullopt;
    next_ = std::max(next_, index + 1); // files before it are done with too
    taken_ = std::max(taken_, file);
    return std::exchange(records_[index], {});
}

void MediaLengths::stop()
{
    next_ = paths_.size();
    limit_->stop();
    if (probe_) {
        probe_->onFinished = nullptr;
        probe_->onStartFailed = nullptr;
        probe_->onStandardOutput = nullptr;
    }
    platform::releaseLater(std::move(probe_)); // stop may come from one of its handlers
    batch_.clear();
}

void MediaLengths::over(int file)
{
    if (probed_[std::size_t(file)])
        return;
    probed_[std::size_t(file)] = true;
    if (onProbed)
        onProbed(file);
}

void MediaLengths::probeNext()
{
    platform::releaseLater(std::move(probe_));
    batch_.clear();
    std::vector<int> notFiles;
    std::vector<std::string> names;
    platform::StartOptions options = handOffOptions();
    options.captureOutput = true;
    for (; next_ < paths_.size() && batch_.size() < kFilesPerProbe; ++next_) {
        // Only a regular file: reading a FIFO or a device could block the probe for good; a folder has no length.
        auto file = program_.empty() ? nullptr : std::make_unique<platform::InputFile>(paths_[next_]);
        if (!file || !file->opened()) {
            notFiles.push_back(int(next_));
            continue;
        }
        names.push_back(file->descriptorName());
        options.inheritedDescriptors.push_back(file->descriptor());
        batch_.push_back({int(next_), std::move(file)});
    }
    output_.clear();
    answered_ = 0;
    if (!batch_.empty()) {
        probe_ = std::make_unique<platform::ChildProcess>();
        probe_->onStandardOutput = [this](std::string_view chunk) {
            output_.append(chunk);
            answered();
        };
        probe_->onFinished = [this] { finished(); };
        probe_->onStartFailed = [this](int) { finished(); };
        if (probe_->start(program_, names, options)) {
            limit_->start(kProbeLimit);
        } else {
            for (const Probing& file : batch_)
                notFiles.push_back(file.index);
            batch_.clear();
            next_ = paths_.size(); // the program cannot be started: no file gets a record
        }
    }
    // Told once the files being probed are on their way; a handler may stop the lengths.
    for (const int file : notFiles)
        over(file);
}

void MediaLengths::answered()
{
    std::vector<std::string> answers;
    const bool wellFormed = takeProbeAnswers(output_, answers);
    for (const std::string& answer : answers) {
        if (answered_ >= batch_.size())
            break;
        const Probing file = std::exchange(batch_[answered_++], {}); // the handlers may stop the lengths
        const auto facts = readMediaFacts(answer);
        // Kept for the encoder unless it has taken the file meanwhile.
        if (facts && file.index > taken_)
            records_[std::size_t(file.index)] = SourceRecord{paths_[std::size_t(file.index)], file.file->state(), answer, std::nullopt};
        limit_->start(kProbeLimit); // the limit is each file's
        if (const auto seconds = facts ? keptSeconds(*facts) : std::nullopt; seconds && onLength)
            onLength(file.index, *seconds);
        if (!probe_)
            return; // stopped
        over(file.index);
        if (!probe_)
            return;
    }
    if (!wellFormed)
        limit_->start(0); // ends the probe: what it says is no answer
}

void MediaLengths::finished()
{
    answered();
    limit_->stop();
    // A probe that died or was stopped on a file leaves that file without a record; the files after it get
    // another start.
    if (answered_ < batch_.size()) {
        // The files after the lost one are probed again; the lost one, and any the encoder has taken, are over.
        next_ = std::max(std::size_t(batch_[answered_].index) + 1, std::size_t(taken_ + 1));
        std::vector<int> lost;
        for (std::size_t k = answered_; k < batch_.size(); ++k)
            if (std::size_t(batch_[k].index) < next_)
                lost.push_back(batch_[k].index);
        batch_.clear();
        for (const int file : lost)
            over(file);
    }
    // The process that has just ended is released outside its own handler.
    QTimer::singleShot(0, limit_.get(), [this] { probeNext(); });
}

} // namespace convert
