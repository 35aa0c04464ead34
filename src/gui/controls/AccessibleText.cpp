/*
 * Answers a screen reader's questions about the text of a plain, unformatted control.
 * PlainTextInterface takes the whole string from plainText() on each call and cuts pieces from it.
 * The before, at and after calls all go through piece, which turns Qt's special offsets into real
 * ones. piece then asks pieceOf, which lists the boundaries of the asked kind and picks the span
 * holding the offset, or the span next to it. No state is kept between calls, and the selection is
 * always reported empty.
 */
#include "gui/controls/AccessibleText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace controls {

namespace {

// Every boundary of the kind in text, 0 and text.size() included, ascending.
std::vector<int> boundariesOf(const QString& text, QAccessible::TextBoundaryType boundary)
{
    const int length = int(text.size());
    std::vector<int> found{0};
    const auto add = [&](int position) {
        // Only strictly rising positions within the text are kept, so the final add(length) or a
        // trailing line feed never repeats a bound; for empty text the list stays {0}.
        if (position > found.back() && position <= length)
            found.push_back(position);
    };
    switch (boundary) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const auto kind = boundary == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
                          : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                  : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(kind, text);
        // toNextBoundary answers -1 past the end, and only moves forward: this loop ends.
        for (qsizetype position = finder.toNextBoundary(); position > 0; position = finder.toNextBoundary())
            add(int(position));
        break;
    }
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        // A line starts just after each line feed: "ab\ncd" gives bounds 0, 3, 5.
        for (qsizetype lineFeed = text.indexOf(u'\n'); lineFeed >= 0; lineFeed = text.indexOf(u'\n', lineFeed + 1))
            add(int(lineFeed) + 1);
        break;
    case QAccessible::NoBoundary: break;
    }
    add(length);
    return found;
}

} // namespace

TextPiece pieceOf(const QString& text, int offset, QAccessible::TextBoundaryType boundary, PieceSide side)
{
    const int length = int(text.size());
    offset = std::clamp(offset, 0, length);
    const std::vector<int> bounds = boundariesOf(text, boundary);
    const auto at = [&](int position) -> TextPiece {
        // At or past the end a character piece is empty, but other kinds give the last piece: by
        // word, "ab cd" at offset 5 answers 3 to 5.
        if (position >= length) {
            if (boundary == QAccessible::CharBoundary || bounds.size() < 2)
                return {length, length};
            return {bounds[bounds.size() - 2], length};
        }
        // upper_bound finds the first bound after position; since position < length and length is
        // the last bound, next never reaches end(). With bounds 0, 2, 3, 5, offset 1 gives 0 to 2.
        const auto next = std::upper_bound(bounds.begin(), bounds.end(), position);
        return {*(next - 1), *next};
    };
    const TextPiece here = at(offset);
    switch (side) {
    case PieceSide::At: return here;
    // Before takes the piece holding the character just ahead of this piece's start; After takes
    // the piece starting at this piece's end.
    case PieceSide::Before: return here.start == 0 ? TextPiece{0, 0} : at(here.start - 1);
    case PieceSide::After: return here.end >= length ? TextPiece{length, length} : at(here.end);
    }
    return here;
}

void PlainTextInterface::selection(int, int* startOffset, int* endOffset) const { *startOffset = *endOffset = 0; }

QString PlainTextInterface::text(int startOffset, int endOffset) const
{
    const QString whole = plainText();
    const int length = int(whole.size());
    // A negative or too large end means the end of the text, and the start is then kept between 0
    // and that end.
    if (endOffset < 0 || endOffset > length)
        endOffset = length;
    startOffset = std::clamp(startOffset, 0, endOffset);
    return whole.mid(startOffset, endOffset - startOffset);
}

QString PlainTextInterface::piece(int offset, QAccessible::TextBoundaryType boundaryType, PieceSide side, int* startOffset,
                                  int* endOffset) const
{
    const QString whole = plainText();
    if (offset == -2) // Qt's word for the caret
        offset = cursorPosition();
    else if (offset == -1)
        offset = int(whole.size());
    const TextPiece found = pieceOf(whole, offset, boundaryType, side);
    *startOffset = found.start;
    *endOffset = found.end;
    return whole.mid(found.start, found.end - found.start);
}

QString PlainTextInterface::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    return piece(offset, boundaryType, PieceSide::Before, startOffset, endOffset);
}

QString PlainTextInterface::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    return piece(offset, boundaryType, PieceSide::After, startOffset, endOffset);
}

QString PlainTextInterface::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    return piece(offset, boundaryType, PieceSide::At, startOffset, endOffset);
}

QString PlainTextInterface::attributes(int, int* startOffset, int* endOffset) const
{
    // One run of plain text: the same (no) attributes throughout.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace controls
