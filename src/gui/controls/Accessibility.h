#pragma once
// What screen readers learn of the self-drawn controls: each gets an accessible interface with its
// role, name, value, text and actions, through Qt's accessibility factories. The toolkit's own widgets
// (check box, list) keep Qt's interfaces; they only need names.

#include <QAccessible>
#include <QSlider>
#include <QStringList>
#include <QVariant>

class QObject;

namespace controls {

// Installs the factory; once per application, before the first window is shown.
void installAccessibility();

// A slider whose positions stand for values the user knows by name (48000Hz, 640x480): a screen reader
// meets it as a spin button whose text is the name of the position, not its index. (A class of its
// own: Qt's interface for a plain QSlider comes before any factory of ours.)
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

// News for a screen reader that no focus change carries (the next file of a run, a pause): a notification
// that shows itself again with each news, as a reader speaks a notification when it shows. It draws nothing.
class ReaderNews : public QWidget {
    Q_OBJECT

public:
    explicit ReaderNews(QWidget* parent);
    void tell(const QString& news);
};

// Whether a self-drawn control draws its focus mark now: it has the focus, and the keyboard has moved the
// focus in its window (as the toolkit's own controls do, so a window used by mouse alone shows none).
bool showsFocusMark(const QWidget& control);

// Ties a caption to the control it names: a screen reader reads the caption with the control
// (labelled-by), and knows the caption as its label. A control may have several (a name and a unit).
void linkLabel(QWidget* label, QWidget* control);
// The unit a number control's value is read with: 25 with "fps" is read "25 fps".
void setValueUnit(QWidget* control, const QString& unit);
QString valueUnit(const QWidget& control);

// Tells screen readers that a control's value (number or text) changed; nothing when none listens.
void announceValueChange(QObject* control, const QVariant& value);
// Tells screen readers that a control's name changed.
void announceNameChange(QObject* control);
// Tells screen readers of an edit field's change: at character `position`, `removed` gave way to
// `inserted`; then where its caret is, and what is selected (start == end: nothing).
void announceTextChange(QObject* control, int position, const QString& removed, const QString& inserted);
void announceCaretMove(QObject* control, int position);
void announceSelectionChange(QObject* control, int start, int end);

// A window held by a modal window of the program (the main window under the run's window) reads as
// disabled as a whole: one event for the window, none for each of its controls.
void setWindowBlocked(QWidget* window, bool blocked);
bool windowBlocked(const QWidget& window);

// Hands every announcement above to `handler` instead of the desktop, as if a screen reader listened
// (tests); nullptr gives them back to the desktop.
void recordAnnouncements(QAccessible::UpdateHandler handler);

} // namespace controls
