/*
 * Draws a label whose caption can carry a shadow, a highlight and a per-character colour ramp over
 * a solid or gradient background. TShadow holds one offset copy's visibility, colour and offsets,
 * and reports each real change through OnChange, which the label wires to a repaint. Paint fills
 * the background, either directly or through an off-screen image when flickerless and opaque.
 * drawContent then places the text vertically and draws the shadow, the highlight and the main
 * text in that order. Setters that change the text's extent call AdjustBounds, which resizes the
 * label only when autoSize_ is set.
 */
#include "gui/controls/ShadowLabel.h"

#include "gui/controls/Accessibility.h"
#include "gui/controls/ColorRamp.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

using platform::ColorCode;
using platform::Rect;
using platform::toQColor;

namespace controls {

namespace {

// The characters of a text, a surrogate pair kept whole.
std::vector<QString> characters(const QString& text)
{
    // A high surrogate joins the next unit only when a low surrogate follows; an unpaired
    // surrogate becomes a character of its own, so the ramp code never splits a code point.
    std::vector<QString> result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result.push_back(text.mid(i, 2));
            ++i;
        } else {
            result.push_back(text.mid(i, 1));
        }
    }
    return result;
}

// Length in UTF-8 bytes, the measure drawTextRamp uses to split the text.
qsizetype byteLength(const QString& text) { return text.toUtf8().size(); }

} // namespace

// ---- TShadow

void TShadow::Changed()
{
    // OnChange may be unset; TShadowLabel sets it to repaint the label.
    if (OnChange)
        OnChange();
}

void TShadow::SetVisible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    Changed();
}

void TShadow::SetColor(ColorCode value)
{
    if (value == color_)
        return;
    color_ = value;
    Changed();
}

void TShadow::SetOffsetLeft(int value)
{
    if (value == offsetLeft_)
        return;
    offsetLeft_ = value;
    Changed();
}

void TShadow::SetOffsetTop(int value)
{
    if (value == offsetTop_)
        return;
    offsetTop_ = value;
    Changed();
}

// All four values are copied without comparison, and one notification follows even when nothing
// differs.
void TShadow::Assign(const TShadow& source)
{
    visible_ = source.visible_;
    color_ = source.color_;
    offsetLeft_ = source.offsetLeft_;
    offsetTop_ = source.offsetTop_;
    Changed();
}

// ---- gradients

void GradBitmap(QImage& bitmap, ColorCode c1, ColorCode c2, bool vertical)
{
    const int w = bitmap.width();
    const int h = bitmap.height();
    if (w == 0 || h == 0)
        return;
    // In a vertical ramp each row has one colour, step y of h-1 between c1 and c2; with h 5, row 2
    // is step 2 of 4.
    if (vertical) {
        for (int y = 0; y < h; ++y) {
            const QRgb pixel = toQColor(controls::colorBetween(c1, c2, y, h - 1)).rgb();
            for (int x = 0; x < w; ++x)
                bitmap.setPixel(x, y, pixel);
        }
    } else {
        // In a horizontal ramp only row 0 is computed, then copied down to every other row, since
        // all rows are equal.
        for (int x = 0; x < w; ++x)
            bitmap.setPixel(x, 0, toQColor(controls::colorBetween(c1, c2, x, w - 1)).rgb());
        for (int y = 1; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bitmap.setPixel(x, y, bitmap.pixel(x, 0));
    }
}

void GradRect(QPainter& canvas, const QRect& r, ColorCode c1, ColorCode c2, bool vertical)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // A small image is built and stretched over r: one pixel wide for a vertical ramp, or r's
    // width by height/20+1 rows for a horizontal one, so 200x45 gives 200x3.
    QImage bitmap = vertical ? QImage(1, r.height(), QImage::Format_RGB32)
                             : QImage(r.width(), r.height() / 20 + 1, QImage::Format_RGB32);
    GradBitmap(bitmap, c1, c2, vertical);
    canvas.save();
    // With smooth scaling off, each stretched pixel stays a flat band; save and restore hand the
    // painter back to the caller unchanged.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(r, bitmap);
    canvas.restore();
}

// ---- TShadowLabel

TShadowLabel::TShadowLabel(QWidget* parent) : QWidget(parent)
{
    // A change to either the shadow or the highlight repaints the label.
    shadow_.OnChange = [this] { update(); };
    highlight_.OnChange = [this] { update(); };
    resize(65, 17);
    // This does nothing unless autoSize_ is set.
    AdjustBounds();
}

void TShadowLabel::SetCaption(const QString& value)
{
    if (value == caption_)
        return;
    caption_ = value;
    AdjustBounds();
    update();
    announceNameChange(this);
}

void TShadowLabel::SetAlignment(TextAlignment value)
{
    if (value == alignment_)
        return;
    alignment_ = value;
    update();
}

void TShadowLabel::SetLayout(TextLayout value)
{
    if (value == layout_)
        return;
    layout_ = value;
    update();
}

void TShadowLabel::SetWordWrap(bool value)
{
    if (value == wordWrap_)
        return;
    wordWrap_ = value;
    AdjustBounds();
    update();
}

void TShadowLabel::SetShowAccelChar(bool value)
{
    if (value == showAccelChar_)
        return;
    showAccelChar_ = value;
    AdjustBounds();
    update();
}

void TShadowLabel::SetTransparent(bool value)
{
    if (value == transparent_)
        return;
    transparent_ = value;
    // An opaque label paints every pixel, so Qt skips clearing behind it; a transparent one must
    // let its parent show through.
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void TShadowLabel::SetAutoSize(bool value)
{
    if (value == autoSize_)
        return;
    autoSize_ = value;
    AdjustBounds();
}

void TShadowLabel::SetFontColor(ColorCode value)
{
    if (value == fontColor_)
        return;
    fontColor_ = value;
    update();
}

void TShadowLabel::SetColor(ColorCode value)
{
    if (value == color_)
        return;
    color_ = value;
    update();
}

void TShadowLabel::SetGradation(bool value)
{
    if (value == gradation_)
        return;
    gradation_ = value;
    update();
}

void TShadowLabel::SetGradationColor(ColorCode value)
{
    if (value == gradationColor_)
        return;
    gradationColor_ = value;
    update();
}

void TShadowLabel::SetGradateVert(bool value)
{
    if (value == gradateVert_)
        return;
    gradateVert_ = value;
    update();
}

void TShadowLabel::SetEllipsis(TEllipsis value)
{
    if (value == ellipsis_)
        return;
    ellipsis_ = value;
    update();
}

void TShadowLabel::SetTextGradation(TTextGradation value)
{
    if (value == textGradation_)
        return;
    textGradation_ = value;
    update();
}

void TShadowLabel::SetTextGradationColor(ColorCode value)
{
    if (value == textGradationColor_)
        return;
    textGradationColor_ = value;
    // The second colour is drawn only when a text gradation is set, so otherwise no repaint is
    // needed.
    if (textGradation_ != tgNone)
        update();
}

void TShadowLabel::SetTextMidColor(ColorCode value)
{
    if (value == textMidColor_)
        return;
    textMidColor_ = value;
    // The mid colour is used only by the three-colour ramp.
    if (textGradation_ == tg3Colors)
        update();
}

void TShadowLabel::changeEvent(QEvent* event)
{
    base::changeEvent(event);
    // A new font changes the text's extent, so the bounds are measured again.
    if (event->type() == QEvent::FontChange) {
        AdjustBounds();
        update();
    }
}

QString TShadowLabel::shownText() const
{
    // An empty text (or a lone accelerator mark) still has the height of a line.
    if (caption_.isEmpty() || (showAccelChar_ && caption_ == QStringLiteral("&")))
        return caption_ + QLatin1Char(' ');
    return caption_;
}

int TShadowLabel::textFlags() const
{
    // Text is always placed at the top; drawContent moves the rectangle down for tlCenter and
    // tlBottom.
    int flags = Qt::AlignTop | Qt::TextExpandTabs;
    switch (alignment_) {
    case taLeftJustify: flags |= Qt::AlignLeft; break;
    case taRightJustify: flags |= Qt::AlignRight; break;
    case taCenter: flags |= Qt::AlignHCenter; break;
    }
    if (wordWrap_)
        flags |= Qt::TextWordWrap;
    if (showAccelChar_)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

QString TShadowLabel::fitText(const QString& text, int width) const
{
    if (ellipsis_ == elNone)
        return text;
    const QFontMetrics metrics(font());
    // Passing the mnemonic flag lets the eliding treat '&' as a marker, as drawing does; elNone
    // returns the text unchanged.
    return metrics.elidedText(text, ellipsis_ == elEnd ? Qt::ElideRight : Qt::ElideMiddle, width,
                              showAccelChar_ ? int(Qt::TextShowMnemonic) : 0);
}

void TShadowLabel::AdjustBounds()
{
    if (!autoSize_)
        return;
    const QFontMetrics metrics(font());
    // Wrapped text is measured inside the current width, which is kept while the height follows
    // the text. Unwrapped text is measured as one unbounded line and sets both width and height.
    const QRect bounds = wordWrap_ ? metrics.boundingRect(QRect(0, 0, width(), 0), textFlags(), shownText())
                                   : metrics.boundingRect(QRect(0, 0, 0, 0), textFlags() & ~Qt::TextWordWrap, shownText());
    const int newWidth = wordWrap_ ? width() : bounds.width();
    // A right-justified label keeps its right edge: at x 10 and width 65, a new width of 40 moves
    // the left edge to 35, so the right edge stays at 75.
    const int left = alignment_ == taRightJustify ? x() + width() - newWidth : x();
    setGeometry(left, y(), newWidth, bounds.height());
}

void TShadowLabel::drawText(QPainter& canvas, const QRect& r, const QString& text) const
{
    // Each pass, including every single character of a ramp, is elided to the width of its own
    // rectangle.
    canvas.drawText(r, textFlags(), fitText(text, r.width()));
}

void TShadowLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void TShadowLabel::Paint(QPainter& painter) const
{
    // Flickerless opaque drawing composes background and text in an off-screen image and puts it
    // on screen in one call. A transparent label skips this, since the opaque image would hide
    // what lies behind.
    if (flickerless_ && !transparent_) {
        QImage buffer(size(), QImage::Format_RGB32);
        // The gradient runs from gradationColor_ to color_, both here and in the GradRect call
        // below.
        if (gradation_)
            GradBitmap(buffer, gradationColor_, color_, gradateVert_);
        else
            buffer.fill(toQColor(color_));
        {
            QPainter canvas(&buffer);
            drawContent(canvas);
        }
        painter.drawImage(0, 0, buffer);
        return;
    }
    if (!transparent_) {
        if (gradation_)
            GradRect(painter, rect(), gradationColor_, color_, gradateVert_);
        else
            painter.fillRect(rect(), toQColor(color_));
    }
    drawContent(painter);
}

void TShadowLabel::drawContent(QPainter& canvas) const
{
    const QString text = shownText();
    canvas.setFont(font());
    canvas.setBrush(Qt::NoBrush);
    canvas.setBackgroundMode(Qt::TransparentMode);

    const QFontMetrics metrics(font());
    // The height is measured on the text as it will be drawn, elided to the full width. tlCenter
    // then shifts by half the spare height: 30 high with 14 of text moves down 8.
    const int textHeight = metrics.boundingRect(rect(), textFlags(), fitText(text, width())).height();
    QRect laidOut = rect();
    if (layout_ == tlCenter)
        laidOut.translate(0, (height() - textHeight) / 2);
    else if (layout_ == tlBottom)
        laidOut.translate(0, height() - textHeight);

    // A disabled label ignores its own colours and uses fixed system ones.
    const bool enabled = isEnabled();
    const QColor shadowColor = toQColor(enabled ? shadow_.Color() : platform::clGray);
    const QColor highlightColor = toQColor(enabled ? highlight_.Color() : platform::clBtnHighlight);
    const QColor textColor = toQColor(enabled ? fontColor_ : platform::clBtnShadow);

    // The shadow and the highlight are drawn first, at their offsets, so the main text lies on top
    // of them.
    if (shadow_.Visible()) {
        canvas.setPen(shadowColor);
        drawText(canvas, laidOut.translated(shadow_.OffsetLeft(), shadow_.OffsetTop()), text);
    }
    if (highlight_.Visible()) {
        canvas.setPen(highlightColor);
        drawText(canvas, laidOut.translated(highlight_.OffsetLeft(), highlight_.OffsetTop()), text);
    }
    // A ramp needs at least two characters; a single character is drawn plainly in textColor.
    if (textGradation_ != tgNone && characters(text).size() > 1) {
        // r is a mutable copy, because the ramp functions advance its left edge one character at a
        // time.
        Rect r = Rect::from(laidOut);
        drawTextRamp(canvas, r, text);
    } else {
        canvas.setPen(textColor);
        drawText(canvas, laidOut, text);
    }
}

void TShadowLabel::drawTextRamp(QPainter& canvas, Rect& r, const QString& text) const
{
    const std::vector<QString> chars = characters(text);
    // Two characters cannot hold three colours, so they get one ramp from the font colour to the
    // gradation colour.
    if (textGradation_ == tg2Colors || chars.size() == 2) {
        DrawGradientText(canvas, r, fontColor_, textGradationColor_, text);
        return;
    }
    // Split at half the bytes, never inside a character.
    const qsizetype half = byteLength(text) / 2;
    QString first;
    std::size_t i = 0;
    // Characters go into the first part until it reaches half the bytes: "ABCDE" has 5 bytes and
    // half is 2, so the first part is "AB" and the second "CDE".
    while (i < chars.size() && byteLength(first) < half)
        first += chars[i++];
    // A single leftover character has no room for a ramp, so it is drawn wholly in the end colour.
    // For "abç" (4 bytes, half 2) the first part is "ab" and "ç" stands alone.
    const bool lastAlone = chars.size() - i == 1;
    QString second;
    for (; i < chars.size(); ++i)
        second += chars[i];
    // r is shared, so the second part starts where the first one ended.
    DrawGradientText(canvas, r, fontColor_, textMidColor_, first);
    if (lastAlone)
        DrawGradientText(canvas, r, textGradationColor_, textGradationColor_, second);
    else
        DrawGradientText(canvas, r, textMidColor_, textGradationColor_, second);
}

void TShadowLabel::DrawGradientText(QPainter& canvas, Rect& r, ColorCode start, ColorCode end, const QString& text) const
{
    const QFontMetrics metrics(font());
    const std::vector<QString> chars = characters(text);
    if (chars.size() == 1) {
        // After a ramp the rectangle has shrunk to nothing at its left edge; widen it to the
        // character, or a lone last character would be clipped away.
        const int textWidth = metrics.horizontalAdvance(text);
        r.Right = std::max(r.Right, r.Left + textWidth);
        canvas.setPen(toQColor(start));
        drawText(canvas, r.toQRect(), text);
        // Advancing Left lets the next call continue after this character.
        r.Left += textWidth;
        return;
    }
    const int last = int(chars.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        // Character i takes step i of last between start and end, running from step 0 at the first
        // character to step last at the final one.
        canvas.setPen(toQColor(controls::colorBetween(start, end, i, last)));
        // Each rectangle is exactly the character's advance wide, so the characters sit side by
        // side.
        r.Right = r.Left + metrics.horizontalAdvance(chars[i]);
        drawText(canvas, r.toQRect(), chars[i]);
        r.Left = r.Right;
    }
}

} // namespace controls
