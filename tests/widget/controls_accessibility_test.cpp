// What a screen reader learns of the self-drawn controls: role, name, value and range, state, the
// actions it can take, and the changes it is told of.

#include "gui/controls/Accessibility.h"

#include "gui/controls/ApplicationHints.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/GradientProgressBar.h"
#include "gui/controls/Panel.h"
#include "gui/controls/ShadowLabel.h"
#include "gui/controls/browse/BrowseEdit.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace controls;

namespace {

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
    }

    template <typename Control>
    Control* add()
    {
        return new Control(host.get());
    }

    static QAccessibleInterface* of(QWidget* widget)
    {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        EXPECT_NE(face, nullptr);
        return face;
    }

    std::unique_ptr<QWidget> host;
};

} // namespace

TEST_F(AccessibilityTest, EachControlTellsItsRoleNameAndValue)
{
    auto* start = add<TPCVFadeButton>();
    start->SetCaption(QStringLiteral("[ Start ]"));
    start->setToolTip(QStringLiteral(" Convert and save"));
    auto* close = add<TPCVFadeButton>();
    close->SetCaption(QStringLiteral("×"));
    close->setToolTip(QStringLiteral(" Close"));
    auto* named = add<TPCVFadeButton>();
    named->SetCaption(QStringLiteral("info."));
    named->setAccessibleName(QStringLiteral("Information"));
    auto* bar = add<TDigitBar>();
    bar->SetMax(30);
    bar->SetMin(1);
    bar->SetPosition(15);
    bar->setToolTip(QStringLiteral(" Frame rate"));
    auto* progress = add<TdxfProgressBar>();
    progress->SetMax(200);
    progress->SetPosition(50);
    progress->setAccessibleName(QStringLiteral("Batch"));
    auto* label = add<TShadowLabel>();
    label->SetCaption(QStringLiteral("Destination-"));
    auto* panel = add<Panel>();
    panel->SetCaption(QStringLiteral("[ Drop files here ]"));
    auto* edit = add<TLMDBrowseEdit>();
    edit->SetPath("/videos/out");
    edit->setToolTip(QStringLiteral(" Destination folder"));
    auto* line = add<BevelLine>();
    THintWindow hint;
    hint.ActivateHint({0, 0, 100, 20}, QStringLiteral(" Frame rate"));
    auto* slider = new NamedPositionSlider(Qt::Vertical, host.get());
    slider->setRange(0, 2);
    slider->setValue(1);
    slider->setToolTip(QStringLiteral(" Sample rate"));
    slider->setPositionNames({QStringLiteral("48000Hz"), QStringLiteral("44100Hz"), QStringLiteral("22050Hz")});

    struct Case {
        const char* what;
        QWidget* control;
        QAccessible::Role role;
        const char* name;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"a button with words is named by its caption", start, QAccessible::Button, "[ Start ]", ""},
        {"a button of signs is named by its hint", close, QAccessible::Button, "Close", ""},
        {"a name the window gave wins", named, QAccessible::Button, "Information", ""},
        {"a number bar is a slider", bar, QAccessible::Slider, "Frame rate", "15"},
        {"the progress bar reads its percentage", progress, QAccessible::ProgressBar, "Batch", "25%"},
        {"a shadow label reads its caption", label, QAccessible::StaticText, "Destination-", ""},
        {"a panel reads its caption", panel, QAccessible::Pane, "[ Drop files here ]", ""},
        {"a bevel line only separates", line, QAccessible::Separator, "", ""},
        {"the balloon reads its hint", &hint, QAccessible::ToolTip, "Frame rate", ""},
        {"the destination is editable text", edit, QAccessible::EditableText, "Destination folder", "/videos/out"},
        {"a slider of named positions reads the name", slider, QAccessible::Slider, "Sample rate", "44100Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* face = of(c.control);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), c.role);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(face->text(QAccessible::Value).toStdString(), c.value);
    }
    // The accessibility bus carries a slider's value as a number: the position's name goes as its
    // description, and follows the slider.
    slider->setValue(2);
    EXPECT_EQ(of(slider)->text(QAccessible::Description).toStdString(), "22050Hz");
}

TEST_F(AccessibilityTest, NumberBarsAndTheProgressBarGiveTheirRange)
{
    auto* bar = add<TDigitBar>();
    bar->SetMax(320);
    bar->SetMin(32);
    bar->SetIncrement(8);
    bar->SetPosition(128);
    auto* progress = add<TdxfProgressBar>();
    progress->SetMax(1000);
    progress->SetPosition(400);

    struct Case {
        QWidget* control;
        int value, minimum, maximum, step;
    };
    for (const Case& c : {Case{bar, 128, 32, 320, 8}, Case{progress, 400, 0, 1000, 1}}) {
        QAccessibleValueInterface* value = of(c.control)->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), c.value);
        EXPECT_EQ(value->minimumValue().toInt(), c.minimum);
        EXPECT_EQ(value->maximumValue().toInt(), c.maximum);
        EXPECT_EQ(value->minimumStepSize().toInt(), c.step);
    }
    EXPECT_TRUE(of(progress)->state().readOnly);
    EXPECT_TRUE(of(bar)->state().focusable);
}

TEST_F(AccessibilityTest, AScreenReaderSetsANumberBarWithinItsEnds)
{
    auto* bar = add<TDigitBar>();
    bar->SetMax(30);
    bar->SetMin(1);
    bar->SetPosition(29);
    int changes = 0;
    bar->OnChange = [&](QObject*) { ++changes; };
    QAccessibleInterface* face = of(bar);

    face->valueInterface()->setCurrentValue(12);
    EXPECT_EQ(bar->Position(), 12);
    face->valueInterface()->setCurrentValue(99);
    EXPECT_EQ(bar->Position(), 30);
    EXPECT_EQ(changes, 2);

    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(bar->Position(), 30);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(bar->Position(), 29);
}

TEST_F(AccessibilityTest, ThePressActionClicksAnEnabledButtonOnly)
{
    auto* button = add<TPCVFadeButton>();
    button->SetCaption(QStringLiteral("Go"));
    int handled = 0;
    button->OnClick = [&](QObject*) { ++handled; };
    QSignalSpy clicks(button, &TPCVFadeButton::clicked);
    QAccessibleActionInterface* actions = of(button)->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(clicks.count(), 1);

    button->setEnabled(false);
    EXPECT_TRUE(of(button)->state().disabled);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(AccessibilityTest, TheEditFieldCountsCharactersWhereItKeepsBytes)
{
    auto* edit = add<TLMDBrowseEdit>();
    edit->SetPath("/ビデオ/out"); // three characters of three bytes each
    QAccessibleTextInterface* text = of(edit)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 8);
    EXPECT_EQ(text->text(1, 4).toStdString(), "ビデオ");

    text->setSelection(0, 1, 4);
    EXPECT_EQ(edit->SelStart(), 1u);
    EXPECT_EQ(edit->SelLength(), 9u);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(text->selectionCount(), 1);

    text->setCursorPosition(5);
    EXPECT_EQ(edit->CaretPos(), 11u);
    EXPECT_EQ(text->cursorPosition(), 5);
    EXPECT_EQ(text->selectionCount(), 0);

    const QAccessible::State state = of(edit)->state();
    EXPECT_TRUE(state.editable);
    EXPECT_FALSE(state.readOnly);
    edit->SetReadOnly(true);
    EXPECT_TRUE(of(edit)->state().readOnly);
    EXPECT_FALSE(of(edit)->state().editable);
}
