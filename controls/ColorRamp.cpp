/*
 * Blends two colours channel by channel, giving step i of n from begin to end; both colours are
 * resolved to RGB first.
 */
#include "controls/ColorRamp.h"

#include <cmath>

namespace controls {

platform::TColor colorBetween(platform::TColor begin, platform::TColor end, int i, int n)
{
    const platform::TColor from = platform::resolveColor(begin);
    const platform::TColor to = platform::resolveColor(end);
    platform::TColor result = 0;
    for (int shift : {0, 8, 16}) {
        const int a = int((from >> shift) & 0xFF);
        const int b = int((to >> shift) & 0xFF);
        // Truncates toward zero, so a=0, b=255, i=1, n=2 gives 127; an n of 0 keeps begin's
        // channel.
        const int value = n == 0 ? a : int(std::trunc(a + double(b - a) * i / n));
        result |= platform::TColor(value & 0xFF) << shift;
    }
    return result;
}

} // namespace controls
