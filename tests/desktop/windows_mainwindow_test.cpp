// The main window as a screen-reader user meets it on a desktop with a window manager: read over the
// accessibility bus and driven by keys on the display, as Orca reads and drives it.

#include "gui/controls/DigitBar.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "gui/controls/SortedListBox.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/platform/Shell.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/ShownMainWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSlider>
#include <QTimer>

#include <filesystem>

namespace {

QString text(const QJsonObject& object, const char* key) { return object.value(QLatin1StringView(key)).toString(); }

std::string show(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(); }

} // namespace

class MainWindowOnTheDesktop : public ShownMainWindow {
protected:
    MainWindowOnTheDesktop() : ShownMainWindow(ProgramFolder::kDefaultProfile, Focus::Active), reader(QGuiApplication::applicationDisplayName()) {}

    void SetUp() override
    {
        ASSERT_ACCESSIBILITY_BRIDGE_UP();
        ASSERT_TRUE(reader.ready()) << "screen_reader.py did not start";
    }

    // Gives the control the keyboard focus as Tab would, and waits until the reader hears of it (in a list
    // with rows, the focus is on its current row).
    void focusOn(QWidget* control)
    {
        control->setFocus(Qt::TabFocusReason);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        QAccessibleInterface* row = face->focusChild();
        const QString name = (row ? row : face)->text(QAccessible::Name);
        ASSERT_EVENTUALLY(text(reader.focused(), "name") == name, timing::kPatienceMs);
        reader.events();
    }

    ScreenReader reader;
};

// The destination field talks: its whole text, an event for each key, and every text query answered
// at once (a word or sentence query froze the window).
TEST_F(MainWindowOnTheDesktop, TheDestinationFieldTalks)
{
    window.C1_03->SetPath("/tmp/Videos/Velmora");
    focusOn(window.C1_03);
    const QJsonObject field = reader.focused();
    EXPECT_EQ(text(field, "role"), QStringLiteral("text")) << show(field);
    EXPECT_EQ(text(field, "text"), QStringLiteral("/tmp/Videos/Velmora")) << "the whole path, not one character short";
    EXPECT_TRUE(field.value(QStringLiteral("labels")).toArray().contains(QStringLiteral("保存先-"))) << show(field);

    reader.keys({QStringLiteral("end"), QStringLiteral("x"), QStringLiteral("backspace"), QStringLiteral("left")});
    ASSERT_EVENTUALLY(window.C1_03->CaretPos() == std::string("/tmp/Videos/Velmora").size() - 1, timing::kPatienceMs);
    QTest::qWait(300);
    QStringList heard;
    for (const QJsonObject& event : reader.events())
        if (text(event, "role") == QStringLiteral("text"))
            heard << text(event, "type") + u' ' + text(event, "data");
    EXPECT_TRUE(heard.contains(QStringLiteral("object:text-changed:insert x"))) << heard.join(u'|').toStdString();
    EXPECT_TRUE(heard.contains(QStringLiteral("object:text-changed:delete x"))) << heard.join(u'|').toStdString();
    EXPECT_GE(heard.filter(QStringLiteral("object:text-caret-moved")).size(), 3) << heard.join(u'|').toStdString();

    const QJsonObject queries = reader.ask({QStringLiteral("texts"), QStringLiteral("text"), text(field, "name")});
    const QJsonArray answers = queries.value(QStringLiteral("answers")).toArray();
    ASSERT_EQ(answers.size(), 4 * 7 * 3) << show(queries); // offsets 0, 3, the middle, the end; each boundary and side
    for (const auto& value : answers) {
        const QJsonObject answer = value.toObject();
        SCOPED_TRACE(show(answer));
        EXPECT_FALSE(answer.contains(QStringLiteral("error")));
        EXPECT_LT(answer.value(QStringLiteral("seconds")).toDouble(), 2.0);
    }
    EXPECT_TRUE(window.isVisible());
}

// A modal dialog holds the test in its event loop until it closes: what the user does in it goes as one
// script of keys, and what the dialog was is seen from a timer meanwhile.
class DialogWatch {
public:
    DialogWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            // Shown is enough: the window manager may give it the focus a moment later.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<QFileDialog*>(top) && top->isVisible())
                    shown = true;
        });
        timer_.start(50);
    }
    bool shown = false;

private:
    QTimer timer_;
};

QJsonArray step(const QString& verb, const QString& argument) { return {verb, argument}; }

// The folder button is a named child of the field; Alt+Down or F4 opens the folder dialog, and the
// focus is back in the field when it closes.
TEST_F(MainWindowOnTheDesktop, TheFolderButtonIsNamedAndOpensFromTheKeyboard)
{
    platform::setShell(nullptr); // the desktop's own dialog
    focusOn(window.C1_03);
    const QJsonArray children = reader.focused().value(QStringLiteral("children")).toArray();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(text(children[0].toObject(), "role"), QStringLiteral("push-button"));
    EXPECT_EQ(text(children[0].toObject(), "name"), QStringLiteral("保存先のフォルダを選ぶ"));

    for (const QString& key : {QStringLiteral("alt+down"), QStringLiteral("f4")}) {
        SCOPED_TRACE(key.toStdString());
        DialogWatch watch;
        reader.ask({QStringLiteral("script"), step(QStringLiteral("keys"), key), step(QStringLiteral("await-dialog"), QStringLiteral("60")),
                    step(QStringLiteral("keys"), QStringLiteral("escape")),
                    step(QStringLiteral("await-no-dialog"), QStringLiteral("60"))});
        EXPECT_TRUE(watch.shown) << "no folder dialog";
        EXPECT_EVENTUALLY(QApplication::activeWindow() == &window && QApplication::focusWidget() == window.C1_03, timing::kPatienceMs);
        EXPECT_EVENTUALLY(text(reader.focused(), "role") == QStringLiteral("text"), timing::kPatienceMs);
    }
}

// A path typed in the dialogs and taken with Enter from the completion list: the window is active
// again, with the focus where it was, and Tab goes on from there (with no window active, the keys went
// nowhere).
TEST_F(MainWindowOnTheDesktop, AfterADialogTakenFromItsCompletionListTheKeysWorkAgain)
{
    platform::setShell(nullptr);
    TempDir place;
    std::filesystem::create_directories(place.file("alpha-folder"));
    std::filesystem::create_directories(place.file("alphabet"));
    place.write("alpha-folder/in-the-folder.avi", "");
    place.write("alphabet/in-the-other.avi", "");
    place.write("beta-one.avi", "");
    place.write("beta-two.avi", "");
    struct Case {
        const char* what;
        const char* keys;
        const char* typed; // two names begin so: the completion list shows
    };
    for (const Case& c : {Case{"the folder dialog", "ctrl+shift+o", "alph"}, Case{"the file dialog", "ctrl+o", "beta-"}}) {
        SCOPED_TRACE(c.what);
        focusOn(window.ListBox1);
        const std::size_t listed = window.listEntries().size();
        DialogWatch watch;
        // Down picks the first name of the completion list, Return takes the pick, Return again is the
        // dialog's answer. (Escape at the end closes a dialog that would still be open.)
        reader.ask({QStringLiteral("script"), step(QStringLiteral("keys"), QString::fromUtf8(c.keys)), step(QStringLiteral("await-dialog"), QStringLiteral("60")),
                    step(QStringLiteral("type"), QString::fromStdString(place.file(c.typed))), step(QStringLiteral("wait"), QStringLiteral("1")),
                    step(QStringLiteral("keys"), QStringLiteral("down")), step(QStringLiteral("keys"), QStringLiteral("return")),
                    step(QStringLiteral("wait"), QStringLiteral("0.5")), step(QStringLiteral("keys"), QStringLiteral("return")),
                    step(QStringLiteral("wait"), QStringLiteral("1")), step(QStringLiteral("keys"), QStringLiteral("escape")),
                    step(QStringLiteral("await-no-dialog"), QStringLiteral("60"))});
        EXPECT_TRUE(watch.shown) << "no dialog";
        EXPECT_EQ(window.listEntries().size(), listed + 1) << "the dialog's answer was not taken";
        EXPECT_EVENTUALLY(QApplication::activeWindow() == &window, timing::kPatienceMs) << "no window of the program is active";
        EXPECT_EVENTUALLY(QApplication::focusWidget() == window.ListBox1, timing::kPatienceMs);
        reader.keys({QStringLiteral("tab")});
        EXPECT_EVENTUALLY(QApplication::focusWidget() != window.ListBox1, timing::kPatienceMs) << "Tab did nothing";
    }
}

// Each value says its meaning and unit on every change, with its caption as its label and no name read
// twice; the number bars take pages, ends and typed numbers.
TEST_F(MainWindowOnTheDesktop, ValuesAreReadWithTheirMeaningAndTakeQuickKeys)
{
    struct Case {
        const char* what;
        QWidget* control;
        QStringList keys;
        const char* text;
        const char* label;
    };
    window.DigitBar1->SetPosition(25);
    window.DigitBar2->SetPosition(1000);
    window.TrackBar1->setValue(1);
    window.TrackBar2->setValue(1);
    const Case cases[] = {
        {"frame rate, up", window.DigitBar1, {QStringLiteral("up")}, "26 fps", "動画ﾌﾚｰﾑﾚｰﾄ"},
        {"frame rate, typed", window.DigitBar1, {QStringLiteral("1"), QStringLiteral("2")}, "12 fps", "(fps)"},
        {"video bit rate, a page", window.DigitBar2, {QStringLiteral("pageup")}, "1245 kbps", "動画ﾋﾞｯﾄﾚｰﾄ"},
        {"video bit rate, the end", window.DigitBar2, {QStringLiteral("end")}, "2500 kbps", "(kbps)"},
        {"audio bit rate, the start", window.DigitBar3, {QStringLiteral("home")}, "16 kbps", "音声ﾋﾞｯﾄﾚｰﾄ"},
        {"sample rate", window.TrackBar1, {QStringLiteral("down")}, "22050Hz", "音声ｻﾝﾌﾟﾙﾚｰﾄ"},
        {"frame size", window.TrackBar2, {QStringLiteral("right")}, "640x480", "ｻｲｽﾞ-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        focusOn(c.control);
        reader.keys(c.keys);
        QJsonObject read;
        EXPECT_EVENTUALLY(text(read = reader.focused(), "text") == QString::fromUtf8(c.text), timing::kPatienceMs) << show(read);
        EXPECT_EQ(text(read, "role"), QStringLiteral("spin-button"));
        EXPECT_TRUE(read.value(QStringLiteral("labels")).toArray().contains(QString::fromUtf8(c.label))) << show(read);
        bool valueTold = false;
        for (const QJsonObject& event : reader.events())
            valueTold = valueTold || (text(event, "type").startsWith(QStringLiteral("object:property-change:accessible-value")) ||
                                      text(event, "type") == QStringLiteral("object:value-changed"));
        EXPECT_TRUE(valueTold);
    }

    // No object of the window reads its name again as its description.
    for (const auto& value : reader.ask({QStringLiteral("tree")}).value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject node = value.toObject();
        if (!text(node, "name").isEmpty()) {
            EXPECT_NE(text(node, "description"), text(node, "name")) << show(node);
        }
    }
}

// The preset list: its title row is the list's header, no item; each preset is read with its columns.
TEST_F(MainWindowOnTheDesktop, ThePresetListReadsEachPresetWithItsColumns)
{
    window.C2_00->SetItemIndex(1);
    focusOn(window.C2_00);
    const QJsonObject combo = reader.focused();
    EXPECT_EQ(text(combo, "role"), QStringLiteral("combo-box"));
    EXPECT_TRUE(text(combo, "name").contains(QStringLiteral("ｻｲｽﾞ 320x240"))) << show(combo);
    EXPECT_TRUE(combo.value(QStringLiteral("labels")).toArray().contains(QStringLiteral("おまかせ-"))) << show(combo);

    reader.keys({QStringLiteral("alt+down")});
    ASSERT_EVENTUALLY(window.C2_00->view()->isVisible(), timing::kPatienceMs);
    QJsonObject header;
    EXPECT_EVENTUALLY(!(header = reader.find(QStringLiteral("table-column-header"), window.C2_00->spokenRow(0))).contains(QStringLiteral("missing")),
                      timing::kPatienceMs);
    reader.keys({QStringLiteral("down")});
    QJsonObject item;
    EXPECT_EVENTUALLY(text(item = reader.focused(), "role") == QStringLiteral("list-item") && text(item, "name") == window.C2_00->spokenRow(2),
                      timing::kPatienceMs)
        << show(item);
    reader.keys({QStringLiteral("escape")});
}
