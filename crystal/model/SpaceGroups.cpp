/*
 * Turns a line of space-group generator codes into a full list of symmetry operators, and finds
 * group numbers by symbol. BuildSpaceGroupOperators drives the work: ParseSpaceGroupLine splits
 * and checks the text and decodes it into generator matrices, CloseSpaceGroup multiplies these out
 * starting from the identity, and the finished operators then get their texts. A failure travels
 * back as false with a message that quotes the line. ReadSpaceGroupTableLine fetches a line from
 * the resource, and the symbol lookup uses only the constant table below; neither depends on an
 * earlier call.
 */
#include "crystal/model/SpaceGroups.h"

#include <QFile>
#include <QString>

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

// The position is the group number less one, so entries must not be reordered: "P 21/c" at index
// 13 is group 14. Every slot needs a string, because a short list would leave null pointers that
// SpaceGroupNumberFromSymbol dereferences.
const char* const SpaceGroupSymbols[kSpaceGroupCount] = {
    "P 1", "P -1", "P 2", "P 21", "C 2", "P m", "P c", "C m",
    "C c", "P 2/m", "P 21/m", "C 2/m", "P 2/c", "P 21/c", "C 2/c", "P 2 2 2",
    "P 2 2 21", "P 21 21 2", "P 21 21 21", "C 2 2 21", "C 2 2 2", "F 2 2 2", "I 2 2 2", "I 21 21 21",
    "P m m 2", "P m c 21", "P c c 2", "P m a 2", "P c a 21", "P n c 2", "P m n 21", "P b a 2",
    "P n a 21", "P n n 2", "C m m 2", "C m c 21", "C c c 2", "A m m 2", "A b m 2", "A m a 2",
    "A b a 2", "F m m 2", "F d d 2", "I m m 2", "I b a 2", "I m a 2", "P m m m", "P n n n",
    "P c c m", "P b a n", "P m m a", "P n n a", "P m n a", "P c c a", "P b a m", "P c c n",
    "P b c m", "P n n m", "P m m n", "P b c n", "P b c a", "P n m a", "C m c m", "C m c a",
    "C m m m", "C c c m", "C m m a", "C c c a", "F m m m", "F d d d", "I m m m", "I b a m",
    "I b c a", "I m m a", "P 4", "P 41", "P 42", "P 43", "I 4", "I 41",
    "P -4", "I -4", "P 4/m", "P 42/m", "P 4/n", "P 42/n", "I 4/m", "I 41/a",
    "P 4 2 2", "P 4 21 2", "P 41 2 2", "P 41 21 2", "P 42 2 2", "P 42 21 2", "P 43 2 2", "P 43 21 2",
    "I 4 2 2", "I 41 2 2", "P 4 m m", "P 4 b m", "P 42 c m", "P 42 n m", "P 4 c c", "P 4 n c",
    "P 42 m c", "P 42 b c", "I 4 m m", "I 4 c m", "I 41 m d", "I 41 c d", "P -4 2 m", "P -4 2 c",
    "P -4 21 m", "P -4 21 c", "P -4 m 2", "P -4 c 2", "P -4 b 2", "P -4 n 2", "I -4 m 2", "I -4 c 2",
    "I -4 2 m", "I -4 2 d", "P 4/m m m", "P 4/m c c", "P 4/n b m", "P 4/n n c", "P 4/m b m", "P 4/m n c",
    "P 4/n m m", "P 4/n c c", "P 42/m m c", "P 42/m c m", "P 42/n b c", "P 42/n n m", "P 42/m b c", "P 42/m n m",
    "P 42/n m c", "P 42/n c m", "I 4/m m m", "I 4/m c m", "I 41/a m d", "I 41/a c d", "P 3", "P 31",
    "P 32", "R 3", "P -3", "R -3", "P 3 1 2", "P 3 2 1", "P 31 1 2", "P 31 2 1",
    "P 32 1 2", "P 32 2 1", "R 3 2", "P 3 m 1", "P 3 1 m", "P 3 c 1", "P 3 1 c", "R 3 m",
    "R 3 c", "P -3 1 m", "P -3 1 c", "P -3 m 1", "P -3 c 1", "R -3 m", "R -3 c", "P 6",
    "P 61", "P 65", "P 62", "P 64", "P 63", "P -6", "P 6/m", "P 63/m",
    "P 6 2 2", "P 61 2 2", "P 65 2 2", "P 62 2 2", "P 64 2 2", "P 63 2 2", "P 6 m m", "P 6 c c",
    "P 63 c m", "P 63 m c", "P -6 m 2", "P -6 c 2", "P -6 2 m", "P -6 2 c", "P 6/m m m", "P 6/m c c",
    "P 63/m c m", "P 63/m m c", "P 2 3", "F 2 3", "I 2 3", "P 21 3", "I 21 3", "P m -3",
    "P n -3", "F m -3", "F d -3", "I m -3", "P a -3", "I a -3", "P 4 3 2", "P 42 3 2",
    "F 4 3 2", "F 41 3 2", "I 4 3 2", "P 43 3 2", "P 41 3 2", "I 41 3 2", "P -4 3 m", "F -4 3 m",
    "I -4 3 m", "P -4 3 n", "F -4 3 c", "I -4 3 d", "P m -3 m", "P n -3 n", "P m -3 n", "P n -3 m",
    "F m -3 m", "F m -3 c", "F d -3 m", "F d -3 c", "I m -3 m", "I a -3 d",
};

// Compares character by character without normalising blanks, so "p 21/C" gives 14 while "P21/c"
// falls through to 1. A result of 1 therefore means either "P 1" or no match, and a caller that
// must tell them apart has to check the symbol itself.
int SpaceGroupNumberFromSymbol(const char* symbol)
{
    if (!symbol)
        return 1;
    for (int i = 0; i < kSpaceGroupCount; ++i) {
        const char* a = symbol;
        const char* b = SpaceGroupSymbols[i];
        // The casts matter because std::tolower is undefined for negative char values, which
        // non-ASCII bytes can be.
        while (*a && *b && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        // Both strings must end together, otherwise a prefix would match: "P 21" against "P 2"
        // stops with the "1" left over.
        if (!*a && !*b)
            return i + 1;
    }
    return 1;
}

namespace {

constexpr size_t kMaxFieldLength = 79;

// Always returns false, so a caller can report and leave in one statement. The quoted line is cut
// to 200 characters, a null line is quoted as empty text, and a null error drops the message.
bool Fail(std::string* error, const char* line, const std::string& why)
{
    if (error)
        *error = "Cannot read the space-group line \"" + std::string(line ? line : "").substr(0, 200) +
                 "\": " + why + ".";
    return false;
}

int ParseDecimalField(const std::string& f)
{
    // Non-digits read as 0, as the table reader always did.
    long v = 0;
    size_t i = 0;
    bool negative = false;
    if (i < f.size() && (f[i] == '-' || f[i] == '+'))
        negative = f[i++] == '-';
    // The bound on v stops the loop after at most six significant digits, so long input cannot
    // overflow: "1234567" gives 123456.
    for (; i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])) && v < 100000; ++i)
        v = v * 10 + (f[i] - '0');
    return static_cast<int>(negative ? -v : v);
}

// Characters that are not hex digits are passed over rather than ending the number, so "1-8" reads
// as 0x18. With more than six digits the mask keeps the last six: "1234567" becomes 0x234567.
int ParseHexField(const std::string& f)
{
    unsigned v = 0;
    for (char ch : f) {
        const int c = std::toupper(static_cast<unsigned char>(ch));
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            continue;  // skipped
        v = ((v << 4) | static_cast<unsigned>(d)) & 0xFFFFFFu;  // six nibbles are read
    }
    return static_cast<int>(v);
}

// Unlike the hex reader, this one stops at the first character that is not an octal digit. The
// mask keeps 18 bits, which is the last six digits.
int ParseOctalField(const std::string& f)
{
    int v = 0;
    for (char ch : f) {
        if (ch < '0' || ch > '7')
            break;
        v = ((v << 3) | (ch - '0')) & 0777777;
    }
    return v;
}

}  // namespace

// Fields are, in order: one that is not read, the centrosymmetric flag, the generator count n, n
// pairs of decimal rotation code and hex translation, and the second-setting flag, followed when
// that is set by an octal rotation and a hex translation. generatorCount is stored only after
// every check has passed, so a rejected line leaves it at 0.
bool ParseSpaceGroupLine(const char* line, bool settingChoice, TSpaceGroupLine& out, std::string* error)
{
    out = TSpaceGroupLine{};
    if (!line)
        return Fail(error, line, "no text");
    std::vector<std::string> fields;
    for (const char* p = line; *p;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        if (static_cast<size_t>(p - start) > kMaxFieldLength)
            return Fail(error, line, "a field is 80 characters or longer");
        fields.emplace_back(start, p);
        // The longest complete line has 46 fields (4 + 2 * 20, plus two for the second setting).
        // The limit of 48 tolerates a little trailing text, which is ignored, and keeps the list
        // bounded.
        if (fields.size() > 8 + 2 * kMaxSpaceGroupGenerators)
            return Fail(error, line, "too many fields");
    }
    if (fields.size() < 3)
        return Fail(error, line, "the line ends before the generator count");
    out.centrosymmetric = ParseDecimalField(fields[1]) != 0;
    const int n = ParseDecimalField(fields[2]);
    if (n < 0 || n > kMaxSpaceGroupGenerators)
        return Fail(error, line, "the generator count is outside 0 to 20");
    // Three leading fields, n pairs and the second-setting flag are required: n = 2 needs 8
    // fields, and the flag then sits at index 7.
    if (fields.size() < static_cast<size_t>(4 + 2 * n))
        return Fail(error, line, "the line ends inside the generator list");
    int codes[kMaxSpaceGroupGenerators];
    int translations[kMaxSpaceGroupGenerators];
    for (int i = 0; i < n; ++i) {
        codes[i] = ParseDecimalField(fields[3 + 2 * i]);
        translations[i] = ParseHexField(fields[4 + 2 * i]);
        // The code indexes RotationCodes as code - 1 further down, so this check must come before
        // that use.
        if (codes[i] < 1 || codes[i] > 64)
            return Fail(error, line, "a rotation code lies outside 1 to 64");
    }
    const size_t pos = 3 + 2 * n;
    out.hasSecondSetting = ParseDecimalField(fields[pos]) != 0;
    if (out.hasSecondSetting) {
        if (fields.size() < pos + 3)
            return Fail(error, line, "the second-setting transformation is incomplete");
        BuildSymmetryOperator(ParseOctalField(fields[pos + 1]), ParseHexField(fields[pos + 2]), out.S);
        InvertOperator(out.S, out.SInverse);
        // A non-finite diagonal entry in the inverse marks a transformation that cannot be undone.
        // The check runs even when settingChoice is false, so a line with a bad second setting is
        // refused in either setting.
        if (!std::isfinite(out.SInverse[0][0]) || !std::isfinite(out.SInverse[1][1]) ||
            !std::isfinite(out.SInverse[2][2]))
            return Fail(error, line, "the second-setting transformation is singular");
    }
    out.generatorCount = n;
    const bool transform = settingChoice && out.hasSecondSetting;
    for (int i = 0; i < n; ++i) {
        double g[4][4];
        BuildSymmetryOperator(RotationCodes[codes[i] - 1], translations[i], g);
        // Change of basis: the generator becomes S * g * SInverse. The product goes through t so
        // that g is not read and overwritten in the same call.
        if (transform) {
            double t[4][4];
            MultiplyOperators(g, out.SInverse, t);
            MultiplyOperators(out.S, t, g);
        }
        std::memcpy(out.generators[i], g, sizeof g);
    }
    return true;
}

namespace {

// Powers of one generator never exceed order 6 on a lattice; this bounds a bad line.
constexpr int kMaxGeneratorPowers = 64;

}  // namespace

// ops must already hold the identity at index 0 with count set to match, and have room for
// kMaxSymmetryOperators entries. Existing entries are never rewritten, only appended to. On
// failure ops and count keep the partial closure, so the caller has to discard it.
bool CloseSpaceGroup(double (*ops)[4][4], int& count, const double (*generators)[4][4], int generatorCount,
                     bool centrosymmetric, double heldTolerance, double identityTolerance, const char** why)
{
    double identity[4][4];
    SetIdentityOperator(identity);
    for (int gi = 0; gi < generatorCount; ++gi) {
        const double(*g)[4] = generators[gi];
        // n freezes the operators held before this generator; the products appended below raise
        // count but are not multiplied again by the same generator. Starting from the identity
        // alone, a generator of order 4 makes three passes (g, g², g³) and leaves four operators.
        const int n = count;
        double w[4][4];
        std::memcpy(w, g, sizeof w);
        int powers = 0;
        for (;;) {
            for (int j = 0; j < n; ++j) {
                double p[4][4];
                MultiplyOperators(w, ops[j], p);
                bool known = false;
                // The search covers everything up to the current count, including products
                // appended in this pass, so duplicates among the new ones are caught too.
                for (int k = 0; k < count && !known; ++k)
                    known = OperatorsEqual(p, ops[k], heldTolerance);
                if (!known) {
                    if (count >= kMaxSymmetryOperators) {
                        *why = "the closure passes 200 operators";
                        return false;
                    }
                    std::memcpy(ops[count++], p, sizeof p);
                }
            }
            double next[4][4];
            MultiplyOperators(g, w, next);
            // The next power is tested before it is used, so the identity itself is not multiplied
            // through. A generator equal to the identity ends here after one pass and adds
            // nothing.
            if (OperatorsEqual(next, identity, identityTolerance))
                break;
            if (++powers >= kMaxGeneratorPowers) {
                *why = "a generator's powers never reach the identity";
                return false;
            }
            std::memcpy(w, next, sizeof w);
        }
    }
    if (centrosymmetric) {
        // Checked before any write, since doubling is all or nothing: 96 operators become 192 and
        // fit, 101 would not.
        if (2 * count > kMaxSymmetryOperators) {
            *why = "the closure passes 200 operators";
            return false;
        }
        double inversion[4][4];
        SetIdentityOperator(inversion);
        inversion[0][0] = inversion[1][1] = inversion[2][2] = -1.0;
        // n is fixed first because count grows inside the loop. These products are not compared
        // with the held ones, so the generators must not already yield the inversion, or operators
        // would appear twice.
        const int n = count;
        for (int i = 0; i < n; ++i)
            MultiplyOperators(inversion, ops[i], ops[count++]);
    }
    return true;
}

// The identity is written before parsing, so out is usable even when the line is rejected.
bool BuildSpaceGroupOperators(const char* line, bool settingChoice, TSpaceGroupOperators& out,
                              std::string* error)
{
    out.count = 1;
    out.centrosymmetric = false;
    SetIdentityOperator(out.ops[0]);
    std::snprintf(out.texts[0], kOperatorTextSize, "x,y,z");

    auto parsed = std::make_unique<TSpaceGroupLine>();
    if (!ParseSpaceGroupLine(line, settingChoice, *parsed, error))
        return false;
    out.secondSetting = parsed->hasSecondSetting;

    int count = 1;
    const char* why = nullptr;
    if (!CloseSpaceGroup(out.ops, count, parsed->generators, parsed->generatorCount, parsed->centrosymmetric, 0.001,
                         1e-6, &why)) {
        // The closure only appends, so ops[0] is still the identity and resetting the count is
        // enough to drop the partial list. CloseSpaceGroup sets why on each false return, which
        // Fail relies on to build its message.
        out.count = 1;
        return Fail(error, line, why);
    }
    out.centrosymmetric = parsed->centrosymmetric;
    out.count = count;
    for (int i = 0; i < count; ++i)
        FormatSymmetryOperator(out.texts[i], out.ops[i]);
    return true;
}

// The resource is opened before number is checked, so a missing resource is reported as such even
// for an invalid number. line stays empty unless the status is Ok.
TSpaceGroupTableStatus ReadSpaceGroupTableLine(int number, std::string& line)
{
    line.clear();
    QFile file(QStringLiteral(":/Datafiles/spacegroups.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return TSpaceGroupTableStatus::ResourceMissing;
    const QByteArray all = file.readAll();
    if (number < 1)
        return TSpaceGroupTableStatus::LineMissing;
    int seen = 0;
    for (const QByteArray& raw : all.split('\n')) {
        const QByteArray l = raw.trimmed();
        if (l.isEmpty())
            continue;
        // Only non-empty lines are counted: with a blank second line, number 2 returns the third
        // line of the file. A match longer than 255 bytes counts as missing.
        if (++seen == number) {
            if (l.size() > 255)
                return TSpaceGroupTableStatus::LineMissing;
            line = l.toStdString();
            return TSpaceGroupTableStatus::Ok;
        }
    }
    return TSpaceGroupTableStatus::LineMissing;
}
