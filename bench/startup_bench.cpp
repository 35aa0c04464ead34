// Start-up time: from starting a process to the main window's first paint, side by side with a bare
// frameless Qt window of the same size (goal: at most 1.2 times the bare window's median).
// Run under a display (e.g. xvfb-run -a build/bench/startup_bench [runs]) or with QT_QPA_PLATFORM=offscreen.
// The launcher starts itself as a probe, in turns: one goes through the program's own start-up
// (application, main window from a program folder holding only profile.txt, so no settings file, show),
// the other shows the bare window; each reports through a pipe when its window is painted.

#include "gui/windows/MainWindow.h"
#include "gui/platform/Application.h"
#include "gui/platform/Fonts.h"
#include "gui/platform/Shell.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(int fd) : fd_(fd) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // Report after the paint has been handled, then leave.
            QMetaObject::invokeMethod(qApp, [this] {
                const char byte = 'p';
                (void)::write(fd_, &byte, 1);
                QApplication::exit(0);
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int fd_;
    bool done_ = false;
};

int probeProgram(int argc, char** argv, int fd, const char* programFolder)
{
    platform::Application application(argc, argv);
    platform::setApplicationTitle("Velmora");
    windows::TMainForm1 form(programFolder, {});
    FirstPaint watcher(fd);
    form.installEventFilter(&watcher);
    form.show();
    form.activateWindow();
    return QApplication::exec();
}

// The bare window, or with one line of text in the program's font: what any window that shows text pays
// before its first paint (the font configuration, one font, shaping), whatever else it does.
int probeBareWindow(int argc, char** argv, int fd, int width, int height, bool withText)
{
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(width, height);
    if (withText) {
        auto* label = new QLabel(QStringLiteral("ここにファイルをドロップ"), &window);
        label->setFont(platform::gothicFont(12));
        label->move(8, 8);
    }
    FirstPaint watcher(fd);
    window.installEventFilter(&watcher);
    window.show();
    window.activateWindow();
    return QApplication::exec();
}

// The main window's size, from a probe of its own: the bare window is made as large.
QSize mainWindowSize(const char* programFolder)
{
    int argc = 1;
    char name[] = "startup_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    return windows::TMainForm1(programFolder, {}).size();
}

double launchOnce(const char* self, const std::vector<std::string>& probeArguments)
{
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::vector<std::string> words{self, "--probe", std::to_string(fds[1])};
        words.insert(words.end(), probeArguments.begin(), probeArguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(self, argv.data());
        std::_Exit(127);
    }
    ::close(fds[1]);
    char byte = 0;
    const bool painted = ::read(fds[0], &byte, 1) == 1;
    const auto painted_at = std::chrono::steady_clock::now();
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!painted) {
        std::fprintf(stderr, "the probe ended without painting\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(painted_at - start).count();
}

struct Summary {
    double min, median, max;
};

Summary summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], times.back()};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--probe") {
        int qtArgc = 1;
        const int fd = std::atoi(argv[2]);
        if (std::string(argv[3]) == "program" && argc >= 5)
            return probeProgram(qtArgc, argv, fd, argv[4]);
        if ((std::string(argv[3]) == "bare" || std::string(argv[3]) == "text") && argc >= 6)
            return probeBareWindow(qtArgc, argv, fd, std::atoi(argv[4]), std::atoi(argv[5]), std::string(argv[3]) == "text");
        return 2;
    }
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 10;

    char pattern[] = "/tmp/velmora-startup-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    std::filesystem::copy_file(std::string(VELMORA_PROGRAM_DIR) + "/profile.txt", folder + "/profile.txt");
    const QSize size = mainWindowSize(folder.c_str());
    std::filesystem::remove(folder + "/Velmora.ini");

    std::vector<double> program, bare, text;
    launchOnce("/proc/self/exe", {"bare", "10", "10"}); // warm the caches
    for (int i = 0; i < runs; ++i) {
        program.push_back(launchOnce("/proc/self/exe", {"program", folder}));
        std::filesystem::remove(folder + "/Velmora.ini"); // every start is a first start
        bare.push_back(launchOnce("/proc/self/exe", {"bare", std::to_string(size.width()), std::to_string(size.height())}));
        text.push_back(launchOnce("/proc/self/exe", {"text", std::to_string(size.width()), std::to_string(size.height())}));
    }
    std::filesystem::remove_all(folder);
    const Summary p = summarise(program), b = summarise(bare), t = summarise(text);
    std::printf("start to first paint over %d runs each (min / median / max)\n", runs);
    std::printf("  Velmora       %6.1f / %6.1f / %6.1f ms\n", p.min, p.median, p.max);
    std::printf("  bare window   %6.1f / %6.1f / %6.1f ms  (%dx%d, frameless)\n", b.min, b.median, b.max, size.width(),
                size.height());
    std::printf("  one text line  %6.1f / %6.1f / %6.1f ms  (the bare window with one label)\n", t.min, t.median, t.max);
    std::printf("  ratio of the medians %.2f (goal <= 1.2); the one text line alone %.2f\n", p.median / b.median,
                t.median / b.median);
    return 0;
}
