/*
 * Checks a list that owns its items, is read by index from the oldest, and obeys messages in which
 * a code names the action and the data points at an int. The fixture fills it with items valued 0,
 * 10, 20 and 30 that share one destruction counter, so a test can tell what has been deleted.
 * Selection is watched in two places, the index kept by the list and the flags on the items,
 * because the two are allowed to differ.
 */
#include "core/TListArray.h"
#include "core/ValueTypes.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Item {
    explicit Item(int v, int* deaths = nullptr) : value(v), deaths(deaths) {}
    ~Item()
    {
        if (deaths)
            ++*deaths;
    }
    int value;
    bool selected = false;
    int* deaths;
};

struct Fixture : ::testing::Test {
    TListArray<Item> list;
    int deaths = 0;
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            list.Append(new Item(i * 10, &deaths));
    }
    // The message holds the address of the parameter n, which is valid only until this call
    // returns; that is enough because the list handles the message before then.
    bool Send(TCommandCode code, int n)
    {
        TMessage m(code, &n);
        return list.HandleMessage(&m);
    }
    // Collects the positions of flagged items in ForEach order, so a test can see stray or double
    // flags that GetSelectedIndex would not reveal.
    std::vector<int> Flagged()
    {
        std::vector<int> out;
        int i = 0;
        list.ForEach([&](Item* it) {
            if (it->selected)
                out.push_back(i);
            ++i;
        });
        return out;
    }
};

using ListArray = Fixture;

} // namespace

TEST_F(ListArray, ReadsInAnyOrder)
{
    // Forward, out-of-range, backward and repeated reads are mixed so that a position remembered
    // from one read cannot spoil the next.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetItem(i)->value, i * 10);
    EXPECT_EQ(list.GetItem(4), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(2)->value, 20);
    EXPECT_EQ(list.GetItem(1)->value, 10) << "a backward read walks from the oldest";
    EXPECT_EQ(list.GetItem(3)->value, 30);
    EXPECT_EQ(list.GetItem(3)->value, 30) << "a repeated read after the end";
    EXPECT_EQ(list.GetItem(0)->value, 0);

    // Appending between reads must not upset later lookups at either end.
    auto* node = list.AppendNode(new Item(40, &deaths));
    EXPECT_EQ(node->item->value, 40);
    EXPECT_EQ(list.GetItem(1)->value, 10);
    EXPECT_EQ(list.GetItem(4)->value, 40);
    EXPECT_EQ(list.GetCount(), 5);

    TListArray<FPoint> empty;
    EXPECT_EQ(empty.GetItem(0), nullptr);
}

TEST_F(ListArray, SelectTwiceDeselects)
{
    EXPECT_TRUE(Send('slct', 1));
    EXPECT_EQ(list.GetSelectedIndex(), 1);
    EXPECT_EQ(Flagged(), std::vector<int>{1});
    Send('slct', 1);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_TRUE(Flagged().empty());

    Send('slct', 1);
    Send('slct', 2);
    EXPECT_EQ(Flagged(), std::vector<int>{2});
    EXPECT_EQ(list.GetSelectedIndex(), 2);

    EXPECT_TRUE(Send('slct', 4)); // out of range: absorbed
    EXPECT_TRUE(Send('slct', -2));
    EXPECT_EQ(list.GetSelectedIndex(), 2);
}

TEST_F(ListArray, MinusOneClearsTheFlagButKeepsTheIndex)
{
    Send('slct', 2);
    Send('slct', -1);
    EXPECT_TRUE(Flagged().empty());
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    // The index is still 2 after -1, so this counts as selecting the same item again: it deselects
    // and sets no flag.
    Send('slct', 2);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_TRUE(Flagged().empty());
}

TEST_F(ListArray, TableRowsAreOneBased)
{
    Send('sRow', 3);
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    EXPECT_EQ(Flagged(), std::vector<int>{2});
    Send('sRow', 0);
    Send('sRow', 5);
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    Send('sRow', 3);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    Send('sRow', 1);
    // The -1 is taken as the clearing value before any shift from rows to indices. Row 1 stays
    // recorded as index 0, with its flag gone.
    Send('sRow', -1);
    EXPECT_TRUE(Flagged().empty());
    EXPECT_EQ(list.GetSelectedIndex(), 0);
}

TEST_F(ListArray, DeleteRelinksAndClearsSelection)
{
    Send('slct', 3);
    EXPECT_TRUE(Send('dlte', 7));
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetSelectedIndex(), -1) << "even an out-of-range delete clears the selection";
    EXPECT_EQ(deaths, 0);

    // Indices close up after each deletion: 0, 10, 20, 30 becomes 0, 20, 30, then 20, 30, then 20.
    Send('dlte', 1); // middle
    Send('dlte', 0); // oldest
    Send('dlte', 1); // newest
    EXPECT_EQ(deaths, 3);
    // Fatal, because the next line dereferences the item.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetItem(0)->value, 20);
    EXPECT_EQ(list.GetOldestNode(), list.GetNewestNode());
    Send('dlte', 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetOldestNode(), nullptr);
    EXPECT_EQ(list.GetNewestNode(), nullptr);

    TMessage other('zzzz');
    EXPECT_FALSE(list.HandleMessage(&other));
}

TEST_F(ListArray, DestructorDeletesItems)
{
    {
        // The inner scope ends this list before the check. The fixture's four items are still
        // alive and do not add to the count.
        TListArray<Item> local;
        local.Append(new Item(1, &deaths));
        local.Append(new Item(2, &deaths));
    }
    EXPECT_EQ(deaths, 2);
}

TEST_F(ListArray, RespondsThroughItsCommander)
{
    // A table sends its selection to the list it shows.
    TCommander table;
    table.AddListenerForCode(&list, 'slct');
    int row = 1;
    TMessage m('slct', &row);
    table.BroadcastMessage(m);
    EXPECT_TRUE(table.Handled());
    EXPECT_EQ(list.GetSelectedIndex(), 1);
}
