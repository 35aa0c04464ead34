// Where the desktop's dialogs open: a folder that is not there is replaced by the nearest one above it,
// since Qt's dialogs would open in the working folder instead. The desktop's boxes show names as text.

#include "gui/platform/Shell.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <utility>

TEST(DialogStartTest, AMissingFolderOpensAtTheNearestFolderAboveIt)
{
    const TempDir temp;
    const std::string file = temp.write("films/a.avi", "x");
    // A path asked for, and where the dialog opens.
    const std::pair<std::string, std::string> cases[] = {
        {temp.file("films"), temp.file("films")},         // an existing folder
        {temp.file("films/Velmora"), temp.file("films")}, // a folder not made yet
        {temp.file("out/Velmora"), temp.path()},          // two levels missing
        {file, temp.file("films")},                       // a file stands for its folder
        {"", ""},                                         // nothing asked for
        {"no-such-folder-here", ""},                      // a relative name with nothing above it
    };
    for (const auto& [path, start] : cases)
        EXPECT_EQ(platform::existingFolderOrAbove(path), start) << "'" << path << "'";
}

// A box shows its text as written: Qt would take a folder named "<b>x</b>" for markup and show a bold "x".
TEST(DesktopBoxTest, ANameIsShownAsText)
{
    const std::string text = "保存先のフォルダ: /v/<b>x</b> &amp; <i>y</i>";
    const struct {
        const char* what;
        std::function<void()> open;
    } boxes[] = {
        {"a message", [&] { platform::showMessage(text); }},
        {"a question", [&] { platform::askQuestion(text, "はい", "いいえ"); }},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.what);
        QString shown;
        int shownWidth = 0;
        int textWidth = 0;
        QTimer::singleShot(0, [&] {
            auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(open, nullptr);
            const auto* label = open->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            shown = label->text();
            shownWidth = label->sizeHint().width();
            textWidth = label->fontMetrics().horizontalAdvance(shown);
            open->done(0);
        });
        box.open();
        EXPECT_EQ(shown.toStdString(), text);
        EXPECT_GE(shownWidth, textWidth) << "laid out as the text itself";
    }
}
