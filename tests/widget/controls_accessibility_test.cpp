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
#include "gui/controls/AccessibleText.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "tests/support/AccessibilityEvents.h"
#include "tests/support/Eventually.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

using namespace controls;

namespace {

// Fixture that builds a fresh host widget for each test. Every control a test makes is a child of
// that host, so Qt deletes them all when the host's unique_ptr is released, and nothing made in
// one test is seen by the next.
class AccessibilityTest : public ::testing::Test {
protected:
    // Runs before each test, so each test starts with a host that has no children.
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
    }

    // Creates the control with the host as its parent. The host owns it, so callers keep the raw
    // pointer for the length of the test and never delete it.
    template <typename Control>
    Control* add()
    {
        return new Control(host.get());
    }

    // A flat button with its caption and hint.
    TPCVFadeButton* addButton(const char* caption, const char* hint)
    {
        // The hints passed in begin with a space (" Close"), while the cases below expect names
        // and descriptions without it, so the controls must drop that space themselves.
        auto* button = add<TPCVFadeButton>();
        button->SetCaption(QString::fromUtf8(caption));
        button->setToolTip(QString::fromUtf8(hint));
        return button;
    }

    // Uses EXPECT_NE, not ASSERT_NE, because gtest's ASSERT macros return and can only be used in
    // functions returning void. A missing interface is recorded as a failure and null is still
    // returned, so callers that need the interface check it again with ASSERT_NE.
    static QAccessibleInterface* of(QWidget* widget)
    {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        EXPECT_NE(face, nullptr);
        return face;
    }

    // Parent and owner of every control that add() creates; each test's controls die with it.
    std::unique_ptr<QWidget> host;
};

} // namespace

// Builds one control of each kind with its settings, then checks the role, name and value text
// each reports through Qt's accessibility interface.
TEST_F(AccessibilityTest, EachControlTellsItsRoleNameAndValue)
{
    auto* start = addButton("[ Start ]", " Convert and save");
    auto* close = addButton("×", " Close");
    auto* named = add<TPCVFadeButton>();
    named->SetCaption(QStringLiteral("info."));
    named->setAccessibleName(QStringLiteral("Information"));
    auto* bar = add<TDigitBar>();
    bar->SetMax(30);
    bar->SetMin(1);
    bar->SetPosition(15);
    bar->setToolTip(QStringLiteral(" Frame rate"));
    // The unit is joined to the number in the value text: position 15 with "fps" is read as "15
    // fps".
    setValueUnit(bar, QStringLiteral("fps"));
    auto* progress = add<TdxfProgressBar>();
    progress->SetMax(200);
    // Position 50 of a maximum of 200 is 50 / 200 = 0.25, so the value text expected below is
    // "25%".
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
    // A hint window that lives on the stack, outside the host. Its text " Frame rate" is expected
    // back as the name "Frame rate".
    THintWindow hint;
    hint.ActivateHint({0, 0, 100, 20}, QStringLiteral(" Frame rate"));
    // Three positions, 0 to 2, each with a name. Value 1 picks the second name, so the value text
    // is "44100Hz" rather than the number.
    auto* slider = new NamedPositionSlider(Qt::Vertical, host.get());
    slider->setRange(0, 2);
    slider->setValue(1);
    slider->setToolTip(QStringLiteral(" Sample rate"));
    slider->setPositionNames({QStringLiteral("48000Hz"), QStringLiteral("44100Hz"), QStringLiteral("22050Hz")});

    // One expected reading per control. An empty name or value means the control must report an
    // empty string for that text.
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
        {"a number bar is a spin button reading its value with its unit", bar, QAccessible::SpinBox, "Frame rate", "15 fps"},
        {"the progress bar reads its percentage", progress, QAccessible::ProgressBar, "Batch", "25%"},
        {"a shadow label reads its caption", label, QAccessible::StaticText, "Destination-", ""},
        {"a panel reads its caption", panel, QAccessible::Pane, "[ Drop files here ]", ""},
        {"a bevel line only separates", line, QAccessible::Separator, "", ""},
        {"the balloon reads its hint", &hint, QAccessible::ToolTip, "Frame rate", ""},
        {"the destination is editable text", edit, QAccessible::EditableText, "Destination folder", "/videos/out"},
        {"a slider of named positions is a spin button reading the name", slider, QAccessible::SpinBox, "Sample rate", "44100Hz"},
    };
    // SCOPED_TRACE puts the case's description into any failure message, so a failing check names
    // the control it came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* face = of(c.control);
        // A missing interface stops the whole test here, and the cases after it are not checked.
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), c.role);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(face->text(QAccessible::Value).toStdString(), c.value);
    }
    // The bus carries a slider's value as a bare number; a spin button's text is what a screen reader
    // reads on each change, so the text is the value with its meaning, and follows it.
    for (const auto& [control, change, read] : {std::tuple<QWidget*, std::function<void()>, const char*>{bar, [&] { bar->SetPosition(25); }, "25 fps"},
                                                {slider, [&] { slider->setValue(2); }, "22050Hz"}}) {
        // Each change is made first, and the interface is then fetched again through of(). The
        // text read must follow the new value: the bar at 25 reads "25 fps" and the slider at 2
        // reads "22050Hz".
        change();
        QAccessibleTextInterface* text = of(control)->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), read);
    }
}

// For each kind of control, the description is only what the hint adds beyond the name, so a
// screen reader never reads the same words twice.
TEST_F(AccessibilityTest, ANameIsNeverReadAgainAsTheDescription)
{
    auto* close = addButton("×", " Close");
    auto* guide = addButton("?", " Guide (F1)");
    // The name "Guide" is a leading part of the hint " Guide (F1)". The case below expects only
    // the rest, "(F1)", as the description.
    guide->setAccessibleName(QStringLiteral("Guide")); // named by its hint before the key was added to it
    auto* start = addButton("[ Start ]", " Convert and save");
    auto* bar = add<TDigitBar>();
    bar->setToolTip(QStringLiteral(" Frame rate"));
    auto* edit = add<TLMDBrowseEdit>();
    edit->setAccessibleName(QStringLiteral("Destination folder"));
    edit->SetPath("/videos/out");
    // The hint equals the field's text, not its name. The case expects an empty description even
    // so.
    edit->setToolTip(QStringLiteral("/videos/out")); // the field's hint follows its folder

    struct Case {
        const char* what;
        QWidget* control;
        const char* description;
    };
    // The close button's hint is all name, so its description is empty. The start button's hint
    // shares no words with its caption, so the whole hint, without its leading space, is the
    // description.
    for (const Case& c : {Case{"a hint that only names says nothing more", close, ""},
                          Case{"what the hint adds to the name stays", guide, "(F1)"},
                          Case{"a hint unlike the name is the description", start, "Convert and save"},
                          Case{"a number bar named by its hint", bar, ""},
                          Case{"a field whose hint is its text", edit, ""}}) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* face = of(c.control);
        EXPECT_EQ(face->text(QAccessible::Description).toStdString(), c.description);
        // This holds only when the name is not empty, because two empty strings would be equal.
        // Every case here therefore needs a non-empty name.
        EXPECT_NE(face->text(QAccessible::Description), face->text(QAccessible::Name));
    }
}

// Links two captions to one bar and checks that the Label and Labelled relations read the same
// link from each end.
TEST_F(AccessibilityTest, ACaptionIsTheLabelOfItsControlAndKnowsIt)
{
    auto* caption = add<TShadowLabel>();
    caption->SetCaption(QStringLiteral("Frame rate"));
    auto* unit = add<TShadowLabel>();
    unit->SetCaption(QStringLiteral("(fps)"));
    auto* bar = add<TDigitBar>();
    auto* other = add<TDigitBar>();
    linkLabel(caption, bar);
    // Both labels point at the same bar. The order of these calls is the order the bar's Label
    // relation is expected to list them in below.
    linkLabel(unit, bar);

    // Collects the objects behind the interfaces that relations() returns, in the order returned.
    // The relation kind in each pair is not used.
    const auto related = [](QWidget* widget, QAccessible::Relation relation) {
        std::vector<QObject*> found;
        for (const auto& [face, kind] : of(widget)->relations(relation))
            found.push_back(face->object());
        return found;
    };
    EXPECT_EQ(related(bar, QAccessible::Label), (std::vector<QObject*>{caption, unit}));
    EXPECT_EQ(related(caption, QAccessible::Labelled), std::vector<QObject*>{bar});
    EXPECT_EQ(related(unit, QAccessible::Labelled), std::vector<QObject*>{bar});
    // A bar with no link reports no labels, and a bar that has labels labels nothing itself.
    EXPECT_TRUE(related(other, QAccessible::Label).empty());
    EXPECT_TRUE(related(bar, QAccessible::Labelled).empty());
}

// Checks the current value, minimum, maximum and step size read through the value interface, plus
// the read-only and focusable states.
TEST_F(AccessibilityTest, NumberBarsAndTheProgressBarGiveTheirRange)
{
    auto* bar = add<TDigitBar>();
    bar->SetMax(320);
    bar->SetMin(32);
    // The increment is what the value interface reports as the minimum step, here 8.
    bar->SetIncrement(8);
    bar->SetPosition(128);
    auto* progress = add<TdxfProgressBar>();
    progress->SetMax(1000);
    progress->SetPosition(400);

    struct Case {
        QWidget* control;
        int value, minimum, maximum, step;
    };
    // The progress bar's minimum is never set, so its case expects 0 and a step of 1 as the values
    // it reports on its own.
    for (const Case& c : {Case{bar, 128, 32, 320, 8}, Case{progress, 400, 0, 1000, 1}}) {
        QAccessibleValueInterface* value = of(c.control)->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), c.value);
        EXPECT_EQ(value->minimumValue().toInt(), c.minimum);
        EXPECT_EQ(value->maximumValue().toInt(), c.maximum);
        EXPECT_EQ(value->minimumStepSize().toInt(), c.step);
    }
    // A progress bar only shows a value, so it is read-only, while a number bar takes focus so it
    // can be changed.
    EXPECT_TRUE(of(progress)->state().readOnly);
    EXPECT_TRUE(of(bar)->state().focusable);
}

// A value set through the value interface lands within the bar's ends, and each set that moves the
// position calls OnChange once.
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
    // 99 is above the maximum of 30, so the position stops at 30. Both sets moved the position,
    // hence two changes.
    EXPECT_EQ(bar->Position(), 30);
    EXPECT_EQ(changes, 2);

    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Increase at the maximum leaves 30 in place, and decrease then steps down to 29.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(bar->Position(), 30);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(bar->Position(), 29);
}

// The press action must reach both the OnClick handler and the clicked signal once per press, and
// neither of them while the button is disabled.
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

    // The action interface fetched earlier is reused after disabling. The press it sends must then
    // be ignored, and both counts stay at 1.
    button->setEnabled(false);
    EXPECT_TRUE(of(button)->state().disabled);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(clicks.count(), 1);
}

// The field keeps its path as UTF-8 bytes, while the accessible text counts characters.
TEST_F(AccessibilityTest, TheEditFieldCountsCharactersWhereItKeepsBytes)
{
    auto* edit = add<TLMDBrowseEdit>();
    // Characters: "/", the three katakana, "/" and "out" make 8. Bytes: 1 + 9 + 1 + 3 = 14.
    edit->SetPath("/ビデオ/out"); // three characters of three bytes each
    QAccessibleTextInterface* text = of(edit)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 8);
    EXPECT_EQ(text->text(1, 4).toStdString(), "ビデオ");

    // Characters 1 to 4 become byte start 1 and byte length 9, because each of the three selected
    // characters is 3 bytes.
    text->setSelection(0, 1, 4);
    EXPECT_EQ(edit->SelStart(), 1u);
    EXPECT_EQ(edit->SelLength(), 9u);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(text->selectionCount(), 1);

    // Character 5 sits after "/ビデオ/", which is 1 + 9 + 1 = 11 bytes, and moving the caret clears
    // the selection.
    text->setCursorPosition(5);
    EXPECT_EQ(edit->CaretPos(), 11u);
    EXPECT_EQ(text->cursorPosition(), 5);
    EXPECT_EQ(text->selectionCount(), 0);

    const QAccessible::State state = of(edit)->state();
    EXPECT_TRUE(state.editable);
    EXPECT_FALSE(state.readOnly);
    // Turning read-only on flips both flags: readOnly becomes true and editable becomes false.
    edit->SetReadOnly(true);
    EXPECT_TRUE(of(edit)->state().readOnly);
    EXPECT_FALSE(of(edit)->state().editable);
}

// A screen reader reads a field by character, word, sentence and line, at any offset: every query gets
// its piece, and none may spin (Qt's own answers loop for ever on some: the window froze).
TEST_F(AccessibilityTest, TheEditFieldAnswersEveryTextQuery)
{
    // The first loop checks exact pieces for one path. The second loop checks, for several texts,
    // every offset and boundary kind against rules that any answer must keep.
    auto* edit = add<TLMDBrowseEdit>();
    const QString path = QStringLiteral("/home/ann/Videos/Velmora");
    edit->SetPath(path.toStdString());
    QAccessibleTextInterface* text = of(edit)->textInterface();
    ASSERT_NE(text, nullptr);
    // The path is ASCII, so its UTF-16 size equals its character count: 24 here.
    const int end = int(path.size());

    struct Case {
        const char* what;
        int offset;
        QAccessible::TextBoundaryType boundary;
        // Chooses which of the three queries a case calls: the piece at, before or after the
        // offset.
        PieceSide side;
        int start, stop;
    };
    // Each "/" counts as a word of its own. So offset 0 gives "/" (0 to 1), offset 2 gives "home"
    // (1 to 5), and the last word is the final 7 characters, from end - 7 to end.
    const std::vector<Case> cases = {
        {"the word at the start", 0, QAccessible::WordBoundary, PieceSide::At, 0, 1},
        {"the word at the text's end is the last one", end, QAccessible::WordBoundary, PieceSide::At, end - 7, end},
        {"the word after the last is empty", end, QAccessible::WordBoundary, PieceSide::After, end, end},
        {"the word before the first is empty", 0, QAccessible::WordBoundary, PieceSide::Before, 0, 0},
        {"a word inside", 2, QAccessible::WordBoundary, PieceSide::At, 1, 5},
        {"the word before one inside", 2, QAccessible::WordBoundary, PieceSide::Before, 0, 1},
        {"a path is one sentence", 3, QAccessible::SentenceBoundary, PieceSide::At, 0, end},
        {"nothing after the only sentence", 3, QAccessible::SentenceBoundary, PieceSide::After, end, end},
        {"the line is the whole text, from its end too", end, QAccessible::LineBoundary, PieceSide::At, 0, end},
        {"the line at the middle", 7, QAccessible::LineBoundary, PieceSide::At, 0, end},
        {"no line before the first", 7, QAccessible::LineBoundary, PieceSide::Before, 0, 0},
        {"a character", 1, QAccessible::CharBoundary, PieceSide::At, 1, 2},
        {"no character at the end", end, QAccessible::CharBoundary, PieceSide::At, end, end},
        {"the last character is before the end", end, QAccessible::CharBoundary, PieceSide::Before, end - 1, end},
        {"no boundary: the whole text", 4, QAccessible::NoBoundary, PieceSide::At, 0, end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int start = -1;
        int stop = -1;
        const QString read = c.side == PieceSide::At       ? text->textAtOffset(c.offset, c.boundary, &start, &stop)
                             : c.side == PieceSide::Before ? text->textBeforeOffset(c.offset, c.boundary, &start, &stop)
                                                           : text->textAfterOffset(c.offset, c.boundary, &start, &stop);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(stop, c.stop);
        // The returned text must be exactly the span between the returned bounds.
        EXPECT_EQ(read, path.mid(c.start, c.stop - c.start));
    }

    // Every offset, every kind, every side, on texts of every shape: a piece in the text, the one at an
    // offset holds it, and the pieces before and after lie on their sides.
    for (const QString& shape : {path, QString(), QStringLiteral("x"), QStringLiteral("/ビデオ/お気に入り. 二つ目の文。"),
                                 QStringLiteral("  spaces  only  "), QStringLiteral("one.two")}) {
        // toStdString yields UTF-8, the encoding the field keeps.
        edit->SetPath(shape.toStdString());
        const int length = text->characterCount();
        // Every character here fits in one UTF-16 unit, so QString's size equals the number of
        // characters the field counts.
        ASSERT_EQ(length, shape.size());
        for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
            // Offsets run from two before the text to one past its end, so out-of-range values are
            // queried as well.
            for (int offset = -2; offset <= length + 1; ++offset) {
                SCOPED_TRACE(shape.toStdString() + " at " + std::to_string(offset) + " by " + std::to_string(boundary));
                int atStart = -1, atEnd = -1, beforeStart = -1, beforeEnd = -1, afterStart = -1, afterEnd = -1;
                text->textAtOffset(offset, boundary, &atStart, &atEnd);
                text->textBeforeOffset(offset, boundary, &beforeStart, &beforeEnd);
                text->textAfterOffset(offset, boundary, &afterStart, &afterEnd);
                ASSERT_TRUE(0 <= atStart && atStart <= atEnd && atEnd <= length);
                // This models where each offset points. Offset -1 means the end of the text, and
                // any other negative means the caret. All of them are clamped to 0 to length, so
                // offset length + 1 counts as length.
                const int place = std::clamp(offset < 0 ? (offset == -1 ? length : text->cursorPosition()) : offset, 0, length);
                // At the end of the text no character holds the place, so only the piece's bounds
                // are checked there.
                if (place < length) {
                    EXPECT_TRUE(atStart <= place && place < atEnd);
                }
                // The piece before must end at or before the start of the piece at, and the piece
                // after must begin at or after its end.
                EXPECT_TRUE(0 <= beforeStart && beforeStart <= beforeEnd && beforeEnd <= atStart);
                EXPECT_TRUE(atEnd <= afterStart && afterStart <= afterEnd && afterEnd <= length);
            }
        }
    }
}

// A talking field: typing, deleting, moving the caret and a new folder are each told, in characters.
TEST_F(AccessibilityTest, TheEditFieldTellsEveryChangeOfItsTextAndCaret)
{
    // The host and field are shown and the field is focused, so the key clicks below reach it.
    host->show();
    auto* edit = add<TLMDBrowseEdit>();
    edit->SetPath("/v");
    edit->show();
    edit->setFocus();
    // Made after the field is set up, so the list checked at the end holds only what the steps
    // below cause.
    AccessibilityEvents told;

    QTest::keyClick(edit, Qt::Key_End);
    // A key press with key code 0 and only text, which the field takes as a typed character.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ビ"));
    QApplication::sendEvent(edit, &typed);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    edit->SetPath("/w/x");

    std::vector<std::string> seen;
    for (const auto& e : told.of(edit)) {
        const std::string at = " " + std::to_string(e.position);
        // Only text and caret events are kept, and any other event type is dropped.
        switch (e.type) {
        case QAccessible::TextInserted: seen.push_back("insert" + at + " " + e.inserted.toStdString()); break;
        case QAccessible::TextRemoved: seen.push_back("remove" + at + " " + e.removed.toStdString()); break;
        case QAccessible::TextUpdated: seen.push_back("update" + at + " " + e.removed.toStdString() + ">" + e.inserted.toStdString()); break;
        case QAccessible::TextCaretMoved: seen.push_back("caret" + at); break;
        case QAccessible::TextSelectionChanged: seen.push_back("selection"); break;
        default: break;
        }
    }
    // Trace for "/v". End puts the caret at 2. Typing inserts at 2 and moves the caret to 3.
    // Backspace removes it and goes back to 2. Left goes to 1. Shift+End goes to 2 and selects.
    // The new path keeps "/" and replaces "v" with "w/x" at 1, then the caret goes to 0 and the
    // selection changes.
    EXPECT_EQ(seen, (std::vector<std::string>{"caret 2", "insert 2 ビ", "caret 3", "remove 2 ビ", "caret 2", "caret 1", "caret 2",
                                              "selection", "update 1 v>w/x", "caret 0", "selection"}));
}

// The folder button must be one accessible child of the field, with its own name. It can be
// pressed by a screen reader or by Alt+Down or F4.
TEST_F(AccessibilityTest, TheFolderButtonIsANamedChildOfTheFieldPressedFromTheKeyboardToo)
{
    host->show();
    auto* edit = add<TLMDBrowseEdit>();
    edit->setGeometry(0, 0, 200, 20);
    edit->CustomButtons()[0].setAccessibleName(QStringLiteral("Choose the folder"));
    int pressed = 0;
    edit->CustomButtons()[0].OnClick = [&](QObject*, int) { ++pressed; };
    edit->show();

    QAccessibleInterface* field = of(edit);
    ASSERT_EQ(field->childCount(), 1);
    QAccessibleInterface* button = field->child(0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "Choose the folder");
    EXPECT_EQ(button->parent(), field);
    EXPECT_EQ(field->indexOfChild(button), 0);
    // Hit-testing the button's centre must give back the same child interface.
    EXPECT_EQ(field->childAt(button->rect().center().x(), button->rect().center().y()), button);
    // Asking for the child twice must give the same object, with the same unique id.
    EXPECT_EQ(QAccessible::uniqueId(button), QAccessible::uniqueId(field->child(0))) << "one object on the bus, asked twice";
    QAccessibleActionInterface* actions = button->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              (QStringList{QStringLiteral("Alt+Down"), QStringLiteral("F4")}));

    actions->doAction(QAccessibleActionInterface::pressAction());
    // The press does not run inside doAction. It arrives later, through the event loop, so the
    // count is 0 at first and 1 after waiting.
    EXPECT_EQ(pressed, 0) << "the press waits until the screen reader's call has returned";
    EXPECT_EVENTUALLY(pressed == 1, timing::kPatienceMs);

    edit->setFocus();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Down, Qt::AltModifier}, std::pair{Qt::Key_F4, Qt::NoModifier}})
        QTest::keyClick(edit, key, modifiers);
    // The two key chords add one press each, so the count goes from 1 to 3.
    EXPECT_EQ(pressed, 3);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(pressed, 3) << "Down alone is no press";
    // Once the button is disabled, F4 does nothing, and the interface fetched before disabling
    // reports the disabled state.
    edit->CustomButtons()[0].SetEnabled(false);
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(pressed, 3) << "a disabled button takes no key";
    EXPECT_TRUE(button->state().disabled);
}

// The first item is a title row of bracketed headings. Each other row is read as its first cell,
// then each further cell after its heading with the brackets removed. Empty cells are left out,
// and the title row is a column header that cannot be selected.
TEST_F(AccessibilityTest, ThePresetListReadsEachRowWithItsColumnsUnderATitleRowThatIsNoItem)
{
    auto* combo = add<TMultiColComboBox>();
    for (int width : {100, 40, 60})
        combo->Columns().Add().SetWidth(width);
    combo->Items().Add(",[Ext.],[Size]");
    combo->Items().Add("iPod,mp4,320x240");
    combo->Items().Add("iPad,,1280x720");
    combo->setTitleRow(true);
    // Index 1 is the "iPod" row, because the title row counts as index 0.
    combo->SetItemIndex(1);
    auto* caption = add<TShadowLabel>();
    caption->SetCaption(QStringLiteral("Preset-"));
    linkLabel(caption, combo);

    QAccessibleInterface* face = of(combo);
    EXPECT_EQ(face->role(), QAccessible::ComboBox);
    // The closed combo box is named by its current row, read with its headings.
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), "iPod, Ext. mp4, Size 320x240");
    ASSERT_NE(face->textInterface(), nullptr) << "a screen reader reads a closed combo box's text";
    EXPECT_EQ(face->textInterface()->text(0, -1).toStdString(), "iPod, Ext. mp4, Size 320x240");
    // The linked caption is the combo box's only label.
    ASSERT_EQ(face->relations(QAccessible::Label).size(), 1);
    QAccessibleInterface* list = face->child(0);
    ASSERT_NE(list, nullptr);
    // The combo box's first child must be its popup view.
    EXPECT_EQ(list->object(), static_cast<QObject*>(combo->view()));
    ASSERT_EQ(list->childCount(), 3);
    struct Row {
        QAccessible::Role role;
        const char* name;
        bool selectable;
    };
    const Row rows[] = {{QAccessible::ColumnHeader, "Ext., Size", false},
                        {QAccessible::ListItem, "iPod, Ext. mp4, Size 320x240", true},
                        {QAccessible::ListItem, "iPad, Size 1280x720", true}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), rows[row].role);
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), rows[row].name);
        EXPECT_EQ(item->state().selectable, rows[row].selectable);
        EXPECT_EQ(list->indexOfChild(item), row);
    }
    EXPECT_TRUE(list->child(1)->state().selected);
    host->show();
    // Once the popup is really exposed on screen, no row of the list may report itself invisible.
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(list->child(row)->state().invisible) << "row " << row << " of the open list";
    combo->hidePopup();
}

// The value-changed event goes out only when the whole percentage changes.
TEST_F(AccessibilityTest, TheProgressBarTellsWholePercentsOnly)
{
    auto* bar = add<TdxfProgressBar>();
    bar->SetMax(1'000'000);
    AccessibilityEvents told;
    for (int position = 0; position <= 30'000; position += 1'000)
        bar->SetPosition(position);
    EXPECT_EQ(told.of(bar, QAccessible::ValueChanged).size(), 3u) << "1 %, 2 % and 3 %, from 30 steps";
    EXPECT_EQ(of(bar)->text(QAccessible::Value).toStdString(), "3%");
}
