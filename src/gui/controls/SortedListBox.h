#pragma once
// SortedListBox: a list box whose entries are kept in order without regard to case, duplicates kept.
// Entries are added one by one, removed where the user selected them, or cleared all at once. Between BeginUpdate and EndUpdate,
// additions are collected and merged into the list in one step, so taking in a large folder tree costs
// a sort, not a shift of the whole list per entry.

#include <QListView>

#include <string>
#include <vector>

namespace controls {

class SortedListModel;

class SortedListBox : public QListView {
    Q_OBJECT
    using base = QListView;

public:
    explicit SortedListBox(QWidget* parent = nullptr);
    ~SortedListBox() override;

    // Adds one entry at its place; inside an update, when the update ends.
    void Add(std::string text);
    // Removes every entry.
    void Clear();
    // Removes the selected entries; the entry that moved up into the first removed one's row (else the
    // new last) becomes current and selected, so Delete can go on down the list. Returns how many went.
    int RemoveSelected();
    // The number of entries, those still waiting in an open update included.
    int Count() const;
    // The entries in order. Entries added inside an open update are not among them yet.
    const std::vector<std::string>& Items() const;

    // Updates nest; the collected entries are merged when the outermost one ends.
    void BeginUpdate();
    void EndUpdate();

private:
    SortedListModel* model_;
};

} // namespace controls
