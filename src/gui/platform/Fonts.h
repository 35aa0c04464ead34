#pragma once
// The program's fonts. "ＭＳ Ｐゴシック" is drawn with IPAPGothic (same metrics), "Tahoma" with DejaVu Sans.
// Sizes are character heights in pixels, as the windows give them.

#include <QFont>

namespace platform {

QFont gothicFont(int pixelSize, bool bold = false);
QFont tahomaFont(int pixelSize, bool bold = false);

} // namespace platform
