/*
 * A combo box whose rows are comma-separated lines kept in rowList_; each native item shows only
 * the TargetColumn cell of its line. TItems edits rowList_ and the native items together, keeping
 * their indices aligned. Each TCBColumn carries a width, a colour and a font, and follows the
 * owner's colour or font while its Parent flag is set. The owner's setters push new values only to
 * those columns. Opening the list widens it to the sum of the column widths.
 */
#include "controls/Mccbox.h"

#include "platform/Error.h"
#include "platform/Text.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStylePainter>

using platform::qs;
using platform::ss;

TCBColumn::TCBColumn(TMultiColComboBox* owner)
    : owner_(owner), color_(owner->Color()), font_(owner->font())
{
}

void TCBColumn::SetColor(platform::TColor value)
{
    // An explicit value detaches the column from the owner's colour.
    color_ = value;
    parentColor_ = false;
}

void TCBColumn::SetFont(const QFont& value)
{
    // An explicit font, or font colour below, detaches the column from the owner's font.
    font_ = value;
    parentFont_ = false;
}

void TCBColumn::SetFontColor(platform::TColor value)
{
    fontColor_ = value;
    parentFont_ = false;
}

void TCBColumn::SetParentColor(bool value)
{
    parentColor_ = value;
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
    // Order matters: SetColor and SetFont clear the Parent flags, and the last two calls restore
    // the source's flags, reloading the owner's values when a flag is set.
    SetWidth(source.width_);
    SetColor(source.color_);
    SetAlignment(source.alignment_);
    SetFont(source.font_);
    fontColor_ = source.fontColor_;
    SetParentColor(source.parentColor_);
    SetParentFont(source.parentFont_);
}

TCBColumn& TCBColumns::Add()
{
    columns_.emplace_back(owner_);
    return columns_.back();
}

int TCBColumns::TotalWidth() const
{
    int total = 0;
    for (const auto& column : columns_)
        total += column.Width();
    return total;
}

TMultiColComboBox::TMultiColComboBox(QWidget* parent) : QComboBox(parent)
{
    columns_.Add();
    setEditable(true);
    connect(this, &QComboBox::activated, this, [this](int) {
        if (OnChange)
            OnChange(this);
    });
}

std::string TMultiColComboBox::nativeText(const std::string& line) const
{
    const auto cells = platform::splitCommaText(line);
    // A line with fewer cells shows an empty text.
    return std::size_t(targetColumn_) < cells.size() ? cells[std::size_t(targetColumn_)] : std::string();
}

int TMultiColComboBox::TItems::Add(const std::string& line)
{
    const int index = Count();
    Insert(index, line);
    return index;
}

void TMultiColComboBox::TItems::Insert(int index, const std::string& line)
{
    auto& rows = owner_->rowList_;
    // An index equal to the count appends; anything outside 0..count throws.
    if (index < 0 || std::size_t(index) > rows.size())
        throw platform::OutOfResources("行を挿入できません");
    rows.insert(rows.begin() + index, line);
    // Read before inserting, because inserting into an empty QComboBox would make the new row
    // current.
    const bool nothingChosen = owner_->currentIndex() < 0;
    owner_->insertItem(index, qs(owner_->nativeText(line)));
    if (nothingChosen)
        owner_->setCurrentIndex(-1); // adding the first row chooses nothing

}

void TMultiColComboBox::TItems::Delete(int index)
{
    auto& rows = owner_->rowList_;
    // Unlike Insert, an out-of-range index is silently ignored.
    if (index < 0 || std::size_t(index) >= rows.size())
        return;
    rows.erase(rows.begin() + index);
    owner_->removeItem(index);
}

void TMultiColComboBox::TItems::Clear()
{
    owner_->rowList_.clear();
    owner_->clear();
}

int TMultiColComboBox::TItems::Count() const { return int(owner_->rowList_.size()); }

std::string TMultiColComboBox::TItems::operator[](int index) const
{
    const auto& rows = owner_->rowList_;
    if (index < 0 || std::size_t(index) >= rows.size())
        throw platform::AppError("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")");
    return rows[std::size_t(index)];
}

void TMultiColComboBox::SetItemIndex(int index)
{
    // Any out-of-range index chooses nothing.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
    update();
}

void TMultiColComboBox::SetCanEdit(bool value)
{
    if (value == isEditable())
        return;
    // A change of style re-adds every row, so the native texts follow the TargetColumn of this moment.
    const auto rows = rowList_;
    // The chosen index is put back after every row is added again.
    const int chosen = currentIndex();
    setEditable(value);
    items_.Clear();
    for (const auto& row : rows)
        items_.Add(row);
    setCurrentIndex(chosen);
}

void TMultiColComboBox::SetColor(platform::TColor value)
{
    color_ = value;
    // Only columns still following the owner take the new colour.
    for (int i = 0; i < columns_.Count(); ++i)
        if (columns_[i].ParentColor())
            columns_[i].color_ = value;
    update();
}

void TMultiColComboBox::SetControlFont(const QFont& value)
{
    setFont(value);
    for (int i = 0; i < columns_.Count(); ++i)
        if (columns_[i].ParentFont())
            columns_[i].font_ = value;
}

std::string TMultiColComboBox::GetColumnText(int index, int column) const
{
    if (index < 0 || std::size_t(index) >= rowList_.size())
        return {};
    const auto cells = platform::splitCommaText(rowList_[std::size_t(index)]);
    // A negative column becomes a huge size_t and also yields an empty string.
    return std::size_t(column) < cells.size() ? cells[std::size_t(column)] : std::string();
}

std::string TMultiColComboBox::GetSelectedText() const
{
    // Text the user typed, while the line edit reports it as modified, wins over the chosen row's
    // cell.
    if (isEditable() && lineEdit() && lineEdit()->isModified())
        return ss(lineEdit()->text());
    return GetColumnText(currentIndex(), targetColumn_);
}

void TMultiColComboBox::DropDown()
{
    // Only a minimum width is set, so the list can still grow wider.
    view()->setMinimumWidth(columns_.TotalWidth());
}

void TMultiColComboBox::showPopup()
{
    DropDown();
    base::showPopup();
}

void TMultiColComboBox::paintEvent(QPaintEvent* event)
{
    // An editable box shows its line edit, so the default painting is used.
    if (isEditable()) {
        base::paintEvent(event);
        return;
    }
    // The closed field shows the TargetColumn cell of the chosen row as it is at drawing time.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = qs(GetSelectedText());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
