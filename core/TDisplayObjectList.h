#pragma once
// Doubly linked owner list of the objects drawn on a window or drawing
// widget. The head is the newest object, the tail the oldest; drawing goes
// from the tail to the head and every search from the head, so the topmost
// object is found first. The reorderings swap objects between nodes and
// never relink nodes.
#include "core/TOwnerList.h"
#include <QPoint>
#include <cstdint>

class TDisplayObjectList : public TOwnerList {
public:
    struct Node {
        TObject* object = nullptr;
        Node* newer = nullptr; // null at the head
        Node* older = nullptr; // null at the tail
    };

    TDisplayObjectList() = default;
    ~TDisplayObjectList() override;

    // At the head; an object still in another list leaves it first. Null
    // when the object is null or already here, or the list is full.
    Node* Add(TObject* object);
    TObject* Get(int index) const; // order of addition, 0 = oldest
    TObject* FindAtPoint(QPoint point) const;
    TObject* FindOfType(std::uint32_t kind, int n) const;
    TObject* FindSelected() const;
    void DeselectAll();
    void Remove(TObject* object) override;
    void RemoveAt(int index); // counted from the head, 0 = newest
    void RemoveAll();

    TObject* GetHead() const;
    TObject* GetTail() const;
    bool HasType(std::uint32_t kind) const;
    int CountSelected() const;
    void RemoveOfType(std::uint32_t kind);
    // Releases every selected object; answers how many.
    int RemoveSelected();
    bool IsHead(const TObject* object) const;
    bool IsTail(const TObject* object) const;
    bool HasOlder(const TObject* object) const;
    bool HasNewer(const TObject* object) const;
    void BringForward(TObject* object);
    void SendBackward(TObject* object);
    // Swap with the head's (tail's) object; the node where the object was,
    // null when it is absent.
    Node* BringToFront(TObject* object);
    Node* SendToBack(TObject* object);

    // For code that walks the nodes itself: Unlink takes a node out and lowers
    // the count; ReleaseNode clears its links (unlinking a node still in the
    // chain) and releases its object; the caller then frees the node.
    void Unlink(Node* node);
    void ReleaseNode(Node* node);

    Node* GetHeadNode() const { return fHead; }
    Node* GetTailNode() const { return fTail; }
    bool Contains(const TObject* object) const { return FindNode(object) != nullptr; }

protected:
    void Forget(TObject* object) override;

private:
    Node* FindNode(const TObject* object) const;
    void Release(Node* node, bool destroyObject);

    Node* fHead = nullptr;
    Node* fTail = nullptr;
};
