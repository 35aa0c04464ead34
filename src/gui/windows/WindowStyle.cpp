/*
 * Helpers that set a widget's palette colours, build a label in one call, and configure the
 * program's balloon hint. Each palette helper copies the widget's palette, changes only its own
 * roles and sets it back, so every other role keeps its value.
 */
#include "gui/windows/WindowStyle.h"

#include "gui/controls/BalloonHint.h"
#include "gui/platform/Fonts.h"

#include <QLabel>
#include <QPalette>

namespace windows {

void setTextColor(QWidget* widget, platform::ColorCode color)
{
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, platform::toQColor(color));
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, platform::ColorCode color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, platform::toQColor(color));
    widget->setPalette(palette);
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry, const QFont& font,
                  platform::ColorCode color, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(alignment);
    setTextColor(label, color);
    return label;
}

controls::TAppHint* makeAppHint(QObject* owner)
{
    auto* hint = new controls::TAppHint(owner);
    hint->SetBGColor(platform::clBlack);
    hint->SetBrush({platform::clSilver, Qt::SolidPattern});
    hint->SetFont(platform::gothicFont(16, true));
    // Black on the silver balloon: white there was hardly readable.
    hint->SetFontColor(platform::clBlack);
    hint->SetHintStyle(controls::hsRoundRect);
    hint->SetShadowColor(platform::clGray);
    hint->SetShadowVisible(true);
    // Times are in milliseconds: shown after 500 (the header's half second), hidden again after
    // 2500, with no shorter pause.
    hint->SetHintPause(500);
    hint->SetHintHidePause(2500);
    hint->SetHintShortPause(0);
    hint->Loaded();
    return hint;
}

} // namespace windows
