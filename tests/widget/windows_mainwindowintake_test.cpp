// Files reaching the main window's list: drops anywhere on the window, folders, the command line,
// the keyboard's add dialogs, vanished paths and awkward names; and leaving it again.

#include "gui/windows/MainWindow.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/Panel.h"
#include "gui/controls/SortedListBox.h"
#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "tests/support/Mp4Boxes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace windows;

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::string>;

// Maps each path to a local-file URL, keeping the order, so the drop helper can hand the paths
// over the way file managers do.
QList<QUrl> fileUrls(const Entries& paths)
{
    QList<QUrl> urls;
    for (const auto& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    return urls;
}

// Fixture that builds the main window lazily, on the first call of form(), against a recording
// shell, its own program folder and a temporary folder of test files. Every helper goes through
// form(), so a test that needs command-line arguments or an unshown window must call form() with
// them before any other helper.
class IntakeTest : public ::testing::Test {
protected:
    // Returns to the saved working folder only when workIn changed it, so later tests don't
    // resolve relative paths against this test's temporary folder.
    void TearDown() override
    {
        if (!savedFolder_.empty())
            fs::current_path(savedFolder_);
    }

    // The window, shown (which activates it) unless asked not to.
    TMainForm1& form(const Entries& arguments = {}, bool shown = true)
    {
        // Only the first call builds the window; on later calls arguments and shown are ignored.
        if (!form_) {
            form_ = std::make_unique<TMainForm1>(programFolder.path(), arguments);
            // Left unshown, nothing has activated the window yet, so a test can check the state
            // before it sends the first activation itself.
            if (!shown)
                return *form_;
            form_->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        }
        return *form_;
    }

    // A drag over the window at a point of its surface and a drop there, as the window system delivers
    // them: the window finds the widget under the point that takes drops. True when the drop was taken,
    // as a copy: the source must never think its files were moved.
    bool drop(const QMimeData& mimeData, QPoint at = QPoint(120, 80))
    {
        // The events go to the QWindow rather than to a widget, so Qt's own dispatch picks the
        // widget under the point, as a real drag would.
        QWindow* window = form().windowHandle();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        // All three actions are offered but Move is proposed; the checks below then show that the
        // window itself turned the action into Copy.
        QDragEnterEvent enter(at, offered, &mimeData, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(Qt::MoveAction);
        QCoreApplication::sendEvent(window, &enter);
        // A refused enter ends the drag with no move or drop, as the window system does, and the
        // helper reports false.
        if (!enter.isAccepted())
            return false;
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDragMoveEvent move(at, offered, &mimeData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        EXPECT_TRUE(move.isAccepted());
        QDropEvent dropped(QPointF(at), offered, &mimeData, Qt::LeftButton, Qt::NoModifier);
        dropped.setDropAction(Qt::MoveAction);
        QCoreApplication::sendEvent(window, &dropped);
        // Checked even on the drop, since a Move answer here would let the source delete the
        // files.
        EXPECT_EQ(dropped.dropAction(), Qt::CopyAction);
        return dropped.isAccepted();
    }
    bool drop(const Entries& paths, QPoint at = QPoint(120, 80))
    {
        // For {"/t/a.avi"} the text is "/t/a.avi\n", one line per path; having it lets a test show
        // that a field taking text does not swallow the drop.
        QMimeData mimeData; // file managers send the paths as text too
        mimeData.setUrls(fileUrls(paths));
        QString text;
        for (const auto& path : paths)
            text += QString::fromStdString(path) + QLatin1Char('\n');
        mimeData.setText(text);
        return drop(mimeData, at);
    }

    // The window as the keyboard's user has it: active, so its keys work.
    TMainForm1& activeForm()
    {
        // activateWindow only asks the window system; the wait makes sure key presses sent
        // afterwards reach an active window.
        form().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form()));
        return form();
    }

    void activate()
    {
        // Sent directly, so the window's activation handling runs without the window system and
        // even on an unshown window.
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&form(), &activation);
    }

    void workIn(const std::string& folder)
    {
        savedFolder_ = fs::current_path().string();
        fs::current_path(folder);
    }

    // create_directories also succeeds when the folder already exists, so nested calls are
    // harmless; the full path comes back.
    std::string mkdir(const std::string& name) const
    {
        fs::create_directories(files.file(name));
        return files.file(name);
    }
    std::string touch(const std::string& name) const { return files.write(name, "video"); }

    // The overlay covers the list and the start buttons are off exactly while the list is empty.
    void expectState(bool filled)
    {
        EXPECT_EQ(form().ListBox1->Count() > 0, filled);
        EXPECT_EQ(form().Panel11->isHidden(), filled);
        EXPECT_EQ(form().Button10->isEnabled(), filled);
        EXPECT_EQ(form().Button11->isEnabled(), filled);
    }

    RecordingShell shell;
    ProgramFolder programFolder;
    TempDir files;

private:
    // Declared after the shell and the folders, so it is destroyed before them and the window
    // never outlives what it records into.
    std::unique_ptr<TMainForm1> form_;
    std::string savedFolder_;
};

TEST_F(IntakeTest, DroppedFileEntersTheEmptyList)
{
    const std::string clip = touch("clip.avi");
    expectState(false);

    EXPECT_TRUE(drop({clip}));

    EXPECT_EQ(form().listEntries(), Entries{clip});
    expectState(true);
}

// Five drops of the same file give five entries: the list keeps duplicates, and the destination
// field keeps its path.
TEST_F(IntakeTest, DropsAreTakenAnywhereOnTheWindow)
{
    const std::string clip = touch("clip.avi");
    const std::string destination = form().C1_03->Path();
    EXPECT_TRUE(drop({clip}, QPoint(120, 80)));  // the overlay
    EXPECT_TRUE(drop({clip}, QPoint(120, 80)));  // the list itself, now that it shows
    EXPECT_TRUE(drop({clip}, QPoint(60, 300)));  // the value panel
    EXPECT_TRUE(drop({clip}, QPoint(395, 560))); // the frame
    EXPECT_TRUE(drop({clip}, QPoint(200, 478))); // the destination field, which would take text
    EXPECT_EQ(form().listEntries(), Entries(5, clip));
    EXPECT_EQ(form().C1_03->Path(), destination);
}

// Every file at every level, and no folder: a folder in the list would only fail as unreadable.
TEST_F(IntakeTest, FolderBringsInEveryFileBelowItAndNoFolder)
{
    // A dot-file two levels down comes in like any other; the empty folder adds nothing.
    const std::string a = touch("movies/a.avi");
    const std::string b = touch("movies/sub/b.avi");
    const std::string hidden = touch("movies/sub/deeper/.hidden.txt");
    mkdir("movies/sub/empty");

    EXPECT_TRUE(drop({files.file("movies")}));

    EXPECT_EQ(form().listEntries(), (Entries{a, b, hidden}));
    expectState(true);
}

// Of the destination's contents only the user's own video comes in: the lock file, the
// half-written temporary and a.mp4, whose index carries a's source tag, stay out.
TEST_F(IntakeTest, AFolderHoldingTheDestinationBringsNoneOfTheProgramsOwnFiles)
{
    const std::string a = touch("movies/a.avi");
    const std::string destination = mkdir("movies/out");
    form().C1_03->SetPath(destination);
    files.write(std::string("movies/out/") + convert::kNameLockFile, "");
    files.write("movies/out/.a.mp4.velmora-Ab12Cd", "being written");
    files.write("movies/out/a.mp4", mp4::wrap("ftyp", "isom") + mp4::index(1000, 1000, convert::sourceTag(*convert::identityOf(a))));
    const std::string own = files.write("movies/out/holiday.mp4", "the user's own video");

    EXPECT_TRUE(drop({files.file("movies")}));

    EXPECT_EQ(form().listEntries(), (Entries{a, own}));
}

// a is listed three times, once by the first drop, once through the folder and once named in the
// same drop.
TEST_F(IntakeTest, EveryDroppedPathCountsAgain)
{
    const std::string a = touch("movies/a.avi");
    const std::string b = touch("movies/B.avi");

    EXPECT_TRUE(drop({a}));
    EXPECT_TRUE(drop({files.file("movies"), a})); // the folder and a file inside it

    EXPECT_EQ(form().listEntries(), (Entries{a, a, a, b}));
}

// Equal names apart from case keep upper case first: A.avi, a.avi, B.avi, c.avi.
TEST_F(IntakeTest, ListIsSortedWithoutRegardToCase)
{
    const Entries dropped = {touch("d/c.avi"), touch("d/B.avi"), touch("d/a.avi"), touch("d/A.avi")};
    EXPECT_TRUE(drop({dropped[0], dropped[1]}));
    EXPECT_TRUE(drop({dropped[2], dropped[3]}));
    EXPECT_EQ(form().listEntries(), (Entries{files.file("d/A.avi"), files.file("d/a.avi"), files.file("d/B.avi"),
                                             files.file("d/c.avi")}));
}

TEST_F(IntakeTest, NothingToTakeLeavesTheListEmpty)
{
    mkdir("empty");
    const std::string gone = touch("gone.avi");
    fs::remove(gone);
    const struct {
        const char* what;
        Entries paths;
    } cases[] = {
        {"an empty folder", {files.file("empty")}},
        {"a vanished file", {gone}},
        {"the root", {"/"}},
    };
    // drop's result is ignored: only the resulting state is checked, and afterwards nothing at all
    // must have reached the shell.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drop(c.paths);
        expectState(false);
    }
    EXPECT_TRUE(shell.events.empty());
}

TEST_F(IntakeTest, VanishedPathDoesNotStopTheOthers)
{
    const std::string kept = touch("kept.avi");
    // A missing file and a missing folder on either side of a real file: only the real file comes
    // in.
    EXPECT_TRUE(drop({files.file("never-there.avi"), kept, "/no/such/folder"}));
    EXPECT_EQ(form().listEntries(), Entries{kept});
    EXPECT_TRUE(shell.events.empty());
}

// Both sides are sorted because the list orders without regard to case, which may differ from byte
// order.
TEST_F(IntakeTest, AwkwardNamesArriveWhole)
{
    const Entries names = {touch("it's a \"clip\".avi"), touch("line\nbreak.avi"), touch("#hash %25 100%.avi"),
                           touch("日本語 動画.avi")};
    EXPECT_TRUE(drop(names));
    Entries listed = form().listEntries();
    Entries expected = names;
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST_F(IntakeTest, NameInAnotherEncodingKeepsItsBytes)
{
    // The name's bytes are not valid UTF-8; the URL below percent-encodes those same bytes, and
    // the entry must come back byte for byte.
    const std::string latin1 = touch("caf\xe9 \xff.avi"); // not UTF-8
    // text/uri-list lines end in CRLF.
    const std::string url = "file://" + files.path() + "/caf%E9%20%FF.avi\r\n";
    QMimeData mimeData;
    mimeData.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(url));

    EXPECT_TRUE(drop(mimeData));

    EXPECT_EQ(form().listEntries(), Entries{latin1});
}

// A web URL, a file URL naming another host and a bare path as text are each refused, so text
// alone never brings a file in.
TEST_F(IntakeTest, DropsThatNameNoLocalFileAreRefused)
{
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/clip.avi"))});
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("file://otherhost/tmp/clip.avi"))});
    QMimeData text;
    text.setText(QStringLiteral("/tmp/clip.avi"));
    for (const QMimeData* mimeData : {&web, &remote, &text})
        EXPECT_FALSE(drop(*mimeData));
    expectState(false);
}

TEST_F(IntakeTest, CommandLineIsTakenInAsTypedAtTheFirstActivation)
{
    touch("movie.avi");
    const std::string inside = touch("folder/in.avi");
    workIn(files.path());
    // Unshown, so the arguments stay untaken until the activation below.
    form({"movie.avi", "missing.avi", "folder"}, false);
    expectState(false);

    activate();
    // Relative names stay as typed, the folder's file arrives with its full path, and the missing
    // name is dropped; the full path sorts first because '/' comes before 'm'.
    const Entries expected = {files.file("folder/in.avi"), "movie.avi"};
    EXPECT_EQ(form().listEntries(), expected);
    expectState(true);
    EXPECT_TRUE(shell.events.empty());

    activate(); // later activations take nothing in again
    EXPECT_EQ(form().listEntries(), expected);
}

TEST_F(IntakeTest, FolderNamedWithATrailingSeparatorIsTakenIn)
{
    // Shells complete folder names with a "/"; the folder is meant, not nothing.
    const std::string inside = touch("folder/in.avi");
    workIn(files.path());
    // The trailing separator must still name the folder, whose file arrives with its full path.
    form({"folder/"});
    activate();
    EXPECT_EQ(form().listEntries(), Entries{inside});
}

TEST_F(IntakeTest, DelEmptiesTheListAndTheNextDropStillCounts)
{
    const std::string clip = touch("clip.avi");
    // Two entries of one file, then the clear button empties both at once.
    EXPECT_TRUE(drop({clip, clip}));
    expectState(true);

    QTest::mouseClick(form().Button5, Qt::LeftButton);
    EXPECT_TRUE(form().listEntries().empty());
    expectState(false);

    QTest::mouseClick(form().Button5, Qt::LeftButton); // on an empty list nothing changes
    expectState(false);

    EXPECT_TRUE(drop({clip}));
    EXPECT_EQ(form().listEntries(), Entries{clip});
    expectState(true);
}

} // namespace

// The file dialog answers b and a and the list sorts them; the third Ctrl+O finds no answer left,
// which the shell treats as cancelling. The folder dialog starts in films, where the last file was
// picked, and the second file dialog starts in shows, the folder just taken.
TEST_F(IntakeTest, CtrlOAddsFilesAndCtrlShiftOAFolderEachDialogOpeningWhereTheLastWasLeft)
{
    const std::string a = touch("films/a.avi");
    const std::string b = touch("films/b.avi");
    const std::string c = touch("shows/c.avi");
    TMainForm1& window = activeForm();
    shell.fileAnswers = {{b, a}};
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(window.listEntries(), (Entries{a, b}));
    expectState(true);

    shell.folderAnswers = {files.file("shows")};
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.listEntries(), (Entries{a, b, c}));

    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier); // cancelled: nothing changes
    EXPECT_EQ(window.listEntries(), (Entries{a, b, c}));
    ASSERT_EQ(shell.fileDialogStarts.size(), 2u);
    ASSERT_EQ(shell.folderDialogStarts.size(), 1u);
    EXPECT_EQ(shell.folderDialogStarts[0], files.file("films"));
    EXPECT_EQ(shell.fileDialogStarts[1], files.file("shows"));
}

TEST_F(IntakeTest, DeleteRemovesTheSelectedEntriesWhileTheListHasTheFocus)
{
    const Entries clips = {touch("a.avi"), touch("b.avi"), touch("c.avi"), touch("d.avi")};
    TMainForm1& window = activeForm();
    EXPECT_TRUE(drop(clips));
    QItemSelectionModel* selection = window.ListBox1->selectionModel();
    // Selects without clearing, so rows 0 and 2 (a and c) end up selected together.
    const auto select = [&](int row) { selection->select(window.ListBox1->model()->index(row, 0), QItemSelectionModel::Select); };
    select(0);
    select(2);

    // Elsewhere Delete is the key of the control that has the focus.
    window.C1_03->setFocus();
    // With the focus in the destination field the list is untouched, though entries are selected.
    QTest::keyClick(window.C1_03, Qt::Key_Delete);
    EXPECT_EQ(window.listEntries(), clips);

    window.ListBox1->setFocus();
    QTest::keyClick(window.ListBox1, Qt::Key_Delete);
    EXPECT_EQ(window.listEntries(), (Entries{clips[1], clips[3]}));
    // The entry that moved up into the first gap is next: Delete again takes it.
    QTest::keyClick(window.ListBox1, Qt::Key_Delete);
    EXPECT_EQ(window.listEntries(), (Entries{clips[3]}));
    QTest::keyClick(window.ListBox1, Qt::Key_Delete);
    EXPECT_TRUE(window.listEntries().empty());
    expectState(false);
    // On an empty list Delete changes nothing and leaves the overlay shown.
    QTest::keyClick(window.ListBox1, Qt::Key_Delete); // nothing left: nothing happens
    expectState(false);
}
