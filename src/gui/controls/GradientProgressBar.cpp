/*
 * Composes the whole progress bar into an off-screen image on every paint: the outer bevel, then
 * the filled part in the chosen style, then the text in two clipped passes so that it reads both
 * on the fill and off it. The setters ignore unchanged values and repaint only when the change
 * shows in the current style. A position change repaints a strip around the old and new fill
 * edges, plus the text box, and tells a screen reader only when the whole percent changes.
 * fillEdge serves both drawing and invalidation, so both agree on where the fill ends. A
 * left-button press and release inside the bar calls OnClick.
 */
#include "gui/controls/GradientProgressBar.h"

#include "gui/controls/Accessibility.h"
#include "gui/controls/ColorRamp.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

using platform::ColorCode;
using platform::toQColor;
using platform::Rect;

namespace controls {

namespace {

// (position - min) * extent / (max - min), truncated toward zero; 0 for an empty range, which the
// setters allow.
int scaled(int position, int min, int max, int extent)
{
    if (max == min)
        return 0;
    // The subtraction is done in 64 bits so that position - min cannot overflow int. Example:
    // position 50 in 0..100 with extent 146 gives 7300 / 100 = 73.
    const double product = double(std::int64_t(position) - min) * extent;
    return int(std::trunc(product / (double(max) - min)));
}

// Rounds num / den (den > 0) to the nearest integer, halves to the even neighbour.
std::int64_t roundHalfEven(std::int64_t num, std::int64_t den)
{
    // C++ division truncates toward zero, so a negative remainder is moved up by den and the
    // quotient down by one, giving the floor. Examples: 7/2 is 3 r1 and ties to odd 3, so it
    // becomes 4; 5/2 is 2 r1 and stays 2; -5/2 floors to -3 r1 and ties to odd -3, so it becomes
    // -2.
    std::int64_t quotient = num / den;
    std::int64_t remainder = num % den;
    if (remainder < 0) {
        remainder += den;
        --quotient;
    }
    if (2 * remainder > den || (2 * remainder == den && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

// Skips empty or inverted rectangles, such as a block at the end of a bar that is narrower than
// its gap.
void fill(QPainter& painter, const Rect& r, ColorCode color)
{
    if (r.Width() > 0 && r.Height() > 0)
        painter.fillRect(r.toQRect(), toQColor(color));
}

void drawEdge(QPainter& painter, const Rect& r, TdxfBevelOuter bevel) { drawBevelFrame(painter, r.toQRect(), bevel); }

} // namespace

TdxfProgressBar::TdxfProgressBar(QWidget* parent) : QWidget(parent)
{
    // Opaque painting is allowed because Paint covers every pixel with the composed image, so Qt
    // need not clear the background first.
    resize(150, 16);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TdxfProgressBar::SetMin(int value)
{
    // Keeps min_ <= max_. A Min above Max is ignored, but Min equal to Max is allowed and gives an
    // empty range.
    if (value == min_ || value > max_)
        return;
    min_ = value;
    update();
}

void TdxfProgressBar::SetMax(int value)
{
    // The mirror of SetMin: a Max below Min is ignored.
    if (value == max_ || value < min_)
        return;
    max_ = value;
    update();
}

void TdxfProgressBar::SetPosition(int value)
{
    if (value == position_)
        return;
    // The old position and percent are taken before the assignment: the invalidated strip needs
    // the old fill edge, and the announcement needs the old percent.
    const int old = position_;
    const int oldPercent = Percent();
    position_ = value;
    // A screen reader hears whole percents: a run moves the bar in a million small steps.
    if (Percent() != oldPercent)
        announceValueChange(this, position_);
    // InvalidatePosition paints at once. The text box is only queued for painting with update.
    InvalidatePosition(old);
    if (showText_)
        InvalidateText();
}

void TdxfProgressBar::SetStyle(TdxfPBStyle value)
{
    if (value == style_)
        return;
    style_ = value;
    update();
}

void TdxfProgressBar::SetOrientation(TdxfPBOrientation value)
{
    if (value == orientation_)
        return;
    orientation_ = value;
    update();
}

void TdxfProgressBar::SetBeginColor(ColorCode value)
{
    if (value == beginColor_)
        return;
    beginColor_ = value;
    // Every style except pictures uses the begin colour.
    if (style_ != sPictures)
        update();
}

void TdxfProgressBar::SetEndColor(ColorCode value)
{
    if (value == endColor_)
        return;
    endColor_ = value;
    // Only the two Ex styles blend towards the end colour.
    if (style_ == sExSolid || style_ == sExRectangles)
        update();
}

void TdxfProgressBar::SetShowText(bool value)
{
    if (value == showText_)
        return;
    showText_ = value;
    update();
}

void TdxfProgressBar::SetShowTextStyle(TdxfShowTextStyle value)
{
    if (value == showTextStyle_)
        return;
    showTextStyle_ = value;
    if (showText_)
        update();
}

void TdxfProgressBar::SetBevelOuter(TdxfBevelOuter value)
{
    if (value == bevelOuter_)
        return;
    bevelOuter_ = value;
    update();
}

void TdxfProgressBar::SetBarBevelOuter(TdxfBevelOuter value)
{
    if (value == barBevelOuter_)
        return;
    barBevelOuter_ = value;
    update();
}

void TdxfProgressBar::SetTransparentGlyph(bool value)
{
    if (value == transparentGlyph_)
        return;
    transparentGlyph_ = value;
    // The tile's mask depends on this flag, so the tile is rebuilt.
    prepareGlyph();
    update();
}

void TdxfProgressBar::SetGlyph(const QImage& value)
{
    glyph_ = value;
    // The bar is resized across its length to the glyph plus 4 pixels, which is the 2-pixel outer
    // bevel on each side.
    if (!glyph_.isNull()) {
        if (Horizontal())
            resize(width(), glyph_.height() + 4);
        else
            resize(glyph_.width() + 4, height());
    }
    prepareGlyph();
    if (style_ == sPictures)
        update();
}

void TdxfProgressBar::prepareGlyph()
{
    glyphTile_ = QPixmap();
    if (glyph_.isNull())
        return;
    glyphTile_ = QPixmap::fromImage(glyph_);
    // The bottom-left pixel names the transparent colour, as bitmaps do.
    if (transparentGlyph_) {
        const QRgb transparent = glyph_.pixel(0, glyph_.height() - 1);
        glyphTile_.setMask(QBitmap::fromImage(glyph_.createMaskFromColor(transparent, Qt::MaskInColor)));
    }
}

void TdxfProgressBar::Loaded()
{
    prepareGlyph();
    update();
}

int TdxfProgressBar::fillEdge(int position, const Rect& r) const
{
    // A horizontal edge is Left plus the scaled length, capped at Right; a vertical edge is Bottom
    // minus it, never above Top. Example: r from 2 to 148 and position 50 of 0..100 gives 2 + 73 =
    // 75. A position below Min scales negative, which puts the edge before the start; drawBar then
    // treats the fill as empty.
    if (Horizontal())
        return std::min(r.Left + scaled(position, min_, max_, r.Width()), r.Right);
    return std::max(r.Bottom - scaled(position, min_, max_, r.Height()), r.Top);
}

QString TdxfProgressBar::barText() const
{
    if (!showText_)
        return {};
    // Position text is shown even for an empty range; only percent text needs a range.
    if (showTextStyle_ == stsPosition)
        return QString::number(position_);
    if (max_ == min_)
        return {}; // no percentage of an empty range
    // Example: position 3 in 0..200 is 1.5 % and rounds to 2 %; position 1 is 0.5 % and rounds to
    // the even 0 %.
    const auto percent = roundHalfEven((std::int64_t(position_) - min_) * 100, std::int64_t(max_) - min_);
    return QString::number(percent) + QStringLiteral(" %");
}

int TdxfProgressBar::Percent() const
{
    if (max_ <= min_)
        return 0;
    // Rounded as the bar's own text is, so that a reader hears what the bar shows.
    return int(std::clamp<std::int64_t>(roundHalfEven((std::int64_t(position_) - min_) * 100, std::int64_t(max_) - min_), 0, 100));
}

QImage TdxfProgressBar::picture() const
{
    // RGB32 has no alpha, so the image is first filled with the window colour. That fill is what
    // shows where nothing else is drawn.
    QImage picture(size(), QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(picture.rect(), palette().color(QPalette::Window));

    Rect r{0, 0, width(), height()};
    if (bevelOuter_ != bvNone) {
        drawEdge(painter, r, bevelOuter_);
        // The outer bevel takes 2 pixels on each side; everything else is drawn inside that.
        r = {r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
    }
    QRect filled;
    // At Min the bar is not drawn and filled stays empty, so DrawText draws all of its text in the
    // background pass.
    if (position_ != min_)
        filled = drawBar(painter, r);
    if (showText_)
        DrawText(painter, filled);
    return picture;
}

QRect TdxfProgressBar::drawBar(QPainter& painter, const Rect& r) const
{
    Rect b = r;
    if (Horizontal())
        b.Right = fillEdge(position_, r);
    else
        b.Top = fillEdge(position_, r);
    if (b.Width() <= 0 || b.Height() <= 0)
        return {}; // below Min, or an empty range: nothing filled

    switch (style_) {
    case sSolid:
        fill(painter, b, beginColor_);
        drawEdge(painter, b, barBevelOuter_);
        break;
    case sExSolid:
        // The full inner rectangle r goes along with the filled part b, so the gradient is scaled
        // to the whole bar.
        drawGradient(painter, r, b);
        drawEdge(painter, b, barBevelOuter_);
        break;
    case sRectangles:
    case sExRectangles:
        drawBlocks(painter, r, b);
        break;
    case sPictures:
        drawPictures(painter, b);
        break;
    }
    // The filled rectangle is returned so that DrawText can clip its two passes to it.
    return QRect(b.Left, b.Top, b.Width(), b.Height());
}

void TdxfProgressBar::drawGradient(QPainter& painter, const Rect& r, const Rect& b) const
{
    // The gradient spans the whole inner rectangle: a column keeps its colour as the bar grows.
    if (Horizontal()) {
        for (int x = b.Left; x < b.Right; ++x) {
            painter.setPen(toQColor(controls::colorBetween(beginColor_, endColor_, x - b.Left, r.Width())));
            painter.drawLine(x, b.Top, x, b.Bottom - 1);
        }
    } else {
        // A vertical bar fills upwards, so the distance b.Bottom - y is 1 on the bottom row.
        for (int y = b.Bottom - 1; y >= b.Top; --y) {
            painter.setPen(toQColor(controls::colorBetween(beginColor_, endColor_, b.Bottom - y, r.Height())));
            painter.drawLine(b.Left, y, b.Right - 1, y);
        }
    }
}

void TdxfProgressBar::drawBlocks(QPainter& painter, const Rect& r, const Rect& b) const
{
    // The block length comes from the bar's cross extent. Example: an inner height of 12 gives
    // 2*12/3 + 2 = 10, which is an 8-pixel block and a 2-pixel gap (end - 2).
    const int length = blockLength(Horizontal() ? r.Height() : r.Width());
    const int extent = Horizontal() ? b.Width() : b.Height();
    auto colorAt = [&](int distance) {
        return style_ == sExRectangles
                   ? controls::colorBetween(beginColor_, endColor_, distance, Horizontal() ? r.Width() : r.Height())
                   : beginColor_;
    };
    // A block between two distances from the start of the bar.
    auto blockRect = [&](int from, int to) {
        return Horizontal() ? Rect{b.Left + from, b.Top, b.Left + to, b.Bottom}
                            : Rect{b.Left, b.Bottom - to, b.Right, b.Bottom - from};
    };
    int end = length;
    // Only whole blocks are drawn, each in the colour at its far end. Example: extent 35 and
    // length 10 draws 0-8, 10-18 and 20-28; the loop leaves end at 40.
    for (; end <= extent; end += length) {
        const Rect block = blockRect(end - length, end - 2);
        fill(painter, block, colorAt(end));
        drawEdge(painter, block, barBevelOuter_);
    }
    // The loop overshoots by one length, so lastEnd is where the whole blocks stop (30 in the
    // example).
    const int lastEnd = end - length;
    // Only at or past Max does the remainder become a partial block (30-35), so a full bar reaches
    // its end.
    if (position_ >= max_ && lastEnd < extent) {
        const Rect rest = blockRect(lastEnd, extent);
        fill(painter, rest, colorAt(extent));
        drawEdge(painter, rest, barBevelOuter_);
    }
}

void TdxfProgressBar::drawPictures(QPainter& painter, const Rect& b) const
{
    // With no glyph loaded, the pictures style draws nothing.
    if (glyphTile_.isNull() || glyphTile_.width() == 0 || glyphTile_.height() == 0)
        return;
    const int length = Horizontal() ? glyphTile_.width() : glyphTile_.height();
    const int extent = Horizontal() ? b.Width() : b.Height();
    auto drawAt = [&](int from) {
        // Tiles run left to right on a horizontal bar and stack upwards from the bottom on a
        // vertical one.
        if (Horizontal())
            painter.drawPixmap(b.Left + from, b.Top, glyphTile_);
        else
            painter.drawPixmap(b.Left, b.Bottom - from - length, glyphTile_);
    };
    int end = length;
    for (; end <= extent; end += length)
        drawAt(end - length);
    // At Max one more tile is drawn at the next slot after the whole tiles, at its full size.
    if (position_ == max_)
        drawAt(end - length);
}

namespace {

// A perceived lightness from 0 to 255, using integer weights for red, green and blue.
int lightness(const QColor& color) { return (color.red() * 299 + color.green() * 587 + color.blue() * 114) / 1000; }

// The text's own colour where it stands out from the background; else a light grey on a dark
// background (dark text on the black of an empty bar is unreadable) and black on a light one.
QColor readableOn(const QColor& background, const QColor& text)
{
    // Example: black text (0) on a window of lightness 240 differs by 240, so it is kept; on a
    // window of lightness 60 it differs by only 60, so light grey is used.
    constexpr int kEnoughContrast = 100;
    if (std::abs(lightness(text) - lightness(background)) >= kEnoughContrast)
        return text;
    return lightness(background) < 128 ? QColor(235, 235, 235) : QColor(Qt::black);
}

} // namespace

void TdxfProgressBar::DrawText(QPainter& painter, const QRect& filled) const
{
    const QString text = barText();
    if (text.isEmpty())
        return;
    const QColor onBar = palette().color(QPalette::WindowText);
    painter.save();
    // The first pass covers everything outside the fill and uses a colour readable on the window.
    // The second pass is clipped to the fill and uses the window-text colour as it is.
    painter.setClipRegion(QRegion(rect()).subtracted(filled));
    painter.setPen(readableOn(palette().color(QPalette::Window), onBar));
    drawTextOnce(painter, text);
    painter.restore();
    if (filled.isEmpty())
        return;
    painter.save();
    painter.setClipRect(filled);
    painter.setPen(onBar);
    drawTextOnce(painter, text);
    painter.restore();
}

void TdxfProgressBar::drawTextOnce(QPainter& painter, const QString& text) const
{
    // Drawn in the box the text's repaints cover.
    const QRect box = TextRect(text);
    // drawText takes a baseline, so the top of the box is moved down by the ascent.
    const int ascent = QFontMetrics(font()).ascent();
    painter.setFont(font());
    if (Horizontal()) {
        painter.drawText(box.left(), box.top() + ascent, text);
        return;
    }
    // Turned a quarter clockwise, reading downwards; the origin is the text's top-left corner, which
    // now lies at the box's right.
    painter.save();
    painter.translate(box.left() + box.width(), box.top());
    painter.rotate(90);
    painter.drawText(0, ascent, text);
    painter.restore();
}

void TdxfProgressBar::InvalidatePosition(int oldPosition)
{
    // Uses the whole client rectangle, not the bevel-inset one. The 2-pixel margin covers that
    // difference. Block and picture styles add one block or tile, because they change a whole
    // piece at a time.
    const Rect client{0, 0, width(), height()};
    const int oldEdge = fillEdge(oldPosition, client);
    const int newEdge = fillEdge(position_, client);
    int margin = 2;
    if (style_ == sRectangles || style_ == sExRectangles)
        margin += blockLength(Horizontal() ? client.Height() : client.Width());
    else if (style_ == sPictures && !glyph_.isNull())
        margin += Horizontal() ? glyph_.width() : glyph_.height();
    const int from = std::min(oldEdge, newEdge) - margin;
    const int to = std::max(oldEdge, newEdge) + margin;
    const QRect strip = Horizontal() ? QRect(from, 0, to - from, height()) : QRect(0, from, width(), to - from);
    // repaint paints before it returns, unlike update, which waits for the event loop.
    if (!strip.isEmpty())
        repaint(strip);
}

QRect TdxfProgressBar::TextRect(const QString& text) const
{
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text);
    const int textHeight = metrics.height();
    if (Horizontal())
        return QRect((width() - textWidth) / 2, (height() - textHeight) / 2, textWidth, textHeight);
    return QRect((width() - textHeight) / 2, (height() - textWidth) / 2, textHeight, textWidth);
}

void TdxfProgressBar::InvalidateText()
{
    // Invalidates the box of the widest text ("100 %" or the digits of Max), so that a shorter old
    // or new text lies inside it.
    const QString widest = showTextStyle_ == stsPercent ? QStringLiteral("100 %") : QString::number(max_);
    update(TextRect(widest));
}

void TdxfProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

// Composed whole off screen and copied in one piece, so the bar never shows half drawn.
void TdxfProgressBar::Paint(QPainter& painter) const { painter.drawImage(0, 0, picture()); }

void TdxfProgressBar::mousePressEvent(QMouseEvent* event)
{
    // The bar keeps its presses: pressing on it does not drag the window it lies on.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TdxfProgressBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press on the bar and a left release that is still inside it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click && OnClick)
        OnClick(this);
}

} // namespace controls
