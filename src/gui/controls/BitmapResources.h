#pragma once
// The program's named bitmaps, built into the program.

#include <QImage>
#include <string_view>

namespace controls {

// The bitmap with this name; a null image for an unknown name.
QImage loadBitmapResource(std::string_view name);

} // namespace controls
