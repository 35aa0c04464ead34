// The digit bars and the preset list as the main window builds them.

#include "app/MainWindow.h"
#include "controls/DigitBar.h"
#include "controls/MultiColumnComboBox.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

using namespace app;
using namespace controls;

namespace {

class ValueControlsTest : public ::testing::Test {
protected:
    // The folder is declared before the window, so its path exists when the window's constructor
    // reads it.
    ValueControlsTest() : window(folder.path(), {})
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    RecordingShell shell;
    ProgramFolder folder;
    TMainForm1 window;
};

} // namespace

TEST_F(ValueControlsTest, ThePresetListOpensAsWideAsItsNineColumns)
{
    window.C2_00->showPopup();
    QAbstractItemView* list = window.C2_00->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    // The popup must be 730 pixels wide and each row 13 pixels high.
    EXPECT_EQ(list->window()->width(), 730);
    EXPECT_EQ(list->visualRect(window.C2_00->model()->index(0, 0)).height(), 13);
    window.C2_00->hidePopup();
}

TEST_F(ValueControlsTest, EachBarShowsItsFocusColourAndWrapsAtItsEnds)
{
    struct Case {
        TDigitBar* bar;
        QColor focus;
    };
    const Case cases[] = {
        {window.DigitBar1, QColor(255, 196, 255)},
        {window.DigitBar2, QColor(255, 196, 255)},
        {window.DigitBar3, QColor(196, 255, 255)},
    };
    for (const Case& c : cases) {
        // The bar's Max labels each case's failures, telling the bars apart.
        SCOPED_TRACE(c.bar->Max());
        c.bar->setFocus();
        c.bar->SetPosition(c.bar->Min());
        // The box at the bottom of the bar: its fill just inside the sunken frame.
        const int boxH = QFontMetrics(c.bar->font()).height() + 6;
        const QImage image = c.bar->grab().toImage();
        EXPECT_EQ(QColor(image.pixel(3, 160 - 16 - boxH + 3)), c.focus);
        // Down from Min wraps to Max.
        QTest::keyClick(c.bar, Qt::Key_Down);
        EXPECT_EQ(c.bar->Position(), c.bar->Max());
    }
}
