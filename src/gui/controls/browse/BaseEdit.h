#pragma once
// TLMDBaseEdit: the behaviour of the self-drawn edit field: the text engine behind it, keys, mouse,
// clipboard, undo, the context menu, the caret and the change announcement. Drawing and the mapping
// between pixels and positions come from TLMDCustomEdit above it.
// Positions are byte offsets into the UTF-8 text, 0 = before the first character.

#include "core/edit/EditEngine.h"
#include "gui/platform/Colors.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class QMenu;

namespace controls {
class TLMDBaseEdit;

enum CaretStyle { csDefault, csBlock, csUnder, csOver, csBitmap, csUnderBlock };

// The text cursor's settings. BlinkRate is the application's cursor flash time while the field shows
// its caret; the default is that flash time when the field is created.
class TLMDCaret {
public:
    explicit TLMDCaret(TLMDBaseEdit& owner);

    int BlinkRate() const { return blinkRate_; }
    void SetBlinkRate(int value);
    CaretStyle Style() const { return style_; }
    void SetStyle(CaretStyle value);
    int Width() const { return width_; }
    void SetWidth(int value);
    int Height() const { return height_; }
    void SetHeight(int value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value) { imageIndex_ = value; }
    int ListIndex() const { return listIndex_; }
    void SetListIndex(int value) { listIndex_ = value; }

private:
    TLMDBaseEdit& owner_;
    int blinkRate_;
    CaretStyle style_ = csDefault;
    int width_ = 2;
    int height_ = 10;
    int imageIndex_ = 0;
    int listIndex_ = 0;
};

enum BevelMode { bmCustom, bmStandard, bmEdge, bmWindows };

// The frame around the field.
class TLMDBevel {
public:
    explicit TLMDBevel(QWidget& owner) : owner_(owner) {}

    BevelMode Mode() const { return mode_; }
    void SetMode(BevelMode value);
    // Pixels the frame takes on each side.
    int FrameWidth() const;

private:
    QWidget& owner_;
    BevelMode mode_ = bmWindows;
};

class TLMDBaseEdit : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    explicit TLMDBaseEdit(QWidget* parent = nullptr);
    ~TLMDBaseEdit() override;

    const std::string& GetText() const { return engine_.text(); }
    // Nothing happens for the text the field already has; otherwise caret to the start, no selection,
    // and the change is announced.
    void SetText(std::string_view text);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    int MaxLength() const { return int(engine_.maxLength()); }
    void SetMaxLength(int value) { engine_.setMaxLength(value > 0 ? std::size_t(value) : 0); }
    platform::ColorCode Color() const { return color_; }
    void SetColor(platform::ColorCode value);
    platform::ColorCode HighlightBack() const { return highlightBack_; }
    void SetHighlightBack(platform::ColorCode value);
    platform::ColorCode HighlightText() const { return highlightText_; }
    void SetHighlightText(platform::ColorCode value);
    TLMDCaret& Caret() { return caret_; }
    const TLMDCaret& Caret() const { return caret_; }
    TLMDBevel& Bevel() { return bevel_; }
    const TLMDBevel& Bevel() const { return bevel_; }
    // A menu of the application's own for right clicks; nullptr builds the field's menu on the spot.
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // Insert or overwrite: one state for every field of the program, toggled by the Insert key.
    static bool InsertMode();
    static void SetInsertMode(bool insert);

    std::size_t CaretPos() const { return engine_.caret(); }
    std::size_t SelStart() const { return engine_.selStart(); }
    std::size_t SelLength() const { return engine_.selLength(); }
    std::string SelText() const { return engine_.selectedText(); }
    void SetSelection(std::size_t start, std::size_t length);
    void SelectAll();
    void ClearSelection();
    bool SelectionHidden() const { return selectionHidden_; }

    // Edits as the user makes them: refused while read-only; each announces its change.
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void DeleteSelection();
    bool CanUndo() const { return engine_.canUndo(); }
    bool CanRedo() const { return engine_.canRedo(); }
    void Undo();
    void Redo();

    // No announcements while an update is open.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    // The menu a right click shows when no PopupMenu is set, enabled for the field's state now.
    std::unique_ptr<QMenu> CreateContextMenu();

    bool CaretShown() const { return caretShown_; }

    std::function<void(QObject* sender)> OnChange;
    // position: the byte offset where the text changed.
    std::function<void(QObject* sender, std::size_t position)> OnTextChangedAt;
    // The user is done with the text: the focus left the field (not for its own context menu), or
    // Enter was pressed; the browse edit adds a folder chosen with its button.
    std::function<void(QObject* sender)> OnCommit;

protected:
    const edit::EditEngine& Engine() const { return engine_; }
    // The field's geometry, from the drawing level: the position nearest to x, and the x of a position.
    virtual std::size_t PositionAt(int x) const = 0;
    virtual int PositionX(std::size_t position) const = 0;
    // Keeps the caret inside the text area.
    virtual void ScrollToCaret() = 0;
    // Typed characters before they go in (case conversion).
    virtual std::string PrepareTyped(std::string_view text) const { return std::string(text); }
    // Text that may not leave the field through the clipboard (a password).
    virtual bool ConcealsText() const { return false; }
    // After any change of text, before the announcement.
    virtual void ChangedText(std::size_t position);
    void CommitText();
    bool CaretVisibleNow() const { return caretShown_ && caretOn_; }
    void SetSelectionHidden(bool hidden);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TLMDCaret;
    enum class MouseMode { None, Selecting, Moving };

    bool isOwnKey(const QKeyEvent& event) const;
    void typeText(const QString& text);
    void moveCaret(std::size_t position, bool extend);
    void finishEdit(std::size_t changedAt);
    void showCaret();
    void hideCaret();
    void caretSettingsChanged();
    void dragTimerTick();
    bool isInsideSelection(int x) const;
    // Tells screen readers what changed since they were last told: the text, the caret, the selection.
    void announceToReaders();
    int characterOffset(std::size_t byteOffset) const;

    edit::EditEngine engine_;
    TLMDCaret caret_;
    TLMDBevel bevel_;
    bool readOnly_ = false;
    platform::ColorCode color_ = platform::clWhite;
    platform::ColorCode highlightBack_ = platform::clHighlight;
    platform::ColorCode highlightText_ = platform::clHighlightText;
    QMenu* popupMenu_ = nullptr;
    int updateCount_ = 0;
    bool selectionHidden_ = false;

    bool caretShown_ = false;
    bool caretOn_ = false;
    int savedFlashTime_ = 0;
    QTimer blinkTimer_;

    // What screen readers were last told, in characters.
    QString toldText_;
    int toldCaret_ = 0;
    std::pair<int, int> toldSelection_{0, 0};

    MouseMode mouseMode_ = MouseMode::None;
    int lastMouseX_ = 0;
    QTimer dragTimer_;
};

} // namespace controls
