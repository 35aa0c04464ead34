// The conversion list: entries in case-blind order whatever their arrival, nested updates, and names
// shown while their bytes are kept.

#include "gui/controls/SortedListBox.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

using namespace controls;

namespace {

using Entries = std::vector<std::string>;

TEST(SortedListBox, KeepsEntriesInOrderWhateverTheirArrival)
{
    // The order ignores case: equal names keep "A.avi" ahead of "a.avi" whatever their arrival,
    // and the 0xFF byte sorts after every letter, so bytes compare as unsigned.
    const Entries expected = {"A.avi", "a.avi", "a.avi", "b.avi", "C.avi", "\xff.avi"};
    const Entries arrivals[] = {
        {"C.avi", "a.avi", "\xff.avi", "b.avi", "a.avi", "A.avi"},
        {"\xff.avi", "C.avi", "b.avi", "a.avi", "A.avi", "a.avi"},
    };
    for (const auto& arrival : arrivals) {
        SortedListBox one;
        for (const auto& entry : arrival)
            one.Add(entry);
        EXPECT_EQ(one.Items(), expected);

        SortedListBox batch; // the same through one update, merged into entries already there
        // One entry is added before the update, so the batch must merge with entries already in
        // the list, not only sort the new ones.
        batch.Add(arrival[0]);
        batch.BeginUpdate();
        for (std::size_t i = 1; i < arrival.size(); ++i)
            batch.Add(arrival[i]);
        batch.EndUpdate();
        EXPECT_EQ(batch.Items(), expected);
    }
}

// Two BeginUpdate calls need two EndUpdate calls; the merge happens once, at the outer end, and
// the view hears of it by one model reset.
TEST(SortedListBox, UpdatesNestAndTheViewLearnsOfEveryChange)
{
    SortedListBox list;
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(list.model(), &QAbstractItemModel::rowsInserted);

    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("b");
    list.Add("a");
    list.EndUpdate();
    EXPECT_EQ(list.Count(), 2);      // counted while waiting ...
    EXPECT_TRUE(list.Items().empty()); // ... but merged only when the outer update ends
    list.EndUpdate();

    EXPECT_EQ(list.Items(), (Entries{"a", "b"}));
    EXPECT_EQ(list.model()->rowCount(), 2);
    EXPECT_EQ(resets.count(), 1);

    list.Add("c");
    // Outside an update, a single Add is told to the view as one row insertion, here at row 2
    // after "a" and "b".
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(list.model()->data(list.model()->index(2, 0)).toString(), QStringLiteral("c"));

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.model()->rowCount(), 0);
}

// Items keeps the raw bytes, invalid 0xFF included; the shown text is checked only at its ends, as
// the form of the invalid byte is not fixed here.
TEST(SortedListBox, ShowsNamesButKeepsTheirBytes)
{
    SortedListBox list;
    list.Add("/v/日本\xff.avi");
    EXPECT_EQ(list.Items().front(), "/v/日本\xff.avi");
    const QString shown = list.model()->data(list.model()->index(0, 0)).toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/v/日本")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".avi")));
}

} // namespace
