// Full repaint of the main window: the time of a synchronous repaint of the whole window and all its
// controls. Run with QT_QPA_PLATFORM=offscreen build/bench/repaint_bench [repaints], or under a display.

#include "gui/windows/MainWindow.h"
#include "gui/platform/Application.h"
#include "gui/platform/Shell.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    int qtArgc = 1;
    platform::Application application(qtArgc, argv);
    const int repaints = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 200;

    windows::TMainForm1 form(VELMORA_PROGRAM_DIR, {});
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.FormActivate(&form);
    QApplication::processEvents();

    // Two measures: the window's own synchronous repaint, and rendering the whole window with every
    // control into an image (which no backing-store shortcut can skip).
    const auto measure = [&](const char* what, const auto& paintOnce) {
        std::vector<double> times;
        for (int i = 0; i < repaints; ++i) {
            const auto start = std::chrono::steady_clock::now();
            paintOnce();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (double t : times)
            sum += t;
        std::printf("%s over %d runs: median %.3f ms, mean %.3f ms, 95th %.3f ms, max %.3f ms\n", what, repaints,
                    times[times.size() / 2], sum / repaints, times[times.size() * 95 / 100], times.back());
    };
    measure("repaint()", [&] { form.repaint(); });
    QImage image(form.size(), QImage::Format_RGB32);
    measure("render() of the whole window into an image", [&] {
        QPainter painter(&image);
        form.render(&painter);
    });
    return 0;
}
