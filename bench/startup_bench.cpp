// Start-up time: from starting a process to the main window being mapped and to its first paint, side by
// side with a bare frameless Qt window of the same size (goal: at most 1.2 times the bare window's median),
// and with that bare window showing one line of text.
// Run under a display (e.g. xvfb-run -a build/bench/startup_bench [runs]) or with QT_QPA_PLATFORM=offscreen.
// The launcher starts itself as a probe, in turns: one goes through the program's own start-up
// (application, main window from a program folder holding only profile.txt, so no settings file, show),
// the others show the bare window; each reports through a pipe when its window is mapped and painted.

#include "gui/windows/MainWindow.h"
#include "gui/platform/Application.h"
#include "gui/platform/Fonts.h"
#include "gui/platform/Shell.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <QWindow>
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

// Reports through a pipe when the window is first mapped on the screen ('m', its first expose) and when it
// is first painted ('p', after the paint has been handled), then leaves.
class StartReporter : public QObject {
public:
    explicit StartReporter(int fd) : fd_(fd) {}

    // After show(): the window exists, nothing has been mapped or painted yet.
    void watch(QWidget& window)
    {
        window.installEventFilter(this);
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !mapped_) {
            mapped_ = true;
            report('m');
        } else if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QMetaObject::invokeMethod(qApp, [this] {
                report('p');
                QApplication::exit(0);
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void report(char what) const { (void)::write(fd_, &what, 1); }

    int fd_;
    bool mapped_ = false;
    bool painted_ = false;
};

int probeProgram(int argc, char** argv, int fd, const char* programFolder)
{
    platform::Application application(argc, argv);
    platform::setApplicationTitle("Velmora");
    windows::TMainForm1 form(programFolder, {});
    StartReporter reporter(fd);
    form.show();
    reporter.watch(form);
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
    StartReporter reporter(fd);
    window.show();
    reporter.watch(window);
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

struct StartTimes {
    double mapped = 0;  // ms from the start to the window's first expose
    double painted = 0; // ms from the start to its first paint handled
};

StartTimes launchOnce(const char* self, const std::vector<std::string>& probeArguments)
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
    StartTimes times;
    auto sinceStart = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
    char byte = 0;
    while (::read(fds[0], &byte, 1) == 1) {
        if (byte == 'm')
            times.mapped = sinceStart();
        if (byte == 'p') {
            times.painted = sinceStart();
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (times.painted == 0) {
        std::fprintf(stderr, "the probe ended without painting\n");
        std::exit(1);
    }
    if (times.mapped == 0) // no expose seen before the paint: count the window as mapped when painted
        times.mapped = times.painted;
    return times;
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

    std::vector<StartTimes> program, bare, text;
    launchOnce("/proc/self/exe", {"bare", "10", "10"}); // warm the caches
    const std::vector<std::string> sizeArguments{std::to_string(size.width()), std::to_string(size.height())};
    auto probe = [&](const char* kind, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), kind);
        return launchOnce("/proc/self/exe", arguments);
    };
    for (int i = 0; i < runs; ++i) {
        program.push_back(probe("program", {folder}));
        std::filesystem::remove(folder + "/Velmora.ini"); // every start is a first start
        bare.push_back(probe("bare", sizeArguments));
        text.push_back(probe("text", sizeArguments));
    }
    std::filesystem::remove_all(folder);
    std::printf("over %d runs each (min / median / max, ms), the bare window %dx%d and frameless\n", runs, size.width(),
                size.height());
    for (const auto& [label, measure] : {std::pair{"start to mapped", &StartTimes::mapped},
                                         std::pair{"start to first paint", &StartTimes::painted}}) {
        auto summaryOf = [&, measure = measure](const std::vector<StartTimes>& runsOf) {
            std::vector<double> values;
            for (const StartTimes& t : runsOf)
                values.push_back(t.*measure);
            return summarise(values);
        };
        const Summary p = summaryOf(program), b = summaryOf(bare), t = summaryOf(text);
        std::printf("%s\n", label);
        std::printf("  Velmora         %6.1f / %6.1f / %6.1f\n", p.min, p.median, p.max);
        std::printf("  bare window     %6.1f / %6.1f / %6.1f\n", b.min, b.median, b.max);
        std::printf("  one text line   %6.1f / %6.1f / %6.1f  (the bare window with one label)\n", t.min, t.median, t.max);
        std::printf("  ratio of the medians %.2f (goal <= 1.2); the one text line alone %.2f\n", p.median / b.median,
                    t.median / b.median);
    }
    return 0;
}
