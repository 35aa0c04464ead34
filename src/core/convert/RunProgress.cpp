/*
 * Turns per-file progress into an overall fraction weighted by each file's length, and that
 * fraction into a steadied estimate of the time left, formatted as a clock. RunWork::fraction
 * reads a RunProgress. TimeLeftEstimate::update is fed elapsed time with such a fraction, and
 * secondsLeft reports a figure only once one has settled.
 */
#include "core/convert/RunProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace convert {

void RunWork::setLength(int file, double seconds)
{
    // Out-of-range files and non-positive lengths are ignored, leaving that file's length unknown.
    if (file >= 0 && std::size_t(file) < lengths_.size() && seconds > 0)
        lengths_[std::size_t(file)] = seconds;
}

double RunWork::fraction(const RunProgress& progress) const
{
    // With no lengths at all, the fraction RunProgress computes itself is used.
    if (lengths_.empty())
        return progress.fraction();
    double known = 0;
    int knownCount = 0;
    for (const auto& length : lengths_)
        if (length) {
            known += *length;
            ++knownCount;
        }
    // A file of unknown length weighs the mean of the known lengths, or 1 when none is known. With
    // lengths 10, unknown and 30, filesDone 1 and fileFraction 0.5: the unknown weighs 20, total
    // is 60, done is 10 + 10, giving 1/3.
    const double unknown = knownCount > 0 ? known / knownCount : 1.0;
    const auto weight = [&](std::size_t file) { return lengths_[file].value_or(unknown); };
    double total = 0;
    double done = 0;
    for (std::size_t file = 0; file < lengths_.size(); ++file) {
        total += weight(file);
        if (int(file) < progress.filesDone)
            done += weight(file);
        else if (int(file) == progress.filesDone)
            done += progress.fileFraction * weight(file);
    }
    return total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
}

void TimeLeftEstimate::update(double elapsedSeconds, double fraction)
{
    const double sinceLast = elapsedSeconds - lastElapsed_;
    lastElapsed_ = elapsedSeconds;
    // A finished run shows zero at once.
    if (fraction >= 1.0) {
        shown_ = 0.0;
        return;
    }
    // Only a rise records a new move time, and the estimate below uses the pace as of that move,
    // counted down since. A move to 0.25 at 60 s gives 60 × 0.75 / 0.25 = 180 s left, so raw is
    // 170 s at 70 s.
    if (fraction > movedFraction_) {
        movedAt_ = elapsedSeconds;
        movedFraction_ = fraction;
    } else if (fraction < movedFraction_) {
        movedFraction_ = fraction; // weighed anew, not gone back: the pace so far stays where it was
    }
    // There is no estimate until the fraction has risen above zero at an elapsed time above zero.
    if (movedFraction_ <= 0.0 || movedAt_ <= 0.0)
        return;
    // At the pace of the run so far, as of its last move, counted down since: a run that moves only when
    // a file ends does not seem to slow down in between.
    const double raw = std::max(0.0, movedAt_ * (1.0 - movedFraction_) / movedFraction_ - (elapsedSeconds - movedAt_));
    // Once shown, the figure counts down by the time since the last update and then moves only
    // kFollow of the way toward raw.
    if (shown_) {
        const double counted = std::max(0.0, *shown_ - sinceLast);
        shown_ = std::max(0.0, counted + kFollow * (raw - counted));
        return;
    }
    // The first figure appears only after kAgreeing estimates in a row stay within the band and
    // kSettleSeconds have passed. agrees is not called again after that.
    if (agrees(raw) && elapsedSeconds >= kSettleSeconds)
        shown_ = raw;
}

bool TimeLeftEstimate::agrees(double raw)
{
    // A row breaks when the highest exceeds kAgreement times the lowest plus kSlackSeconds.
    if (agreeing_ == 0 || std::max(highest_, raw) > kAgreement * std::min(lowest_, raw) + kSlackSeconds) {
        // A new row starts at this estimate.
        agreeing_ = 0;
        lowest_ = highest_ = raw;
    }
    lowest_ = std::min(lowest_, raw);
    highest_ = std::max(highest_, raw);
    ++agreeing_;
    return agreeing_ >= kAgreeing;
}

std::optional<int> TimeLeftEstimate::secondsLeft() const
{
    if (!shown_)
        return std::nullopt;
    return int(std::lround(*shown_));
}

std::string formatTimeLeft(int seconds)
{
    // Negative input shows 0:00; 3725 gives 1:02:05 and 125 gives 2:05.
    seconds = std::max(0, seconds);
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

} // namespace convert
