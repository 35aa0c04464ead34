#pragma once
// TMultiColComboBox: a drop-down list whose rows are comma-text lines shown as cells in columns.
// Every row is held twice: the whole line in RowList, and the cell of TargetColumn as the native text.

#include "gui/controls/Alignment.h"
#include "gui/platform/Colors.h"

#include <QComboBox>
#include <QFont>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace controls {
class TMultiColComboBox;

// What one owner draw is for: flags of the item state.
enum OwnerDrawState {
    odSelected = 0x01,
    odFocus = 0x02,
    odComboBoxEdit = 0x04, // the closed field, not a row of the open list
};

// The drawing state one owner draw carries from cell to cell.
struct ComboCanvas {
    QPainter& painter;
    QColor brush;
    QFont font;
    QColor fontColor;
};

class TCBColumn {
public:
    explicit TCBColumn(TMultiColComboBox* owner);

    int Width() const { return width_; }
    void SetWidth(int value) { width_ = value; }
    platform::ColorCode Color() const { return color_; }
    void SetColor(platform::ColorCode value);
    TextAlignment Alignment() const { return alignment_; }
    void SetAlignment(TextAlignment value) { alignment_ = value; }
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& value);
    // The colour of the column's text (part of its font).
    platform::ColorCode FontColor() const { return fontColor_; }
    void SetFontColor(platform::ColorCode value);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);

    void Assign(const TCBColumn& source);

    // One cell of a row of the open list.
    void DrawColumn(ComboCanvas& canvas, QRect r, const QString& text, bool selected) const;

private:
    friend class TMultiColComboBox;
    QColor textColor() const;

    TMultiColComboBox* owner_;
    int width_ = 60;
    platform::ColorCode color_;
    TextAlignment alignment_ = taLeftJustify;
    QFont font_;
    platform::ColorCode fontColor_ = platform::clWindowText;
    bool parentColor_ = true;
    bool parentFont_ = true;
};

class TCBColumns {
public:
    explicit TCBColumns(TMultiColComboBox* owner) : owner_(owner) {}

    int Count() const { return int(columns_.size()); }
    TCBColumn& operator[](int index) { return columns_.at(std::size_t(index)); }
    const TCBColumn& operator[](int index) const { return columns_.at(std::size_t(index)); }
    TCBColumn& Add();
    void Clear() { columns_.clear(); }
    // Copies every column of the source into this collection.
    void Assign(const TCBColumns& source);
    // Sum of the widths of all columns: the width of the open list.
    int totalWidth() const;

private:
    TMultiColComboBox* owner_;
    std::vector<TCBColumn> columns_;
};

class TMultiColComboBox : public QComboBox {
    Q_OBJECT
    using base = QComboBox;

public:
    // The item list: whole lines in, whole lines out.
    class ItemList {
    public:
        explicit ItemList(TMultiColComboBox* owner) : owner_(owner) {}
        int Add(const std::string& line);
        void Insert(int index, const std::string& line);
        void Delete(int index);
        void Clear();
        int Count() const;
        std::string operator[](int index) const;

    private:
        TMultiColComboBox* owner_;
    };

    explicit TMultiColComboBox(QWidget* parent = nullptr);

    ItemList& Items() { return items_; }
    const ItemList& Items() const { return items_; }
    const std::vector<std::string>& RowList() const { return rowList_; }
    TCBColumns& Columns() { return columns_; }
    const TCBColumns& Columns() const { return columns_; }
    void SetColumns(const TCBColumns& value) { columns_.Assign(value); }

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);

    int TargetColumn() const { return targetColumn_; }
    void SetTargetColumn(int value) { targetColumn_ = value & 0xFF; }
    int Indent() const { return indent_; }
    void SetIndent(int value) { indent_ = value; }
    bool CanEdit() const { return isEditable(); }
    void SetCanEdit(bool value);
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int value) { setMaxVisibleItems(value); }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value);
    platform::ColorCode Color() const { return color_; }
    void SetColor(platform::ColorCode value);
    // Kept for callers that set the font and its column copies in one step; setFont does the same.
    void SetControlFont(const QFont& font) { setFont(font); }

    // Cell Column of row Index; empty for a row or cell that does not exist.
    std::string GetColumnText(int index, int column) const;
    // The typed text when the user edited the field, else the TargetColumn cell of the chosen row.
    std::string GetSelectedText() const;

    // Whether row 0 holds the columns' titles (the preset list's): a screen reader meets it as the
    // list's header, not as a row, and reads each row's cells with their titles.
    bool hasTitleRow() const { return titleRow_; }
    void setTitleRow(bool value) { titleRow_ = value; }
    // Row `index` as a screen reader reads it: its cells, each after its title where there is one
    // ("iPod, size 320x240, ..."); the titles themselves for the title row.
    QString spokenRow(int index) const;

    // Called when the user chooses a row (not when the program sets ItemIndex).
    std::function<void(QObject* sender)> OnChange;
    // Called when the list is about to open.
    std::function<void(QObject* sender)> OnDropDown;

    // Sets the width the open list will have; the list is never narrower than the control.
    virtual void DropDown();
    void showPopup() override;

    // One owner draw of item Index (−1: no row chosen) into Rect: the brush and colours for the state,
    // then DrawItem, then the focus frame.
    void drawOwnerItem(QPainter& painter, int index, const QRect& rect, unsigned state);

    // The one drawing entry point of the closed field: the frame and the chosen row into any painter.
    void Paint(QPainter& painter);

protected:
    virtual void DrawItem(ComboCanvas& canvas, int index, const QRect& rect, unsigned state);

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TCBColumn;
    void connectEditField();

    ItemList items_{this};
    TCBColumns columns_{this};
    std::vector<std::string> rowList_;
    int targetColumn_ = 0;
    int indent_ = 2;
    int itemHeight_ = 15;
    int droppedWidth_ = 0;
    bool titleRow_ = false;
    platform::ColorCode color_ = platform::clWindow;
};

} // namespace controls
