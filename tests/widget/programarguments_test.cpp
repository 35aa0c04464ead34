// The command line: Qt is given the program name alone; every argument after it is a file or folder,
// even one that looks like a toolkit option.

#include "app/ProgramArguments.h"
#include "tests/support/ProgramFolder.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

using namespace app;

namespace {

using Strings = std::vector<std::string>;

// Copies the argc toolkit arguments and checks that argv[argc] is null, as C's main convention
// requires.
Strings toolkitArguments(ProgramArguments& arguments)
{
    Strings seen;
    for (int i = 0; i < arguments.toolkitArgc(); ++i)
        seen.emplace_back(arguments.toolkitArgv()[i]);
    EXPECT_EQ(arguments.toolkitArgv()[arguments.toolkitArgc()], nullptr);
    return seen;
}

} // namespace

TEST(ProgramArguments, EveryArgumentAfterTheNameIsAFile)
{
    // The cases include "--", an empty argument and options Qt itself knows; each must stay among
    // the files, never reach the toolkit.
    const Strings cases[] = {
        {"Velmora"},
        {"Velmora", "-reverse", "-title", "a.mp4"},
        {"/usr/lib/velmora/Velmora", "-platform", "xcb", "--", "-style=fusion", "--help", "", "名前.avi"},
    };
    for (const auto& commandLine : cases) {
        // storage keeps the strings alive for the whole case; argv points into them through the
        // non-const data().
        std::vector<std::string> storage = commandLine;
        std::vector<char*> argv;
        for (auto& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ProgramArguments arguments(int(storage.size()), argv.data());
        EXPECT_EQ(toolkitArguments(arguments), Strings{commandLine.front()}) << commandLine.size();
        EXPECT_EQ(arguments.files(), Strings(commandLine.begin() + 1, commandLine.end()));
    }
}

// The real program, started with toolkit options that would stop it at once if Qt saw them (no such
// platform plugin), gets as far as reading its settings at the first activation.
TEST(ProgramArguments, TheRealProgramLeavesToolkitOptionsAlone)
{
    ProgramFolder folder;
    folder.writeIni("[SET1]\nC0=1\n");
    // The program is copied into the test folder so that it runs next to the ini written there.
    const std::string program = folder.file("Velmora");
    std::filesystem::copy_file(std::string(VELMORA_PROGRAM_DIR) + "/Velmora", program);

    // A non-blocking watch on the folder reports each file opened in it; the program opening
    // Velmora.ini shows it reached its settings.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_OPEN), 0);
    const auto settingsOpened = [&] {
        alignas(inotify_event) char buffer[4096];
        // Reads until the queue is empty; each event is followed by its name of len bytes, so the
        // next event starts sizeof(inotify_event) + len further on.
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name) == "Velmora.ini")
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    };

    QProcess velmora;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Offscreen lets the program run with no display; the -platform option on its command line
    // would end it at once if Qt took it.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder.path()));
    velmora.setProcessEnvironment(environment);
    velmora.setWorkingDirectory(QString::fromStdString(folder.path()));
    velmora.start(QString::fromStdString(program),
                  {QStringLiteral("-platform"), QStringLiteral("no-such-platform"), QStringLiteral("-reverse"), QStringLiteral("a.mp4")});
    ASSERT_TRUE(velmora.waitForStarted(30000));

    bool opened = false;
    // Each read consumes its events, so opened is latched once true; the wait also ends if the
    // program exits.
    static_cast<void>(QTest::qWaitFor([&] { return (opened = opened || settingsOpened()) || velmora.state() == QProcess::NotRunning; }, 60000)); // either answer is looked at below
    // Whether it was still running is taken before the kill, which would end it anyway.
    const bool stillRunning = velmora.state() == QProcess::Running;
    velmora.kill();
    velmora.waitForFinished(30000);
    ::close(watch);
    EXPECT_TRUE(opened) << "never reached its first activation: " << velmora.readAllStandardError().toStdString();
    EXPECT_TRUE(stillRunning);
}
