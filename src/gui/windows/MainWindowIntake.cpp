// File intake of the main window: files and folders dropped on the window or named on the command
// line enter the conversion list; a folder brings in every file below it.

#include "gui/windows/MainWindow.h"

#include "core/convert/InputFiles.h"
#include "core/platform/FileSearch.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"
#include "core/platform/UserFolders.h"
#include "gui/controls/Panel.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/SortedListBox.h"
#include "gui/platform/Shell.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <optional>

namespace windows {

using platform::TSearchFile;
using platform::TSearchFileData;

namespace {

// The local path a dropped URL names, byte for byte: percent-encoded bytes that are not valid UTF-8
// (a name in another encoding) are kept as they are instead of being replaced. Nothing for a URL that
// does not name a file on this machine.
std::optional<std::string> localPathOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host != QStringLiteral("localhost"))
        return std::nullopt;
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray path = QByteArray::fromPercentEncoding(encoded);
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::vector<std::string> droppedPaths(const QMimeData& mimeData)
{
    std::vector<std::string> paths;
    for (const QUrl& url : mimeData.urls()) {
        if (auto path = localPathOf(url))
            paths.push_back(std::move(*path));
    }
    return paths;
}

// The files are only read, so the drop is a copy (or a link) wherever the source allows: a source told
// that its files were moved may delete them.
void acceptAsCopy(QDropEvent* event)
{
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        event->setDropAction(event->proposedAction());
    event->accept();
}

// A drag is welcome when it carries at least one local file or folder.
void acceptFileDrag(QDragMoveEvent* event)
{
    if (event->mimeData() && !droppedPaths(*event->mimeData()).empty())
        acceptAsCopy(event);
}

} // namespace

void TMainForm1::setUpIntake()
{
    SearchFile1 = new TSearchFile(this);
    SearchFile1->SetRecursive(true);
    SearchFile1->SetNamesOnly(true); // SearchFile1Find lists the path and reads nothing else of an entry
    SearchFile1->OnFind = [this](QObject* sender, const std::string& name, const TSearchFileData& data,
                                 bool& continueSearch) { SearchFile1Find(sender, name, data, continueSearch); };
    connect(Button5, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button5Click(Button5); }));
    // The window is the one drop target: a drop on any control means files for the list, not text
    // for an edit field.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAcceptDrops(false);
}

void TMainForm1::dragEnterEvent(QDragEnterEvent* event) { acceptFileDrag(event); }

// Every point of the window takes the drop, whichever control the pointer is over.
void TMainForm1::dragMoveEvent(QDragMoveEvent* event) { acceptFileDrag(event); }

void TMainForm1::dropEvent(QDropEvent* event)
{
    if (!event->mimeData())
        return;
    acceptAsCopy(event);
    WMDropFiles(droppedPaths(*event->mimeData()));
}

void TMainForm1::WMDropFiles(const std::vector<std::string>& paths) { takeIn(paths); }

void TMainForm1::takeInCommandLine() { takeIn(arguments_); }

void TMainForm1::takeInPath(const std::string& path) { takeIn({path}); }

void TMainForm1::takeIn(const std::vector<std::string>& paths)
{
    // The entries of the whole drop are merged into the list at once; also those found before an error.
    ListBox1->BeginUpdate();
    entryRule_.emplace(C1_03->Path());
    const auto finish = [this] {
        entryRule_.reset();
        ListBox1->EndUpdate();
        showListState();
    };
    try {
        // A folder's entries reach the list through SearchFile1Find.
        convert::takeInPaths(paths, *SearchFile1, [this](const std::string& file) { ListBox1->Add(file); },
                             [](const std::string&) {});
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TMainForm1::SearchFile1Find(QObject*, const std::string& name, const TSearchFileData& data, bool&)
{
    // Files only, and none of the program's own from a destination inside the folder, as velmora-convert
    // takes them; takeIn makes the rule for its intake, a search started elsewhere one for this entry.
    const bool input = entryRule_ ? entryRule_->isInput(name, data) : convert::FolderEntryRule(C1_03->Path()).isInput(name, data);
    if (input)
        ListBox1->Add(name);
}

void TMainForm1::Button5Click(QObject*)
{
    ListBox1->Clear();
    showListState();
}

namespace {

// Window titles of the add dialogs.
const char* const kAddFilesTitle = QT_TRANSLATE_NOOP("MainWindow", "変換するファイルを追加");
const char* const kAddFolderTitle = QT_TRANSLATE_NOOP("MainWindow", "変換するフォルダを追加");

} // namespace

void TMainForm1::addFilesFromDialog()
{
    if (addFolder_.empty())
        addFolder_ = platform::videosFolder();
    const std::vector<std::string> files =
        platform::shell().chooseFiles(this, platform::translated("MainWindow", kAddFilesTitle), addFolder_);
    if (files.empty())
        return;
    addFolder_ = platform::extractFileDir(files.front());
    takeIn(files);
}

void TMainForm1::addFolderFromDialog()
{
    if (addFolder_.empty())
        addFolder_ = platform::videosFolder();
    const auto folder = platform::shell().chooseFolder(this, platform::translated("MainWindow", kAddFolderTitle), addFolder_);
    if (!folder)
        return;
    addFolder_ = *folder;
    takeIn({*folder});
}

void TMainForm1::removeSelectedEntries()
{
    if (ListBox1->RemoveSelected() > 0)
        showListState();
}

void TMainForm1::showListState()
{
    const bool empty = ListBox1->Count() == 0;
    hideRunEnd(); // it spoke of the list as it was
    Panel11->setVisible(empty);
    Button10->setEnabled(!empty);
    Button11->setEnabled(!empty);
}

std::vector<std::string> TMainForm1::listEntries() const { return ListBox1->Items(); }

} // namespace windows
