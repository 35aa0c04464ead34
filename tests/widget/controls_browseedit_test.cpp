// The destination field's browse button: where it sits, the folder dialog it opens and what a chosen or
// cancelled folder does to the text.

#include "gui/controls/browse/BrowseEdit.h"

#include "tests/support/RecordingShell.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace controls;

using platform::Rect;

namespace {

// The shell is declared first, so it is built before the window and edit and destroyed after them.
// The edit's OnChange records the path after each announced change.
class BrowseEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 60);
        edit = new TLMDBrowseEdit(&window);
        edit->setGeometry(54, 8, 326, 19);
        edit->OnChange = [this](QObject*) { changes.push_back(edit->Path()); };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Clicks the middle of the first custom button, the folder button.
    void clickButton() { QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->ButtonRect(0).center()); }

    // Records each folder dialog's start folder, parent and title, and answers from folderAnswers
    // front first. A nullopt answer, or an empty list, cancels.
    RecordingShell shell;
    QWidget window;
    TLMDBrowseEdit* edit = nullptr;
    std::vector<std::string> changes;
    std::vector<std::string> commits;
};

} // namespace

TEST_F(BrowseEditTest, ButtonSitsRightOfTheTextInsideTheFrame)
{
    EXPECT_EQ(edit->PaintRect(), QRect(2, 2, 303, 15)); // 322 inside the frame, less 18 + 1
    // The button starts one pixel after the paint rect: 2 + 303 + 1 = 306. Being 18 wide, it ends
    // at 324, which is 2 + 322, the frame's inner edge.
    EXPECT_EQ(edit->ButtonRect(0), QRect(306, 2, 18, 15));
    EXPECT_EQ(edit->CustomButtons()[0].Glyph(), gkFolder);

    // The folder glyph shows in the button's middle, nothing of it in the text area.
    const QImage image = edit->grab().toImage();
    const QRect button = edit->ButtonRect(0);
    // Counts olive pixels (128, 128, 0) inside the button as the glyph. The text area's last
    // column must stay white.
    int glyphPixels = 0;
    for (int y = button.top(); y <= button.bottom(); ++y) {
        for (int x = button.left(); x <= button.right(); ++x)
            glyphPixels += QColor(image.pixel(x, y)) == QColor(128, 128, 0) ? 1 : 0;
    }
    EXPECT_GT(glyphPixels, 20);
    EXPECT_EQ(QColor(image.pixel(edit->TextRect().right(), 8)), QColor(Qt::white));
}

TEST_F(BrowseEditTest, AChosenFolderIsCommittedACancelledDialogCommitsNothing)
{
    edit->OnCommit = [this](QObject*) { commits.push_back(edit->Path()); };
    edit->SetPath("/home/user/Videos");
    // Answers are consumed one per click. The cancel commits nothing, while re-choosing the folder
    // already in the field still commits, unlike OnChange.
    shell.folderAnswers = {std::nullopt, std::string("/home/user/Videos"), std::string("/media/usb")};
    for (int click = 0; click < 3; ++click)
        clickButton();
    EXPECT_EQ(commits, (std::vector<std::string>{"/home/user/Videos", "/media/usb"}));
    edit->OnCommit = nullptr; // the window's closing takes the focus away after `commits` is gone
}

TEST_F(BrowseEditTest, ChosenFolderReplacesTheTextAndAnnouncesOnlyADifference)
{
    struct Case {
        const char* name;
        std::optional<std::string> answer;
        std::string textAfter;
        std::vector<std::string> changes;
    };
    const Case cases[] = {
        {"another folder", "/home/user/Movies", "/home/user/Movies", {"/home/user/Movies"}},
        {"the same folder", "/home/user/Videos", "/home/user/Videos", {}},
        {"the root", "/", "/", {"/"}},
        {"cancelled", std::nullopt, "/home/user/Videos", {}},
    };
    // Each case restores the same starting path and clears the recorded changes, so only this
    // click's announcements are compared.
    for (const Case& c : cases) {
        edit->SetPath("/home/user/Videos");
        changes.clear();
        shell.folderAnswers = {c.answer};
        clickButton();
        EXPECT_EQ(edit->Path(), c.textAfter) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
    }
    // Four dialog starts, one per case, including the cancelled one. The parent is the window, not
    // the edit.
    EXPECT_EQ(shell.folderDialogStarts.size(), 4u);
    EXPECT_EQ(shell.folderDialogParents.front(), &window);
    EXPECT_EQ(shell.folderDialogTitles.front(), ""); // the dialog keeps its own title
}

TEST_F(BrowseEditTest, PreselectsTheFolderInTheFieldWithStartWithLast)
{
    struct Case {
        bool startWithLast;
        std::string text;
        std::string start;
    };
    // With StartWithLast, the field's text becomes the dialog's start folder, and empty text gives
    // an empty start. Without it, the start is empty even when the field has text.
    for (const Case& c : {Case{true, "/srv/videos", "/srv/videos"}, Case{true, "", ""}, Case{false, "/srv/videos", ""}}) {
        edit->SetStartWithLast(c.startWithLast);
        edit->SetPath(c.text);
        shell.folderDialogStarts.clear();
        clickButton();
        ASSERT_EQ(shell.folderDialogStarts.size(), 1u);
        EXPECT_EQ(shell.folderDialogStarts[0], c.start) << c.startWithLast << " '" << c.text << "'";
    }
    // A folder that does not exist is passed on as it is.
    edit->SetStartWithLast(true);
    edit->SetPath("/no/such/folder");
    clickButton();
    EXPECT_EQ(shell.folderDialogStarts.back(), "/no/such/folder");
}

TEST_F(BrowseEditTest, OnExecuteAdjustsTheDialogBeforeItOpens)
{
    edit->SetOptions(doReturnFileSysDirs);
    edit->SetStartFolder(bfoPersonal);
    // OnExecute runs before the dialog opens, with the options and start folder the edit passes
    // on. Its changes to the selected folder and caption then reach the shell.
    edit->OnExecute = [this](QObject* sender, TLMDBrowseDlg& dialog) {
        EXPECT_EQ(sender, edit);
        EXPECT_EQ(dialog.Options(), TLMDBrowseDlgOptions(doReturnFileSysDirs));
        EXPECT_EQ(dialog.StartFolder(), bfoPersonal);
        EXPECT_TRUE(shell.folderDialogStarts.empty()); // not open yet
        dialog.SetSelectedFolder("/opt");
        dialog.SetCaptionTitle("Pick one");
    };
    shell.folderAnswers = {std::string("/opt/media")};
    clickButton();
    EXPECT_EQ(shell.folderDialogStarts, (std::vector<std::string>{"/opt"}));
    EXPECT_EQ(shell.folderDialogTitles, (std::vector<std::string>{"Pick one"}));
    EXPECT_EQ(edit->Path(), "/opt/media");
}

TEST_F(BrowseEditTest, ClicksOnTheTextDoNotOpenTheDialogNorButtonClicksMoveTheCaret)
{
    edit->SetPath("/srv");
    // A click two pixels inside the paint area's right end opens nothing and puts the caret after
    // the 4 bytes of "/srv". A button click after the selection reset leaves the caret at 0.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->PaintRect().right() - 2, 9));
    EXPECT_TRUE(shell.folderDialogStarts.empty());
    EXPECT_EQ(edit->CaretPos(), 4u);
    edit->SetSelection(0, 0);
    clickButton();
    EXPECT_EQ(shell.folderDialogStarts.size(), 1u);
    EXPECT_EQ(edit->CaretPos(), 0u);
}

// Each case aligns the dialog in the target, then keeps it on screen. For bpCenter at 200×100: x =
// 100 + (400 − 200) / 2 = 200 and y = 50 + (300 − 100) / 2 = 150. A far target right-aligns to
// 1000 − 200 = 800 and 760 − 100 = 660. A 600×500 dialog centred gives y = −50, which is clamped
// to 0.
TEST(BrowseDlgPlacement, PositionsInTheTargetAndKeepsInsideTheScreen)
{
    const Rect screen{0, 0, 1024, 768};
    const Rect target{100, 50, 500, 350}; // 400 x 300
    struct Case {
        TLMDDlgPosition position;
        int width, height;
        Rect target;
        QPoint expected;
    };
    const Case cases[] = {
        {bpCustom, 200, 100, target, {100, 50}},
        {bpTopLeft, 200, 100, target, {100, 50}},
        {bpTopCenter, 200, 100, target, {200, 50}},
        {bpTopRight, 200, 100, target, {300, 50}},
        {bpCenterLeft, 200, 100, target, {100, 150}},
        {bpCenter, 200, 100, target, {200, 150}},
        {bpCenter, 201, 101, target, {199, 149}}, // odd remainders truncate
        {bpCenterRight, 200, 100, target, {300, 150}},
        {bpBottomLeft, 200, 100, target, {100, 250}},
        {bpBottomCenter, 200, 100, target, {200, 250}},
        {bpBottomRight, 200, 100, target, {300, 250}},
        // A dialog larger than its target would leave the screen: aligned to the target's far edges,
        // and never at negative coordinates.
        {bpTopLeft, 200, 100, Rect{900, 700, 1000, 760}, {800, 660}},
        {bpCenter, 600, 500, target, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeDialog(c.target, c.width, c.height, screen, c.position), c.expected) << int(c.position);
}

TEST_F(BrowseEditTest, DialogIsPlacedTitledAndAnnouncedWhenItOpens)
{
    window.move(300, 200);
    QWidget standIn;
    standIn.resize(200, 100);
    // The shell uses standIn as the dialog's window, so its position and title show where Execute
    // placed it.
    shell.folderDialogStandIn = &standIn;
    TLMDBrowseDlg dialog(&window);
    dialog.SetPosition(bpTopLeft);
    dialog.SetRelatePos(brMainForm);
    dialog.SetCaptionTitle("Folder");
    QWidget* openWindow = nullptr;
    dialog.OnInit = [&](QObject*) { openWindow = dialog.DialogWindow(); };
    shell.folderAnswers = {std::string("/")};

    ASSERT_TRUE(dialog.Execute());
    // brMainForm with bpTopLeft puts the dialog at the window's frame top-left, frame included.
    EXPECT_EQ(standIn.pos(), window.frameGeometry().topLeft());
    EXPECT_EQ(standIn.windowTitle(), QStringLiteral("Folder"));
    EXPECT_EQ(openWindow, &standIn);
    // DialogWindow is set only while the dialog runs: OnInit saw it, and after Execute it is null
    // again.
    EXPECT_EQ(dialog.DialogWindow(), nullptr);
    EXPECT_EQ(dialog.SelectedFolder(), "/");
    EXPECT_EQ(dialog.DisplayName(), "/");

    dialog.SetRelatePos(brScreen);
    dialog.SetPosition(bpBottomRight);
    shell.folderAnswers = {std::string("/home/user/Videos")};
    ASSERT_TRUE(dialog.Execute());
    const QRect screen = window.screen()->geometry();
    // QRect right and bottom are last pixels, hence the + 1 when aligning the 200×100 dialog to
    // the screen's bottom-right. DisplayName is the last path component, "Videos", while for the
    // root it is "/".
    EXPECT_EQ(standIn.pos(), QPoint(screen.right() + 1 - 200, screen.bottom() + 1 - 100));
    EXPECT_EQ(dialog.DisplayName(), "Videos");

    // The default: the window active when the browse starts, which the dialog itself then replaces.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    dialog.SetRelatePos(brActiveWindow);
    dialog.SetPosition(bpCenter);
    shell.folderAnswers = {std::string("/home/user/Videos")};
    ASSERT_TRUE(dialog.Execute());
    const QRect frame = window.frameGeometry();
    // The same centring and clamping at zero as placeDialog, applied to the active window's frame.
    EXPECT_EQ(standIn.pos(), QPoint(std::max(0, frame.left() + (frame.width() - 200) / 2),
                                    std::max(0, frame.top() + (frame.height() - 100) / 2)));

    shell.folderAnswers.clear(); // cancel
    EXPECT_FALSE(dialog.Execute());
    // A cancelled Execute returns false and keeps the previously selected folder.
    EXPECT_EQ(dialog.SelectedFolder(), "/home/user/Videos");
}
