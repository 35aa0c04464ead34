#pragma once
// TLMDBrowseDlg: one run of the folder dialog, created for each use. It opens at SelectedFolder, is
// placed by Position and RelatePos, and leaves the chosen folder in SelectedFolder.

#include "gui/platform/Geometry.h"

#include <QObject>
#include <functional>
#include <string>

class QWidget;

namespace controls {

enum TLMDBrowseDlgOption {
    doBrowseForComputer = 0x001,
    doBrowseForPrinter = 0x002,
    doDontGoBelowDomain = 0x004,
    doReturnFileSysAncestors = 0x008,
    doReturnFileSysDirs = 0x010,
    doStatusText = 0x020,
    doShowFiles = 0x040,
    doAllowEdit = 0x080,
    doShowPath = 0x100,
    doEnableOK = 0x200,
};
using TLMDBrowseDlgOptions = unsigned;
inline constexpr TLMDBrowseDlgOptions kDefaultBrowseOptions = doReturnFileSysDirs | doShowPath;

// The root of the dialog's tree. Qt's folder dialog always shows the whole file system, which is the
// default bfoDesktopExpanded; the others are kept for the window descriptions.
enum TLMDSystemFolders {
    bfoDesktop, bfoDesktopExpanded, bfoPrograms, bfoControlPanel, bfoPrinters, bfoPersonal, bfoFavorites,
    bfoStartup, bfoRecent, bfoSendto, bfoRecycleBin, bfoStartMenu, bfoDesktopDirectory, bfoMyComputer,
    bfoNetwork, bfoNetworkNeighborhood, bfoInternet, bfoFonts, bfoTemplates, bfoCommonStartMenu,
    bfoCommonPrograms, bfoCommonStartup, bfoCommonDesktopDirectory, bfoAppData, bfoPrintHood, bfoAltStartup,
    bfoCommonAltstartup, bfoCommonFavorites, bfoInternetChache, bfoCookies, bfoHistory,
};

enum TLMDDlgPosition {
    bpCustom, bpTopLeft, bpTopCenter, bpTopRight, bpCenterLeft, bpCenter, bpCenterRight, bpBottomLeft,
    bpBottomCenter, bpBottomRight,
};
enum TLMDDlgPosRel { brScreen, brScreenWorkArea, brMainForm, brActiveWindow };

// Where a dialog of dialogWidth x dialogHeight goes: at the spot position names in target, then moved
// back inside the screen's width and height, never to negative coordinates.
QPoint placeDialog(const platform::Rect& target, int dialogWidth, int dialogHeight, const platform::Rect& screen,
                   TLMDDlgPosition position);

class TLMDBrowseDlg : public QObject {
    Q_OBJECT

public:
    explicit TLMDBrowseDlg(QObject* owner = nullptr);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value) { caption_ = value; }
    const std::string& CaptionTitle() const { return captionTitle_; }
    void SetCaptionTitle(const std::string& value) { captionTitle_ = value; }
    TLMDSystemFolders StartFolder() const { return startFolder_; }
    void SetStartFolder(TLMDSystemFolders value) { startFolder_ = value; }
    TLMDBrowseDlgOptions Options() const { return options_; }
    void SetOptions(TLMDBrowseDlgOptions value) { options_ = value; }
    // In: the folder to open at; out: the folder the user chose.
    const std::string& SelectedFolder() const { return selectedFolder_; }
    void SetSelectedFolder(const std::string& value) { selectedFolder_ = value; }
    TLMDDlgPosition Position() const { return position_; }
    void SetPosition(TLMDDlgPosition value) { position_ = value; }
    TLMDDlgPosRel RelatePos() const { return relatePos_; }
    void SetRelatePos(TLMDDlgPosRel value) { relatePos_ = value; }
    // The chosen folder's last name ("/" for the root).
    const std::string& DisplayName() const { return displayName_; }
    // The open dialog's window; nullptr while it is not open.
    QWidget* DialogWindow() const { return dialogWindow_; }

    // Runs the dialog with the owner's window as parent (the active window when there is no owner);
    // true when the user confirmed a folder.
    bool Execute();
    bool ExecuteEnh(QWidget* form);

    std::function<void(QObject* sender)> OnInit;

private:
    void DoInit(QWidget& dialog, QWidget* form, QWidget* activeWindow);
    platform::Rect targetRect(QWidget* form, QWidget* activeWindow) const;

    std::string caption_;
    std::string captionTitle_;
    TLMDSystemFolders startFolder_ = bfoDesktopExpanded;
    TLMDBrowseDlgOptions options_ = kDefaultBrowseOptions;
    std::string selectedFolder_;
    TLMDDlgPosition position_ = bpCenter;
    TLMDDlgPosRel relatePos_ = brActiveWindow;
    std::string displayName_;
    QWidget* dialogWindow_ = nullptr;
};

} // namespace controls
