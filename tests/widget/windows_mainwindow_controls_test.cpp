// The main window's fade buttons, shadow labels and balloon hints, pointed at as a user would.

#include "gui/windows/MainWindow.h"
#include "gui/windows/WindowStyle.h"
#include "gui/controls/BalloonHint.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/ShadowLabel.h"
#include "tests/support/ShownMainWindow.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace windows;
using namespace controls;

using platform::rgb;
using platform::ColorCode;

namespace {

// Converts a pixel's red, green and blue into a platform ColorCode, dropping alpha, so it compares
// directly with constants such as platform::clBlack.
ColorCode pixelColor(const QImage& image, QPoint p)
{
    const QRgb c = image.pixel(p);
    return rgb(qRed(c), qGreen(c), qBlue(c));
}

// Counts pixels of exactly this colour. The tests use a count above zero to show something was
// drawn in that colour without fixing where.
int countColour(const QImage& image, ColorCode colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += pixelColor(image, {x, y}) == colour;
    return count;
}

// The constructor sets a long hint hide pause and parks the pointer at (200,10), so no control
// starts out hovered.
class MainWindowControlsTest : public ShownMainWindow {
protected:
    MainWindowControlsTest()
    {
        // A hint stays up while a test looks at it, however late a busy machine gets to that.
        ApplicationHints::instance().SetHintHidePause(600000);
        restPointer();
    }

    void restPointer() { QTest::mouseMove(&window, QPoint(200, 10)); }
    // Hovering the widget's centre starts its fade and the application's hint timer.
    void pointAt(QWidget* widget) { QTest::mouseMove(widget, QPoint(widget->width() / 2, widget->height() / 2)); }
};

TEST_F(MainWindowControlsTest, TitleButtonFadesAndShowsItsHintInBlackInTheSilverBalloon)
{
    const ApplicationHints& hints = ApplicationHints::instance();
    QElapsedTimer clock;
    clock.start();
    // The deadline is taken before the hover, so the hint must appear within latest(500) of it;
    // the clock check below also rules out its appearing before earliest(500).
    timing::Deadline hintDue(timing::latest(500));
    pointAt(window.Button4);
    EXPECT_EQ(window.Button4->FontColor(), platform::clBlack); // black reads on the silver it turns
    EXPECT_GE(platform::contrastRatio(window.Button4->FontColor(), platform::clSilver), platform::kReadableContrast);
    ASSERT_BEFORE(hintDue, hints.HintShowing());
    EXPECT_GE(clock.elapsed(), timing::earliest(500));
    ASSERT_EVENTUALLY(!window.Button4->Fading(), timing::kPatienceMs);
    EXPECT_EQ(window.Button4->CurrentColor(), platform::clSilver);
    const QImage button = window.Button4->grab().toImage();
    // The corner pixel is the black border.
    EXPECT_EQ(pixelColor(button, {0, 0}), platform::clBlack);
    // Insetting by two pixels leaves the border out, so any black found inside must be the
    // caption.
    EXPECT_GT(countColour(button.copy(2, 2, button.width() - 4, button.height() - 4), platform::clBlack), 0) << "the caption";

    EXPECT_EQ(hints.HintWindow()->Caption(), QStringLiteral(" インフォメーション"));
    auto* balloon = qobject_cast<THintEx*>(hints.HintWindow());
    ASSERT_TRUE(balloon);
    const QImage picture = balloon->grab().toImage();
    // HintRect sizes the probes: the top-middle pixel must be the outline, and a pixel three in
    // from the right at mid-height must be the silver fill.
    const int w = balloon->HintRect().Width();
    const int h = balloon->HintRect().Height();
    EXPECT_EQ(pixelColor(picture, {w / 2, 0}), platform::clBlack);
    EXPECT_EQ(pixelColor(picture, {w - 3, h / 2}), platform::clSilver);
    // The text: black inside the black outline (white on silver could hardly be read).
    EXPECT_GT(countColour(picture.copy(4, 4, w - 8, h - 8), platform::clBlack), 0);
    EXPECT_EQ(countColour(picture, platform::clWhite), 0);

    // Leaving hides the hint at once; the fade back must end at grey 157 with the caption still
    // black.
    restPointer();
    EXPECT_FALSE(hints.HintShowing());
    ASSERT_EVENTUALLY(!window.Button4->Fading(), timing::kPatienceMs);
    EXPECT_EQ(window.Button4->CurrentColor(), rgb(157, 157, 157));
    EXPECT_EQ(window.Button4->FontColor(), platform::clBlack); // white on this grey read 2.7:1
}

TEST_F(MainWindowControlsTest, StartButtonIgnoresThePointerWhileDisabledAndJumpsWhenEnabled)
{
    TPCVFadeButton* start = window.Button10;
    ASSERT_FALSE(start->isEnabled());
    timing::Deadline hintDue(timing::latest(500));
    pointAt(start);
    EXPECT_EQ(start->FontColor(), platform::clBlack); // white on silver read 1.8:1
    // While disabled the border stays grey even under the pointer.
    EXPECT_EQ(start->CurrentBorderColor(), platform::clGray);
    // A disabled control still shows its hint.
    ASSERT_BEFORE(hintDue, ApplicationHints::instance().HintShowing());
    EXPECT_EQ(ApplicationHints::instance().HintWindow()->Caption(), QStringLiteral(" 変換後⇒ﾌｧｲﾙ保存 (Ctrl+Enter)"));

    start->setEnabled(true);
    // Once enabled, the hover look appears at once, without a fade.
    QTest::mouseMove(start, QPoint(30, 20));
    EXPECT_FALSE(start->Fading());
    EXPECT_EQ(start->FontColor(), platform::clBlack);
    const QImage over = start->grab().toImage();
    // The border is two pixels wide: (1,1) is black and (2,2) already the silver fill.
    EXPECT_EQ(pixelColor(over, {1, 1}), platform::clBlack); // two pixels wide
    EXPECT_EQ(pixelColor(over, {2, 2}), platform::clSilver);

    restPointer();
    EXPECT_EQ(start->FontColor(), platform::clBlack);
    // Leaving the enabled button returns its border to grey.
    EXPECT_EQ(pixelColor(start->grab().toImage(), {1, 1}), platform::clGray);
}

TEST_F(MainWindowControlsTest, CaptionsAreShadowLabelsDrawnOnTheirPanels)
{
    const TShadowLabel* labels[] = {window.L1_00, window.L1_01, window.ShadowLabel3, window.L2_03_01,
                                    window.ShadowLabel4, window.ShadowLabel5, window.ShadowLabel6, window.ShadowLabel2,
                                    window.ShadowLabel7, window.ShadowLabel8, window.ShadowLabel9};
    // Grabbing the parent's area under the label shows what is really painted there: both the
    // panel's kSurface and silver must appear, with the highlight hidden.
    for (const TShadowLabel* label : labels) {
        // Each on its panel, so the panel's light grey shows around its text.
        const QImage picture = label->parentWidget()->grab(label->geometry()).toImage();
        EXPECT_GT(countColour(picture, kSurface), 0) << label->Caption().toStdString();
        EXPECT_GT(countColour(picture, platform::clSilver), 0) << label->Caption().toStdString();
        EXPECT_FALSE(label->Highlight().Visible());
    }
    // Right-justified captions grow to the left of their fixed right edge.
    EXPECT_EQ(window.L1_00->geometry().right() + 1, 61);
    EXPECT_EQ(window.L1_01->geometry().right() + 1, 51);
    EXPECT_EQ(window.ShadowLabel3->geometry().right() + 1, 42);
}

} // namespace
