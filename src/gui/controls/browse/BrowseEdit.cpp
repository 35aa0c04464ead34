/*
 * Gives the edit field one 18-pixel button that calls DoOnBrowseClick. That method opens a folder
 * dialog set up from the field's options and start folder. When the user confirms, it writes the
 * chosen folder back as committed text.
 */
#include "gui/controls/browse/BrowseEdit.h"

#include "gui/platform/Shell.h"

namespace controls {

namespace {

constexpr int kBrowseButtonWidth = 18;

} // namespace

TLMDCustomBrowseEdit::TLMDCustomBrowseEdit(QWidget* parent) : TLMDCustomEdit(parent)
{
    TLMDSpecialButton& button = CustomButtons().Add();
    button.SetWidth(kBrowseButtonWidth);
    button.OnClick = platform::guarded([this](QObject* sender, int index) { DoOnBrowseClick(sender, index); });
}

// Button 0 is the one the base constructor added, so it always exists here.
TLMDBrowseEdit::TLMDBrowseEdit(QWidget* parent) : TLMDCustomBrowseEdit(parent) { CustomButtons()[0].SetGlyph(gkFolder); }

void TLMDBrowseEdit::DoOnBrowseClick(QObject*, int)
{
    TLMDBrowseDlg dialog(window());
    dialog.SetStartFolder(startFolder_);
    dialog.SetOptions(options_);
    if (startWithLast_ && !GetText().empty())
        dialog.SetSelectedFolder(GetText());
    // OnExecute runs after the field's own settings are applied, so it can override any of them
    // before the dialog shows.
    if (OnExecute)
        OnExecute(this, dialog);
    if (dialog.Execute()) {
        SetText(dialog.SelectedFolder()); // announces only when the folder differs
        CommitText();
    }
}

} // namespace controls
