#include "gui/windows/WindowStyle.h"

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

} // namespace windows
