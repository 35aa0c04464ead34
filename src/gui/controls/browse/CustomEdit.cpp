/*
 * Draws and drives a single-line edit field with a row of buttons at its right end. Layout starts
 * from PaintRect: it insets the frame and takes the buttons' total width plus one pixel off the
 * right. TextRect sits one pixel inside that, and ButtonRect lays the buttons out left to right
 * past it. Text positions are UTF-8 byte offsets that displayText turns into pixels, so the
 * password mask and scroll_ shape caret placement, hit testing and painting alike. hotButton_ and
 * pressedButton_ follow the pointer between mouse events, and a button's OnClick runs only through
 * ClickButton.
 */
#include "gui/controls/browse/CustomEdit.h"

#include "gui/controls/Panel.h"

#include "core/platform/Text.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using platform::qs;
using platform::toQColor;

namespace controls {

namespace {

// The 13 x 14 folder picture: a tab above a body, outlined.
void drawFolderGlyph(QPainter& painter, const QPoint& topLeft, bool enabled)
{
    const QColor outline = enabled ? QColor(128, 128, 0) : QColor(128, 128, 128);
    const QColor fill = enabled ? QColor(255, 255, 128) : QColor(212, 208, 200);
    const int x = topLeft.x();
    const int y = topLeft.y();
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawRect(x, y + 2, 5, 2);  // the tab, 6 x 3
    painter.drawRect(x, y + 4, 12, 9); // the body, 13 x 10
    painter.fillRect(QRect(x + 1, y + 5, 11, 1), QColor(255, 255, 224));
}

} // namespace

// Each button is held by pointer, so the returned reference stays valid when later Add calls grow
// the vector.
TLMDSpecialButton& TLMDSpecialButtons::Add()
{
    buttons_.push_back(std::make_unique<TLMDSpecialButton>());
    return *buttons_.back();
}

int TLMDSpecialButtons::totalWidth() const
{
    int total = 0;
    for (const auto& button : buttons_)
        total += button->Width();
    return total;
}

TLMDCustomEdit::TLMDCustomEdit(QWidget* parent) : TLMDBaseEdit(parent)
{
    // Mouse tracking delivers moves without a pressed button, which mouseMoveEvent needs to update
    // hotButton_.
    setMouseTracking(true); // the button under the pointer is drawn raised
    resize(121, 21);
}

void TLMDCustomEdit::SetPasswordChar(char32_t value)
{
    // The mask changes every text width, so the scroll is recomputed before the repaint.
    if (value == passwordChar_)
        return;
    passwordChar_ = value;
    ScrollToCaret();
    update();
}

QRect TLMDCustomEdit::PaintRect() const
{
    const int frame = Bevel().FrameWidth();
    QRect area = rect().adjusted(frame, frame, -frame, -frame);
    // Example: width 121 with a 2-pixel frame gives an area 117 wide at x 2; one 18-pixel button
    // leaves 117 - 19 = 98.
    if (buttons_.Count() > 0)
        area.setWidth(area.width() - (buttons_.totalWidth() + 1));
    return area;
}

QRect TLMDCustomEdit::TextRect() const { return PaintRect().adjusted(1, 1, -1, -1); }

QRect TLMDCustomEdit::ButtonRect(int index) const
{
    const QRect paint = PaintRect();
    // Buttons start one pixel past the paint area. In the example above that is 2 + 98 + 1 = 101,
    // so the button spans x 101 to 118, the frame's inner edge.
    int left = paint.left() + paint.width() + 1;
    for (int i = 0; i < index; ++i)
        left += buttons_[i].Width();
    return QRect(left, paint.top(), buttons_[index].Width(), paint.height());
}

int TLMDCustomEdit::buttonAt(const QPoint& point) const
{
    for (int i = 0; i < buttons_.Count(); ++i) {
        if (ButtonRect(i).contains(point))
            return i;
    }
    // -1 means the point is over no button, which is also the "none" value of hotButton_ and
    // pressedButton_.
    return -1;
}

QString TLMDCustomEdit::displayText(std::size_t bytes) const
{
    const std::string& text = GetText();
    // bytes is a UTF-8 byte offset into the text, clamped so an offset past the end measures the
    // whole text.
    bytes = std::min(bytes, text.size());
    if (passwordChar_ == 0)
        return qs(std::string_view(text).substr(0, bytes));
    // The mask repeats once per character, not per byte: "é" is 2 bytes but shows as one password
    // character, so caret positions match what is drawn.
    const auto characters = qsizetype(edit::EditEngine::characterCount(std::string_view(text).substr(0, bytes)));
    return QString::fromUcs4(&passwordChar_, 1).repeated(characters);
}

int TLMDCustomEdit::textWidth(std::size_t bytes) const { return QFontMetrics(font()).horizontalAdvance(displayText(bytes)); }

// Screen x of a byte position: the text's left edge, less the scroll, plus the width of the text
// before it.
int TLMDCustomEdit::PositionX(std::size_t position) const { return TextRect().left() - scroll_ + textWidth(position); }

std::size_t TLMDCustomEdit::PositionAt(int x) const
{
    const edit::EditEngine& engine = Engine();
    std::size_t position = 0;
    int left = PositionX(0);
    // Steps one character at a time and returns the boundary nearest x. Example: a character
    // spanning x 10 to 18 has its midpoint at 14, so x = 13 lands before it and x = 15 after it.
    // Past the last character the result is the text's size.
    while (position < engine.text().size()) {
        const std::size_t next = engine.nextChar(position);
        const int right = PositionX(next);
        if (x < (left + right) / 2)
            return position;
        position = next;
        left = right;
    }
    return position;
}

void TLMDCustomEdit::ScrollToCaret()
{
    const int areaWidth = TextRect().width();
    const int caretX = textWidth(CaretPos());
    const int caretWidth = 1;
    // Only moves the scroll as far as needed. Example: area 96 wide, caret at 120, scroll 0 gives
    // 120 + 1 - 96 = 25, which puts the one-pixel caret at the right edge.
    if (caretX < scroll_)
        scroll_ = caretX;
    else if (caretX + caretWidth > scroll_ + areaWidth)
        scroll_ = caretX + caretWidth - areaWidth;
    // No blank room after the end of the text once it has become shorter.
    const int maxScroll = std::max(0, textWidth(GetText().size()) + caretWidth - areaWidth);
    scroll_ = std::clamp(scroll_, 0, maxScroll);
}

std::string TLMDCustomEdit::PrepareTyped(std::string_view text) const
{
    // Case is converted through QString so that letters beyond ASCII change case too.
    switch (charCase_) {
    case ecUpperCase: return platform::ss(qs(text).toUpper());
    case ecLowerCase: return platform::ss(qs(text).toLower());
    case ecNormal: break;
    }
    return std::string(text);
}

void TLMDCustomEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter);
}

void TLMDCustomEdit::Paint(QPainter& painter) const
{
    // Order matters: the caret is XOR-drawn over text already painted, and the buttons go last
    // into the space PaintRect left for them.
    painter.fillRect(rect(), toQColor(Color()));
    drawFrame(painter);
    drawText(painter);
    drawCaret(painter);
    for (int i = 0; i < buttons_.Count(); ++i)
        drawButton(painter, i);
}

void TLMDCustomEdit::drawFrame(QPainter& painter) const
{
    // drawEdgeFrame returns the rectangle inside the ring it drew, so the two-ring styles nest
    // their second ring inside the first. bmCustom draws no frame.
    switch (Bevel().Mode()) {
    case bmCustom: break;
    case bmStandard: drawEdgeFrame(painter, rect(), platform::clBtnShadow, platform::clBtnShadow); break;
    case bmEdge: {
        const QRect inner = drawEdgeFrame(painter, rect(), platform::cl3DLight, platform::cl3DDkShadow);
        drawEdgeFrame(painter, inner, platform::clBtnHighlight, platform::clBtnShadow);
        break;
    }
    case bmWindows: { // the sunken edit frame
        const QRect inner = drawEdgeFrame(painter, rect(), platform::clBtnShadow, platform::clBtnHighlight);
        drawEdgeFrame(painter, inner, platform::cl3DDkShadow, platform::cl3DLight);
        break;
    }
    }
}

void TLMDCustomEdit::drawText(QPainter& painter) const
{
    const QRect area = TextRect();
    const QFontMetrics metrics(font());
    const QPoint origin(area.left() - scroll_, area.top() + metrics.ascent());
    const QString text = displayText(GetText().size());
    painter.save();
    painter.setClipRect(area);
    painter.setFont(font());
    painter.setPen(isEnabled() ? palette().color(QPalette::Text) : toQColor(platform::clGrayText));
    painter.drawText(origin, text);
    // The text is drawn twice. The second pass, in the highlight colour, is clipped to the
    // selection band, which is itself cut to the text area so a scrolled selection stays inside
    // it.
    if (SelLength() > 0 && !SelectionHidden()) {
        const int left = PositionX(SelStart());
        const QRect selection = QRect(left, area.top(), PositionX(SelStart() + SelLength()) - left, metrics.height()) & area;
        painter.fillRect(selection, toQColor(HighlightBack()));
        painter.setClipRect(selection);
        painter.setPen(toQColor(HighlightText()));
        painter.drawText(origin, text);
    }
    painter.restore();
}

void TLMDCustomEdit::drawCaret(QPainter& painter) const
{
    if (!CaretVisibleNow())
        return;
    const QRect area = TextRect();
    const int rowHeight = QFontMetrics(font()).height();
    const int x = PositionX(CaretPos());
    const std::size_t next = Engine().nextChar(CaretPos());
    const TLMDCaret& caret = Caret();
    // Wide styles cover the whole character under the caret, but never less than the caret's own
    // width. At the end of the text nextChar does not advance, so only caret.Width() counts.
    const int wide = std::max(caret.Width(), next > CaretPos() ? PositionX(next) - x : 0);
    QRect shape;
    switch (caret.Style()) {
    case csBlock: shape = QRect(x, area.top(), wide, rowHeight); break;
    case csUnder: shape = QRect(x, area.top() + rowHeight - 2, wide, 2); break;
    case csOver: shape = QRect(x, area.top(), wide, 2); break;
    case csUnderBlock: shape = QRect(x, area.top() + rowHeight / 2, wide, rowHeight - rowHeight / 2); break;
    case csDefault:
    case csBitmap: shape = QRect(x, area.top(), 1, rowHeight); break;
    }
    painter.save();
    painter.setClipRect(area);
    // Inverted like a system caret, so it shows on the selection too.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(shape, Qt::white);
    painter.restore();
}

void TLMDCustomEdit::drawButton(QPainter& painter, int index) const
{
    const QRect box = ButtonRect(index);
    const TLMDSpecialButton& button = buttons_[index];
    // A button looks pressed only while the pointer is still over it. Dragging off leaves it flat
    // until the pointer comes back.
    const bool pressed = pressedButton_ == index && hotButton_ == index;
    painter.fillRect(box, toQColor(platform::clBtnFace));
    if (pressed)
        drawEdgeFrame(painter, box, platform::clBtnShadow, platform::clBtnHighlight);
    else if (hotButton_ == index && button.Enabled())
        drawEdgeFrame(painter, box, platform::clBtnHighlight, platform::clBtnShadow);
    if (button.Glyph() == gkFolder) {
        const int shift = pressed ? 1 : 0;
        // The 13 x 14 glyph is centred in the box: for an 18-pixel width it starts (18 - 13) / 2 =
        // 2 pixels in. It moves one pixel down and right while pressed.
        const QPoint glyph(box.left() + (box.width() - 13) / 2 + shift, box.top() + (box.height() - 14) / 2 + shift);
        painter.save();
        painter.setClipRect(box);
        drawFolderGlyph(painter, glyph, button.Enabled() && isEnabled());
        painter.restore();
    }
}

void TLMDCustomEdit::mousePressEvent(QMouseEvent* event)
{
    const int index = buttonAt(event->position().toPoint());
    if (index < 0) {
        base::mousePressEvent(event);
        return;
    }
    // A press over a button is consumed even when the button is disabled or the press is not a
    // left click, so the caret and selection do not move.
    event->accept();
    if (event->button() == Qt::LeftButton && buttons_[index].Enabled()) {
        pressedButton_ = hotButton_ = index;
        update();
    }
}

void TLMDCustomEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second click on a button is a click of its own, not a word selection.
    if (buttonAt(event->position().toPoint()) >= 0)
        mousePressEvent(event);
    else
        base::mouseDoubleClickEvent(event);
}

void TLMDCustomEdit::mouseMoveEvent(QMouseEvent* event)
{
    const int hot = buttonAt(event->position().toPoint());
    if (hot != hotButton_) {
        hotButton_ = hot;
        update();
    }
    // While a button is held, moves are kept from the base class so no drag selection starts.
    if (pressedButton_ < 0)
        base::mouseMoveEvent(event);
}

void TLMDCustomEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressedButton_ < 0 || event->button() != Qt::LeftButton) {
        base::mouseReleaseEvent(event);
        return;
    }
    // The press state is cleared before ClickButton, so a handler that opens a modal dialog finds
    // the button already released. The click fires only when the release lands on the button that
    // was pressed.
    const int index = std::exchange(pressedButton_, -1);
    update();
    if (buttonAt(event->position().toPoint()) == index)
        ClickButton(index);
}

void TLMDCustomEdit::ClickButton(int index)
{
    // Range check so key and accessibility callers may pass any index. ClickButton also requires
    // the button and the field to be enabled and OnClick to be set.
    if (index < 0 || index >= buttons_.Count())
        return;
    const TLMDSpecialButton& button = buttons_[index];
    if (button.Enabled() && isEnabled() && button.OnClick)
        button.OnClick(this, index);
}

bool TLMDCustomEdit::isButtonKey(const QKeyEvent& event) const
{
    if (buttons_.Count() == 0)
        return false;
    // The keypad flag is dropped so that Alt with the keypad's Down key counts the same as the
    // arrow key.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Down && modifiers == Qt::AltModifier) || (event.key() == Qt::Key_F4 && modifiers == Qt::NoModifier);
}

bool TLMDCustomEdit::event(QEvent* event)
{
    // Before any window shortcut on the same key.
    if (event->type() == QEvent::ShortcutOverride && isButtonKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return base::event(event);
}

void TLMDCustomEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isButtonKey(*event)) {
        base::keyPressEvent(event);
        return;
    }
    event->accept();
    // The key always presses the first button, whatever the number of buttons.
    ClickButton(0);
}

void TLMDCustomEdit::leaveEvent(QEvent* event)
{
    base::leaveEvent(event);
    // Once the pointer leaves the field, no button may stay drawn raised.
    hotButton_ = -1;
    update();
}

void TLMDCustomEdit::focusInEvent(QFocusEvent* event)
{
    base::focusInEvent(event);
    // Selects all when focus arrives, whatever the reason for the focus change.
    if (autoSelect_)
        SelectAll();
}

void TLMDCustomEdit::focusOutEvent(QFocusEvent* event)
{
    base::focusOutEvent(event);
    // The field's own context menu takes the focus for a moment; its commands act on the selection.
    if (hideSelection_ && event->reason() != Qt::PopupFocusReason)
        SetSelectionHidden(true);
}

void TLMDCustomEdit::resizeEvent(QResizeEvent* event)
{
    base::resizeEvent(event);
    // A new width changes the visible text area, so the scroll is clamped and the caret brought
    // back into view.
    ScrollToCaret();
}

} // namespace controls
