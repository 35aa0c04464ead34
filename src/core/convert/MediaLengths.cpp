#include "core/convert/MediaLengths.h"

#include "core/convert/MediaProbe.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace convert {

namespace {

// A probe reads the container's header only; one that takes longer is stuck (a slow network share).
constexpr std::chrono::milliseconds kProbeLimit{10'000};

} // namespace

std::optional<double> probeLength(const std::string& path, const std::string& programFolder)
{
    const std::string program = platform::findProgram(kProbeProgram, programFolder);
    if (program.empty() || !platform::isRegularFile(path))
        return std::nullopt;
    platform::ChildProcess probe;
    std::string answer;
    probe.onStandardOutput = [&answer](std::string_view chunk) { answer.append(chunk); };
    platform::StartOptions options;
    options.captureOutput = true;
    if (!probe.start(program, probeArguments(path), options))
        return std::nullopt;
    if (!probe.waitProcessingEvents(std::chrono::milliseconds(60), kProbeLimit)) {
        probe.kill();
        return std::nullopt;
    }
    const auto facts = probe.succeeded() ? readMediaFacts(answer) : std::nullopt;
    return facts ? facts->seconds() : std::nullopt;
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

std::string MediaLengths::takeRecord(int file)
{
    const auto index = std::size_t(file);
    if (index >= records_.size())
        return {};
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
}

void MediaLengths::probeNext()
{
    probe_.reset();
    if (program_.empty())
        return;
    while (next_ < paths_.size()) {
        const std::size_t file = next_++;
        // Reading a FIFO or a device could block the probe for good; a folder has no length.
        if (!platform::isRegularFile(paths_[file]))
            continue;
        auto probe = std::make_unique<platform::ChildProcess>();
        probe->onStandardOutput = [this](std::string_view chunk) { answer_.append(chunk); };
        probe->onFinished = [this] { finished(); };
        platform::StartOptions options;
        options.captureOutput = true;
        answer_.clear();
        probed_ = identityOf(paths_[file]);
        if (!probe->start(program_, probeArguments(paths_[file]), options))
            return;
        probing_ = int(file);
        probe_ = std::move(probe);
        limit_->start(kProbeLimit);
        return;
    }
}

void MediaLengths::finished()
{
    limit_->stop();
    const bool good = probe_ && probe_->succeeded();
    const auto facts = good ? readMediaFacts(answer_) : std::nullopt;
    if (const auto seconds = facts ? facts->seconds() : std::nullopt; seconds && onLength)
        onLength(probing_, *seconds);
    // Kept for the encoder unless it has taken the file meanwhile.
    if (facts && probed_ && probing_ > taken_)
        records_[std::size_t(probing_)] = probeRecord(*probed_, answer_);
    // The process that has just ended is released outside its own handler.
    QTimer::singleShot(0, limit_.get(), [this] { probeNext(); });
}

} // namespace convert
