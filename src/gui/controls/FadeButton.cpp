#include "gui/controls/FadeButton.h"

#include "gui/controls/Accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cstdint>

using platform::ColorCode;
using platform::toQColor;

namespace controls {

namespace {

// A disabled caption: the lightest grey (so it looks faint) that still reads on the washed-out face.
QColor disabledCaptionOn(const QColor& face)
{
    const ColorCode background = platform::rgb(face.red(), face.green(), face.blue());
    int grey = 120;
    while (grey > 0 && platform::contrastRatio(platform::rgb(grey, grey, grey), background) < platform::kReadableContrast)
        grey -= 10;
    return QColor(grey, grey, grey);
}

int red(ColorCode c) { return int(c & 0xFF); }
int green(ColorCode c) { return int((c >> 8) & 0xFF); }
int blue(ColorCode c) { return int((c >> 16) & 0xFF); }

// Raised to at least the start channel, then lowered to at most the destination channel.
int limitChannel(int value, int start, int destination)
{
    if (start >= value)
        value = start;
    if (destination <= value)
        value = destination;
    return value;
}

} // namespace

TPCVFadeButton::TPCVFadeButton(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tab only: a click keeps the focus where it is (a half-typed destination stays in its field).
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    resize(150, 30);
    fadeTimer_.setInterval(speed_);
    connect(&fadeTimer_, &QTimer::timeout, this, &TPCVFadeButton::Animate);
}

void TPCVFadeButton::repaintNow()
{
    // Drawn synchronously, so every fade tick shows.
    repaint();
}

void TPCVFadeButton::SetCaption(const QString& value)
{
    if (value == caption_)
        return;
    caption_ = value;
    repaintNow();
    announceNameChange(this);
}

void TPCVFadeButton::SetColor(ColorCode value)
{
    color_ = value;
    currentColor_ = value;
    repaintNow();
}

void TPCVFadeButton::SetBorderColor(ColorCode value)
{
    if (value == borderColor_)
        return;
    borderColor_ = value;
    currentBorderColor_ = value;
    repaintNow();
}

void TPCVFadeButton::SetShowBorder(bool value)
{
    if (value == showBorder_)
        return;
    showBorder_ = value;
    repaintNow();
}

void TPCVFadeButton::SetBorderHeight(int value)
{
    borderHeight_ = value;
    repaintNow();
}

void TPCVFadeButton::SetSpeed(int value)
{
    speed_ = value;
    // A timer without a positive interval never ticks (a zero-interval QTimer would spin instead).
    fadeTimer_.setInterval(std::max(value, 0));
    if (value <= 0)
        fadeTimer_.stop();
}

void TPCVFadeButton::SetFontColor(ColorCode value)
{
    if (value == fontColor_)
        return;
    fontColor_ = value;
    update();
}

ColorCode TPCVFadeButton::ERGB(int r, int g, int b, bool limited, bool border, ColorCode c1, ColorCode c2)
{
    if (limited) {
        r = limitChannel(r, red(c1), red(c2));
        g = limitChannel(g, green(c1), green(c2));
        b = limitChannel(b, blue(c1), blue(c2));
    } else {
        r = std::clamp(r, 0, 255);
        g = std::clamp(g, 0, 255);
        b = std::clamp(b, 0, 255);
    }
    const ColorCode result = platform::rgb(r, g, b);
    if (!border) {
        const auto value = std::int32_t(result);
        if (value <= std::int32_t(c1) || value >= std::int32_t(c2))
            fadeTimer_.stop();
    }
    return result;
}

void TPCVFadeButton::Animate()
{
    currentColor_ = ERGB(red(currentColor_) + fadeDelta_, green(currentColor_) + fadeDelta_, blue(currentColor_) + fadeDelta_,
                         true, false, color_, destColor_);
    currentBorderColor_ = ERGB(red(currentBorderColor_) + fadeDelta_, green(currentBorderColor_) + fadeDelta_,
                               blue(currentBorderColor_) + fadeDelta_, true, true, borderColor_, borderDestColor_);
    repaintNow();
}

QImage TPCVFadeButton::picture() const
{
    const int w = width();
    const int h = height();
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    // A disabled button is washed out: its face halfway to white, no outline, its caption a grey that
    // still reads there.
    const bool enabled = isEnabled();
    const QColor face = toQColor(currentColor_);
    const QColor fill = enabled ? face : QColor((face.red() + 255) / 2, (face.green() + 255) / 2, (face.blue() + 255) / 2);
    image.fill(fill);
    QPainter painter(&image);
    if (showBorder_ && enabled) {
        // The outline lies inside the button, BorderHeight pixels wide (at least one).
        const int pen = std::max(borderHeight_, 1);
        painter.fillRect(0, 0, w, h, toQColor(currentBorderColor_));
        painter.fillRect(pen, pen, w - 2 * pen, h - 2 * pen, fill);
    }
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(caption_);
    const int textHeight = metrics.height();
    const int x = w / 2 - textWidth / 2;
    const int y = h / 2 - textHeight / 2;
    // Opaque caption background, as wide as the caption even where it runs past the edges.
    painter.fillRect(x, y, textWidth, textHeight, fill);
    painter.setPen(enabled ? toQColor(fontColor_) : disabledCaptionOn(fill));
    painter.drawText(x, y + metrics.ascent(), caption_);
    if (showsFocusMark(*this)) {
        // Black dots on a white line inside the border: seen on every fill the program gives a button.
        const int inset = (showBorder_ ? std::max(borderHeight_, 1) : 0) + 1;
        const QRect mark(inset, inset, w - 2 * inset - 1, h - 2 * inset - 1);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(mark);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(mark);
    }
    return image;
}

bool TPCVFadeButton::event(QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update(); // the focus frame comes or goes
    // Qt hands the mouse input of a disabled widget on to its parent; a disabled button swallows it,
    // so a press on it never reaches the window beneath (which would start moving the window).
    if (!isEnabled()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return base::event(event);
}

void TPCVFadeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void TPCVFadeButton::Paint(QPainter& painter) const { painter.drawImage(0, 0, picture()); }

void TPCVFadeButton::mouseMoveEvent(QMouseEvent* event)
{
    base::mouseMoveEvent(event);
    event->accept();
    const QPoint at = event->position().toPoint();
    if (onMouseMove)
        onMouseMove(this, event->modifiers(), at.x(), at.y());
    if (fontColor_ != captionOverColor_) {
        savedFontColor_ = fontColor_;
        captionSaved_ = true;
        SetFontColor(captionOverColor_);
    }
    if (!fadeTimer_.isActive() && fadeOnOver_) {
        fadeDelta_ = step_;
        if (speed_ > 0)
            fadeTimer_.start();
    }
    if (!fadeOnOver_) {
        currentBorderColor_ = borderDestColor_;
        currentColor_ = destColor_;
        repaintNow();
    }
}

void TPCVFadeButton::leaveEvent(QEvent* event)
{
    base::leaveEvent(event);
    // Qt reports leaving also to a disabled widget. A button disabled while the pointer was over it
    // (the start buttons during a run) still goes back to its resting look (its caption, face or
    // outline still show the pointer); otherwise a disabled button ignores the pointer.
    if (isEnabled() || captionSaved_ || currentColor_ != color_ || currentBorderColor_ != borderColor_)
        MouseLeave();
}

void TPCVFadeButton::MouseLeave()
{
    if (fadeOnLeave_) {
        fadeDelta_ = -step_;
        if (speed_ > 0)
            fadeTimer_.start();
    } else {
        fadeTimer_.stop();
        currentBorderColor_ = borderColor_;
        currentColor_ = color_;
    }
    // Only a colour this button saved is given back; a leave without a visit keeps the caption as it is.
    if (captionSaved_) {
        captionSaved_ = false;
        SetFontColor(savedFontColor_);
    }
    if (!fadeOnLeave_)
        repaintNow();
    if (onMouseLeave)
        onMouseLeave(this);
}

void TPCVFadeButton::mousePressEvent(QMouseEvent* event)
{
    base::mousePressEvent(event);
    event->accept(); // the button's own: never passed on to the window beneath
    const QPoint at = event->position().toPoint();
    if (onMouseDown)
        onMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
}

void TPCVFadeButton::mouseReleaseEvent(QMouseEvent* event)
{
    base::mouseReleaseEvent(event);
    event->accept();
    const QPoint at = event->position().toPoint();
    if (onMouseUp)
        onMouseUp(this, event->button(), event->modifiers(), at.x(), at.y());
    if (event->button() != Qt::LeftButton || !leftPressed_)
        return;
    leftPressed_ = false;
    if (!rect().contains(at))
        return;
    click();
}

void TPCVFadeButton::click()
{
    if (!isEnabled())
        return;
    // A click handler may close the window that owns this button.
    const QPointer<TPCVFadeButton> alive(this);
    if (OnClick)
        OnClick(this);
    if (alive)
        Q_EMIT clicked();
}

void TPCVFadeButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!press || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        base::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        click();
}



void setProgramButtonLook(TPCVFadeButton& button, ColorCode color, bool fade, int borderHeight)
{
    button.SetColor(color);
    button.SetDestColor(platform::clSilver);
    button.SetBorderColor(platform::clGray);
    button.SetBorderDestColor(platform::clBlack);
    // Captions in black or white, whichever reads on the face (white on silver or on the title buttons'
    // grey did not); under the pointer the face turns silver, where black reads (yellow did not).
    button.SetCaptionOverColor(platform::readableTextOn(platform::clSilver));
    button.SetShowBorder(true);
    button.SetBorderHeight(borderHeight);
    button.SetFadeOnOver(fade);
    button.SetFadeOnLeave(fade);
    button.SetStep(2);
    button.SetSpeed(12);
    button.SetFontColor(platform::readableTextOn(color));
    button.setCursor(Qt::PointingHandCursor);
}

} // namespace controls
