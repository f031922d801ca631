/*
 * Manages a crystal's bond rules through a pointer that may be null: counting then gives 0, lookup
 * gives null and deletion does nothing. AddBond takes ownership of the record in either case, so
 * the caller must not free it.
 */
#include "crystal/model/BondList.h"

#include <cmath>
#include <utility>
#include <vector>

bool TBondData::IsSameBond(const TBondData& other) const
{
    if (std::fabs(other.minDistance - minDistance) > 0.001f)
        return false;
    if (std::fabs(other.maxDistance - maxDistance) > 0.001f)
        return false;
    return Joins(other.element1, other.element2);
}

void CreateBondList(TBondList*& list) { list = new TBondList; }

// The caller's pointer is replaced, so copies of the old list pointer become invalid.
void ResetBondList(TBondList*& list)
{
    delete list;
    list = new TBondList;
}

void DeleteBondList(TBondList*& list)
{
    delete list;
    list = nullptr;
}

void AddBond(TBondList*& list, TBondData* record)
{
    if (list && record)
        list->Append(record);
    else
        delete record; // nobody would own it otherwise
}

void DeleteBond(TBondList*& list, int index)
{
    if (list)
        list->RemoveAt(index);
}

TBondData* GetBond(TBondList*& list, int index) { return list ? list->GetItem(index) : nullptr; }

int CountBonds(TBondList*& list) { return list ? list->GetCount() : 0; }

void SortBondList(TBondList* list, int first, int count, bool ascending)
{
    if (!list || first < 0 || count < 2 || first + count > list->GetCount())
        return;
    std::vector<TBondData*> items;
    list->ForEach([&](TBondData* b) { items.push_back(b); });
    // Strict comparison leaves equal distances unexchanged, which also ends the inner loop.
    auto outOfOrder = [&](int i, int j) {
        const float a = items[i]->maxDistance, b = items[j]->maxDistance;
        return ascending ? a > b : a < b;
    };
    // Records are exchanged by value, so the list's nodes stay where they are.
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = first + gap; i < first + count; ++i)
            for (int j = i - gap; j >= first && outOfOrder(j, j + gap); j -= gap)
                std::swap(*items[j], *items[j + gap]);
}
