#pragma once
// TMainForm1: the main window. It holds the encoding settings in its controls, restores them from the
// settings file at the first activation and writes them back when it closes.

#include "gui/controls/FadeButton.h"
#include "gui/controls/ShadowLabel.h"
#include "core/convert/EncodingSettings.h"
#include "core/convert/InputFiles.h"
#include "core/platform/UserFolders.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
namespace platform {
class IniFile;
class TSearchFile;
struct TSearchFileData;
} // namespace platform
namespace controls {
class TAppHint;
class BevelLine;
class TDigitBar;
class TLMDBrowseEdit;
class TMultiColComboBox;
class Panel;
class SortedListBox;
} // namespace controls
namespace convert {
class BatchRun;
struct RunEnd;
}

namespace windows {

class RunEndLine;

class TProgressForm1;

// The question a close request during a run asks, and its two answers (the second is the default).
inline constexpr const char* kStopToQuitQuestion =
    QT_TRANSLATE_NOOP("MainWindow", "変換中です。変換を中止して終了しますか?");
inline constexpr const char* kStopToQuitYes = QT_TRANSLATE_NOOP("MainWindow", "中止して終了");
inline constexpr const char* kStopToQuitNo = QT_TRANSLATE_NOOP("MainWindow", "変換を続ける");

class TMainForm1 : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    // The window's fixed size in logical pixels.
    static constexpr QSize kWindowSize{400, 570};
    // The file list's height; the run's end line takes its foot while shown.
    static constexpr int kListHeight = 120;

    // programFolder: where profile.txt and Readme.txt lie, and Velmora.ini when the user may write there
    // (otherwise it lives in the user's configuration folder); arguments: the command line after the
    // program itself, every one a file or folder. Throws the file-open error when profile.txt cannot be read.
    TMainForm1(std::string programFolder, std::vector<std::string> arguments, QWidget* parent = nullptr);
    ~TMainForm1() override;

    const std::string& ProgramFolder() const { return programFolder_; }
    const std::string& settingsFilePath() const { return settingsFile_.path; }
    // The first-activation flag: 0 until the first activation has been processed.
    int Tag() const { return tag_; }

    // The settings as the controls show them now. Reading them commits the destination field, so the
    // run converts into the folder the field then shows; a run takes them once, when it starts.
    convert::EncodingSettings CurrentSettings();

    // Handlers.
    void FormActivate(QObject* sender);
    void FormClose(QObject* sender);
    void C2_00Change(QObject* sender);
    void C1_03Change(QObject* sender);
    void Button1Click(QObject* sender);
    void Button2Click(QObject* sender);
    void Button3Click(QObject* sender);
    void Button4Click(QObject* sender);

    // The address the information button opens, for the program file's own name.
    static std::string informationAddress(const std::string& programFile);
    // How far a window must move for target to lie inside area (the start first, where it is larger).
    static QPoint shiftToShow(const QRect& target, const QRect& area);
    // Moves the window so the control with the keyboard focus is on the screen.
    void bringOnScreen(QWidget* focused);
    // What the information button shows where nothing can open the address.
    QString informationText();
    // Opens a document or an address with the desktop; where nothing opens it, the text shows in the
    // program's own window under the title.
    void openOrShowHere(const std::string& target, const QString& title, const std::function<QString()>& text);
    // The conversion run (MainWindowRun.cpp): Button10 saves only, Button11 also hands every result
    // to the library; both run Button0Click, which starts the run and returns: the run goes on with the
    // program's events, in its progress window, and the window comes back when it has ended.
    void Button10Click(QObject* sender);
    void Button11Click(QObject* sender);
    void Button0Click(QObject* sender);
    bool running() const { return run_ != nullptr; }
    // A close request while a run is on: the user is asked whether to stop (not when the program is
    // leaving without its user); stopped, the run ends the way cancel ends a pass, and the window closes
    // once it has. False when no run is on.
    bool endRunForClose();
    // A logout, shutdown or stop signal: open boxes close, a run stops without asking, the settings are
    // saved and the window closes.
    void endBySignal();

    // File intake (MainWindowIntake.cpp).
    // Takes in the paths of one drop, in the order they were dropped.
    void WMDropFiles(const std::vector<std::string>& paths);
    // A file is listed as given; a folder is replaced by everything below it, at every level.
    void takeInPath(const std::string& path);
    void SearchFile1Find(QObject* sender, const std::string& name, const platform::TSearchFileData& data, bool& continueSearch);
    void Button5Click(QObject* sender);
    // The keyboard's ways in and out of the list: files or a folder chosen in a dialog that opens where
    // the last one was left, and removing the selected entries.
    void addFilesFromDialog();
    void addFolderFromDialog();
    void removeSelectedEntries();
    // The conversion list, top to bottom.
    std::vector<std::string> listEntries() const;

    // Title strip and frame.
    QLabel* Label1 = nullptr;
    controls::Panel* Panel0 = nullptr;
    controls::TPCVFadeButton* Button4 = nullptr;
    controls::TPCVFadeButton* Button3 = nullptr;
    controls::TPCVFadeButton* Button2 = nullptr;
    controls::TPCVFadeButton* Button1 = nullptr;

    // Files and preset.
    controls::Panel* Panel1 = nullptr;
    controls::SortedListBox* ListBox1 = nullptr;
    controls::Panel* Panel11 = nullptr;
    controls::TShadowLabel* L1_00 = nullptr;
    controls::TMultiColComboBox* C2_00 = nullptr;
    controls::TPCVFadeButton* Button5 = nullptr;
    controls::TMultiColComboBox* C2_04 = nullptr;
    std::vector<std::string> Memo0; // the lines of profile.txt
    platform::TSearchFile* SearchFile1 = nullptr;

    // Encoding values.
    controls::Panel* Panel5 = nullptr;
    controls::TDigitBar* DigitBar1 = nullptr;
    controls::TDigitBar* DigitBar2 = nullptr;
    controls::TDigitBar* DigitBar3 = nullptr;
    controls::BevelLine* Bevel1 = nullptr;
    controls::BevelLine* Bevel2 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QSlider* TrackBar2 = nullptr;
    std::vector<QLabel*> SampleRateLabels;  // Label2 .. Label6, top to bottom
    std::vector<QLabel*> FrameSizeLabels;   // Label16, Label7, Label8, Label13, Label12, Label10, Label9, Label11
    controls::TShadowLabel* L2_03_01 = nullptr;
    controls::TShadowLabel* ShadowLabel4 = nullptr;
    controls::TShadowLabel* ShadowLabel5 = nullptr;
    controls::TShadowLabel* ShadowLabel6 = nullptr;
    controls::TShadowLabel* ShadowLabel2 = nullptr;
    controls::TShadowLabel* ShadowLabel7 = nullptr;
    controls::TShadowLabel* ShadowLabel8 = nullptr;
    controls::TShadowLabel* ShadowLabel9 = nullptr;
    controls::TShadowLabel* ShadowLabel3 = nullptr;

    // Destination and start.
    controls::Panel* Panel3 = nullptr;
    controls::TShadowLabel* L1_01 = nullptr;
    controls::TLMDBrowseEdit* C1_03 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button0 = nullptr;
    controls::TPCVFadeButton* Button10 = nullptr;
    controls::TPCVFadeButton* Button11 = nullptr;

    // How the last run ended, with a way to open its destination; over the foot of the list.
    RunEndLine* runEndLine = nullptr;

    // The balloon every hint of the program shows in.
    controls::TAppHint* AppHint1 = nullptr;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildLayout();
    void buildTitleStrip();
    void buildFilePanel();
    void buildValuePanel();
    void buildDestinationPanel();
    void orderTabStops();
    // The keys that stand for the mouse: adding files and folders, removing entries, starting, the guide.
    void setUpShortcuts();
    void loadPresetTable();
    // One key of the settings file: where it lives, the text saved for it, and how a stored value is taken in.
    struct StoredSetting {
        const char* section;
        const char* key;
        std::function<std::string()> saved;
        std::function<void(const platform::IniFile& ini, const char* section, const char* key)> restore;
    };
    // Every key the window keeps, in the order they are restored.
    std::vector<StoredSetting> storedSettings();
    void restoreSettings();
    void saveSettings();
    void restoreDestination(const std::string& stored);
    void commitDestination();
    // The encoding values the controls show, and showing them (the destination and passes aside).
    convert::EncodingSettings shownValues() const;
    void showValues(const convert::EncodingSettings& settings);
    void applyChosenPreset();
    void setUpIntake();
    void takeInCommandLine();
    void takeIn(const std::vector<std::string>& paths);
    void showListState();
    // The end line shown after a run, and put away (the list gets its foot back).
    void showRunEnd(const convert::RunEnd& end);
    void hideRunEnd();
    // The run's last word: its closing boxes, then the window back as it was.
    void runFinished();
    // Tells screen readers how the last run ended, once (the window's name says it).
    void tellRunEnd();

    std::string programFolder_;
    platform::UserFilePlace settingsFile_;
    std::vector<std::string> arguments_;
    int tag_ = 0;
    std::unique_ptr<convert::BatchRun> run_; // the run in progress
    TProgressForm1* progress_ = nullptr; // and its window
    QPointer<QWidget> focusBeforeRun_;   // where the focus goes back to after it
    bool closeAfterRun_ = false;
    bool endToTell_ = false; // the window's name says how the run ended; no reader was told yet
    bool leaving_ = false; // ended by a signal: nobody is there to answer
    std::string addFolder_; // where the add dialogs open; empty until the first one
    std::optional<convert::FolderEntryRule> entryRule_; // which entries a folder brings in, during one intake
};

} // namespace windows
