/*
 * Blends two colours channel by channel after resolving system colours, building the result only
 * from three 8-bit fields at shifts 0, 8 and 16, so every bit above those stays zero.
 */
#include "gui/controls/ColorRamp.h"

#include <cmath>

namespace controls {

platform::ColorCode colorBetween(platform::ColorCode begin, platform::ColorCode end, int i, int n)
{
    const platform::ColorCode from = platform::resolveColor(begin);
    const platform::ColorCode to = platform::resolveColor(end);
    platform::ColorCode result = 0;
    for (int shift : {0, 8, 16}) {
        const int a = int((from >> shift) & 0xFF);
        const int b = int((to >> shift) & 0xFF);
        const int value = n == 0 ? a : int(std::trunc(a + double(b - a) * i / n));
        result |= platform::ColorCode(value & 0xFF) << shift;
    }
    return result;
}

} // namespace controls
