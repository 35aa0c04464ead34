#pragma once
// The text engine of the self-drawn edit field: one line of UTF-8 text, the caret, the selection and its
// anchor, and the undo and redo stacks. Positions are byte offsets from 0 to size(); a UTF-8 sequence is
// always stepped over, deleted and overwritten whole. No widgets here, so every rule is testable alone.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace edit {

// One edit: what was replaced where, and the caret and selection as they were before it.
struct EditRecord {
    std::size_t caret = 0;
    std::size_t selStart = 0;
    std::size_t selLength = 0;
    std::size_t at = 0; // where the removed text stood and the inserted text stands
    std::string removed;
    std::string inserted;
};

class EditEngine {
public:
    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    std::size_t selStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selLength() const { return caret_ < anchor_ ? anchor_ - caret_ : caret_ - anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    std::string selectedText() const { return text_.substr(selStart(), selLength()); }

    // 0 = no limit; counts bytes, like every position.
    std::size_t maxLength() const { return maxLength_; }
    void setMaxLength(std::size_t value) { maxLength_ = value; }

    // Replaces the whole text (cut to maxLength), caret to 0, no selection, both stacks emptied: their
    // records would describe a text that is gone. False when the text was already this.
    bool setText(std::string_view text);

    // Caret moves. extend keeps the anchor where it is (Shift); otherwise the selection collapses.
    void moveTo(std::size_t position, bool extend);
    void select(std::size_t start, std::size_t length);
    void selectAll() { select(0, text_.size()); }
    void clearSelection() { anchor_ = caret_; }

    // Neighbouring positions, never inside a UTF-8 sequence.
    std::size_t nextChar(std::size_t position) const;
    std::size_t previousChar(std::size_t position) const;
    // The nearest sequence start at or before position.
    std::size_t charStart(std::size_t position) const;
    // Characters (not bytes) in text.
    static std::size_t characterCount(std::string_view text);
    // Words are separated by blanks only.
    std::size_t nextWord(std::size_t position) const;
    std::size_t previousWord(std::size_t position) const;
    // The word around position: [first, second).
    std::pair<std::size_t, std::size_t> wordAt(std::size_t position) const;

    // Edits; each returns the position where the text changed, or npos when it did not.
    static constexpr std::size_t npos = std::string::npos;
    // Typing or pasting: replaces the selection, or with overwrite and no selection the character at the
    // caret. When the result would exceed maxLength only the selection goes.
    std::size_t insert(std::string_view text, bool overwrite = false);
    std::size_t deleteSelection();
    std::size_t deleteBackward();
    std::size_t deleteForward();
    // Moves the selected text to position (counted in the text as it is now). A target inside the
    // selection only clears it.
    std::size_t moveSelectionTo(std::size_t position);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::size_t undo();
    std::size_t redo();

private:
    std::size_t replace(std::size_t at, std::size_t length, std::string_view inserted);
    std::size_t apply(EditRecord record, bool clearsRedo);

    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::size_t maxLength_ = 0;
    std::vector<EditRecord> undo_;
    std::vector<EditRecord> redo_;
};

} // namespace edit
