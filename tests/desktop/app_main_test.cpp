// The whole program on a desktop session, where the accessibility bridge is up: an error box at start-up
// is read and answered through the accessibility bus, and the program ends after it; a logout ends it
// while the box is still open; losing its display mid-run leaves no temporary output.

#include "tests/support/Eventually.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/RealProgram.h"
#include "tests/support/ScopedEnvironment.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

// Waits for the program's box on the accessibility bus and returns what it reads out; pressing `button`
// unless it is empty.
QString readBox(const char* button)
{
    QProcess reader;
    reader.start(QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/answer_box.py"),
                 {QStringLiteral("Velmora"), QString::fromUtf8(button), QString::number(timing::kPatienceMs / 1000)});
    if (!reader.waitForStarted() || !reader.waitForFinished(2 * timing::kPatienceMs) || reader.exitCode() != 0)
        return {};
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// Presses the program's button whose name holds `text` through the accessibility bus.
bool pressButton(const char* text)
{
    QProcess presser;
    presser.start(QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/press_button.py"),
                  {QStringLiteral("Velmora"), QString::fromUtf8(text), QString::number(timing::kPatienceMs / 1000)});
    return presser.waitForStarted() && presser.waitForFinished(2 * timing::kPatienceMs) && presser.exitCode() == 0;
}

// A display of its own, which a test may take away; its number, or 0 when none could be started.
int startDisplay(QProcess& server)
{
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted() || !server.waitForReadyRead(30000))
        return 0;
    return server.readLine().trimmed().toInt();
}

} // namespace

TEST(ProgramOnTheDesktop, WithoutItsPresetTableItShowsTheErrorAndEndsWhenAnswered)
{
    ProgramFolder folder;
    std::filesystem::remove(folder.file("profile.txt"));
    RealProgram program(folder);
    ASSERT_TRUE(program.start());

    const QString read = readBox("OK");
    EXPECT_TRUE(read.contains(QString::fromStdString(folder.file("profile.txt")))) << "no box, or not this one: " << read.toStdString();

    EXPECT_EVENTUALLY(program.process().state() == QProcess::NotRunning, timing::kPatienceMs);
    EXPECT_EQ(program.process().exitCode(), 1);
}

// A box has an event loop of its own; a logout or a shutdown still ends the program, closing the box,
// and the settings are saved on the way out.
TEST(ProgramOnTheDesktop, ALogoutEndsItWithABoxOpen)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ProgramFolder folder(""); // no preset line: the first activation reports it in a box
        folder.writeIni("[SET1]\nC2=900\n");
        RealProgram program(folder);
        ASSERT_TRUE(program.start());
        ASSERT_FALSE(readBox("").isEmpty()) << "no box was found on the accessibility bus";

        ::kill(pid_t(program.process().processId()), signal);
        ASSERT_TRUE(program.process().waitForFinished(2 * timing::kPatienceMs)) << "the box held the program";
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_NE(folder.ini().find("C11="), std::string::npos) << folder.ini();
    }
}

// The display gone mid-run (the X server killed): the toolkit ends the program on its own, and the hidden
// output of the file being converted goes with it, as it goes with every other ending.
TEST(ProgramOnTheDesktop, LosingTheDisplayMidRunLeavesNoTemporaryOutput)
{
    ProgramFolder folder;
    std::filesystem::copy_file(std::string(VELMORA_TEST_TOOLS_DIR) + "/tools/stand_in_encoder", folder.file("ffmpeg.exe"));
    const std::string destination = folder.file("out");
    folder.writeIni("[SET2]\nC11=" + destination + "\n");
    const std::string input = folder.write("stuck.avi", "hang=1\n"); // the encoder writes a little, then waits
    QProcess server;
    const int display = startDisplay(server);
    ASSERT_NE(display, 0) << "no display of its own";
    ScopedEnvironment onIt("DISPLAY", ":" + std::to_string(display));
    RealProgram program(folder);
    ASSERT_TRUE(program.start({QString::fromStdString(input)}));
    ASSERT_TRUE(program.reachesFirstActivation());
    ASSERT_TRUE(pressButton("変換開始")) << "no start button on the accessibility bus";
    const auto temporaryOutputs = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(destination))
            if (entry.path().filename().string().starts_with(".stuck.mp4.velmora-"))
                found.push_back(entry.path().string());
        return found;
    };
    ASSERT_EVENTUALLY(std::filesystem::exists(destination) && !temporaryOutputs().empty(), timing::kPatienceMs);

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    ASSERT_TRUE(program.process().waitForFinished(2 * timing::kPatienceMs)) << "the program outlived its display";
    EXPECT_EQ(temporaryOutputs(), std::vector<std::string>{});
}
