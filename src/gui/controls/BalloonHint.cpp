/*
 * Restyles every hint through a settings object and a hint window that reads it. Each TAppHint
 * becomes the current instance, installs a factory for THintEx windows, and switches hints off and
 * on to discard the window. The next hint then builds a fresh THintEx with the current font and
 * style. THintEx consults TAppHint::Current() when it is built, on each activation, where it grows
 * the rectangle and sets a window mask for the style, and on each paint, where it fills the body
 * and draws the shadowed text and the outline. Loaded routes the application's hooks to this
 * instance's handlers; destruction releases them and, for the current instance, restores the plain
 * window.
 */
#include "gui/controls/BalloonHint.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

using platform::ColorCode;
using platform::Rect;
using platform::toQColor;

namespace controls {

namespace {

// Set by every constructor and cleared only by the current instance's destructor; destroying an
// older instance leaves it alone.
TAppHint* g_current = nullptr;

constexpr int kCornerRadius = 4;
// The balloon's tail rises this high above its body.
constexpr int kTailHeight = 9;

// One pixel smaller than the widget, so the pen's right and bottom edges land inside it.
QRect roundRectOutline(int width, int height) { return QRect(0, 0, width - 1, height - 1); }

// The region the rounded outline encloses, outline included.
QRegion roundRectRegion(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // The shape is painted into a transparent image and its alpha becomes the region, so the mask
    // follows the same rounded corners Paint outlines.
    QImage shape(width, height, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(roundRectOutline(width, height), kCornerRadius, kCornerRadius);
    }
    return QRegion(QBitmap::fromImage(shape.createAlphaMask()));
}

} // namespace

// ---- TAppHint

TAppHint::TAppHint(QObject* owner) : QObject(owner)
{
    InstallHintWindow();
    // Only discards the window; the next hint builds a THintEx, which by then finds this instance
    // as current.
    RecreateHintWindow();
    g_current = this;
}

TAppHint::~TAppHint()
{
    // Has no effect if another instance set the hooks later.
    ApplicationHints::instance().ClearHooks(this);
    if (g_current != this)
        return;
    g_current = nullptr;
    // Without an instance a balloon would have nothing to draw with: the plain hint window returns.
    ApplicationHints::instance().SetHintWindowClass(nullptr);
    // Drops the THintEx tied to this instance, so the next hint uses the plain window.
    RecreateHintWindow();
}

TAppHint* TAppHint::Current() { return g_current; }

void TAppHint::InstallHintWindow()
{
    ApplicationHints::instance().SetHintWindowClass([] { return new THintEx; });
}

void TAppHint::RecreateHintWindow()
{
    ApplicationHints& hints = ApplicationHints::instance();
    // Both calls are needed: equal values return early, and switching off deletes the window, so
    // the next hint makes a new one from the current class.
    hints.SetShowHint(false);
    hints.SetShowHint(true);
}

void TAppHint::Loaded()
{
    InstallHintWindow();
    RecreateHintWindow();
    ApplicationHints::instance().SetHooks(
        this, [this](QObject* sender) { DoHint(sender); },
        [this](QString& hintStr, bool& canShow, HintInfo& hintInfo) { ShowHint(hintStr, canShow, hintInfo); });
}

void TAppHint::SetFont(const QFont& value)
{
    font_ = value;
    // The window measures with the font it copied when it was built, so a new font needs a new
    // window.
    RecreateHintWindow();
}

void TAppHint::SetFontColor(ColorCode value)
{
    if (value == fontColor_)
        return;
    fontColor_ = value;
    RecreateHintWindow();
}

void TAppHint::SetHintStyle(THintStyle value)
{
    if (value == hintStyle_)
        return;
    hintStyle_ = value;
    // The line style's translucency is set only in the window's constructor, so a style change
    // needs a new window.
    RecreateHintWindow();
}

int TAppHint::HintPause() const { return ApplicationHints::instance().HintPause(); }
void TAppHint::SetHintPause(int value) { ApplicationHints::instance().SetHintPause(value); }
int TAppHint::HintHidePause() const { return ApplicationHints::instance().HintHidePause(); }
void TAppHint::SetHintHidePause(int value) { ApplicationHints::instance().SetHintHidePause(value); }
int TAppHint::HintShortPause() const { return ApplicationHints::instance().HintShortPause(); }
void TAppHint::SetHintShortPause(int value) { ApplicationHints::instance().SetHintShortPause(value); }

void TAppHint::DoHint(QObject* sender)
{
    if (OnHint)
        OnHint(sender);
}

void TAppHint::ShowHint(QString& hintStr, bool& canShow, HintInfo& hintInfo)
{
    // Lifts the hint 8 pixels, so it sits 12 below the pointer instead of 20; the user's handler
    // runs after this and can move it again.
    hintInfo.HintPos.ry() -= 8;
    if (OnShowHint)
        OnShowHint(hintStr, canShow, hintInfo);
}

// ---- THintEx

THintEx::THintEx()
{
    // Without a current instance, the window keeps the default font and behaves like the plain
    // one.
    if (const TAppHint* hint = TAppHint::Current()) {
        SetCanvasFont(hint->Font());
        if (hint->HintStyle() == hsLineString) {
            // Nothing is erased: outside its text and line the hint shows what lies behind it.
            setAttribute(Qt::WA_OpaquePaintEvent, false);
            setAttribute(Qt::WA_TranslucentBackground);
        }
    }
}

void THintEx::ActivateHint(Rect rect, const QString& hint)
{
    // Drops the previous activation's mask; an owner-drawn hint keeps none.
    clearMask();
    if (const TAppHint* appHint = TAppHint::Current()) {
        QRegion shape;
        bool shaped = true;
        switch (appHint->HintStyle()) {
        case hsFukidashi: {
            // The body starts 9 pixels down, under a tail whose tip is at (14, 0): a 106 by 20
            // rectangle becomes 106 by 29. The outline keeps one pixel inside the right and bottom
            // edges.
            rect.Bottom += kTailHeight;
            const int w = rect.Width();
            const int h = rect.Height();
            shape = QRegion(QPolygon({{14, 0}, {8, kTailHeight}, {0, kTailHeight}, {0, h}, {w, h}, {w, kTailHeight}, {14, kTailHeight}}),
                            Qt::WindingFill);
            outline_ = QPolygon({{14, 0}, {9, kTailHeight}, {0, kTailHeight}, {0, h - 1}, {w - 1, h - 1}, {w - 1, kTailHeight},
                                 {13, kTailHeight}, {13, 0}});
            break;
        }
        case hsRoundRect:
            shape = roundRectRegion(rect.Width(), rect.Height());
            break;
        case hsLineString:
            // The extra 21 by 12 pixels make room for the leader line and the text drawn at (19,
            // 11); the mask leaves out a one-pixel border.
            rect.Right += 21;
            rect.Bottom += 12;
            shape = QRegion(1, 1, rect.Width() - 2, rect.Height() - 2);
            break;
        case hsOwnerDraw:
            shaped = false;
            break;
        }
        // Keeps the grown size for Paint's outlines; the desktop clamp may move the window but
        // does not change its size.
        hintRect_ = rect;
        if (shaped)
            setMask(shape);
    }
    base::ActivateHint(rect, hint);
}

void THintEx::EraseBackground(QPainter& canvas)
{
    const TAppHint* hint = TAppHint::Current();
    if (hint && hint->HintStyle() == hsLineString)
        return;
    base::EraseBackground(canvas);
}

void THintEx::drawHintText(QPainter& canvas, const TAppHint& hint, QPoint offset, ColorCode color) const
{
    canvas.setFont(hint.Font());
    canvas.setPen(toQColor(color));
    canvas.drawText(rect().translated(offset), kTextFlags, Caption());
}

void THintEx::Paint(QPainter& canvas)
{
    const TAppHint* hint = TAppHint::Current();
    if (!hint)
        return;
    // A solid brush paints in opaque mode with its own colour as background. Any other pattern
    // paints in transparent mode, so its gaps keep what EraseBackground filled.
    const QBrush brush(toQColor(hint->Brush().Color), hint->Brush().Style);
    const bool solid = hint->Brush().Style == Qt::SolidPattern;
    canvas.setBackground(toQColor(solid ? hint->Brush().Color : hint->BGColor()));
    canvas.setBackgroundMode(solid ? Qt::OpaqueMode : Qt::TransparentMode);
    const QPen pen(toQColor(hint->Pen().Color), hint->Pen().Width, hint->Pen().Style);
    const int w = hintRect_.Width();
    const int h = hintRect_.Height();

    switch (hint->HintStyle()) {
    case hsRoundRect:
        canvas.fillRect(rect(), brush);
        canvas.setBackgroundMode(Qt::TransparentMode);
        if (hint->ShadowVisible())
            drawHintText(canvas, *hint, {2, 2}, hint->ShadowColor());
        drawHintText(canvas, *hint, {1, 1}, hint->FontColor());
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRoundedRect(roundRectOutline(w, h), kCornerRadius, kCornerRadius);
        break;
    case hsFukidashi:
        canvas.fillRect(rect(), brush);
        canvas.setBackgroundMode(Qt::TransparentMode);
        if (hint->ShadowVisible())
            drawHintText(canvas, *hint, {4, 10}, hint->ShadowColor());
        // Nine pixels down puts the text below the tail.
        drawHintText(canvas, *hint, {3, 9}, hint->FontColor());
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPolygon(outline_);
        break;
    case hsLineString:
        canvas.setBackgroundMode(Qt::TransparentMode);
        if (hint->ShadowVisible()) {
            // Four copies ring the text with a one-pixel halo.
            for (const QPoint offset : {QPoint(19, 10), QPoint(19, 12), QPoint(18, 11), QPoint(20, 11)})
                drawHintText(canvas, *hint, offset, hint->ShadowColor());
        }
        drawHintText(canvas, *hint, {19, 11}, hint->FontColor());
        canvas.setPen(pen);
        // The leader runs from the top left corner down to the text's baseline and under it.
        canvas.drawLine(1, 1, 17, h - 2);
        canvas.drawLine(17, h - 2, w - 1, h - 2);
        break;
    case hsOwnerDraw:
        if (hint->OnPaint)
            hint->OnPaint(Caption(), canvas, width(), height());
        break;
    }
}

} // namespace controls
