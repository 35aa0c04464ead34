// The whole program on a desktop session, where the accessibility bridge is up: an error box at start-up
// is read and answered through the accessibility bus, and the program ends after it; a logout ends it
// while the box is still open.

#include "tests/support/Eventually.h"
#include "tests/support/RealProgram.h"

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
