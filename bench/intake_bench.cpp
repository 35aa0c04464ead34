// Taking a large folder tree into the conversion list, against `find TREE | sort -f` of the same tree.
//
//   build/bench/intake_bench [folders] [files-per-folder] [rounds]   (default 1000 folders, 100 files, 7 rounds)
//
// Builds the tree in a temporary folder and warms the file system cache; then each round times the shell
// pipeline and, right after it, the window's intake (the view's layout included), so that both meet the
// machine in the same mood. Prints the medians and the median of the rounds' ratios, and compares peak
// memory. The list must hold every file and nothing else (a folder is no entry). Goal: at most half the
// pipeline's time and at most 60 MB more memory.

#include "gui/windows/MainWindow.h"
#include "core/platform/CaseFold.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A tree of `folders` folders: groups of 100 (each group folder holding 99 more), every folder
// with `filesPerFolder` empty files of mixed case. Returns how many files it made.
std::size_t buildTree(const fs::path& root, int folders, int filesPerFolder)
{
    std::size_t files = 0;
    auto fill = [&](const fs::path& folder, int number) {
        fs::create_directories(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, (i % 2) ? "Clip %04d-%03d.AVI" : "clip_%04d-%03d.mp4", number, i);
            const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) {
                ::close(fd);
                ++files;
            }
        }
    };
    for (int made = 0, group = 0; made < folders; ++group) {
        const fs::path groupFolder = root / ("Group " + std::to_string(group));
        fill(groupFolder, made++);
        for (int sub = 0; sub < 99 && made < folders; ++sub)
            fill(groupFolder / ("take" + std::to_string(sub)), made++);
    }
    return files;
}

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size() + 1));
    }
    return -1;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Processor time (user and system) so far, of this process or of its finished children.
double cpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// The wall-clock and processor time of one run.
Timing timed(int who, const std::function<void()>& run)
{
    const double cpuBefore = cpuSeconds(who);
    const auto start = Clock::now();
    run();
    return {secondsSince(start), cpuSeconds(who) - cpuBefore};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The medians of a side's rounds.
Timing medianOf(const std::vector<Timing>& rounds)
{
    std::vector<double> wall, cpu;
    for (const Timing& t : rounds) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    return {median(wall), median(cpu)};
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int filesPerFolder = argc > 2 ? std::atoi(argv[2]) : 100;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 7);

    char pattern[] = "/tmp/velmora-intake-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    const fs::path tree = work / "tree";
    std::printf("building %d folders x %d files in %s ...\n", folders, filesPerFolder, tree.c_str());
    const std::size_t expected = buildTree(tree, folders, filesPerFolder);

    const std::string pipeline = "find '" + tree.string() + "' | sort -f > /dev/null";
    std::system(("find '" + tree.string() + "' > /dev/null").c_str()); // warm the cache
    {
        std::ofstream(work / "profile.txt") << "QVGA,mp4,320x240,LIBX264,15fps,512kbps,AAC,44100Hz,64kbps\r\n";
    }
    QApplication application(argc, argv);
    windows::TMainForm1 form(work.string(), {});
    form.show();
    QApplication::processEvents();

    // Each intake starts from an empty list; only the intake itself (the view's layout included) is timed.
    std::vector<Timing> pipelineRounds, intakeRounds;
    std::vector<double> wallRatios, cpuRatios;
    double intakeMegabytes = 0;
    for (int round = 0; round < rounds; ++round) {
        pipelineRounds.push_back(timed(RUSAGE_CHILDREN, [&] { std::system(pipeline.c_str()); }));
        form.Button5Click(&form);
        QApplication::processEvents();
        const long before = statusKilobytes("VmRSS:");
        resetPeakMemory();
        intakeRounds.push_back(timed(RUSAGE_SELF, [&] {
            form.takeInPath(tree.string());
            QApplication::processEvents(); // the view lays the new list out
        }));
        intakeMegabytes = std::max(intakeMegabytes, double(statusKilobytes("VmHWM:") - before) / 1024.0);
        wallRatios.push_back(intakeRounds.back().wall / pipelineRounds.back().wall);
        cpuRatios.push_back(intakeRounds.back().cpu / pipelineRounds.back().cpu);
    }
    // The pipeline's peak is the largest of its processes.
    rusage children {};
    ::getrusage(RUSAGE_CHILDREN, &children);
    const double pipelineMegabytes = double(children.ru_maxrss) / 1024.0;
    const Timing pipelineTime = medianOf(pipelineRounds);
    const Timing intakeTime = medianOf(intakeRounds);

    const auto entries = form.listEntries();
    const std::size_t listed = entries.size();
    const bool sorted = std::is_sorted(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        return platform::lessIgnoringCase(a, b);
    });

    std::printf("entries          %zu listed, %zu files in the tree, %s\n", listed, expected, sorted ? "in order" : "NOT IN ORDER");
    std::printf("find | sort -f   %.3f s wall, %.3f s processor (median of %d), peak %.1f MB\n", pipelineTime.wall,
                pipelineTime.cpu, rounds, pipelineMegabytes);
    std::printf("intake           %.3f s wall, %.3f s processor (median of %d), peak growth %.1f MB\n", intakeTime.wall,
                intakeTime.cpu, rounds, intakeMegabytes);
    std::printf("time ratio       %.2f wall, %.2f processor (median of the rounds' ratios; goal <= 0.5)\n", median(wallRatios),
                median(cpuRatios));
    std::printf("memory over      %+.1f MB (goal <= 60)\n", intakeMegabytes - pipelineMegabytes);

    std::error_code ignored;
    fs::remove_all(work, ignored);
    return listed == expected && sorted ? 0 : 1;
}
