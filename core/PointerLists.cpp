/*
 * Keeps pointers in chains of heap nodes whose head is the newest, so adding takes constant time
 * while Get walks from the head. Both lists use count to reject an index out of range with null,
 * so it must change together with the chain.
 */
#include "core/PointerLists.h"

TSinglyLinkedList::Node* TSinglyLinkedList::Push(void* item)
{
    head = new Node{item, head};
    ++count;
    return head;
}

void* TSinglyLinkedList::Get(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    Node* n = head;
    for (int i = 0; n && i < index; ++i)
        n = n->next;
    return n ? n->item : nullptr;
}

void TSinglyLinkedList::Clear()
{
    while (head) {
        Node* next = head->next;
        delete head;
        head = next;
        --count;
    }
    count = 0;
}

TDoublyLinkedList::Node* TDoublyLinkedList::Add(void* item)
{
    Node* node = new Node{item, nullptr, head};
    if (head)
        head->newer = node;
    head = node;
    ++count;
    return node;
}

void* TDoublyLinkedList::Get(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    // index 0 is the first added: count - 1 - index steps from the head.
    Node* n = head;
    // With three items, index 0 takes two steps to the oldest and index 2 takes none.
    for (int i = count - 1; n && i > index; --i)
        n = n->older;
    return n ? n->item : nullptr;
}

void TDoublyLinkedList::Clear()
{
    while (head) {
        Node* older = head->older;
        delete head;
        head = older;
    }
    count = 0;
}
