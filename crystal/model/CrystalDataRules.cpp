/*
 * Turns a space-group number and its axis setting into a crystal system, a kind of axes and the
 * set of cell fields the group fixes, and decides whether typed cell values and symmetry operators
 * can be stored. The axis tests feed LatticeLocksFor, and ApplyGroupToLattice uses both to fill
 * the fixed fields from the free ones. The checks answer through a return value and a message, and
 * nothing is remembered between calls.
 */
#include "crystal/model/CrystalDataRules.h"

#include <cmath>
#include <cstdio>

#include "crystal/model/SymmetryOperators.h"

int CrystalSystemOfSpaceGroup(int number)
{
    // The tests run from the highest groups down, so a later one needs only its lower bound: 150
    // fails the first two and is caught by >= 143, giving 3. Numbers above 230 reach the second
    // test, which gives 0.
    if (number >= 195 && number <= 230)
        return 5;
    if (number >= 168)
        return number <= 230 ? 4 : 0;
    if (number >= 143)
        return 3;
    if (number >= 75)
        return 2;
    if (number >= 16)
        return 1;
    return 0;
}

TSpaceGroupRange SpaceGroupRangeOfSystem(int system)
{
    // Each pair is a first number and a count, not a last number: {16, 59} covers 16 to 74. The
    // limits must agree with CrystalSystemOfSpaceGroup.
    static const TSpaceGroupRange ranges[6] = {{1, 15}, {16, 59}, {75, 68}, {143, 25}, {168, 27}, {195, 36}};
    if (system < 0 || system > 5)
        return {0, 0};
    return ranges[system];
}

bool IsRhombohedralGroup(int number)
{
    for (int n : {146, 148, 155, 160, 161, 166, 167})
        if (n == number)
            return true;
    return false;
}

bool UsesRhombohedralAxes(int number, bool setting) { return setting && IsRhombohedralGroup(number); }

bool UsesHexagonalAxes(int number, bool setting)
{
    return (number >= 168 && number <= 194) || (number >= 143 && number <= 167 && !UsesRhombohedralAxes(number, setting));
}

TLatticeLocks LatticeLocksFor(int number, bool setting)
{
    const bool rhombohedral = UsesRhombohedralAxes(number, setting);
    TLatticeLocks l;
    l.b = number >= 75;
    // Rhombohedral axes have equal lengths and equal angles, so c follows a while alpha stays free
    // and drives the other two angles.
    l.c = number >= 195 || rhombohedral;
    l.alpha = number >= 3 && !rhombohedral;
    l.beta = number >= 16;
    l.gamma = number >= 16;
    return l;
}

TLatticeValues ApplyGroupToLattice(int number, bool setting, const TLatticeValues& shown)
{
    const TLatticeLocks l = LatticeLocksFor(number, setting);
    TLatticeValues v = shown;
    // Alpha is settled before beta and beta before gamma, because the later ones copy the earlier.
    // Group 166 with the setting flag, a = 5 and alpha = 60 gives lengths 5, 5, 5 and angles 60,
    // 60, 60; without the flag the angles are 90, 90, 120 and c stays as shown.
    if (l.alpha)
        v.alpha = 90;
    if (l.beta)
        v.beta = v.alpha;
    if (l.gamma) {
        if (UsesHexagonalAxes(number, setting))
            v.gamma = 120;
        else if (UsesRhombohedralAxes(number, setting))
            v.gamma = v.beta;
        else
            v.gamma = 90;
    }
    if (l.b)
        v.b = v.a;
    if (l.c)
        v.c = v.a;
    return v;
}

bool CheckLatticeValues(const TLatticeValues& v, std::string& message)
{
    const struct {
        const char* name;
        double value, low, high;
    } fields[6] = {{"Unit Cell Axis A", v.a, 0.1, 10000}, {"Unit Cell Axis B", v.b, 0.1, 10000},
                   {"Unit Cell Axis C", v.c, 0.1, 10000}, {"Alpha", v.alpha, 10, 170},
                   {"Beta", v.beta, 10, 170},             {"Gamma", v.gamma, 10, 170}};
    for (const auto& f : fields)
        if (!std::isfinite(f.value) || f.value < f.low || f.value > f.high) {
            message = std::string("Improper Value for ") + f.name;
            return false;
        }
    // A cell exists only when each angle is less than the sum of the other two and
    // the three together stay below a full turn (positive volume).
    const double al = v.alpha, be = v.beta, ga = v.gamma;
    const char* bad = nullptr;
    // Angles 100, 40, 50 fail as Alpha, since 100 >= 90. Angles 120, 120, 120 pass the three pair
    // tests and are caught by the sum of 360, reported as Gamma.
    if (al >= be + ga)
        bad = "Alpha";
    else if (be >= al + ga)
        bad = "Beta";
    else if (ga >= al + be || al + be + ga >= 360)
        bad = "Gamma";
    if (bad) {
        message = std::string("Improper Value for ") + bad + " (no cell has these three angles)";
        return false;
    }
    return true;
}

namespace {

std::string SimplifiedOperatorPart(const std::string& s)
{
    std::string out;
    bool blank = false;
    for (char ch : s) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
            // A blank is only noted here and written once another character follows, which drops
            // leading and trailing runs.
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += ch;
    }
    return out;
}

int NonBlankLength(const std::string& s)
{
    int n = 0;
    for (char ch : s)
        n += ch != ' ' && ch != '\t';
    return n;
}

} // namespace

std::array<std::string, 3> SplitOperatorText(const std::string& text)
{
    std::array<std::string, 3> parts;
    const std::size_t first = text.find(',');
    // Missing commas leave the later parts empty, which OperatorTextsFromRows treats as an
    // incomplete row.
    if (first == std::string::npos) {
        parts[0] = SimplifiedOperatorPart(text);
        return parts;
    }
    const std::size_t second = text.find(',', first + 1);
    parts[0] = SimplifiedOperatorPart(text.substr(0, first));
    if (second == std::string::npos) {
        parts[1] = SimplifiedOperatorPart(text.substr(first + 1));
        return parts;
    }
    parts[1] = SimplifiedOperatorPart(text.substr(first + 1, second - first - 1));
    parts[2] = SimplifiedOperatorPart(text.substr(second + 1));
    return parts;
}

bool OperatorTextsFromRows(const std::vector<std::array<std::string, 3>>& rows, std::vector<std::string>& texts,
                           std::string& message)
{
    std::vector<std::string> out;
    int row = 0;
    for (const auto& r : rows) {
        // Counted before incomplete rows are skipped, so a message gives the row's place in the
        // list passed in.
        ++row;
        if (r[0].empty() || r[1].empty() || r[2].empty())
            continue;
        const std::string text = r[0] + "," + r[1] + "," + r[2];
        if (out.size() >= std::size_t(kMaxSymmetryOperators)) {
            message = "At most " + std::to_string(kMaxSymmetryOperators) + " symmetry operators can be kept.";
            return false;
        }
        if (text.size() >= std::size_t(kOperatorTextSize) || NonBlankLength(r[0]) > 31 || NonBlankLength(r[1]) > 31 ||
            NonBlankLength(r[2]) > 31) {
            message = "The symmetry operator in row " + std::to_string(row) + " is too long.";
            return false;
        }
        double m[4][4];
        std::string why;
        if (!ParseSymmetryOperator(text.c_str(), m, &why)) {
            message = "The symmetry operator in row " + std::to_string(row) + " (" + text + ") cannot be read" +
                      (why.empty() ? std::string(".") : ": " + why);
            return false;
        }
        out.push_back(text);
    }
    // A crystal without operators would have no atoms in its cell.
    if (out.empty()) {
        message = "At least one complete symmetry operator (such as x,y,z) is needed.";
        return false;
    }
    // The caller's texts change only here, so a refused list leaves them as they were.
    texts = std::move(out);
    return true;
}
