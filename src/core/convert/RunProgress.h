#pragma once
// How far a conversion run has come, and how long it will still take.

#include <optional>
#include <string>
#include <vector>

namespace convert {

struct RunProgress {
    int fileCount = 0;
    int filesDone = 0;          // files finished, whatever their outcome
    double fileFraction = 0;    // the part of the current file done, 0..1 (both passes of a two-pass file)
    std::optional<int> secondsLeft; // for the whole run, once the estimate has settled
    std::optional<double> speed;    // the encoder's speed in times real time, when it says

    // The whole run, 0..1.
    double fraction() const { return fileCount > 0 ? (filesDone + fileFraction) / fileCount : 0.0; }
};

// The work of a run weighed by the length of its media, so a 20-second clip counts five times a 4-second
// one. Every file has the same passes, and the part done of a file already counts them. Lengths arrive as
// they are learnt (probed ahead of the run, told by the encoder); a file of unknown length weighs the mean
// of the known ones, and with none known every file weighs the same.
class RunWork {
public:
    explicit RunWork(int fileCount = 0) : lengths_(std::size_t(fileCount > 0 ? fileCount : 0)) {}
    // A length of zero or less, or of a file the run does not have, is no news.
    void setLength(int file, double seconds);
    // The part of the whole run done, 0..1.
    double fraction(const RunProgress& progress) const;

private:
    std::vector<std::optional<double>> lengths_;
};

// The time a run has left, from how fast it has gone so far. Fed about once a second; it says nothing
// until a few seconds have passed and its last raw estimates agree, since no estimate is better than a
// wild one. Once shown, it counts down between updates and follows the raw estimate smoothly.
class TimeLeftEstimate {
public:
    static constexpr double kSettleSeconds = 5.0;

    // The seconds since the run began and the part of it done (0..1). The part may shrink when the run
    // learns that work ahead is longer than it was thought to be.
    void update(double elapsedSeconds, double fraction);
    std::optional<int> secondsLeft() const;

private:
    static constexpr int kAgreeing = 3;        // raw estimates in a row ...
    static constexpr double kAgreement = 1.25; // ... whose largest is at most this times the smallest,
    static constexpr double kSlackSeconds = 2; // give or take this much (short estimates jitter)
    static constexpr double kFollow = 0.3;     // the share of the raw estimate's change taken per update

    bool agrees(double raw);

    double lastElapsed_ = 0;
    double movedAt_ = 0;       // when the run last moved on
    double movedFraction_ = 0; // and how far it was then
    int agreeing_ = 0;
    double lowest_ = 0;
    double highest_ = 0;
    std::optional<double> shown_;
};

// "2:15", "0:05", or with hours "1:02:15".
std::string formatTimeLeft(int seconds);

} // namespace convert
