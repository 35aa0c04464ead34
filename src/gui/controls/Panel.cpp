/*
 * Paints Panel and BevelLine through two free frame helpers. drawBevelFrame turns a bevel style
 * into a light and dark pair and passes it to drawEdgeFrame, which draws one 1-pixel ring and
 * returns the rectangle inside it. Panel::Paint chains these calls, outer bevel first and inner
 * bevel inside it, then centres the caption in what remains. Both paint events only open a painter
 * on the widget and call Paint.
 */
#include "gui/controls/Panel.h"

#include "gui/controls/Accessibility.h"

#include <QMouseEvent>
#include <QPainter>

using platform::toQColor;

namespace controls {

QRect drawEdgeFrame(QPainter& painter, const QRect& r, platform::ColorCode topLeft, platform::ColorCode bottomRight)
{
    if (r.width() > 0 && r.height() > 0) {
        painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), toQColor(topLeft));
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), toQColor(topLeft));
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), toQColor(bottomRight));
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), toQColor(bottomRight));
    }
    // The inset is returned even for an empty r, so chained calls keep shrinking it.
    return r.adjusted(1, 1, -1, -1);
}

QRect drawBevelFrame(QPainter& painter, const QRect& r, PanelBevel bevel)
{
    if (bevel == bvNone)
        return r;
    const platform::ColorCode light = platform::clBtnHighlight;
    const platform::ColorCode dark = platform::clBtnShadow;
    return bevel == bvRaised ? drawEdgeFrame(painter, r, light, dark) : drawEdgeFrame(painter, r, dark, light);
}

// Paint fills every pixel of rect() before drawing anything else, so Qt need not clear the
// background first.
Panel::Panel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void Panel::SetColor(platform::ColorCode value)
{
    if (value == color_)
        return;
    color_ = value;
    update();
}

void Panel::SetBevelOuter(PanelBevel value)
{
    if (value == outer_)
        return;
    outer_ = value;
    update();
}

void Panel::SetBevelInner(PanelBevel value)
{
    if (value == inner_)
        return;
    inner_ = value;
    update();
}

void Panel::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
    // Screen readers hear of the new caption only after a real change, because equal captions
    // return early.
    announceNameChange(this);
}

void Panel::SetCaptionColor(platform::ColorCode value)
{
    // Unlike the other setters, this one repaints even when the colour is unchanged.
    captionColor_ = value;
    update();
}

void Panel::Paint(QPainter& painter) const
{
    painter.fillRect(rect(), toQColor(color_));
    // The inner bevel goes inside what the outer one leaves, and the caption is centred in what
    // both leave: a 100x30 panel with two bevels centres it in 96x26 at (2,2).
    QRect r = drawBevelFrame(painter, rect(), outer_);
    r = drawBevelFrame(painter, r, inner_);
    if (!caption_.isEmpty()) {
        painter.setFont(font());
        painter.setPen(toQColor(captionColor_));
        painter.drawText(r, Qt::AlignCenter, caption_);
    }
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void Panel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void BevelLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void BevelLine::Paint(QPainter& painter) const
{
    const QColor dark = toQColor(platform::clBtnShadow);
    const QColor light = toQColor(platform::clBtnHighlight);
    // A sunken line through the middle: dark, then light beside it.
    if (width() >= height()) {
        // The dark line sits just above the middle and the light one below it: for height 2 y is
        // 0, giving rows 0 and 1; for height 10 it gives rows 4 and 5.
        const int y = height() / 2 - 1;
        painter.setPen(dark);
        painter.drawLine(0, y, width() - 1, y);
        painter.setPen(light);
        painter.drawLine(0, y + 1, width() - 1, y + 1);
    } else {
        const int x = width() / 2 - 1;
        painter.setPen(dark);
        painter.drawLine(x, 0, x, height() - 1);
        painter.setPen(light);
        painter.drawLine(x + 1, 0, x + 1, height() - 1);
    }
}

} // namespace controls
