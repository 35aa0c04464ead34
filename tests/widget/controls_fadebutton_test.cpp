// The fading buttons: their defaults, the fade to and from the hover colour tick by tick, and fades that
// are left or reversed half way.

#include "gui/controls/FadeButton.h"

#include "gui/platform/Fonts.h"
#include "tests/support/Eventually.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <memory>

using namespace controls;

using platform::rgb;
using platform::ColorCode;

namespace {

constexpr ColorCode kTitleGray = rgb(157, 157, 157);
using platform::readableTextOn;
// The caption under the pointer, where the face turns silver.
const ColorCode kOverCaption = readableTextOn(platform::clSilver);

ColorCode pixelColor(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return rgb(qRed(p), qGreen(p), qBlue(p));
}

ColorCode gray(int level) { return rgb(level, level, level); }

// A shown window holding one button at (10, 10), so the pointer can enter and leave it.
class FadeButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(200, 100);
        button = new TPCVFadeButton(host.get());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        QTest::mouseMove(host.get(), QPoint(190, 90));
    }

    // The title buttons' settings: grey to silver, border grey to black, fading both ways.
    void configureTitleButton(ColorCode color = kTitleGray, bool fade = true)
    {
        button->setGeometry(10, 10, 20, 20);
        button->setFont(platform::tahomaFont(12, true));
        button->SetCaption(QStringLiteral("?"));
        setProgramButtonLook(*button, color, fade, 1);
    }

    void pointAtButton() { QTest::mouseMove(button, QPoint(button->width() / 2, button->height() / 2)); }
    void pointAway() { QTest::mouseMove(host.get(), QPoint(190, 90)); }
    // Ticks of the fade, driven by hand so the steps can be counted.
    int tickUntilStopped(int limit = 100)
    {
        int ticks = 0;
        while (button->Fading() && ticks < limit) {
            button->Animate();
            ++ticks;
        }
        return ticks;
    }

    std::unique_ptr<QWidget> host;
    TPCVFadeButton* button = nullptr;
};

TEST_F(FadeButtonTest, NewButtonHasItsDefaults)
{
    EXPECT_EQ(button->size(), QSize(150, 30));
    EXPECT_EQ(button->Color(), rgb(0, 128, 0));
    EXPECT_EQ(button->CurrentColor(), rgb(0, 128, 0));
    EXPECT_EQ(button->DestColor(), rgb(0, 255, 0));
    EXPECT_EQ(button->CurrentBorderColor(), rgb(192, 192, 192));
    EXPECT_EQ(button->FontColor(), rgb(255, 255, 255));
    EXPECT_FALSE(button->Fading());
}

TEST(ERGBTest, LimitsChannelsAndStopsOnlyForTheFill)
{
    struct Case {
        const char* what;
        int r, g, b;
        bool limited, border;
        ColorCode c1, c2;
        ColorCode expected;
        bool stops;
    };
    const Case cases[] = {
        {"unlimited clamps to 0..255", -5, 300, 128, false, true, 0, 0, rgb(0, 255, 128), false},
        {"raised to the start colour", 150, 150, 150, true, false, gray(157), gray(192), gray(157), true},
        {"lowered to the destination", 193, 193, 193, true, false, gray(157), gray(192), gray(192), true},
        {"in between keeps fading", 175, 175, 175, true, false, gray(157), gray(192), gray(175), false},
        {"destination below start gives the destination", 126, 126, 126, true, true, gray(128), gray(0), gray(0), false},
        {"border call never stops", 192, 192, 192, true, true, gray(157), gray(192), gray(192), false},
        // Compared as whole values: blue outweighs red and green, so this is "below" the start.
        {"whole-value stop test", 10, 10, 10, true, false, rgb(0, 0, 50), rgb(255, 255, 20), rgb(10, 10, 20), true},
    };
    for (const Case& c : cases) {
        TPCVFadeButton button;
        button.SetSpeed(1000);
        // A leave with fading on starts the timer; then see whether ERGB stops it.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
        ASSERT_TRUE(button.Fading()) << c.what;
        EXPECT_EQ(button.ERGB(c.r, c.g, c.b, c.limited, c.border, c.c1, c.c2), c.expected) << c.what;
        EXPECT_EQ(!button.Fading(), c.stops) << c.what;
    }
}

TEST_F(FadeButtonTest, TitleButtonFadesToSilverInEighteenTicksAndBack)
{
    configureTitleButton();
    EXPECT_EQ(pixelColor(button->picture(), 0, 0), platform::clGray);

    pointAtButton();
    ASSERT_TRUE(button->Fading());
    EXPECT_EQ(button->FadeDelta(), 2);
    EXPECT_EQ(button->FontColor(), kOverCaption);
    for (int tick = 1; tick <= 17; ++tick) {
        button->Animate();
        ASSERT_EQ(button->CurrentColor(), gray(157 + 2 * tick)) << "tick " << tick;
        ASSERT_EQ(button->CurrentBorderColor(), platform::clBlack) << "tick " << tick;
        ASSERT_TRUE(button->Fading()) << "tick " << tick;
    }
    button->Animate(); // 193 is lowered to silver, and the fade ends
    EXPECT_EQ(button->CurrentColor(), platform::clSilver);
    EXPECT_FALSE(button->Fading());

    const QImage over = button->picture();
    EXPECT_EQ(pixelColor(over, 0, 0), platform::clBlack);
    EXPECT_EQ(pixelColor(over, 19, 19), platform::clBlack);
    EXPECT_EQ(pixelColor(over, 2, 2), platform::clSilver);

    pointAway();
    EXPECT_EQ(button->FadeDelta(), -2);
    EXPECT_EQ(button->FontColor(), readableTextOn(kTitleGray));
    EXPECT_EQ(tickUntilStopped(), 18);
    EXPECT_EQ(button->CurrentColor(), kTitleGray);
    // Every tick yields black again: the border stays black after leaving.
    EXPECT_EQ(button->CurrentBorderColor(), platform::clBlack);
    EXPECT_EQ(pixelColor(button->picture(), 0, 0), platform::clBlack);
}

TEST_F(FadeButtonTest, FadeRunsOnItsTimer)
{
    configureTitleButton();
    QElapsedTimer clock;
    clock.start();
    pointAtButton();
    ASSERT_EVENTUALLY(!button->Fading(), timing::kPatienceMs);
    EXPECT_GE(clock.elapsed(), timing::earliest(18 * 12)); // 18 ticks of 12 ms
    EXPECT_EQ(button->CurrentColor(), platform::clSilver);
}

TEST_F(FadeButtonTest, LeavingHalfWayFadesBackFromTheColourReached)
{
    configureTitleButton();
    pointAtButton();
    for (int tick = 0; tick < 5; ++tick)
        button->Animate();
    ASSERT_EQ(button->CurrentColor(), gray(167));

    pointAway();
    button->Animate();
    EXPECT_EQ(button->CurrentColor(), gray(165));
    EXPECT_EQ(tickUntilStopped(), 4);
    EXPECT_EQ(button->CurrentColor(), kTitleGray);
}

TEST_F(FadeButtonTest, SameRestingAndDestinationColourStopsAtTheFirstTick)
{
    configureTitleButton(platform::clSilver); // the progress window's cancel button
    pointAtButton();
    button->Animate();
    EXPECT_FALSE(button->Fading());
    EXPECT_EQ(button->CurrentColor(), platform::clSilver);
    EXPECT_EQ(button->CurrentBorderColor(), platform::clBlack);
    EXPECT_EQ(button->FontColor(), kOverCaption);
}

TEST_F(FadeButtonTest, WithoutFadingTheColoursJumpBothWays)
{
    configureTitleButton(platform::clSilver, false); // the clear and start buttons
    button->SetBorderHeight(2);
    pointAtButton();
    EXPECT_FALSE(button->Fading());
    QImage image = button->picture();
    EXPECT_EQ(pixelColor(image, 1, 1), platform::clBlack);
    EXPECT_EQ(pixelColor(image, 2, 2), platform::clSilver);
    EXPECT_EQ(button->FontColor(), kOverCaption);

    pointAway();
    EXPECT_FALSE(button->Fading());
    EXPECT_EQ(button->CurrentBorderColor(), platform::clGray);
    EXPECT_EQ(button->FontColor(), readableTextOn(platform::clSilver));
    image = button->picture();
    EXPECT_EQ(pixelColor(image, 0, 0), platform::clGray);
    EXPECT_EQ(pixelColor(image, 1, 1), platform::clGray);
}

TEST_F(FadeButtonTest, MovingOverAFadeOutDoesNotReverseIt)
{
    configureTitleButton();
    pointAtButton();
    tickUntilStopped();
    pointAway();
    button->Animate();
    QTest::mouseMove(button, QPoint(5, 5));
    EXPECT_EQ(button->FadeDelta(), -2);
    EXPECT_EQ(tickUntilStopped(), 17);
    EXPECT_EQ(button->CurrentColor(), kTitleGray);
}

TEST_F(FadeButtonTest, ZeroSpeedNeverTicks)
{
    configureTitleButton();
    button->SetSpeed(0);
    pointAtButton();
    timing::serveTimersDueWithin(50);
    EXPECT_FALSE(button->Fading());
    EXPECT_EQ(button->CurrentColor(), kTitleGray);
}

TEST_F(FadeButtonTest, LeaveWithoutAVisitKeepsTheCaptionColour)
{
    configureTitleButton();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->FontColor(), readableTextOn(kTitleGray));
}

TEST_F(FadeButtonTest, OnMouseLeaveFiresAfterTheButtonHandledIt)
{
    configureTitleButton(platform::clSilver, false);
    ColorCode borderSeen = 0;
    button->onMouseLeave = [&](QObject* sender) {
        EXPECT_EQ(sender, button);
        borderSeen = button->CurrentBorderColor();
    };
    pointAtButton();
    pointAway();
    EXPECT_EQ(borderSeen, platform::clGray);
}

TEST_F(FadeButtonTest, CaptionWiderThanTheButtonIsCentredAndCutOnBothSides)
{
    configureTitleButton(platform::clSilver, false);
    QFont font = platform::tahomaFont(12, true);
    font.setStyleStrategy(QFont::NoAntialias);
    button->setFont(font);
    const QString caption = QStringLiteral("[ WIDE CAPTION ]");
    button->SetCaption(caption);
    const int textWidth = QFontMetrics(font).horizontalAdvance(caption);
    ASSERT_GT(textWidth, 60);

    const QImage narrow = button->picture();
    button->resize(textWidth + 40, 20);
    const QImage wide = button->picture();
    // The caption starts this far left of the narrow button's edge.
    const int shift = (wide.width() / 2 - textWidth / 2) - (10 - textWidth / 2);
    const int textHeight = QFontMetrics(font).height();
    const int top = std::max(10 - textHeight / 2, 1);
    const int bottom = std::min(10 - textHeight / 2 + textHeight, 19);
    int captionPixels = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(narrow.pixel(x, y), wide.pixel(x + shift, y)) << x << "," << y;
            captionPixels += pixelColor(narrow, x, y) == readableTextOn(platform::clSilver);
        }
    }
    EXPECT_GT(captionPixels, 0);
    // The opaque caption background covers the side borders where the caption runs past them.
    EXPECT_NE(pixelColor(narrow, 0, top), platform::clGray);
    EXPECT_NE(pixelColor(narrow, 19, top), platform::clGray);
}

TEST_F(FadeButtonTest, ClickFiresOnClickAndTheSignalOnce)
{
    configureTitleButton();
    int clicks = 0;
    button->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
    };
    QSignalSpy spy(button, &TPCVFadeButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(spy.count(), 1);

    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 5)); // released outside
    EXPECT_EQ(clicks, 1);
}

// Counts the mouse events that reach a widget.
class MouseEventCounter : public QObject {
public:
    explicit MouseEventCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        count += type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove;
        return false;
    }
};

TEST_F(FadeButtonTest, PointerInputStaysWithTheButton)
{
    // The window beneath moves itself when pressed on its own surface; a button press must not.
    configureTitleButton();
    MouseEventCounter parentEvents(host.get());
    for (const bool enabled : {true, false}) {
        button->setEnabled(enabled);
        pointAtButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(parentEvents.count, 0) << (enabled ? "enabled" : "disabled");
    }
}

// Disabled, a button is washed out, with no outline and a grey caption that still reads; it takes no
// pointer input. (The start buttons looked the same enabled and disabled.)
TEST_F(FadeButtonTest, ADisabledButtonLooksWashedOutStaysReadableAndTakesNoPointerInput)
{
    for (const ColorCode face : {kTitleGray, platform::clSilver, rgb(70, 70, 70)}) {
        SCOPED_TRACE(face);
        configureTitleButton(face);
        button->SetCaption(QStringLiteral("W"));
        const QImage enabledLook = button->grab().toImage();
        button->setEnabled(false);
        const QImage disabledLook = button->grab().toImage();
        EXPECT_NE(disabledLook, enabledLook);
        const ColorCode washed = pixelColor(disabledLook, 0, 0);
        EXPECT_EQ(pixelColor(disabledLook, 2, 2), washed) << "no outline";
        EXPECT_GT(platform::contrastRatio(washed, rgb(255, 255, 255)), 1.0);
        EXPECT_LT(platform::contrastRatio(washed, rgb(255, 255, 255)), platform::contrastRatio(face, rgb(255, 255, 255))) << "lighter";
        // Every caption pixel reads on the face.
        std::set<ColorCode> caption;
        for (int y = 0; y < disabledLook.height(); ++y)
            for (int x = 0; x < disabledLook.width(); ++x)
                if (const ColorCode c = pixelColor(disabledLook, x, y); c != washed)
                    caption.insert(c);
        ASSERT_FALSE(caption.empty());
        const ColorCode darkest = *std::min_element(caption.begin(), caption.end(), [](ColorCode a, ColorCode b) { return (a & 0xFF) < (b & 0xFF); });
        EXPECT_GE(platform::contrastRatio(darkest, washed), platform::kReadableContrast);
        button->setEnabled(true);
    }

    configureTitleButton();
    int clicks = 0;
    button->OnClick = [&](QObject*) { ++clicks; };
    button->setEnabled(false);
    pointAtButton();
    EXPECT_FALSE(button->Fading());
    EXPECT_EQ(button->FontColor(), readableTextOn(kTitleGray));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 0);
    pointAway();
    EXPECT_FALSE(button->Fading());
    EXPECT_EQ(button->CurrentBorderColor(), platform::clGray);
}

// The program's buttons read: their captions in black or white, whichever reads on their face, at rest
// and under the pointer (white on silver read 1.8:1, yellow under the pointer 1.6:1).
TEST_F(FadeButtonTest, TheProgramsButtonCaptionsReadOnTheirFaces)
{
    for (const ColorCode face : {kTitleGray, platform::clSilver, rgb(70, 70, 70)}) {
        SCOPED_TRACE(face);
        configureTitleButton(face, false);
        EXPECT_GE(platform::contrastRatio(button->FontColor(), face), platform::kReadableContrast);
        pointAtButton();
        EXPECT_GE(platform::contrastRatio(button->FontColor(), button->CurrentColor()), platform::kReadableContrast);
        pointAway();
    }
}

TEST_F(FadeButtonTest, ButtonDisabledUnderThePointerRestsAgainWhenItLeaves)
{
    configureTitleButton(platform::clSilver, false);
    pointAtButton();
    ASSERT_EQ(button->FontColor(), kOverCaption);
    button->setEnabled(false); // a run starts from this button
    pointAway();
    EXPECT_EQ(button->FontColor(), readableTextOn(platform::clSilver));
    EXPECT_EQ(button->CurrentBorderColor(), platform::clGray);
}

} // namespace

TEST_F(FadeButtonTest, KeysPressTheButtonThatHasTheFocus)
{
    configureTitleButton();
    int clicks = 0;
    button->OnClick = [&](QObject*) { ++clicks; };
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus); // Tab reaches it; a click leaves the focus where it is
    button->setFocus(Qt::TabFocusReason);

    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    const Case cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"Enter", Qt::Key_Return, Qt::NoModifier, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Ctrl+Enter is the window's", Qt::Key_Return, Qt::ControlModifier, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        clicks = 0;
        QTest::keyClick(button, c.key, c.modifiers);
        EXPECT_EQ(clicks, c.clicks) << c.what;
    }
    // A held key repeats its press: only the first press clicks.
    clicks = 0;
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(button, &first);
    QCoreApplication::sendEvent(button, &repeated);
    QCoreApplication::sendEvent(button, &repeated);
    EXPECT_EQ(clicks, 1);

    clicks = 0;
    button->setEnabled(false);
    button->click();
    EXPECT_EQ(clicks, 0);
}

TEST_F(FadeButtonTest, KeyboardFocusIsMarkedByADottedFrameInsideTheBorder)
{
    configureTitleButton();
    // A row just inside the one-pixel border, away from the caption.
    const auto markPixels = [this] {
        const QImage image = button->grab().toImage();
        int black = 0;
        int white = 0;
        for (int x = 2; x < 18; ++x) {
            const ColorCode c = pixelColor(image, x, 2);
            black += c == platform::clBlack;
            white += c == platform::clWhite;
        }
        return std::pair(black, white);
    };
    auto* before = new QWidget(host.get()); // the control Tab leaves for the button
    before->setFocusPolicy(Qt::StrongFocus);
    before->setGeometry(100, 10, 10, 10);
    QWidget::setTabOrder(before, button);
    before->show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    // In a window the keyboard has not moved about in, the focus shows no frame (as with the toolkit's
    // own buttons): a mouse user never sees one.
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(markPixels(), std::pair(0, 0));

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    const auto [black, white] = markPixels();
    EXPECT_GT(black, 4);
    EXPECT_GT(white, 4);
    before->setFocus();
    EXPECT_EQ(markPixels(), std::pair(0, 0)); // and goes with the focus
}
