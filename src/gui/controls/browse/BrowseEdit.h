#pragma once
// TLMDBrowseEdit: the edit field with a folder button at its right end; the button opens the folder
// dialog, and the folder chosen there replaces the text.

#include "gui/controls/browse/CustomEdit.h"
#include "gui/controls/browse/FolderDialog.h"

#include <functional>
#include <string>

namespace controls {

// The field with its one 18-pixel button, whose click runs DoOnBrowseClick.
class TLMDCustomBrowseEdit : public TLMDCustomEdit {
    Q_OBJECT
    using base = TLMDCustomEdit;

public:
    explicit TLMDCustomBrowseEdit(QWidget* parent = nullptr);

    virtual void DoOnBrowseClick(QObject* sender, int index) = 0;
};

class TLMDBrowseEdit : public TLMDCustomBrowseEdit {
    Q_OBJECT
    using base = TLMDCustomBrowseEdit;

public:
    explicit TLMDBrowseEdit(QWidget* parent = nullptr);

    // The field's text.
    const std::string& Path() const { return GetText(); }
    void SetPath(std::string_view path) { SetText(path); }
    TLMDBrowseDlgOptions Options() const { return options_; }
    void SetOptions(TLMDBrowseDlgOptions value) { options_ = value; }
    TLMDSystemFolders StartFolder() const { return startFolder_; }
    void SetStartFolder(TLMDSystemFolders value) { startFolder_ = value; }
    // The dialog opens at the folder in the field.
    bool StartWithLast() const { return startWithLast_; }
    void SetStartWithLast(bool value) { startWithLast_ = value; }

    // Called just before the dialog opens, to adjust it.
    std::function<void(QObject* sender, TLMDBrowseDlg& dialog)> OnExecute;

    void DoOnBrowseClick(QObject* sender, int index) override;

private:
    TLMDBrowseDlgOptions options_ = kDefaultBrowseOptions;
    TLMDSystemFolders startFolder_ = bfoDesktopExpanded;
    bool startWithLast_ = false;
};

} // namespace controls
