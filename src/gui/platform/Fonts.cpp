/*
 * Builds fonts from ordered family lists, so a family that is not installed gives way to the next,
 * with pixel size and weight as asked.
 */
#include "gui/platform/Fonts.h"

#include <QStringList>

namespace platform {

namespace {

QFont makeFont(const QStringList& families, int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

QFont gothicFont(int pixelSize, bool bold)
{
    return makeFont({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("DejaVu Sans")}, pixelSize, bold);
}

QFont tahomaFont(int pixelSize, bool bold)
{
    // DejaVu Sans comes first here, with IPAPGothic as the next choice.
    return makeFont({QStringLiteral("DejaVu Sans"), QStringLiteral("IPAPGothic")}, pixelSize, bold);
}

} // namespace platform
