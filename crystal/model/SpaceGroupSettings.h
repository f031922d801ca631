#pragma once
// Every tabulated setting of the 230 space groups, found by the names structure
// files give them, and the operators of any Hall symbol. The table
// (":/Datafiles/spacegroup_settings.txt", written by
// tools/make_spacegroup_settings.py) pairs each full Hermann-Mauguin name with its
// Hall symbol; the operators always come from the Hall symbol, read by Hall's rules.
#include "crystal/model/SpaceGroups.h"

#include <string>
#include <string_view>
#include <vector>

struct TSpaceGroupSetting {
    int number = 0;
    std::string qualifier;   // "1", "2", "H", "R", "b1" ... "-c3", "a"; empty for none
    std::string name;        // the full name, with ":qualifier" for origin and axes choices
    std::string hall;
    std::vector<std::string> otherNames;
};

// The table, in its order (empty when the resource is missing).
const std::vector<TSpaceGroupSetting>& SpaceGroupSettings();

// The setting a Hermann-Mauguin name stands for: full, short or older names, with
// or without blanks and in any case ("P 1 21/n 1", "P21/n", "p 21/n"), full symbols
// ("P 21/n 21/m 21/a"), a setting after a colon (":1", ":2", ":H", ":R", ":b1" ...)
// or as a last word ("S", "Z", "H", "R"). A name with origin or axes choices and
// none given means the first choice, or rhombohedral axes when rhombohedralCell
// says the cell is rhombohedral. False when the name names no setting.
bool FindSpaceGroupSetting(std::string_view name, TSpaceGroupSetting& out, bool rhombohedralCell = false);

// The full operator list of a Hall symbol ("-P 2yn", "P 31 2 (0 0 4)",
// "C 2y (x,y,-x+z)"): identity first, then the closure of its generators, each
// with its text. False with a message naming the symbol when it cannot be read.
bool OperatorsFromHallSymbol(std::string_view hall, TSpaceGroupOperators& out, std::string* error = nullptr);

// The tabulated setting whose operators are those of ops (any order; translations
// modulo 1). False when none is.
bool FindSpaceGroupSettingOfOperators(const TSpaceGroupOperators& ops, TSpaceGroupSetting& out);

// Whether two operator lists hold the same operators (any order; translations
// modulo 1).
bool SameOperatorSet(const TSpaceGroupOperators& a, const TSpaceGroupOperators& b);
