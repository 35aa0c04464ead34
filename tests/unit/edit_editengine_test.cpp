// The edit field's text engine: UTF-8 characters whole, words, selections, insert and overwrite, maximum
// length and undo.

#include "core/edit/EditEngine.h"

#include <gtest/gtest.h>

using namespace edit;

namespace {

// "aé€b": a (1 byte), é (2 bytes), € (3 bytes), b (1 byte).
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC" "b";

// The caret is placed with moveTo and no extension, so it snaps to a character start and leaves no
// selection.
EditEngine engineWith(const std::string& text, std::size_t caret)
{
    EditEngine engine;
    engine.setText(text);
    engine.moveTo(caret, false);
    return engine;
}

} // namespace

TEST(EditEngine, StepsOverUtf8SequencesWhole)
{
    EditEngine engine = engineWith(kMixed, 0);
    std::vector<std::size_t> forward;
    // nextChar steps from a character's first byte to the next one, so the loop stops at the start
    // offsets 0, 1, 3 and 6 and ends at size 7.
    for (std::size_t p = 0; p < kMixed.size(); p = engine.nextChar(p))
        forward.push_back(p);
    EXPECT_EQ(forward, (std::vector<std::size_t>{0, 1, 3, 6}));
    EXPECT_EQ(engine.previousChar(6), 3u);
    EXPECT_EQ(engine.previousChar(3), 1u);
    // A position inside a sequence snaps back to its start.
    engine.moveTo(4, false);
    EXPECT_EQ(engine.caret(), 3u);
}

// Deleting removes all of a character's bytes. For example, backspace at 6 drops bytes 3 to 5 (€)
// and leaves the caret at 3.
TEST(EditEngine, DeletesWholeCharacters)
{
    struct Case {
        const char* name;
        std::size_t caret;
        bool backward;
        std::string expected;
        std::size_t caretAfter;
    };
    const Case cases[] = {
        {"backspace after euro", 6, true, "a\xC3\xA9" "b", 3},
        {"backspace after e-acute", 3, true, "a\xE2\x82\xAC" "b", 1},
        {"delete at euro", 3, false, "a\xC3\xA9" "b", 3},
        {"backspace at start", 0, true, kMixed, 0},
        {"delete at end", kMixed.size(), false, kMixed, kMixed.size()},
    };
    for (const Case& c : cases) {
        EditEngine engine = engineWith(kMixed, c.caret);
        const std::size_t at = c.backward ? engine.deleteBackward() : engine.deleteForward();
        EXPECT_EQ(engine.text(), c.expected) << c.name;
        EXPECT_EQ(engine.caret(), c.caretAfter) << c.name;
        // A delete returns npos exactly when nothing was removed: at the start for backspace, at
        // the end for delete.
        EXPECT_EQ(at == EditEngine::npos, engine.text() == kMixed) << c.name;
    }
}

TEST(EditEngine, WordsAreSeparatedByBlanksOnly)
{
    const EditEngine engine = engineWith("ab cd  ef/gh.ij", 0);
    // Only blanks divide words, so a run of blanks counts as one gap. From 3, nextWord skips "cd"
    // and both blanks and lands at 7.
    EXPECT_EQ(engine.nextWord(0), 3u);
    EXPECT_EQ(engine.nextWord(3), 7u);
    EXPECT_EQ(engine.nextWord(7), 15u); // "/" and "." do not end a word
    EXPECT_EQ(engine.previousWord(15), 7u);
    EXPECT_EQ(engine.previousWord(7), 3u);
    // From inside a word, previousWord goes to that word's start.
    EXPECT_EQ(engine.previousWord(4), 3u);
    EXPECT_EQ(engine.previousWord(3), 0u);
    // wordAt gives a half-open byte range, so "ef/gh.ij" is 7 to 15.
    EXPECT_EQ(engine.wordAt(10), (std::pair<std::size_t, std::size_t>{7, 15}));
    EXPECT_EQ(engine.wordAt(1), (std::pair<std::size_t, std::size_t>{0, 2}));
}

// The anchor stays at 2 while the caret moves, so moving the caret to 0 selects 0 to 2.
TEST(EditEngine, ExtendingKeepsTheAnchor)
{
    EditEngine engine = engineWith("abcdef", 2);
    engine.moveTo(4, true);
    EXPECT_EQ(engine.selectedText(), "cd");
    engine.moveTo(0, true); // crosses the anchor
    EXPECT_EQ(engine.selectedText(), "ab");
    EXPECT_EQ(engine.anchor(), 2u);
    engine.moveTo(5, false);
    EXPECT_FALSE(engine.hasSelection());
}

TEST(EditEngine, InsertReplacesSelectionOrOverwrites)
{
    struct Case {
        const char* name;
        std::size_t selFrom, selTo; // caret at selTo
        bool overwrite;
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"insert", 1, 1, false, "X", "aXbcd"},
        {"replace selection", 1, 3, false, "X", "aXd"},
        {"overwrite", 1, 1, true, "X", "aXcd"},
        {"overwrite at end appends", 4, 4, true, "X", "abcdX"},
    };
    for (const Case& c : cases) {
        EditEngine engine = engineWith("abcd", c.selFrom);
        engine.moveTo(c.selTo, true);
        // A selection is replaced whatever the mode. With no selection, overwrite replaces the
        // character at the caret, and at the end there is nothing to replace, so it adds.
        engine.insert(c.typed, c.overwrite);
        EXPECT_EQ(engine.text(), c.expected) << c.name;
    }
    // Overwriting a multibyte character replaces all of its bytes.
    EditEngine engine = engineWith("\xC3\xA9" "b", 0);
    // Overwriting é removes both of its bytes, not just one.
    engine.insert("a", true);
    EXPECT_EQ(engine.text(), "ab");
}

TEST(EditEngine, MaxLengthRemovesTheSelectionButInsertsNothing)
{
    EditEngine engine;
    // The limit counts bytes: "abc" plus "d" reaches 4, so "e" is refused with npos.
    engine.setMaxLength(4);
    engine.setText("abc");
    engine.moveTo(3, false);
    EXPECT_NE(engine.insert("d"), EditEngine::npos);
    EXPECT_EQ(engine.insert("e"), EditEngine::npos);
    EXPECT_EQ(engine.text(), "abcd");
    engine.select(1, 1);
    // select takes a start and a length, so this selects "b". Its removal stands even though "XYZ"
    // would make 6 bytes and is dropped.
    engine.insert("XYZ"); // 4 - 1 + 3 > 4
    EXPECT_EQ(engine.text(), "acd");

    // setText cuts, never inside a sequence.
    engine.setText("ab\xE2\x82\xAC");
    EXPECT_EQ(engine.text(), "ab");
}

TEST(EditEngine, SetTextResetsCaretAndHistory)
{
    EditEngine engine;
    engine.setText("abc");
    engine.moveTo(3, false);
    engine.insert("d");
    // Setting identical text reports no change and keeps the undo history.
    EXPECT_FALSE(engine.setText("abcd")); // unchanged
    EXPECT_TRUE(engine.canUndo());
    EXPECT_TRUE(engine.setText("xy"));
    EXPECT_EQ(engine.caret(), 0u);
    EXPECT_FALSE(engine.hasSelection());
    // A record made for the old text must not be applied to the new one.
    EXPECT_FALSE(engine.canUndo());
    EXPECT_EQ(engine.undo(), EditEngine::npos);
    EXPECT_EQ(engine.text(), "xy");
}

TEST(EditEngine, UndoAndRedoRestoreTextCaretAndSelection)
{
    EditEngine engine = engineWith("hello world", 0);
    // Start 6, length 5: "world".
    engine.select(6, 5);
    engine.insert("there"); // replaces "world"
    engine.moveTo(0, false);
    engine.insert(">");
    EXPECT_EQ(engine.text(), ">hello there");

    // undo returns the position of the edit it reverts: 0 for ">", then 6 for the replacement.
    EXPECT_EQ(engine.undo(), 0u);
    EXPECT_EQ(engine.text(), "hello there");
    EXPECT_EQ(engine.undo(), 6u);
    EXPECT_EQ(engine.text(), "hello world");
    EXPECT_EQ(engine.selectedText(), "world"); // the selection the edit replaced
    EXPECT_FALSE(engine.canUndo());
    EXPECT_EQ(engine.undo(), EditEngine::npos);

    EXPECT_NE(engine.redo(), EditEngine::npos);
    EXPECT_NE(engine.redo(), EditEngine::npos);
    EXPECT_EQ(engine.text(), ">hello there");
    EXPECT_FALSE(engine.canRedo());

    // A new edit after undo drops what could have been redone.
    engine.undo();
    engine.insert("!");
    EXPECT_FALSE(engine.canRedo());
}

TEST(EditEngine, MovingASelection)
{
    struct Case {
        const char* name;
        std::size_t target;
        std::string expected;
        std::size_t caretAfter;
    };
    // "abCDef" with "CD" selected.
    const Case cases[] = {
        {"to the front", 0, "CDabef", 2},
        {"to the end", 6, "abefCD", 6},
        {"into the middle of the rest", 5, "abeCDf", 5},
        {"inside the selection", 3, "abCDef", 3},
    };
    for (const Case& c : cases) {
        EditEngine engine = engineWith("abCDef", 0);
        engine.select(2, 2);
        // The target is an offset in the text before the move, and the caret ends after the moved
        // text. For target 5, removing "CD" leaves "abef" with the target at 3, so "CD" lands
        // there and the caret is at 5. A target inside the selection leaves the text as it was.
        engine.moveSelectionTo(c.target);
        EXPECT_EQ(engine.text(), c.expected) << c.name;
        EXPECT_EQ(engine.caret(), c.caretAfter) << c.name;
        EXPECT_FALSE(engine.hasSelection()) << c.name;
        // One undo puts it all back.
        engine.undo();
        EXPECT_EQ(engine.text(), "abCDef") << c.name;
    }
}
