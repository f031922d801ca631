/*
 * Keeps an object's owner-list field in step with the lists: a list taking an object first makes
 * the former one forget it, and a release clears the field before any delete.
 */
#include "core/TOwnerList.h"
#include "core/Alerts.h"
#include "core/TObject.h"

TOwnerList::~TOwnerList() = default;

void TOwnerList::Remove(TObject*) {}

void TOwnerList::Forget(TObject*) {}

bool TOwnerList::CanGrow() const
{
    if (fCount < kMaxCount)
        return true;
    ShowAlert(QString("A list cannot hold more than %1 objects; the object was not added.").arg(kMaxCount));
    return false;
}

void TOwnerList::SetOwner(TObject* object, TOwnerList* list) { object->fOwnerList = list; }

TOwnerList* TOwnerList::OwnerOf(TObject* object) { return object->fOwnerList; }

void TOwnerList::LeaveFormerList(TObject* object)
{
    if (TOwnerList* former = object->fOwnerList)
        former->Forget(object);
}

void TOwnerList::ReleaseObject(TObject* object)
{
    if (!object)
        return;
    object->fOwnerList = nullptr;
    // An object that answers false lives on, now without an owner.
    if (object->IsOwnedByList())
        delete object; // its owner list is already null: no call back into the list
}
