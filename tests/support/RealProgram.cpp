/*
 * Runs a copy of the built program from a test folder and learns when it reads its settings by
 * watching that folder with inotify for opens. The watch is non-blocking, so settingsOpened drains
 * the queued events and returns at once, and reachesFirstActivation polls it while the Qt event
 * loop keeps running. folder_ is a reference, so the ProgramFolder must outlive this object.
 */
#include "tests/support/RealProgram.h"

#include "tests/support/Eventually.h"

#include <QTest>

#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

RealProgram::RealProgram(const ProgramFolder& folder) : folder_(folder)
{
    std::filesystem::copy_file(std::string(VELMORA_PROGRAM_DIR) + "/Velmora", folder_.file("Velmora"));
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a watch, settingsOpened always reports false and reachesFirstActivation waits until
    // the program ends or the timeout passes.
    if (watch_ >= 0)
        ::inotify_add_watch(watch_, folder_.path().c_str(), IN_OPEN);
}

RealProgram::~RealProgram()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(30000);
    }
    if (watch_ >= 0)
        ::close(watch_);
}

bool RealProgram::start(const QStringList& arguments)
{
    // On the test's own platform: offscreen, or the desktop session's display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder_.path()));
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(QString::fromStdString(folder_.path()));
    process_.start(QString::fromStdString(folder_.file("Velmora")), arguments);
    return process_.waitForStarted(30000);
}

bool RealProgram::reachesFirstActivation()
{
    bool opened = false;
    // opened latches once true, so the result stays true even if the program ends before the next
    // poll.
    static_cast<void>(QTest::qWaitFor([&] { return (opened = opened || settingsOpened()) || process_.state() == QProcess::NotRunning; },
                                      2 * timing::kPatienceMs));
    return opened;
}

bool RealProgram::settingsOpened()
{
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; watch_ >= 0 && (got = ::read(watch_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name) == "Velmora.ini")
                return true;
            // Events vary in length: the fixed header plus len bytes of padded name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}
