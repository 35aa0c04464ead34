/*
 * Decides where a window goes among the screens' available areas, and what scale factor would make
 * it fit. placedOnScreens ranks the areas first by how much of the window they hold, then, when
 * none holds any of it, by how far the window's centre is from each. It then clamps the top-left
 * corner into the winning area. keepOnScreen feeds it the live screen areas and the widget's frame
 * size. fittingScaleFactor stands apart from placement.
 */
#include "gui/platform/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

qint64 sharedArea(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    // The product is taken in 64 bits so that two large rectangles cannot overflow int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// How far the window's centre lies from the area; 0 inside it.
qint64 distance(const QRect& window, const QRect& area)
{
    // Squared distance is enough for ranking and needs no square root; right() and bottom() are
    // the last pixels inside the area.
    const QPoint centre = window.center();
    const qint64 dx = std::max({area.left() - centre.x(), 0, centre.x() - area.right()});
    const qint64 dy = std::max({area.top() - centre.y(), 0, centre.y() - area.bottom()});
    return dx * dx + dy * dy;
}

// Area 0 to 1000 with length 500 starting at 900 gives min(900, 500) = 500. With length 1200 the
// min is -200, and the max lifts it back to 0.
int clampedStart(int start, int length, int areaStart, int areaLength)
{
    // Too long for the area: the start (the title row, the left edge) stays in reach.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

} // namespace

QPoint placedOnScreens(const QRect& window, const QList<QRect>& areas)
{
    if (areas.isEmpty())
        return window.topLeft();
    for (const QRect& area : areas)
        if (area.contains(window))
            return window.topLeft();
    // A bestShared of -1 makes the first area win the first round, since overlap is never
    // negative.
    const QRect* best = &areas.front();
    qint64 bestShared = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect& area : areas) {
        const qint64 shared = sharedArea(window, area);
        const qint64 away = distance(window, area);
        // Distance only decides among areas that hold none of the window; for equal positive
        // overlaps the earlier area stays.
        if (shared > bestShared || (shared == 0 && bestShared == 0 && away < bestDistance)) {
            best = &area;
            bestShared = shared;
            bestDistance = away;
        }
    }
    return {clampedStart(window.left(), window.width(), best->left(), best->width()),
            clampedStart(window.top(), window.height(), best->top(), best->height())};
}

void keepOnScreen(QWidget& window)
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    // Each dimension takes the larger of the frame and the widget size, so the title bar and edges
    // count even when the frame reports less.
    const QRect frame(window.pos(), window.frameGeometry().size().expandedTo(window.size()));
    const QPoint place = placedOnScreens(frame, areas);
    if (place != window.pos())
        window.move(place);
}

std::optional<double> fittingScaleFactor(const QSize& available, const QSize& needed, double currentFactor)
{
    // An empty size on either side yields nothing, which also keeps needed from being a zero
    // divisor.
    if (available.isEmpty() || needed.isEmpty() ||
        (available.width() >= needed.width() && available.height() >= needed.height()))
        return std::nullopt;
    const double shrink = std::min(double(available.width()) / needed.width(), double(available.height()) / needed.height());
    // The result is rounded down, never up, to two decimals. Available 900 wide, needed 1200 and
    // factor 2 give 2 × 0.75 = 1.5.
    return std::floor(currentFactor * shrink * 100) / 100;
}

} // namespace platform
