// The time left of a run: work weighed by media length, nothing until the estimate settles, then a
// countdown that follows the pace and stays near the real time left on a batch of unequal files.

#include "core/convert/MediaLengths.h"
#include "core/convert/RunProgress.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace convert;

namespace {

// Feeds one sample a second of a run that goes at an even pace and takes `total` seconds, from second
// `from` to second `to`.
void feedEvenRun(TimeLeftEstimate& estimate, double total, int from, int to)
{
    for (int second = from; second <= to; ++second)
        estimate.update(second, second / total);
}

} // namespace

TEST(RunProgress, WholeRunFromFilesAndTheCurrentFile)
{
    struct Case {
        int files, done;
        double part;
        double fraction;
    };
    for (const Case& c : {Case{4, 0, 0.0, 0.0}, Case{4, 1, 0.5, 0.375}, Case{2, 2, 0.0, 1.0}, Case{0, 0, 0.0, 0.0}}) {
        RunProgress progress;
        progress.fileCount = c.files;
        progress.filesDone = c.done;
        progress.fileFraction = c.part;
        EXPECT_DOUBLE_EQ(progress.fraction(), c.fraction) << c.files << " " << c.done << " " << c.part;
    }
}

TEST(TimeLeftEstimate, NothingInTheFirstSeconds)
{
    TimeLeftEstimate estimate;
    feedEvenRun(estimate, 100, 1, 4);
    EXPECT_FALSE(estimate.secondsLeft());
    estimate.update(5, 0.05);
    ASSERT_TRUE(estimate.secondsLeft());
    EXPECT_EQ(*estimate.secondsLeft(), 95);
}

TEST(TimeLeftEstimate, NothingWhileNothingHasMoved)
{
    TimeLeftEstimate estimate;
    for (int second = 1; second <= 30; ++second)
        estimate.update(second, 0.0);
    EXPECT_FALSE(estimate.secondsLeft());
}

TEST(TimeLeftEstimate, WildStartIsNotShownUntilItSettles)
{
    // Raw estimates of 49, 93 and 133 s disagree; from the fourth second the run moves evenly and its
    // estimates (36, 40.5, 44 s) agree, so the third of them is the first shown.
    TimeLeftEstimate estimate;
    const double fractions[] = {0.02, 0.021, 0.022, 0.1, 0.11, 0.12};
    for (int second = 1; second <= 5; ++second) {
        estimate.update(second, fractions[second - 1]);
        EXPECT_FALSE(estimate.secondsLeft()) << second;
    }
    estimate.update(6, fractions[5]);
    ASSERT_TRUE(estimate.secondsLeft());
    EXPECT_EQ(*estimate.secondsLeft(), 44);
}

TEST(TimeLeftEstimate, CountsDownAtAnEvenPace)
{
    TimeLeftEstimate estimate;
    feedEvenRun(estimate, 600, 1, 10);
    ASSERT_TRUE(estimate.secondsLeft());
    EXPECT_EQ(*estimate.secondsLeft(), 590);
    feedEvenRun(estimate, 600, 11, 300);
    EXPECT_EQ(*estimate.secondsLeft(), 300);
    estimate.update(600, 1.0);
    EXPECT_EQ(*estimate.secondsLeft(), 0);
}

TEST(TimeLeftEstimate, FollowsAChangeOfPaceSmoothly)
{
    // Files that move the run only at their ends: the estimate counts down between them instead of
    // rising with every second the current file takes, and never below zero.
    TimeLeftEstimate estimate;
    double fraction = 0;
    std::optional<int> last;
    for (int second = 1; second <= 60; ++second) {
        if (second % 10 == 0)
            fraction += 0.1; // ten files of ten seconds each
        estimate.update(second, fraction);
        if (!estimate.secondsLeft())
            continue;
        EXPECT_GE(*estimate.secondsLeft(), 0);
        if (last && second % 10 != 0) {
            EXPECT_LE(*estimate.secondsLeft(), *last) << second;
        }
        last = estimate.secondsLeft();
    }
    ASSERT_TRUE(last);
    EXPECT_NEAR(*last, 40, 10);
}

TEST(RunWork, WeighsFilesByLengthAndUnknownOnesByTheMean)
{
    RunWork work(3);
    RunProgress progress;
    progress.fileCount = 3;
    progress.filesDone = 1;
    progress.fileFraction = 0.5;
    EXPECT_DOUBLE_EQ(work.fraction(progress), 0.5); // nothing known: every file weighs the same
    work.setLength(0, 20);
    work.setLength(1, 4);
    work.setLength(7, 100); // no such file
    work.setLength(2, -1);  // no length
    // 20 + 2 of 20 + 4 + the mean 12 for the third.
    EXPECT_DOUBLE_EQ(work.fraction(progress), 22.0 / 36.0);
    work.setLength(2, 4);
    EXPECT_DOUBLE_EQ(work.fraction(progress), 22.0 / 28.0);
}

// One 20-second clip, then four of 4 seconds, encoded at real time with a little start-up per file; the
// encoder says where it is twice a second and tells its input's length, the probe has told the others'.
// From a fifth of the run on, every shown estimate is within 25 % (or 4 s) of the real time left, and it
// never rises by more than the countdown's own rounding.
TEST(TimeLeftEstimate, MixedBatchStaysNearTheTruth)
{
    const std::vector<double> lengths{20, 4, 4, 4, 4};
    constexpr double startUp = 0.4;
    std::vector<double> starts;
    double end = 0;
    for (double length : lengths) {
        starts.push_back(end);
        end += startUp + length;
    }
    RunWork work(int(lengths.size()));
    for (std::size_t file = 1; file < lengths.size(); ++file)
        work.setLength(int(file), lengths[file]);
    TimeLeftEstimate estimate;
    std::optional<int> last;
    int shown = 0;
    for (double now = 1; now < end; now += 1) {
        RunProgress progress;
        progress.fileCount = int(lengths.size());
        while (progress.filesDone < progress.fileCount && now >= starts[std::size_t(progress.filesDone)] + startUp +
                                                                   lengths[std::size_t(progress.filesDone)])
            ++progress.filesDone;
        if (progress.filesDone < progress.fileCount) {
            const std::size_t file = std::size_t(progress.filesDone);
            work.setLength(int(file), lengths[file]);
            const double encoded = std::floor(std::max(0.0, now - starts[file] - startUp) * 2) / 2;
            progress.fileFraction = encoded / lengths[file];
        }
        estimate.update(now, work.fraction(progress));
        const auto left = estimate.secondsLeft();
        if (!left)
            continue;
        ++shown;
        const double truth = end - now;
        if (now >= end / 5) {
            EXPECT_LE(std::abs(*left - truth), std::max(4.0, 0.25 * truth)) << "at " << now << " s: " << *left
                                                                            << " shown, " << truth << " left";
        }
        if (last) {
            EXPECT_LE(*left, *last + 1) << "at " << now << " s";
        }
        last = left;
    }
    EXPECT_GT(shown, 25);
}

TEST(FormatTimeLeft, MinutesAndHours)
{
    struct Case {
        int seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "0:00"}, Case{5, "0:05"}, Case{135, "2:15"}, Case{3599, "59:59"}, Case{3600, "1:00:00"},
                          Case{3735, "1:02:15"}, Case{36000 + 61, "10:01:01"}, Case{-3, "0:00"}})
        EXPECT_EQ(formatTimeLeft(c.seconds), c.text) << c.seconds;
}
