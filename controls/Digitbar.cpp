/*
 * A vertical spin bar: arrow buttons at the top and bottom step Position by Increment between Min
 * and Max, and the strip between them draws a value box whose height follows the position. Setters
 * clamp their input and call AdjustBounds, which under AutoSize resizes the widget to fit the
 * longer of the Min and Max texts. SetPosition repaints and fires OnChange. Presses, drags and
 * arrow keys go through DoUpClick, DoDownClick and DoPositionClick, which move the position first
 * and then fire OnClick. clickState_ marks the button drawn pressed until a release or a leave.
 */
#include "controls/Digitbar.h"

#include "platform/Text.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

using platform::toQColor;

TDigitBar::TDigitBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(24, 100);
}

void TDigitBar::SetPosition(int value)
{
    // Clamps to [min_, max_]; an unchanged value neither repaints nor fires OnChange.
    if (value > max_)
        value = max_;
    else if (value < min_)
        value = min_;
    if (value == position_)
        return;
    position_ = value;
    update();
    Change();
}

void TDigitBar::SetMax(int value)
{
    if (value < min_)
        value = min_;
    if (value == max_)
        return;
    max_ = value;
    // max_ is stored first, so SetPosition already clamps against the new maximum.
    if (value < position_)
        SetPosition(value);
    AdjustBounds();
}

void TDigitBar::SetMin(int value)
{
    if (value > max_)
        value = max_;
    if (value == min_)
        return;
    min_ = value;
    // min_ is stored first, so SetPosition already clamps against the new minimum.
    if (position_ < value)
        SetPosition(value);
    AdjustBounds();
}

void TDigitBar::SetBtnHeight(int value)
{
    btnHeight_ = value;
    AdjustBounds();
}

void TDigitBar::SetModes(TDigitBarModes value)
{
    modes_ = value;
    AdjustBounds();
}

void TDigitBar::SetAutoSize(bool value)
{
    if (value == autoSize_)
        return;
    autoSize_ = value;
    if (value)
        AdjustBounds();
}

void TDigitBar::SetColor(platform::TColor value)
{
    if (value == color_)
        return;
    color_ = value;
    update();
}

void TDigitBar::SetBarColor(platform::TColor value)
{
    if (value == barColor_)
        return;
    barColor_ = value;
    update();
}

void TDigitBar::SetBevelWidth(int value)
{
    // The bevel is at least one pixel wide; spacing below is never negative.
    bevelWidth_ = value <= 0 ? 1 : value;
    AdjustBounds();
}

void TDigitBar::SetSpacing(int value)
{
    spacing_ = value < 0 ? 0 : value;
    AdjustBounds();
}

void TDigitBar::AdjustBounds()
{
    // Without AutoSize a change of layout values only repaints.
    if (!autoSize_) {
        update();
        return;
    }
    const QFontMetrics metrics(font());
    const QString text = platform::qs(PositionToStr(ptsMaxStr));
    // The width fits the longer value text plus bevel and spacing on both sides; the height adds
    // both buttons.
    int w = metrics.horizontalAdvance(text) + 2 * (bevelWidth_ + spacing_);
    int h = metrics.height() + 2 * (btnHeight_ + bevelWidth_ + spacing_);
    // AutoSize never shrinks the height, only grows it.
    if (height() > h)
        h = height();
    // A resize to the same size brings no repaint, so update is called instead.
    if (width() == w && height() == h)
        update();
    else
        resize(w, h);
}

void TDigitBar::Change()
{
    if (OnChange)
        OnChange(this);
}

void TDigitBar::UpClick()
{
    // Wraps only from exactly max_. Testing max_ - increment_ avoids overflowing position_ +
    // increment_; with max 10, increment 3 and position 8, 7 < 8 so the position goes to 10.
    if (hasMode(dbmArrowWrap) && position_ == max_)
        SetPosition(min_);
    else if (max_ - increment_ >= position_)
        SetPosition(position_ + increment_);
    else
        SetPosition(max_);
}

void TDigitBar::DownClick()
{
    // Mirrors UpClick: wraps only from exactly min_, otherwise steps down or stops at min_.
    if (hasMode(dbmArrowWrap) && position_ == min_)
        SetPosition(max_);
    else if (min_ + increment_ <= position_)
        SetPosition(position_ - increment_);
    else
        SetPosition(min_);
}

void TDigitBar::DoUpClick()
{
    UpClick();
    if (OnClick)
        OnClick(this, bctUp);
}

void TDigitBar::DoDownClick()
{
    DownClick();
    if (OnClick)
        OnClick(this, bctDown);
}

int TDigitBar::textMargin() const
{
    // Half the font height plus bevel and spacing: where the value box's centre sits at either end
    // of the strip.
    return QFontMetrics(font()).height() / 2 + bevelWidth_ + spacing_;
}

void TDigitBar::DoPositionClick(int x, int y, TBarClickType type)
{
    // Uses the strip from the last paint; points outside it, edges included as inside, are
    // ignored.
    if (x < barRect_.Left || x > barRect_.Right || y < barRect_.Top || y > barRect_.Bottom)
        return;
    const int m = textMargin();
    ClickToPosition(y, barRect_.Top + m, barRect_.Bottom - m);
    if (OnClick)
        OnClick(this, type);
}

void TDigitBar::ClickToPosition(int y, int top, int bottom)
{
    if (y >= bottom) {
        SetPosition(min_);
    } else if (y <= top) {
        SetPosition(max_);
    } else {
        // A linear map from bottom (min_) to top (max_); with min 0, max 100, top 10, bottom 110
        // and y 60 the value is 50.
        const double value = min_ + double(max_ - min_) * (bottom - y) / (bottom - top);
        // Rounds half away from zero.
        SetPosition(int(value >= 0 ? value + 0.5 : value - 0.5));
    }
}

int TDigitBar::PositionToClick(int length) const
{
    // -1 marks an empty range, which paintEvent treats as "centre the box".
    if (max_ <= min_)
        return -1;
    // With min 0, max 100, position 25 and length 80 the offset is 20.
    return int(double(position_ - min_) / double(max_ - min_) * length + 0.5);
}

std::string TDigitBar::formatValue(int value) const
{
    if (hasMode(dbmThousands))
        return platform::ss(QLocale().toString(value));
    return std::to_string(value);
}

std::string TDigitBar::PositionToStr(TPositionToStr kind) const
{
    if (kind == ptsPosition)
        return formatValue(position_);
    const std::string maxText = formatValue(max_);
    const std::string minText = formatValue(min_);
    // Picks the longer text by byte count; on a tie the Max text wins.
    return minText.size() > maxText.size() ? minText : maxText;
}

void TDigitBar::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    // The strip between the two buttons, recomputed on every paint and kept for mouse hit tests.
    barRect_ = {0, btnHeight_, w, h - btnHeight_};

    QPainter painter(this);
    painter.fillRect(rect(), toQColor(barColor_));
    const QColor light = toQColor(platform::clBtnHighlight);
    const QColor dark = toQColor(platform::clBtnShadow);

    // Arrow buttons: a triangle and a raised or pressed frame.
    const auto drawButton = [&](int top, bool up, bool pressed) {
        painter.setPen(pressed ? dark : light);
        painter.drawLine(0, top, w - 1, top);
        painter.drawLine(0, top, 0, top + btnHeight_ - 1);
        painter.setPen(pressed ? light : dark);
        painter.drawLine(w - 1, top, w - 1, top + btnHeight_ - 1);
        painter.drawLine(0, top + btnHeight_ - 1, w - 1, top + btnHeight_ - 1);
        const int cx = w / 2;
        const int cy = top + btnHeight_ / 2;
        painter.setPen(isEnabled() ? Qt::black : Qt::white);
        // Four rows of widths 1, 3, 5 and 7 pixels form a triangle pointing up or down.
        for (int row = 0; row < 4; ++row) {
            const int half = up ? row : 3 - row;
            painter.drawLine(cx - half, cy - 2 + row, cx + half, cy - 2 + row);
        }
    };
    drawButton(0, true, clickState_ == bcsUp);
    drawButton(h - btnHeight_, false, clickState_ == bcsDown);

    // The value box, raised with the value.
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const QString text = platform::qs(PositionToStr(ptsPosition));
    const int boxH = metrics.height() + 2 * (bevelWidth_ + spacing_);
    // Room left for the box to travel; the offset is measured up from the strip's bottom.
    const int free = barRect_.Height() - boxH;
    int off = PositionToClick(free);
    if (off < 0)
        off = free / 2;
    // When the box is taller than the strip, free is negative and the offset stays 0.
    if (off < 0)
        off = 0;
    const int centre = barRect_.Bottom - boxH / 2 - off;
    // The height is rounded down to an even number so the box is centred on centre.
    const QRect box(barRect_.Left, centre - boxH / 2, barRect_.Width(), 2 * (boxH / 2));
    const QRect inner = box.adjusted(bevelWidth_, bevelWidth_, -bevelWidth_, -bevelWidth_);
    painter.fillRect(box, dark);
    painter.fillRect(inner, toQColor(hasFocus() ? focusColor_ : color_));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, Qt::AlignCenter, text);
}

void TDigitBar::mousePressEvent(QMouseEvent* event)
{
    base::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A press takes focus unless the widget refuses focus.
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    const int y = int(event->position().y());
    // The top zone steps up and the bottom zone steps down; the middle sets the position only with
    // dbmPosClick.
    if (y < btnHeight_) {
        clickState_ = bcsUp;
        DoUpClick();
    } else if (y >= height() - btnHeight_) {
        clickState_ = bcsDown;
        DoDownClick();
    } else if (hasMode(dbmPosClick)) {
        DoPositionClick(int(event->position().x()), y, bctPosition);
    }
    update();
}

void TDigitBar::mouseMoveEvent(QMouseEvent* event)
{
    base::mouseMoveEvent(event);
    // Dragging with the left button held moves the position only with dbmPosMove.
    if ((event->buttons() & Qt::LeftButton) && hasMode(dbmPosMove))
        DoPositionClick(int(event->position().x()), int(event->position().y()), bctMove);
}

void TDigitBar::mouseReleaseEvent(QMouseEvent* event)
{
    base::mouseReleaseEvent(event);
    clickState_ = bcsNone;
    update();
}

void TDigitBar::keyPressEvent(QKeyEvent* event)
{
    // Up and Down show the button pressed until the key is released. Left and Right move focus,
    // and Return or Enter moves it forward only with dbmEnterNext. Other keys go to the base class
    // without a repaint.
    switch (event->key()) {
    case Qt::Key_Up:
        clickState_ = bcsUp;
        DoUpClick();
        break;
    case Qt::Key_Down:
        clickState_ = bcsDown;
        DoDownClick();
        break;
    case Qt::Key_Left:
        focusPreviousChild();
        break;
    case Qt::Key_Right:
        focusNextChild();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (hasMode(dbmEnterNext))
            focusNextChild();
        break;
    default:
        base::keyPressEvent(event);
        return;
    }
    update();
}

void TDigitBar::keyReleaseEvent(QKeyEvent* event)
{
    base::keyReleaseEvent(event);
    clickState_ = bcsNone;
    update();
}

void TDigitBar::leaveEvent(QEvent* event)
{
    base::leaveEvent(event);
    clickState_ = bcsNone;
    update();
}

void TDigitBar::changeEvent(QEvent* event)
{
    base::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
    else if (event->type() == QEvent::FontChange)
        AdjustBounds();
}

void TDigitBar::focusInEvent(QFocusEvent* event)
{
    base::focusInEvent(event);
    update();
}

void TDigitBar::focusOutEvent(QFocusEvent* event)
{
    base::focusOutEvent(event);
    update();
}

void TDigitBar::resizeEvent(QResizeEvent* event)
{
    base::resizeEvent(event);
    update();
}
