/*
 * Keeps drawn objects in a chain of heap nodes, newest at fHead and oldest at fTail. Add detaches
 * the object from its former list, links a node and records this list as owner; removals end in
 * Release, which repairs the chain and count before it lets the object go. Bulk removals by type
 * or selection gather pointers first and look each one up again. Reordering swaps object pointers,
 * so a Node pointer kept by a caller may later hold a different object.
 */
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include <utility>
#include <vector>

TDisplayObjectList::~TDisplayObjectList() { RemoveAll(); }

TDisplayObjectList::Node* TDisplayObjectList::Add(TObject* object)
{
    // The refusals come before LeaveFormerList, so an object that is turned away stays in the list
    // it was in.
    if (!object || OwnerOf(object) == this || !CanGrow())
        return nullptr;
    LeaveFormerList(object);
    Node* node = new Node{object, nullptr, fHead};
    if (fHead)
        fHead->newer = node;
    else
        fTail = node;
    fHead = node;
    // Release without destruction sets the owner to null, so the new owner is recorded only after
    // the former list has let go.
    SetOwner(object, this);
    ++fCount;
    return node;
}

TObject* TDisplayObjectList::Get(int index) const
{
    if (index < 0 || index >= fCount)
        return nullptr;
    Node* node = fTail;
    for (int i = 0; node && i < index; ++i)
        node = node->newer;
    return node ? node->object : nullptr;
}

TObject* TDisplayObjectList::FindAtPoint(QPoint point) const
{
    for (Node* n = fHead; n; n = n->older)
        if (n->object->Contains(point))
            return n->object;
    return nullptr;
}

TObject* TDisplayObjectList::FindOfType(std::uint32_t kind, int n) const
{
    // n drops only on a kind match: 0 gives the newest match, 1 the next older one.
    for (Node* node = fHead; node; node = node->older)
        if (node->object->GetType() == kind && n-- == 0)
            return node->object;
    return nullptr;
}

TObject* TDisplayObjectList::FindSelected() const
{
    for (Node* n = fHead; n; n = n->older)
        if (n->object->IsSelected())
            return n->object;
    return nullptr;
}

void TDisplayObjectList::DeselectAll()
{
    std::vector<TObject*> objects;
    for (Node* n = fHead; n; n = n->older)
        objects.push_back(n->object);
    for (TObject* o : objects)
        o->SetSelected(false);
}

// Compares addresses and never reads through object, so a pointer to an object already destroyed
// is simply not found.
TDisplayObjectList::Node* TDisplayObjectList::FindNode(const TObject* object) const
{
    if (!object)
        return nullptr;
    for (Node* n = fHead; n; n = n->older)
        if (n->object == object)
            return n;
    return nullptr;
}

void TDisplayObjectList::Unlink(Node* node)
{
    if (!node)
        return;
    // A lone node has no neighbours but is fHead; a node already taken out is neither linked nor
    // head, so a second Unlink leaves fCount alone.
    const bool linked = node == fHead || node->newer || node->older;
    if (!linked)
        return;
    if (node->newer)
        node->newer->older = node->older;
    else
        fHead = node->older;
    if (node->older)
        node->older->newer = node->newer;
    else
        fTail = node->newer;
    node->newer = node->older = nullptr;
    --fCount;
}

void TDisplayObjectList::ReleaseNode(Node* node)
{
    if (!node)
        return;
    // A node still linked leaves the chain first, so the list never points
    // at a node its caller is about to free.
    Unlink(node);
    TObject* object = node->object;
    node->object = nullptr;
    ReleaseObject(object);
}

void TDisplayObjectList::Release(Node* node, bool destroyObject)
{
    // The chain and count are settled and the node is freed before ReleaseObject runs, so code
    // reached from the object's destruction finds a list without it.
    Unlink(node);
    TObject* object = node->object;
    delete node;
    if (destroyObject)
        ReleaseObject(object);
    else
        SetOwner(object, nullptr);
}

void TDisplayObjectList::Remove(TObject* object)
{
    if (Node* node = FindNode(object))
        Release(node, true);
}

void TDisplayObjectList::Forget(TObject* object)
{
    if (Node* node = FindNode(object))
        Release(node, false);
}

// Counts in the opposite direction to Get: after adding A, B, C, Get(0) gives A while RemoveAt(0)
// releases C.
void TDisplayObjectList::RemoveAt(int index)
{
    if (index < 0 || index >= fCount)
        return;
    Node* node = fHead;
    for (int i = 0; node && i < index; ++i)
        node = node->older;
    if (node)
        Release(node, true);
}

void TDisplayObjectList::RemoveAll()
{
    // fHead is read afresh each round, because releasing one object may take others out too.
    while (fHead)
        Release(fHead, true);
}

TObject* TDisplayObjectList::GetHead() const { return fHead ? fHead->object : nullptr; }
TObject* TDisplayObjectList::GetTail() const { return fTail ? fTail->object : nullptr; }

bool TDisplayObjectList::HasType(std::uint32_t kind) const { return FindOfType(kind, 0) != nullptr; }

int TDisplayObjectList::CountSelected() const
{
    int n = 0;
    for (Node* node = fHead; node; node = node->older)
        if (node->object->IsSelected())
            ++n;
    return n;
}

void TDisplayObjectList::RemoveOfType(std::uint32_t kind)
{
    // Collected first: destroying one object may remove others.
    std::vector<TObject*> doomed;
    for (Node* n = fHead; n; n = n->older)
        if (n->object->GetType() == kind)
            doomed.push_back(n->object);
    for (TObject* o : doomed)
        Remove(o);
}

int TDisplayObjectList::RemoveSelected()
{
    std::vector<TObject*> doomed;
    for (Node* n = fHead; n; n = n->older)
        if (n->object->IsSelected())
            doomed.push_back(n->object);
    int removed = 0;
    // An object that went away with an earlier one is no longer found, so it is not counted.
    for (TObject* o : doomed)
        if (Node* node = FindNode(o)) {
            Release(node, true);
            ++removed;
        }
    return removed;
}

bool TDisplayObjectList::IsHead(const TObject* object) const { return fHead && fHead->object == object; }
bool TDisplayObjectList::IsTail(const TObject* object) const { return fTail && fTail->object == object; }

bool TDisplayObjectList::HasOlder(const TObject* object) const
{
    Node* n = FindNode(object);
    return n && n->older;
}

bool TDisplayObjectList::HasNewer(const TObject* object) const
{
    Node* n = FindNode(object);
    return n && n->newer;
}

void TDisplayObjectList::BringForward(TObject* object)
{
    Node* n = FindNode(object);
    if (n && n->newer)
        std::swap(n->object, n->newer->object);
}

void TDisplayObjectList::SendBackward(TObject* object)
{
    Node* n = FindNode(object);
    if (n && n->older)
        std::swap(n->object, n->older->object);
}

// With A, B, C from tail to head, BringToFront(A) gives C, B, A: the ends trade places and B
// stays. The returned node now holds C.
TDisplayObjectList::Node* TDisplayObjectList::BringToFront(TObject* object)
{
    Node* n = FindNode(object);
    if (n)
        std::swap(n->object, fHead->object);
    return n;
}

TDisplayObjectList::Node* TDisplayObjectList::SendToBack(TObject* object)
{
    Node* n = FindNode(object);
    if (n)
        std::swap(n->object, fTail->object);
    return n;
}
