#pragma once
// Plain lists of borrowed pointers (the items are not owned). Nodes are freed
// by Clear() and by the destructor.

class TSinglyLinkedList {
public:
    struct Node {
        void* item = nullptr;
        Node* next = nullptr; // older
    };

    TSinglyLinkedList() = default;
    TSinglyLinkedList(const TSinglyLinkedList&) = delete;
    TSinglyLinkedList& operator=(const TSinglyLinkedList&) = delete;
    ~TSinglyLinkedList() { Clear(); }

    Node* Push(void* item);
    void* Get(int index) const; // 0 = the last pushed
    template <class T>
    T* GetAs(int index) const { return static_cast<T*>(Get(index)); }
    void Clear();

    int count = 0;
    Node* head = nullptr;
};

class TDoublyLinkedList {
public:
    struct Node {
        void* item = nullptr;
        Node* newer = nullptr;
        Node* older = nullptr;
    };

    TDoublyLinkedList() = default;
    TDoublyLinkedList(const TDoublyLinkedList&) = delete;
    TDoublyLinkedList& operator=(const TDoublyLinkedList&) = delete;
    ~TDoublyLinkedList() { Clear(); }

    Node* Add(void* item);
    void* Get(int index) const; // 0 = the first added
    template <class T>
    T* GetAs(int index) const { return static_cast<T*>(Get(index)); }
    void Clear();

    int count = 0;
    Node* head = nullptr;
};
