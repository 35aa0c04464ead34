// The main window's start-up: the preset table, applying a preset, the settings file at the first
// activation and at close (where it lives, a full disk, what is no file), the first run's destination.

#include "gui/windows/MainWindow.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "gui/platform/ScreenFit.h"
#include "core/platform/Error.h"
#include "core/platform/Text.h"
#include "tests/support/Fifo.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/ScopedEnvironment.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <filesystem>
#include <set>
#include <memory>
#include <sys/stat.h>

using namespace windows;

using platform::qs;
using platform::ss;

namespace {

// One snapshot of the preset-driven controls, in the order shown() reads them: the chosen row,
// three DigitBar positions, two TrackBar values and the codec index.
struct Shown {
    int preset;
    int frameRate;
    int videoBitRate;
    int sampleRateIndex;
    int audioBitRate;
    int frameSizeIndex;
    int codecIndex;
};

// Google Test calls this to print a Shown in failure messages.
void PrintTo(const Shown& s, std::ostream* os)
{
    *os << "{preset " << s.preset << ", fps " << s.frameRate << ", vbr " << s.videoBitRate << ", rate# " << s.sampleRateIndex
        << ", abr " << s.audioBitRate << ", size# " << s.frameSizeIndex << ", codec# " << s.codecIndex << "}";
}

// Every field counts, including preset, which PresetLines overrides before comparing.
bool operator==(const Shown& a, const Shown& b)
{
    return a.preset == b.preset && a.frameRate == b.frameRate && a.videoBitRate == b.videoBitRate
        && a.sampleRateIndex == b.sampleRateIndex && a.audioBitRate == b.audioBitRate
        && a.frameSizeIndex == b.frameSizeIndex && a.codecIndex == b.codecIndex;
}

// The presets of ProgramFolder::kDefaultProfile as the controls show them.
constexpr Shown kPreset1{1, 15, 512, 1, 64, 1, 0};
// Row 2 of the default profile; its codec index 1 is MPEG4 in the C2_04 list.
constexpr Shown kPreset2{2, 25, 1500, 0, 128, 2, 1};
constexpr Shown kPreset3{3, 30, 2500, 2, 160, 7, 0};

// The user's own folders, in a home of the test's.
class UserHome {
public:
    // HOME points at the test's folder and XDG_CONFIG_HOME is unset, so the configuration and
    // videos folders the program works out lie under this home.
    UserHome()
    {
        environment.set("HOME", home.path());
        environment.set("XDG_CONFIG_HOME", std::nullopt);
    }
    // Where a first run converts to.
    std::string firstDestination() const { return home.file("Videos/Velmora"); }

    ScopedEnvironment environment;
    TempDir home;
};

class MainWindowTest : public ::testing::Test, public UserHome {
protected:
    // The profile text becomes the program folder's preset file; EmptyProfile passes an empty one.
    explicit MainWindowTest(const std::string& profile = ProgramFolder::kDefaultProfile) : folder(profile) {}

    // Builds the window lazily on first use, so a test can write the settings file first;
    // form.reset() forces a fresh construction.
    TMainForm1& window()
    {
        if (!form)
            form = std::make_unique<TMainForm1>(folder.path(), std::vector<std::string>{});
        return *form;
    }

    // Calls FormActivate directly instead of waiting for the window system; the first call is the
    // one that reads the settings.
    TMainForm1& activated()
    {
        window().FormActivate(form.get());
        return *form;
    }

    // Reads the controls in the field order of Shown.
    Shown shown()
    {
        auto& w = window();
        return {w.C2_00->ItemIndex(), w.DigitBar1->Position(), w.DigitBar2->Position(), w.TrackBar1->value(),
                w.DigitBar3->Position(), w.TrackBar2->value(), w.C2_04->ItemIndex()};
    }

    RecordingShell shell;
    ProgramFolder folder;
    std::unique_ptr<TMainForm1> form;
};

} // namespace

// The table holds a header row plus three presets, and no row is chosen before activation.
TEST_F(MainWindowTest, LoadsThePresetTableBehindTheHeaderRow)
{
    auto& w = window();
    ASSERT_EQ(w.C2_00->Items().Count(), 4);
    EXPECT_EQ(w.C2_00->Items()[0], ",[拡張子],[ｻｲｽﾞ],[ｺｰﾃﾞｯｸ],[ﾌﾚｰﾑﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ],[ｺｰﾃﾞｯｸ],[ｻﾝﾌﾟﾙﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ]");
    EXPECT_EQ(w.C2_00->Items()[2], "VGA,mp4,640x480,MPEG4,25fps,1500kbps,AAC,48000Hz,128kbps");
    EXPECT_EQ(w.C2_00->ItemIndex(), -1);
    ASSERT_EQ(w.C2_04->Items().Count(), 2);
    EXPECT_EQ(w.C2_04->Items()[0], "LIBX264");
    EXPECT_EQ(w.C2_04->Items()[1], "MPEG4");
    // Design values before any settings are applied.
    EXPECT_EQ(w.pos(), QPoint(20, 20));
    EXPECT_EQ(w.size(), QSize(400, 570));
    // -1 in the preset and codec fields means nothing is chosen yet; the other values are the
    // design defaults.
    EXPECT_EQ((Shown{-1, 15, 512, 1, 64, 1, -1}), shown());
    EXPECT_FALSE(w.Button10->isEnabled());
    EXPECT_FALSE(w.Button11->isEnabled());
    EXPECT_EQ(w.Tag(), 0);
}

TEST_F(MainWindowTest, WithoutASettingsFileTheFirstPresetAndTheVideosFolderApply)
{
    // With no settings file, activation chooses row 1 and the destination under the user's videos
    // folder.
    auto& w = activated();
    EXPECT_EQ(kPreset1, shown());
    EXPECT_EQ(w.pos(), QPoint(20, 20));
    EXPECT_EQ(w.C1_03->Path(), firstDestination());
    EXPECT_EQ(ss(w.C1_03->toolTip()), firstDestination());
    // The destination folder must not exist yet.
    EXPECT_FALSE(std::filesystem::exists(firstDestination())); // made when a run starts, not before
    EXPECT_FALSE(w.CheckBox1->isChecked());
    EXPECT_EQ(w.Tag(), 1);
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(w.CurrentSettings().codecName, "LIBX264");
}

struct StoredCase {
    const char* name;
    const char* ini;
    Shown expected;
};

class StoredSettings : public MainWindowTest, public ::testing::WithParamInterface<StoredCase> {};

// Whatever a file stores overrides the chosen preset's value, key by key.
TEST_P(StoredSettings, StoredValuesWinOverThePreset)
{
    folder.writeIni(GetParam().ini);
    activated();
    EXPECT_EQ(GetParam().expected, shown());
}

// Index 0, negative or out-of-range indexes fall back to row 1. Section and key names match in any
// case. Values are clamped to control ranges, so C1=999 becomes 30, C2=-3 becomes 48, C3=9 becomes
// 4, C4=1000 becomes 160 and C5=-1 becomes 0. Unreadable values leave the preset's value, and hex
// like 0x10 reads as 16. No key stores the codec, so it always follows the preset (AllValues keeps
// preset 2's codec 1).
INSTANTIATE_TEST_SUITE_P(Files, StoredSettings, ::testing::Values(
    StoredCase{"OnlyPreset", "[SET1]\nC0=3\n", kPreset3},
    StoredCase{"PresetAndBitRate", "[SET1]\nC0=2\nC2=800\n", {2, 25, 800, 0, 128, 2, 1}},
    StoredCase{"HeaderIndex", "[SET1]\nC0=0\n", kPreset1},
    StoredCase{"NegativeIndex", "[SET1]\nC0=-4\n", kPreset1},
    StoredCase{"IndexBeyondTheTable", "[SET1]\nC0=99\n", kPreset1},
    StoredCase{"AllValues", "[set1]\nc0=2\nC1=7\nC2=100\nC3=4\nC4=32\nC5=6\n", {2, 7, 100, 4, 32, 6, 1}},
    StoredCase{"Clamped", "[SET1]\nC0=1\nC1=999\nC2=-3\nC3=9\nC4=1000\nC5=-1\n", {1, 30, 48, 4, 160, 0, 0}},
    StoredCase{"Junk", "[SET1]\nC0=x\nC1=abc\nC2=\nC4=12k\n", kPreset1},
    StoredCase{"Hex", "[SET1]\nC0=0x2\nC1=0x10\n", {2, 16, 1500, 0, 128, 2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The doubled trailing slash is trimmed from the stored folder, and C12=2 counts as checked.
TEST_F(MainWindowTest, RestoresPositionFolderAndTwoPasses)
{
    folder.writeIni("[SET]\nM_LEFT=50\nM_TOP=17\n[SET2]\nC11=/home/u/Videos//\nC12=2\n");
    auto& w = activated();
    EXPECT_EQ(w.pos(), QPoint(50, 17));
    EXPECT_EQ(w.C1_03->Path(), "/home/u/Videos");
    EXPECT_EQ(ss(w.C1_03->toolTip()), "/home/u/Videos");
    EXPECT_TRUE(w.CheckBox1->isChecked());
}

TEST_F(MainWindowTest, PositionOffEveryScreenComesBackOnIt)
{
    // Saved on a screen that is gone (or half off this one): the whole window on the screen, moved the
    // least, so its title row and its start buttons are in reach.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int left, top;
        QPoint placed;
    };
    // Each stored position is moved only as far as needed to put the whole 400x570 window on the
    // screen. Far left snaps to the left edge, and negative top to the top. Far off or past the
    // right edge lands where the window's right edge meets the screen's: on a 1920-wide screen at
    // 0, right() is 1919 and x is 1920 - 400 = 1520.
    const Case cases[] = {
        {-5000, 17, {screen.left(), 17}},
        {5000, 5000, {screen.right() + 1 - 400, screen.bottom() + 1 - 570}},
        {20, -300, {20, screen.top()}},
        {screen.right() - 100, 10, {screen.right() + 1 - 400, 10}},
    };
    for (const Case& c : cases) {
        form.reset();
        folder.writeIni("[SET]\nM_LEFT=" + std::to_string(c.left) + "\nM_TOP=" + std::to_string(c.top) + "\n");
        EXPECT_EQ(activated().pos(), c.placed) << c.left << "," << c.top;
    }
}

// The first rect is 570 high on a 384-high screen and cannot fit, so it is pinned to the top; x
// stays 100 because 100 + 400 already fits within 683. The second lies on the second screen and
// stays. The 1.34 matches 2.0 × 384 / 570 ≈ 1.347 cut to two decimals. A window that already fits
// gives nullopt.
TEST(ScreenFit, LargerThanTheScreen)
{
    // Taller than the screen: the top stays in reach; the scale that lets it fit, to two decimals.
    EXPECT_EQ(platform::placedOnScreens(QRect(100, 200, 400, 570), {QRect(0, 0, 683, 384)}), QPoint(100, 0));
    EXPECT_EQ(platform::placedOnScreens(QRect(1500, 10, 400, 300), {QRect(0, 0, 1366, 768), QRect(1366, 0, 800, 600)}),
              QPoint(1500, 10)); // on the second screen: stays
    EXPECT_EQ(platform::fittingScaleFactor(QSize(683, 384), QSize(400, 570), 2.0), 1.34);
    EXPECT_EQ(platform::fittingScaleFactor(QSize(1366, 768), QSize(400, 570), 1.0), std::nullopt);
}

// The videos folder comes from user-dirs.dirs with $HOME expanded, and the destination is a
// subfolder of it.
TEST_F(MainWindowTest, TheVideosFolderIsTheOneTheDesktopNames)
{
    home.write(".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(activated().C1_03->Path(), home.file("Filme/Velmora"));
}

TEST_F(MainWindowTest, AStoredDestinationStaysAsStored)
{
    struct Case {
        std::string stored;
        std::string shown;
    };
    // A stored folder keeps its meaning: empty means the program folder, a trailing slash is
    // trimmed, and both "~" and relative paths resolve from home. With no C11 at all, the
    // first-run destination is used.
    const Case cases[] = {
        {"C11=\n", folder.path()}, // empty, from an earlier version: the program folder, as then
        {"C11=/srv/out/\n", "/srv/out"},
        {"C11=~/clips/\n", home.file("clips")},
        {"C11=clips\n", home.file("clips")},
        {"C12=1\n", firstDestination()}, // none stored
    };
    for (const auto& c : cases) {
        folder.writeIni("[SET2]\n" + c.stored);
        form.reset();
        EXPECT_EQ(activated().C1_03->Path(), c.shown) << c.stored;
    }
}

// Only the first activation reads the file: the rewritten file is ignored by the second call, so
// preset and position stay.
TEST_F(MainWindowTest, OnlyTheFirstActivationReadsTheFile)
{
    auto& w = activated();
    folder.writeIni("[SET1]\nC0=3\n[SET]\nM_LEFT=300\n");
    w.FormActivate(&w);
    EXPECT_EQ(kPreset1, shown());
    EXPECT_EQ(w.pos(), QPoint(20, 20));
}

// A real activation through the window system reaches the same first-activation path, which sets
// Tag to 1.
TEST_F(MainWindowTest, ARealActivationRestoresTheSettings)
{
    folder.writeIni("[SET1]\nC0=2\n");
    auto& w = window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.Tag(), 1);
    EXPECT_EQ(kPreset2, shown());
}

// Close writes sections SET, SET1 and SET2 in that order; C2 carries the moved bar's 900, and
// C12=1 the checked box.
TEST_F(MainWindowTest, ClosingWritesAllTenKeysInOrder)
{
    auto& w = activated();
    w.DigitBar2->SetPosition(900);
    w.CheckBox1->setChecked(true);
    w.close();
    EXPECT_EQ(folder.ini(), "[SET]\nM_LEFT=20\nM_TOP=20\n[SET1]\nC0=1\nC1=15\nC2=900\nC3=1\nC4=64\nC5=1\n[SET2]\nC11="
                                + firstDestination() + "\nC12=1\n");
    EXPECT_TRUE(shell.boxes.empty());
}

// Existing lines, comments, unknown sections and keys such as C9 are kept, along with CRLF line
// ends. Missing keys are added at the end of their section, and missing sections at the end of the
// file.
TEST_F(MainWindowTest, ClosingKeepsWhatElseTheFileHolds)
{
    folder.writeIni("# mine\r\n[Other]\r\nx=1\r\n[SET1]\r\nC0=2\r\nC9=keep\r\n");
    activated().close();
    EXPECT_EQ(folder.ini(), "# mine\r\n[Other]\r\nx=1\r\n[SET1]\r\nC0=2\r\nC9=keep\r\nC1=25\r\nC2=1500\r\nC3=0\r\nC4=128\r\nC5=2\r\n"
                            "[SET]\r\nM_LEFT=20\r\nM_TOP=20\r\n[SET2]\r\nC11=" + firstDestination() + "\r\nC12=0\r\n");
}

// A directory at the settings path makes the write fail: one Stop box names the path, and close
// still succeeds.
TEST_F(MainWindowTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowStillCloses)
{
    std::filesystem::create_directory(folder.file("Velmora.ini"));
    auto& w = activated();
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].title, "Velmora");
    EXPECT_EQ(shell.boxes[0].text, folder.file("Velmora.ini") + " に書き込めません.");
    EXPECT_EQ(shell.boxes[0].icon, platform::BoxIcon::Stop);
}

// With writes cut off at half the old size, the file must still hold exactly the old text
// afterwards, and the failure is reported once.
TEST_F(MainWindowTest, AFullDiskKeepsTheOldSettingsAndSaysSo)
{
    const std::string old = "; mine\n[Other]\nx=1\n[SET2]\nC11=/home/me/Videos/Velmora\nC12=1\n";
    folder.writeIni(old);
    auto& w = activated();
    w.show();
    {
        const FileSizeLimit limit(old.size() / 2); // writes fail part-way, as on a full disk
        EXPECT_TRUE(w.close());
    }
    EXPECT_EQ(folder.ini(), old);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, folder.file("Velmora.ini") + " に書き込めません.");
}

// runRescued reports false if the body blocked on the FIFO. The FIFO reads as no settings, is
// reported as unwritable at close, and is left in place.
TEST_F(MainWindowTest, AFifoForTheSettingsFileReadsAsNoneAndIsNeverWaitedOn)
{
    Fifo fifo(folder.file("Velmora.ini"));
    const bool returned = fifo.runRescued([&] {
        auto& w = activated();
        EXPECT_EQ(kPreset1, shown());
        EXPECT_EQ(w.C1_03->Path(), firstDestination());
        w.close();
    });
    EXPECT_TRUE(returned) << "waited on the FIFO";
    EXPECT_TRUE(std::filesystem::is_fifo(folder.file("Velmora.ini")));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, folder.file("Velmora.ini") + " に書き込めません.");
}

// Installed for everyone: the program folder is not the user's. The settings go to the user's
// configuration folder, starting from a copy an earlier version left beside the program.
TEST_F(MainWindowTest, AProgramFolderTheUserMayNotWriteKeepsTheSettingsInTheUsersHome)
{
    folder.writeIni("; left by an earlier version\n[SET1]\nC0=2\n[SET2]\nC11=/srv/old\n");
    TempDir views;
    // A read-only view of the program folder; the test is skipped where none can be made.
    const ReadOnlyFolder program(folder.path(), views.file("program"));
    if (!program.available())
        GTEST_SKIP() << "cannot make a read-only folder here";
    const std::string own = home.file(".config/Velmora/Velmora.ini");
    {
        TMainForm1 w(program.path(), {});
        EXPECT_EQ(w.settingsFilePath(), own);
        w.FormActivate(&w);
        EXPECT_EQ(w.C2_00->ItemIndex(), 2);
        EXPECT_EQ(w.C1_03->Path(), "/srv/old");
        w.CheckBox1->setChecked(true);
        w.close();
    }
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(folder.ini(), "; left by an earlier version\n[SET1]\nC0=2\n[SET2]\nC11=/srv/old\n");
    // The user's file starts as a copy of the one beside the program: its comment and sections are
    // kept, new keys are appended, and SET is added at the end. The program folder's file is
    // unchanged.
    EXPECT_EQ(home.read(".config/Velmora/Velmora.ini"), "; left by an earlier version\n[SET1]\nC0=2\nC1=25\nC2=1500\nC3=0\nC4=128\nC5=2\n"
                                                        "[SET2]\nC11=/srv/old\nC12=1\n[SET]\nM_LEFT=20\nM_TOP=20\n");
    struct stat info {};
    ASSERT_EQ(::stat(home.file(".config/Velmora").c_str(), &info), 0);
    // The new configuration folder is made readable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A second window reads the user's file, so the box saved as checked comes back checked.
    TMainForm1 again(program.path(), {});
    again.FormActivate(&again);
    EXPECT_TRUE(again.CheckBox1->isChecked());
}

// An installed copy, run by anyone (root too, who may write there): each user's settings go to the user's
// own folder, and a destination from root's file left by an earlier version gives way to the user's own.
TEST_F(MainWindowTest, AnInstalledCopyKeepsEachUsersSettingsInTheirOwnFolder)
{
    // The marker makes this an installed copy even though its folder is writable.
    folder.write(std::string(platform::kInstalledCopyMarker), "");
    home.write("other", "a file, where the stored folder's parent should be");
    // The stored destination lies under a regular file, so it cannot be used and the first-run
    // destination replaces it.
    folder.writeIni("[SET1]\nC0=2\n[SET2]\nC11=" + home.file("other/Videos/Velmora") + "\n");
    const auto names = [this] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            found.insert(entry.path().filename().string());
        return found;
    };
    // Snapshot of the program folder's entries, compared after close to show nothing was written
    // there.
    const auto installed = names();
    {
        TMainForm1 w(folder.path(), {});
        EXPECT_EQ(w.settingsFilePath(), home.file(".config/Velmora/Velmora.ini"));
        w.FormActivate(&w);
        EXPECT_EQ(w.C2_00->ItemIndex(), 2) << "the earlier copy is the start of the user's own";
        EXPECT_EQ(w.C1_03->Path(), firstDestination());
        w.close();
    }
    EXPECT_NE(home.read(".config/Velmora/Velmora.ini").find("C11=" + firstDestination() + "\n"), std::string::npos);
    EXPECT_EQ(names(), installed) << "the program wrote into its folder";
    // An empty destination (an earlier version's way to say the program folder) is not an installed copy's folder.
    home.write(".config/Velmora/Velmora.ini", "[SET2]\nC11=\n");
    TMainForm1 fresh(folder.path(), {});
    fresh.FormActivate(&fresh);
    EXPECT_EQ(fresh.C1_03->Path(), firstDestination());
}

// A destination that is gone with its drive, or that lies under a file, gives way to the user's own.
TEST_F(MainWindowTest, AStoredDestinationThatCannotBeUsedGivesWayToTheVideosFolder)
{
    home.write("file", "");
    TempDir drive;
    const ReadOnlyFolder readOnly(drive.path(), home.file("mounted"));
    if (!readOnly.available())
        GTEST_SKIP() << "cannot make a read-only folder here";
    // Two unusable stored folders: one under a regular file, one on a read-only tree.
    for (const std::string& stored : {home.file("file/Velmora"), readOnly.path() + "/Velmora"}) {
        folder.writeIni("[SET2]\nC11=" + stored + "\n");
        form.reset();
        EXPECT_EQ(activated().C1_03->Path(), firstDestination()) << stored;
    }
}

TEST_F(MainWindowTest, AWritableProgramFolderKeepsTheSettingsBesideTheProgram)
{
    // A writable folder without the marker keeps the settings file beside the program.
    EXPECT_EQ(window().settingsFilePath(), folder.file("Velmora.ini"));
}

TEST(MainWindowStart, MissingPresetFileStopsConstruction)
{
    TempDir folder;
    try {
        TMainForm1 w(folder.path(), {});
        FAIL() << "constructed without profile.txt";
    } catch (const platform::FileOpenError& error) {
        // Construction throws FileOpenError naming the full path of the missing preset file.
        EXPECT_EQ(std::string(error.what()), "ファイル " + folder.path() + "/profile.txt は開けません");
    }
}

TEST(MainWindowStart, APresetFileThatIsAFifoFailsLikeAMissingOneWithoutWaiting)
{
    TempDir folder;
    Fifo fifo(folder.file("profile.txt"));
    const bool returned = fifo.runRescued([&] {
        // A FIFO at the preset path must throw the same error instead of blocking on the open.
        EXPECT_THROW(TMainForm1(folder.path(), {}), platform::FileOpenError);
    });
    EXPECT_TRUE(returned) << "waited on the FIFO";
}

// Presets applied by choosing a row: what each line does to the controls, and the error it raises.
struct PresetCase {
    const char* name;
    const char* line;
    Shown expected;       // the preset field is ignored
    const char* error;    // the integer-conversion text, or nullptr
    int targetColumn;     // where the list's target column is left
};

class PresetLines : public ::testing::Test, public ::testing::WithParamInterface<PresetCase> {};

// Row 1 sets known values first, so each field row 2 fails to set shows up as row 1's value. A
// ConvertError must match the expected text, and its absence must match nullptr.
TEST_P(PresetLines, AppliedStepByStepUpToTheFirstBadValue)
{
    RecordingShell shell;
    // Row 1 sets known starting values: size 4 (360x240), MPEG4, 10 fps, 300, 11025 Hz (3), 40.
    ProgramFolder folder(std::string("S,mp4,360x240,MPEG4,10fps,300kbps,AAC,11025Hz,40kbps\n") + GetParam().line + "\n");
    TMainForm1 w(folder.path(), {});
    w.C2_00->SetItemIndex(1);
    w.C2_00Change(w.C2_00);
    w.C2_00->SetItemIndex(2);
    try {
        w.C2_00Change(w.C2_00);
        EXPECT_EQ(GetParam().error, nullptr) << "no error raised";
    } catch (const platform::ConvertError& error) {
        ASSERT_NE(GetParam().error, nullptr) << error.what();
        EXPECT_EQ(std::string(error.what()), GetParam().error);
    }
    // The preset field is replaced by 2, since row 2 stays chosen whether or not applying it
    // failed.
    const Shown e = GetParam().expected;
    EXPECT_EQ((Shown{2, e.frameRate, e.videoBitRate, e.sampleRateIndex, e.audioBitRate, e.frameSizeIndex, e.codecIndex}),
              (Shown{w.C2_00->ItemIndex(), w.DigitBar1->Position(), w.DigitBar2->Position(), w.TrackBar1->value(),
                     w.DigitBar3->Position(), w.TrackBar2->value(), w.C2_04->ItemIndex()}));
    EXPECT_EQ(w.C2_00->TargetColumn(), GetParam().targetColumn);
}

// Values are clamped: 60fps to 30, 3000 to 2500, 8kbps to 16. An unrecognised size such as 320X240
// or rate such as 32000Hz leaves row 1's indexes 4 and 3. H264, MPEG-4 and lower-case mpeg4 give
// codec 0, while MPEG gives 1. An error stops the steps at the target column shown: columns before
// it keep their effect, and later ones keep row 1's values.
INSTANTIATE_TEST_SUITE_P(Lines, PresetLines, ::testing::Values(
    PresetCase{"Complete", "P,mp4,1280x720,LIBX264,30fps,2000kbps,AAC,48000Hz,160kbps", {0, 30, 2000, 0, 160, 7, 0}, nullptr, 0},
    PresetCase{"Clamped", "P,mp4,160x120,MPEG,60fps,3000kbps,AAC,8000Hz,8kbps", {0, 30, 2500, 4, 16, 0, 1}, nullptr, 0},
    PresetCase{"UnknownSizeAndRate", "P,mp4,320X240,X264,20fps,400kbps,AAC,32000Hz,64kbps", {0, 20, 400, 3, 64, 4, 0}, nullptr, 0},
    PresetCase{"CodecNotFound", "P,mp4,320x240,H264,20fps,400kbps,AAC,44100Hz,64kbps", {0, 20, 400, 1, 64, 1, 0}, nullptr, 0},
    PresetCase{"CodecMpeg4Dash", "P,mp4,320x240,MPEG-4,20fps,400kbps,AAC,44100Hz,64kbps", {0, 20, 400, 1, 64, 1, 0}, nullptr, 0},
    PresetCase{"CodecLowerCase", "P,mp4,320x240,mpeg4,20fps,400kbps,AAC,44100Hz,64kbps", {0, 20, 400, 1, 64, 1, 0}, nullptr, 0},
    PresetCase{"QuotedName", "\"my preset\",mp4,640x480,MPEG4,12fps,700kbps,AAC,22050Hz,96kbps", {0, 12, 700, 2, 96, 2, 1}, nullptr, 0},
    // Earlier steps keep their effect, later values stay, the target column stays where it failed.
    PresetCase{"BlankLine", "", {0, 10, 300, 3, 40, 4, 0}, "'' は整数ではありません", 4},
    PresetCase{"UnquotedBlankInName", "my preset,mp4,640x480,MPEG4,12fps,700kbps,AAC,22050Hz,96kbps", {0, 10, 300, 3, 40, 4, 0}, "'' は整数ではありません", 4},
    PresetCase{"BlankBeforeUnit", "P,mp4,640x480,MPEG4,15 fps,700kbps,AAC,22050Hz,96kbps", {0, 10, 300, 3, 40, 2, 1}, "'' は整数ではありません", 4},
    PresetCase{"BadBitRate", "P,mp4,640x480,LIBX264,12fps,fastkbps,AAC,22050Hz,96kbps", {0, 12, 300, 3, 40, 2, 0}, "'fast' は整数ではありません", 5},
    PresetCase{"NoSampleRateUnit", "P,mp4,640x480,LIBX264,12fps,700kbps,AAC,22050,96kbps", {0, 12, 700, 3, 40, 2, 0}, "'' は整数ではありません", 7},
    PresetCase{"HeaderLineInTheFile", ",[拡張子],[ｻｲｽﾞ],[ｺｰﾃﾞｯｸ],[ﾌﾚｰﾑﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ],[ｺｰﾃﾞｯｸ],[ｻﾝﾌﾟﾙﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ]", {0, 10, 300, 3, 40, 4, 0}, "'' は整数ではありません", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The header row is not applied as a preset: the choice moves to row 1 and its values.
TEST_F(MainWindowTest, ChoosingTheHeaderRowChoosesTheFirstPreset)
{
    auto& w = window();
    w.C2_00->SetItemIndex(0);
    w.C2_00Change(w.C2_00);
    EXPECT_EQ(kPreset1, shown());
}

// An empty preset file, so applying the first preset fails.
class EmptyProfile : public MainWindowTest {
protected:
    EmptyProfile() : MainWindowTest("") {}
};

// The failed preset is reported in a single box, yet the stored bit rate, check box and
// destination are still restored. Later activations raise no second box.
TEST_F(EmptyProfile, ReportsTheFailingPresetOnceAndRestoresTheRest)
{
    folder.writeIni("[SET1]\nC2=900\n[SET2]\nC12=1\n");
    auto& w = activated();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, "'' は整数ではありません.");
    EXPECT_EQ(w.DigitBar2->Position(), 900);
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_EQ(w.C1_03->Path(), firstDestination());
    w.FormActivate(&w); // later activations stay quiet
    EXPECT_EQ(shell.boxes.size(), 1u);
}
