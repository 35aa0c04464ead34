// The gradient progress bar: its defaults, the gradient fill and edges, positions outside the range and
// the percentage it prints.

#include "gui/controls/GradientProgressBar.h"

#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace controls;

namespace {

int gray(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

bool isGray(const QImage& image, int x, int y, int level)
{
    const QRgb pixel = image.pixel(x, y);
    return qRed(pixel) == level && qGreen(pixel) == level && qBlue(pixel) == level;
}

// The bar as the progress window configures it: 300 x 15, lowered edge, grey-to-white gradient.
// The window colour behind the bar: black, as on the progress window.
void setBlackBackground(QWidget& widget, const QColor& text = QColor())
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::black);
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    widget.setPalette(palette);
}

std::unique_ptr<TdxfProgressBar> programBar(int max, int position, bool showText = false)
{
    auto bar = std::make_unique<TdxfProgressBar>();
    bar->resize(300, 15);
    setBlackBackground(*bar, QColor(70, 70, 70));
    bar->SetStyle(sExSolid);
    bar->SetOrientation(orHorizontal);
    bar->SetBeginColor(platform::clGray);
    bar->SetEndColor(platform::clWhite);
    bar->SetMax(max);
    bar->SetPosition(position);
    bar->SetShowText(showText);
    return bar;
}

// The last column that is not background on the middle row.
int fillEnd(const QImage& picture)
{
    int last = -1;
    for (int x = 2; x < 298; ++x)
        if (!isGray(picture, x, 7, 0))
            last = x;
    return last;
}

// Records the regions the widget is asked to paint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

} // namespace

// A bar as it comes steps a tenth of its range, and keeps a position outside the range as it is set.
TEST(TdxfProgressBar, AFreshBarStepsATenthAndKeepsAnyPosition)
{
    TdxfProgressBar bar;
    bar.StepIt();
    EXPECT_EQ(bar.Position(), 10);
    for (int step = 0; step < 12; ++step)
        bar.StepIt();
    EXPECT_EQ(bar.Position(), 130);
    bar.StepBy(-150);
    EXPECT_EQ(bar.Position(), -20);
}

TEST(TdxfProgressBar, GradientFillOfTheProgramsBar)
{
    struct Case {
        int files, done;
    };
    for (const Case c : {Case{4, 1}, Case{4, 3}, Case{7, 2}, Case{3, 3}, Case{296, 1}}) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.files));
        const auto bar = programBar(c.files, c.done);
        const QImage picture = bar->picture();
        const int right = 2 + c.done * 296 / c.files; // first column past the fill
        EXPECT_EQ(fillEnd(picture), right - 1);
        // Every column keeps its place in one gradient over the whole inner width.
        for (int x = 2; x < right; ++x)
            ASSERT_TRUE(isGray(picture, x, 7, 128 + 127 * (x - 2) / 296)) << "column " << x;
        // The inner rectangle is rows 2..12; the edge and one pixel of background surround it.
        EXPECT_TRUE(isGray(picture, 2, 2, 128));
        EXPECT_TRUE(isGray(picture, 2, 12, 128));
        EXPECT_TRUE(isGray(picture, 2, 13, 0));
        EXPECT_TRUE(isGray(picture, 2, 1, 0));
    }
    // Full: the last column is one step short of white.
    EXPECT_EQ(gray(programBar(5, 5)->picture(), 297, 7), 254);
}

TEST(TdxfProgressBar, GradientResolvesSystemColours)
{
    // A system colour is a palette entry, not three channels: both gradient styles draw it as the palette has it.
    for (const TdxfPBStyle style : {sExSolid, sExRectangles}) {
        TdxfProgressBar bar;
        bar.resize(100, 16);
        setBlackBackground(bar);
        bar.SetOrientation(orHorizontal);
        bar.SetBevelOuter(bvNone);
        bar.SetStyle(style);
        bar.SetBeginColor(platform::clBtnFace);
        bar.SetEndColor(platform::clBtnFace);
        bar.SetPosition(50);
        const QImage picture = bar.picture();
        EXPECT_EQ(picture.pixel(5, 8), platform::toQColor(platform::clBtnFace).rgb()) << style;
    }
}

TEST(TdxfProgressBar, LoweredEdgeIsDarkAboveAndLightBelow)
{
    const QImage picture = programBar(10, 0)->picture();
    EXPECT_EQ(picture.pixel(10, 0), platform::toQColor(platform::clBtnShadow).rgb());
    EXPECT_EQ(picture.pixel(0, 7), platform::toQColor(platform::clBtnShadow).rgb());
    EXPECT_EQ(picture.pixel(10, 14), platform::toQColor(platform::clBtnHighlight).rgb());
    EXPECT_EQ(picture.pixel(299, 7), platform::toQColor(platform::clBtnHighlight).rgb());
}

TEST(TdxfProgressBar, PositionOutsideTheRange)
{
    // At Min nothing is filled; above Max the fill stops at the inner right edge and the text does not.
    auto atMin = programBar(10, 0, true);
    atMin->SetShowText(false);
    EXPECT_EQ(fillEnd(atMin->picture()), -1);
    atMin->SetShowText(true);
    EXPECT_EQ(atMin->barText(), QStringLiteral("0 %"));

    auto above = programBar(10, 12, true);
    EXPECT_EQ(above->Position(), 12);
    EXPECT_EQ(above->barText(), QStringLiteral("120 %"));
    above->SetShowText(false);
    const QImage picture = above->picture();
    EXPECT_EQ(fillEnd(picture), 297);
    EXPECT_TRUE(isGray(picture, 298, 7, 0));

    auto below = programBar(10, -3);
    EXPECT_EQ(fillEnd(below->picture()), -1);
}

TEST(TdxfProgressBar, PercentRoundsHalvesToEven)
{
    struct Case {
        int min, max, position;
        const char* text;
    };
    const Case cases[] = {
        {0, 5, 2, "40 %"},   {0, 8, 1, "12 %"},   {0, 8, 3, "38 %"},  {0, 8, 5, "62 %"},
        {0, 8, 7, "88 %"},   {0, 4, 3, "75 %"},   {0, 3, 2, "67 %"},  {10, 20, 15, "50 %"},
        {0, 8, -1, "-12 %"}, {0, 8, -3, "-38 %"}, {0, 10, 0, "0 %"},
    };
    for (const Case& c : cases) {
        TdxfProgressBar bar;
        bar.SetShowText(true);
        bar.SetMax(c.max);
        bar.SetMin(c.min);
        bar.SetPosition(c.position);
        EXPECT_EQ(bar.barText(), QString::fromUtf8(c.text)) << c.position << " in " << c.min << ".." << c.max;
    }
    TdxfProgressBar bar;
    bar.SetShowText(true);
    bar.SetShowTextStyle(stsPosition);
    bar.SetPosition(37);
    EXPECT_EQ(bar.barText(), QStringLiteral("37"));
}

TEST(TdxfProgressBar, RangeSettersRefuseAnInvertedRange)
{
    TdxfProgressBar bar;
    bar.SetMin(5);
    bar.SetMax(4);
    EXPECT_EQ(bar.Max(), 100);
    bar.SetMin(101);
    EXPECT_EQ(bar.Min(), 5);
    bar.SetMax(5); // an empty range is allowed
    EXPECT_EQ(bar.Max(), 5);
}

TEST(TdxfProgressBar, EmptyRangeDrawsNoBarAndNoPercentage)
{
    for (const TdxfPBStyle style : {sSolid, sRectangles, sExSolid, sExRectangles}) {
        auto bar = programBar(10, 0, true);
        bar->SetStyle(style);
        bar->SetMax(0);
        bar->SetPosition(3);
        EXPECT_EQ(bar->barText(), QString());
        EXPECT_EQ(fillEnd(bar->picture()), -1) << "style " << style;
    }
}

TEST(TdxfProgressBar, BlocksAndTheirGaps)
{
    // 100 x 16 without edges: blocks of 2*16/3+2 = 12 pixels, the last 2 of each left as a gap.
    TdxfProgressBar bar;
    bar.resize(100, 16);
    setBlackBackground(bar);
    bar.SetOrientation(orHorizontal);
    bar.SetBevelOuter(bvNone);
    bar.SetBeginColor(platform::clWhite);
    bar.SetMax(10);
    bar.SetPosition(5); // fill edge at 50: four whole blocks, ending at 12, 24, 36 and 48
    QImage picture = bar.picture();
    for (int x : {0, 9, 12, 21, 36, 45})
        EXPECT_TRUE(isGray(picture, x, 8, 255)) << x;
    for (int x : {10, 11, 22, 46, 47, 48, 49, 55})
        EXPECT_TRUE(isGray(picture, x, 8, 0)) << x;

    bar.SetPosition(10); // full: the part after the last whole block is filled too
    picture = bar.picture();
    EXPECT_TRUE(isGray(picture, 94, 8, 0));
    for (int x : {96, 99})
        EXPECT_TRUE(isGray(picture, x, 8, 255)) << x;

    bar.SetStyle(sExRectangles);
    bar.SetBeginColor(platform::clBlack);
    bar.SetPosition(5);
    picture = bar.picture();
    // Each block takes the gradient colour of its end: 12 of 100 and 48 of 100 towards white.
    EXPECT_TRUE(isGray(picture, 0, 8, 255 * 12 / 100));
    EXPECT_TRUE(isGray(picture, 40, 8, 255 * 48 / 100));
}

TEST(TdxfProgressBar, VerticalBarFillsFromTheBottom)
{
    TdxfProgressBar bar;
    bar.resize(16, 104); // inner rectangle rows 2..101, 100 rows
    setBlackBackground(bar);
    bar.SetStyle(sExSolid);
    bar.SetBeginColor(platform::clBlack);
    bar.SetEndColor(platform::clWhite);
    bar.SetPosition(25);
    const QImage picture = bar.picture();
    EXPECT_TRUE(isGray(picture, 8, 101, 255 * 1 / 100)); // the bottom row is step 1
    EXPECT_TRUE(isGray(picture, 8, 77, 255 * 25 / 100)); // the top row of the fill
    EXPECT_TRUE(isGray(picture, 8, 76, 0));
}

TEST(TdxfProgressBar, GlyphSetsTheCrossExtentAndTiles)
{
    QImage glyph(10, 12, QImage::Format_RGB32);
    glyph.fill(Qt::red);
    glyph.setPixel(0, 11, qRgb(0, 255, 0)); // bottom-left: the transparent colour
    glyph.setPixel(5, 5, qRgb(0, 255, 0));
    TdxfProgressBar bar;
    bar.SetOrientation(orHorizontal);
    bar.resize(104, 10);
    setBlackBackground(bar);
    bar.SetGlyph(glyph);
    EXPECT_EQ(bar.height(), 16);
    bar.SetStyle(sPictures);
    bar.SetMax(10);
    bar.SetPosition(5); // edge at 2 + 50: five whole tiles, 2..51
    const QImage picture = bar.picture();
    EXPECT_EQ(picture.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(51, 2), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(52, 2), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(7, 7), qRgb(0, 0, 0)); // left out as transparent
    bar.SetTransparentGlyph(false);
    EXPECT_EQ(bar.picture().pixel(7, 7), qRgb(0, 255, 0));
}

TEST(TdxfProgressBar, RepaintsOnlyWhenTheChangeShows)
{
    struct Case {
        const char* name;
        TdxfPBStyle style;
        bool showText;
        std::function<void(TdxfProgressBar&)> change;
        bool repaints;
    };
    const Case cases[] = {
        {"end colour, solid", sSolid, false, [](TdxfProgressBar& b) { b.SetEndColor(platform::clYellow); }, false},
        {"end colour, gradient", sExSolid, false, [](TdxfProgressBar& b) { b.SetEndColor(platform::clYellow); }, true},
        {"begin colour, pictures", sPictures, false, [](TdxfProgressBar& b) { b.SetBeginColor(platform::clYellow); }, false},
        {"begin colour, blocks", sRectangles, false, [](TdxfProgressBar& b) { b.SetBeginColor(platform::clYellow); }, true},
        {"text style, no text", sSolid, false, [](TdxfProgressBar& b) { b.SetShowTextStyle(stsPosition); }, false},
        {"text style, text", sSolid, true, [](TdxfProgressBar& b) { b.SetShowTextStyle(stsPosition); }, true},
        {"step", sSolid, false, [](TdxfProgressBar& b) { b.SetStep(3); }, false},
        {"same position", sSolid, false, [](TdxfProgressBar& b) { b.SetPosition(b.Position()); }, false},
        {"max", sSolid, false, [](TdxfProgressBar& b) { b.SetMax(50); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdxfProgressBar bar;
        bar.SetStyle(c.style);
        bar.SetShowText(c.showText);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        QCoreApplication::processEvents();
        PaintRecorder recorder(&bar);
        c.change(bar);
        QCoreApplication::processEvents();
        EXPECT_EQ(!recorder.regions.empty(), c.repaints);
    }
}

TEST(TdxfProgressBar, PositionChangeRepaintsTheStripAtOnce)
{
    struct Case {
        TdxfPBStyle style;
        int margin; // along the bar, beyond the two pixels every style gets
    };
    for (const Case c : {Case{sExSolid, 0}, Case{sRectangles, 2 * 15 / 3 + 2}}) {
        auto bar = programBar(10, 2);
        bar->SetStyle(c.style);
        bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        QCoreApplication::processEvents();
        PaintRecorder recorder(bar.get());
        bar->SetPosition(5); // edges over the whole width: 60 and 150
        ASSERT_EQ(recorder.regions.size(), 1u) << "painted before SetPosition returned";
        EXPECT_EQ(recorder.regions[0].boundingRect(), QRect(58 - c.margin, 0, 94 + 2 * c.margin, 15)) << c.style;
    }
    // StepIt and StepBy go through the same setter.
    auto bar = programBar(10, 2);
    bar->SetStep(3);
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 5);
    bar->StepBy(-4);
    EXPECT_EQ(bar->Position(), 1);
}

TEST(TdxfProgressBar, PercentageReadsOnTheEmptyAndTheFilledPart)
{
    // The program's dark grey text would vanish on the black of the empty bar: there it is drawn light,
    // over the grey fill in its own colour.
    const auto textLevels = [](const TdxfProgressBar& bar) {
        const QImage picture = bar.picture();
        int lightest = 0;
        int darkest = 255;
        for (int y = 3; y < 12; ++y)
            for (int x = 130; x < 170; ++x) {
                lightest = std::max(lightest, gray(picture, x, y));
                darkest = std::min(darkest, gray(picture, x, y));
            }
        return std::pair{lightest, darkest};
    };
    const auto empty = programBar(10, 0, true);
    EXPECT_GE(textLevels(*empty).first, 200); // light text on black
    const auto full = programBar(10, 10, true);
    EXPECT_LE(textLevels(*full).second, 100); // dark text on the light fill
}
