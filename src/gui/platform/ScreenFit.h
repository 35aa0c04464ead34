#pragma once
// Windows that fit the screens they are on. A saved position may lie on a screen that is gone, and at a
// large scale a window may not fit its screen at all: its title row and its bottom buttons must still be
// within reach.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace platform {

// Where a window of this geometry goes: on the area (the screens' available areas) that holds most of it,
// else the one nearest to it, moved the least so it lies inside; a window larger than the area keeps its
// top-left corner in it. Where it already lies inside an area, it stays.
QPoint placedOnScreens(const QRect& window, const QList<QRect>& areas);

// Moves a top-level widget as placedOnScreens says, over the screens there are now.
void keepOnScreen(QWidget& window);

// The scale factor under which a window of `needed` logical pixels fits `available` (logical pixels at
// `currentFactor`): nothing when it already fits, else the current factor lowered to fit (to two decimals).
std::optional<double> fittingScaleFactor(const QSize& available, const QSize& needed, double currentFactor);

} // namespace platform
