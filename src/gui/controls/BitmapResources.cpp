/*
 * Holds two arrow glyphs as in-source pixel-map arrays and finds one by exact name in a fixed
 * table, returning it converted to 32-bit RGB.
 */
#include "gui/controls/BitmapResources.h"

namespace controls {

namespace {

// The digit bar's arrow glyphs: 9 x 6, black on white.
const char* const kDigitBarUp[] = {
    "9 6 2 1",
    ". c #FFFFFF",
    "# c #000000",
    ".........",
    "....#....",
    "...###...",
    "..#####..",
    ".#######.",
    ".........",
};

const char* const kDigitBarDn[] = {
    "9 6 2 1",
    ". c #FFFFFF",
    "# c #000000",
    ".........",
    ".#######.",
    "..#####..",
    "...###...",
    "....#....",
    ".........",
};

struct NamedBitmap {
    std::string_view name;
    const char* const* pixels;
};

// Searched in order; the first exact match wins.
const NamedBitmap kBitmaps[] = {
    {"DigitBarUp", kDigitBarUp},
    {"DigitBarDn", kDigitBarDn},
};

} // namespace

QImage loadBitmapResource(std::string_view name)
{
    for (const auto& bitmap : kBitmaps)
        if (bitmap.name == name)
            return QImage(bitmap.pixels).convertToFormat(QImage::Format_RGB32);
    // An unknown name gives a null image.
    return {};
}

} // namespace controls
