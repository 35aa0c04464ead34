/*
 * Turns ColorCode values into Qt colours and measures how well two of them read on each other.
 * toQColor is the single decoding step: resolveColor and the luminance behind contrastRatio both
 * go through it, so a system colour is measured as the current application palette draws it.
 * readableTextOn compares black and white against the same background and keeps the better one.
 */
#include "gui/platform/Colors.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Any index without a case (7, or 25 and up) falls back to the palette's Window role; 6 and 21
// both give Shadow.
QColor systemColor(unsigned index)
{
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 5: return palette.color(QPalette::Base);                 // window
    case 6: return palette.color(QPalette::Shadow);               // window frame
    case 8: return palette.color(QPalette::Text);                 // window text
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);              // button face
    case 16: return palette.color(QPalette::Mid);                 // button shadow
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return palette.color(QPalette::ButtonText);
    case 20: return palette.color(QPalette::Light);               // button highlight
    case 21: return palette.color(QPalette::Shadow);              // 3D dark shadow
    case 22: return palette.color(QPalette::Midlight);            // 3D light
    case 23: return palette.color(QPalette::ToolTipText);
    case 24: return palette.color(QPalette::ToolTipBase);
    default: return palette.color(QPalette::Window);
    }
}

double relativeLuminance(ColorCode color)
{
    const QColor c = toQColor(color);
    // Converts an sRGB channel to linear light: 0 gives 0 and 255 gives 1, so white sums to 0.2126
    // + 0.7152 + 0.0722 = 1.
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

} // namespace

QColor toQColor(ColorCode color)
{
    // Only the top bit picks a system colour, and only the low byte indexes it; for a plain colour
    // the top byte is ignored.
    if (color & 0x80000000u)
        return systemColor(color & 0xFFu);
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

ColorCode resolveColor(ColorCode color)
{
    const QColor c = toQColor(color);
    return rgb(c.red(), c.green(), c.blue());
}

double contrastRatio(ColorCode first, ColorCode second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // The 0.05 keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

ColorCode readableTextOn(ColorCode background)
{
    // A tie goes to black. On clGray the luminance is about 0.216, so black gives 5.3 against
    // white's 3.9, and black wins.
    return contrastRatio(clBlack, background) >= contrastRatio(clWhite, background) ? clBlack : clWhite;
}

} // namespace platform
