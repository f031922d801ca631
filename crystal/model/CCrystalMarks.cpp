// Marks on the refinement crystal's atoms (selected, excluded, in a group),
// numeric atom tags, the active elements, and the conversion between marks
// and the engine's groups of atoms that move together.
#include "crystal/model/CCrystal.h"

#include "core/Alerts.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace refinement_crystal_marks {

// Keeps each atom's mark in two places that must agree: the entry in mUnitCellAtoms and its drawn
// copies in mDisplayAtoms, several of which may share one index. State 1 is selected, 3 excluded
// and 0 unmarked; the group is -1 for none, 0 for selected alone, 1 to 99 for user groups and 100
// upwards for automatic ones. Selection methods write marks through MarkAtom, BuildAtomGroups
// turns them into the engine's list, and ApplyAtomGroups turns a list back into marks. mNextGroup
// is the next user number and goes back to 1 when all is deselected. kNoTag lies above the largest
// five-digit tag, 99999.
constexpr int kNoTag = 100000;
// User groups must stay below this number, because the group number alone tells the two kinds
// apart.
constexpr int kFirstAutomaticGroup = 100;

// The value of a label that is a tag (its first five characters, or all when shorter,
// are decimal digits); -1 otherwise. An empty label is the tag 0.
int TagOf(const char* label)
{
    int value = 0;
    int i = 0;
    // Stopping at five characters keeps the value below kNoTag: "123456" gives 12345, while "12a"
    // gives -1.
    for (; i < 5 && label[i]; ++i) {
        // The cast is needed because isdigit is undefined for a negative char other than EOF.
        if (!std::isdigit(static_cast<unsigned char>(label[i])))
            return -1;
        value = value * 10 + (label[i] - '0');
    }
    return value;
}

// The drawn atom's widget position lies in the rectangle (edges included).
bool InRect(const CCrystal& m, const TProjectedAtom& d, const TIntRect& rect)
{
    // Only the centre is tested, so an atom whose disc merely overlaps the rectangle is not in it.
    const int x = m.mModelRect.left + int(d.screenX);
    const int y = m.mModelRect.top + m.mModelHeight - int(d.screenY);
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

bool HasLabelTag(const TProjectedAtom& d, int tag)
{
    // The first test keeps unlabelled atoms out, since TagOf would give them the tag 0.
    return d.atom.label[0] && TagOf(d.atom.label) == tag;
}

} // namespace refinement_crystal_marks

// Ignores an index out of range, so callers may pass the index of a drawn atom unchecked. The loop
// does not stop at the first match, because further copies of the atom may follow.
void CCrystal::MarkAtom(int k, int state, int group)
{
    if (k < 0 || k >= mNumberOfAtoms)
        return;
    mUnitCellAtoms[k].state = state;
    mUnitCellAtoms[k].refinementGroup = group;
    for (int i = 0; i < mNumberOfDisplayAtoms; ++i) {
        TProjectedAtom& d = mDisplayAtoms[i];
        if (d.index != k)
            continue;
        d.state = state;
        d.atom.state = state;
        d.group = group;
        d.atom.refinementGroup = group;
    }
}

void CCrystal::SelectAtomAt(QPoint* position)
{
    if (!mStructureRefinement) {
        ShowAlert("The StrucureRefinement Instance not Set");
        return;
    }
    const TProjectedAtom* picked = FindDisplayAtomAt(position);
    if (!picked || picked->index < 0 || picked->index >= mNumberOfAtoms)
        return;
    if (!mStructureRefinement->IsActiveElement(mUnitCellAtoms[picked->index].atomicNumber)) {
        ShowAlert("Atom type is not an active element");
        return;
    }
    // Group 0 also takes the atom out of any group it was in.
    MarkAtom(picked->index, 1, 0);
    mMarksChanged = 1;
    Invalidate();
}

void CCrystal::SelectAtomsInRect(const TIntRect& rect)
{
    // Atoms already selected or in a group are left as they are.
    MarkActiveDrawnAtoms(
        [&](const TProjectedAtom& d) {
            // MarkActiveDrawnAtoms checks the index range before it calls this, so the lookup
            // stays in bounds.
            return refinement_crystal_marks::InRect(*this, d, rect) && mUnitCellAtoms[d.index].refinementGroup == -1;
        },
        0);
}

void CCrystal::GroupAtomsInRect(const TIntRect& rect)
{
    if (MarkActiveDrawnAtoms(
            [&](const TProjectedAtom& d) { return refinement_crystal_marks::InRect(*this, d, rect) && d.group == -1; },
            mNextGroup))
        ++mNextGroup;
}

void CCrystal::GroupAtomsByTag(int tag)
{
    // There is no test for an earlier group here: an atom of group 1 with this tag moves to the
    // new group.
    if (MarkActiveDrawnAtoms([&](const TProjectedAtom& d) { return refinement_crystal_marks::HasLabelTag(d, tag); },
                             mNextGroup))
        ++mNextGroup;
}

void CCrystal::SelectAtomsByTag(int tag)
{
    MarkActiveDrawnAtoms([&](const TProjectedAtom& d) { return refinement_crystal_marks::HasLabelTag(d, tag); }, 0);
}

bool CCrystal::MarkActiveDrawnAtoms(const std::function<bool(const TProjectedAtom&)>& pick, int group)
{
    if (!mStructureRefinement) {
        ShowAlert("The StrucureRefinement Instance not Set");
        return false;
    }
    bool changed = false;
    for (int i = 0; i < mNumberOfDisplayAtoms; ++i) {
        const TProjectedAtom& d = mDisplayAtoms[i];
        const int k = d.index;
        // The order matters: the range test protects the lookup of the element, and pick runs last
        // and may rely on both.
        if (k < 0 || k >= mNumberOfAtoms || !mStructureRefinement->IsActiveElement(mUnitCellAtoms[k].atomicNumber) ||
            !pick(d))
            continue;
        MarkAtom(k, 1, group);
        changed = true;
    }
    if (changed) {
        mMarksChanged = 1;
        Invalidate();
    }
    return changed;
}

void CCrystal::ExcludeAtomAt(QPoint* position)
{
    const TProjectedAtom* picked = FindDisplayAtomAt(position);
    if (!picked)
        return;
    // Group -1 removes the atom from its group, so an excluded atom is not refined.
    MarkAtom(picked->index, 3, -1);
    Invalidate();
}

void CCrystal::DeselectAllAtoms()
{
    if (!mStructureRefinement) {
        ShowAlert("The StructureRefinement Instance not Set");
        return;
    }
    // Excluded atoms are reset to unmarked here as well.
    for (int i = 0; i < mNumberOfDisplayAtoms; ++i)
        MarkAtom(mDisplayAtoms[i].index, 0, -1);
    mNextGroup = 1;
    mStructureRefinement->RefinementGroups() = TRefinementList{};
    mMarksChanged = 0;
    Invalidate();
}

// Forms one automatic group for each atom selected alone, optionally with its close neighbours,
// and lists these before the user groups. Having nothing to refine is a success with an empty
// list; too many user groups fail, also with an empty list.
bool CCrystal::BuildAtomGroups(TRefinementList& list)
{
    using refinement_crystal_marks::kFirstAutomaticGroup;
    if (!mStructureRefinement) {
        ShowAlert("The StructureRefinement Instance not Set");
        return false;
    }
    list = TRefinementList{};
    // User groups beyond 99 would read as automatic ones.
    if (mNextGroup - 1 >= kFirstAutomaticGroup) {
        ShowAlert("More than 99 groups of atoms cannot be refined");
        return false;
    }
    // Automatic groups of an earlier call are formed again: their atoms count as selected alone.
    for (int k = 0; k < mNumberOfAtoms; ++k)
        if (mUnitCellAtoms[k].state == 1 && mUnitCellAtoms[k].refinementGroup >= kFirstAutomaticGroup)
            MarkAtom(k, 1, 0);
    const bool close = mStructureRefinement->MoveCloseAtomsTogether();
    const double d = mStructureRefinement->ColumnSpreadDistance();
    // x and y are fractions of the cell, so squared differences are scaled by the squared edges. z
    // is left out, which lets atoms above one another in a column move together.
    const double a2 = mCell[0] * mCell[0], b2 = mCell[1] * mCell[1];
    // Gives an atom and its drawn copies from position "from" onwards the group g, and selects it
    // even if it was unmarked before.
    auto join = [&](int from, int k, int g) {
        for (int j = from; j < mNumberOfDisplayAtoms; ++j)
            if (mDisplayAtoms[j].index == k) {
                mDisplayAtoms[j].group = g;
                mDisplayAtoms[j].atom.refinementGroup = g;
                mDisplayAtoms[j].state = mDisplayAtoms[j].atom.state = 1;
            }
        mUnitCellAtoms[k].state = 1;
        mUnitCellAtoms[k].refinementGroup = g;
    };
    int automatic = 0;
    for (int i = 0; i < mNumberOfDisplayAtoms; ++i) {
        const TProjectedAtom& d0 = mDisplayAtoms[i];
        const int k = d0.index;
        // Joined atoms now carry a group of 100 or more, so the test for group 0 keeps them from
        // opening a second one.
        if (k < 0 || k >= mNumberOfAtoms || d0.state != 1 || d0.group != 0 ||
            !mStructureRefinement->IsActiveElement(mUnitCellAtoms[k].atomicNumber))
            continue;
        const int g = kFirstAutomaticGroup + automatic++;
        join(i, k, g);
        if (!close)
            continue;
        // Distances are measured from this opening atom and not along a chain: a neighbour's
        // neighbour joins only if it is itself within d.
        const TAtom& opening = mUnitCellAtoms[k];
        for (int j = i + 1; j < mNumberOfDisplayAtoms; ++j) {
            const TProjectedAtom& other = mDisplayAtoms[j];
            const int m = other.index;
            if (m < 0 || m >= mNumberOfAtoms || m == k || other.state == 3)
                continue;
            const double dx = mUnitCellAtoms[m].x - opening.x, dy = mUnitCellAtoms[m].y - opening.y;
            // With an edge a of 4, dx of 0.1 and dy of 0 the left side is 0.16, so the atom joins
            // for d = 0.5 (0.25) but not for d = 0.4, as the limit itself is outside.
            if (dx * dx * a2 + dy * dy * b2 < d * d)
                join(j, m, g);
        }
    }
    const int userGroups = mNextGroup - 1;
    const int total = automatic + userGroups;
    if (total <= 0)
        return true;
    list.groups.resize(std::size_t(total));
    for (int k = 0; k < mNumberOfAtoms; ++k) {
        const TAtom& atom = mUnitCellAtoms[k];
        const int g = atom.refinementGroup;
        if (atom.state != 1 || g < 1 || !mStructureRefinement->IsActiveElement(atom.atomicNumber))
            continue;
        // With 3 automatic groups, number 101 goes to position 1 and user group 2 to position 3 +
        // 2 - 1 = 4.
        const int position = g >= kFirstAutomaticGroup ? g - kFirstAutomaticGroup : automatic + g - 1;
        if (position < 0 || position >= total)
            continue;
        TRefinementGroup& group = list.groups[std::size_t(position)];
        group.atomIndex.push_back(k);
        group.refinementFlag.push_back(atom.refineFlags);
        group.numInGroup = int(group.atomIndex.size());
    }
    // A user group whose atoms all went into automatic ones is left out: never an empty group.
    list.groups.erase(std::remove_if(list.groups.begin(), list.groups.end(),
                                     [](const TRefinementGroup& g) { return g.numInGroup == 0; }),
                      list.groups.end());
    // Counted after the empty groups are removed, so it matches the vector.
    list.numGroups = int(list.groups.size());
    return true;
}

void CCrystal::ApplyAtomGroups(const TRefinementList& list)
{
    mNextGroup = 1;
    // The stored counts are capped by the real vector sizes, so a list that disagrees with itself
    // is not read past its end.
    const int n = std::min<int>(list.numGroups, int(list.groups.size()));
    for (int g = 0; g < n; ++g) {
        const TRefinementGroup& group = list.groups[std::size_t(g)];
        const int count = std::min<int>({group.numInGroup, int(group.atomIndex.size()), int(group.refinementFlag.size())});
        // A group of one becomes "selected alone", which BuildAtomGroups makes automatic again.
        // Sizes 1, 3, 1, 2 give the numbers 0, 1, 0, 2.
        const int number = group.numInGroup == 1 ? 0 : mNextGroup++;
        for (int i = 0; i < count; ++i) {
            const int k = group.atomIndex[std::size_t(i)];
            if (k < 0 || k >= mNumberOfAtoms)
                continue;
            bool drawn = false;
            for (int j = 0; j < mNumberOfDisplayAtoms; ++j) {
                TProjectedAtom& d = mDisplayAtoms[j];
                if (d.index != k)
                    continue;
                drawn = true;
                d.state = d.atom.state = 1;
                d.group = d.atom.refinementGroup = number;
                d.atom.refineFlags = group.refinementFlag[std::size_t(i)];
            }
            // An atom with no drawn copy keeps its old mark, so no selection exists that the user
            // cannot see.
            if (drawn) {
                mUnitCellAtoms[k].state = 1;
                mUnitCellAtoms[k].refinementGroup = number;
                mUnitCellAtoms[k].refineFlags = group.refinementFlag[std::size_t(i)];
            }
        }
    }
    Invalidate();
}

bool CCrystal::HasTag(int tag)
{
    // Asking for a tag also discards the smallest tag found earlier.
    mSmallestTag = refinement_crystal_marks::kNoTag;
    for (int i = 0; i < mNumberOfBasisAtoms; ++i)
        if (refinement_crystal_marks::TagOf(mBasisAtoms[i].label) == tag)
            return true;
    return false;
}

bool CCrystal::FindSmallestTag()
{
    mSmallestTag = refinement_crystal_marks::kNoTag;
    bool found = false;
    for (int i = 0; i < mNumberOfBasisAtoms; ++i) {
        const char* label = mBasisAtoms[i].label;
        // Empty labels are skipped here, or an unlabelled atom would make 0 the smallest tag.
        // Labels "12", "3" and "x" give 3.
        const int tag = label[0] ? refinement_crystal_marks::TagOf(label) : -1;
        if (tag >= 0 && tag < mSmallestTag) {
            mSmallestTag = tag;
            found = true;
        }
    }
    if (found && mStructureRefinement)
        mStructureRefinement->SetSuggestedTag(mSmallestTag);
    return found;
}

void CCrystal::SetActiveElements()
{
    if (!mStructureRefinement)
        return;
    std::vector<int> elements;
    for (int i = 0; i < mNumberOfBasisAtoms; ++i) {
        const int z = mBasisAtoms[i].atomicNumber;
        // Only neighbouring repeats are dropped, so an element is listed once if its basis atoms
        // stand together; 14, 14, 8 gives 14, 8.
        if (i == 0 || mBasisAtoms[i - 1].atomicNumber != z)
            elements.push_back(z);
    }
    mStructureRefinement->SetActiveElementList(elements);
}
