// Taking a large folder tree into the conversion list, against `find TREE | sort -f` of the same tree.
//
//   build/bench/intake_bench [folders] [files-per-folder]     (default 1000 folders, 100 files each)
//
// Builds the tree in a temporary folder, warms the file system cache, times the shell pipeline and the
// window's intake (the view's layout included) and compares their peak memory. Goal: at most half the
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
// with `filesPerFolder` empty files of mixed case.
std::size_t buildTree(const fs::path& root, int folders, int filesPerFolder)
{
    std::size_t entries = 0;
    auto fill = [&](const fs::path& folder, int number) {
        fs::create_directories(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, (i % 2) ? "Clip %04d-%03d.AVI" : "clip_%04d-%03d.mp4", number, i);
            const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                ::close(fd);
            ++entries;
        }
    };
    for (int made = 0, group = 0; made < folders; ++group) {
        const fs::path groupFolder = root / ("Group " + std::to_string(group));
        fill(groupFolder, made++);
        ++entries;
        for (int sub = 0; sub < 99 && made < folders; ++sub) {
            fill(groupFolder / ("take" + std::to_string(sub)), made++);
            ++entries;
        }
    }
    return entries;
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
    double wall = 1e9;
    double cpu = 1e9;
};

// The best wall-clock and the best processor time of a few runs; the machine may be busy otherwise.
Timing bestOf(int runs, int who, const std::function<void()>& run)
{
    Timing best;
    for (int i = 0; i < runs; ++i) {
        const double cpuBefore = cpuSeconds(who);
        const auto start = Clock::now();
        run();
        best.wall = std::min(best.wall, secondsSince(start));
        best.cpu = std::min(best.cpu, cpuSeconds(who) - cpuBefore);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int filesPerFolder = argc > 2 ? std::atoi(argv[2]) : 100;

    char pattern[] = "/tmp/velmora-intake-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    const fs::path tree = work / "tree";
    std::printf("building %d folders x %d files in %s ...\n", folders, filesPerFolder, tree.c_str());
    const std::size_t expected = buildTree(tree, folders, filesPerFolder);

    // The pipeline first, before this process grows: its peak is the largest of its processes.
    const std::string pipeline = "find '" + tree.string() + "' | sort -f > /dev/null";
    std::system(("find '" + tree.string() + "' > /dev/null").c_str()); // warm the cache
    const Timing pipelineTime = bestOf(3, RUSAGE_CHILDREN, [&] { std::system(pipeline.c_str()); });
    rusage children {};
    ::getrusage(RUSAGE_CHILDREN, &children);
    const double pipelineMegabytes = double(children.ru_maxrss) / 1024.0;

    {
        std::ofstream(work / "profile.txt") << "QVGA,mp4,320x240,LIBX264,15fps,512kbps,AAC,44100Hz,64kbps\r\n";
    }
    QApplication application(argc, argv);
    windows::TMainForm1 form(work.string(), {});
    form.show();
    QApplication::processEvents();

    // Each run starts from an empty list; only the intake itself (the view's layout included) is timed.
    double intakeMegabytes = 0;
    Timing intakeTime;
    for (int run = 0; run < 3; ++run) {
        form.Button5Click(&form);
        QApplication::processEvents();
        const long before = statusKilobytes("VmRSS:");
        resetPeakMemory();
        const Timing once = bestOf(1, RUSAGE_SELF, [&] {
            form.takeInPath(tree.string());
            QApplication::processEvents(); // the view lays the new list out
        });
        intakeMegabytes = std::max(intakeMegabytes, double(statusKilobytes("VmHWM:") - before) / 1024.0);
        intakeTime.wall = std::min(intakeTime.wall, once.wall);
        intakeTime.cpu = std::min(intakeTime.cpu, once.cpu);
    }
    const auto entries = form.listEntries();
    const std::size_t listed = entries.size();
    const bool sorted = std::is_sorted(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        return platform::lessIgnoringCase(a, b);
    });

    std::printf("entries          %zu listed, %zu expected, %s\n", listed, expected, sorted ? "in order" : "NOT IN ORDER");
    std::printf("find | sort -f   %.3f s wall, %.3f s processor, peak %.1f MB\n", pipelineTime.wall, pipelineTime.cpu,
                pipelineMegabytes);
    std::printf("intake           %.3f s wall, %.3f s processor, peak growth %.1f MB\n", intakeTime.wall, intakeTime.cpu,
                intakeMegabytes);
    std::printf("time ratio       %.2f wall, %.2f processor (goal <= 0.5)\n", intakeTime.wall / pipelineTime.wall,
                intakeTime.cpu / pipelineTime.cpu);
    std::printf("memory over      %+.1f MB (goal <= 60)\n", intakeMegabytes - pipelineMegabytes);

    std::error_code ignored;
    fs::remove_all(work, ignored);
    return listed == expected && sorted ? 0 : 1;
}
