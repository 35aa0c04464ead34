/*
 * Keeps the list box's entries sorted in a model, using a comparison that ignores case. A single
 * addition is placed by binary search and reported as one inserted row. Additions made while an
 * update is open wait in a pending vector, and are sorted and merged in one model reset when the
 * outermost update ends. SortedListBox forwards its calls to the model. After removing the
 * selected rows, it makes the row that took the first removed row's place current. Count includes
 * the pending entries, but Items does not.
 */
#include "gui/controls/SortedListBox.h"

#include "core/platform/CaseFold.h"

#include <QAbstractListModel>
#include <QFile>

#include <algorithm>
#include <iterator>

namespace controls {

namespace {

// The one ordering used by the binary search, the sort and the merge. upper_bound puts a new entry
// after the existing entries it compares equal to, and merge takes existing entries before pending
// ones on ties.
bool entryLess(const std::string& a, const std::string& b) { return platform::lessIgnoringCase(a, b); }

} // namespace

// The entries as raw byte strings: a name that is not valid UTF-8 is shown as well as it can be, but
// the path handed on is the one that arrived.
class SortedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat list: only the invisible root has rows.
        return parent.isValid() ? 0 : int(entries_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || std::size_t(index.row()) >= entries_.size())
            return {};
        const std::string& entry = entries_[std::size_t(index.row())];
        // fromRawData wraps the bytes without copying them; decodeName builds its own QString, so
        // the wrapper only has to live for this call.
        return QFile::decodeName(QByteArray::fromRawData(entry.data(), qsizetype(entry.size())));
    }

    void add(std::string text)
    {
        // Inside an open update the entry is only queued, so rowCount and entries() do not change
        // until the outermost endUpdate.
        if (updateDepth_ > 0)
            pending_.push_back(std::move(text));
        else
            insertOne(std::move(text));
    }

    void clear()
    {
        beginResetModel();
        // Swapping with empty vectors releases their storage, where clear() would keep the
        // capacity.
        std::vector<std::string>().swap(entries_);
        std::vector<std::string>().swap(pending_);
        endResetModel();
    }

    // rows: ascending, each once.
    void removeRows(const std::vector<int>& rows)
    {
        // Erasing back to front keeps the indices of the rows still to go valid: for rows {2, 5},
        // row 5 is erased first, and row 2 still names the same entry.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            beginRemoveRows(QModelIndex(), *row, *row);
            entries_.erase(entries_.begin() + *row);
            endRemoveRows();
        }
    }

    std::size_t count() const { return entries_.size() + pending_.size(); }
    const std::vector<std::string>& entries() const { return entries_; }

    void beginUpdate() { ++updateDepth_; }

    void endUpdate()
    {
        // Returns without work when no update is open (so an unmatched call cannot drive the depth
        // below zero), when an outer update is still open, or when nothing was queued.
        if (updateDepth_ == 0 || --updateDepth_ > 0 || pending_.empty())
            return;
        // A single queued entry goes in as one inserted row, so the view keeps its scroll position
        // and selection instead of being reset.
        if (pending_.size() == 1) {
            insertOne(std::move(pending_.front()));
            pending_.clear();
            return;
        }
        mergePending();
    }

private:
    void insertOne(std::string text)
    {
        const auto at = std::upper_bound(entries_.begin(), entries_.end(), text, entryLess);
        const int row = int(at - entries_.begin());
        beginInsertRows(QModelIndex(), row, row);
        entries_.insert(at, std::move(text));
        endInsertRows();
    }

    void mergePending()
    {
        // Sorting only the batch and merging in one linear pass replaces a vector shift per entry
        // with n log n work on the pending entries.
        std::sort(pending_.begin(), pending_.end(), entryLess);
        std::vector<std::string> merged;
        merged.reserve(entries_.size() + pending_.size());
        // A reset rather than row insertions, because the merged entries land at scattered rows.
        beginResetModel();
        std::merge(std::make_move_iterator(entries_.begin()), std::make_move_iterator(entries_.end()),
                   std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()),
                   std::back_inserter(merged), entryLess);
        entries_.swap(merged);
        // The pending strings were moved from; the swap drops them and their storage.
        std::vector<std::string>().swap(pending_);
        endResetModel();
    }

    std::vector<std::string> entries_; // always in order
    std::vector<std::string> pending_; // added during an open update, in arrival order
    int updateDepth_ = 0;
};

SortedListBox::SortedListBox(QWidget* parent) : QListView(parent), model_(new SortedListModel(this))
{
    setModel(model_);
    setUniformItemSizes(true); // lets the view lay out a long list without measuring every entry
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

SortedListBox::~SortedListBox() = default;

void SortedListBox::Add(std::string text) { model_->add(std::move(text)); }
void SortedListBox::Clear() { model_->clear(); }
int SortedListBox::RemoveSelected()
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    if (rows.empty())
        return 0;
    // The selection may list rows in any order and more than once, so they are sorted and
    // deduplicated as removeRows requires.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    model_->removeRows(rows);
    // The first removed row now holds the entry that followed it, or lies past the end. Example:
    // with 5 entries, removing rows {3, 4} leaves 3 entries, and min(3, 2) selects row 2. An
    // emptied list gives -1, and nothing is selected.
    const int next = std::min(rows.front(), int(model_->entries().size()) - 1);
    if (next >= 0) {
        const QModelIndex index = model_->index(next);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    return int(rows.size());
}

int SortedListBox::Count() const { return int(model_->count()); }
const std::vector<std::string>& SortedListBox::Items() const { return model_->entries(); }
void SortedListBox::BeginUpdate() { model_->beginUpdate(); }
void SortedListBox::EndUpdate() { model_->endUpdate(); }

} // namespace controls
