// The multi-column combo box: rows held whole and as one cell, the cells read back, the closed field
// and the open list as drawn, and the edit field.

#include "gui/controls/MultiColumnComboBox.h"
#include "core/platform/Error.h"
#include "gui/platform/Fonts.h"
#include "core/platform/Text.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controls;

using platform::rgb;
using platform::ColorCode;

namespace {

constexpr ColorCode kPaleGray = rgb(240, 240, 240);
constexpr ColorCode kPink = rgb(255, 196, 255);
constexpr ColorCode kCyan = rgb(196, 255, 255);
constexpr ColorCode kTextGray = rgb(70, 70, 70);

const char* const kHeader = ",[拡張子],[ｻｲｽﾞ],[ｺｰﾃﾞｯｸ],[ﾌﾚｰﾑﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ],[ｺｰﾃﾞｯｸ],[ｻﾝﾌﾟﾙﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ]";
const char* const kPreset = "\"iPod 5G/classic 標準(QVGA)\",mp4,320x240,LIBX264,30fps,640kbps,AAC,44100Hz,128kbps";

QColor colorAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }
QColor color(ColorCode value) { return QColor(platform::toQColor(value).rgb()); }

// Text without smoothing, so that its pixels have exactly the colour it is drawn in.
QFont crispFont(int pixelSize)
{
    QFont font = platform::gothicFont(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Pixels of the text colour in a rectangle of the picture.
int textPixels(const QImage& image, const QRect& area, const QColor& text)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (colorAt(image, x, y) == text)
                ++count;
    return count;
}

// The preset list as the main window has it: nine columns, 730 pixels together.
class ComboTest : public ::testing::Test {
protected:
    ComboTest()
    {
        // The 400 by 100 host leaves room for the 286-pixel combo placed at x 10, and it gives the
        // combo a Qt parent.
        host.resize(400, 100);
        // The combo is a child of host, so Qt deletes it along with host; the fixture holds only a
        // raw pointer and never deletes it itself.
        combo = new TMultiColComboBox(&host);
        combo->setGeometry(10, 10, 286, 19);
        combo->SetCanEdit(false);
        combo->SetIndent(1);
        combo->SetColor(platform::clWhite);
        combo->SetDropDownCount(30);
        // A 13-pixel item height matches the 13-pixel pictures from drawRow and the row height
        // that the open-list test expects.
        combo->SetItemHeight(13);
        // The control's existing columns are removed first, so the nine added here are columns 0
        // to 8 and line up with the left-edge and colour tables the draw tests use.
        combo->Columns().Clear();
        // The widths sum to 240 + 60 + 60 + 70 + 60 * 5 = 730, the width the open list is expected
        // to take; the left edges are their running sums: 0, 240, 300, 360, 430, 490, 550, 610,
        // 670.
        const std::pair<int, ColorCode> columns[] = {{240, platform::clWhite}, {60, kPaleGray}, {60, kPink}, {70, kPink},
                                                  {60, kPink}, {60, kPink}, {60, kCyan}, {60, kCyan}, {60, kCyan}};
        for (const auto& [width, background] : columns) {
            auto& column = combo->Columns().Add();
            column.SetWidth(width);
            column.SetColor(background);
            column.SetFont(crispFont(11));
            column.SetFontColor(kTextGray);
        }
        // Every OnChange call bumps changes, so tests can tell the user's edits and choices apart
        // from the program's own calls, which must leave it at zero.
        combo->OnChange = [this](QObject*) { ++changes; };
    }

    void show()
    {
        // The ASSERT inside show only returns from show, not from the calling test, so a window
        // that is never exposed also shows up in that test's later checks.
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // Row index drawn by the owner draw into a picture of the given width, 13 high.
    QImage drawRow(int index, int width, unsigned state = 0)
    {
        // The picture starts black, a colour none of the columns use, so any pixel the owner draw
        // leaves unpainted stands out.
        QImage image(width, 13, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        // drawOwnerItem is called directly, with no window; a state of 0 draws a row that is not
        // selected, and odSelected draws the chosen row.
        combo->drawOwnerItem(painter, index, QRect(0, 0, width, 13), state);
        return image;
    }

    // nativeTexts reads the Qt items, which hold only each row's target cell, so it can be
    // compared with RowList, which holds the whole lines.
    std::vector<std::string> nativeTexts() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.push_back(platform::ss(combo->itemText(i)));
        return texts;
    }

    QWidget host;
    TMultiColComboBox* combo;
    int changes = 0;
};

} // namespace

// The target column is a byte: a larger number wraps as it does in a byte, it never points past the rows.
TEST(TMultiColComboBox, TheTargetColumnIsAByte)
{
    // This combo has no parent and no fixture settings; only the byte range of the target column
    // is checked here.
    TMultiColComboBox combo;
    // 256 + 3 wraps to 3 in a byte, and -1 wraps to 255.
    combo.SetTargetColumn(256 + 3);
    EXPECT_EQ(combo.TargetColumn(), 3);
    combo.SetTargetColumn(-1);
    EXPECT_EQ(combo.TargetColumn(), 255);
}

TEST_F(ComboTest, ARowIsKeptWholeAndAsItsTargetCell)
{
    struct Case {
        const char* line;
        int target;
        const char* native;
    };
    const Case cases[] = {
        {kHeader, 0, ""},                     // the header's first cell is empty
        {kHeader, 1, "[拡張子]"},
        {kPreset, 0, "iPod 5G/classic 標準(QVGA)"}, // quoted: blanks kept
        {"a,b,c", 3, ""},                      // no fourth cell
        {"a,b,c", 2, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        combo->Items().Clear();
        // The target is set before the rows are added, because each row's native text is taken
        // from its target cell only when the row is added.
        combo->SetTargetColumn(c.target);
        // The row under test goes to index 1, behind "first", so indexing past zero is checked
        // too.
        combo->Items().Add("first");
        combo->Items().Add(c.line);
        // Items and RowList both return the whole line, while itemText returns only the target
        // cell; a missing cell gives an empty string.
        EXPECT_EQ(combo->Items()[1], c.line);
        EXPECT_EQ(combo->RowList()[1], c.line);
        EXPECT_EQ(platform::ss(combo->itemText(1)), c.native);
    }
}

TEST_F(ComboTest, CellsAreReadFromTheWholeLine)
{
    combo->Items().Add(kHeader);
    // The line is "a, ""quoted"" cell",x,,z: inside a quoted cell a doubled quote reads as one
    // quote, and the comma stays in the cell, so the line has four cells.
    combo->Items().Add("\"a, \"\"quoted\"\" cell\",x,,z");
    combo->Items().Add("one,two,three");
    struct Case {
        int row, column;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, ""},
        {0, 8, "[ﾋﾞｯﾄﾚｰﾄ]"},
        {1, 0, "a, \"quoted\" cell"},
        {1, 1, "x"},
        {1, 2, ""}, // two commas: an empty cell
        {1, 3, "z"},
        {2, 3, ""}, // a row with three cells has no cell 3
        {-1, 0, ""},
        {3, 0, ""},
    };
    // A row of -1 or past the end yields an empty string rather than an error, as does a column
    // past the row's last cell.
    for (const Case& c : cases)
        EXPECT_EQ(combo->GetColumnText(c.row, c.column), c.text) << c.row << "," << c.column;
}

TEST_F(ComboTest, TheSelectedTextFollowsTheTargetColumnOfTheMoment)
{
    combo->Items().Add(kHeader);
    combo->Items().Add(kPreset);
    EXPECT_EQ(combo->ItemIndex(), -1); // adding rows chooses none
    EXPECT_EQ(combo->GetSelectedText(), "");
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->GetSelectedText(), "iPod 5G/classic 標準(QVGA)");
    // Column 2 of kPreset is its third cell, "320x240"; GetSelectedText reads the cell anew at
    // each call.
    combo->SetTargetColumn(2);
    EXPECT_EQ(combo->GetSelectedText(), "320x240");
    EXPECT_EQ(platform::ss(combo->itemText(1)), "iPod 5G/classic 標準(QVGA)"); // fixed when the row was added
    // kPreset has nine cells, numbered 0 to 8, so column 9 gives an empty string.
    combo->SetTargetColumn(9);
    EXPECT_EQ(combo->GetSelectedText(), "");
    EXPECT_EQ(changes, 0); // the program's own choice is no user change
}

TEST_F(ComboTest, InsertDeleteAndClearKeepBothListsParallel)
{
    combo->Items().Add("b,2");
    // Traced: b, then a b, then inserting at 2 (equal to the count) appends to give a b d, then
    // inserting at 2 puts c before d.
    combo->Items().Insert(0, "a,1");
    combo->Items().Insert(2, "d,4");
    combo->Items().Insert(2, "c,3");
    EXPECT_EQ(combo->RowList(), (std::vector<std::string>{"a,1", "b,2", "c,3", "d,4"}));
    EXPECT_EQ(nativeTexts(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Deleting index 1 removes "b,2" from the whole lines and "b" from the native items together.
    combo->Items().Delete(1);
    EXPECT_EQ(combo->RowList(), (std::vector<std::string>{"a,1", "c,3", "d,4"}));
    EXPECT_EQ(nativeTexts(), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(combo->Items().Count(), 3);
    combo->Items().Clear();
    EXPECT_TRUE(combo->RowList().empty());
    EXPECT_EQ(combo->count(), 0);
}

TEST_F(ComboTest, BadIndicesChangeNothing)
{
    combo->Items().Add("a,1");
    // With one row, Insert takes indices 0 to 1 and Delete and [] take only 0, so each of these
    // throws.
    EXPECT_THROW(combo->Items().Insert(-1, "x"), platform::AppError);
    EXPECT_THROW(combo->Items().Insert(2, "x"), platform::AppError);
    EXPECT_THROW(combo->Items().Delete(1), platform::AppError);
    EXPECT_THROW(combo->Items()[1], platform::AppError);
    // Each refused call leaves both lists exactly as they were.
    EXPECT_EQ(combo->RowList(), (std::vector<std::string>{"a,1"}));
    EXPECT_EQ(combo->count(), 1);
}

TEST_F(ComboTest, ARowTheListRefusesIsReportedAndNotKept)
{
    // setMaxCount is the Qt combo's own limit; the third Add is refused by the Qt list.
    combo->setMaxCount(2);
    combo->Items().Add("a,1");
    combo->Items().Add("b,2");
    try {
        combo->Items().Add("c,3");
        FAIL() << "no error";
    } catch (const platform::OutOfResources& error) {
        EXPECT_STREQ(error.what(), "行を挿入できません");
    }
    // The refused row is dropped from the whole lines as well, so both lists still hold two rows.
    EXPECT_EQ(combo->RowList(), (std::vector<std::string>{"a,1", "b,2"}));
    EXPECT_EQ(combo->count(), 2);
}

TEST_F(ComboTest, OpenListRowsAreCellsInTheirColumnColours)
{
    combo->Items().Add(kHeader);
    combo->Items().Add("only,two"); // a short row: the other cells empty
    const int lefts[] = {0, 240, 300, 360, 430, 490, 550, 610, 670};
    const ColorCode backgrounds[] = {platform::clWhite, kPaleGray, kPink, kPink, kPink, kPink, kCyan, kCyan, kCyan};
    const QColor text = color(kTextGray);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const QImage image = drawRow(row, 760); // wider than the columns: the rest in the last colour
        for (int k = 0; k < 9; ++k) {
            // Sampling the top and the bottom line at each column's first pixel shows that the
            // background fills the full 13-pixel height of every cell.
            EXPECT_EQ(colorAt(image, lefts[k], 0), color(backgrounds[k])) << k;
            EXPECT_EQ(colorAt(image, lefts[k], 12), color(backgrounds[k])) << k;
        }
        // 730 is the first pixel past all the columns and 759 the last pixel of the 760-wide
        // picture; both take the last column's colour.
        EXPECT_EQ(colorAt(image, 730, 6), color(kCyan));
        EXPECT_EQ(colorAt(image, 759, 6), color(kCyan));
    }
    // Text only where a row has a cell: the header's first cell is empty, the short row's third too.
    const QImage header = drawRow(0, 730);
    EXPECT_EQ(textPixels(header, QRect(0, 0, 240, 13), text), 0);
    EXPECT_GT(textPixels(header, QRect(240, 0, 60, 13), text), 0);
    const QImage shortRow = drawRow(1, 730);
    EXPECT_GT(textPixels(shortRow, QRect(240, 0, 60, 13), text), 0);
    // QRect(300, 0, 430, 13) covers x 300 to 729, columns 2 to 8, which the two-cell row does not
    // have.
    EXPECT_EQ(textPixels(shortRow, QRect(300, 0, 430, 13), text), 0);
}

TEST_F(ComboTest, TheChosenRowIsDrawnInTheHighlightColours)
{
    combo->Items().Add(kHeader);
    // With odSelected, every column and the strip past the last one take clHighlight in place of
    // their own colours.
    const QImage image = drawRow(0, 760, odSelected);
    for (int x : {0, 240, 300, 730, 759})
        EXPECT_EQ(colorAt(image, x, 6), color(platform::clHighlight)) << x;
    EXPECT_GT(textPixels(image, QRect(240, 0, 60, 13), color(platform::clHighlightText)), 0);
    // While selected, no pixel keeps the column's own text colour; the text is drawn only in
    // clHighlightText.
    EXPECT_EQ(textPixels(image, QRect(240, 0, 60, 13), color(kTextGray)), 0);
}

TEST_F(ComboTest, CellTextIsIndentedAndAligned)
{
    combo->Items().Add("abc,abc,abc");
    // The columns are replaced after the row is added, and the draw still uses them, so cells are
    // matched to columns when they are drawn.
    combo->Columns().Clear();
    for (TextAlignment alignment : {taLeftJustify, taRightJustify, taCenter}) {
        auto& column = combo->Columns().Add();
        column.SetWidth(100);
        column.SetAlignment(alignment);
        column.SetFont(crispFont(11));
        column.SetFontColor(platform::clBlack);
    }
    combo->SetIndent(5);
    const QImage image = drawRow(0, 300);
    // inkSpan returns the first and last x of black pixels, counted from the column's left edge,
    // or -1 for both when there are none; the columns follow the control's white, so black can
    // only be text.
    const auto inkSpan = [&image](int left) {
        int first = -1, last = -1;
        for (int x = left; x < left + 100; ++x)
            for (int y = 0; y < 13; ++y)
                if (colorAt(image, x, y) == QColor(Qt::black)) {
                    if (first < 0)
                        first = x - left;
                    last = x - left;
                }
        return std::make_pair(first, last);
    };
    const auto [leftFirst, leftLast] = inkSpan(0);
    const auto [rightFirst, rightLast] = inkSpan(100);
    const auto [centreFirst, centreLast] = inkSpan(200);
    // The ASSERT stops the test if the left column has no ink, since -1 would make the later
    // bounds meaningless.
    ASSERT_GE(leftFirst, 0);
    // Left-aligned text starts at the indent of 5, allowing up to 2 pixels of glyph side bearing.
    EXPECT_GE(leftFirst, 5);
    EXPECT_LE(leftFirst, 7);
    // Right-aligned text ends at most at 100 - 1 - 5 = 94, with up to 3 pixels of slack.
    EXPECT_LE(rightLast, 94);
    EXPECT_GE(rightLast, 91);
    // The midpoint of the centred text's ink lies within 3 pixels of the column's middle, 50.
    EXPECT_NEAR((centreFirst + centreLast) / 2.0, 50, 3);
}

TEST_F(ComboTest, TheClosedFieldShowsTheTargetCellWhenDrawn)
{
    combo->Items().Add(kHeader);
    combo->Items().Add("QVGA,mp4,320x240");
    show();
    // fieldText counts pixels with a lightness under 128 in x 2 to 199 and y 2 to 16 of the
    // grabbed 286 by 19 control, that is, the dark text drawn in the closed field.
    const auto fieldText = [this] {
        const QImage image = combo->grab().toImage();
        int dark = 0;
        for (int y = 2; y < 17; ++y)
            for (int x = 2; x < 200; ++x)
                if (QColor(image.pixel(x, y)).lightness() < 128)
                    ++dark;
        return dark;
    };
    EXPECT_EQ(fieldText(), 0); // nothing chosen: empty
    combo->SetItemIndex(1);
    const int qvga = fieldText();
    EXPECT_GT(qvga, 0);
    combo->SetTargetColumn(2);
    const int size = fieldText();
    EXPECT_GT(size, 0);
    EXPECT_NE(size, qvga); // "320x240" drawn now, though the native text is still "QVGA"
    combo->SetTargetColumn(5);
    EXPECT_EQ(fieldText(), 0); // no such cell
    // Row 0 is the header, and column 0 of the header is empty.
    combo->SetItemIndex(0);
    combo->SetTargetColumn(0);
    EXPECT_EQ(fieldText(), 0); // the header's empty first cell
}

TEST_F(ComboTest, TheClosedFieldIsHighlightedWhileTheControlHasTheFocus)
{
    combo->Items().Add("QVGA,mp4");
    combo->SetItemIndex(0);
    show();
    // The window must be active before setFocus can give the combo the focus.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QPoint inside(field.left() + 1, field.bottom() - 1); // inside the dotted focus frame, below the text
    // Without the focus, this point of the field shows the control's white colour.
    EXPECT_EQ(colorAt(combo->grab().toImage(), inside.x(), inside.y()), color(platform::clWhite));
    combo->setFocus();
    ASSERT_TRUE(combo->hasFocus());
    EXPECT_EQ(colorAt(combo->grab().toImage(), inside.x(), inside.y()), color(platform::clHighlight));
}

TEST_F(ComboTest, TheOpenListIsAsWideAsAllColumns)
{
    combo->Items().Add(kHeader);
    // Forty rows plus the header make 41, more than the DropDownCount of 30, so the list cannot
    // show them all at once.
    for (int i = 0; i < 40; ++i)
        combo->Items().Add("row" + std::to_string(i) + ",mp4");
    show();
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    // The open list's window is as wide as the columns' total of 730, wider than the 286-pixel
    // control.
    EXPECT_EQ(list->window()->width(), 730);
    EXPECT_EQ(list->visualRect(combo->model()->index(1, 0)).height(), 13);
    // At most DropDownCount rows show at once.
    EXPECT_LE(list->viewport()->height(), 30 * 13);
    // The viewport holds between 29 and 30 rows of 13 pixels.
    EXPECT_GE(list->viewport()->height(), 29 * 13);
    // The real list draws its rows through the owner draw.
    const QImage image = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(combo->model()->index(2, 0));
    // Row 2's pixels at x 240 and 300 take the second and third columns' colours.
    EXPECT_EQ(colorAt(image, 240, row.center().y()), color(kPaleGray));
    EXPECT_EQ(colorAt(image, 300, row.center().y()), color(kPink));
    combo->hidePopup();
}

TEST_F(ComboTest, OnAControlWiderThanTheColumnsTheListKeepsTheControlsWidth)
{
    combo->Columns().Clear();
    // Only the first column gets a width here; the test expects both columns to end before x 200,
    // so the 300-pixel control is wider than the columns.
    combo->Columns().Add().SetWidth(50);
    combo->Columns().Add().SetColor(kCyan);
    combo->Items().Add("a,b");
    combo->setGeometry(10, 10, 300, 19);
    show();
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    EXPECT_EQ(list->window()->width(), 300);
    const QImage image = list->viewport()->grab().toImage();
    const int y = list->visualRect(combo->model()->index(0, 0)).center().y();
    EXPECT_EQ(colorAt(image, 200, y), color(kCyan)); // right of the last column: its colour
    combo->hidePopup();
}

TEST_F(ComboTest, TypedTextWinsWhileTheFieldCanBeEdited)
{
    combo->Items().Add("QVGA,mp4");
    combo->Items().Add("VGA,mp4");
    combo->SetItemIndex(0);
    // Editing is turned on after row 0 is chosen; from then on GetSelectedText reads the edit
    // field, which still shows that row's cell.
    combo->SetCanEdit(true);
    show();
    ASSERT_NE(combo->lineEdit(), nullptr);
    EXPECT_EQ(combo->GetSelectedText(), "QVGA");
    // Selecting all first makes the typed keys replace the text rather than add to it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("typed"));
    EXPECT_EQ(combo->GetSelectedText(), "typed");
    // Typing in the edit field counts as a user change.
    EXPECT_GT(changes, 0);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return); // never a new row
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->RowList().size(), 2u);
    EXPECT_EQ(combo->GetSelectedText(), "typed");
    // Once a row is chosen by index, the edit field shows its cell again.
    combo->SetItemIndex(1); // a row chosen again: its cell
    EXPECT_EQ(combo->GetSelectedText(), "VGA");
}

TEST_F(ComboTest, ChangingTheStyleReaddsRowsWithTheTargetOfThatMoment)
{
    combo->Items().Add("QVGA,mp4");
    combo->Items().Add("VGA,avi");
    combo->SetItemIndex(1);
    combo->SetTargetColumn(1);
    // Turning on editing re-adds the native items with the target at that moment, column 1, so
    // they become "mp4" and "avi"; the whole lines and the chosen index stay the same.
    combo->SetCanEdit(true);
    EXPECT_TRUE(combo->CanEdit());
    EXPECT_EQ(nativeTexts(), (std::vector<std::string>{"mp4", "avi"}));
    EXPECT_EQ(combo->RowList(), (std::vector<std::string>{"QVGA,mp4", "VGA,avi"}));
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(platform::ss(combo->lineEdit()->text()), "avi");
    combo->SetCanEdit(false);
    EXPECT_FALSE(combo->CanEdit());
    EXPECT_EQ(combo->ItemIndex(), 1);
}

TEST_F(ComboTest, ColumnsFollowTheControlWhileTheirParentFlagsAreOn)
{
    combo->Columns().Clear();
    auto& inherits = combo->Columns().Add();
    auto& own = combo->Columns().Add();
    own.SetColor(kPink);
    own.SetFont(platform::gothicFont(20));
    // Giving a column its own colour or font turns its parent flag for that property off.
    EXPECT_FALSE(own.ParentColor());
    EXPECT_FALSE(own.ParentFont());

    combo->SetColor(kCyan);
    combo->setFont(platform::gothicFont(15));
    EXPECT_EQ(inherits.Color(), kCyan);
    EXPECT_EQ(inherits.Font().pixelSize(), 15);
    EXPECT_TRUE(inherits.ParentFont());
    EXPECT_EQ(own.Color(), kPink);
    EXPECT_EQ(own.Font().pixelSize(), 20);

    own.SetParentColor(true); // takes the control's colour at once
    EXPECT_EQ(own.Color(), kCyan);

    auto& copy = combo->Columns().Add();
    inherits.SetWidth(33);
    // Assign copies the width and both parent flags as well.
    copy.Assign(inherits);
    EXPECT_EQ(copy.Width(), 33);
    EXPECT_TRUE(copy.ParentColor());
    EXPECT_TRUE(copy.ParentFont());

    TMultiColComboBox other;
    // SetColumns copies the columns into the other control; the copies then follow that control's
    // colour.
    other.SetColumns(combo->Columns());
    ASSERT_EQ(other.Columns().Count(), 3);
    EXPECT_EQ(other.Columns()[0].Width(), 33);
    EXPECT_EQ(other.Columns()[1].Font().pixelSize(), 20);
    EXPECT_FALSE(other.Columns()[1].ParentFont());
    other.SetColor(kPink); // the copies belong to the other control now
    EXPECT_EQ(other.Columns()[0].Color(), kPink);
    // The source column still follows its own control and keeps cyan.
    EXPECT_EQ(inherits.Color(), kCyan);
}

TEST_F(ComboTest, OnlyTheUsersChoiceIsAChange)
{
    combo->Items().Add("a,1");
    combo->Items().Add("b,2");
    show();
    // Choosing a row from the program does not count as a change.
    combo->SetItemIndex(0);
    EXPECT_EQ(changes, 0);
    combo->setFocus();
    // The Down key moves the selection from row 0 to row 1 and fires OnChange once.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
}
