/*
 * Checks the linked lists that own display objects, and two plain pointer lists that leave their
 * items alone. New objects enter at the head. Get counts from the oldest object, while RemoveAt
 * and FindOfType count from the newest, so the same index can mean different objects. An object
 * knows the list that owns it, and removing it through the list, releasing its node or deleting it
 * directly must all keep links, count and owner in step. A counter raised in the destructor of
 * Counted shows when an object is really destroyed.
 */
#include "core/PointerLists.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/TObjectList.h"
#include <gtest/gtest.h>
#include "support/TestSupport.h"
#include <vector>

namespace {

// Counts destructions so the tests can tell which objects a list destroyed.
struct Counted : TObject {
    // The counter is held by pointer, so it has to outlive each object, including those that a
    // list destroys at the end of a test.
    explicit Counted(int* deaths, std::uint32_t kind = 'tobj', QRect rect = QRect(0, 0, 10, 10))
        : deaths(deaths)
    {
        SetType(kind);
        SetRect(rect);
    }
    ~Counted() override { ++*deaths; }
    int* deaths;
};

// Objects of a display list from the tail (oldest) to the head.
std::vector<TObject*> TailToHead(const TDisplayObjectList& list)
{
    std::vector<TObject*> out;
    for (auto* n = list.GetTailNode(); n; n = n->newer)
        out.push_back(n->object);
    return out;
}

// Both directions agree and the count matches.
void ExpectConsistent(const TDisplayObjectList& list)
{
    std::vector<TObject*> down;
    // Walks from the head and inserts each object at the front, which yields tail-to-head order. A
    // difference from TailToHead means that the older and newer links disagree.
    for (auto* n = list.GetHeadNode(); n; n = n->older)
        down.insert(down.begin(), n->object);
    EXPECT_EQ(down, TailToHead(list));
    EXPECT_EQ(int(down.size()), list.GetCount());
    for (TObject* o : down)
        EXPECT_EQ(o->GetOwnerList(), &list);
}

} // namespace

TEST(DisplayObjectList, OrderOfAdditionAndSearches)
{
    int deaths = 0;
    TDisplayObjectList list;
    auto* o1 = new Counted(&deaths, 'aaaa', QRect(0, 0, 10, 10));
    auto* o2 = new Counted(&deaths, 'bbbb', QRect(50, 50, 10, 10));
    auto* o3 = new Counted(&deaths, 'aaaa', QRect(5, 5, 10, 10));
    list.Add(o1);
    list.Add(o2);
    list.Add(o3);
    ExpectConsistent(list);
    EXPECT_EQ(list.Get(0), o1);
    EXPECT_EQ(list.Get(2), o3);
    EXPECT_EQ(list.Get(3), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.GetHead(), o3);
    EXPECT_EQ(list.GetTail(), o1);
    EXPECT_TRUE(list.IsHead(o3));
    EXPECT_TRUE(list.IsTail(o1));
    // The point lies inside both o1 and o3, so the answer depends on the search starting at the
    // head.
    EXPECT_EQ(list.FindAtPoint(QPoint(6, 6)), o3) << "topmost first";
    EXPECT_EQ(list.FindAtPoint(QPoint(100, 100)), nullptr);
    EXPECT_EQ(list.FindOfType('aaaa', 0), o3);
    EXPECT_EQ(list.FindOfType('aaaa', 1), o1);
    EXPECT_EQ(list.FindOfType('aaaa', 2), nullptr);
    EXPECT_TRUE(list.HasType('bbbb'));
    EXPECT_FALSE(list.HasType('cccc'));
    EXPECT_FALSE(list.HasNewer(o3));
    EXPECT_TRUE(list.HasOlder(o3));
    EXPECT_FALSE(list.HasOlder(o1));

    o1->SetSelected(true);
    o2->SetSelected(true);
    EXPECT_EQ(list.CountSelected(), 2);
    // With two objects selected, the newer one is found first.
    EXPECT_EQ(list.FindSelected(), o2);
    list.DeselectAll();
    EXPECT_EQ(list.CountSelected(), 0);

    // Index 0 is o3 here, although Get(0) returned o1.
    list.RemoveAt(0); // the newest
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.GetHead(), o2);
    // Valid indices end at GetCount() - 1. An index just past either end, or an object that is not
    // in the list, must change nothing.
    list.RemoveAt(list.GetCount());
    list.RemoveAt(-1);
    TObject stranger;
    list.Remove(&stranger);
    EXPECT_EQ(list.GetCount(), 2);
    ExpectConsistent(list);
}

TEST(DisplayObjectList, Reordering)
{
    int deaths = 0;
    TDisplayObjectList list;
    auto* o1 = new Counted(&deaths);
    auto* o2 = new Counted(&deaths);
    auto* o3 = new Counted(&deaths);
    for (TObject* o : {o1, o2, o3})
        list.Add(o);

    // Fetched before the call, because the node returned is the one that held o1 beforehand.
    TDisplayObjectList::Node* tail = list.GetTailNode();
    EXPECT_EQ(list.BringToFront(o1), tail);
    // The two objects trade places: o1 and o3 swap and o2 stays in the middle. Moving o1 alone
    // would have given o2, o3, o1.
    EXPECT_EQ(TailToHead(list), (std::vector<TObject*>{o3, o2, o1}));
    EXPECT_EQ(list.SendToBack(o1), list.GetHeadNode());
    EXPECT_EQ(TailToHead(list), (std::vector<TObject*>{o1, o2, o3}));

    list.BringForward(o3); // at the head: nothing
    list.SendBackward(o1); // at the tail: nothing
    EXPECT_EQ(TailToHead(list), (std::vector<TObject*>{o1, o2, o3}));
    // A single step swaps the object with its direct neighbour only.
    list.BringForward(o1);
    EXPECT_EQ(TailToHead(list), (std::vector<TObject*>{o2, o1, o3}));
    list.SendBackward(o3);
    EXPECT_EQ(TailToHead(list), (std::vector<TObject*>{o2, o3, o1}));

    TObject stranger;
    // A null result tells the caller that the object is not in this list, which an empty list
    // answers as well.
    EXPECT_EQ(list.BringToFront(&stranger), nullptr);
    TDisplayObjectList empty;
    EXPECT_EQ(empty.SendToBack(o1), nullptr);
    ExpectConsistent(list);
    EXPECT_EQ(deaths, 0);
}

TEST(DisplayObjectList, RemoveOfTypeAtEveryPosition)
{
    int deaths = 0;
    TDisplayObjectList list;
    std::vector<TObject*> keep;
    // kinds from the tail: x k x k x  (first, middle and last removed)
    for (int i = 0; i < 5; ++i) {
        // Even positions are removed, which covers the tail, the middle and the head in one pass.
        auto* o = new Counted(&deaths, i % 2 ? 'keep' : 'xxxx');
        list.Add(o);
        if (i % 2)
            keep.push_back(o);
    }
    list.RemoveOfType('xxxx');
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(TailToHead(list), keep);
    ExpectConsistent(list);
    // Emptying the list this way has to reset both end pointers, not just the count.
    list.RemoveOfType('keep');
    EXPECT_EQ(list.GetHeadNode(), nullptr);
    EXPECT_EQ(list.GetTailNode(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(DisplayObjectList, ObjectsNotOwnedSurviveRemoval)
{
    int deaths = 0;
    Counted kept(&deaths);
    // The list lets go of such an object without destroying it. It is a local variable declared
    // before the list, so a deletion by the list would destroy it twice.
    kept.SetOwnedByList(false);
    {
        TDisplayObjectList list;
        list.Add(&kept);
        list.Add(new Counted(&deaths));
        list.Remove(&kept);
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(kept.GetOwnerList(), nullptr);
        list.Add(&kept);
    } // the list's destructor releases both
    // The one destruction is that of the other object, which the list owned.
    EXPECT_EQ(deaths, 1);
    // The owner has to be cleared before the list is gone; otherwise kept would go on pointing at
    // a destroyed list.
    EXPECT_EQ(kept.GetOwnerList(), nullptr);
}

TEST(DisplayObjectList, DestroyingALinkedObject)
{
    int deaths = 0;
    TDisplayObjectList list;
    auto* o1 = new Counted(&deaths);
    auto* o2 = new Counted(&deaths);
    auto* o3 = new Counted(&deaths);
    for (TObject* o : {o1, o2, o3})
        list.Add(o);
    // Deleting an object directly must take its node out of the list as well. The middle one is
    // used so that both neighbours have to be joined.
    delete o2;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(TailToHead(list), (std::vector<TObject*>{o1, o3}));
    ExpectConsistent(list);
}

TEST(DisplayObjectList, NodeWalkersAndSelectedRemoval)
{
    int deaths = 0;
    TDisplayObjectList list;
    auto* a = new Counted(&deaths);
    auto* b = new Counted(&deaths);
    auto* c = new Counted(&deaths);
    for (TObject* o : {a, b, c})
        list.Add(o);
    // A window deleting its selection by hand.
    b->SetSelected(true);
    for (auto* n = list.GetHeadNode(); n;) {
        // Read before the node is deleted, since n->older is gone afterwards.
        auto* older = n->older;
        if (n->object->IsSelected()) {
            // The node is taken out of the chain first, then released, and finally freed by the
            // caller, who owns the memory once it has left the list.
            list.Unlink(n);
            list.ReleaseNode(n);
            delete n;
        }
        n = older;
    }
    EXPECT_EQ(deaths, 1);
    ExpectConsistent(list);
    a->SetSelected(true);
    c->SetSelected(true);
    EXPECT_EQ(list.RemoveSelected(), 2);
    EXPECT_EQ(deaths, 3);
    EXPECT_TRUE(list.IsEmpty());
}

// A node handed to ReleaseNode while still linked leaves the chain first:
// the list stays whole and counts one fewer once the caller frees the node.
TEST(OwnerLists, ReleasingALinkedNodeUnlinksItFirst)
{
    int deaths = 0;
    TDisplayObjectList display;
    auto* a = new Counted(&deaths);
    auto* b = new Counted(&deaths);
    auto* c = new Counted(&deaths);
    for (TObject* o : {a, b, c})
        display.Add(o);
    // The node older than the head is that of b, the middle one. ReleaseNode does not free the
    // node, so the caller still has to.
    TDisplayObjectList::Node* middle = display.GetHeadNode()->older;
    display.ReleaseNode(middle);
    delete middle;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(TailToHead(display), (std::vector<TObject*>{a, c}));
    ExpectConsistent(display);

    TObjectList plain;
    auto* x = new Counted(&deaths);
    auto* y = new Counted(&deaths);
    plain.Add(x);
    plain.Add(y);
    // The head holds y, the newest, so after its release x must be both the new head and the end
    // of the chain.
    TObjectList::Node* head = plain.GetHeadNode();
    plain.ReleaseNode(head);
    delete head;
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(plain.GetCount(), 1);
    EXPECT_EQ(plain.GetHeadNode()->object, x);
    EXPECT_EQ(plain.GetHeadNode()->next, nullptr);
}

TEST(OwnerLists, AnObjectIsInOneListOnly)
{
    int deaths = 0;
    TDisplayObjectList first;
    TObjectList second;
    auto* o = new Counted(&deaths);
    first.Add(o);
    EXPECT_EQ(first.Add(o), nullptr) << "twice in one list is refused";
    EXPECT_EQ(first.GetCount(), 1);
    // Adding to another list takes the object out of the first without destroying it, which leaves
    // a single owner to delete it.
    second.Add(o); // moves: it can no longer be destroyed twice
    EXPECT_EQ(first.GetCount(), 0);
    EXPECT_EQ(o->GetOwnerList(), &second);
    EXPECT_EQ(deaths, 0);
}

TEST(OwnerLists, CountIsLimitedTo16Bits)
{
    testsupport::AlertRecorder alerts;
    TObjectList list;
    // Fatal checks stop at the first refused addition instead of repeating the failure thousands
    // of times.
    for (int i = 0; i < TOwnerList::kMaxCount; ++i)
        ASSERT_NE(list.Add(new TObject), nullptr);
    auto* extra = new TObject;
    // A refused object stays with the caller: it has no owner list, so it is deleted by hand
    // below. The refusal raises a single alert.
    EXPECT_EQ(list.Add(extra), nullptr);
    EXPECT_EQ(list.GetCount(), TOwnerList::kMaxCount);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(extra->GetOwnerList(), nullptr);
    delete extra;
}

TEST(ObjectList, OrderAndRemoval)
{
    int deaths = 0;
    TObjectList list;
    auto* o1 = new Counted(&deaths, 'imag');
    auto* o2 = new Counted(&deaths, 'pict');
    auto* o3 = new Counted(&deaths, 'imag', QRect(100, 100, 5, 5));
    for (TObject* o : {o1, o2, o3})
        list.Add(o);
    EXPECT_EQ(list.Get(0), o1);
    EXPECT_EQ(list.Get(2), o3);
    EXPECT_EQ(list.Get(3), nullptr);
    // Matches are numbered from the newest, so number 0 is o3 and number 1 is o1.
    EXPECT_EQ(list.FindOfType('imag', 1), o1);
    // Both o1 and o2 cover this point with the default rectangle; the newer one wins.
    EXPECT_EQ(list.FindAtPoint(QPoint(1, 1)), o2);
    o1->SetSelected(true);
    EXPECT_EQ(list.FindSelected(), o1);
    list.DeselectAll();
    EXPECT_EQ(list.FindSelected(), nullptr);

    list.RemoveAt(0); // newest: o3
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.Get(1), o2);
    // The oldest object goes here, so o2 moves from index 1 to index 0.
    delete o1; // still linked
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Get(0), o2);
    list.RemoveAll();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(list.GetHeadNode(), nullptr);
}

TEST(PointerLists, IndexDirections)
{
    int a = 1, b = 2, c = 3;
    TSinglyLinkedList s;
    s.Push(&a);
    s.Push(&b);
    s.Push(&c);
    EXPECT_EQ(s.GetAs<int>(0), &c) << "last pushed first";
    EXPECT_EQ(s.GetAs<int>(2), &a);
    EXPECT_EQ(s.Get(3), nullptr);
    // The items are local integers, so clearing may only drop the entries and must not try to
    // delete what they point to.
    s.Clear();
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.Get(0), nullptr);

    TDoublyLinkedList d;
    d.Add(&a);
    d.Add(&b);
    d.Add(&c);
    // This list counts from the oldest end, the opposite of the singly linked one.
    EXPECT_EQ(d.GetAs<int>(0), &a) << "first added first";
    EXPECT_EQ(d.GetAs<int>(2), &c);
    EXPECT_EQ(d.Get(-1), nullptr);
    // Going one step older and back again must return to the head, which checks links that Get
    // need not use.
    EXPECT_EQ(d.head->older->newer, d.head);
    d.Clear();
    EXPECT_EQ(d.count, 0);
}
