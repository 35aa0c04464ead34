#include "gui/windows/MainWindow.h"
#include "gui/controls/Accessibility.h"

#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "core/convert/BatchRun.h"
#include "core/convert/Presets.h"
#include "core/platform/FileOps.h"
#include "gui/platform/Fonts.h"
#include "core/platform/IniFile.h"
#include "gui/platform/ScreenFit.h"
#include "gui/platform/Shell.h"
#include "core/platform/Translate.h"
#include "core/platform/Text.h"
#include "core/platform/UserFolders.h"
#include "gui/platform/WindowDrag.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QSlider>

using platform::qs;

namespace windows {

namespace {

const char* const kSettingsFileName = "Velmora.ini";

// The destination of a first run: a folder of its own in the user's videos folder.
std::string defaultDestination() { return platform::joinPath(platform::videosFolder(), "Velmora"); }

} // namespace

TMainForm1::TMainForm1(std::string programFolder, std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      programFolder_(std::move(programFolder)),
      settingsFile_(platform::userFilePlace(programFolder_, platform::userFilesBesideProgram(programFolder_),
                                            platform::configFolder(), "Velmora", kSettingsFileName)),
      arguments_(std::move(arguments))
{
    setWindowTitle(qs(platform::applicationTitle()));
    setFixedSize(kWindowSize);
    move(20, 20);
    setFont(platform::gothicFont(12));
    setAutoFillBackground(false);

    buildLayout();
    platform::setBoxOwner(this);

    new platform::WindowDrag(this);
    setAcceptDrops(true);
    setUpIntake();
    setUpShortcuts();
    loadPresetTable();
}

TMainForm1::~TMainForm1()
{
    // The field loses the focus while the window goes away; nothing of this half-gone window may run then.
    C1_03->OnCommit = nullptr;
    C1_03->OnChange = nullptr;
}

void TMainForm1::loadPresetTable()
{
    // Row 0 of the preset list: the column titles.
    C2_00->Items().Add(platform::translated(
        "MainWindow", ",[拡張子],[ｻｲｽﾞ],[ｺｰﾃﾞｯｸ],[ﾌﾚｰﾑﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ],[ｺｰﾃﾞｯｸ],[ｻﾝﾌﾟﾙﾚｰﾄ],[ﾋﾞｯﾄﾚｰﾄ]"));
    Memo0 = convert::readPresetLines(platform::joinPath(programFolder_, convert::kPresetFileName));
    // Each preset under its name in the user's language; the values stay the file's.
    for (const auto& line : Memo0) {
        const std::string name = convert::presetName(line);
        const std::string shown = platform::translated("Presets", name.c_str());
        C2_00->Items().Add(shown == name ? line : convert::withPresetName(line, shown));
    }
    for (const auto codec : convert::kCodecNames)
        C2_04->Items().Add(std::string(codec));
}

convert::EncodingSettings TMainForm1::CurrentSettings()
{
    commitDestination();
    convert::EncodingSettings settings = shownValues();
    settings.twoPasses = CheckBox1->isChecked();
    settings.destinationFolder = C1_03->Path();
    return settings;
}

convert::EncodingSettings TMainForm1::shownValues() const
{
    convert::EncodingSettings settings;
    settings.frameRate = DigitBar1->Position();
    settings.videoBitRate = DigitBar2->Position();
    settings.sampleRateIndex = TrackBar1->value();
    settings.audioBitRate = DigitBar3->Position();
    settings.frameSizeIndex = TrackBar2->value();
    settings.codecName = C2_04->GetColumnText(C2_04->ItemIndex(), 0);
    return settings;
}

void TMainForm1::showValues(const convert::EncodingSettings& settings)
{
    TrackBar2->setValue(settings.frameSizeIndex);
    const auto codec = std::find(convert::kCodecNames.begin(), convert::kCodecNames.end(), settings.codecName);
    C2_04->SetItemIndex(codec == convert::kCodecNames.end() ? 0 : int(codec - convert::kCodecNames.begin()));
    DigitBar1->SetPosition(settings.frameRate);
    DigitBar2->SetPosition(settings.videoBitRate);
    TrackBar1->setValue(settings.sampleRateIndex);
    DigitBar3->SetPosition(settings.audioBitRate);
}

void TMainForm1::C2_00Change(QObject*)
{
    if (C2_00->ItemIndex() < 1)
        C2_00->SetItemIndex(1);
    C2_00->update(); // the closed field shows whichever column is the target when it is drawn

    std::vector<std::string> columns;
    for (int column = convert::pcName; column <= convert::pcAudioBitRate; ++column)
        columns.push_back(C2_00->GetColumnText(C2_00->ItemIndex(), column));
    convert::EncodingSettings settings = shownValues();
    convert::PresetColumn reached = convert::pcName;
    try {
        convert::applyPreset(columns, settings, reached);
    } catch (...) {
        // What was applied before the broken column stays, and the closed list shows that column.
        showValues(settings);
        C2_00->SetTargetColumn(reached);
        throw;
    }
    showValues(settings);
    C2_00->SetTargetColumn(convert::pcName);
}

void TMainForm1::C1_03Change(QObject*)
{
    // Only the hint follows each keystroke: the text itself is normalised when it is committed, so a
    // "/" typed between two folder names stays.
    C1_03->setToolTip(qs(platform::withoutTrailingSeparators(C1_03->Path())));
}

// The destination as the program uses it: "~" and relative paths taken from the home folder, no
// trailing "/". Runs when the user is done with the field, and whenever the program reads it.
void TMainForm1::commitDestination()
{
    // Blanks around a typed or pasted path are no part of it: " /x" would otherwise be a folder under home.
    C1_03->SetPath(platform::folderFromUserText(std::string(platform::trimBlanks(C1_03->Path())), platform::homeFolder()));
}

void TMainForm1::FormActivate(QObject*)
{
    if (tag_ != 0)
        return;
    // Set first, so a failing stored preset shows its error once and not at every activation.
    tag_ = 1;
    restoreSettings();
    takeInCommandLine();
}

std::vector<TMainForm1::StoredSetting> TMainForm1::storedSettings()
{
    // A number shown by a control: saved as it stands, restored over the control's value (kept when the
    // file has none or a broken one).
    const auto number = [](const char* section, const char* key, std::function<int()> get, std::function<void(int)> set) {
        return StoredSetting{section, key, [get] { return std::to_string(get()); },
                             [get, set](const platform::IniFile& ini, const char* s, const char* k) { set(ini.readInteger(s, k, get())); }};
    };
    return {
        number("SET", "M_LEFT", [this] { return x(); }, [this](int left) { move(left, y()); }),
        number("SET", "M_TOP", [this] { return y(); }, [this](int top) { move(x(), top); }),
        number("SET1", "C0", [this] { return C2_00->ItemIndex(); },
               [this](int index) {
                   C2_00->SetItemIndex(index);
                   // A broken preset line is reported, and the stored values and the command line are still taken in.
                   platform::runGuarded([this] { C2_00Change(this); });
               }),
        number("SET1", "C1", [this] { return DigitBar1->Position(); }, [this](int value) { DigitBar1->SetPosition(value); }),
        number("SET1", "C2", [this] { return DigitBar2->Position(); }, [this](int value) { DigitBar2->SetPosition(value); }),
        number("SET1", "C3", [this] { return TrackBar1->value(); }, [this](int value) { TrackBar1->setValue(value); }),
        number("SET1", "C4", [this] { return DigitBar3->Position(); }, [this](int value) { DigitBar3->SetPosition(value); }),
        number("SET1", "C5", [this] { return TrackBar2->value(); }, [this](int value) { TrackBar2->setValue(value); }),
        StoredSetting{"SET2", "C11", [this] { return C1_03->Path(); },
                      [this](const platform::IniFile& ini, const char* s, const char* k) {
                          // Without a stored destination the field keeps its text; an empty field (as at every
                          // start) gets the videos folder.
                          restoreDestination(ini.readString(s, k, C1_03->Path().empty() ? defaultDestination() : C1_03->Path()));
                      }},
        number("SET2", "C12", [this] { return CheckBox1->isChecked() ? 1 : 0; }, [this](int on) { CheckBox1->setChecked(on != 0); }),
    };
}

void TMainForm1::restoreSettings()
{
    const platform::IniFile ini(settingsFile_.path, settingsFile_.seed);
    for (const StoredSetting& setting : storedSettings())
        setting.restore(ini, setting.section, setting.key);
    // Saved on a screen that is gone, or on a larger one: back where it can be reached.
    platform::keepOnScreen(*this);
}

// A stored destination stays, even an empty one from an earlier version, which means the program folder
// (not an installed copy's, which is nobody's to write). One this user cannot use (another user's, as a
// settings file seeded from root's gives, or a drive that is gone) gives way to the user's own.
void TMainForm1::restoreDestination(const std::string& stored)
{
    C1_03->SetPath(stored);
    commitDestination();
    if (C1_03->Path().empty())
        C1_03->SetPath(settingsFile_.seed.empty() ? programFolder_ : defaultDestination());
    if (!platform::folderUsable(C1_03->Path()))
        C1_03->SetPath(defaultDestination());
}

void TMainForm1::saveSettings()
{
    commitDestination();
    if (!settingsFile_.seed.empty())
        platform::makePrivateFolders(platform::extractFileDir(settingsFile_.path)); // the user's own folder
    // All keys in one pass: a second instance closing at the same moment never mixes its keys with ours.
    std::vector<platform::IniValue> entries;
    for (const StoredSetting& setting : storedSettings())
        entries.push_back({setting.section, setting.key, setting.saved()});
    platform::IniFile(settingsFile_.path, settingsFile_.seed).write(entries);
}

void TMainForm1::FormClose(QObject*)
{
    // A settings file that cannot be written is reported; the window still closes.
    platform::runGuarded([this] { saveSettings(); });
}

bool TMainForm1::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        FormActivate(this);
        tellRunEnd();
    }
    else if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
        controls::setWindowBlocked(this, event->type() == QEvent::WindowBlocked);
    return base::event(event);
}

void TMainForm1::closeEvent(QCloseEvent* event)
{
    if (endRunForClose()) {
        event->ignore();
        return;
    }
    FormClose(this);
    event->accept();
}

} // namespace windows
