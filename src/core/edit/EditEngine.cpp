/*
 * Holds one line of UTF-8 text with a caret, an anchor and undo and redo stacks. Every edit goes
 * through replace, which records the caret, the selection and the replaced span, then passes the
 * record to apply. apply changes the text, collapses the caret after the inserted text and pushes
 * the record; it clears redo for new edits but not for a redo. undo reverses the top record and
 * restores the caret and selection it saved. Cursor helpers step over continuation bytes, so
 * positions land on sequence starts.
 */
#include "core/edit/EditEngine.h"

#include "core/platform/Text.h"

#include <algorithm>
#include <utility>

namespace edit {

namespace {

// A byte of the form 10xxxxxx: in "é" (0xC3 0xA9) only 0xA9 is one.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool isBlank(char c) { return c == ' '; }

} // namespace

bool EditEngine::setText(std::string_view text)
{
    if (text == text_)
        return false;
    // The caret and both stacks are reset even when the cut text turns out unchanged. With
    // maxLength 3, old "abc" and new "abcd", the text stays "abc" and the call returns false.
    const std::string old = std::exchange(text_, std::string(maxLength_ > 0 ? platform::cutUtf8(text, maxLength_) : text));
    caret_ = anchor_ = 0;
    undo_.clear();
    redo_.clear();
    return text_ != old;
}

void EditEngine::moveTo(std::size_t position, bool extend)
{
    caret_ = charStart(position);
    if (!extend)
        anchor_ = caret_;
}

void EditEngine::select(std::size_t start, std::size_t length)
{
    anchor_ = charStart(start);
    // The length is clamped against the text's end, not added blindly: with a 5-byte text, start 3
    // and a huge length, the caret lands at 5.
    caret_ = charStart(length > text_.size() - anchor_ ? text_.size() : anchor_ + length);
}

std::size_t EditEngine::charStart(std::size_t position) const
{
    position = std::min(position, text_.size());
    while (position > 0 && position < text_.size() && isContinuationByte(text_[position]))
        --position;
    return position;
}

std::size_t EditEngine::nextChar(std::size_t position) const
{
    if (position >= text_.size())
        return text_.size();
    ++position;
    while (position < text_.size() && isContinuationByte(text_[position]))
        ++position;
    return position;
}

std::size_t EditEngine::previousChar(std::size_t position) const
{
    if (position == 0)
        return 0;
    // Starts at the byte before the position and walks back to its lead byte: in "aé" (a, C3, A9),
    // previousChar(3) goes 2, then 1.
    position = std::min(position, text_.size()) - 1;
    while (position > 0 && isContinuationByte(text_[position]))
        --position;
    return position;
}

std::size_t EditEngine::characterCount(std::string_view text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::size_t EditEngine::nextWord(std::size_t position) const
{
    const std::size_t end = text_.size();
    position = std::min(position, end);
    // Skips the rest of the current word, then the blanks: in "ab  cd", 0 goes to 2 and then to 4.
    while (position < end && !isBlank(text_[position]))
        ++position;
    while (position < end && isBlank(text_[position]))
        ++position;
    return position;
}

std::size_t EditEngine::previousWord(std::size_t position) const
{
    position = std::min(position, text_.size());
    // Skips blanks before the position, then the word: in "ab  cd", 4 goes to 2 and then to 0.
    while (position > 0 && isBlank(text_[position - 1]))
        --position;
    while (position > 0 && !isBlank(text_[position - 1]))
        --position;
    return position;
}

std::pair<std::size_t, std::size_t> EditEngine::wordAt(std::size_t position) const
{
    // At a blank the result is the word ending there: in "ab cd", position 2 gives {0, 2}.
    std::size_t first = std::min(position, text_.size());
    std::size_t last = first;
    while (first > 0 && !isBlank(text_[first - 1]))
        --first;
    while (last < text_.size() && !isBlank(text_[last]))
        ++last;
    return {first, last};
}

std::size_t EditEngine::insert(std::string_view text, bool overwrite)
{
    std::size_t at = caret_;
    std::size_t length = 0;
    if (hasSelection()) {
        at = selStart();
        length = selLength();
    } else if (overwrite) {
        // At the end of the text nextChar returns size(), so overwrite becomes a plain insert.
        length = nextChar(caret_) - caret_;
    }
    // Over the limit, a selection is still deleted and nothing else happens. With maxLength 5,
    // "abcde", "cd" selected and "xyz" typed: 5 - 2 + 3 = 6 > 5, so the result is "abe".
    if (maxLength_ > 0 && text_.size() - length + text.size() > maxLength_)
        return hasSelection() ? deleteSelection() : npos;
    // An empty insert with nothing to replace leaves no undo record.
    if (text.empty() && length == 0)
        return npos;
    return replace(at, length, text);
}

std::size_t EditEngine::deleteSelection()
{
    if (!hasSelection())
        return npos;
    return replace(selStart(), selLength(), {});
}

std::size_t EditEngine::deleteBackward()
{
    if (hasSelection())
        return deleteSelection();
    if (caret_ == 0)
        return npos;
    const std::size_t from = previousChar(caret_);
    return replace(from, caret_ - from, {});
}

std::size_t EditEngine::deleteForward()
{
    if (hasSelection())
        return deleteSelection();
    if (caret_ >= text_.size())
        return npos;
    return replace(caret_, nextChar(caret_) - caret_, {});
}

std::size_t EditEngine::moveSelectionTo(std::size_t position)
{
    if (!hasSelection())
        return npos;
    position = charStart(position);
    const std::size_t start = selStart();
    const std::size_t end = start + selLength();
    // A target inside the selection, or at either of its ends, only moves the caret there.
    if (position >= start && position <= end) {
        moveTo(position, false);
        return npos;
    }
    // One record over the span the move touches, so a single undo puts the text back.
    const std::string moved = selectedText();
    const std::size_t low = std::min(start, position);
    const std::size_t high = std::max(end, position);
    // Trace: in "abcdef" with "bc" (1..3) moved to 5, low is 1, high is 5 and the replacement is
    // "de"+"bc", giving "adebcf". Moving "de" (3..5) to 1 gives "de"+"bc" over 1..5 as well.
    const std::string rearranged = position < start ? moved + text_.substr(position, start - position)
                                                    : text_.substr(end, position - end) + moved;
    const std::size_t at = replace(low, high - low, rearranged);
    // This overrides apply's caret, which would sit at high, and puts the caret right after the
    // moved text: 5 in the first example above, 1 + 2 = 3 in the second.
    const std::size_t movedEnd = position < start ? position + moved.size() : position;
    caret_ = anchor_ = movedEnd;
    return at;
}

std::size_t EditEngine::replace(std::size_t at, std::size_t length, std::string_view inserted)
{
    EditRecord record;
    record.caret = caret_;
    record.selStart = selStart();
    record.selLength = selLength();
    record.at = at;
    record.removed = text_.substr(at, length);
    record.inserted = std::string(inserted);
    return apply(std::move(record), true);
}

std::size_t EditEngine::apply(EditRecord record, bool clearsRedo)
{
    text_.replace(record.at, record.removed.size(), record.inserted);
    // A redo passes through here too, which puts the caret back where it was after the original
    // edit.
    caret_ = anchor_ = record.at + record.inserted.size();
    const std::size_t at = record.at;
    undo_.push_back(std::move(record));
    if (clearsRedo)
        redo_.clear();
    return at;
}

std::size_t EditEngine::undo()
{
    if (undo_.empty())
        return npos;
    EditRecord record = std::move(undo_.back());
    undo_.pop_back();
    // The inserted span is still at record.at, because any later edits were undone first, in stack
    // order.
    text_.replace(record.at, record.inserted.size(), record.removed);
    caret_ = record.caret;
    // Restores the selection's direction: selStart 2, length 3 and caret 2 give anchor 5, so the
    // caret sits at the start again.
    if (record.selLength == 0)
        anchor_ = caret_;
    else
        anchor_ = record.caret == record.selStart ? record.selStart + record.selLength : record.selStart;
    const std::size_t at = record.at;
    redo_.push_back(std::move(record));
    return at;
}

std::size_t EditEngine::redo()
{
    if (redo_.empty())
        return npos;
    EditRecord record = std::move(redo_.back());
    redo_.pop_back();
    // The rest of the redo stack is kept, so several undone edits can be redone in turn.
    return apply(std::move(record), false);
}

} // namespace edit
