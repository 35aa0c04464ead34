#pragma once
// Colours as 32-bit values with red in the lowest byte; 0x800000nn names a system colour, resolved from
// the application palette when it is drawn.

#include <QColor>
#include <cstdint>

namespace platform {

using TColor = std::uint32_t;

inline constexpr TColor rgb(int r, int g, int b) { return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16); }

inline constexpr TColor clBlack = rgb(0, 0, 0);
inline constexpr TColor clWhite = rgb(255, 255, 255);
inline constexpr TColor clSilver = rgb(192, 192, 192);
inline constexpr TColor clGray = rgb(128, 128, 128);
inline constexpr TColor clYellow = rgb(255, 255, 0);
inline constexpr TColor clGreen = rgb(0, 128, 0);
inline constexpr TColor clLime = rgb(0, 255, 0);
inline constexpr TColor clAqua = rgb(0, 255, 255);

// System colours by their index.
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clHighlightText = 0x8000000E;
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clBtnShadow = 0x80000010;
inline constexpr TColor clGrayText = 0x80000011;
inline constexpr TColor clBtnText = 0x80000012;
inline constexpr TColor clBtnHighlight = 0x80000014;
inline constexpr TColor cl3DDkShadow = 0x80000015;
inline constexpr TColor cl3DLight = 0x80000016;
inline constexpr TColor clInfoText = 0x80000017;
inline constexpr TColor clInfoBk = 0x80000018;

// The colour as RGB, system colours resolved from the application palette.
QColor toQColor(TColor color);
// The resolved colour as a plain 0x00BBGGRR value.
TColor resolveColor(TColor color);

} // namespace platform
