// The destination folder field C1_03 on the main window as the user types into it and browses: what is
// typed stays while typing, and is made a folder path ("~" and relative paths from home, no trailing
// "/") when the user is done with it; the hint follows the folder.

#include "gui/windows/MainWindow.h"
#include "gui/controls/browse/BrowseEdit.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/ScopedEnvironment.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

using namespace windows;
using namespace controls;

namespace {

class DestinationFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment.set("HOME", home.path());
        environment.set("XDG_CONFIG_HOME", std::nullopt);
        folder.writeIni("[SET2]\nC11=/srv/video\n");
        form = std::make_unique<TMainForm1>(folder.path(), std::vector<std::string>{});
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_EQ(form->Tag(), 1);
        field = form->C1_03;
        field->setFocus();
    }

    // Replaces the text by typing, key by key, as a user does.
    void type(const QString& text)
    {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    std::string hint() const { return field->toolTip().toStdString(); }

    ScopedEnvironment environment;
    TempDir home;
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

TEST_F(DestinationFieldTest, TypedPathKeepsEverySlashWhileTyping)
{
    type(QStringLiteral("/home/me/Videos/"));
    EXPECT_EQ(field->Path(), "/home/me/Videos/");
    EXPECT_EQ(field->CaretPos(), field->Path().size()); // typing goes on at the end
    EXPECT_EQ(hint(), "/home/me/Videos");

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->Path(), "/home/me/Videos");
    EXPECT_EQ(hint(), "/home/me/Videos");
    EXPECT_EQ(form->CurrentSettings().destinationFolder, "/home/me/Videos");
}

TEST_F(DestinationFieldTest, CommittedTextBecomesAFolderPathFromHome)
{
    struct Case {
        QString typed;
        std::string folder;
    };
    const Case cases[] = {
        {QStringLiteral("/srv/out//"), "/srv/out"},
        {QStringLiteral("/"), "/"},
        {QStringLiteral("///"), "/"},
        {QStringLiteral("~"), home.path()},
        {QStringLiteral("~/clips/"), home.file("clips")},
        {QStringLiteral("clips/new"), home.file("clips/new")}, // not from the folder Velmora was started in
        // Blanks around a path are no part of it (a pasted path often brings one).
        {QStringLiteral(" /srv/out"), "/srv/out"},
        {QStringLiteral("\t~/clips  "), home.file("clips")},
        {QStringLiteral("  "), ""}, // nothing but blanks: no destination, which a run then names
    };
    for (const auto& c : cases) {
        type(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->Path(), c.folder) << c.typed.toStdString();
        EXPECT_EQ(hint(), c.folder) << c.typed.toStdString();
    }
}

TEST_F(DestinationFieldTest, EveryWayOfBeingDoneCommitsTheText)
{
    struct Case {
        const char* name;
        std::function<std::string()> commit; // returns the folder the program now uses
    };
    const Case cases[] = {
        {"Enter", [&] { QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier); return field->Path(); }},
        {"focus leaves", [&] {
             QTest::keyClick(field, Qt::Key_Tab);
             EXPECT_FALSE(field->hasFocus());
             return field->Path();
         }},
        {"a run reads it", [&] {
             const std::string used = form->CurrentSettings().destinationFolder;
             EXPECT_EQ(field->Path(), used); // and the field shows the folder the run uses
             return used;
         }},
    };
    for (const auto& c : cases) {
        field->setFocus();
        type(QStringLiteral("~/out/"));
        ASSERT_EQ(field->Path(), "~/out/") << c.name;
        EXPECT_EQ(c.commit(), home.file("out")) << c.name;
    }
}

TEST_F(DestinationFieldTest, ClosingSavesTheCommittedFolder)
{
    type(QStringLiteral("~/out/"));
    form->close();
    EXPECT_NE(folder.ini().find("C11=" + home.file("out") + "\n"), std::string::npos) << folder.ini();
}

TEST_F(DestinationFieldTest, ChosenFolderIsNormalisedAndSaved)
{
    shell.folderAnswers = {std::string("/media/usb/")};
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->ButtonRect(0).center());
    EXPECT_EQ(shell.folderDialogStarts, (std::vector<std::string>{"/srv/video"}));
    EXPECT_EQ(shell.folderDialogParents, (std::vector<QWidget*>{form.get()}));
    EXPECT_EQ(field->Path(), "/media/usb");
    EXPECT_EQ(field->toolTip(), QStringLiteral("/media/usb"));

    form->close();
    EXPECT_NE(folder.ini().find("C11=/media/usb\n"), std::string::npos) << folder.ini();
}
