// The digit bars and the preset list as the main window builds them.

#include "gui/windows/MainWindow.h"
#include "gui/controls/ApplicationHints.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "gui/platform/Application.h"
#include "tests/support/ShownMainWindow.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

using namespace windows;
using namespace controls;

namespace {

class ValueControlsTest : public ShownMainWindow {
protected:
    ValueControlsTest() : ShownMainWindow(ProgramFolder::kDefaultProfile, Focus::Active) {}
};

} // namespace

TEST_F(ValueControlsTest, ThePresetListOpensAsWideAsItsNineColumns)
{
    window.C2_00->showPopup();
    QAbstractItemView* list = window.C2_00->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    EXPECT_EQ(list->window()->width(), 730);
    EXPECT_EQ(list->visualRect(window.C2_00->model()->index(0, 0)).height(), 13);
    window.C2_00->hidePopup();
}

TEST_F(ValueControlsTest, NoHintCoversTheOpenPresetList)
{
    ApplicationHints& hints = ApplicationHints::instance();
    hints.SetHintHidePause(600000); // a shown hint stays while the test looks
    window.C2_00->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.C2_00->view()->window()));
    // The pointer rests on the list's own field, whose hint would open over the list's first rows.
    QTest::mouseMove(window.C2_00, QPoint(20, 10));
    QTest::qWait(hints.HintPause() * 2);
    EXPECT_FALSE(hints.HintShowing());

    window.C2_00->hidePopup();
    QTest::mouseMove(window.C2_00, QPoint(30, 10));
    QTRY_VERIFY(hints.HintShowing()); // closed, the field shows its hint as before
    hints.CancelHint();
}

TEST_F(ValueControlsTest, EachBarShowsItsFocusColourAndStopsAtItsEnds)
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
        SCOPED_TRACE(c.bar->Max());
        c.bar->setFocus();
        c.bar->SetPosition(c.bar->Min());
        // The box at the bottom of the bar: its fill just inside the sunken frame.
        const int boxH = QFontMetrics(c.bar->font()).height() + 6;
        const QImage image = c.bar->grab().toImage();
        EXPECT_EQ(QColor(image.pixel(3, 160 - 16 - boxH + 3)), c.focus);
        QTest::keyClick(c.bar, Qt::Key_Down);
        EXPECT_EQ(c.bar->Position(), c.bar->Min());
        c.bar->SetPosition(c.bar->Max());
        QTest::keyClick(c.bar, Qt::Key_Up);
        EXPECT_EQ(c.bar->Position(), c.bar->Max());
    }
}

namespace {

// Picks a row of the open preset list with the mouse, as a user does.
void pickPresetRow(TMultiColComboBox* list, int row)
{
    list->showPopup();
    QAbstractItemView* rows = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rows->window()));
    const QPoint centre = rows->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, centre);
    QTRY_VERIFY(!rows->window()->isVisible());
}

class BrokenPresetList : public ShownMainWindow {
protected:
    BrokenPresetList()
        : ShownMainWindow("Good,mp4,320x240,LIBX264,15fps,512kbps,AAC,44100Hz,64kbps\r\n"
                          "Broken,mp4,640x480,LIBX264,12fps,fastkbps,AAC,22050Hz,96kbps\r\n")
    {
    }
};

} // namespace

TEST_F(BrokenPresetList, ABrokenPresetPickedFromTheListShowsItsErrorAndTheWindowGoesOn)
{
    const auto* application = static_cast<platform::Application*>(QCoreApplication::instance());
    const int strayBefore = application->strayErrors();
    pickPresetRow(window.C2_00, 2);
    EXPECT_EQ(application->strayErrors(), strayBefore) << "the error crossed Qt instead of being caught where it arose";
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, "'fast' は整数ではありません.");
    EXPECT_EQ(window.DigitBar1->Position(), 12); // what came before the broken column was applied

    pickPresetRow(window.C2_00, 1);
    EXPECT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(window.DigitBar1->Position(), 15);
    EXPECT_EQ(window.DigitBar2->Position(), 512);
}
