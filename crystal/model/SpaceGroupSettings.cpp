/*
 * Finds space-group settings by name or by operator set and expands Hall symbols into full
 * operator lists. A Hall symbol is parsed into generators, closed into a group in exact integer
 * arithmetic, and then carried through its optional change of basis. Names are looked up in an
 * index built once from a resource table and kept for the life of the program. Comparing operator
 * lists turns both into sorted exact keys, so neither their order nor rounding in the matrices
 * decides the result.
 */
#include "crystal/model/SpaceGroupSettings.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace spacegroup_settings {

// Operators held exactly: integer rotations, translations in 72ths (thirds, eighths
// and twelfths of Hall symbols and their changes of basis all fit).
constexpr int kDenominator = 72;

// Rotation r is stored row by row and t counts 72ths of a cell edge. Comparison is member by
// member, so two operators equal modulo lattice translations compare equal only if both have t
// reduced by Wrap to 0..71. The ordering has no geometric meaning; it serves std::set and sorting.
struct ExactOp {
    std::array<int, 9> r{};
    std::array<int, 3> t{};
    bool operator<(const ExactOp& o) const { return r != o.r ? r < o.r : t < o.t; }
    bool operator==(const ExactOp& o) const { return r == o.r && t == o.t; }
};

// The C++ remainder takes the sign of the dividend, so a negative result needs one more period:
// -18 (a shift of -1/4) becomes 54 (3/4).
int Wrap(int t)
{
    t %= kDenominator;
    return t < 0 ? t + kDenominator : t;
}

// The product applies b first and then a: the rotation is Ra Rb and the translation Ra tb + ta,
// reduced to one cell. That reduction is what lets the closure of a group with lattice
// translations end.
ExactOp Compose(const ExactOp& a, const ExactOp& b)
{
    ExactOp p;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            p.r[std::size_t(3 * i + j)] = a.r[std::size_t(3 * i)] * b.r[std::size_t(j)] +
                                          a.r[std::size_t(3 * i + 1)] * b.r[std::size_t(3 + j)] +
                                          a.r[std::size_t(3 * i + 2)] * b.r[std::size_t(6 + j)];
        p.t[std::size_t(i)] = Wrap(a.r[std::size_t(3 * i)] * b.t[0] + a.r[std::size_t(3 * i + 1)] * b.t[1] +
                                   a.r[std::size_t(3 * i + 2)] * b.t[2] + a.t[std::size_t(i)]);
    }
    return p;
}

ExactOp Identity()
{
    ExactOp e;
    e.r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return e;
}

// A text such as "-y,x-y,z" as an exact rotation (texts of the table below only).
ExactOp RotationFromText(const char* text)
{
    double m[4][4];
    ParseSymmetryOperator(text, m);
    ExactOp op;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            op.r[std::size_t(3 * i + j)] = int(std::lround(m[i][j]));
    return op;
}

// Hall's rotation matrices by order and axis ("'x" is the two-fold along b-c of a
// principal axis x, '"x' along b+c).
struct HallRotation {
    // The key is order plus axis. A quote mark in axis is followed by the principal axis it refers
    // to, and "*" is the body diagonal; matrix holds the proper rotation, which the parser negates
    // for a leading minus.
    char order;
    const char* axis;
    const char* matrix;
};
constexpr HallRotation kHallRotations[] = {
    {'1', "x", "x,y,z"},       {'1', "y", "x,y,z"},        {'1', "z", "x,y,z"},       {'2', "x", "x,-y,-z"},
    {'2', "y", "-x,y,-z"},     {'2', "z", "-x,-y,z"},      {'3', "x", "x,-z,y-z"},    {'3', "y", "-x+z,y,-x"},
    {'3', "z", "-y,x-y,z"},    {'4', "x", "x,-z,y"},       {'4', "y", "z,y,-x"},      {'4', "z", "-y,x,z"},
    {'6', "x", "x,y-z,y"},     {'6', "y", "z,y,-x+z"},     {'6', "z", "x-y,x,z"},     {'2', "'x", "-x,-z,-y"},
    {'2', "\"x", "-x,z,y"},    {'2', "'y", "-z,-y,-x"},    {'2', "\"y", "z,-y,x"},    {'2', "'z", "-y,-x,-z"},
    {'2', "\"z", "y,x,-z"},    {'3', "*", "z,x,y"},
};

// Returns false in every case so that a parser can report and leave in one statement; error may be
// null.
bool HallFail(std::string* error, std::string_view hall, const std::string& why)
{
    if (error)
        *error = "The Hall symbol '" + std::string(hall) + "' cannot be read: " + why;
    return false;
}

std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::string w;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!w.empty())
                words.push_back(w);
            w.clear();
        } else {
            w.push_back(c);
        }
    }
    if (!w.empty())
        words.push_back(w);
    return words;
}

// The generators of a Hall symbol without its change of basis.
bool HallGenerators(std::string_view hall, const std::string& body, std::vector<ExactOp>& gens, std::string* error)
{
    // The first word gives the lattice and an optional inversion, and each further word one
    // rotation with its translation. Generators are appended to gens in that order, and gens may
    // already hold some when a later word fails.
    const std::vector<std::string> tokens = Words(body);
    if (tokens.empty())
        return HallFail(error, hall, "it is empty");
    std::string lattice = tokens[0];
    if (!lattice.empty() && lattice[0] == '-') {
        // A minus before the lattice letter stands for an inversion centre at the origin, added as
        // a generator of its own.
        ExactOp inversion;
        inversion.r = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
        gens.push_back(inversion);
        lattice.erase(0, 1);
    }
    if (lattice.size() != 1)
        return HallFail(error, hall, "it does not start with a lattice letter");
    // Centring vectors in 72ths: 36 is 1/2, 24 is 1/3 and 48 is 2/3. P needs none, as whole-cell
    // translations vanish in Wrap.
    static const std::map<char, std::vector<std::array<int, 3>>> kCentring = {
        {'P', {}},
        {'A', {{0, 36, 36}}},
        {'B', {{36, 0, 36}}},
        {'C', {{36, 36, 0}}},
        {'I', {{36, 36, 36}}},
        {'R', {{48, 24, 24}, {24, 48, 48}}},
        {'S', {{24, 24, 48}, {48, 48, 24}}},
        {'T', {{24, 48, 24}, {48, 24, 48}}},
        {'F', {{0, 36, 36}, {36, 0, 36}, {36, 36, 0}}},
    };
    const auto centring = kCentring.find(char(std::toupper(static_cast<unsigned char>(lattice[0]))));
    if (centring == kCentring.end())
        return HallFail(error, hall, "'" + lattice + "' is not a lattice letter");
    for (const auto& v : centring->second) {
        ExactOp c = Identity();
        c.t = v;
        gens.push_back(c);
    }
    if (tokens.size() > 5)
        return HallFail(error, hall, "it has more than four matrix symbols");
    // Later words take their default axis from the word before, so these two carry state across
    // the loop. previousAxis keeps the last principal axis only; a diagonal axis leaves it
    // unchanged.
    char previousOrder = 0;
    std::string previousAxis;   // x, y or z
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        std::string tok = tokens[i];
        const bool improper = tok[0] == '-';
        if (improper)
            tok.erase(0, 1);
        if (tok.empty() || std::strchr("12346", tok[0]) == nullptr)
            return HallFail(error, hall, "'" + tokens[i] + "' is not a matrix symbol");
        const char order = tok[0];
        std::string axis;
        int screw = 0;
        std::array<int, 3> t{0, 0, 0};
        for (std::size_t k = 1; k < tok.size(); ++k) {
            const char c = tok[k];
            switch (c) {
            case 'x': case 'y': case 'z': case '\'': case '"': case '*':
                if (!axis.empty())
                    return HallFail(error, hall, "'" + tokens[i] + "' names two axes");
                axis = std::string(1, c);
                break;
            case 'a': t[0] += 36; break;
            case 'b': t[1] += 36; break;
            case 'c': t[2] += 36; break;
            case 'n': t[0] += 36; t[1] += 36; t[2] += 36; break;
            case 'u': t[0] += 18; break;
            case 'v': t[1] += 18; break;
            case 'w': t[2] += 18; break;
            case 'd': t[0] += 18; t[1] += 18; t[2] += 18; break;
            default:
                // A digit is a screw part only when it is smaller than the order, and only one is
                // taken: "61" is accepted, "22" is refused.
                if (c >= '1' && c <= '5' && c - '0' < order - '0' && screw == 0) {
                    screw = c - '0';
                    break;
                }
                return HallFail(error, hall, "'" + tokens[i] + "' is not a matrix symbol");
            }
        }
        // Default axes by position: the first rotation lies along z; a second one of order 2 along
        // x after order 2 or 4, otherwise along the ' diagonal; a third one of order 3 along the
        // body diagonal. In "P 2 2 3" the three words thus get z, x and "*". Anything else repeats
        // the last principal axis, and without one the symbol is refused.
        const std::size_t position = i - 1;
        if (axis.empty()) {
            if (position == 0)
                axis = "z";
            else if (position == 1 && order == '2')
                axis = previousOrder == '2' || previousOrder == '4' ? "x" : "'";
            else if (position == 2 && order == '3')
                axis = "*";
            else if (!previousAxis.empty())
                axis = previousAxis;
            else
                return HallFail(error, hall, "the axis of '" + tokens[i] + "' is not given");
        }
        // A diagonal is named relative to the last principal axis, z if there was none. In "P 3 2"
        // the second word has axis ' after z, so the key 'z selects -y,-x,-z.
        std::string key = axis;
        if (axis == "'" || axis == "\"")
            key += previousAxis.empty() ? "z" : previousAxis;
        const HallRotation* rotation = nullptr;
        for (const HallRotation& h : kHallRotations)
            if (h.order == order && key == h.axis)
                rotation = &h;
        if (!rotation)
            return HallFail(error, hall, "'" + tokens[i] + "' has no rotation of that order about that axis");
        ExactOp op = RotationFromText(rotation->matrix);
        // Only the rotation part is negated; the translation letters and the screw part are added
        // afterwards with their signs as written.
        if (improper)
            for (int& x : op.r)
                x = -x;
        if (screw != 0) {
            if (axis != "x" && axis != "y" && axis != "z")
                return HallFail(error, hall, "'" + tokens[i] + "' has a screw part off the cell axes");
            // The shift along the axis is screw/order of the cell edge: "61" gives 72 * 1 / 6 = 12
            // and "41" gives 18. The orders 2, 3, 4 and 6 all divide 72, so the division is exact.
            // Off the cell axes there is no single component to add it to, hence the refusal
            // above.
            t[std::size_t(axis[0] - 'x')] += kDenominator * screw / (order - '0');
        }
        for (int k = 0; k < 3; ++k)
            op.t[std::size_t(k)] = Wrap(t[std::size_t(k)]);
        gens.push_back(op);
        previousOrder = order;
        if (axis == "x" || axis == "y" || axis == "z")
            previousAxis = axis;
    }
    return true;
}

// Closure of generators; false when it passes the operator limit.
bool Close(const std::vector<ExactOp>& gens, std::vector<ExactOp>& group)
{
    // The list grows while it is walked: each operator is multiplied by every generator, and
    // products not seen before are appended to be multiplied in turn. When the walk reaches the
    // end, no generator leads out of the set. The limit also stops generators whose products would
    // never close.
    group.assign(1, Identity());
    std::set<ExactOp> seen(group.begin(), group.end());
    // Indexing instead of iterators is required here, because push_back may move the elements.
    for (std::size_t next = 0; next < group.size(); ++next)
        for (const ExactOp& g : gens) {
            const ExactOp p = Compose(g, group[next]);
            if (seen.insert(p).second) {
                if (group.size() >= std::size_t(kMaxSymmetryOperators))
                    return false;
                group.push_back(p);
            }
        }
    return true;
}

// A 4x4 affine operator's inverse (general rotation part).
bool InvertAffine(const double m[4][4], double out[4][4])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Written as a negated comparison so that a NaN determinant is refused as well.
    if (!(std::fabs(det) > 1e-9))
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The indices of m are swapped against those of out, which gives the transposed
            // cofactors. Taking them cyclically modulo 3 builds in the cofactor signs, so no
            // separate sign factor appears.
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            out[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    // The inverse of x -> Rx + t has translation -R^-1 t, so the rotation part of out must be
    // complete first. m and out must be different arrays.
    for (int i = 0; i < 3; ++i)
        out[i][3] = -(out[i][0] * m[0][3] + out[i][1] * m[1][3] + out[i][2] * m[2][3]);
    out[3][0] = out[3][1] = out[3][2] = 0;
    out[3][3] = 1;
    return true;
}

// Entries of out are written while a and b are still being read, so out must not be either of
// them.
void Multiply(const double a[4][4], const double b[4][4], double out[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

// Operators as exact keys, for comparing sets; false when one is not exact.
bool ExactFromMatrix(const double m[4][4], ExactOp& op)
{
    // Rotation entries must be whole numbers within 1e-6 and translations whole 72ths within 1e-4
    // of a 72th. So 0.5 becomes 36 and -0.25 becomes -18, then 54, while a rounded 0.3333 gives
    // 23.9976 and is refused.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double r = std::round(m[i][j]);
            if (std::fabs(r - m[i][j]) > 1e-6)
                return false;
            op.r[std::size_t(3 * i + j)] = int(r);
        }
        const double t = m[i][3] * kDenominator;
        const double rt = std::round(t);
        if (std::fabs(rt - t) > 1e-4)
            return false;
        // fmod brings the value within one period before the conversion to int, which would be
        // undefined for a value too large for int.
        op.t[std::size_t(i)] = Wrap(int(std::fmod(rt, double(kDenominator))));
    }
    return true;
}

void MatrixFromExact(const ExactOp& op, double m[4][4])
{
    SetIdentityOperator(m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = op.r[std::size_t(3 * i + j)];
        m[i][3] = double(op.t[std::size_t(i)]) / kDenominator;
    }
}

bool HallExact(std::string_view hall, std::vector<ExactOp>& group, std::string* error)
{
    // Works in three steps: cut off the bracketed change of basis, close the group in the symbol's
    // own basis, then transform every operator. group is replaced only once the closure has
    // succeeded, but a failure during the last step can leave it partly filled.
    std::string body(hall);
    std::string change;
    const std::size_t open = body.find('(');
    if (open != std::string::npos) {
        const std::size_t close = body.find(')', open);
        if (close == std::string::npos || body.find_first_not_of(" \t", close + 1) != std::string::npos)
            return HallFail(error, hall, "its change of basis is not closed");
        change = body.substr(open + 1, close - open - 1);
        body.erase(open);
    }
    std::vector<ExactOp> gens;
    if (!HallGenerators(hall, body, gens, error))
        return false;
    std::vector<ExactOp> closed;
    if (!Close(gens, closed))
        return HallFail(error, hall, "its operators pass 200");
    // No bracket, or one holding only blanks, means the operators are already in the wanted basis.
    if (change.find_first_not_of(" \t") == std::string::npos) {
        group = std::move(closed);
        return true;
    }
    double cb[4][4];
    // A letter x, y or z marks the change of basis as an operator text; without one it has to be
    // three whole numbers.
    if (change.find_first_of("xyzXYZ") != std::string::npos) {
        if (!ParseSymmetryOperator(change.c_str(), cb))
            return HallFail(error, hall, "its change of basis '" + change + "' is not an operator");
    } else {
        // Three numbers: an origin shift in twelfths.
        const std::vector<std::string> v = Words(change);
        SetIdentityOperator(cb);
        if (v.size() != 3)
            return HallFail(error, hall, "its origin shift '" + change + "' is not three numbers");
        for (int i = 0; i < 3; ++i) {
            char* end = nullptr;
            const long n = std::strtol(v[std::size_t(i)].c_str(), &end, 10);
            if (*end != '\0' || n < -72 || n > 72)
                return HallFail(error, hall, "its origin shift '" + change + "' is not three whole numbers");
            // Twelfths of a cell edge: 3 becomes 0.25.
            cb[i][3] = double(n) / 12.0;
        }
    }
    double inverse[4][4];
    if (!InvertAffine(cb, inverse))
        return HallFail(error, hall, "its change of basis is singular");
    group.clear();
    std::set<ExactOp> seen;
    // Each operator becomes C g C^-1. For the inversion at the origin and an origin shift of 1/12
    // along z, the result is -z + 2/12, that is t = 12 in 72ths.
    for (const ExactOp& g : closed) {
        double m[4][4], t[4][4], p[4][4];
        MatrixFromExact(g, m);
        Multiply(m, inverse, t);
        Multiply(cb, t, p);
        ExactOp op;
        if (!ExactFromMatrix(p, op))
            return HallFail(error, hall, "its change of basis does not keep the operators on the lattice");
        // Operators that differ by a translation which is whole in the new basis become equal
        // after Wrap, so duplicates are dropped here.
        if (seen.insert(op).second)
            group.push_back(op);
    }
    return true;
}

// The exact, sorted operator set of a list, for comparisons.
bool SortedKey(const TSpaceGroupOperators& ops, std::vector<ExactOp>& key)
{
    // Sorting and dropping duplicates makes the key independent of how the list was ordered or
    // whether it repeats an operator. On false the key is incomplete and must not be used.
    key.clear();
    for (int i = 0; i < ops.count; ++i) {
        ExactOp op;
        if (!ExactFromMatrix(ops.ops[i], op))
            return false;
        key.push_back(op);
    }
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    return true;
}

// Names are stored and looked up in this form alone, so "P 21/C" and "p21/c" meet at the same key.
std::string Compact(std::string_view name)
{
    std::string out;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '\'' && c != '"')
            out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// byName holds positions in settings, in table order, so the first entry for a name is its
// earliest row. Both members stay fixed once the index is built, which keeps the positions valid.
struct Index {
    std::vector<TSpaceGroupSetting> settings;
    // Compact name (full name without its qualifier, or another name) -> settings.
    std::map<std::string, std::vector<int>> byName;
};

const Index& TheIndex()
{
    // Built at the first call. If the resource cannot be opened, the empty index is kept, and each
    // later lookup finds nothing.
    static const Index index = [] {
        Index x;
        QFile file(QStringLiteral(":/Datafiles/spacegroup_settings.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return x;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            if (raw.isEmpty() || raw.startsWith('#'))
                continue;
            const QList<QByteArray> f = raw.split('\t');
            if (f.size() < 4)
                continue;
            // Tab-separated columns: group number, qualifier ("-" for none), full name, Hall
            // symbol and, optionally, other names split by semicolons. Lines with fewer than four
            // columns are skipped.
            TSpaceGroupSetting s;
            s.number = f[0].toInt();
            s.qualifier = f[1] == "-" ? std::string() : f[1].toStdString();
            s.name = f[2].toStdString();
            s.hall = f[3].toStdString();
            if (f.size() > 4)
                for (const QByteArray& other : f[4].split(';'))
                    if (!other.trimmed().isEmpty())
                        s.otherNames.push_back(other.trimmed().toStdString());
            const int k = int(x.settings.size());
            // The name is indexed without its ":" part, so all settings that differ only in the
            // qualifier share one key and the qualifier chooses among them later.
            x.byName[Compact(s.name.substr(0, s.name.find(':')))].push_back(k);
            for (const std::string& other : s.otherNames)
                x.byName[Compact(other)].push_back(k);
            x.settings.push_back(std::move(s));
        }
        // A group's short symbol names its first (standard) setting.
        for (int n = 1; n <= kSpaceGroupCount; ++n) {
            // A key the table already supplies is left alone, so this adds an entry only for
            // symbols that would otherwise not be found.
            const std::string key = Compact(SpaceGroupSymbols[n - 1]);
            if (x.byName.count(key))
                continue;
            for (int k = 0; k < int(x.settings.size()); ++k)
                if (x.settings[std::size_t(k)].number == n) {
                    x.byName[key].push_back(k);
                    break;
                }
        }
        return x;
    }();
    return index;
}

// The settings a name without qualifier stands for.
std::vector<int> Candidates(const Index& x, const std::string& base)
{
    // Tries the name as written, then the monoclinic expansions, then the shortened full symbol,
    // and stops at the first key that exists. An empty result means the name is unknown.
    const std::string key = Compact(base);
    auto found = x.byName.find(key);
    if (found != x.byName.end())
        return found->second;
    // A monoclinic short name ("P21/n"): the full name with the unique axis b, then c, then a.
    if (key.size() >= 2 && std::isalpha(static_cast<unsigned char>(key[0]))) {
        const std::string l(1, key[0]), rest = key.substr(1);
        // "P21/n" is tried as p121/n1, p1121/n and p21/n11, in that order.
        for (const std::string& full : {l + "1" + rest + "1", l + "11" + rest, l + rest + "11"}) {
            found = x.byName.find(full);
            if (found != x.byName.end())
                return found->second;
        }
    }
    // A full symbol ("P 21/n 21/m 21/a", "P 4/m 21/b 2/m"): the short one keeps only
    // the letters after each "/" (all of them, or all but the first).
    const std::vector<std::string> words = Words(base);
    if (words.size() == 4) {
        // "P 21/n 21/m 21/a" shortens to P n m a in the first pass. "P 4/m 21/b 2/m" gives P m b m
        // there and P 4/m b m in the second, which keeps the word after the lattice letter whole.
        for (int keepFirst = 0; keepFirst < 2; ++keepFirst) {
            std::string reduced = words[0];
            for (std::size_t i = 1; i < 4; ++i) {
                const std::size_t slash = words[i].find('/');
                reduced += ' ';
                reduced += (slash == std::string::npos || (keepFirst && i == 1)) ? words[i] : words[i].substr(slash + 1);
            }
            found = x.byName.find(Compact(reduced));
            if (found != x.byName.end())
                return found->second;
        }
    }
    return {};
}

} // namespace spacegroup_settings

const std::vector<TSpaceGroupSetting>& SpaceGroupSettings()
{
    return spacegroup_settings::TheIndex().settings;
}

bool FindSpaceGroupSetting(std::string_view name, TSpaceGroupSetting& out, bool rhombohedralCell)
{
    using namespace spacegroup_settings;
    // First separates the qualifier from the name, then collects the settings the bare name can
    // mean, and finally chooses one of them. out is written only when a setting is found.
    const Index& x = TheIndex();
    std::string base(name);
    // Quotes and blanks around the name are the file's, not the name's.
    while (!base.empty() && (std::isspace(static_cast<unsigned char>(base.back())) || base.back() == '\'' ||
                             base.back() == '"'))
        base.pop_back();
    base.erase(0, std::min(base.size(), base.find_first_not_of(" \t'\"")));
    std::string qualifier;
    const std::size_t colon = base.rfind(':');
    if (colon != std::string::npos) {
        qualifier = Compact(base.substr(colon + 1));
        base.erase(colon);
    } else {
        // "F d -3 m Z", "R -3 m H": a last word naming the origin or the axes.
        const std::vector<std::string> words = Words(base);
        // Only a single capital letter after at least two other words counts, so "R 3" is not
        // taken for a name with a qualifier. The letters map to the table's qualifiers: S to 1, Z
        // to 2, H to h and R to r.
        if (words.size() >= 3 && words.back().size() == 1 && std::strchr("SZHR", words.back()[0])) {
            qualifier = words.back() == "S" ? "1" : words.back() == "Z" ? "2" : words.back() == "H" ? "h" : "r";
            base.erase(base.rfind(words.back()));
        }
    }
    if (Compact(base).empty())
        return false;
    const std::vector<int> candidates = Candidates(x, base);
    if (candidates.empty())
        return false;
    // Takes the first candidate with exactly this qualifier and leaves out untouched when there is
    // none.
    const auto pick = [&](const std::string& q) {
        for (int k : candidates)
            if (Compact(x.settings[std::size_t(k)].qualifier) == q) {
                out = x.settings[std::size_t(k)];
                return true;
            }
        return false;
    };
    // Without a qualifier, a name with a single setting is settled at once; otherwise the choice
    // below follows a fixed order and ends with the first table row, so this branch cannot fail.
    if (qualifier.empty()) {
        if (candidates.size() == 1) {
            out = x.settings[std::size_t(candidates[0])];
            return true;
        }
        // Origin choice 1, or the axes the cell has.
        return pick("1") || pick(rhombohedralCell ? "r" : "h") || (out = x.settings[std::size_t(candidates[0])], true);
    }
    // A qualifier that was given is binding: if neither the candidates nor the other settings of
    // the same group number have it, the search fails instead of falling back to a default.
    if (pick(qualifier))
        return true;
    // A cell choice of the group the name belongs to ("C2:b1", "P 21/c:b2").
    const int number = x.settings[std::size_t(candidates[0])].number;
    for (const TSpaceGroupSetting& s : x.settings)
        if (s.number == number && Compact(s.qualifier) == qualifier) {
            out = s;
            return true;
        }
    return false;
}

bool OperatorsFromHallSymbol(std::string_view hall, TSpaceGroupOperators& out, std::string* error)
{
    using namespace spacegroup_settings;
    // The result starts as the identity alone, so after a failure the caller still holds a valid
    // list of one operator.
    out.count = 1;
    out.centrosymmetric = false;
    out.secondSetting = false;
    SetIdentityOperator(out.ops[0]);
    std::snprintf(out.texts[0], kOperatorTextSize, "x,y,z");
    // Blanks around the symbol are the file's; a closing '"' is the symbol's own (-P 3 2").
    std::string trimmed(hall);
    trimmed.erase(0, std::min(trimmed.size(), trimmed.find_first_not_of(" \t")));
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
        trimmed.pop_back();
    std::vector<ExactOp> group;
    if (!HallExact(trimmed, group, error))
        return false;
    // Identity first, as every operator list of the program.
    const auto id = std::find(group.begin(), group.end(), Identity());
    // Rotating only the stretch up to the identity brings it to the front and keeps the others in
    // their order.
    if (id != group.end())
        std::rotate(group.begin(), id, id + 1);
    out.count = int(group.size());
    for (int i = 0; i < out.count; ++i) {
        MatrixFromExact(group[std::size_t(i)], out.ops[i]);
        FormatSymmetryOperator(out.texts[i], out.ops[i]);
        // Only the rotation part is compared, so an inversion centre away from the origin counts
        // too.
        if (group[std::size_t(i)].r == std::array<int, 9>{-1, 0, 0, 0, -1, 0, 0, 0, -1})
            out.centrosymmetric = true;
    }
    return true;
}

bool FindSpaceGroupSettingOfOperators(const TSpaceGroupOperators& ops, TSpaceGroupSetting& out)
{
    using namespace spacegroup_settings;
    std::vector<ExactOp> key;
    if (!SortedKey(ops, key))
        return false;
    // The keys of all settings are computed at the first call and reused. Position i belongs to
    // settings[i], so a key is stored for every setting, even when its Hall symbol cannot be read.
    static const std::vector<std::vector<ExactOp>> keys = [] {
        std::vector<std::vector<ExactOp>> all;
        auto group = std::make_unique<TSpaceGroupOperators>();
        for (const TSpaceGroupSetting& s : SpaceGroupSettings()) {
            std::vector<ExactOp> k;
            if (OperatorsFromHallSymbol(s.hall, *group))
                SortedKey(*group, k);
            all.push_back(std::move(k));
        }
        return all;
    }();
    const std::vector<TSpaceGroupSetting>& settings = SpaceGroupSettings();
    // Settings with the same operators cannot be told apart here; the first in table order is
    // returned.
    for (std::size_t i = 0; i < keys.size() && i < settings.size(); ++i)
        if (keys[i] == key) {
            out = settings[i];
            return true;
        }
    return false;
}

// Order, repeated operators and whole-cell translations make no difference. A list with an
// operator that is not exact in 72ths gives false, even when compared with itself.
bool SameOperatorSet(const TSpaceGroupOperators& a, const TSpaceGroupOperators& b)
{
    using namespace spacegroup_settings;
    std::vector<ExactOp> ka, kb;
    return SortedKey(a, ka) && SortedKey(b, kb) && ka == kb;
}
