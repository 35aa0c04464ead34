#include "gui/controls/Accessibility.h"

#include "gui/controls/AccessibleText.h"
#include "gui/controls/ApplicationHints.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/GradientProgressBar.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "gui/controls/Panel.h"
#include "gui/controls/ShadowLabel.h"
#include "gui/controls/browse/CustomEdit.h"
#include "gui/platform/Shell.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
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

// The description: what the hint says beyond the name. A control named by its hint would otherwise be
// read twice ("Frame rate, slider, Frame rate").
QString descriptionOf(const QWidget& widget, const QString& name)
{
    QString hint = (widget.accessibleDescription().isEmpty() ? widget.toolTip() : widget.accessibleDescription()).trimmed();
    if (!name.isEmpty() && hint.startsWith(name))
        hint = hint.mid(name.size()).trimmed();
    return hint;
}

// A recorder a test put in the desktop's place: it hears every announcement.
QAccessible::UpdateHandler recorder = nullptr;

// Whether anyone hears announcements: a screen reader through the desktop's bridge, or a recorder. No
// event is made for nobody.
bool listened() { return recorder || QAccessible::isActive(); }

void send(QAccessibleEvent& event)
{
    if (recorder)
        recorder(&event);
    else
        QAccessible::updateAccessibility(&event);
}

constexpr const char* kLabelsProperty = "velmoraLabels";       // on a control: the captions naming it
constexpr const char* kLabelledProperty = "velmoraLabelled";   // on a caption: the controls it names
constexpr const char* kUnitProperty = "velmoraValueUnit";
constexpr const char* kBlockedProperty = "velmoraWindowBlocked";

QObjectList linkedTo(const QWidget& widget, const char* property) { return widget.property(property).value<QObjectList>(); }

void addLink(QWidget* widget, const char* property, QObject* other)
{
    QObjectList links = linkedTo(*widget, property);
    if (!links.contains(other))
        links.push_back(other);
    widget->setProperty(property, QVariant::fromValue(links));
}

// The label relations of a widget: the captions that name it (Label), the controls it names (Labelled).
QList<QPair<QAccessibleInterface*, QAccessible::Relation>> labelRelations(const QWidget& widget, QAccessible::Relation match)
{
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found;
    const auto add = [&](const char* property, QAccessible::Relation relation) {
        if (!(match & relation))
            return;
        for (QObject* other : linkedTo(widget, property))
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(other))
                found.push_back({face, relation});
    };
    add(kLabelsProperty, QAccessible::Label);
    add(kLabelledProperty, QAccessible::Labelled);
    return found;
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
        case QAccessible::Description: return descriptionOf(*widget(), text(QAccessible::Name));
        default: return QAccessibleWidget::text(kind);
        }
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        return QAccessibleWidget::relations(match) + labelRelations(*widget(), match);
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

// A number between two ends: the number bars and sliders (which the user sets) and the progress bar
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

// A value the user sets, read with its meaning: a spin button whose text is the value as a listener
// needs it ("25 fps", "44100Hz"). The bus carries a slider's value as a bare number, and a screen reader
// says "slider 25"; a spin button's text is what it reads on every change.
template <typename Control>
class SpinAccessible : public RangeAccessible<Control>, public PlainTextInterface {
public:
    explicit SpinAccessible(Control* control) : RangeAccessible<Control>(control, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return RangeAccessible<Control>::interface_cast(type);
    }
    QString plainText() const override { return this->valueText(); }
    using RangeAccessible<Control>::text;
    QString text(int startOffset, int endOffset) const override { return PlainTextInterface::text(startOffset, endOffset); }
};

// The value with the unit the window gave the control.
QString withUnit(const QWidget& control, int value)
{
    const QString unit = valueUnit(control);
    return unit.isEmpty() ? QString::number(value) : QString::number(value) + u' ' + unit;
}

class DigitBarAccessible : public SpinAccessible<TDigitBar> {
public:
    explicit DigitBarAccessible(TDigitBar* bar) : SpinAccessible(bar) {}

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
    QString valueText() const override { return withUnit(*control(), control()->Position()); }
};

// A toolkit slider whose positions the window named: reads the name, keeps the slider's own value.
class NamedPositionSliderAccessible : public SpinAccessible<QAbstractSlider> {
public:
    explicit NamedPositionSliderAccessible(NamedPositionSlider* slider) : SpinAccessible(slider) {}

    void setCurrentValue(const QVariant& value) override { control()->setValue(value.toInt()); }
    QVariant minimumStepSize() const override { return control()->singleStep(); }

protected:
    std::vector<Action> actions() const override
    {
        return {{increaseAction(), QStringLiteral("Up"), [this] { control()->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
                {decreaseAction(), QStringLiteral("Down"), [this] { control()->triggerAction(QAbstractSlider::SliderSingleStepSub); }}};
    }
    QString valueText() const override { return static_cast<NamedPositionSlider*>(control())->positionName(); }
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
        return bar.Max() <= bar.Min() ? QString::number(bar.Position()) : QStringLiteral("%1%").arg(bar.Percent());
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

// A part of a control that is no widget of its own (the edit field's folder button, a row of the preset
// list): a child its control's interface keeps, registered with Qt so the bus can name it.
class PartAccessible : public QAccessibleInterface {
public:
    explicit PartAccessible(QWidget* owner) : owner_(owner) {}

    bool isValid() const override { return owner_ && exists(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override { return {}; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = localRect();
        return {owner_->mapToGlobal(local.topLeft()), local.size()};
    }

protected:
    // Whether the part is still there, and where it lies in its owner.
    virtual bool exists() const = 0;
    virtual QRect localRect() const = 0;
    QWidget* owner() const { return owner_; }

private:
    QPointer<QWidget> owner_;
};

// The parts one interface keeps: made when first asked for, let go with the interface.
class OwnedParts {
public:
    OwnedParts() = default;
    OwnedParts(const OwnedParts&) = delete;
    OwnedParts& operator=(const OwnedParts&) = delete;
    ~OwnedParts() { clear(); }

    QAccessibleInterface* at(int index, const std::function<QAccessibleInterface*(int)>& make)
    {
        while (int(ids_.size()) <= index)
            ids_.push_back(QAccessible::registerAccessibleInterface(make(int(ids_.size()))));
        return QAccessible::accessibleInterface(ids_[std::size_t(index)]);
    }
    int indexOf(const QAccessibleInterface* part) const
    {
        const auto found = std::find_if(ids_.begin(), ids_.end(), [&](QAccessible::Id id) { return QAccessible::accessibleInterface(id) == part; });
        return found == ids_.end() ? -1 : int(found - ids_.begin());
    }
    // Keeps at most `count`: parts past it are gone.
    void keep(int count)
    {
        while (int(ids_.size()) > count) {
            QAccessible::deleteAccessibleInterface(ids_.back());
            ids_.pop_back();
        }
    }
    void clear() { keep(0); }

private:
    std::vector<QAccessible::Id> ids_;
};

// The press of a part: after the screen reader's call has returned, since what it opens (the folder
// dialog, the list) must not hold that call.
void pressLater(QWidget* owner, std::function<void()> press)
{
    QMetaObject::invokeMethod(owner, [press = std::move(press)] { platform::runGuarded(press); }, Qt::QueuedConnection);
}

// A button drawn inside the edit field (the folder button).
class FieldButtonAccessible : public PartAccessible, public QAccessibleActionInterface {
public:
    FieldButtonAccessible(TLMDCustomEdit* edit, int index) : PartAccessible(edit), index_(index) {}

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && isValid() ? edit()->CustomButtons()[index_].accessibleName() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.disabled = !isValid() || !edit()->isEnabled() || !edit()->CustomButtons()[index_].Enabled();
        state.invisible = !isValid() || !edit()->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            pressLater(edit(), [edit = QPointer<TLMDCustomEdit>(edit()), index = index_] {
                if (edit)
                    edit->ClickButton(index);
            });
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return name == pressAction() ? QStringList{QStringLiteral("Alt+Down"), QStringLiteral("F4")} : QStringList{};
    }

protected:
    bool exists() const override { return index_ < edit()->CustomButtons().Count(); }
    QRect localRect() const override { return edit()->ButtonRect(index_); }

private:
    TLMDCustomEdit* edit() const { return static_cast<TLMDCustomEdit*>(owner()); }
    int index_;
};

// A row of a column list's open list, read with its columns; the title row is the list's header.
class ColumnRowAccessible : public PartAccessible {
public:
    ColumnRowAccessible(QAbstractItemView* view, TMultiColComboBox* combo, int row) : PartAccessible(view), combo_(combo), row_(row) {}

    QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name && isValid() ? combo_->spokenRow(row_) : QString(); }
    QAccessible::Role role() const override { return isTitleRow() ? QAccessible::ColumnHeader : QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        // Visible with the list (whether it is open is the list's own state: a client keeps the states of
        // parts it has seen, and no event tells it of theirs).
        QAccessible::State state;
        state.invisible = !isValid();
        if (!isValid() || isTitleRow())
            return state;
        state.selectable = state.focusable = true;
        // In the open list, the row the keys are on; closed, the chosen one.
        state.selected = (view()->isVisible() ? view()->currentIndex().row() : combo_->currentIndex()) == row_;
        state.focused = state.selected && view()->hasFocus();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType) override { return nullptr; }

protected:
    bool exists() const override { return combo_ && row_ < combo_->count(); }
    QRect localRect() const override { return view()->visualRect(view()->model()->index(row_, 0)); }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(owner()); }
    bool isTitleRow() const { return row_ == 0 && combo_ && combo_->hasTitleRow(); }

    QPointer<TMultiColComboBox> combo_;
    int row_;
};

// The open list of a column list: its rows as parts, numbered as the view numbers them in its events.
class ColumnListAccessible : public QAccessibleWidget {
public:
    ColumnListAccessible(QAbstractItemView* view, TMultiColComboBox* combo) : QAccessibleWidget(view, QAccessible::List), combo_(combo) {}

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(combo_.data()); }
    int childCount() const override { return combo_ ? combo_->count() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        rows_.keep(childCount());
        if (index < 0 || index >= childCount())
            return nullptr;
        auto* view = static_cast<QAbstractItemView*>(widget());
        return rows_.at(index, [&](int row) { return new ColumnRowAccessible(view, combo_, row); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return rows_.indexOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        auto* view = static_cast<QAbstractItemView*>(widget());
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int row = static_cast<QAbstractItemView*>(widget())->currentIndex().row();
        return row >= 0 ? child(row) : nullptr;
    }

private:
    QPointer<TMultiColComboBox> combo_;
    mutable OwnedParts rows_;
};

// A column list (the preset list): named by its chosen row, read with its columns, as Qt names a combo
// box on this desktop; its caption is its label.
class ColumnComboAccessible : public StaticTextBase, public PlainTextInterface {
public:
    explicit ColumnComboAccessible(TMultiColComboBox* combo) : StaticTextBase(combo, QAccessible::ComboBox) {}

    // The chosen row is also the combo box's text, which is what a screen reader reads of a closed one.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return StaticTextBase::interface_cast(type);
    }
    QString plainText() const override { return shownText(); }
    using StaticTextBase::text;
    QString text(int startOffset, int endOffset) const override { return PlainTextInterface::text(startOffset, endOffset); }

    QAccessible::State state() const override
    {
        QAccessible::State state = StaticTextBase::state();
        state.expandable = true;
        state.expanded = combo()->view()->isVisible();
        state.collapsed = !state.expanded;
        state.hasPopup = true;
        return state;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return child && child->object() == combo()->view() ? 0 : -1; }

protected:
    QString shownText() const override { return combo()->spokenRow(combo()->currentIndex()); }
    QString valueText() const override { return shownText(); }
    std::vector<Action> actions() const override
    {
        return {{showMenuAction(), QStringLiteral("Alt+Down"), [this] { pressLater(combo(), [combo = QPointer<TMultiColComboBox>(combo())] {
                     if (combo)
                         combo->showPopup();
                 }); }}};
    }

private:
    TMultiColComboBox* combo() const { return static_cast<TMultiColComboBox*>(widget()); }
};

// The open list of a column list, when the object is one.
QAccessibleInterface* columnListOf(QObject* object)
{
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (!view)
        return nullptr;
    for (QObject* up = view->parent(); up; up = up->parent())
        if (auto* combo = qobject_cast<TMultiColComboBox*>(up))
            return combo->view() == view ? new ColumnListAccessible(view, combo) : nullptr;
    return nullptr;
}

// The edit field: a talking text field, its value the text, its buttons its children. Offsets for screen
// readers count characters; the field counts UTF-8 bytes.
class EditAccessible : public StaticTextBase, public PlainTextInterface {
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
    // What the field shows is its value: a description repeating the folder adds nothing.
    QString text(QAccessible::Text kind) const override
    {
        const QString said = StaticTextBase::text(kind);
        return kind == QAccessible::Description && said == plainText() ? QString() : said;
    }

    int childCount() const override { return buttons() ? buttons()->CustomButtons().Count() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return buttonParts_.at(index, [this](int button) { return new FieldButtonAccessible(buttons(), button); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return buttonParts_.indexOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int index = 0; index < childCount(); ++index)
            if (QAccessibleInterface* button = child(index); button->rect().contains(x, y))
                return button;
        return nullptr;
    }

    QString plainText() const override { return QString::fromStdString(edit()->GetText()); }
    using StaticTextBase::text;
    QString text(int startOffset, int endOffset) const override { return PlainTextInterface::text(startOffset, endOffset); }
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

protected:
    QString valueText() const override { return plainText(); }

private:
    TLMDBaseEdit* edit() const { return static_cast<TLMDBaseEdit*>(widget()); }
    TLMDCustomEdit* buttons() const { return qobject_cast<TLMDCustomEdit*>(widget()); }
    int characters(std::size_t byteOffset) const
    {
        const std::string& text = edit()->GetText();
        return int(QString::fromStdString(text.substr(0, std::min(byteOffset, text.size()))).size());
    }
    std::size_t bytes(int characterOffset) const
    {
        return std::size_t(plainText().left(std::max(characterOffset, 0)).toStdString().size());
    }

    mutable OwnedParts buttonParts_;
};


class ReaderNewsAccessible : public QAccessibleWidget {
public:
    explicit ReaderNewsAccessible(ReaderNews* news) : QAccessibleWidget(news, QAccessible::Notification) {}
};

class SeparatorAccessible : public QAccessibleWidget {
public:
    explicit SeparatorAccessible(BevelLine* line) : QAccessibleWidget(line, QAccessible::Separator) {}
};

// A window of the program (a plain QWidget would be read as a nameless pane): named by its title, and
// disabled as a whole while a modal window of the program holds it.
class ProgramWindowAccessible : public QAccessibleWidget {
public:
    explicit ProgramWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.disabled = state.disabled || windowBlocked(*widget());
        return state;
    }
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
        interfaceOf<ReaderNews, ReaderNewsAccessible>,
        interfaceOf<NamedPositionSlider, NamedPositionSliderAccessible>, interfaceOf<TMultiColComboBox, ColumnComboAccessible>,
        columnListOf,
    };
    for (Maker make : makers)
        if (QAccessibleInterface* made = make(object))
            return made;
    // The program's own windows (a plain QWidget would be read as a nameless pane); the factory is
    // asked with the most derived class first, so this meets the window's own class only.
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isWindow() && className == QLatin1StringView(object->metaObject()->className()) && !className.startsWith(u'Q'))
        return new ProgramWindowAccessible(widget);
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

NamedPositionSlider::NamedPositionSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

ReaderNews::ReaderNews(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(1, 1);
    hide();
}

void ReaderNews::tell(const QString& news)
{
    // Shown again, the notification is news again: a reader speaks it as it shows.
    hide();
    setAccessibleName(news);
    show();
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
    if (!listened())
        return;
    QAccessibleValueChangeEvent event(control, value);
    send(event);
}

void announceNameChange(QObject* control)
{
    if (!listened())
        return;
    QAccessibleEvent event(control, QAccessible::NameChanged);
    send(event);
}

void announceTextChange(QObject* control, int position, const QString& removed, const QString& inserted)
{
    if (!listened() || (removed.isEmpty() && inserted.isEmpty()))
        return;
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(control, position, inserted);
        send(event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(control, position, removed);
        send(event);
    } else {
        QAccessibleTextUpdateEvent event(control, position, removed, inserted);
        send(event);
    }
}

void announceCaretMove(QObject* control, int position)
{
    if (!listened())
        return;
    QAccessibleTextCursorEvent event(control, position);
    send(event);
}

void announceSelectionChange(QObject* control, int start, int end)
{
    if (!listened())
        return;
    QAccessibleTextSelectionEvent event(control, start, end);
    send(event);
}

void linkLabel(QWidget* label, QWidget* control)
{
    addLink(control, kLabelsProperty, label);
    addLink(label, kLabelledProperty, control);
}

void setValueUnit(QWidget* control, const QString& unit) { control->setProperty(kUnitProperty, unit); }

QString valueUnit(const QWidget& control) { return control.property(kUnitProperty).toString(); }

void setWindowBlocked(QWidget* window, bool blocked)
{
    if (windowBlocked(*window) == blocked)
        return;
    window->setProperty(kBlockedProperty, blocked);
    if (!listened())
        return;
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(window, changed);
    send(event);
}

bool windowBlocked(const QWidget& window) { return window.property(kBlockedProperty).toBool(); }

void recordAnnouncements(QAccessible::UpdateHandler handler) { recorder = handler; }

} // namespace controls
