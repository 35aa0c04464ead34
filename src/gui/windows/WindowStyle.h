#pragma once
// The look both windows share: their palette, the way they make their labels, and the balloon every hint of
// the program is shown in.

#include "gui/platform/Colors.h"

#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QObject;
class QWidget;

namespace controls {
class TAppHint;
}

namespace windows {

inline constexpr platform::ColorCode kSurface = platform::rgb(235, 235, 235); // panels and the progress window
inline constexpr platform::ColorCode kPaleGray = platform::rgb(240, 240, 240);
inline constexpr platform::ColorCode kTextGray = platform::rgb(70, 70, 70);
inline constexpr platform::ColorCode kPink = platform::rgb(255, 196, 255);
inline constexpr platform::ColorCode kCyan = platform::rgb(196, 255, 255);

// Every text role of the widget in one colour (labels, fields and buttons read different roles).
void setTextColor(QWidget* widget, platform::ColorCode color);
// The background colour (the Window role); whether it is filled is the widget's own choice.
void setBackground(QWidget* widget, platform::ColorCode color);

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry, const QFont& font,
                  platform::ColorCode color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The balloon hint of the whole program, owned by `owner`: black text on a silver rounded balloon with its
// shadow, shown half a second after the pointer rests.
controls::TAppHint* makeAppHint(QObject* owner);

} // namespace windows
