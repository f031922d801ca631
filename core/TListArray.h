#pragma once
// A list of heap items owned by the list, kept in order of addition, with a
// read cursor that makes reading items 0, 1, 2, ... one step each, and one
// remembered selection. Views change it by message:
//   'dlte' n  delete item n;  'slct' n  select item n (again: deselect);
//   'sRow' n  the same for one-based table row n;  n = -1 clears the flag of
//   the selected item. The data of these messages points to an int.
// Items with a bool member `selected` (or SetSelected(bool)) get their flag
// set and cleared; other item types only have the index remembered.
#include "core/TCommander.h"
#include "core/TListener.h"

template <class T>
class TListArray : public TListener, public TCommander {
public:
    struct Node {
        T* item = nullptr;
        Node* newer = nullptr;
        Node* older = nullptr;
    };

    TListArray() = default;
    TListArray(const TListArray&) = delete;
    TListArray& operator=(const TListArray&) = delete;

    ~TListArray() override
    {
        while (fNewest) {
            Node* older = fNewest->older;
            delete fNewest->item;
            delete fNewest;
            fNewest = older;
            --fCount;
        }
        fOldest = fCursorNode = nullptr;
    }

    // Takes ownership; the read cursor goes back to the first item.
    void Append(T* item)
    {
        Link(item);
        ResetCursor();
    }

    // As Append, but leaves the cursor where it is.
    Node* AppendNode(T* item) { return Link(item); }

    T* GetItem(int index)
    {
        if (fCount == 0)
            return nullptr;
        if (!fOldest) {
            fCount = 0;
            return nullptr;
        }
        if (index < 0 || index > fCount - 1) {
            ResetCursor();
            return nullptr;
        }
        Node* node = nullptr;
        if (index == 0)
            node = fOldest;
        else if (index == fCursorIndex && fCursorNode)
            node = fCursorNode;
        else {
            node = fOldest;
            for (int i = 0; i < index && node; ++i)
                node = node->newer;
            if (!node)
                return nullptr;
        }
        MoveCursor(index + 1, node->newer);
        return node->item;
    }

    bool HandleMessage(TMessage* message) override
    {
        const int* arg = message ? message->DataAs<int>() : nullptr;
        switch (message ? message->code : 0) {
        case 'dlte':
            if (arg && fCount > 0 && *arg >= 0 && *arg < fCount)
                RemoveAt(*arg);
            fSelected = -1;
            return true;
        case 'slct':
            if (arg)
                Select(*arg, *arg);
            return true;
        case 'sRow':
            if (arg)
                Select(*arg, *arg == -1 ? -1 : *arg - 1);
            return true;
        default:
            return false;
        }
    }

    // Unlinks and frees the item with that index (in order of addition); an
    // index out of range removes nothing. The read cursor returns to the first item.
    void RemoveAt(int index)
    {
        if (index < 0 || index >= fCount)
            return;
        Node* node = fOldest;
        for (int i = 0; i < index && node; ++i)
            node = node->newer;
        if (!node)
            return;
        if (node->newer)
            node->newer->older = node->older;
        else
            fNewest = node->older;
        if (node->older)
            node->older->newer = node->newer;
        else
            fOldest = node->newer;
        delete node->item;
        delete node;
        --fCount;
        ResetCursor();
    }

    int GetCount() const { return fCount; }
    int GetSelectedIndex() const { return fSelected; }
    Node* GetOldestNode() const { return fOldest; }
    Node* GetNewestNode() const { return fNewest; }

    // Every item from the oldest on, without moving the read cursor.
    template <class F>
    void ForEach(F&& f) const
    {
        for (Node* n = fOldest; n; n = n->newer)
            f(n->item);
    }

private:
    Node* Link(T* item)
    {
        Node* node = new Node{item, nullptr, fNewest};
        if (fNewest)
            fNewest->newer = node;
        else
            fOldest = node;
        fNewest = node;
        ++fCount;
        return node;
    }

    void ResetCursor()
    {
        fCursorIndex = 0;
        fCursorNode = fOldest;
    }

    void MoveCursor(int index, Node* node)
    {
        if (!node)
            ResetCursor();
        else {
            fCursorIndex = index;
            fCursorNode = node;
        }
    }

    // n is the index as sent (-1 clears only the flag); index the item meant.
    void Select(int n, int index)
    {
        if (n == -1) {
            if (fSelected != -1)
                SetFlag(fSelected, false);
            return;
        }
        if (index < 0 || index >= fCount)
            return;
        if (fSelected != -1)
            SetFlag(fSelected, false);
        if (index == fSelected) {
            fSelected = -1;
        } else {
            SetFlag(index, true);
            fSelected = index;
        }
    }

    void SetFlag(int index, bool on)
    {
        T* item = GetItem(index);
        if (!item)
            return;
        if constexpr (requires(T& t) { t.SetSelected(on); })
            item->SetSelected(on);
        else if constexpr (requires(T& t) { t.selected = on; })
            item->selected = on;
    }

    int fCount = 0;
    int fCursorIndex = 0;
    int fSelected = -1;
    Node* fNewest = nullptr;
    Node* fOldest = nullptr;
    Node* fCursorNode = nullptr;
};
