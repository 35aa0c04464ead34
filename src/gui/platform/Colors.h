#pragma once
// Colours as 32-bit values with red in the lowest byte; 0x800000nn names a system colour, resolved from
// the application palette when it is drawn.

#include <QColor>
#include <cstdint>

namespace platform {

using ColorCode = std::uint32_t;

inline constexpr ColorCode rgb(int r, int g, int b) { return ColorCode(r) | (ColorCode(g) << 8) | (ColorCode(b) << 16); }

inline constexpr ColorCode clBlack = rgb(0, 0, 0);
inline constexpr ColorCode clWhite = rgb(255, 255, 255);
inline constexpr ColorCode clSilver = rgb(192, 192, 192);
inline constexpr ColorCode clGray = rgb(128, 128, 128);
inline constexpr ColorCode clYellow = rgb(255, 255, 0);
inline constexpr ColorCode clGreen = rgb(0, 128, 0);
inline constexpr ColorCode clLime = rgb(0, 255, 0);
inline constexpr ColorCode clAqua = rgb(0, 255, 255);

// System colours by their index.
inline constexpr ColorCode clWindow = 0x80000005;
inline constexpr ColorCode clWindowText = 0x80000008;
inline constexpr ColorCode clHighlight = 0x8000000D;
inline constexpr ColorCode clHighlightText = 0x8000000E;
inline constexpr ColorCode clBtnFace = 0x8000000F;
inline constexpr ColorCode clBtnShadow = 0x80000010;
inline constexpr ColorCode clGrayText = 0x80000011;
inline constexpr ColorCode clBtnText = 0x80000012;
inline constexpr ColorCode clBtnHighlight = 0x80000014;
inline constexpr ColorCode cl3DDkShadow = 0x80000015;
inline constexpr ColorCode cl3DLight = 0x80000016;
inline constexpr ColorCode clInfoText = 0x80000017;
inline constexpr ColorCode clInfoBk = 0x80000018;

// The colour as RGB, system colours resolved from the application palette.
QColor toQColor(ColorCode color);
// The resolved colour as a plain 0x00BBGGRR value.
ColorCode resolveColor(ColorCode color);

// How well one colour reads on the other: the ratio of their relative luminances (WCAG 2), 1 to 21.
// Text wants at least kReadableContrast.
double contrastRatio(ColorCode first, ColorCode second);
inline constexpr double kReadableContrast = 4.5;
// Black or white, whichever reads better on the background.
ColorCode readableTextOn(ColorCode background);

} // namespace platform
