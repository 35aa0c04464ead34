#include "gui/controls/Accessibility.h"

#include "gui/controls/ApplicationHints.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/GradientProgressBar.h"
#include "gui/controls/Panel.h"
#include "gui/controls/ShadowLabel.h"
#include "gui/controls/browse/BaseEdit.h"
#include "gui/platform/Shell.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace controls {

namespace {

// The name a screen reader reads: the one the window gave, else what the control itself shows, else
// its hint (hints start with a blank that is no part of the name).
QString nameOf(const QWidget& widget, const QString& shown = {})
{
    if (!widget.accessibleName().isEmpty())
        return widget.accessibleName();
    if (!shown.trimmed().isEmpty())
        return shown.trimmed();
    return widget.toolTip().trimmed();
}

// The part of a control's text interface all our controls share: one line of plain text, no attributes.
class StaticTextBase : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: return nameOf(*widget(), shownText());
        case QAccessible::Value: return valueText();
        default: return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override
    {
        QStringList names;
        for (const Action& action : actions())
            names.push_back(action.name);
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        for (const Action& action : actions())
            if (action.name == name)
                return platform::runGuarded(action.run);
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        for (const Action& action : actions())
            if (action.name == name)
                return {action.key};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

protected:
    // What a screen reader can do with the control besides giving it the focus, and the key that does the same.
    struct Action {
        QString name;
        QString key;
        std::function<void()> run;
    };
    virtual std::vector<Action> actions() const { return {}; }
    virtual QString shownText() const { return {}; }
    virtual QString valueText() const { return {}; }
};

// TPCVFadeButton: a push button named by its caption, pressed by the press action.
class FadeButtonAccessible : public StaticTextBase {
public:
    explicit FadeButtonAccessible(TPCVFadeButton* button) : StaticTextBase(button, QAccessible::Button) {}

protected:
    std::vector<Action> actions() const override
    {
        return {{pressAction(), QStringLiteral("Space"), [this] { button()->click(); }}};
    }
    // A caption of signs only (×, ?, ■) says nothing read aloud: the hint names such a button.
    QString shownText() const override
    {
        const QString& caption = button()->Caption();
        const bool words = std::any_of(caption.begin(), caption.end(), [](QChar c) { return c.isLetterOrNumber(); });
        return words ? caption : QString();
    }

private:
    TPCVFadeButton* button() const { return static_cast<TPCVFadeButton*>(widget()); }
};

// The value and ends of each kind of control with a number in a range.
int valueOf(const TDigitBar& bar) { return bar.Position(); }
int minimumOf(const TDigitBar& bar) { return bar.Min(); }
int maximumOf(const TDigitBar& bar) { return bar.Max(); }
int valueOf(const TdxfProgressBar& bar) { return bar.Position(); }
int minimumOf(const TdxfProgressBar& bar) { return bar.Min(); }
int maximumOf(const TdxfProgressBar& bar) { return bar.Max(); }
int valueOf(const QAbstractSlider& slider) { return slider.value(); }
int minimumOf(const QAbstractSlider& slider) { return slider.minimum(); }
int maximumOf(const QAbstractSlider& slider) { return slider.maximum(); }

// A number between two ends: the digit bars and sliders (which the user sets) and the progress bar
// (read only).
template <typename Control>
class RangeAccessible : public StaticTextBase, public QAccessibleValueInterface {
public:
    RangeAccessible(Control* control, QAccessible::Role role) : StaticTextBase(control, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return StaticTextBase::interface_cast(type);
    }
    QVariant currentValue() const override { return valueOf(*control()); }
    QVariant maximumValue() const override { return maximumOf(*control()); }
    QVariant minimumValue() const override { return minimumOf(*control()); }

protected:
    Control* control() const { return static_cast<Control*>(widget()); }
};

class DigitBarAccessible : public RangeAccessible<TDigitBar> {
public:
    explicit DigitBarAccessible(TDigitBar* bar) : RangeAccessible(bar, QAccessible::Slider) {}

    void setCurrentValue(const QVariant& value) override
    {
        platform::runGuarded([&] { control()->SetPosition(value.toInt()); });
    }
    QVariant minimumStepSize() const override { return control()->Increment(); }

protected:
    std::vector<Action> actions() const override
    {
        return {{increaseAction(), QStringLiteral("Up"), [this] { control()->DoUpClick(); }},
                {decreaseAction(), QStringLiteral("Down"), [this] { control()->DoDownClick(); }}};
    }
    QString valueText() const override { return QString::number(control()->Position()); }
};

class ProgressBarAccessible : public RangeAccessible<TdxfProgressBar> {
public:
    explicit ProgressBarAccessible(TdxfProgressBar* bar) : RangeAccessible(bar, QAccessible::ProgressBar) {}

    void setCurrentValue(const QVariant&) override {} // shows the run's progress; nobody else sets it
    QVariant minimumStepSize() const override { return 1; }
    QAccessible::State state() const override
    {
        QAccessible::State state = StaticTextBase::state();
        state.readOnly = true;
        return state;
    }

protected:
    QString valueText() const override
    {
        const TdxfProgressBar& bar = *control();
        if (bar.Max() <= bar.Min())
            return QString::number(bar.Position());
        const int percent = int((qint64(bar.Position()) - bar.Min()) * 100 / (qint64(bar.Max()) - bar.Min()));
        return QStringLiteral("%1%").arg(std::clamp(percent, 0, 100));
    }
};

class ShadowLabelAccessible : public StaticTextBase {
public:
    explicit ShadowLabelAccessible(TShadowLabel* label) : StaticTextBase(label, QAccessible::StaticText) {}

protected:
    QString shownText() const override { return static_cast<TShadowLabel*>(widget())->Caption(); }
};

// A panel is a plain container; one with a caption (the drop area's) reads it as its name.
class PanelAccessible : public StaticTextBase {
public:
    explicit PanelAccessible(Panel* panel) : StaticTextBase(panel, QAccessible::Pane) {}

protected:
    QString shownText() const override { return static_cast<Panel*>(widget())->Caption(); }
};

// The balloon reads the hint it shows.
class HintWindowAccessible : public StaticTextBase {
public:
    explicit HintWindowAccessible(THintWindow* window) : StaticTextBase(window, QAccessible::ToolTip) {}

protected:
    QString shownText() const override { return static_cast<THintWindow*>(widget())->Caption(); }
};

// The edit field: editable text, its value the text. Offsets for screen readers count characters; the
// field counts UTF-8 bytes.
class EditAccessible : public StaticTextBase, public QAccessibleTextInterface {
public:
    explicit EditAccessible(TLMDBaseEdit* edit) : StaticTextBase(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return StaticTextBase::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = StaticTextBase::state();
        state.editable = !edit()->ReadOnly();
        state.readOnly = edit()->ReadOnly();
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || edit()->SelLength() == 0)
            return;
        *startOffset = characters(edit()->SelStart());
        *endOffset = characters(edit()->SelStart() + edit()->SelLength());
    }
    int selectionCount() const override { return edit()->SelLength() == 0 ? 0 : 1; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { edit()->ClearSelection(); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        const std::size_t start = bytes(std::min(startOffset, endOffset));
        edit()->SetSelection(start, bytes(std::max(startOffset, endOffset)) - start);
    }
    int cursorPosition() const override { return characters(edit()->CaretPos()); }
    void setCursorPosition(int position) override { edit()->SetSelection(bytes(position), 0); }
    QString text(int startOffset, int endOffset) const override
    {
        return wholeText().mid(startOffset, endOffset - startOffset);
    }
    using StaticTextBase::text;
    int characterCount() const override { return int(wholeText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

protected:
    QString valueText() const override { return wholeText(); }

private:
    TLMDBaseEdit* edit() const { return static_cast<TLMDBaseEdit*>(widget()); }
    QString wholeText() const { return QString::fromStdString(edit()->GetText()); }
    int characters(std::size_t byteOffset) const
    {
        const std::string& text = edit()->GetText();
        return int(QString::fromStdString(text.substr(0, std::min(byteOffset, text.size()))).size());
    }
    std::size_t bytes(int characterOffset) const
    {
        return std::size_t(wholeText().left(std::max(characterOffset, 0)).toStdString().size());
    }
};

// A toolkit slider whose positions the window named: reads the name, keeps the slider's own value.
class NamedPositionSliderAccessible : public RangeAccessible<QAbstractSlider> {
public:
    explicit NamedPositionSliderAccessible(NamedPositionSlider* slider) : RangeAccessible(slider, QAccessible::Slider) {}

    void setCurrentValue(const QVariant& value) override { control()->setValue(value.toInt()); }
    QVariant minimumStepSize() const override { return control()->singleStep(); }

    // The desktop's accessibility bus carries a slider's value as a number only (the index here); the
    // description carries what the position means, so a screen reader reads "44100Hz", not "1".
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Description ? valueText() : RangeAccessible::text(kind);
    }

protected:
    QString valueText() const override { return static_cast<NamedPositionSlider*>(control())->positionName(); }
};

class SeparatorAccessible : public QAccessibleWidget {
public:
    explicit SeparatorAccessible(BevelLine* line) : QAccessibleWidget(line, QAccessible::Separator) {}
};

// The interface of a Control, when the object is one.
template <typename Control, typename Interface>
QAccessibleInterface* interfaceOf(QObject* object)
{
    auto* control = qobject_cast<Control*>(object);
    return control ? new Interface(control) : nullptr;
}

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    using Maker = QAccessibleInterface* (*)(QObject*);
    static constexpr Maker makers[] = {
        interfaceOf<TPCVFadeButton, FadeButtonAccessible>,  interfaceOf<TDigitBar, DigitBarAccessible>,
        interfaceOf<TdxfProgressBar, ProgressBarAccessible>, interfaceOf<TShadowLabel, ShadowLabelAccessible>,
        interfaceOf<Panel, PanelAccessible>,                 interfaceOf<BevelLine, SeparatorAccessible>,
        interfaceOf<THintWindow, HintWindowAccessible>,      interfaceOf<TLMDBaseEdit, EditAccessible>,
        interfaceOf<NamedPositionSlider, NamedPositionSliderAccessible>,
    };
    for (Maker make : makers)
        if (QAccessibleInterface* made = make(object))
            return made;
    // The program's own windows (a plain QWidget would be read as a nameless pane); the factory is
    // asked with the most derived class first, so this meets the window's own class only.
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isWindow() && className == QLatin1StringView(object->metaObject()->className()) && !className.startsWith(u'Q'))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(accessibleFor);
}

NamedPositionSlider::NamedPositionSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    connect(this, &QSlider::valueChanged, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&changed);
        }
    });
}

QString NamedPositionSlider::positionName() const
{
    const int index = value() - minimum();
    return index >= 0 && index < names_.size() ? names_[index] : QString::number(value());
}

bool showsFocusMark(const QWidget& control)
{
    return control.hasFocus() && control.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void announceValueChange(QObject* control, const QVariant& value)
{
    if (!QAccessible::isActive()) // nobody listens: not even the event is made
        return;
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

void announceNameChange(QObject* control)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace controls
