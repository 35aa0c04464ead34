// The balloon hints: the shape and colours of each style, placement at the screen's edge, shadows, wrapping
// and the application's hint timing.

#include "gui/controls/BalloonHint.h"
#include "gui/windows/WindowStyle.h"

#include "gui/platform/Fonts.h"
#include "tests/support/Eventually.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace controls;

using platform::rgb;
using platform::ColorCode;
using platform::Rect;

namespace {

// The caption shared by these tests. Windows are both measured with CalcHintRect and shown with
// this same string, so a test that measures one text and shows another would compare unrelated
// sizes.
const QString kHint = QStringLiteral(" インフォメーション");

// Drops the alpha channel, so a pixel can be compared with a ColorCode built by rgb. Transparency
// is checked on its own where it matters, as pixelsOf and the leader-line test do.
ColorCode pixelColor(const QImage& image, QPoint p)
{
    const QRgb c = image.pixel(p);
    return rgb(qRed(c), qGreen(c), qBlue(c));
}

// Collects every fully opaque pixel whose RGB equals color. Transparent or half-transparent pixels
// are skipped, so the unpainted background of a masked window never counts. It returns an ordered
// set so that two images' pixel sets can be compared for equality directly.
std::set<std::pair<int, int>> pixelsOf(const QImage& image, ColorCode color)
{
    std::set<std::pair<int, int>> result;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255 && pixelColor(image, {x, y}) == color)
                result.insert({x, y});
    return result;
}

// With antialiasing off, every glyph pixel has exactly the text colour. pixelsOf can then find the
// text by exact match; blended edge shades would otherwise fall outside any colour the tests look
// for.
QFont crispFont()
{
    QFont font = platform::gothicFont(16, true);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// The balloon as the program makes it, with a font without antialiasing for the pixel checks and the style
// a test picks.
std::unique_ptr<TAppHint> programHint(THintStyle style = hsRoundRect)
{
    // The hint is created and styled before any window is made. A THintEx takes its settings from
    // the current TAppHint, as the CanvasFont check in AppHintTest shows, so the order matters: a
    // window made first would not see this font or style.
    std::unique_ptr<TAppHint> hint(windows::makeAppHint(nullptr));
    hint->SetFont(crispFont());
    hint->SetHintStyle(style);
    return hint;
}

// The program's text colour in its balloon.
constexpr platform::ColorCode kHintText = platform::clBlack;

// A hint window shown for a text at (100, 100), as the application would place it.
std::unique_ptr<THintEx> activatedWindow(const QString& text = kHint, int maxWidth = 1000)
{
    // Only the position changes, not the size. For example, a measured rect from (0,0) to (120,22)
    // becomes (100,100) to (220,122), so the window's HintRect keeps the measured width and
    // height.
    auto window = std::make_unique<THintEx>();
    // A maxWidth below the text's one-line width makes CalcHintRect wrap the text. The two-line
    // test relies on this to get a taller, narrower rect.
    Rect rect = window->CalcHintRect(maxWidth, text);
    rect = {rect.Left + 100, rect.Top + 100, rect.Right + 100, rect.Bottom + 100};
    window->ActivateHint(rect, text);
    return window;
}

// Each style adds its own margin to the bare text size, and the window is a further 4 rows taller
// than its HintRect. The probe points are functions of the final width and height, so the checks
// follow whatever size the font produces.
TEST(HintWindowTest, EachStyleHasItsShapeAndColours)
{
    // A point, computed from the hint rect's width and height, together with the exact colour the
    // grabbed image must have there.
    struct Probe {
        std::function<QPoint(int w, int h)> at;
        ColorCode colour;
    };
    // extraWidth and extraHeight are what the style adds to the bare CalcHintRect size. The inside
    // and outside points are tested against the window mask, and colours are probes on the
    // rendered image.
    struct Case {
        const char* what;
        THintStyle style;
        int extraWidth, extraHeight;
        std::vector<std::function<QPoint(int w, int h)>> inside, outside;
        std::vector<Probe> colours;
    };
    using P = std::function<QPoint(int, int)>;
    // For the speech balloon, the black outline at row 9 matches its 9 extra rows. In the top
    // rows, x=13 is inside the shape while x=2 is not. For the rounded rectangle, three corner
    // pixels lie outside the mask, and so does the row just below the hint rect at mid-width.
    const Case cases[] = {
        {"rounded rectangle", hsRoundRect, 0, 0,
         {P([](int w, int h) { return QPoint(w / 2, h / 2); }), P([](int w, int) { return QPoint(w / 2, 0); })},
         {P([](int, int) { return QPoint(0, 0); }), P([](int w, int) { return QPoint(w - 1, 0); }),
          P([](int, int h) { return QPoint(0, h - 1); }), P([](int w, int h) { return QPoint(w / 2, h); })},
         {{[](int w, int) { return QPoint(w / 2, 0); }, platform::clBlack},
          {[](int w, int h) { return QPoint(w / 2, h - 1); }, platform::clBlack},
          {[](int w, int h) { return QPoint(w - 1, h / 2); }, platform::clBlack},
          {[](int w, int h) { return QPoint(w - 3, h / 2); }, platform::clSilver}}},
        {"speech balloon", hsFukidashi, 0, 9,
         {P([](int, int) { return QPoint(13, 2); }), P([](int w, int h) { return QPoint(w / 2, h - 1); })},
         {P([](int, int) { return QPoint(2, 2); }), P([](int w, int) { return QPoint(w - 2, 4); }),
          P([](int w, int h) { return QPoint(w / 2, h); })},
         {{[](int w, int) { return QPoint(w / 2, 9); }, platform::clBlack},
          {[](int w, int h) { return QPoint(w / 2, h - 1); }, platform::clBlack},
          {[](int, int) { return QPoint(13, 3); }, platform::clBlack},
          {[](int w, int h) { return QPoint(w - 2, h - 2); }, platform::clSilver}}},
        {"text with a leader line", hsLineString, 21, 12,
         {P([](int, int) { return QPoint(1, 1); }), P([](int w, int h) { return QPoint(w - 2, h - 2); })},
         {P([](int, int) { return QPoint(0, 0); }), P([](int w, int) { return QPoint(w - 1, 5); }),
          P([](int, int h) { return QPoint(5, h - 1); })},
         {{[](int, int) { return QPoint(1, 1); }, platform::clBlack},
          {[](int w, int h) { return QPoint(w / 2, h - 2); }, platform::clBlack},
          {[](int w, int h) { return QPoint(w - 2, h - 2); }, platform::clBlack}}},
    };
    for (const Case& c : cases) {
        // A fresh current hint for each case, so the window made on the next line takes this
        // case's style. It is destroyed at the end of the iteration, before the next case creates
        // its own.
        const auto hint = programHint(c.style);
        const auto window = activatedWindow();
        // Measured on the shown window with the same text and width limit, this gives the bare
        // text size. The style's extras are then added to it.
        const Rect measured = window->CalcHintRect(1000, kHint);
        const int w = measured.Width() + c.extraWidth;
        const int h = measured.Height() + c.extraHeight;
        EXPECT_EQ(window->HintRect().Width(), w) << c.what;
        EXPECT_EQ(window->HintRect().Height(), h) << c.what;
        // The window is h + 4 high for every style. The other tests rely on the same 4 extra rows
        // when they compare window and text heights.
        EXPECT_EQ(window->size(), QSize(w, h + 4)) << c.what;
        // The mask is the window's visible shape. The owner-draw test shows that an empty region
        // means no shape at all, not an invisible window.
        const QRegion shape = window->mask();
        for (const auto& at : c.inside)
            EXPECT_TRUE(shape.contains(at(w, h))) << c.what << " inside " << at(w, h).x() << "," << at(w, h).y();
        for (const auto& at : c.outside)
            EXPECT_FALSE(shape.contains(at(w, h))) << c.what << " outside " << at(w, h).x() << "," << at(w, h).y();
        const QImage image = window->grab().toImage();
        for (const Probe& probe : c.colours)
            EXPECT_EQ(pixelColor(image, probe.at(w, h)), probe.colour)
                << c.what << " at " << probe.at(w, h).x() << "," << probe.at(w, h).y();
        // Every style must show both text pixels and gray shadow pixels somewhere. The shadow test
        // below confirms that gray is the shadow's colour.
        EXPECT_FALSE(pixelsOf(image, kHintText).empty()) << c.what;
        EXPECT_FALSE(pixelsOf(image, platform::clGray).empty()) << c.what;
    }
}

// The requested rect starts 10 pixels left of and 5 above the desktop's bottom-right pixel, so
// most of it would hang off the desktop. The window must be pulled back inside without losing its
// size or its rounded mask.
TEST(HintWindowTest, HintAtTheDesktopsEdgeIsMovedBackOntoItWithItsShape)
{
    const auto hint = programHint(hsRoundRect);
    // virtualGeometry spans all screens, so the edge tested is that of the whole desktop and not
    // only the primary screen's.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    THintEx window;
    Rect rect = window.CalcHintRect(1000, kHint);
    const int w = rect.Width();
    const int h = rect.Height();
    // bottomRight is the last pixel inside the rect, because a QRect's right is left + width - 1.
    const QPoint corner = desktop.bottomRight() - QPoint(10, 5);
    window.ActivateHint({corner.x(), corner.y(), corner.x() + w, corner.y() + h}, kHint);
    EXPECT_TRUE(desktop.contains(window.geometry())) << window.x() << "," << window.y();
    EXPECT_EQ(window.size(), QSize(w, h + 4));
    EXPECT_TRUE(window.mask().contains(QPoint(w / 2, h / 2)));
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
}

TEST(HintWindowTest, LeaderLineStyleLeavesTheBackgroundUnpainted)
{
    const auto hint = programHint(hsLineString);
    const auto window = activatedWindow();
    const QImage image = window->grab().toImage();
    // A point near the top-right corner of the leader-line window is fully transparent. The
    // background there is never filled.
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 3, 3)), 0);
}

// An empty mask means the owner-drawn window is a plain rectangle. OnPaint receives the caption
// and the whole window size, including the 4 extra rows below the hint rect.
TEST(HintWindowTest, OwnerDrawnHintIsRectangularAndDrawnByOnPaint)
{
    const auto hint = programHint(hsOwnerDraw);
    QString painted;
    QSize paintedSize;
    hint->OnPaint = [&](const QString& text, QPainter& canvas, int width, int height) {
        painted = text;
        paintedSize = QSize(width, height);
        canvas.fillRect(0, 0, width, height, Qt::red);
    };
    auto window = activatedWindow();
    EXPECT_TRUE(window->mask().isEmpty());
    const QImage image = window->grab().toImage();
    EXPECT_EQ(painted, kHint);
    EXPECT_EQ(paintedSize, window->size());
    EXPECT_EQ(pixelColor(image, {0, 0}), rgb(255, 0, 0));

    hint->OnPaint = nullptr; // only the erased background is left
    const QImage erased = window->grab().toImage();
    // resolveColor turns the system colour code into a concrete colour comparable with pixels. A
    // count equal to width × height means every pixel is the opaque erase colour.
    EXPECT_EQ(pixelsOf(erased, platform::resolveColor(platform::clInfoBk)).size(), std::size_t(erased.width() * erased.height()));
}

// Where the text lies, and where its shadow shows beside it.
void expectShadowUnderText(const QImage& withShadow, const QImage& withoutShadow, QPoint offset)
{
    // The text is found as white pixels in the shadowless image, and the shadow must leave those
    // exact pixels white. The expected gray pixels are the text shifted by offset, minus any that
    // land on text. For example, text at (5,5) and (6,5) with offset (1,1) gives gray at (6,6) and
    // (7,6).
    const auto text = pixelsOf(withoutShadow, platform::clWhite);
    // ASSERT in a void helper leaves only the helper, not the calling test. The remaining
    // expectations are skipped if no text was found.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(pixelsOf(withShadow, platform::clWhite), text);
    // The shadowless image must have no gray at all, or gray from some other source would be
    // mistaken for shadow.
    EXPECT_TRUE(pixelsOf(withoutShadow, platform::clGray).empty());
    std::set<std::pair<int, int>> shadow;
    // Shifted pixels that fall on another text pixel are covered by the text, which is drawn over
    // its shadow, so they are left out of the expected shadow.
    for (const auto& [x, y] : text)
        if (!text.count({x + offset.x(), y + offset.y()}))
            shadow.insert({x + offset.x(), y + offset.y()});
    EXPECT_EQ(pixelsOf(withShadow, platform::clGray), shadow);
}

// The text in a colour the balloon's black outline does not have, so that its own pixels can be told.
std::unique_ptr<TAppHint> hintWithWhiteText()
{
    auto hint = programHint(hsRoundRect);
    hint->SetFontColor(platform::clWhite);
    return hint;
}

TEST(HintWindowTest, TextShadowLiesOnePixelRightAndBelowAndCanBeSwitchedOff)
{
    const auto hint = hintWithWhiteText();
    const auto window = activatedWindow();
    // The first grab is taken with the shadow on. The same window then repaints without it on the
    // next grab, so SetShadowVisible affects a window already shown.
    const QImage withShadow = window->grab().toImage();
    hint->SetShadowVisible(false);
    expectShadowUnderText(withShadow, window->grab().toImage(), {1, 1});
}

TEST(HintWindowTest, TwoLineHintGrowsAndWrapsTextAndShadowAlike)
{
    const auto hint = hintWithWhiteText();
    // The one-line width of kHint in the same font. Two-thirds of it as the width limit forces a
    // wrap onto a second line.
    const int textWidth = QFontMetrics(crispFont()).horizontalAdvance(kHint);
    const auto oneLine = activatedWindow();
    const auto twoLines = activatedWindow(kHint, textWidth * 2 / 3);
    EXPECT_LT(twoLines->width(), oneLine->width());
    // Both heights are taken less the 4 extra rows and 2 more pixels. The two-line body must be at
    // least twice the one-line body less 2. For example, a 26-pixel one-line window gives a body
    // of 20, so the two-line window must be at least 44 high.
    EXPECT_GE(twoLines->height() - 4 - 2, 2 * (oneLine->height() - 4 - 2) - 2);
    const QImage withShadow = twoLines->grab().toImage();
    int lowest = 0;
    for (const auto& [x, y] : pixelsOf(withShadow, platform::clWhite))
        lowest = std::max(lowest, y);
    // A white pixel lower than the whole one-line window shows that the second line is actually
    // drawn, not clipped.
    EXPECT_GT(lowest, oneLine->height()); // the second line is drawn
    hint->SetShadowVisible(false);
    expectShadowUnderText(withShadow, twoLines->grab().toImage(), {1, 1});
}

// Current is the most recently created instance still alive. Destroying an older one leaves it in
// place, and destroying the current one with no other left gives nullptr.
TEST(AppHintTest, LastCreatedInstanceIsCurrentUntilItGoes)
{
    auto first = programHint();
    // Made with the plain constructor rather than makeAppHint, it still becomes current. A THintEx
    // made afterwards takes its font.
    auto second = std::make_unique<TAppHint>();
    EXPECT_EQ(TAppHint::Current(), second.get());
    QFont font = platform::tahomaFont(20);
    second->SetFont(font);
    EXPECT_EQ(THintEx().CanvasFont(), font);

    first.reset();
    EXPECT_EQ(TAppHint::Current(), second.get());
    second.reset();
    EXPECT_EQ(TAppHint::Current(), nullptr);
}

TEST(AppHintTest, TimingGoesToTheApplicationAndDefaultsAreKept)
{
    TAppHint hint;
    // These are the defaults of a plain TAppHint. They differ from programHint's, which sets the
    // round-rect style instead of hsFukidashi.
    EXPECT_EQ(hint.Brush().Color, rgb(0, 0, 128));
    EXPECT_EQ(hint.FontColor(), rgb(0, 255, 0));
    EXPECT_EQ(hint.ShadowColor(), rgb(0, 0, 255));
    EXPECT_EQ(hint.HintStyle(), hsFukidashi);
    // The pause setters forward to the ApplicationHints singleton, whose values are read back
    // unchanged.
    hint.SetHintPause(123);
    hint.SetHintHidePause(456);
    hint.SetHintShortPause(7);
    EXPECT_EQ(ApplicationHints::instance().HintPause(), 123);
    EXPECT_EQ(ApplicationHints::instance().HintHidePause(), 456);
    EXPECT_EQ(ApplicationHints::instance().HintShortPause(), 7);
}

// When a hint window last showed and hid, on the test's clock. Taken from the window's own show and hide
// events, so a busy machine that notices a hint late cannot make it look shorter than it was.
class HintWindowEvents : public QObject {
public:
    // The clock starts when the fixture is built, before SetUp, so every time is measured from a
    // common zero. Filtering on qApp sees events for every object, so the hint window is caught
    // without knowing it in advance.
    HintWindowEvents()
    {
        clock_.start();
        qApp->installEventFilter(this);
    }
    // Removed on destruction, so the application never calls a filter whose object is gone.
    ~HintWindowEvents() override { qApp->removeEventFilter(this); }

    qint64 now() const { return clock_.elapsed(); }
    // Counts Show events of hint windows. Some tests use it to prove that a hint did not reappear.
    int shows = 0;
    // Both times stay -1 until the first show or hide, and each later event overwrites them with
    // the latest time.
    qint64 shownAt = -1;
    qint64 hiddenAt = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // qobject_cast passes THintWindow and subclasses such as THintEx, so the host window's own
        // show and hide are ignored.
        if (qobject_cast<THintWindow*>(watched)) {
            if (event->type() == QEvent::Show) {
                ++shows;
                shownAt = now();
            } else if (event->type() == QEvent::Hide) {
                hiddenAt = now();
            }
        }
        // Returning false lets every event go on to its target; the filter only watches.
        return false;
    }

private:
    QElapsedTimer clock_;
};

// A pause no test waits out.
constexpr int kLongerThanAnyTest = 600000;

// A shown window with two hinted buttons and a plain area.
class HintTimingTest : public ::testing::Test {
protected:
    // The host's two buttons carry tooltips, and the area right of them has none. The final mouse
    // move parks the cursor at (250,80), beyond the second button's right edge at 140, so each
    // test starts away from any hinted control.
    void SetUp() override
    {
        hint = programHint();
        hint->SetHintHidePause(kLongerThanAnyTest); // a hint stays up while a test looks at it
        host = std::make_unique<QWidget>();
        host->setGeometry(100, 100, 300, 100);
        first = new QPushButton(QStringLiteral("A"), host.get());
        first->setGeometry(10, 10, 60, 30);
        first->setToolTip(QStringLiteral(" 最小化"));
        second = new QPushButton(QStringLiteral("B"), host.get());
        second->setGeometry(80, 10, 60, 30);
        second->setToolTip(QStringLiteral(" 閉じる"));
        host->show();
        // Mouse moves are only delivered once the host is exposed on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        QTest::mouseMove(host.get(), QPoint(250, 80));
    }

    void TearDown() override
    {
        // The widgets are destroyed before the TAppHint the tests configure, in reverse order of
        // creation.
        host.reset();
        hint.reset();
    }

    static bool showing(const QString& text)
    {
        const ApplicationHints& hints = ApplicationHints::instance();
        // HintWindow is read only after HintShowing is true. Comparing the caption tells which
        // control's hint is up, not merely that one is.
        return hints.HintShowing() && hints.HintWindow()->Caption() == text;
    }

    std::unique_ptr<TAppHint> hint;
    std::unique_ptr<QWidget> host;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    HintWindowEvents events;
};

TEST_F(HintTimingTest, HintShowsAfterTheDelayEightPixelsUpAndHidesAgain)
{
    // Lowered from the fixture's long pause, so the hide can be observed within the test.
    hint->SetHintHidePause(2500);
    const qint64 moved = events.now();
    // The deadline starts before the move, so the upper bound on the show delay counts from the
    // moment the cursor arrives.
    timing::Deadline showDue(timing::latest(500));
    QTest::mouseMove(first, QPoint(30, 15));
    ASSERT_BEFORE(showDue, events.shows == 1);
    EXPECT_GE(events.shownAt - moved, timing::earliest(500));
    const THintWindow* window = ApplicationHints::instance().HintWindow();
    EXPECT_EQ(window->Caption(), first->toolTip());
    EXPECT_TRUE(qobject_cast<const THintEx*>(window));
    const QPoint cursor = first->mapToGlobal(QPoint(30, 15));
    // The window's top-left sits at the cursor's x and 12 pixels below it, that is 20 down less 8.
    // A cursor at (140,125) would put it at (140,137).
    EXPECT_EQ(window->pos(), cursor + QPoint(0, 20 - 8));

    timing::Deadline hideDue(timing::latest(2500));
    ASSERT_BEFORE(hideDue, !ApplicationHints::instance().HintShowing());
    EXPECT_GE(events.hiddenAt - events.shownAt, timing::earliest(2500));

    // Resting on the same control does not bring it back.
    QTest::mouseMove(first, QPoint(32, 16));
    // Timers due within 800 ms, longer than the 500 ms pause, get their chance to run. The hint
    // must still stay down, with no second Show event.
    timing::serveTimersDueWithin(800);
    EXPECT_FALSE(ApplicationHints::instance().HintShowing());
    EXPECT_EQ(events.shows, 1);
}

TEST_F(HintTimingTest, NextControlShowsAfterTheShortPauseWhileAHintIsUpButNotAfterAGap)
{
    QTest::mouseMove(first, QPoint(30, 15));
    ASSERT_EVENTUALLY(showing(first->toolTip()), timing::kPatienceMs);

    // The program's short pause is none at all; a measurable one, with a full pause no test waits out,
    // shows which of the two is taken.
    hint->SetHintShortPause(300);
    // With the full pause longer than the test, a show within about 300 ms can only come from the
    // short pause.
    hint->SetHintPause(kLongerThanAnyTest);
    qint64 moved = events.now();
    timing::Deadline shortPauseDue(timing::latest(300));
    QTest::mouseMove(second, QPoint(30, 15));
    ASSERT_BEFORE(shortPauseDue, showing(second->toolTip()));
    EXPECT_GE(events.shownAt - moved, timing::earliest(300));

    QTest::mouseMove(host.get(), QPoint(250, 80)); // no hint here: the hint goes
    EXPECT_FALSE(ApplicationHints::instance().HintShowing());
    // Once the hint has gone, the next control is hinted only after the full pause again, not the
    // short one.
    hint->SetHintPause(500);
    moved = events.now();
    timing::Deadline pauseDue(timing::latest(500));
    QTest::mouseMove(first, QPoint(30, 15));
    ASSERT_BEFORE(pauseDue, showing(first->toolTip()));
    EXPECT_GE(events.shownAt - moved, timing::earliest(500));
}

TEST_F(HintTimingTest, ShowHintHandlerMayChangeTheHintAndAFontChangeTakesEffectNext)
{
    // With a zero pause, the hint appears as soon as the cursor rests on a control.
    hint->SetHintPause(0);
    QString seen;
    // The text is passed by reference, and the handler's rewrite becomes the window's caption. It
    // receives the control's own tooltip first.
    hint->OnShowHint = [&](QString& text, bool&, HintInfo& info) {
        seen = text;
        text = QStringLiteral(" changed");
        info.HintMaxWidth = 5000;
    };
    int notifications = 0;
    // OnHint reports qApp as its sender, and it is counted once for the single hint shown.
    hint->OnHint = [&](QObject* sender) {
        EXPECT_EQ(sender, qApp);
        ++notifications;
    };
    QTest::mouseMove(first, QPoint(30, 15));
    ASSERT_EVENTUALLY(showing(QStringLiteral(" changed")), timing::kPatienceMs);
    EXPECT_EQ(seen, first->toolTip());
    EXPECT_EQ(notifications, 1);

    const THintWindow* before = ApplicationHints::instance().HintWindow();
    // Setting the style it already has keeps the existing window. Changing the font colour drops
    // the application's hint window, so the next hint is built afresh with the new settings.
    hint->SetHintStyle(hsRoundRect); // unchanged: the window stays
    EXPECT_EQ(ApplicationHints::instance().HintWindow(), before);
    hint->SetFontColor(platform::clYellow); // a colour alone also makes a fresh window
    EXPECT_EQ(ApplicationHints::instance().HintWindow(), nullptr);

    QFont larger = crispFont();
    larger.setPixelSize(30);
    hint->SetFont(larger);
    QTest::mouseMove(second, QPoint(30, 15));
    ASSERT_EVENTUALLY(showing(QStringLiteral(" changed")), timing::kPatienceMs);
    // The font change made while no window existed shows in the next window's CanvasFont.
    EXPECT_EQ(ApplicationHints::instance().HintWindow()->CanvasFont(), larger);
}

TEST_F(HintTimingTest, PressingTheMouseTakesTheHintAway)
{
    hint->SetHintPause(0);
    QTest::mouseMove(first, QPoint(30, 15));
    ASSERT_EVENTUALLY(showing(first->toolTip()), timing::kPatienceMs);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(30, 15));
    // Checked at once after the click with no waiting, so the hint goes during the press handling
    // itself.
    EXPECT_FALSE(ApplicationHints::instance().HintShowing());
}

} // namespace
