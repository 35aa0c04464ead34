// The self-drawn edit field: typing and input methods, the key table, focus, commits when the user is
// done, overwrite mode and read-only fields.

#include "gui/controls/browse/CustomEdit.h"

#include "gui/platform/Fonts.h"
#include "tests/support/Eventually.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace controls;

namespace {

// A key that carries text the test keyboard has no key for.
void typeCharacter(QWidget* widget, const QString& text)
{
    // Key_unknown with text means the field must insert the event's text itself, not map a key
    // code.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

// Separators are shown as "-", so a whole menu compares as one string.
QString menuText(const QAction* action) { return action->isSeparator() ? QStringLiteral("-") : action->text(); }

// A window with the field and a second widget to take the focus away to.
class EditTest : public ::testing::Test {
protected:
    // OnTextChangedAt logs the position before OnChange logs the whole text, so the log also shows
    // their order. The window is made active and the field focused because key events go to the
    // focused widget.
    void SetUp() override
    {
        window.resize(400, 60);
        edit = new TLMDCustomEdit(&window);
        edit->setGeometry(10, 10, 200, 19);
        edit->setFont(platform::gothicFont(11));
        other = new QLineEdit(&window);
        other->setGeometry(10, 35, 100, 19);
        edit->OnTextChangedAt = [this](QObject* sender, std::size_t at) {
            EXPECT_EQ(sender, edit);
            log.push_back("at:" + std::to_string(at));
        };
        edit->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, edit);
            log.push_back("change:" + edit->GetText());
        };
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QGuiApplication::clipboard()->clear();
    }

    // Insert mode is shared by every field, as the overwrite test shows, so it is reset here.
    // Otherwise a test that toggled it would affect the next.
    void TearDown() override { TLMDBaseEdit::SetInsertMode(true); }

    // Text, then the caret at caret and a selection back to anchor, without announcements.
    void prepare(const std::string& text, std::size_t anchor, std::size_t caret)
    {
        edit->SetText(text);
        edit->SetSelection(anchor, 0);
        for (std::size_t p = anchor; p < caret; ++p)
            QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
        for (std::size_t p = anchor; p > caret; --p)
            QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
        log.clear();
    }

    // Sent directly, at the field's vertical middle and with an explicit button state. Press, move
    // and release can then be separate, and positions may lie outside the field.
    void sendMouse(QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPointF local(x, edit->height() / 2);
        QMouseEvent event(type, local, edit->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(edit, &event);
    }

    QWidget window;
    TLMDCustomEdit* edit = nullptr;
    QLineEdit* other = nullptr;
    std::vector<std::string> log;
};

} // namespace

TEST_F(EditTest, TypingInsertsAndAnnouncesPositionThenChange)
{
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Home);
    typeCharacter(edit, QString::fromUtf8("\xC3\xA9")); // é, two bytes
    EXPECT_EQ(edit->GetText(), "\xC3\xA9" "ab");
    // Positions count bytes: é is two bytes, so the caret after it is at 2. Each insertion logs
    // its position before the change.
    EXPECT_EQ(edit->CaretPos(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"at:0", "change:a", "at:1", "change:ab", "at:0", "change:\xC3\xA9" "ab"}));
}

TEST_F(EditTest, InputMethodTextGoesInWhenCommitted)
{
    prepare("/home/", 6, 6);
    QInputMethodEvent composing(QString::fromUtf8("びでお"), {});
    QApplication::sendEvent(edit, &composing);
    // Text still being composed does not change the field. Only the commit inserts, leaving the
    // caret at 6 + 3 × 3 = 15 bytes, three 3-byte characters after "/home/".
    EXPECT_EQ(edit->GetText(), "/home/");
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf8("ビデオ"));
    QApplication::sendEvent(edit, &committed);
    EXPECT_EQ(edit->GetText(), "/home/ビデオ");
    EXPECT_EQ(edit->CaretPos(), 15u);
}

TEST_F(EditTest, EveryEditingKeyMovesAndChangesAsItShould)
{
    struct Case {
        const char* name;
        std::size_t anchor, caret; // before, in "one two three"
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string text;                 // after
        std::size_t selStart, selLength;  // after
        std::size_t caretAfter;
        std::string clipboard;            // after; the clipboard starts with "XY"
    };
    // In "one two three", 4 starts "two", 7 ends it, 8 starts "three" and 13 is the end. Backspace
    // at 5 removes the "t" at 4. Left with "two" selected and the caret at 7 gives 6, one step
    // left of the caret, not the selection's start. Ctrl+shift+right from 4 selects "two " up to
    // 8.
    const std::string t = "one two three";
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {"backspace", 5, 5, Qt::Key_Backspace, none, "one wo three", 4, 0, 4, "XY"},
        {"backspace at the start", 0, 0, Qt::Key_Backspace, none, t, 0, 0, 0, "XY"},
        {"backspace a selection", 4, 7, Qt::Key_Backspace, none, "one  three", 4, 0, 4, "XY"},
        {"delete", 4, 4, Qt::Key_Delete, none, "one wo three", 4, 0, 4, "XY"},
        {"delete a selection", 7, 4, Qt::Key_Delete, none, "one  three", 4, 0, 4, "XY"},
        {"shift+delete cuts", 4, 7, Qt::Key_Delete, shift, "one  three", 4, 0, 4, "two"},
        {"esc clears the selection", 4, 7, Qt::Key_Escape, none, t, 7, 0, 7, "XY"},
        {"home", 5, 5, Qt::Key_Home, none, t, 0, 0, 0, "XY"},
        {"ctrl+home", 5, 5, Qt::Key_Home, ctrl, t, 0, 0, 0, "XY"},
        {"shift+home", 5, 5, Qt::Key_Home, shift, t, 0, 5, 0, "XY"},
        {"end", 5, 5, Qt::Key_End, none, t, 13, 0, 13, "XY"},
        {"shift+end", 5, 5, Qt::Key_End, shift, t, 5, 8, 13, "XY"},
        {"left", 5, 5, Qt::Key_Left, none, t, 4, 0, 4, "XY"},
        {"left collapses a selection", 4, 7, Qt::Key_Left, none, t, 6, 0, 6, "XY"},
        {"shift+left", 5, 5, Qt::Key_Left, shift, t, 4, 1, 4, "XY"},
        {"right", 5, 5, Qt::Key_Right, none, t, 6, 0, 6, "XY"},
        {"ctrl+left to the word start", 6, 6, Qt::Key_Left, ctrl, t, 4, 0, 4, "XY"},
        {"ctrl+left from a word start", 4, 4, Qt::Key_Left, ctrl, t, 0, 0, 0, "XY"},
        {"ctrl+right to the next word", 1, 1, Qt::Key_Right, ctrl, t, 4, 0, 4, "XY"},
        {"ctrl+shift+right selects a word", 4, 4, Qt::Key_Right, ctrl | shift, t, 4, 4, 8, "XY"},
        {"ctrl+a", 5, 5, Qt::Key_A, ctrl, t, 0, 13, 13, "XY"},
        {"ctrl+c", 4, 7, Qt::Key_C, ctrl, t, 4, 3, 7, "two"},
        {"ctrl+insert copies", 4, 7, Qt::Key_Insert, ctrl, t, 4, 3, 7, "two"},
        {"ctrl+x", 4, 7, Qt::Key_X, ctrl, "one  three", 4, 0, 4, "two"},
        {"ctrl+v replaces the selection", 4, 7, Qt::Key_V, ctrl, "one XY three", 6, 0, 6, "XY"},
        {"shift+insert pastes", 0, 0, Qt::Key_Insert, shift, "XYone two three", 2, 0, 2, "XY"},
        {"enter inserts nothing", 3, 3, Qt::Key_Return, none, t, 3, 0, 3, "XY"},
        {"ctrl+letter inserts nothing", 3, 3, Qt::Key_B, ctrl, t, 3, 0, 3, "XY"},
    };
    for (const Case& c : cases) {
        prepare(t, c.anchor, c.caret);
        // Reset before every key, so copy, cut and paste outcomes are compared against a known
        // clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
        QTest::keyClick(edit, c.key, c.modifiers);
        EXPECT_EQ(edit->GetText(), c.text) << c.name;
        EXPECT_EQ(edit->SelStart(), c.selStart) << c.name;
        EXPECT_EQ(edit->SelLength(), c.selLength) << c.name;
        EXPECT_EQ(edit->CaretPos(), c.caretAfter) << c.name;
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboard) << c.name;
        // Exactly the edits announce, once each.
        EXPECT_EQ(log.size(), c.text == t ? 0u : 2u) << c.name;
    }
}

TEST_F(EditTest, TabMovesTheFocusAndInsertsNothing)
{
    prepare("abc", 1, 1);
    // Tab moves the focus to the next widget and changes no text, so nothing is logged.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->GetText(), "abc");
    EXPECT_TRUE(other->hasFocus());
    EXPECT_TRUE(log.empty());
}

TEST_F(EditTest, TheTextIsCommittedWhenTheUserIsDoneNotWhileTyping)
{
    std::vector<std::string> commits;
    edit->OnCommit = [&](QObject* sender) {
        EXPECT_EQ(sender, edit);
        commits.push_back(edit->GetText());
    };
    QTest::keyClicks(edit, QStringLiteral("/a/"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(commits.empty());
    // Typing and backspace commit nothing. Return and keypad Enter each commit, even with the text
    // unchanged.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(commits, (std::vector<std::string>{"/a", "/a"}));

    // The field's own menu takes the focus for a moment: the user is not done yet. The menu is closed once
    // it is the active popup, and the focus is waited for as long as a busy machine needs.
    bool menuShown = false;
    QTimer closeMenu;
    closeMenu.callOnTimeout([&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuShown = true;
            menu->close();
        }
    });
    closeMenu.start(20);
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, edit->mapTo(&window, QPoint(20, 9)));
    EXPECT_EVENTUALLY(menuShown && !QApplication::activePopupWidget() && edit->hasFocus(), timing::kPatienceMs);
    closeMenu.stop();
    // The menu's brief hold on the focus added no commit.
    EXPECT_EQ(commits.size(), 2u);

    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    // Leaving the field with Tab commits.
    EXPECT_EQ(commits, (std::vector<std::string>{"/a", "/a", "/a"}));
    // The handler captures the local commits by reference. Clearing it stops a later focus change,
    // after this function returns, from calling into it.
    edit->OnCommit = nullptr;
}

TEST_F(EditTest, FieldKeysWinOverWindowShortcuts)
{
    int fired = 0;
    // Window shortcuts on Delete, Ctrl+A and Q. The field handles these keys itself: Delete at 0
    // leaves "bc", Q inserts, Ctrl+A selects all three characters, and no shortcut fires.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::Key_Q)}) {
        auto* shortcut = new QShortcut(key, &window);
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    }
    prepare("abc", 0, 0);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Q);
    EXPECT_EQ(edit->GetText(), "qbc");
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->SelLength(), 3u);
    EXPECT_EQ(fired, 0);
}

TEST_F(EditTest, InsertKeyTogglesOverwriteForEveryField)
{
    auto* second = new TLMDCustomEdit(&window);
    second->setGeometry(220, 10, 100, 19);
    second->show();
    prepare("abc", 0, 0);
    // Insert in one field switches overwrite on for all. The second field's "xyz" then becomes
    // "qyz". Insert there switches back, so the first field inserts: "qabc".
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_FALSE(TLMDBaseEdit::InsertMode());

    second->SetText("xyz");
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Q);
    EXPECT_EQ(second->GetText(), "qyz");

    QTest::keyClick(second, Qt::Key_Insert);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Q);
    EXPECT_EQ(edit->GetText(), "qabc");
}

TEST_F(EditTest, ReadOnlyRefusesEditsButSelectsAndCopies)
{
    edit->SetReadOnly(true);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> edits[] = {
        {Qt::Key_Z, Qt::NoModifier},     {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier},
        {Qt::Key_Insert, Qt::ShiftModifier},
    };
    // Every editing key, including cut by Ctrl+X or Shift+Delete and paste by Ctrl+V or
    // Shift+Insert, leaves the text and the log untouched. Selection and Ctrl+C still work.
    for (const auto& [key, modifiers] : edits) {
        prepare("abcd", 1, 3);
        QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
        QTest::keyClick(edit, key, modifiers);
        EXPECT_EQ(edit->GetText(), "abcd") << key;
        EXPECT_TRUE(log.empty()) << key;
    }
    prepare("abcd", 1, 3);
    EXPECT_EQ(edit->SelText(), "bc");
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bc"));
}

TEST_F(EditTest, MaxLengthOnTypingPastingAndSetText)
{
    edit->SetMaxLength(5);
    // SetText keeps only the first 5 characters, and typing stops at the limit: "abc" plus "xyz"
    // gives "abcxy".
    edit->SetText("abcdefgh");
    EXPECT_EQ(edit->GetText(), "abcde");

    prepare("abc", 3, 3);
    QTest::keyClicks(edit, QStringLiteral("xyz"));
    EXPECT_EQ(edit->GetText(), "abcxy");

    // Pasting too much still removes the selection.
    prepare("abcde", 1, 3);
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // With "bc" selected, the paste would give 3 + 5 = 8 characters, over the limit of 5. None of
    // it goes in, but the selection is still removed, leaving "ade".
    EXPECT_EQ(edit->GetText(), "ade");
}

TEST_F(EditTest, CharCaseConvertsTypedCharacters)
{
    edit->SetCharCase(ecUpperCase);
    QTest::keyClicks(edit, QStringLiteral("aB"));
    edit->SetCharCase(ecLowerCase);
    QTest::keyClicks(edit, QStringLiteral("Cd"));
    // The case applies when a character is typed. Text typed earlier keeps its case when the mode
    // changes.
    EXPECT_EQ(edit->GetText(), "ABcd");
}

TEST_F(EditTest, SetTextAnnouncesOnlyRealChanges)
{
    edit->SetText("abc");
    EXPECT_EQ(log, (std::vector<std::string>{"at:0", "change:abc"}));
    log.clear();
    // The same text again announces nothing.
    edit->SetText("abc");
    EXPECT_TRUE(log.empty());

    edit->BeginUpdate();
    edit->SetText("xyz");
    QTest::keyClick(edit, Qt::Key_Q);
    edit->EndUpdate();
    // Between BeginUpdate and EndUpdate, even real changes announce nothing, and EndUpdate
    // announces nothing afterwards.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(edit->GetText(), "qxyz");
}

TEST_F(EditTest, ChangeHandlerMayRewriteTheText)
{
    // Like the main window's destination folder: a trailing "-" is taken off at once.
    int changes = 0;
    edit->OnChange = [&](QObject*) {
        ++changes;
        const std::string text = edit->GetText();
        if (!text.empty() && text.back() == '-')
            edit->SetText(text.substr(0, text.size() - 1));
    };
    QTest::keyClicks(edit, QStringLiteral("ab-"));
    EXPECT_EQ(edit->GetText(), "ab");
    // The handler's own SetText runs OnChange again from inside it, which makes the fourth call.
    EXPECT_EQ(changes, 4); // a, b, "ab-", then "ab" from the handler itself
}

TEST_F(EditTest, CaretBlinkRateWhileFocusedAndRestoredAfterwards)
{
    other->setFocus();
    QApplication::setCursorFlashTime(900);
    edit->Caret().SetBlinkRate(200);
    edit->setFocus();
    EXPECT_TRUE(edit->CaretShown());
    // The focused field sets the application's flash time to its caret rate. It restores the
    // previous 900 on losing focus, and also when destroyed while focused.
    EXPECT_EQ(QApplication::cursorFlashTime(), 200);
    other->setFocus();
    EXPECT_FALSE(edit->CaretShown());
    EXPECT_EQ(QApplication::cursorFlashTime(), 900);

    edit->setFocus();
    EXPECT_EQ(QApplication::cursorFlashTime(), 200);
    delete edit; // destroyed while focused
    // The window no longer holds the deleted child, and the fixture's pointer is cleared so
    // nothing later uses it.
    edit = nullptr;
    EXPECT_EQ(QApplication::cursorFlashTime(), 900);
}

TEST_F(EditTest, FocusAutoSelectAndHideSelection)
{
    struct Case {
        bool autoSelect, hideSelection;
        std::size_t selLengthOnFocus;
        bool hiddenWhenAway;
    };
    // AutoSelect selects all 4 characters on focus. HideSelection hides the selection while the
    // focus is away, but SelLength still reports it.
    for (const Case c : {Case{false, true, 0, true}, Case{true, false, 4, false}}) {
        edit->SetAutoSelect(c.autoSelect);
        edit->SetHideSelection(c.hideSelection);
        prepare("abcd", 0, 0);
        other->setFocus();
        edit->setFocus();
        EXPECT_EQ(edit->SelLength(), c.selLengthOnFocus);
        edit->SetSelection(1, 2);
        other->setFocus();
        EXPECT_EQ(edit->SelectionHidden(), c.hiddenWhenAway);
        EXPECT_EQ(edit->SelLength(), 2u); // hidden, not lost
        edit->setFocus();
        EXPECT_FALSE(edit->SelectionHidden());
    }
}

TEST_F(EditTest, ClickPlacesTheCaretAndDoubleClickSelectsAWord)
{
    edit->SetText("/home/user/Videos");
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->TextRect().left() + 1, 9));
    EXPECT_EQ(edit->CaretPos(), 0u);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 3, 9));
    // A click past the text's end puts the caret after all 17 bytes of the path.
    EXPECT_EQ(edit->CaretPos(), 17u); // past the end of the text

    // A path without blanks is one word.
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(30, 9));
    EXPECT_EQ(edit->SelStart(), 0u);
    // Without blanks, the double-click selects the whole path: "/" is not a word break, and words
    // here split at blanks.
    EXPECT_EQ(edit->SelLength(), 17u);

    edit->SetText("my videos here");
    const QFontMetrics metrics(edit->font());
    // A point just right of "my vi", measured from the text rect's left, falls inside "videos".
    const int insideVideos = edit->TextRect().left() + metrics.horizontalAdvance(QStringLiteral("my vi"));
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(insideVideos, 9));
    EXPECT_EQ(edit->SelText(), "videos");
}

TEST_F(EditTest, DraggingSelectsAndTheTimerScrollsPastTheEdge)
{
    std::string text;
    // Twenty segments, "folder0/" to "folder19/", make 10 × 8 + 10 × 9 = 170 characters.
    for (int i = 0; i < 20; ++i)
        text += "folder" + std::to_string(i) + "/";
    edit->SetText(text);
    const int start = edit->TextRect().left();
    sendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, start + 40, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(edit->SelStart(), 0u);
    EXPECT_GT(edit->SelLength(), 3u);
    // While the mouse stays inside the field, the view does not scroll.
    EXPECT_EQ(edit->ScrollOffset(), 0);

    // Held beyond the right edge: every 200 ms tick takes the caret further and the view with it.
    sendMouse(QEvent::MouseMove, edit->width() + 20, Qt::NoButton, Qt::LeftButton);
    const std::size_t reached = edit->SelLength();
    const int scrolled = edit->ScrollOffset();
    // Waits up to 3 seconds for the selection to grow by more than 5 characters through timer
    // ticks alone, with no further mouse events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->SelLength() > reached + 5; }, 3000));
    EXPECT_GT(edit->ScrollOffset(), scrolled);
    EXPECT_EQ(edit->SelStart(), 0u);

    sendMouse(QEvent::MouseButtonRelease, edit->width() + 20, Qt::LeftButton, Qt::NoButton);
    const std::size_t released = edit->SelLength();
    timing::serveTimersDueWithin(450); // two ticks of the 200 ms timer would have come by then
    EXPECT_EQ(edit->SelLength(), released); // the timer stopped with the button
}

TEST_F(EditTest, DraggingASelectionMovesIt)
{
    prepare("abc def ghi", 4, 7); // "def"
    const int insideSelection = (edit->TextRect().left() + 1) + QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("abc d"));
    const int endOfText = edit->TextRect().right() - 2;
    sendMouse(QEvent::MouseButtonPress, insideSelection, Qt::LeftButton, Qt::LeftButton);
    // A press inside the selection keeps it, so a drag can move the text.
    EXPECT_EQ(edit->SelText(), "def"); // a press inside keeps the selection for the move
    sendMouse(QEvent::MouseMove, endOfText, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, endOfText, Qt::LeftButton, Qt::NoButton);
    // "def" leaves position 4 and goes to the end: "abc " + " ghi" + "def". The move is announced
    // once, at 4.
    EXPECT_EQ(edit->GetText(), "abc  ghidef");
    EXPECT_EQ(log, (std::vector<std::string>{"at:4", "change:abc  ghidef"}));

    // Released inside the selection: only the selection goes.
    prepare("abc def ghi", 4, 7);
    sendMouse(QEvent::MouseButtonPress, insideSelection, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, insideSelection, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(edit->GetText(), "abc def ghi");
    // Released where it was pressed: the selection is dropped, the text is unchanged and nothing
    // is announced.
    EXPECT_EQ(edit->SelLength(), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(EditTest, ContextMenuItemsAndTheirStates)
{
    struct Case {
        const char* name;
        bool readOnly;
        bool selection;
        bool clipboardText;
        bool edited;
        // In order: Undo, Cut, Copy, Insert, Delete and Select all; separators are not counted.
        // Read-only with a selection enables only Copy and Select all.
        std::vector<bool> enabled; // Undo, Cut, Copy, Insert, Delete, Select all
    };
    const Case cases[] = {
        {"fresh, no selection", false, false, false, false, {false, false, false, false, false, true}},
        {"after an edit, with selection and clipboard", false, true, true, true, {true, true, true, true, true, true}},
        {"read-only with selection", true, true, true, false, {false, false, true, false, false, true}},
    };
    for (const Case& c : cases) {
        edit->SetReadOnly(false);
        prepare("abcd", 0, 0);
        // A typed key makes an undo step for the edited case. Read-only is set only afterwards,
        // since it would refuse the key.
        if (c.edited)
            QTest::keyClick(edit, Qt::Key_Z);
        if (c.selection)
            edit->SetSelection(1, 2);
        edit->SetReadOnly(c.readOnly);
        if (c.clipboardText)
            QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
        else
            QGuiApplication::clipboard()->clear();
        const auto menu = edit->CreateContextMenu();
        QStringList texts;
        std::vector<bool> enabled;
        for (const QAction* action : menu->actions()) {
            texts << menuText(action);
            if (!action->isSeparator())
                enabled.push_back(action->isEnabled());
        }
        EXPECT_EQ(texts.join(u'|').toStdString(), "&Undo|-|&Cut|&Copy|&Insert|&Delete|-|Select all") << c.name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
    edit->SetReadOnly(false);
    edit->SetText("");
    // Select all is disabled when the text is empty.
    EXPECT_FALSE(edit->CreateContextMenu()->actions().last()->isEnabled()); // nothing to select
}

TEST_F(EditTest, UndoThroughTheMenuAndRedo)
{
    QTest::keyClicks(edit, QStringLiteral("ab"));
    log.clear();
    // Matches the action's text exactly, "&" included, and triggers every action that matches.
    const auto trigger = [this](const char* text) {
        const auto menu = edit->CreateContextMenu();
        for (QAction* action : menu->actions()) {
            if (action->text() == QLatin1String(text))
                action->trigger();
        }
    };
    trigger("&Undo");
    EXPECT_EQ(edit->GetText(), "a");
    trigger("&Undo");
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_FALSE(edit->CanUndo());
    // Each undo step takes back one typed character and announces like an edit.
    EXPECT_EQ(log, (std::vector<std::string>{"at:1", "change:a", "at:0", "change:"}));

    edit->Redo();
    edit->Redo();
    EXPECT_EQ(edit->GetText(), "ab");
    // Two redos restore "ab" with the caret after it.
    EXPECT_EQ(edit->CaretPos(), 2u);
}

TEST_F(EditTest, RightClickShowsTheMenuAndItsCommandsWork)
{
    prepare("abc def", 4, 7);
    QStringList shown;
    // The menu runs its own loop inside the click; look for it from a timer.
    QTimer poll;
    poll.callOnTimeout([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        for (QAction* action : menu->actions()) {
            shown << menuText(action);
            if (action->text() == QStringLiteral("&Cut"))
                menu->setActiveAction(action);
        }
        // Return on the open menu triggers its active action, &Cut. The cut then leaves "abc " and
        // puts "def" on the clipboard.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start(20);
    // Through the window, as the platform delivers it, so the context-menu event follows the press.
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, edit->mapTo(&window, QPoint(20, 9)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 3000));
    EXPECT_EQ(shown.join(u'|').toStdString(), "&Undo|-|&Cut|&Copy|&Insert|&Delete|-|Select all");
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->GetText() == "abc "; }, 3000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("def"));
}

TEST_F(EditTest, PasteKeepsOnlyTheFirstLine)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("/tmp/a\n/etc"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // Only the text before the line break is pasted.
    EXPECT_EQ(edit->GetText(), "/tmp/a");
}

TEST_F(EditTest, PasswordTextNeverLeavesThroughTheClipboard)
{
    edit->SetPasswordChar(U'*');
    prepare("secret", 0, 6);
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    // With a password character set, both copy and cut are refused: the clipboard keeps "XY" and
    // the text stays whole.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("XY"));
    EXPECT_EQ(edit->GetText(), "secret");
}

TEST_F(EditTest, PasswordShowsOneMarkPerCharacter)
{
    edit->SetPasswordChar(U'*');
    edit->SetText("a\xC3\xA9\xE2\x82\xAC"); // a, é, €: six bytes, three characters
    auto* plain = new TLMDCustomEdit(&window);
    plain->setGeometry(edit->geometry());
    plain->setFont(edit->font());
    plain->SetText("***");
    other->setFocus(); // no caret in either picture
    // Six bytes but three characters must render exactly like a plain field showing "***".
    EXPECT_EQ(edit->grab().toImage(), plain->grab().toImage());
}

TEST_F(EditTest, DrawsFrameAndSelection)
{
    edit->SetText("WWWW");
    edit->SelectAll();
    const auto rgbAt = [](const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).rgb(); };
    const auto rgbOf = [](platform::ColorCode color) { return platform::toQColor(color).rgb(); };
    const QImage image = edit->grab().toImage();
    const QRect text = edit->TextRect();
    EXPECT_EQ(text, QRect(3, 3, 194, 13)); // 2-pixel frame, then one pixel inside the paint area
    // The frame's outer left column is button shadow and the inner one dark 3D shadow. The right
    // edge is highlight.
    EXPECT_EQ(rgbAt(image, 0, 5), rgbOf(platform::clBtnShadow));
    EXPECT_EQ(rgbAt(image, 1, 5), rgbOf(platform::cl3DDkShadow));
    EXPECT_EQ(rgbAt(image, 199, 5), rgbOf(platform::clBtnHighlight));
    EXPECT_EQ(rgbAt(image, text.left() + 2, text.top() + 1), rgbOf(platform::clHighlight));
    // The selection covers only the four letters; the rest of the text rect near its right end
    // stays white.
    EXPECT_EQ(rgbAt(image, text.right() - 2, text.top() + 1), rgbOf(platform::clWhite));

    other->setFocus(); // the selection is hidden away from the focus
    const QImage away = edit->grab().toImage();
    EXPECT_EQ(rgbAt(away, text.left() + 2, text.top() + 1), rgbOf(platform::clWhite));
}
