#pragma once
// What screen readers learn of the self-drawn controls: each gets an accessible interface with its
// role, name, value and actions, through Qt's accessibility factories. The toolkit's own widgets
// (sliders, check box, combo box, list) keep Qt's interfaces; they only need names.

#include <QSlider>
#include <QStringList>
#include <QVariant>

class QObject;

namespace controls {

// Installs the factory; once per application, before the first window is shown.
void installAccessibility();

// A slider whose positions stand for values the user knows by name (48000Hz, 640x480): a screen reader
// reads the name of the position instead of its index (as the value's text, and as the description the
// accessibility bus carries). (A class of its own: Qt's interface for a plain
// QSlider comes before any factory of ours.)
class NamedPositionSlider : public QSlider {
    Q_OBJECT

public:
    NamedPositionSlider(Qt::Orientation orientation, QWidget* parent);

    // The names from the minimum up.
    void setPositionNames(const QStringList& names) { names_ = names; }
    // The name of the current position; the number where there is none.
    QString positionName() const;

private:
    QStringList names_;
};

// Whether a self-drawn control draws its focus mark now: it has the focus, and the keyboard has moved the
// focus in its window (as the toolkit's own controls do, so a window used by mouse alone shows none).
bool showsFocusMark(const QWidget& control);

// Tells screen readers that a control's value (number or text) changed; nothing when none listens.
void announceValueChange(QObject* control, const QVariant& value);
// Tells screen readers that a control's name changed.
void announceNameChange(QObject* control);

} // namespace controls
