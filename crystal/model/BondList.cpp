#include "crystal/model/BondList.h"

#include <cmath>
#include <utility>

bool TBondData::IsSameBond(const TBondData& other) const
{
    if (std::fabs(other.minDistance - minDistance) > 0.001f)
        return false;
    if (std::fabs(other.maxDistance - maxDistance) > 0.001f)
        return false;
    return Joins(other.element1, other.element2);
}

void TBondList::Append(TBondData* record)
{
    if (record)
        mItems.emplace_back(record);
}

TBondData* TBondList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return mItems[static_cast<std::size_t>(index)].get();
}

void TBondList::RemoveAt(int index)
{
    if (index < 0 || index >= Count())
        return;
    mItems.erase(mItems.begin() + index);
}

void TBondList::Swap(int i, int j)
{
    std::swap(*mItems[static_cast<std::size_t>(i)], *mItems[static_cast<std::size_t>(j)]);
}

void CreateBondList(TBondList*& list) { list = new TBondList; }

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
    if (list)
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

int CountBonds(TBondList*& list) { return list ? list->Count() : 0; }

void SortBondList(TBondList* list, int first, int count, bool ascending)
{
    if (!list || first < 0 || count < 2 || first + count > list->Count())
        return;
    auto before = [&](int i, int j) {
        const float a = list->GetItem(i)->maxDistance, b = list->GetItem(j)->maxDistance;
        return ascending ? a > b : a < b;
    };
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = first + gap; i < first + count; ++i)
            for (int j = i - gap; j >= first && before(j, j + gap); j -= gap)
                list->Swap(j, j + gap);
}
