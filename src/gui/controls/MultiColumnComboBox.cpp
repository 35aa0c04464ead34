/*
 * A combo box whose rows are comma-separated lines kept in rowList_, parallel to the native item
 * list, which holds only each row's TargetColumn cell. ItemList edits both lists together, throws
 * on bad indices and rolls back if the native insert fails. RowDelegate sends each open-list row
 * to drawOwnerItem; that picks the highlight colours and hands every cell to its TCBColumn to
 * paint in the column's colour, font and alignment. Columns follow the combo's colour and font
 * while their Parent flags are set. The dropped list is widened to the sum of the column widths
 * and kept on screen.
 */
#include "gui/controls/MultiColumnComboBox.h"

#include "core/platform/Error.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStylePainter>

#include <algorithm>

using platform::qs;
using platform::ss;
using platform::toQColor;

namespace controls {

namespace {

platform::AppError listIndexError(int index)
{
    // The list-index error carries the offending index as its argument.
    return platform::AppError(
        platform::withArgs(platform::translated("Error", "リストのインデックスが範囲を超えています (%1)"), {std::to_string(index)}));
}

// The dotted frame of the item that has the focus, inverted on what lies below so it shows on any colour.
void drawFocusRect(QPainter& painter, const QRect& r)
{
    painter.save();
    // With XOR, drawing white inverts each pixel, and drawing the same pixel twice restores it.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(255, 255, 255);
    const auto dot = [&](int x, int y) { painter.fillRect(QRect(x, y, 1, 1), white); };
    for (int x = r.left(); x <= r.right(); x += 2) {
        dot(x, r.top());
        // A rectangle one pixel tall or wide would draw its line twice and XOR it back to what was
        // there, so the second side is skipped.
        if (r.bottom() != r.top())
            dot(x, r.bottom());
    }
    // The sides start two pixels below the top so that the corners drawn with the rows are not
    // inverted again.
    for (int y = r.top() + 2; y < r.bottom(); y += 2) {
        dot(r.left(), y);
        if (r.right() != r.left())
            dot(r.right(), y);
    }
    painter.restore();
}

// Cell column of a comma-text row; empty for a cell the row does not have.
std::string cellOf(const std::string& row, int column)
{
    const auto cells = platform::splitCommaText(row);
    return column >= 0 && std::size_t(column) < cells.size() ? cells[std::size_t(column)] : std::string();
}

Qt::Alignment toQtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// Draws every row of the open list through the combo box's owner draw, all rows ItemHeight high.
class RowDelegate : public QAbstractItemDelegate {
public:
    explicit RowDelegate(TMultiColComboBox* combo) : QAbstractItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        unsigned state = 0;
        // Maps the view's selection and focus state to the owner-draw flags drawOwnerItem expects.
        if (option.state & QStyle::State_Selected)
            state |= odSelected;
        if (option.state & QStyle::State_HasFocus)
            state |= odFocus;
        combo_->drawOwnerItem(*painter, index.row(), option.rect, state);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Only the height matters here; the view sets the row width itself.
        return QSize(0, combo_->ItemHeight());
    }

private:
    TMultiColComboBox* combo_;
};

// The open list drops below the control and shows at most DropDownCount rows, whatever the style
// would do by itself (some open non-editable lists as a menu over the control, with every row).
class DropDownListStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TCBColumn::TCBColumn(TMultiColComboBox* owner)
    : owner_(owner), color_(owner->Color()), font_(owner->font())
{
}

void TCBColumn::SetColor(platform::ColorCode value)
{
    color_ = value;
    // Setting a colour detaches the column from the owner's colour. SetFont and SetFontColor do
    // the same for the font.
    parentColor_ = false;
}

void TCBColumn::SetFont(const QFont& value)
{
    font_ = value;
    parentFont_ = false;
}

void TCBColumn::SetFontColor(platform::ColorCode value)
{
    fontColor_ = value;
    parentFont_ = false;
}

void TCBColumn::SetParentColor(bool value)
{
    parentColor_ = value;
    // Turning the link back on copies the owner's current value at once.
    if (value)
        color_ = owner_->Color();
}

void TCBColumn::SetParentFont(bool value)
{
    parentFont_ = value;
    if (value)
        font_ = owner_->font();
}

void TCBColumn::Assign(const TCBColumn& source)
{
    SetWidth(source.width_);
    SetColor(source.color_);
    SetAlignment(source.alignment_);
    SetFont(source.font_);
    fontColor_ = source.fontColor_;
    // The Parent flags are set last because SetColor and SetFont clear them. A source that follows
    // its owner then takes this column's owner's colour and font.
    SetParentColor(source.parentColor_);
    SetParentFont(source.parentFont_);
}

QColor TCBColumn::textColor() const
{
    // A column that follows the owner's font also takes the owner's active text colour.
    return parentFont_ ? owner_->palette().color(QPalette::Active, QPalette::Text) : toQColor(fontColor_);
}

void TCBColumn::DrawColumn(ComboCanvas& canvas, QRect r, const QString& text, bool selected) const
{
    // A chosen row keeps the highlight brush and text colour; only the typeface is the column's.
    if (!selected) {
        canvas.brush = toQColor(color_);
        canvas.fontColor = textColor();
    }
    canvas.font = font_;
    canvas.painter.fillRect(r, canvas.brush);
    // The indent is taken off the side the text is aligned to; centred text is shifted from the
    // left.
    if (alignment_ == taRightJustify)
        r.setRight(r.right() - owner_->Indent());
    else
        r.setLeft(r.left() + owner_->Indent());
    canvas.painter.setFont(canvas.font);
    canvas.painter.setPen(canvas.fontColor);
    canvas.painter.drawText(r, int(toQtAlignment(alignment_) | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

TCBColumn& TCBColumns::Add()
{
    columns_.emplace_back(owner_);
    return columns_.back();
}

void TCBColumns::Assign(const TCBColumns& source)
{
    // Assigning to itself would otherwise clear the very columns it is copying.
    if (&source == this)
        return;
    columns_.clear();
    for (const auto& column : source.columns_)
        Add().Assign(column);
}

int TCBColumns::totalWidth() const
{
    int total = 0;
    for (const auto& column : columns_)
        total += column.Width();
    return total;
}

TMultiColComboBox::TMultiColComboBox(QWidget* parent) : QComboBox(parent)
{
    // A new box starts with a single column.
    columns_.Add();
    // Typed text must never become a native row of its own: RowList would lose step with the list.
    setInsertPolicy(QComboBox::NoInsert);
    // The proxy wraps a fresh copy of the application's style. setStyle does not take ownership,
    // so the combo box is made its parent.
    auto* listStyle = new DropDownListStyle(QApplication::style()->name());
    listStyle->setParent(this);
    setStyle(listStyle);
    setItemDelegate(new RowDelegate(this));
    view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMaxVisibleItems(8);
    // connectEditField must follow setEditable, because the line edit exists only once the box is
    // editable.
    setEditable(true);
    connectEditField();
    connect(this, &QComboBox::activated, this, [this](int) {
        if (OnChange)
            OnChange(this);
    });
}

int TMultiColComboBox::ItemList::Add(const std::string& line)
{
    const int index = Count();
    Insert(index, line);
    return index;
}

void TMultiColComboBox::ItemList::Insert(int index, const std::string& line)
{
    auto& rows = owner_->rowList_;
    if (index < 0 || std::size_t(index) > rows.size())
        throw listIndexError(index);
    // Only the TargetColumn cell goes into the native list; the full line stays in rowList_.
    const std::string text = cellOf(line, owner_->targetColumn_);
    rows.insert(rows.begin() + index, line);
    // Read before inserting, because QComboBox makes the first item added to an empty box current.
    const bool nothingChosen = owner_->currentIndex() < 0;
    const int before = owner_->count();
    owner_->insertItem(index, qs(text));
    // An unchanged count means QComboBox refused the row (for example, at its maxCount).
    if (owner_->count() == before) {
        rows.erase(rows.begin() + index); // the two lists stay parallel when the native list refuses
        throw platform::OutOfResources(platform::translated("Error", "行を挿入できません"));
    }
    if (nothingChosen)
        owner_->setCurrentIndex(-1); // adding the first row chooses nothing
}

void TMultiColComboBox::ItemList::Delete(int index)
{
    auto& rows = owner_->rowList_;
    if (index < 0 || std::size_t(index) >= rows.size())
        throw listIndexError(index);
    rows.erase(rows.begin() + index);
    // Rows are removed from both lists at the same index, keeping them parallel.
    owner_->removeItem(index);
}

void TMultiColComboBox::ItemList::Clear()
{
    owner_->rowList_.clear();
    owner_->clear();
}

int TMultiColComboBox::ItemList::Count() const { return int(owner_->rowList_.size()); }

std::string TMultiColComboBox::ItemList::operator[](int index) const
{
    const auto& rows = owner_->rowList_;
    if (index < 0 || std::size_t(index) >= rows.size())
        throw listIndexError(index);
    return rows[std::size_t(index)];
}

void TMultiColComboBox::SetItemIndex(int index)
{
    // An out-of-range index chooses nothing rather than throwing.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
    update();
}

void TMultiColComboBox::SetCanEdit(bool value)
{
    if (value == isEditable())
        return;
    // A change of style re-adds every row, so the native texts follow the TargetColumn of this moment.
    const auto rows = rowList_;
    const int chosen = currentIndex();
    setEditable(value);
    connectEditField();
    items_.Clear();
    for (const auto& row : rows)
        items_.Add(row);
    setCurrentIndex(chosen);
}

// Typing in the edit field is a change by the user, as choosing a row is.
void TMultiColComboBox::connectEditField()
{
    if (QLineEdit* edit = lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (OnChange)
                OnChange(this);
        });
}

void TMultiColComboBox::SetItemHeight(int value)
{
    if (value == itemHeight_)
        return;
    itemHeight_ = value;
    // Makes the view ask RowDelegate's sizeHint again for the new height.
    view()->doItemsLayout();
    update();
}

void TMultiColComboBox::SetColor(platform::ColorCode value)
{
    color_ = value;
    for (int i = 0; i < columns_.Count(); ++i)
        if (columns_[i].ParentColor())
            columns_[i].color_ = value;
    update();
}

void TMultiColComboBox::changeEvent(QEvent* event)
{
    base::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (int i = 0; i < columns_.Count(); ++i)
            if (columns_[i].ParentFont())
                columns_[i].font_ = font();
    }
}

std::string TMultiColComboBox::GetColumnText(int index, int column) const
{
    if (index < 0 || std::size_t(index) >= rowList_.size())
        return {};
    return cellOf(rowList_[std::size_t(index)], column);
}

std::string TMultiColComboBox::GetSelectedText() const
{
    // Text the user has typed takes priority over the chosen row's cell.
    if (isEditable() && lineEdit() && lineEdit()->isModified())
        return ss(lineEdit()->text());
    return GetColumnText(currentIndex(), targetColumn_);
}

QString TMultiColComboBox::spokenRow(int index) const
{
    // A title as it is shown, "[サイズ]", is read without its brackets.
    const auto title = [this](int column) {
        // Column titles come from row 0. Example: titles "[Size]" and "[Colour]" with row "L,red"
        // are read as "Size L, Colour red", and row 0 itself as "Size, Colour".
        QString text = qs(GetColumnText(0, column)).trimmed();
        if (text.startsWith(u'[') && text.endsWith(u']'))
            text = text.mid(1, text.size() - 2).trimmed();
        return text;
    };
    QStringList parts;
    for (int column = 0; column < columns_.Count(); ++column) {
        const QString cell = qs(GetColumnText(index, column)).trimmed();
        const QString heading = titleRow_ ? title(column) : QString();
        if (titleRow_ && index == 0)
            parts.push_back(heading);
        else if (!cell.isEmpty())
            parts.push_back(heading.isEmpty() ? cell : heading + u' ' + cell);
    }
    // Drops the empty titles the title row can add.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

void TMultiColComboBox::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
    // The width is summed after OnDropDown, so a handler that resizes columns changes the dropped
    // width.
    droppedWidth_ = columns_.totalWidth();
}

void TMultiColComboBox::showPopup()
{
    DropDown();
    base::showPopup();
    QWidget* popup = view()->window();
    // When the list has no window of its own, there is nothing to widen.
    if (popup == window())
        return;
    // As wide as all columns together, never narrower than the control; kept on the screen.
    const int popupWidth = std::max(droppedWidth_, width());
    QRect geometry = popup->geometry();
    geometry.setWidth(popupWidth);
    if (const QScreen* screen = popup->screen()) {
        const QRect available = screen->availableGeometry();
        if (geometry.right() > available.right())
            geometry.moveRight(std::max(available.right(), available.left() + geometry.width() - 1));
        if (geometry.left() < available.left())
            geometry.moveLeft(available.left());
    }
    popup->setGeometry(geometry);
}

void TMultiColComboBox::drawOwnerItem(QPainter& painter, int index, const QRect& rect, unsigned state)
{
    // The defaults are the combo box's colour, font and active text colour; a chosen row swaps in
    // the highlight colours.
    ComboCanvas canvas{painter, toQColor(color_), font(), palette().color(QPalette::Active, QPalette::Text)};
    if (index >= 0 && (state & odSelected)) {
        canvas.brush = toQColor(platform::clHighlight);
        canvas.fontColor = toQColor(platform::clHighlightText);
    }
    painter.save();
    // With nothing chosen (index -1) the field is only cleared to the background.
    if (index < 0)
        painter.fillRect(rect, canvas.brush);
    else
        DrawItem(canvas, index, rect, state);
    painter.restore();
    // The focus frame is drawn after restore, so the clip that DrawItem sets does not cut it.
    if (state & odFocus)
        drawFocusRect(painter, rect);
}

void TMultiColComboBox::DrawItem(ComboCanvas& canvas, int index, const QRect& rect, unsigned state)
{
    QPainter& painter = canvas.painter;
    // The closed field draws GetSelectedText, inset 2 pixels, rather than the row's columns.
    if (state & odComboBoxEdit) {
        // The closed field shows the TargetColumn cell of the chosen row as it is at drawing time.
        painter.fillRect(rect, canvas.brush);
        painter.setClipRect(rect);
        painter.setFont(canvas.font);
        painter.setPen(canvas.fontColor);
        painter.drawText(QPoint(rect.left() + 2, rect.top() + 2 + QFontMetrics(canvas.font).ascent()),
                         qs(GetSelectedText()));
        return;
    }
    // An index past the rows gives no cells, so each column paints blank.
    const auto cells = index < int(rowList_.size()) ? platform::splitCommaText(rowList_[std::size_t(index)])
                                                    : std::vector<std::string>();
    const int right = rect.left() + rect.width(); // one past the last pixel
    int x = rect.left();
    for (int k = 0; k < columns_.Count(); ++k) {
        const TCBColumn& column = columns_[k];
        // Cells are clipped at the row's right edge, and columns beyond it get zero width.
        // Example: row width 100 with columns 60 and 60 gives 0-60 and 60-100, with no trailing
        // fill.
        const int cellRight = std::min(x + column.Width(), right);
        const QRect cell(x, rect.top(), std::max(cellRight - x, 0), rect.height());
        const QString text = std::size_t(k) < cells.size() ? qs(cells[std::size_t(k)]) : QString();
        column.DrawColumn(canvas, cell, text, (state & odSelected) != 0);
        x += column.Width();
    }
    // Any width left after the last column is filled with the row brush.
    if (x < right)
        painter.fillRect(QRect(x, rect.top(), right - x, rect.height()), canvas.brush);
}

void TMultiColComboBox::paintEvent(QPaintEvent* event)
{
    // An editable box is painted natively around its line edit; only a non-editable one is
    // owner-drawn.
    if (isEditable()) {
        base::paintEvent(event);
        return;
    }
    QPainter painter(this);
    Paint(painter);
}

void TMultiColComboBox::Paint(QPainter& painter)
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the frame and the arrow, leaving the field
    // to drawOwnerItem.
    option.currentText.clear();
    option.currentIcon = QIcon();
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // A focused closed box shows its field highlighted and with the focus frame.
    const unsigned state = odComboBoxEdit | (hasFocus() ? odSelected | odFocus : 0u);
    drawOwnerItem(painter, currentIndex(), field, state);
}

} // namespace controls
