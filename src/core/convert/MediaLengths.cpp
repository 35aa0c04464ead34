#include "core/convert/MediaLengths.h"

#include "core/convert/AdapterHandOff.h"
#include "core/convert/EncodePlan.h"
#include "core/convert/MediaProbe.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"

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

// Starts the probe of the opened `files`, its output going to `onOutput`; null when it cannot be started.
std::unique_ptr<platform::ChildProcess> startProbe(const std::string& program, const std::vector<const platform::InputFile*>& files,
                                                   std::function<void(std::string_view)> onOutput)
{
    auto probe = std::make_unique<platform::ChildProcess>();
    probe->onStandardOutput = std::move(onOutput);
    platform::StartOptions options = handOffOptions();
    options.captureOutput = true;
    std::vector<std::string> names;
    for (const platform::InputFile* file : files) {
        names.push_back(file->descriptorName());
        options.inheritedDescriptors.push_back(file->descriptor());
    }
    if (program.empty() || !probe->start(program, names, options))
        return nullptr;
    return probe;
}

} // namespace

std::optional<double> probeLength(const std::string& path, const std::string& programFolder)
{
    const platform::InputFile file(path);
    if (!file.opened())
        return std::nullopt;
    std::string output;
    const auto probe = startProbe(platform::findProgram(kProbeProgram, programFolder), {&file},
                                  [&output](std::string_view chunk) { output.append(chunk); });
    if (!probe)
        return std::nullopt;
    if (!probe->waitProcessingEvents(std::chrono::milliseconds(60), kProbeLimit)) {
        probe->kill();
        return std::nullopt;
    }
    const auto facts = readMediaFacts(soleProbeAnswer(std::move(output)));
    return facts ? keptSeconds(*facts) : std::nullopt;
}

MediaLengths::MediaLengths(std::vector<std::string> paths, std::string programFolder)
    : paths_(std::move(paths)), program_(platform::findProgram(kProbeProgram, programFolder)),
      records_(paths_.size()), limit_(std::make_unique<QTimer>())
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
    if (probe_)
        probe_->onFinished = nullptr;
    probe_.reset();
    batch_.clear();
}

void MediaLengths::probeNext()
{
    probe_.reset();
    batch_.clear();
    std::vector<const platform::InputFile*> files;
    for (; next_ < paths_.size() && batch_.size() < kFilesPerProbe; ++next_) {
        // Only a regular file: reading a FIFO or a device could block the probe for good; a folder has no length.
        auto file = std::make_unique<platform::InputFile>(paths_[next_]);
        if (!file->opened())
            continue;
        files.push_back(file.get());
        batch_.push_back({int(next_), std::move(file)});
    }
    if (batch_.empty())
        return;
    output_.clear();
    answered_ = 0;
    probe_ = startProbe(program_, files, [this](std::string_view chunk) {
        output_.append(chunk);
        answered();
    });
    if (!probe_) {
        batch_.clear();
        return;
    }
    probe_->onFinished = [this] { finished(); };
    limit_->start(kProbeLimit);
}

void MediaLengths::answered()
{
    std::vector<std::string> answers;
    const bool wellFormed = takeProbeAnswers(output_, answers);
    for (const std::string& answer : answers) {
        if (answered_ >= batch_.size())
            break;
        const Probing file = std::exchange(batch_[answered_++], {}); // the length's handler may stop the lengths
        const auto facts = readMediaFacts(answer);
        if (const auto seconds = facts ? keptSeconds(*facts) : std::nullopt; seconds && onLength)
            onLength(file.index, *seconds);
        // Kept for the encoder unless it has taken the file meanwhile.
        if (facts && file.index > taken_)
            records_[std::size_t(file.index)] = SourceRecord{paths_[std::size_t(file.index)], file.file->state(), answer, std::nullopt};
        limit_->start(kProbeLimit); // the limit is each file's
    }
    if (!wellFormed)
        limit_->start(0); // ends the probe: what it says is no answer
}

void MediaLengths::finished()
{
    answered();
    limit_->stop();
    // A probe that died or was stopped on a file leaves that file unknown; the files after it get another start.
    if (answered_ < batch_.size())
        next_ = std::max(std::size_t(batch_[answered_].index) + 1, std::size_t(taken_ + 1));
    // The process that has just ended is released outside its own handler.
    QTimer::singleShot(0, limit_.get(), [this] { probeNext(); });
}

} // namespace convert
