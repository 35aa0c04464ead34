// The main window's layout: every control where the design puts it, and the colours of the drawn
// frame, title strip, shadows and panels at known points of a grabbed picture.

#include "gui/windows/MainWindow.h"
#include "gui/windows/WindowStyle.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "gui/controls/Panel.h"
#include "gui/controls/ShadowLabel.h"
#include "gui/controls/SortedListBox.h"
#include "tests/support/ShownMainWindow.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace windows;
using namespace controls;

namespace {

class LayoutTest : public ShownMainWindow {
protected:
    LayoutTest() : picture(window.grab().toImage()) {}

    QColor at(int x, int y) const { return picture.pixelColor(x, y); }

    QImage picture;
};

const QColor kSilver(192, 192, 192);
const QColor kGray(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kLightGray = platform::toQColor(windows::kSurface);

} // namespace

TEST_F(LayoutTest, ControlsSitWhereTheDesignPutsThem)
{
    const struct {
        const char* name;
        QWidget* widget;
        QRect geometry; // inside its parent
    } controls[] = {
        {"Panel0", window.Panel0, {290, 2, 104, 20}},
        {"Button4", window.Button4, {0, 0, 40, 20}},
        {"Button3", window.Button3, {44, 0, 20, 20}},
        {"Button2", window.Button2, {64, 0, 20, 20}},
        {"Button1", window.Button1, {84, 0, 20, 20}},
        {"Panel1", window.Panel1, {6, 30, 386, 160}},
        {"ListBox1", window.ListBox1, {6, 8, 374, 120}},
        {"Panel11", window.Panel11, {6, 8, 374, 120}},
        {"C2_00", window.C2_00, {64, 134, 286, 19}},
        {"Button5", window.Button5, {352, 128, 28, 18}},
        {"C2_04", window.C2_04, {204, 126, 132, 19}},
        {"Panel5", window.Panel5, {16, 196, 366, 260}},
        {"DigitBar1", window.DigitBar1, {24, 8, 40, 160}},
        {"DigitBar2", window.DigitBar2, {104, 8, 40, 160}},
        {"Bevel1", window.Bevel1, {168, 16, 4, 173}},
        {"TrackBar1", window.TrackBar1, {224, 8, 40, 160}},
        {"DigitBar3", window.DigitBar3, {300, 8, 40, 160}},
        {"Bevel2", window.Bevel2, {8, 201, 345, 4}},
        {"TrackBar2", window.TrackBar2, {44, 220, 313, 30}},
        {"Panel3", window.Panel3, {6, 462, 386, 98}},
        {"C1_03", window.C1_03, {54, 8, 326, 19}},
        {"CheckBox1", window.CheckBox1, {54, 32, 180, 12}},
        {"Button0", window.Button0, {292, 32, 75, 17}},
        {"Button10", window.Button10, {20, 52, 172, 40}},
        {"Button11", window.Button11, {198, 52, 172, 40}},
    };
    for (const auto& c : controls)
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.name;

    // Right-aligned captions size themselves to their text and keep their right edges.
    const struct {
        TShadowLabel* label;
        int right;
        int top;
    } rightAligned[] = {{window.L1_00, 8 + 53, 138}, {window.ShadowLabel3, 8 + 34, 236}, {window.L1_01, 8 + 43, 12}};
    for (const auto& c : rightAligned) {
        EXPECT_EQ(c.label->geometry().right() + 1, c.right);
        EXPECT_EQ(c.label->geometry().top(), c.top);
    }

    // Captions under the value controls: tops 172 and 184 at their lefts.
    const struct {
        TShadowLabel* label;
        QPoint topLeft;
    } captions[] = {
        {window.L2_03_01, {8, 172}}, {window.ShadowLabel4, {92, 172}}, {window.ShadowLabel5, {184, 172}},
        {window.ShadowLabel6, {288, 172}}, {window.ShadowLabel2, {32, 184}}, {window.ShadowLabel7, {108, 184}},
        {window.ShadowLabel8, {212, 184}}, {window.ShadowLabel9, {304, 184}},
    };
    for (const auto& c : captions)
        EXPECT_EQ(c.label->geometry().topLeft(), c.topLeft);

    // Labels fixed by their right edges.
    const int rateTops[] = {18, 50, 84, 116, 148};
    for (std::size_t i = 0; i < window.SampleRateLabels.size(); ++i) {
        EXPECT_EQ(window.SampleRateLabels[i]->geometry().right() + 1, 224);
        EXPECT_EQ(window.SampleRateLabels[i]->geometry().top(), rateTops[i]);
    }
    // The size labels lie over their ticks, in order; none covers another, each shows its whole text,
    // all inside the panel.
    for (std::size_t i = 0; i < window.FrameSizeLabels.size(); ++i) {
        const QLabel* label = window.FrameSizeLabels[i];
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << i;
        EXPECT_EQ(label->geometry().top(), 212);
        EXPECT_GE(label->x(), 8);
        EXPECT_LE(label->geometry().right(), window.Panel5->width() - 4);
        if (i + 1 < window.FrameSizeLabels.size()) {
            EXPECT_LT(label->geometry().right(), window.FrameSizeLabels[i + 1]->x() - 1) << label->text().toStdString();
        }
    }
    EXPECT_FALSE(window.C2_04->isVisible());
    EXPECT_FALSE(window.Button0->isVisible());
}

TEST_F(LayoutTest, FrameTitleStripShadowsAndPanelsHaveTheirColours)
{
    EXPECT_EQ(picture.size(), QSize(400, 570));
    const struct {
        const char* what;
        QPoint point;
        QColor colour;
    } points[] = {
        {"title strip", {150, 4}, kSilver},
        {"title strip right of the title", {275, 12}, kSilver},
        {"frame border, left", {0, 300}, kGray},
        {"frame border, left inner pixel", {1, 300}, kGray},
        {"frame border, right", {399, 300}, kGray},
        {"frame border, bottom", {200, 569}, kGray},
        {"frame inside", {3, 300}, kWhite},
        {"frame inside, below the last panel", {200, 565}, kWhite},
        {"Panel1 shadow, right", {393, 100}, kSilver},
        {"Panel1 shadow, bottom", {200, 191}, kSilver},
        {"above Panel1's shadow", {393, 31}, kWhite},
        {"Panel5 shadow, right", {383, 300}, kSilver},
        {"Panel5 shadow, bottom", {200, 457}, kSilver},
        {"Panel3 shadow, right", {393, 500}, kSilver},
        {"Panel3 shadow, bottom", {200, 561}, kSilver},
        {"Panel1 fill", {9, 180}, kLightGray},
        {"Panel5 fill", {21, 446}, kLightGray},
        {"Panel3 fill", {11, 552}, kLightGray},
        {"drop overlay fill", {20, 50}, kLightGray},
        {"Panel0 behind the title buttons", {332, 10}, kSilver},
    };
    for (const auto& p : points)
        EXPECT_EQ(at(p.point.x(), p.point.y()), p.colour) << p.what << " at " << p.point.x() << "," << p.point.y();

    // The title text is white on the strip.
    bool white = false;
    for (int x = 8; x < 120 && !white; ++x)
        for (int y = 6; y < 20 && !white; ++y)
            white = at(x, y) == kWhite;
    EXPECT_TRUE(white);
}
