// What a run from the window says about its results: the output grows under its temporary name in the
// progress window, a refused hand-off is a failure, the stop control ends the whole run, and an end
// nobody watches is notified.

#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/SortedListBox.h"
#include "gui/windows/RunEndLine.h"
#include "tests/support/BatchRunFixture.h"

#include <QApplication>

#include <filesystem>
#include <fstream>

using namespace convert;
using windows::TProgressForm1;
namespace fs = std::filesystem;

namespace {

// The files in a folder, hidden ones included, by name.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST_F(BatchRunTest, TheProgressWindowShowsTheTemporaryOutputGrowing)
{
    addInput("a.avi", "duration_ms=2500");
    std::vector<std::string> writing;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        if (progress.OutputSize() > 0)
            writing.push_back(writtenBy(1));
    });
    runFromWindow();
    observer.stop();
    ASSERT_FALSE(writing.empty());
    EXPECT_EQ(fs::path(writing.front()).filename().string().rfind(".a.mp4.velmora-", 0), 0u) << writing.front();
    EXPECT_EQ(observer.during("a.avi -> a.mp4").empty(), false);
    EXPECT_TRUE(isCompleteMp4(output("a.mp4")));
}

TEST_F(BatchRunTest, AFileThatIsNoResultOfTheInputKeepsItsNameAndTheClosingWordsSaySo)
{
    fs::create_directories(destination);
    std::ofstream(output("a.mp4")) << "the user's own video";
    addInput("a.avi");
    runFromWindow();
    EXPECT_EQ(contentsOf(output("a.mp4")), "the user's own video");
    EXPECT_TRUE(isCompleteMp4(output("a (2).mp4")));
    FileResult beside;
    beside.inputPath = media.file("a.avi");
    beside.outputPath = output("a (2).mp4");
    beside.leftAlone = output("a.mp4");
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", "box:" + besideOtherFilesMessage({beside}), "beep"}));
}

TEST_F(BatchRunTest, ARefusedHandOffIsAFailureWithTheLibrarysReason)
{
    ScopedEnvironment refuse("STAND_IN_ADDFILE_REFUSE", "ライブラリのフォルダ /x に書き込めません (Permission denied)");
    addInput("a.avi");
    runFromWindow(true);
    const std::string reason = libraryRefusedReason("ライブラリのフォルダ /x に書き込めません (Permission denied)");
    EXPECT_EQ(withoutLogPlace(shell.events), unsupportedThenBeep({{media.file("a.avi"), reason}}));
    EXPECT_TRUE(isCompleteMp4(output("a.mp4"))) << "the result itself stays where it was saved";
}

TEST_F(BatchRunTest, TheStopControlEndsTheWholeRun)
{
    // a hangs until the stop; b and c never start. An earlier result of a stays, nothing half-done does.
    fs::create_directories(destination);
    std::ofstream(output("a.mp4")) << "an earlier result";
    addInput("a.avi", "hang=1");
    addInput("b.avi");
    addInput("c.avi");
    bool stopped = false;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        if (!stopped && encoderRunning(1) && platform::fileSize(writtenBy(1)) > 0) {
            stopped = true;
            EXPECT_TRUE(progress.Button2->isVisible());
            QTest::mouseClick(progress.Button2, Qt::LeftButton);
        }
    });
    runFromWindow(true);
    observer.stop();

    ASSERT_TRUE(stopped);
    EXPECT_EQ(logOf("encode").size(), 1u);
    EXPECT_TRUE(processEnded(loggedProcessIds("pid").front()));
    EXPECT_EQ(contentsOf(output("a.mp4")), "an earlier result");
    EXPECT_EQ(namesIn(destination), std::set<std::string>{"a.mp4"});
    EXPECT_TRUE(logOf("addfile").empty());
    EXPECT_TRUE(shell.events.empty()) << "the user asked for it: no box";
    EXPECT_EQ(form->runEndLine->text().toStdString(), "中止: 0 / 3 件を変換");
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, AnEndNobodyWatchesIsNotified)
{
    // With no window of the program in front (the user went to another program during the run), the end
    // is told by a desktop notification as well.
    addInput("a.avi");
    addInput("b.avi", "exit=1");
    RunObserver away(*form, [](TProgressForm1&) { QApplication::setActiveWindow(nullptr); });
    runFromWindow();
    away.stop();
    EXPECT_EQ(shell.notifications, std::vector<std::string>{std::string(kEndNotificationSummary) + "\n1 件を変換しました: " +
                                                            destination + "\n変換できなかったファイル: 1 件"});
    // Its button opens the destination, long after the run's windows went.
    EXPECT_EQ(shell.notificationAction.label, kOpenDestinationCaption);
    ASSERT_TRUE(shell.notificationAction.run);
    shell.opened.clear();
    shell.notificationAction.run();
    EXPECT_EQ(shell.opened, std::vector<std::string>{destination});

    // In front, the window itself shows the end: no notification.
    shell.notifications.clear();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    runFromWindow();
    EXPECT_EQ(shell.notifications, std::vector<std::string>{});
}

TEST_F(BatchRunTest, EveryEndLeavesALineThatOpensTheDestination)
{
    addInput("a.avi");
    addInput("b.avi", "exit=1");
    runFromWindow();
    const auto& line = *form->runEndLine;
    ASSERT_FALSE(line.isHidden());
    EXPECT_EQ(line.text().toStdString(), "完了: 1 / 2 件を変換、失敗 1 件");
    EXPECT_EQ(line.accessibleName(), line.text());
    EXPECT_LE(line.geometry().bottom(), form->ListBox1->parentWidget()->height());
    EXPECT_LE(form->ListBox1->geometry().bottom(), line.geometry().top()) << "the line covers no entry";

    shell.opened.clear();
    line.openButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(line.openButton, Qt::Key_Space);
    EXPECT_EQ(shell.opened, std::vector<std::string>{destination});

    // A desktop with no file manager: the folder is named in a box instead.
    shell.canOpen = false;
    shell.boxes.clear();
    QTest::mouseClick(line.openButton, Qt::LeftButton);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_NE(shell.boxes[0].text.find(destination), std::string::npos) << shell.boxes[0].text;

    // The list changes: the line spoke of the list as it was.
    addInput("c.avi");
    EXPECT_TRUE(line.isHidden());
    EXPECT_EQ(form->ListBox1->height(), windows::TMainForm1::kListHeight);
}

// An input whose decoder met damaged frames converts; the window's end names it with the count, in a box
// and on the end line.
TEST_F(BatchRunTest, DamagedFramesAreNamedAtTheEnd)
{
    addInput("a.avi", "say=[mpeg4 @ 0x5] [error] concealing 405 DC, 405 AC, 405 MV errors in P frame\\n"
                      "[error] Error while decoding stream #0:0: Invalid data found when processing input");
    addInput("b.avi");
    runFromWindow();
    EXPECT_TRUE(isCompleteMp4(output("a.mp4")));
    FileResult damaged;
    damaged.inputPath = media.file("a.avi");
    damaged.damagedFrames = 2;
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", "box:" + damagedInputsMessage({damaged}), "beep"}));
    EXPECT_NE(shell.events.at(1).find("\n" + media.file("a.avi") + " : 2 フレーム"), std::string::npos) << shell.events.at(1);
    EXPECT_EQ(form->runEndLine->text().toStdString(), "完了: 2 / 2 件を変換、壊れたフレームあり 1 件");
}
