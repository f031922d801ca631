/*
 * Keeps objects in a singly linked chain with the newest at the head, so adding needs no walk and
 * searches meet newer objects first. Release and ReleaseNode unlink the node before they let its
 * object go, so a destructor that reaches back into the list finds a consistent chain and count.
 * Remove, RemoveAt and RemoveAll let go of the object for good, while Forget only clears its
 * owner.
 */
#include "core/TObjectList.h"
#include "core/TObject.h"
#include <vector>

TObjectList::~TObjectList() { RemoveAll(); }

TObjectList::Node* TObjectList::Add(TObject* object)
{
    // The null test must come first because OwnerOf reads the object; CanGrow comes last so that
    // its alert appears only when the object would otherwise have been added.
    if (!object || OwnerOf(object) == this || !CanGrow())
        return nullptr;
    // The former list is found through the owner field, so it has to let go before SetOwner
    // overwrites that field.
    LeaveFormerList(object);
    Node* node = new Node{object, fHead};
    fHead = node;
    SetOwner(object, this);
    ++fCount;
    return node;
}

TObject* TObjectList::Get(int index) const
{
    if (index < 0 || index >= fCount)
        return nullptr;
    Node* node = fHead;
    // Index 0 is the tail: with three objects, Get(0) starts at i = 2 and takes two steps.
    for (int i = fCount - 1; node && i > index; --i)
        node = node->next;
    return node ? node->object : nullptr;
}

TObject* TObjectList::FindAtPoint(QPoint point) const
{
    for (Node* n = fHead; n; n = n->next)
        if (n->object->Contains(point))
            return n->object;
    return nullptr;
}

TObject* TObjectList::FindOfType(std::uint32_t kind, int n) const
{
    // n drops only on a matching kind, so n = 1 skips one match and returns the second.
    for (Node* node = fHead; node; node = node->next)
        if (node->object->GetType() == kind && n-- == 0)
            return node->object;
    return nullptr;
}

TObject* TObjectList::FindSelected() const
{
    for (Node* n = fHead; n; n = n->next)
        if (n->object->IsSelected())
            return n->object;
    return nullptr;
}

void TObjectList::DeselectAll()
{
    std::vector<TObject*> objects;
    for (Node* n = fHead; n; n = n->next)
        objects.push_back(n->object);
    for (TObject* o : objects)
        o->SetSelected(false);
}

bool TObjectList::Contains(const TObject* object) const { return FindNode(object) != nullptr; }

TObjectList::Node* TObjectList::FindNode(const TObject* object) const
{
    for (Node* n = fHead; n; n = n->next)
        if (n->object == object)
            return n;
    return nullptr;
}

void TObjectList::Unlink(Node* node)
{
    if (!node)
        return;
    // link addresses the pointer that leads to the node, fHead or some next, so the head needs no
    // separate case.
    Node** link = &fHead;
    while (*link && *link != node)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = node->next;
    node->next = nullptr;
    --fCount;
}

void TObjectList::ReleaseNode(Node* node)
{
    if (!node)
        return;
    // A node still linked leaves the chain first (Unlink does nothing for
    // one already out).
    Unlink(node);
    TObject* object = node->object;
    node->object = nullptr;
    ReleaseObject(object);
}

void TObjectList::Release(Node* node, bool destroyObject)
{
    Unlink(node);
    TObject* object = node->object;
    delete node;
    if (destroyObject)
        ReleaseObject(object);
    else
        SetOwner(object, nullptr);
}

void TObjectList::Remove(TObject* object)
{
    if (Node* node = FindNode(object))
        Release(node, true);
}

void TObjectList::Forget(TObject* object)
{
    if (Node* node = FindNode(object))
        Release(node, false);
}

void TObjectList::RemoveAt(int index)
{
    if (index < 0 || index >= fCount)
        return;
    Node* node = fHead;
    for (int i = 0; node && i < index; ++i)
        node = node->next;
    if (node)
        Release(node, true);
}

void TObjectList::RemoveAll()
{
    // Always the current head: a destroyed object may take others with it.
    while (fHead)
        Release(fHead, true);
}
