#pragma once
// Neighbour lists of a set of atoms, as rows of a compressed table: the neighbours of
// atom i are indices[start[i]] ... indices[start[i] + count[i] - 1], increasing. Two
// atoms are neighbours when they are closer than the cut-off (strictly); there are no
// periodic images. The search bins the atoms into cells of half the cut-off's size, so
// it is linear in the atom count, and runs over all cores.
#include <QByteArray>
#include <vector>

struct TNeighbourLists {
    std::vector<int> count, start, indices;
    // Each listed pair appears in both atoms' rows (false for the one-sided lists
    // between blocks).
    bool symmetric = true;
    // The cut-off the lists were built with: no listed pair lies further apart.
    double cutoff = 0;
    // Rows found by each band of atoms, kept so that a rebuild of lists of about
    // the same size neither allocates nor first-touches memory.
    std::vector<std::vector<int>> bandRows;
    int Count(int i) const { return count[size_t(i)]; }
    const int* Begin(int i) const { return indices.data() + start[size_t(i)]; }
};

// Optional rule that keeps apart atoms of different tag groups: labels[i] is atom i's
// label; pairs whose labels differ are never neighbours.
struct TNeighbourTags {
    const std::vector<QByteArray>* labels = nullptr;
    int offset = 0;  // labels index of position 0 (blocks)
    bool Apart(int i, int j) const
    {
        return labels && (*labels)[size_t(i + offset)] != (*labels)[size_t(j + offset)];
    }
};

// Symmetric lists over positions xyz (3 per atom) of n atoms.
void BuildNeighbourLists(TNeighbourLists& lists, const double* xyz, int n, double cutoff,
                         const TNeighbourTags& tags = {});

// Half lists: each pair once, in the row of one of its two atoms (symmetric false);
// a row's entries are in no particular order (the same for every build of the same
// positions). Half the entries of symmetric lists, and no sorting.
void BuildHalfNeighbourLists(TNeighbourLists& lists, const double* xyz, int n, double cutoff,
                             const TNeighbourTags& tags = {});

// Lists of one block of consecutive atoms, indexed within the block: entries 0..blockCount-1
// belong to atoms firstAtom..; entries of the other atoms (up to totalCount) are empty.
void BuildBlockNeighbourLists(TNeighbourLists& lists, const double* blockXyz, int firstAtom, int blockCount,
                              int totalCount, double cutoff, const TNeighbourTags& tags = {});

// One-sided lists between consecutive blocks: each atom of a block before the last lists
// the atoms after the end of its block (global indices) within the cut-off.
void BuildNeighbourListsBetweenBlocks(TNeighbourLists& lists, const double* xyz, int n, double cutoff,
                                      const std::vector<int>& blockSizes, const TNeighbourTags& tags = {});
