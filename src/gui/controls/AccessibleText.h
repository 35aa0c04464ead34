#pragma once
// The text a screen reader reads of a control through Qt's text interface: one line of plain text, read
// by character, word, sentence or line. Every piece is cut from the boundaries of the whole text, found
// in one pass that ends at the text's end: Qt's own helpers spin for ever on some queries (a word at the
// text's end, a sentence inside a path), and the window freezes with them.

#include <QAccessible>
#include <QString>

namespace controls {

// A piece of text by its offsets in characters (UTF-16 units): [start, end).
struct TextPiece {
    int start = 0;
    int end = 0;
    bool operator==(const TextPiece&) const = default;
};

enum class PieceSide { Before, At, After };

// The piece of the given kind before, at or after offset (0 to text.size()). At the text's end the last
// piece is "at" it, except for a character, where nothing is; before the first piece and after the last
// lies an empty piece at that end.
TextPiece pieceOf(const QString& text, int offset, QAccessible::TextBoundaryType boundary, PieceSide side);

// Qt's text interface over a text the control gives whole; read only, no selection, the caret at 0.
// An edit field overrides the caret and the selection.
class PlainTextInterface : public QAccessibleTextInterface {
public:
    virtual QString plainText() const = 0;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    int characterCount() const override { return int(plainText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QString piece(int offset, QAccessible::TextBoundaryType boundaryType, PieceSide side, int* startOffset, int* endOffset) const;
};

} // namespace controls
