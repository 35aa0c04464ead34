/*
 * Drives the edit field's behaviour through an EditEngine, which holds the UTF-8 text, caret,
 * selection and undo. Key, input-method, mouse and menu events become engine calls. Each edit's
 * result goes through finishEdit: if nothing changed it only refreshes; otherwise it hands the
 * changed byte offset to ChangedText, which scrolls, repaints, informs screen readers and calls
 * OnTextChangedAt and OnChange. While the caret is shown, the field sets the application's cursor
 * flash time to its own rate and toggles the caret on a timer; it restores the flash time when the
 * caret is hidden. A second timer keeps extending a mouse selection while the button is held.
 */
#include "gui/controls/browse/BaseEdit.h"

#include "core/platform/Text.h"
#include "gui/controls/Accessibility.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

using platform::qs;
using platform::ss;

namespace controls {

namespace {

// One file-wide flag, shared by every field, starting in insert mode.
bool insertMode = true;

constexpr int kDragScrollInterval = 200;

// A single-line field keeps pasted text up to its first line break.
std::string firstLine(const QString& text)
{
    // find_first_of returns npos when there is no line break, and substr with npos keeps
    // everything; "a\r\nb" gives "a".
    std::string line = ss(text);
    return line.substr(0, line.find_first_of("\r\n"));
}

} // namespace

// The blink rate starts as the application's flash time at the moment the field is built.
TLMDCaret::TLMDCaret(TLMDBaseEdit& owner) : owner_(owner), blinkRate_(QApplication::cursorFlashTime()) {}

void TLMDCaret::SetBlinkRate(int value)
{
    if (value == blinkRate_)
        return;
    blinkRate_ = value;
    // Lets a shown caret restart its blink timer at the new rate at once.
    owner_.caretSettingsChanged();
}

void TLMDCaret::SetStyle(CaretStyle value)
{
    style_ = value;
    owner_.caretSettingsChanged();
}

void TLMDCaret::SetWidth(int value)
{
    width_ = value;
    owner_.caretSettingsChanged();
}

void TLMDCaret::SetHeight(int value)
{
    height_ = value;
    owner_.caretSettingsChanged();
}

void TLMDBevel::SetMode(BevelMode value)
{
    if (value == mode_)
        return;
    mode_ = value;
    owner_.update();
}

// Frame pixels per side: none for custom, 1 for standard, 2 for edge and windows; any other value
// gives 0.
int TLMDBevel::FrameWidth() const
{
    switch (mode_) {
    case bmCustom: return 0;
    case bmStandard: return 1;
    case bmEdge:
    case bmWindows: return 2;
    }
    return 0;
}

TLMDBaseEdit::TLMDBaseEdit(QWidget* parent) : QWidget(parent), caret_(*this), bevel_(*this)
{
    // The field paints every pixel itself, so Qt need not erase the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // Each tick flips the caret between drawn and hidden; caretSettingsChanged sets the interval.
    blinkTimer_.callOnTimeout(this, [this] {
        caretOn_ = !caretOn_;
        update();
    });
    dragTimer_.setInterval(kDragScrollInterval);
    dragTimer_.callOnTimeout(this, [this] { dragTimerTick(); });
}

// Hiding the caret puts back the application flash time the field replaced.
TLMDBaseEdit::~TLMDBaseEdit() { hideCaret(); }

bool TLMDBaseEdit::InsertMode() { return insertMode; }

void TLMDBaseEdit::SetInsertMode(bool insert) { insertMode = insert; }

void TLMDBaseEdit::SetText(std::string_view text)
{
    // A false result means the text was unchanged, and then nothing is announced.
    if (!engine_.setText(text))
        return;
    ChangedText(0);
}

void TLMDBaseEdit::SetColor(platform::ColorCode value)
{
    if (value == color_)
        return;
    color_ = value;
    update();
}

void TLMDBaseEdit::SetHighlightBack(platform::ColorCode value)
{
    if (value == highlightBack_)
        return;
    highlightBack_ = value;
    update();
}

void TLMDBaseEdit::SetHighlightText(platform::ColorCode value)
{
    if (value == highlightText_)
        return;
    highlightText_ = value;
    update();
}

void TLMDBaseEdit::SetSelection(std::size_t start, std::size_t length)
{
    engine_.select(start, length);
    ScrollToCaret();
    update();
    announceToReaders();
}

void TLMDBaseEdit::SelectAll() { SetSelection(0, GetText().size()); }

void TLMDBaseEdit::ClearSelection()
{
    engine_.clearSelection();
    update();
    announceToReaders();
}

void TLMDBaseEdit::SetSelectionHidden(bool hidden)
{
    if (hidden == selectionHidden_)
        return;
    selectionHidden_ = hidden;
    update();
}

void TLMDBaseEdit::CutToClipboard()
{
    // The copy comes before the deletion while the selected text still exists; a concealing field
    // refuses both steps.
    if (readOnly_ || !engine_.hasSelection() || ConcealsText())
        return;
    CopyToClipboard();
    finishEdit(engine_.deleteSelection());
}

void TLMDBaseEdit::CopyToClipboard()
{
    if (!engine_.hasSelection() || ConcealsText())
        return;
    QGuiApplication::clipboard()->setText(qs(engine_.selectedText()));
}

void TLMDBaseEdit::PasteFromClipboard()
{
    if (readOnly_)
        return;
    const std::string text = firstLine(QGuiApplication::clipboard()->text());
    if (text.empty())
        return;
    finishEdit(engine_.insert(text));
}

void TLMDBaseEdit::DeleteSelection()
{
    if (readOnly_)
        return;
    finishEdit(engine_.deleteSelection());
}

void TLMDBaseEdit::Undo()
{
    if (readOnly_)
        return;
    finishEdit(engine_.undo());
}

void TLMDBaseEdit::Redo()
{
    if (readOnly_)
        return;
    finishEdit(engine_.redo());
}

// Never goes below zero. Edits made during the update stay unannounced, because ChangedText
// skipped the callbacks then; only a repaint follows.
void TLMDBaseEdit::EndUpdate()
{
    if (updateCount_ > 0)
        --updateCount_;
    update();
}

std::unique_ptr<QMenu> TLMDBaseEdit::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const bool selection = engine_.hasSelection();
    // Each action's enabled state is fixed when the menu is built; triggering it calls the member
    // function on this field.
    const auto add = [&](const char* text, bool enabled, void (TLMDBaseEdit::*command)()) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    };
    add("&Undo", CanUndo() && !readOnly_, &TLMDBaseEdit::Undo);
    menu->addSeparator();
    add("&Cut", selection && !readOnly_, &TLMDBaseEdit::CutToClipboard);
    add("&Copy", selection, &TLMDBaseEdit::CopyToClipboard);
    add("&Insert", !readOnly_ && !QGuiApplication::clipboard()->text().isEmpty(), &TLMDBaseEdit::PasteFromClipboard);
    add("&Delete", selection && !readOnly_, &TLMDBaseEdit::DeleteSelection);
    menu->addSeparator();
    add("Select all", !GetText().empty(), &TLMDBaseEdit::SelectAll);
    return menu;
}

// Scrolling, repainting and screen-reader updates happen even inside an open update; only the two
// callbacks wait.
void TLMDBaseEdit::ChangedText(std::size_t position)
{
    ScrollToCaret();
    update();
    announceToReaders();
    if (updateCount_ > 0)
        return;
    if (OnTextChangedAt)
        OnTextChangedAt(this, position);
    if (OnChange)
        OnChange(this);
}

void TLMDBaseEdit::finishEdit(std::size_t changedAt)
{
    // The engine returns npos for an edit that changed no text.
    if (changedAt == edit::EditEngine::npos) {
        ScrollToCaret();
        update();
        announceToReaders(); // an edit that changed nothing may still have moved the caret
        return;
    }
    // A caret that is shown is drawn at once after the edit; a hidden caret stays off.
    caretOn_ = caretShown_;
    ChangedText(changedAt);
}

void TLMDBaseEdit::moveCaret(std::size_t position, bool extend)
{
    engine_.moveTo(position, extend);
    caretOn_ = caretShown_; // a moved caret shows at once instead of waiting for the next blink
    // Restarting the timer gives the freshly drawn caret a full interval before its next toggle.
    if (blinkTimer_.isActive())
        blinkTimer_.start();
    ScrollToCaret();
    update();
    announceToReaders();
}

void TLMDBaseEdit::typeText(const QString& text)
{
    if (readOnly_)
        return;
    for (const QChar c : text) {
        // One control character rejects the whole text: "ab\t" inserts nothing.
        if (c.unicode() < 32 || c.unicode() == 127)
            return; // Enter, Tab, Esc and Ctrl+letter insert nothing
    }
    // Overwrite applies only without a selection; typing over a selection replaces it.
    const bool overwrite = !insertMode && !engine_.hasSelection();
    finishEdit(engine_.insert(PrepareTyped(ss(text)), overwrite));
}

int TLMDBaseEdit::characterOffset(std::size_t byteOffset) const
{
    // Screen readers and input methods count in characters: this is the QString length of the text
    // before byteOffset.
    return int(qs(std::string_view(GetText()).substr(0, byteOffset)).size());
}

void TLMDBaseEdit::announceToReaders()
{
    const QString text = qs(GetText());
    if (text != toldText_) {
        // The changed middle: what the old and the new text share at both ends stayed.
        const qsizetype shorter = std::min(text.size(), toldText_.size());
        qsizetype head = 0;
        // Example: old "abcd", new "abXd": head stops at 2; tail counts the shared "d" and stops
        // at "c"/"X", giving 1. Reported: "c" replaced by "X" at 2. Limiting tail to shorter -
        // head keeps the ends from overlapping: "aa" to "aaa" gives head 2, tail 0, insertion "a"
        // at 2.
        while (head < shorter && text[head] == toldText_[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && text[text.size() - 1 - tail] == toldText_[toldText_.size() - 1 - tail])
            ++tail;
        announceTextChange(this, int(head), toldText_.mid(head, toldText_.size() - head - tail), text.mid(head, text.size() - head - tail));
        toldText_ = text;
    }
    if (const int caret = characterOffset(engine_.caret()); caret != toldCaret_) {
        toldCaret_ = caret;
        announceCaretMove(this, caret);
    }
    // No selection is one state wherever the caret is.
    const std::pair<int, int> selection = engine_.hasSelection()
                                              ? std::pair{characterOffset(engine_.selStart()), characterOffset(engine_.selStart() + engine_.selLength())}
                                              : std::pair{0, 0};
    if (selection != toldSelection_) {
        toldSelection_ = selection;
        announceSelectionChange(this, selection.first, selection.second);
    }
}

bool TLMDBaseEdit::event(QEvent* event)
{
    // Keys the field acts on reach it before any window shortcut on the same key (Del, Ctrl+A, ...).
    if (event->type() == QEvent::ShortcutOverride && isOwnKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return base::event(event);
}

bool TLMDBaseEdit::isOwnKey(const QKeyEvent& event) const
{
    // Shift and keypad are ignored, so Shift+Home and shifted letters count as the plain key.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    // These keys belong to the field with or without Ctrl, but not with Alt or Meta.
    case Qt::Key_Insert: return (modifiers & ~Qt::ControlModifier) == 0;
    case Qt::Key_Escape: return engine_.hasSelection();
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
        if (modifiers == Qt::ControlModifier)
            return true;
        break;
    default: break;
    }
    // Plain printable keys, Shift included, are typing.
    return modifiers == Qt::NoModifier && !event.text().isEmpty() && event.text().front().unicode() >= 32;
}

void TLMDBaseEdit::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Taken before the switch, as the origin for the word and character moves.
    const std::size_t caret = engine_.caret();
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (!readOnly_)
            finishEdit(engine_.deleteBackward());
        break;
    case Qt::Key_Delete:
        if (shift)
            CutToClipboard();
        else if (!readOnly_ && !GetText().empty())
            finishEdit(engine_.deleteForward());
        break;
    case Qt::Key_Escape:
        if (!engine_.hasSelection()) {
            event->ignore(); // a dialog closes on Esc when there is nothing to clear
            return;
        }
        ClearSelection();
        break;
    case Qt::Key_Home: moveCaret(0, shift); break;
    case Qt::Key_End: moveCaret(GetText().size(), shift); break;
    case Qt::Key_Left: moveCaret(ctrl ? engine_.previousWord(caret) : engine_.previousChar(caret), shift); break;
    case Qt::Key_Right: moveCaret(ctrl ? engine_.nextWord(caret) : engine_.nextChar(caret), shift); break;
    case Qt::Key_Insert:
        // Shift+Insert pastes and Ctrl+Insert copies; plain Insert toggles the mode for every
        // field.
        if (shift)
            PasteFromClipboard();
        else if (ctrl)
            CopyToClipboard();
        else
            insertMode = !insertMode;
        break;
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
        if (ctrl) {
            switch (event->key()) {
            case Qt::Key_A: SelectAll(); break;
            case Qt::Key_C: CopyToClipboard(); break;
            case Qt::Key_V: PasteFromClipboard(); break;
            default: CutToClipboard(); break;
            }
            break;
        }
        // A, C, V or X without Ctrl is typed like any other letter.
        [[fallthrough]];
    default:
        // Enter commits and is then ignored below, so a dialog still sees it.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            CommitText();
        if (ctrl || event->text().isEmpty() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Not ours: Enter reaches a dialog's default button, shortcuts reach the window.
            event->ignore();
            return;
        }
        typeText(event->text());
        break;
    }
    event->accept();
}

void TLMDBaseEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Text composed with an input method (Japanese names) arrives as a whole when it is committed.
    if (!event->commitString().isEmpty())
        typeText(event->commitString());
    event->accept();
}

QVariant TLMDBaseEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return !readOnly_;
    // A one-pixel-wide, full-height rectangle at the caret's x, where the input method places its
    // window.
    case Qt::ImCursorRectangle: return QRect(PositionX(engine_.caret()), 0, 1, height());
    case Qt::ImCursorPosition: return characterOffset(engine_.caret());
    case Qt::ImSurroundingText: return platform::qs(GetText());
    default: return base::inputMethodQuery(query);
    }
}

bool TLMDBaseEdit::isInsideSelection(int x) const
{
    if (!engine_.hasSelection())
        return false;
    // Half-open: the x of the selection's end is already outside it.
    return x >= PositionX(engine_.selStart()) && x < PositionX(engine_.selStart() + engine_.selLength());
}

void TLMDBaseEdit::mousePressEvent(QMouseEvent* event)
{
    base::mousePressEvent(event);
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const int x = qRound(event->position().x());
    lastMouseX_ = x;
    // A press inside the selection, without Shift, on an editable field starts a move instead: the
    // caret stays, and the drop happens on release.
    if (!readOnly_ && !(event->modifiers() & Qt::ShiftModifier) && isInsideSelection(x)) {
        mouseMode_ = MouseMode::Moving;
        QApplication::setOverrideCursor(Qt::DragMoveCursor);
        return;
    }
    mouseMode_ = MouseMode::Selecting;
    moveCaret(PositionAt(x), event->modifiers() & Qt::ShiftModifier);
    // The timer keeps moving the caret while the button is held, even when the mouse does not
    // move.
    dragTimer_.start();
}

void TLMDBaseEdit::mouseMoveEvent(QMouseEvent* event)
{
    base::mouseMoveEvent(event);
    lastMouseX_ = qRound(event->position().x());
    // Only a plain left-button drag extends the selection.
    if (mouseMode_ == MouseMode::Selecting && event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        moveCaret(PositionAt(lastMouseX_), true);
}

void TLMDBaseEdit::dragTimerTick()
{
    if (mouseMode_ != MouseMode::Selecting) {
        dragTimer_.stop();
        return;
    }
    // Past the ends of the text area the position lies outside the view, so each tick scrolls further.
    moveCaret(PositionAt(lastMouseX_), engine_.hasSelection());
}

void TLMDBaseEdit::mouseReleaseEvent(QMouseEvent* event)
{
    base::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    dragTimer_.stop();
    // Ends the mouse action here, whatever it was, and keeps the old mode to decide what the
    // release means.
    const MouseMode mode = std::exchange(mouseMode_, MouseMode::None);
    if (mode != MouseMode::Moving)
        return;
    // Pairs with the override cursor set on the press that started the move.
    QApplication::restoreOverrideCursor();
    finishEdit(engine_.moveSelectionTo(PositionAt(qRound(event->position().x()))));
}

void TLMDBaseEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not the base handler: it would treat the second click as a fresh press.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const auto [first, last] = engine_.wordAt(PositionAt(qRound(event->position().x())));
    // Ending selection mode keeps the drag timer and later moves from changing the word selection.
    mouseMode_ = MouseMode::None;
    dragTimer_.stop();
    SetSelection(first, last - first);
}

void TLMDBaseEdit::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // The application's menu opens without waiting; the field's own menu runs modally and is
    // destroyed when exec returns, after its action has run.
    if (popupMenu_) {
        popupMenu_->popup(event->globalPos());
        return;
    }
    const auto menu = CreateContextMenu();
    menu->exec(event->globalPos());
}

void TLMDBaseEdit::focusInEvent(QFocusEvent* event)
{
    base::focusInEvent(event);
    // A focused field shows its selection again.
    SetSelectionHidden(false);
    showCaret();
}

void TLMDBaseEdit::focusOutEvent(QFocusEvent* event)
{
    base::focusOutEvent(event);
    hideCaret();
    // The field's own context menu takes the focus for a moment; the user is still at work then.
    if (event->reason() != Qt::PopupFocusReason)
        CommitText();
}

void TLMDBaseEdit::CommitText()
{
    if (OnCommit)
        OnCommit(this);
}

void TLMDBaseEdit::showCaret()
{
    // Without this guard, a second call would save the field's own rate in place of the
    // application's.
    if (caretShown_)
        return;
    // The flash time is application-wide: keep the one in force and put it back when the caret goes.
    savedFlashTime_ = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(caret_.BlinkRate());
    caretShown_ = true;
    caretSettingsChanged();
}

void TLMDBaseEdit::hideCaret()
{
    if (!caretShown_)
        return;
    caretShown_ = false;
    caretOn_ = false;
    blinkTimer_.stop();
    QApplication::setCursorFlashTime(savedFlashTime_);
    update();
}

void TLMDBaseEdit::caretSettingsChanged()
{
    if (caretShown_) {
        QApplication::setCursorFlashTime(caret_.BlinkRate());
        caretOn_ = true;
        // A flash time is a whole on-and-off cycle; 0 or less keeps the caret on.
        if (caret_.BlinkRate() > 0)
            blinkTimer_.start(std::max(1, caret_.BlinkRate() / 2));
        else
            blinkTimer_.stop();
    }
    update();
}

} // namespace controls
