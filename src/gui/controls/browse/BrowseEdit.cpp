#include "gui/controls/browse/BrowseEdit.h"

#include "gui/platform/Shell.h"
#include "core/platform/Text.h"

#include <QFileInfo>

namespace controls {

namespace {

constexpr int kBrowseButtonWidth = 18;

// The folder itself, or the nearest folder above it that exists: the dialog falls back to the working
// folder for a path it cannot open (a destination that a run has not made yet).
std::string nearestExistingFolder(std::string path)
{
    while (!path.empty() && !QFileInfo(platform::qs(path)).isDir()) {
        std::string parent = platform::extractFileDir(path);
        if (parent == path)
            return {};
        path = std::move(parent);
    }
    return path;
}

} // namespace

TLMDCustomBrowseEdit::TLMDCustomBrowseEdit(QWidget* parent) : TLMDCustomEdit(parent)
{
    TLMDSpecialButton& button = CustomButtons().Add();
    button.SetWidth(kBrowseButtonWidth);
    button.OnClick = platform::guarded([this](QObject* sender, int index) { DoOnBrowseClick(sender, index); });
}

TLMDBrowseEdit::TLMDBrowseEdit(QWidget* parent) : TLMDCustomBrowseEdit(parent) { CustomButtons()[0].SetGlyph(gkFolder); }

void TLMDBrowseEdit::DoOnBrowseClick(QObject*, int)
{
    TLMDBrowseDlg dialog(window());
    dialog.SetStartFolder(startFolder_);
    dialog.SetOptions(options_);
    if (startWithLast_ && !GetText().empty())
        dialog.SetSelectedFolder(nearestExistingFolder(GetText()));
    if (OnExecute)
        OnExecute(this, dialog);
    if (dialog.Execute()) {
        SetText(dialog.SelectedFolder()); // announces only when the folder differs
        CommitText();
    }
}

} // namespace controls
