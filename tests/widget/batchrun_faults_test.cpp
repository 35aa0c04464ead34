// The run when something goes wrong: cancels, a missing or failing encoder, a bad destination, an
// input that would be its own output.

#include "tests/support/BatchRunFixture.h"
#include "platform/FileOps.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <fstream>

namespace {

const std::vector<std::string> kCancelFailedThenBeep{"beep", "box:変換を中止できませんでした。", "beep"};

bool logged(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST_F(BatchRunTest, CancelKeepsThePartialOutputAndGoesOn)
{
    // a hangs in both passes; b's encoder ignores the stop request and has to be killed.
    addInput("a.avi", "hang=1");
    addInput("b.avi", "hang=1\nignore_term=1");
    form->CheckBox1->setChecked(true);
    std::size_t cancels = 0;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        // Once per encoder, when it has logged its start (and, for b, turned the stop request away).
        if (form->EncoderProcess.processId != 0 && logOf("encode").size() > cancels) {
            ++cancels;
            QTest::mouseClick(progress.Button1, Qt::LeftButton);
        }
    });
    form->Button11Click(form->Button11);
    observer.stop();
    waitForLog("addfile", 2);

    EXPECT_EQ(logOf("encode").size(), 4u); // cancelling pass 1 still runs pass 2
    EXPECT_TRUE(logOf("end").empty());
    for (const char* name : {"a.mp4", "b.mp4"}) {
        EXPECT_GT(platform::fileSize(output(name)), 0) << name; // the partial output stays
        EXPECT_TRUE(logged(log(), "addfile 1 " + output(name))) << name;
    }
    // A cancel that worked is no failure of the input: only the closing beep.
    EXPECT_EQ(shell.events, kClosingBeepOnly);
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, CancelAfterTheEncoderEndedFailsAndDropsTheOutput)
{
    addInput("a.avi", "duration_ms=100");
    addInput("b.avi", "duration_ms=100");
    bool clicked = false;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        if (clicked || form->CurrentInputPath != media.file("a.avi") || form->EncoderProcess.processId == 0)
            return;
        // Hold the run here until its encoder has ended, so it cannot notice before the click.
        QElapsedTimer clock;
        clock.start();
        while (!logged(log(), "end " + output("a.mp4") + " 0") && clock.elapsed() < 5000)
            QTest::qSleep(10);
        QTest::qSleep(100);
        clicked = true;
        QTest::mouseClick(progress.Button1, Qt::LeftButton);
    });
    form->Button11Click(form->Button11);
    observer.stop();
    waitForLog("addfile", 2);

    ASSERT_TRUE(clicked);
    EXPECT_FALSE(std::filesystem::exists(output("a.mp4")));
    EXPECT_TRUE(std::filesystem::exists(output("b.mp4")));
    // The deleted result is still handed on, as every result is.
    EXPECT_TRUE(logged(log(), "addfile 1 " + output("a.mp4")));
    EXPECT_EQ(shell.events, kCancelFailedThenBeep);
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, MissingEncoderEndsTheRunSilently)
{
    std::filesystem::remove(folder.file("ffmpeg.exe"));
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", media.path().c_str(), 1);
    addInput("a.avi");
    addInput("b.avi");
    QElapsedTimer clock;
    clock.start();
    form->Button10Click(form->Button10);
    ::setenv("PATH", path.c_str(), 1);

    EXPECT_LT(clock.elapsed(), 1900); // one thumbnail second, no second file
    EXPECT_TRUE(shell.events.empty());
    EXPECT_FALSE(std::filesystem::exists(output("a.mp4")));
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, EmptyDestinationStopsBeforeAnyFile)
{
    addInput("a.avi");
    form->C1_03->SetPath("");
    form->Button10Click(form->Button10);

    EXPECT_TRUE(log().empty());
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", "box:原因が特定できないエラーが生じました。処理を中止します。"}));
    expectIdleAfterRun();
    // And the window runs again once the destination is set.
    form->C1_03->SetPath(destination);
    form->Button10Click(form->Button10);
    EXPECT_EQ(logOf("encode").size(), 1u);
}

TEST_F(BatchRunTest, InputThatIsItsOwnOutputIsNeverWritten)
{
    std::filesystem::create_directories(destination);
    const std::string self = destination + "/clip.mp4";
    {
        std::ofstream(self) << "precious";
    }
    addEntry(self);
    // The same file under another name.
    std::filesystem::create_directories(destination + "/sub");
    std::filesystem::create_symlink(self, destination + "/sub/clip.mp4");
    addEntry(destination + "/sub/clip.mp4");
    addInput("other.avi");
    form->Button10Click(form->Button10);

    std::ifstream in(self);
    std::string contents;
    std::getline(in, contents);
    EXPECT_EQ(contents, "precious");
    const std::vector<std::string> encodes = logOf("encode");
    ASSERT_EQ(encodes.size(), 1u);
    EXPECT_NE(encodes[0].find("other.avi"), std::string::npos);
    EXPECT_EQ(shell.events, kUnsupportedThenBeep);
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, FailingEncoderIsReported)
{
    addInput("a.avi", "exit=1");
    addInput("b.avi");
    form->Button10Click(form->Button10);

    EXPECT_EQ(logOf("encode").size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(output("b.mp4")));
    EXPECT_EQ(shell.events, kUnsupportedThenBeep);
    expectIdleAfterRun();
}
