// Start-up time: from starting a process to the main window's first paint.
// Run under a display (e.g. xvfb-run -a build/bench/startup_bench [runs]) or with QT_QPA_PLATFORM=offscreen.
// The launcher starts itself as a probe that goes through the program's own start-up (application,
// main window from the real program folder, show) and reports through a pipe when the window is painted.

#include "gui/windows/MainWindow.h"
#include "gui/platform/Application.h"
#include "gui/platform/Shell.h"

#include <QEvent>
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

int probe(int argc, char** argv, int fd)
{
    platform::Application application(argc, argv);
    platform::setApplicationTitle("Velmora");
    windows::TMainForm1 form(VELMORA_PROGRAM_DIR, {});
    FirstPaint watcher(fd);
    form.installEventFilter(&watcher);
    form.show();
    form.activateWindow();
    return QApplication::exec();
}

double launchOnce(const char* self)
{
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execl(self, self, "--probe", fd.c_str(), static_cast<char*>(nullptr));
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

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--probe") {
        int qtArgc = 1;
        return probe(qtArgc, argv, std::atoi(argv[2]));
    }
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(launchOnce("/proc/self/exe"));
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("start to first paint over %d runs: min %.1f ms, median %.1f ms, mean %.1f ms, max %.1f ms\n", runs,
                times.front(), times[times.size() / 2], sum / runs, times.back());
    return 0;
}
