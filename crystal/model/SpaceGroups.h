#pragma once
// The table of the 230 space groups (resource ":/Datafiles/spacegroups.txt", one
// line of generator codes per group), its decoding and the closure that turns a
// line into a full operator list.
#include <string>

#include "crystal/model/SymmetryOperators.h"

constexpr int kSpaceGroupCount = 230;
constexpr int kMaxSpaceGroupGenerators = 20;

// Short Hermann-Mauguin symbols, "P 1" .. "I a -3 d", in group-number order.
extern const char* const SpaceGroupSymbols[kSpaceGroupCount];

// 1..230 for a symbol of the table (case ignored, blanks count), 1 when none matches.
int SpaceGroupNumberFromSymbol(const char* symbol);

// One decoded table line.
struct TSpaceGroupLine {
    int generatorCount = 0;
    bool centrosymmetric = false;  // the list is doubled with the inversion after the closure
    bool hasSecondSetting = false; // S and SInverse are valid
    double S[4][4] = {};
    double SInverse[4][4] = {};
    // Generators in line order, already carried into the second setting when asked.
    double generators[kMaxSpaceGroupGenerators][4][4] = {};
};

// Decodes a line; settingChoice asks for the second setting (used only when the
// line offers one). False with a message for lines outside the supported form.
bool ParseSpaceGroupLine(const char* line, bool settingChoice, TSpaceGroupLine& out,
                         std::string* error = nullptr);

// A full operator list with its texts, as a crystal stores it.
struct TSpaceGroupOperators {
    int count = 0;
    bool centrosymmetric = false;
    bool secondSetting = false;    // the line offers a second setting
    double ops[kMaxSymmetryOperators][4][4];
    char texts[kMaxSymmetryOperators][kOperatorTextSize];
};

// Identity first, then the closure of the generators in line order, then (for a
// centrosymmetric line) the inversion times each; every text formatted (which snaps
// translations to the fraction table). False with a message when the line is
// malformed or the closure would pass 200 operators or fail to end; out is then
// left with the identity alone.
bool BuildSpaceGroupOperators(const char* line, bool settingChoice, TSpaceGroupOperators& out,
                              std::string* error = nullptr);

// Closure of the generators onto ops[0..count) (the identity first): for each generator
// in turn, every product of its powers with the operators held before it that no held
// operator matches within heldTolerance is appended, until a power matches the identity
// within identityTolerance; then, for a centrosymmetric group, the inversion times each.
// False with the reason when it would pass 200 operators or a generator's powers never
// reach the identity.
bool CloseSpaceGroup(double (*ops)[4][4], int& count, const double (*generators)[4][4], int generatorCount,
                     bool centrosymmetric, double heldTolerance, double identityTolerance, const char** why);

enum class TSpaceGroupTableStatus { Ok, ResourceMissing, LineMissing };
// Line `number` (1-based, counting non-empty lines) of ":/Datafiles/spacegroups.txt".
TSpaceGroupTableStatus ReadSpaceGroupTableLine(int number, std::string& line);
