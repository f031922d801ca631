#pragma once
// Bond rules: a bond joins an atom of element1 and one of element2 when their
// distance lies between minDistance and maxDistance. A crystal object keeps
// one ordered list of such rules; index 0 is the rule added first.
#include "core/TListArray.h"
#include "core/ValueTypes.h"

struct TBondData {
    bool enabled = true;
    TRGBAColor color{0.0f, 0.0f, 0.0f, 1.0f};
    float width = 0.25f;          // bond half-width factor at creation
    short element1 = 0;           // atomic numbers; 0 matches no atom
    short element2 = 0;
    float maxDistance = 3.5f;     // Å
    float minDistance = 0.5f;     // Å
    bool selected = false;        // row flag for the bonds table

    // Same unordered element pair and both limits within 0.001 Å.
    bool IsSameBond(const TBondData& other) const;
    // True when the rule joins elements za and zb (in either order).
    bool Joins(int za, int zb) const
    {
        return (element1 == za && element2 == zb) || (element1 == zb && element2 == za);
    }
};

// Owned bond records in order of addition (index 0 = the rule added first).
using TBondList = TListArray<TBondData>;

// The operations a crystal object uses on its bond-list pointer.
void CreateBondList(TBondList*& list);
void ResetBondList(TBondList*& list);
void DeleteBondList(TBondList*& list);
void AddBond(TBondList*& list, TBondData* record);  // frees the record when there is no list
void DeleteBond(TBondList*& list, int index);  // nothing out of range
TBondData* GetBond(TBondList*& list, int index);
int CountBonds(TBondList*& list);

// Shell sort of items first .. first + count - 1 by maximum distance.
void SortBondList(TBondList* list, int first, int count, bool ascending);
