// The shadow label: the shadow and highlight copies, its size, the colour ramp of its text, disabled
// colours and the opaque background.

#include "gui/controls/ShadowLabel.h"

#include "gui/platform/Fonts.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace controls;

using platform::rgb;
using platform::ColorCode;

namespace {

// The fill that every render starts from; characterColours treats any pixel of another colour as
// drawn, so text and copy colours must differ from it.
constexpr ColorCode kBackground = rgb(235, 235, 235);
constexpr ColorCode kText = rgb(70, 70, 70);

// Drops the alpha of the pixel so it compares equal to the opaque rgb() constants used throughout.
ColorCode pixelColor(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return rgb(qRed(p), qGreen(p), qBlue(p));
}

// Exact glyph colours need glyphs without antialiasing.
QFont crispFont(int size = 20)
{
    QFont font = platform::gothicFont(size, true);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A transparent label as the main window uses them, over a plain background.
class ShadowLabelTest : public ::testing::Test {
protected:
    // Each test starts from a transparent label in kText with the highlight hidden; the shadow
    // keeps its default, which HiddenHighlightAndDefaultShadowOfTheMainWindowLabels expects to be
    // silver.
    void SetUp() override
    {
        label.setFont(crispFont());
        label.SetTransparent(true);
        label.SetFontColor(kText);
        label.Highlight().SetVisible(false);
        label.move(0, 0);
    }

    // A transparent label paints only its text and copies, so the image is filled with kBackground
    // first; rendering at the origin makes image coordinates equal label coordinates.
    QImage render()
    {
        QImage image(label.size(), QImage::Format_RGB32);
        image.fill(platform::toQColor(kBackground));
        label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    // The pixels of the given colour.
    static std::set<std::pair<int, int>> pixelsOf(const QImage& image, ColorCode color)
    {
        // Scans every pixel; a set of (x, y) pairs lets whole pixel sets be compared regardless of
        // scan order.
        std::set<std::pair<int, int>> result;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (pixelColor(image, x, y) == color)
                    result.insert({x, y});
        return result;
    }

    TShadowLabel label;
};

// The copy's pixels must be exactly the text's pixels moved by (dx, dy), minus those that land on
// text or outside the image: with the shadow at (3, 2), a text pixel at (5, 7) expects red at (8,
// 9) unless (8, 9) is text itself.
TEST_F(ShadowLabelTest, CopiesLieAtTheirOffsetsUnderTheText)
{
    struct Case {
        const char* what;
        bool shadow, highlight;
        int dx, dy;
    };
    const Case cases[] = {
        {"default shadow", true, false, 1, 1},
        {"shadow further out", true, false, 3, 2},
        {"highlight up and left", false, true, -1, -1},
    };
    // Pure red appears nowhere else, so every red pixel belongs to the copy under test.
    constexpr ColorCode kCopy = rgb(255, 0, 0);
    label.SetCaption(QStringLiteral("保存先-"));
    // Auto size is turned off so the label can be made 6 pixels larger each way, leaving room for
    // offsets up to 3; the highlight's -1 offset still falls outside at the left and top, which
    // the edge check allows for.
    label.SetAutoSize(false);
    label.resize(label.width() + 6, label.height() + 6);
    // With the highlight hidden in SetUp, this render shows the text alone, the reference for
    // every case.
    label.Shadow().SetVisible(false);
    // Without copies, where the text alone lies.
    const QImage plain = render();
    const auto textPixels = pixelsOf(plain, kText);
    ASSERT_FALSE(textPixels.empty());

    for (const Case& c : cases) {
        // Each case puts either the visible copy or a hidden one in each slot, so exactly one copy
        // is drawn per case.
        TShadow copy(kCopy, c.dx, c.dy);
        copy.SetVisible(true);
        TShadow hidden(kCopy, 0, 0);
        hidden.SetVisible(false);
        label.SetShadow(c.shadow ? copy : hidden);
        label.SetHighlight(c.highlight ? copy : hidden);
        const QImage image = render();
        // The text pixels are unchanged, so the copy is drawn beneath the text and never over it.
        EXPECT_EQ(pixelsOf(image, kText), textPixels) << c.what;
        std::set<std::pair<int, int>> expected;
        // A shifted pixel that lands on another text pixel is covered by the text, so it is left
        // out of the expected set.
        for (const auto& [x, y] : textPixels)
            if (!textPixels.count({x + c.dx, y + c.dy}) && image.rect().contains(x + c.dx, y + c.dy)) // cut at the edge
                expected.insert({x + c.dx, y + c.dy});
        EXPECT_EQ(pixelsOf(image, kCopy), expected) << c.what;
    }
}

TEST_F(ShadowLabelTest, HiddenHighlightAndDefaultShadowOfTheMainWindowLabels)
{
    label.SetCaption(QStringLiteral("ｻｲｽﾞ-"));
    label.Highlight().SetVisible(false);
    const QImage image = render();
    // With the highlight hidden no white appears, while the default shadow leaves silver pixels.
    EXPECT_TRUE(pixelsOf(image, platform::clWhite).empty());
    EXPECT_FALSE(pixelsOf(image, platform::clSilver).empty());

    label.Highlight().SetVisible(true); // white, up and left
    EXPECT_FALSE(pixelsOf(render(), platform::clWhite).empty());
}

TEST_F(ShadowLabelTest, EmptyTextOrALoneAmpersandKeepsTheHeightOfALine)
{
    // A label captioned with a single space gives the size of one line of text, the reference for
    // the empty and ampersand captions.
    TShadowLabel blank;
    blank.setFont(crispFont());
    blank.SetCaption(QStringLiteral(" "));
    ASSERT_GT(blank.height(), 10);
    ASSERT_GT(blank.width(), 0);

    label.SetCaption(QString());
    EXPECT_EQ(label.size(), blank.size());
    EXPECT_TRUE(pixelsOf(render(), kText).empty());

    label.SetCaption(QStringLiteral("&")); // marks the appended blank as the accelerator
    EXPECT_EQ(label.size(), blank.size());
    // With the accelerator marker off, the ampersand becomes ordinary text, so the width differs
    // from the blank line and glyph pixels appear.
    label.SetShowAccelChar(false);
    EXPECT_NE(label.width(), blank.width()); // now the ampersand itself is shown
    EXPECT_FALSE(pixelsOf(render(), kText).empty());
}

TEST_F(ShadowLabelTest, RightJustifiedLabelKeepsItsRightEdgeWhenItSizesItself)
{
    // The right edge starts at 8 + 53 = 61; the caption is wider than 53, so the label must grow
    // to the left to keep that edge.
    label.setGeometry(8, 138, 53, 11);
    label.SetAlignment(taRightJustify);
    label.SetCaption(QStringLiteral("おまかせ-おまかせ-"));
    EXPECT_EQ(label.x() + label.width(), 61);
    EXPECT_GT(label.width(), 53);
}

// Each character of the ramp is drawn in one colour; the cells follow each other from the left.
std::vector<ColorCode> characterColours(const QImage& image, const QFont& font, const QString& text)
{
    // Cells start at x = 0 and are each horizontalAdvance wide, so this assumes the text is drawn
    // from the left edge of the image with this font.
    const QFontMetrics metrics(font);
    std::vector<ColorCode> colours;
    int left = 0;
    for (const QChar ch : text) {
        // The cell's scan stops at the image width in case the advances run past it.
        const int right = left + metrics.horizontalAdvance(ch);
        std::set<ColorCode> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = left; x < right && x < image.width(); ++x)
                if (pixelColor(image, x, y) != kBackground)
                    seen.insert(pixelColor(image, x, y));
        // A cell with exactly one drawn colour reports it; a cell with none or several reports
        // 0xFFFFFFFF, which no expected list contains.
        colours.push_back(seen.size() == 1 ? *seen.begin() : ColorCode(0xFFFFFFFF));
        left = right;
    }
    return colours;
}

// Expected colours run first + (last - first) * i / (n - 1), truncated: the second of six is 128 /
// 5 → 25 green and 255 / 5 → 51 blue. In the five-letter three-colour case, d is halfway from kMid
// to kLast: 200 / 2 = 100, 128 / 2 = 64, 100 + 155 / 2 → 177.
TEST_F(ShadowLabelTest, TextRampsColourCharacterByCharacter)
{
    constexpr ColorCode kFirst = rgb(0, 0, 0);
    constexpr ColorCode kMid = rgb(200, 0, 100);
    constexpr ColorCode kLast = rgb(0, 128, 255);
    struct Case {
        const char* what;
        QString text;
        TTextGradation ramp;
        std::vector<ColorCode> expected;
    };
    const Case cases[] = {
        {"two colours over Japanese text", QStringLiteral("動画ﾌﾚｰﾑ"), tg2Colors,
         {kFirst, rgb(0, 25, 51), rgb(0, 51, 102), rgb(0, 76, 153), rgb(0, 102, 204), kLast}},
        {"three colours on two characters is the two-colour ramp", QStringLiteral("動画"), tg3Colors, {kFirst, kLast}},
        // Nine bytes split after the second character; a lone last character takes the last colour.
        {"three colours, split inside a character moves past it", QStringLiteral("あいう"), tg3Colors, {kFirst, kMid, kLast}},
        {"three colours over five single-byte characters", QStringLiteral("abcde"), tg3Colors,
         {kFirst, kMid, kMid, rgb(100, 64, 177), kLast}},
        {"no ramp on a single character", QStringLiteral("あ"), tg2Colors, {kText}},
    };
    // The shadow is hidden, or its silver pixels would give each cell two colours.
    label.Shadow().SetVisible(false);
    for (const Case& c : cases) {
        // Ramped cases set the font colour to kFirst, so the ramp starts at the font colour; the
        // single-character case uses kText to show the plain colour is kept.
        label.SetFontColor(c.expected.size() > 1 ? kFirst : kText);
        label.SetTextGradation(c.ramp);
        label.SetTextMidColor(kMid);
        label.SetTextGradationColor(kLast);
        label.SetCaption(c.text);
        EXPECT_EQ(characterColours(render(), label.font(), c.text), c.expected) << c.what;
    }
}

TEST_F(ShadowLabelTest, DisabledLabelUsesTheDisabledColoursButKeepsItsRamp)
{
    label.SetCaption(QStringLiteral("ab"));
    // Disabled, the label is expected to draw in gray and the button-shadow colour, and nowhere in
    // kText.
    label.setEnabled(false);
    QImage image = render();
    EXPECT_FALSE(pixelsOf(image, platform::clGray).empty());
    EXPECT_FALSE(pixelsOf(image, platform::resolveColor(platform::clBtnShadow)).empty());
    EXPECT_TRUE(pixelsOf(image, kText).empty());

    label.SetTextGradation(tg2Colors);
    label.Shadow().SetVisible(false);
    // With a ramp set while disabled, the first character still comes out in the font colour
    // kText.
    EXPECT_EQ(characterColours(render(), label.font(), QStringLiteral("ab")).front(), kText);
}

// The expected values run from + (to - from) * step / (steps - 1), truncated: the second of five
// rows is 255 / 4 → 63, 128 / 4 = 32, 10 / 4 → 2, and the middle of five columns is 255 * 2 / 4 →
// 127.
TEST(GradientTest, GradBitmapRunsFromTheFirstColourToTheSecond)
{
    struct Case {
        const char* what;
        QSize size;
        bool vertical;
        QPoint at;
        ColorCode expected;
    };
    const ColorCode from = rgb(0, 0, 0);
    const ColorCode to = rgb(255, 128, 10);
    const Case cases[] = {
        {"vertical top", {7, 5}, true, {6, 0}, from},
        {"vertical second row", {7, 5}, true, {3, 1}, rgb(63, 32, 2)},
        {"vertical bottom", {7, 5}, true, {0, 4}, to},
        {"horizontal left", {5, 3}, false, {0, 2}, from},
        {"horizontal middle", {5, 3}, false, {2, 1}, rgb(127, 64, 5)},
        {"horizontal right", {5, 3}, false, {4, 0}, to},
        {"a single row takes the first colour", {4, 1}, true, {2, 0}, from},
        {"a single column takes the first colour", {1, 4}, false, {0, 3}, from},
    };
    for (const Case& c : cases) {
        QImage bitmap(c.size, QImage::Format_RGB32);
        // Magenta is not expected anywhere, so a pixel GradBitmap leaves unset fails the check.
        bitmap.fill(Qt::magenta);
        GradBitmap(bitmap, from, to, c.vertical);
        EXPECT_EQ(pixelColor(bitmap, c.at.x(), c.at.y()), c.expected) << c.what;
    }
    // A channel that lands on a whole value keeps it: 22 * 15 / 22 is 15, where 22 * (15 / 22) is 14.99...
    QImage ramp(23, 1, QImage::Format_RGB32);
    GradBitmap(ramp, from, rgb(22, 22, 22), false);
    EXPECT_EQ(pixelColor(ramp, 15, 0), rgb(15, 15, 15));
}

// Top to bottom over 21 rows runs from the gradation colour to the plain colour; row 10 of 20
// steps gives 255 / 2 → 127 in red and blue. Column 39 lies away from the short caption, and both
// drawing paths must match.
TEST(GradientTest, OpaqueLabelFillsItsBackgroundWithOrWithoutTheOffScreenBitmap)
{
    for (const bool flickerless : {true, false}) {
        TShadowLabel label;
        label.SetAutoSize(false);
        label.resize(40, 21);
        label.SetCaption(QStringLiteral("."));
        label.SetTransparent(false);
        label.SetGradation(true);
        label.SetGradateVert(true);
        label.SetGradationColor(rgb(0, 0, 255));
        label.SetColor(rgb(255, 0, 0));
        label.SetFlickerless(flickerless);
        const QImage image = label.grab().toImage();
        EXPECT_EQ(pixelColor(image, 39, 0), rgb(0, 0, 255)) << flickerless;
        EXPECT_EQ(pixelColor(image, 39, 10), rgb(127, 0, 127)) << flickerless;
        EXPECT_EQ(pixelColor(image, 39, 20), rgb(255, 0, 0)) << flickerless;
    }
}

// Assign must copy colour, both offsets and visibility with a single OnChange call, and a setter
// given the value already held must not call it.
TEST(ShadowTest, AssignCopiesAllValuesAndNotifiesOnce)
{
    TShadow target(platform::clSilver, 1, 1);
    int changes = 0;
    target.OnChange = [&] { ++changes; };
    TShadow source(rgb(1, 2, 3), -4, 5);
    source.SetVisible(false);
    target.Assign(source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(target.Color(), rgb(1, 2, 3));
    EXPECT_EQ(target.OffsetLeft(), -4);
    EXPECT_EQ(target.OffsetTop(), 5);
    EXPECT_FALSE(target.Visible());
    target.SetOffsetTop(5); // unchanged: no notification
    EXPECT_EQ(changes, 1);
}

} // namespace
