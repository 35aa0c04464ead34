/*
 * Implements a vertical whole-number control: the top and bottom button strips step the value by
 * the increment, the bar between maps a click or drag to a value, and keys step, page, jump or
 * type digits. Every value change goes through SetPosition, which clamps, repaints, announces the
 * value and calls OnChange; click paths then call OnClick. Paint lays out the strips and bar from
 * the current size and stores the bar rectangle that the mouse handlers test against, so hit
 * testing follows the last paint. With AutoSize, AdjustBounds sizes the widget from the font, the
 * longer limit text and the frame widths.
 */
#include "gui/controls/DigitBar.h"

#include "gui/controls/Accessibility.h"
#include "gui/controls/BitmapResources.h"
#include "gui/platform/Shell.h"
#include "core/platform/Text.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

using platform::ColorCode;
using platform::Rect;
using platform::toQColor;

namespace controls {

namespace {

// A held button first repeats after 400 ms; the first tick then switches the timer to 100 ms.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;

// Every channel moved by amount, kept within 0..255.
QColor shifted(const QColor& c, int amount)
{
    const auto channel = [amount](int value) { return std::clamp(value + amount, 0, 255); };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()));
}

QColor darken(const QColor& color, int amount) { return shifted(color, -amount); }

// A line through the points that leaves out its last point, as the bevel steps are worked out. Only
// horizontal and vertical segments occur.
void polyline(QPainter& painter, std::initializer_list<QPoint> points, const QColor& color)
{
    const QPoint* from = nullptr;
    for (const QPoint& to : points) {
        if (from) {
            if (from->y() == to.y()) {
                // A leftward segment starts one pixel past its end point, so the start point is
                // drawn and the end point is not: from x=10 to x=5 fills 6..10, from 5 to 10 fills
                // 5..9.
                const int left = from->x() < to.x() ? from->x() : to.x() + 1;
                painter.fillRect(QRect(left, to.y(), std::abs(to.x() - from->x()), 1), color);
            } else {
                const int top = from->y() < to.y() ? from->y() : to.y() + 1;
                painter.fillRect(QRect(to.x(), top, 1, std::abs(to.y() - from->y())), color);
            }
        }
        // Points into the initializer list, which lives until the call returns.
        from = &to;
    }
}

// A 3D frame w pixels thick in c1 (left and top) and c2 (right and bottom), with a darker innermost
// line when pressed or a darker outer right and bottom edge when raised. Returns r inset by w.
Rect drawBevel(QPainter& painter, Rect r, const QColor& c1, const QColor& c2, int w, bool pressed)
{
    // Puts Right and Bottom on the last pixel column and row while the rings are drawn; the
    // increments after the loop make them exclusive again. With w=2 on {0,0,24,10} the returned
    // inner rectangle is {2,2,22,8}.
    --r.Right;
    --r.Bottom;
    for (int i = 0; i < w; ++i) {
        polyline(painter, {{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}}, c1);
        // Ending at Left-1 makes the bottom line reach the ring's own left column, since the last
        // point is left out.
        polyline(painter, {{r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left - 1, r.Bottom}}, c2);
        ++r.Left;
        ++r.Top;
        --r.Right;
        --r.Bottom;
    }
    ++r.Right;
    ++r.Bottom;
    if (pressed) {
        // Pressed: the innermost ring is redrawn 128 darker, deepening the sunken look.
        polyline(painter, {{r.Left - 1, r.Bottom}, {r.Left - 1, r.Top - 1}, {r.Right, r.Top - 1}}, darken(c1, 128));
        polyline(painter, {{r.Right, r.Top - 1}, {r.Right, r.Bottom}, {r.Left - w, r.Bottom}}, darken(c2, 128));
    } else {
        // Raised: Right+w-1 and Bottom+w-1 are back on the outer last column and row, so only the
        // outer right and bottom edge is darkened.
        polyline(painter,
                 {{r.Right + w - 1, r.Top - w}, {r.Right + w - 1, r.Bottom + w - 1}, {r.Left - w, r.Bottom + w - 1}},
                 darken(c2, 128));
    }
    return r;
}

} // namespace

TDigitBar::TDigitBar(QWidget* parent)
    : QWidget(parent),
      upGlyph_(controls::loadBitmapResource("DigitBarUp")),
      downGlyph_(controls::loadBitmapResource("DigitBarDn"))
{
    // Paint fills the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys come as plain key events, which the digit typing in keyPressEvent relies on.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(24, 100);
}

// Clamps into Min..Max first; an unchanged value returns early, so no repaint, announcement or
// OnChange happens for it.
void TDigitBar::SetPosition(int value)
{
    if (value > max_)
        value = max_;
    else if (value < min_)
        value = min_;
    if (value == position_)
        return;
    position_ = value;
    update();
    announceValueChange(this, position_);
    Change();
}

// Max never drops below Min. A position above the new Max is pulled down first, which fires
// OnChange before the size is adjusted.
void TDigitBar::SetMax(int value)
{
    if (value < min_)
        value = min_;
    if (value == max_)
        return;
    max_ = value;
    if (value < position_)
        SetPosition(value);
    AdjustBounds();
}

// Mirror of SetMax: Min never exceeds Max, and a position below the new Min is raised first.
void TDigitBar::SetMin(int value)
{
    if (value > max_)
        value = max_;
    if (value == min_)
        return;
    min_ = value;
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

// Turning AutoSize off keeps the current size; turning it on fits the widget at once.
void TDigitBar::SetAutoSize(bool value)
{
    if (value == autoSize_)
        return;
    autoSize_ = value;
    if (value)
        AdjustBounds();
}

void TDigitBar::SetColor(ColorCode value)
{
    if (value == color_)
        return;
    color_ = value;
    update();
}

void TDigitBar::SetBarColor(ColorCode value)
{
    if (value == barColor_)
        return;
    barColor_ = value;
    update();
}

void TDigitBar::SetBevelWidth(int value)
{
    // Kept at least 1, while Spacing below is kept at least 0.
    bevelWidth_ = value <= 0 ? 1 : value;
    AdjustBounds();
}

void TDigitBar::SetSpacing(int value)
{
    spacing_ = value < 0 ? 0 : value;
    AdjustBounds();
}

// Without AutoSize this only repaints. Width is the pixel width of the longer limit text plus the
// frame on both sides: 30 px text, bevel 2, spacing 1 gives 36. Height is a text line plus both
// button strips and frames: font 16, buttons 10 gives 16+2*(10+2+1)=42.
void TDigitBar::AdjustBounds()
{
    if (!autoSize_) {
        update();
        return;
    }
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(platform::qs(PositionToStr(ptsMaxStr))) + 2 * (bevelWidth_ + spacing_);
    int h = metrics.height() + 2 * (btnHeight_ + bevelWidth_ + spacing_);
    if (height() > h)
        h = height(); // grows, never shrinks
    // setGeometry can lead to resizeEvent, which calls back here; that call finds the sizes equal
    // and only repaints, so the two do not loop.
    if (width() == w && height() == h)
        update();
    else
        setGeometry(x(), y(), w, h);
}

void TDigitBar::Change()
{
    if (OnChange)
        OnChange(this);
}

// Wraps to Min only when the value is exactly Max; otherwise it steps, or stops at Max when a full
// step would pass it. With 0..100, increment 7 and position 98, 100-7=93 is below 98, so the value
// becomes 100.
void TDigitBar::UpClick()
{
    // Widened, so that a range near the ends of int cannot overflow.
    if (hasMode(dbmArrowWrap) && position_ == max_)
        SetPosition(min_);
    else if (std::int64_t(max_) - increment_ >= position_)
        SetPosition(int(std::int64_t(position_) + increment_));
    else
        SetPosition(max_);
}

// Mirror of UpClick: wraps to Max only from exactly Min, else steps down or stops at Min.
void TDigitBar::DownClick()
{
    if (hasMode(dbmArrowWrap) && position_ == min_)
        SetPosition(max_);
    else if (std::int64_t(min_) + increment_ <= position_)
        SetPosition(int(std::int64_t(position_) - increment_));
    else
        SetPosition(min_);
}

// OnClick fires even when the value could not move, e.g. at Max without wrapping.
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

// Half a text line plus the box frame: the value box's centre cannot come nearer to the bar's ends.
int TDigitBar::textMargin() const
{
    return QFontMetrics(font()).height() / 2 + bevelWidth_ + spacing_;
}

// Tests against the bar rectangle of the last paint, edges included; points outside it, such as a
// drag beyond the bar, change nothing.
void TDigitBar::DoPositionClick(int x, int y, TBarClickType type)
{
    if (x < barRect_.Left || x > barRect_.Right || y < barRect_.Top || y > barRect_.Bottom)
        return;
    const int m = textMargin();
    // The top of the usable range means Max and the bottom means Min.
    ClickToPosition(y, barRect_.Top + m, barRect_.Bottom - m);
    if (OnClick)
        OnClick(this, type);
}

// Maps y linearly, upside down, with ends clamped. With 0..100, top 20 and bottom 120, y=70 gives
// 100*50/100=50. Doubles keep Max-Min from overflowing, and the rounding goes half away from zero.
void TDigitBar::ClickToPosition(int y, int top, int bottom)
{
    if (y >= bottom) {
        SetPosition(min_);
    } else if (y <= top) {
        SetPosition(max_);
    } else {
        const double value = min_ + (double(max_) - min_) * (bottom - y) / (bottom - top);
        SetPosition(int(value >= 0 ? value + 0.5 : value - 0.5));
    }
}

int TDigitBar::PositionToClick(int length) const
{
    if (max_ <= min_)
        return -1;
    return int((double(position_) - min_) / (double(max_) - min_) * length + 0.5);
}

std::string TDigitBar::formatValue(int value) const
{
    if (!hasMode(dbmThousands))
        return std::to_string(value);
    // Separators always, even where the locale would leave them out by default (the C locale).
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return platform::ss(locale.toString(value));
}

// ptsMaxStr picks the limit text with more characters (ties go to Max), e.g. -1000 over 500.
// AdjustBounds sizes the width from it, by characters rather than pixels.
std::string TDigitBar::PositionToStr(TPositionToStr kind) const
{
    if (kind == ptsPosition)
        return formatValue(position_);
    const std::string maxText = formatValue(max_);
    const std::string minText = formatValue(min_);
    return platform::qs(minText).size() > platform::qs(maxText).size() ? minText : maxText;
}

void TDigitBar::drawGlyph(QPainter& painter, const QImage& glyph, const Rect& button) const
{
    // AND keeps the black arrow and lets its white surround show the background; a disabled control
    // ORs the inverted glyph instead, which turns the arrow white.
    painter.save();
    painter.setCompositionMode(isEnabled() ? QPainter::RasterOp_SourceAndDestination
                                           : QPainter::RasterOp_NotSourceOrDestination);
    // Centred across the button, and within the first BtnHeight rows from the button's top.
    painter.drawImage(button.Left + (button.Width() - glyph.width()) / 2,
                      button.Top + (btnHeight_ - glyph.height()) / 2, glyph);
    painter.restore();
}

void TDigitBar::Paint(QPainter& painter)
{
    const int w = width();
    const int h = height();

    QColor light;
    QColor dark;
    // The standard button face takes the system highlight and shadow; any other bar colour gets
    // light and dark shades 128 away from it.
    if (barColor_ == platform::clBtnFace) {
        light = toQColor(platform::clBtnHighlight);
        dark = toQColor(platform::clBtnShadow);
    } else {
        light = shifted(toQColor(barColor_), 128);
        dark = darken(toQColor(barColor_), 128);
    }
    const QString text = platform::qs(PositionToStr(ptsPosition));

    // Top BtnHeight rows are the up button, the bottom ones the down button, and the bar lies
    // between; barRect_ is kept for the mouse handlers.
    const Rect upRect{0, 0, w, btnHeight_};
    barRect_ = {0, btnHeight_, w, h - btnHeight_};
    const Rect downRect{0, h - btnHeight_, w, h};

    painter.setFont(font());
    // The whole widget is filled because it is marked opaque; glyphs come before bevels so the
    // frames lie on top.
    painter.fillRect(QRect(0, 0, w, h), toQColor(barColor_));

    drawGlyph(painter, upGlyph_, upRect);
    drawGlyph(painter, downGlyph_, downRect);

    // A pressed button swaps light and dark to look sunken.
    if (clickState_ == bcsUp)
        drawBevel(painter, upRect, dark, light, bevelWidth_, true);
    else
        drawBevel(painter, upRect, light, dark, bevelWidth_, false);
    if (clickState_ == bcsDown)
        drawBevel(painter, downRect, dark, light, bevelWidth_, true);
    else
        drawBevel(painter, downRect, light, dark, bevelWidth_, false);

    // Dark left edge and light right edge (Right-1, the last column) make the bar look sunken.
    polyline(painter, {{barRect_.Left, barRect_.Top}, {barRect_.Left, barRect_.Bottom}}, dark);
    polyline(painter, {{barRect_.Right - 1, barRect_.Top}, {barRect_.Right - 1, barRect_.Bottom}}, light);

    // The value box: its height in the bar follows the value.
    const QFontMetrics metrics(font());
    // The text is centred but never starts left of the bar.
    const int tx = std::max((w - metrics.horizontalAdvance(text)) / 2, 0) + barRect_.Left;
    const int boxH = metrics.height() + 2 * (bevelWidth_ + spacing_);
    // The rows the value box can travel. With a bar 80 high, a box 20 high and 50 in 0..100, off
    // is 30 and the box centre lies 40 rows above the bar bottom.
    const int free = barRect_.Height() - boxH;
    int off = PositionToClick(free);
    // An empty range centres the box; a bar shorter than the box pins it to the bottom.
    if (off < 0)
        off = free / 2;
    if (off < 0)
        off = 0;
    const int centre = barRect_.Bottom - boxH / 2 - off;
    const Rect box{barRect_.Left, centre - boxH / 2, barRect_.Right, centre + boxH / 2};
    const Rect inner = drawBevel(painter, box, toQColor(platform::clBtnShadow), toQColor(platform::clBtnHighlight),
                                  bevelWidth_, true);

    painter.save();
    // Clipping keeps a text wider than the box inside it.
    painter.setClipRect(inner.toQRect());
    painter.fillRect(inner.toQRect(), toQColor(hasFocus() ? focusColor_ : color_));
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    // The baseline lies Spacing plus the font ascent below the box's inner top.
    painter.drawText(QPoint(tx, inner.Top + spacing_ + metrics.ascent()), text);
    if (showsFocusMark(*this)) {
        // Besides the focus colour, a dotted frame: the mark does not rest on colour alone.
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(QRect(inner.Left, inner.Top, inner.Width() - 1, inner.Height() - 1));
    }
    painter.restore();
}

void TDigitBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

// The timer is made once, as a child of the widget, and every press restarts it at the long first
// delay.
void TDigitBar::startRepeatTimer()
{
    if (!repeatTimer_) {
        repeatTimer_ = new QTimer(this);
        repeatTimer_->setTimerType(Qt::PreciseTimer);
        connect(repeatTimer_, &QTimer::timeout, this, platform::guarded([this] { TimerExpired(); }));
    }
    repeatTimer_->start(kFirstRepeatMs);
}

void TDigitBar::stopRepeatTimer()
{
    if (repeatTimer_)
        repeatTimer_->stop();
}

// Only a held left press repeats. A press with another button starts the timer too, but its ticks
// step nothing, as mouseCaptured_ stays false.
void TDigitBar::TimerExpired()
{
    repeatTimer_->setInterval(kRepeatMs);
    if (clickState_ == bcsNone || !mouseCaptured_)
        return;
    try {
        if (clickState_ == bcsUp)
            DoUpClick();
        else
            DoDownClick();
    } catch (...) {
        stopRepeatTimer(); // a failing step must not fail again every 100 ms
        throw;
    }
}

void TDigitBar::mousePressEvent(QMouseEvent* event)
{
    base::mousePressEvent(event);
    event->accept(); // a press on the control is the control's, never the window's (which would move)
    if (hasMode(dbmAllowTimer))
        startRepeatTimer();
    if (event->button() != Qt::LeftButton)
        return;
    mouseCaptured_ = true;
    // Focus is taken only if the focus policy includes click focus.
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    const int y = int(event->position().y());
    // The top BtnHeight rows step up and the bottom ones step down; the bar between reacts only in
    // dbmPosClick mode. The button is shown pressed before the step.
    if (y < btnHeight_) {
        clickState_ = bcsUp;
        update();
        DoUpClick();
    } else if (y >= height() - btnHeight_) {
        clickState_ = bcsDown;
        update();
        DoDownClick();
    } else if (hasMode(dbmPosClick)) {
        DoPositionClick(int(event->position().x()), y, bctPosition);
    }
}

void TDigitBar::mouseMoveEvent(QMouseEvent* event)
{
    base::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    // The toolkit holds the leave back while a button is down; the repeat must still stop there.
    if (!rect().contains(pos) && (clickState_ != bcsNone || (repeatTimer_ && repeatTimer_->isActive())))
        mouseLeft();
    // Without mouse tracking, move events arrive only while a button is held, so this drags the
    // value with the left button in dbmPosMove mode.
    if ((event->buttons() & Qt::LeftButton) && hasMode(dbmPosMove))
        DoPositionClick(pos.x(), pos.y(), bctMove);
}

void TDigitBar::mouseReleaseEvent(QMouseEvent* event)
{
    base::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        mouseCaptured_ = false;
    // A release of any button stops repeating and raises both buttons.
    stopRepeatTimer();
    clickState_ = bcsNone;
    update();
}

void TDigitBar::leaveEvent(QEvent* event)
{
    base::leaveEvent(event);
    mouseLeft();
}

// Shared by leaving and by a held drag that moves outside the widget.
void TDigitBar::mouseLeft()
{
    stopRepeatTimer();
    clickState_ = bcsNone;
    update();
}

// focusNextPrevChild(true) moves to the next widget, false to the previous one.
void TDigitBar::moveFocus(bool next)
{
    if (parentWidget())
        focusNextPrevChild(next);
}

// With 0..1000 and increment 1 the step is 100; the subtraction is widened so a full int range
// cannot overflow.
int TDigitBar::pageStep() const { return std::max(increment_, int((std::int64_t(max_) - min_) / 10)); }

void TDigitBar::typeDigit(int digit)
{
    // A pause ends a number, as another key does: the next digit starts another.
    constexpr int kNumberPauseMs = 1500;
    // A nine-digit cap before appending keeps the number within int: at most 999,999,999.
    if (!sinceTyped_.isValid() || sinceTyped_.elapsed() > kNumberPauseMs || typed_.size() >= 9)
        typed_.clear();
    sinceTyped_.start();
    typed_ += QChar(u'0' + digit);
    // A number out of range is kept for the next digit: in 0..250, typing 1 then 5 sets 1, then
    // 15, while 253 sets nothing.
    if (const int value = typed_.toInt(); value >= min_ && value <= max_)
        SetPosition(value);
}

void TDigitBar::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // In this case OnKeyDown never sees the arrow.
    if (arrow && !hasMode(dbmArrowKeys)) {
        // Arrow keys the control does not want are the window's focus keys.
        moveFocus(key == Qt::Key_Right || key == Qt::Key_Down);
        return;
    }
    // OnKeyDown can change the key by reference, and the switch below acts on the changed key.
    if (OnKeyDown)
        OnKeyDown(this, key, event->modifiers());
    // Digits keep the typed number going; every other key, including a swallowed one, clears it.
    if (key < Qt::Key_0 || key > Qt::Key_9)
        typed_.clear(); // any other key ends a number being typed
    switch (key) {
    // Left and Right move focus even when the control takes arrow keys.
    case Qt::Key_Left:
        moveFocus(false);
        break;
    case Qt::Key_Right:
        moveFocus(true);
        break;
    case Qt::Key_Up:
        // The button stays shown pressed until the key is released.
        clickState_ = bcsUp;
        update();
        DoUpClick();
        break;
    case Qt::Key_Down:
        clickState_ = bcsDown;
        update();
        DoDownClick();
        break;
    case Qt::Key_PageUp: SetPosition(int(std::int64_t(position_) + pageStep())); break;
    case Qt::Key_PageDown: SetPosition(int(std::int64_t(position_) - pageStep())); break;
    case Qt::Key_Home: SetPosition(min_); break;
    case Qt::Key_End: SetPosition(max_); break;
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    case Qt::Key_6:
    case Qt::Key_7:
    case Qt::Key_8:
    case Qt::Key_9:
        // Digits with Ctrl, Alt or Meta go to the base class; Shift and the keypad are allowed.
        if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
            base::keyPressEvent(event);
            return;
        }
        typeDigit(key - Qt::Key_0);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!hasMode(dbmEnterNext)) {
            base::keyPressEvent(event);
            return;
        }
        moveFocus(true);
        break;
    case 0:
        break; // swallowed by OnKeyDown
    default:
        base::keyPressEvent(event);
        return;
    }
    // Only keys the control handled are accepted; the others returned through the base class
    // above.
    event->accept();
}

void TDigitBar::keyReleaseEvent(QKeyEvent* event)
{
    base::keyReleaseEvent(event);
    if (event->isAutoRepeat())
        return; // a held key repeats its press; the button stays down meanwhile
    // Any non-repeat release raises both buttons, whichever key it was.
    clickState_ = bcsNone;
    update();
}

void TDigitBar::changeEvent(QEvent* event)
{
    base::changeEvent(event);
    // A font change re-measures the text and frames, so the size may change.
    if (event->type() == QEvent::EnabledChange)
        update();
    else if (event->type() == QEvent::FontChange)
        AdjustBounds();
}

// A repaint shows the focus colour and mark.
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

// With AutoSize the width snaps back to the measured one and the height only grows.
void TDigitBar::resizeEvent(QResizeEvent* event)
{
    base::resizeEvent(event);
    AdjustBounds();
}

} // namespace controls
