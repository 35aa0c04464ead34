// The destination folder field C1_03 on the main window as the user types into it and browses: the
// trailing "/" goes at once, the hint follows the folder.

#include "app/Mainwindow1.h"
#include "controls/browse/Lmdbrowseedit.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DestinationFieldTest : public ::testing::Test {
protected:
    // The ini sets C11 before the form is built, so the field starts at /srv/video; the form must
    // be active because key clicks need focus. The test goes no further unless Tag() is 1.
    void SetUp() override
    {
        folder.writeIni("[SET2]\nC11=/srv/video\n");
        form = std::make_unique<TMainForm1>(folder.path(), std::vector<std::string>{});
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_EQ(form->Tag(), 1);
        field = form->C1_03;
    }

    // Members are destroyed in reverse order, so the form goes first while the folder and shell it
    // was built with still exist.
    ProgramFolder folder;
    RecordingShell shell;
    std::unique_ptr<TMainForm1> form;
    TLMDBrowseEdit* field = nullptr;
};

} // namespace

TEST_F(DestinationFieldTest, ConfiguredAsTheDestinationField)
{
    EXPECT_EQ(field->geometry(), QRect(54, 8, 326, 19));
    EXPECT_EQ(field->Bevel().Mode(), bmWindows);
    EXPECT_EQ(field->Caret().BlinkRate(), 200);
    EXPECT_TRUE(field->StartWithLast());
    EXPECT_EQ(field->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(field->Path(), "/srv/video");
    EXPECT_EQ(field->toolTip(), QStringLiteral("/srv/video"));
}

TEST_F(DestinationFieldTest, TypedTrailingSlashDisappearsAtOnceAndTheHintFollows)
{
    // The caret goes to the end before the slash is typed, so the slash trails the path.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral("/"));
    EXPECT_EQ(field->Path(), "/srv/video");
    // The caret stays at the end, so typing goes on there.
    QTest::keyClicks(field, QStringLiteral("s"));
    EXPECT_EQ(field->Path(), "/srv/videos");
    EXPECT_EQ(field->toolTip(), QStringLiteral("/srv/videos"));
    EXPECT_EQ(form->CurrentSettings().destinationFolder, "/srv/videos");

    // The root keeps its slash.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("/"));
    EXPECT_EQ(field->Path(), "/");
    EXPECT_EQ(field->toolTip(), QStringLiteral("/"));
}

TEST_F(DestinationFieldTest, ChosenFolderIsNormalisedAndSaved)
{
    // The dialog's answer ends in a slash, which the field must drop.
    shell.folderAnswers = {std::string("/media/usb/")};
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->ButtonRect(0).center());
    EXPECT_EQ(shell.folderDialogStarts, (std::vector<std::string>{"/srv/video"}));
    EXPECT_EQ(shell.folderDialogParents, (std::vector<QWidget*>{form.get()}));
    EXPECT_EQ(field->Path(), "/media/usb");
    EXPECT_EQ(field->toolTip(), QStringLiteral("/media/usb"));

    // Closing the form writes the settings, so the saved C11 must already hold the normalised
    // path.
    form->close();
    EXPECT_NE(folder.ini().find("C11=/media/usb\n"), std::string::npos) << folder.ini();
}
