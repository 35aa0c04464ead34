// The main window's layout: every control inside its panel, clear of the others, its text whole; and
// the colours of the drawn frame, title strip, shadows and panels at known points of a grabbed picture.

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

TEST_F(LayoutTest, ControlsStayInsideTheirPanelsAndClearOfEachOther)
{
    // The drop overlay lies on the empty list, and the names of a slider's positions on the edge of its
    // ticks, by design; everything else has a place of its own.
    const auto overlays = [this](const QWidget* over, const QWidget* under) {
        const auto among = [over](const std::vector<QLabel*>& labels) { return std::count(labels.begin(), labels.end(), over) > 0; };
        return (over == window.Panel11 && under == window.ListBox1) || (among(window.FrameSizeLabels) && under == window.TrackBar2) ||
               (among(window.SampleRateLabels) && under == window.TrackBar1);
    };
    const auto designedOverlay = [&](const QWidget* a, const QWidget* b) { return overlays(a, b) || overlays(b, a); };
    for (QWidget* parent : {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.Panel0), static_cast<QWidget*>(window.Panel1),
                            static_cast<QWidget*>(window.Panel5), static_cast<QWidget*>(window.Panel3)}) {
        std::vector<QWidget*> shown;
        for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisible() && !child->isWindow() && !child->testAttribute(Qt::WA_TransparentForMouseEvents))
                shown.push_back(child);
        ASSERT_FALSE(shown.empty()) << parent->objectName().toStdString();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::string name = shown[i]->metaObject()->className() + std::string(" ") + shown[i]->accessibleName().toStdString();
            EXPECT_TRUE(parent->rect().contains(shown[i]->geometry())) << name << " leaves its parent";
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                if (!designedOverlay(shown[i], shown[j])) {
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << name << " covers " << shown[j]->metaObject()->className() << " " << shown[j]->accessibleName().toStdString();
                }
            }
        }
    }

    // Every button's caption fits inside its border.
    for (auto* button : window.findChildren<TPCVFadeButton*>())
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->Caption()), button->width() - 2) << button->Caption().toStdString();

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

    // The captions under the value controls show whole.
    for (TShadowLabel* label : {window.L2_03_01, window.ShadowLabel4, window.ShadowLabel5, window.ShadowLabel6, window.ShadowLabel2,
                                window.ShadowLabel7, window.ShadowLabel8, window.ShadowLabel9})
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->Caption())) << label->Caption().toStdString();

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

    // The title text is black on the strip (white read 1.8:1 there).
    bool black = false;
    for (int x = 8; x < 120 && !black; ++x)
        for (int y = 6; y < 20 && !black; ++y)
            black = at(x, y) == QColor(0, 0, 0);
    EXPECT_TRUE(black);
}
