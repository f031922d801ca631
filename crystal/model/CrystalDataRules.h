#pragma once
// The rules the crystal editors share: which crystal system a space-group
// number belongs to, which lattice fields the group fixes, when the axes are
// hexagonal, and whether cell values and operator rows can be stored.
#include <array>
#include <string>
#include <vector>

// 0 monoclinic (with triclinic, and any number outside 1..230), 1 orthorhombic,
// 2 tetragonal, 3 trigonal, 4 hexagonal, 5 cubic.
int CrystalSystemOfSpaceGroup(int number);

struct TSpaceGroupRange {
    int first = 1;
    int count = 15;
    bool Contains(int number) const { return number >= first && number < first + count; }
};
// The numbers of a crystal system; an unknown system gives an empty range.
TSpaceGroupRange SpaceGroupRangeOfSystem(int system);

// The seven groups with a rhombohedral lattice (R3, R-3, R32, R3m, R3c, R-3m, R-3c).
bool IsRhombohedralGroup(int number);
// True when the group is described on rhombohedral axes: an R group with the setting flag.
bool UsesRhombohedralAxes(int number, bool setting);
// Hexagonal and trigonal groups on hexagonal axes (indices in four-index form).
bool UsesHexagonalAxes(int number, bool setting);

// Which of the cell fields the group fixes (a is never fixed).
struct TLatticeLocks {
    bool b = false, c = false, alpha = false, beta = false, gamma = false;
};
TLatticeLocks LatticeLocksFor(int number, bool setting);

// The cell a group choice leaves, from the a and the angles (degrees) shown:
// fixed fields take the values the group demands, free ones stay.
struct TLatticeValues {
    double a = 4, b = 4, c = 4;
    double alpha = 90, beta = 90, gamma = 90; // degrees
};
TLatticeValues ApplyGroupToLattice(int number, bool setting, const TLatticeValues& shown);

// Lengths in 0.1..10000 A, angles in 10..170 degrees and a triple of angles that a
// cell can have. The message names the first field at fault ("Improper Value for ...").
bool CheckLatticeValues(const TLatticeValues& v, std::string& message);

// Operator rows as the user typed them (x, y and z parts). Rows with an empty part
// are left out; the others are joined "x,y,z" and must read as operators, fit the
// operator store (200 texts of 63 characters, parts of 31) or the whole list is
// refused with a message naming the row. A list left empty is refused too.
bool OperatorTextsFromRows(const std::vector<std::array<std::string, 3>>& rows, std::vector<std::string>& texts,
                           std::string& message);

// The three parts of an operator text, split at its first two commas, each trimmed
// and with inner runs of blanks made one blank.
std::array<std::string, 3> SplitOperatorText(const std::string& text);
