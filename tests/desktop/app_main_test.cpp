// The whole program on a desktop session, where the accessibility bridge is up: an error box at start-up
// is read and answered through the accessibility bus, and the program ends after it.

#include "tests/support/Eventually.h"
#include "tests/support/RealProgram.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>

TEST(ProgramOnTheDesktop, WithoutItsPresetTableItShowsTheErrorAndEndsWhenAnswered)
{
    ProgramFolder folder;
    std::filesystem::remove(folder.file("profile.txt"));
    RealProgram program(folder);
    ASSERT_TRUE(program.start());

    QProcess reader;
    reader.start(QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/answer_box.py"),
                 {QStringLiteral("Velmora"), QStringLiteral("OK"), QString::number(timing::kPatienceMs / 1000)});
    ASSERT_TRUE(reader.waitForStarted());
    ASSERT_EVENTUALLY(reader.state() == QProcess::NotRunning, 2 * timing::kPatienceMs);
    const QString read = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_EQ(reader.exitCode(), 0) << "no box was found on the accessibility bus: " << reader.readAllStandardError().toStdString();
    EXPECT_TRUE(read.contains(QString::fromStdString(folder.file("profile.txt")))) << read.toStdString();

    EXPECT_EVENTUALLY(program.process().state() == QProcess::NotRunning, timing::kPatienceMs);
    EXPECT_EQ(program.process().exitCode(), 1);
}
