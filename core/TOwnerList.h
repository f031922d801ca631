#pragma once
// Base of the lists that own displayable objects. An object is in at most one
// such list, and its owner-list field points to that list exactly while it is
// linked there. Removing an object whose IsOwnedByList() answers true
// destroys it.
//
// The count is a signed 16-bit number: a list refuses (with an alert) to grow
// beyond 32767 objects rather than wrapping round.
#include <cstdint>

class TObject;

class TOwnerList {
public:
    static constexpr int kMaxCount = 32767;

    TOwnerList() = default;
    TOwnerList(const TOwnerList&) = delete;
    TOwnerList& operator=(const TOwnerList&) = delete;
    virtual ~TOwnerList();
    // Releases the first node holding the object (destroying an owned one).
    virtual void Remove(TObject* object);

    int GetCount() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }

protected:
    friend class TObject;
    // An object being destroyed while still linked: unlink it without
    // destroying it a second time.
    virtual void Forget(TObject* object);

    // Bookkeeping shared by the lists.
    bool CanGrow() const; // alerts when full
    static void SetOwner(TObject* object, TOwnerList* list);
    static TOwnerList* OwnerOf(TObject* object);
    // Takes the object out of whatever list holds it, without destroying it.
    static void LeaveFormerList(TObject* object);
    // Clears the owner and destroys the object when the list owns it.
    static void ReleaseObject(TObject* object);

    std::int16_t fCount = 0;
};
