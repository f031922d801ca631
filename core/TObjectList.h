#pragma once
// Singly linked owner list: the head is the newest object, next leads to
// older ones. The base of the image stack.
#include "core/TOwnerList.h"
#include <QPoint>
#include <cstdint>

class TObjectList : public TOwnerList {
public:
    struct Node {
        TObject* object = nullptr;
        Node* next = nullptr; // the node added before this one
    };

    TObjectList() = default;
    ~TObjectList() override;

    // At the head; an object still in another list leaves it first. Null
    // when the object is null or already here, or the list is full.
    Node* Add(TObject* object);
    // Index in order of addition (0 = oldest); null out of range.
    TObject* Get(int index) const;
    TObject* FindAtPoint(QPoint point) const;
    // The n-th (from 0, counted from the head) object of the kind.
    TObject* FindOfType(std::uint32_t kind, int n) const;
    TObject* FindSelected() const;
    void DeselectAll();
    void Remove(TObject* object) override;
    // Index counted from the head (0 = newest); nothing out of range.
    void RemoveAt(int index);
    void RemoveAll();
    // For code that unlinks nodes itself: clears the link (unlinking a node
    // still in the chain, which lowers the count) and releases the object;
    // the caller frees the node.
    void ReleaseNode(Node* node);
    // Takes the node out of the chain and lowers the count; not freed.
    void Unlink(Node* node);

    Node* GetHeadNode() const { return fHead; }
    bool Contains(const TObject* object) const;

protected:
    void Forget(TObject* object) override;

private:
    Node* FindNode(const TObject* object) const;
    void Release(Node* node, bool destroyObject);

    Node* fHead = nullptr;
};
