// Measures how near the shown time left comes to the real time left. Run by hand from the build folder:
//   build/bench/timeleft_bench [passes]
// The batch of the complaint: one 20-second clip, then four of 4 seconds, through the stand-in encoder
// pacing itself at real time (and standing in for the probe too), one pass unless told. The run reports to
// a view that notes every time left it is given: the very value the progress window and velmora-convert
// show. Prints each estimate beside the truth and the worst error from a fifth of the run on; the goal is
// within 25 % or 4 seconds.

#include "core/convert/BatchRun.h"
#include "core/convert/MediaProbe.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample {
    double at;
    int shown;
};

class NotingView : public convert::RunView {
public:
    explicit NotingView(Clock::time_point start) : start_(start) {}
    std::vector<Sample> samples;

    void runStarted(int) override {}
    void passStarted(const convert::PassStart&) override {}
    void showPicture(const convert::Picture&) override {}
    void showProgress(const convert::RunProgress& progress) override
    {
        if (progress.secondsLeft)
            samples.push_back({std::chrono::duration<double>(Clock::now() - start_).count(), *progress.secondsLeft});
    }
    void fileFinished(const convert::FileResult&) override {}
    void showMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    void beep() override {}
    void showEnd(const convert::RunEnd&) override {}
    void runEnded() override {}

private:
    Clock::time_point start_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int passes = argc > 1 ? std::atoi(argv[1]) : 1;
    const fs::path work = fs::temp_directory_path() / ("velmora-timeleft-" + std::to_string(::getpid()));
    fs::create_directories(work / "program");
    const fs::path standIn = fs::path(VELMORA_TEST_TOOLS_DIR) / "tools" / "stand_in_encoder";
    for (const char* name : {"ffmpeg.exe", convert::kProbeProgram})
        fs::copy_file(standIn, work / "program" / name, fs::copy_options::overwrite_existing);

    std::vector<std::string> entries;
    int index = 0;
    for (int seconds : {20, 4, 4, 4, 4}) {
        const fs::path input = work / ("clip" + std::to_string(++index) + ".avi");
        std::ofstream(input) << "media_ms=" << seconds * 1000 << "\nduration_ms=" << seconds * 1000
                             << "\nprogress=1\nprogress_ms=500\nthumb=none\n";
        entries.push_back(input.string());
    }
    convert::BatchHost host;
    host.programFolder = (work / "program").string();
    host.entries = entries;
    host.settings.twoPasses = passes == 2;
    host.settings.destinationFolder = (work / "out").string();

    const auto start = Clock::now();
    NotingView view(start);
    convert::BatchRun run(host, view);
    run.onFinished = [] { QCoreApplication::quit(); };
    run.start();
    QCoreApplication::exec();
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(work);

    double worstPercent = 0;
    double worstSeconds = 0;
    double worstShare = 0; // of the allowance, 25 % or 4 s
    bool met = true;
    double lastAt = -1;
    std::printf("run took %.1f s (%d pass%s); estimates once a second:\n", total, passes, passes == 2 ? "es" : "");
    std::printf("  at s  shown  truth  error\n");
    for (const Sample& sample : view.samples) {
        if (sample.at - lastAt < 0.5)
            continue; // a progress report between two ticks repeats the tick's estimate
        lastAt = sample.at;
        const double truth = total - sample.at;
        const double error = std::abs(sample.shown - truth);
        const bool counted = sample.at >= total / 5;
        std::printf("  %4.1f  %5d  %5.1f  %5.1f%s\n", sample.at, sample.shown, truth, error, counted ? "" : "  (first fifth)");
        if (!counted)
            continue;
        if (error > std::max(4.0, 0.25 * truth))
            met = false;
        worstSeconds = std::max(worstSeconds, error);
        worstShare = std::max(worstShare, error / std::max(4.0, 0.25 * truth));
        if (truth >= 16) // where a quarter is more than 4 s
            worstPercent = std::max(worstPercent, 100 * error / truth);
    }
    if (view.samples.empty())
        std::printf("no estimate was shown\n");
    std::printf("worst error from a fifth of the run on: %.1f s; %.0f %% of the time left while 16 s or more were left; "
                "%.0f %% of the allowance "
                "(25 %% or 4 s): goal %s\n",
                worstSeconds, worstPercent, 100 * worstShare, met && !view.samples.empty() ? "met" : "MISSED");
    return met ? 0 : 1;
}
