/*
 * Converts symmetry operators between packed integer codes, 4x4 matrices and text such as
 * "-x,y+1/2,z", and multiplies and inverts the matrices. ParseSymmetryOperator splits text at the
 * commas and hands each component to ParseComponent, which takes its numbers from ReadNumber.
 * FormatSymmetryOperator goes the other way and may adjust the translations of the matrix it is
 * given. ReadOperatorNumber and the formatting functions share OperatorFractions, so a third is
 * written as "1/3" and not as a rounded decimal.
 */
#include "crystal/model/SymmetryOperators.h"
#include <algorithm>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/Rounding.h"

// Neighbouring values lie at least 1/24 apart, so the 0.001 tolerance used in the searches below
// can match one entry at most and the order of the table does not affect the result.
const TOperatorFraction OperatorFractions[11] = {
    {1.0 / 2.0, "1/2"}, {1.0 / 3.0, "1/3"}, {2.0 / 3.0, "2/3"}, {1.0 / 4.0, "1/4"},
    {3.0 / 4.0, "3/4"}, {1.0 / 6.0, "1/6"}, {5.0 / 6.0, "5/6"}, {1.0 / 8.0, "1/8"},
    {3.0 / 8.0, "3/8"}, {5.0 / 8.0, "5/8"}, {7.0 / 8.0, "7/8"},
};

const int RotationCodes[64] = {
    0040201, 0442201, 0440211, 0042211, 0010402, 0114402, 0014422, 0110422,
    0020104, 0220144, 0221104, 0021144, 0020411, 0012204, 0440102, 0224411,
    0112244, 0441122, 0220401, 0010244, 0041102, 0024401, 0110204, 0040122,
    0442211, 0040211, 0042201, 0440201, 0114422, 0010422, 0110402, 0014402,
    0221144, 0021104, 0020144, 0220104, 0224401, 0110244, 0041122, 0020401,
    0010204, 0040102, 0024411, 0112204, 0440122, 0220411, 0012244, 0441102,
    0222601, 0464401, 0260401, 0024601, 0262211, 0444611, 0460211, 0042611,
    0024611, 0260411, 0464411, 0222611, 0460201, 0042601, 0262201, 0444601,
};

void SetIdentityOperator(double op[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            op[r][c] = r == c ? 1.0 : 0.0;
}

bool OperatorsEqual(const double a[4][4], const double b[4][4], double tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a[r][c] - b[r][c]) > tolerance)
                return false;
    return true;
}

void MultiplyOperators(const double a[4][4], const double b[4][4], double out[4][4])
{
    // The product is collected here and copied at the end, so out may be the same matrix as a or
    // b.
    double p[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[r][k] * b[k][c];
            p[r][c] = s;
        }
    for (int r = 0; r < 3; ++r) {
        // Sums of rounded fractions can land just beside a whole cell: 0.9999 is the same shift as
        // 0, yet OperatorsEqual would see the two as different. Both ends are therefore set to
        // exactly 0. Row 3 holds no translation and is left out of the loop.
        double t = FractionalPart(p[r][3]);
        p[r][3] = (t < 0.001 || t > 0.999) ? 0.0 : t;
    }
    std::memcpy(out, p, sizeof p);
}

void InvertOperator(const double op[4][4], double out[4][4])
{
    const double (*a)[4] = op;
    // Rounding to single precision removes small errors, so a determinant of 1.0000000001 becomes
    // exactly 1 and the entries below are not scaled by noise. The 3x3 part must not be singular,
    // because each entry is divided by this value.
    const double det = static_cast<float>(
        a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
        a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
        a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]));
    double m[4][4];
    // Each entry is the cofactor of the transposed position, which is why the row and column
    // indices look swapped. The results go to m because out may be the same matrix as op.
    m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    for (int r = 0; r < 3; ++r)
        m[r][3] = -a[r][3];
    for (int c = 0; c < 4; ++c)
        m[3][c] = a[3][c];
    std::memcpy(out, m, sizeof m);
}

// Example: rotation 0442201 has the row groups 44, 22 and 01 in octal. In 44 the low bits select x
// and the high bits negate it, 22 does the same for y, and 01 is a plain z, giving -x,-y,z. With
// translation code 0x000012 the z nibbles are 1 and 2, so the last component becomes z+1/2.
void BuildSymmetryOperator(int packedRotation, int translationCode, double out[4][4])
{
    double m[4][4] = {};
    for (int r = 2; r >= 0; --r) {
        const int group = (packedRotation >> (6 * (2 - r))) & 63;
        for (int c = 0; c < 3; ++c) {
            const int bit = 4 >> c;
            // A negation bit counts only when the column's own low bit is set; otherwise the entry
            // stays 0.
            if (group & bit)
                m[r][c] = ((group >> 3) & bit) ? -1.0 : 1.0;
        }
    }
    for (int r = 0; r < 3; ++r) {
        // The numerators sit at bits 20, 12 and 4, each with its denominator in the nibble below.
        const int shift = 20 - 8 * r;
        int num = (translationCode >> shift) & 15;
        const int den = (translationCode >> (shift - 4)) & 15;
        // Maps 9..15 to -1..-7, so the nibbles 11 and 4 give -3/4. A denominator of 0 means no
        // translation, which also keeps the division below defined.
        if (num > 8)
            num = 8 - num;
        m[r][3] = den ? static_cast<double>(num) / den : 0.0;
    }
    m[3][3] = 1.0;
    std::memcpy(out, m, sizeof m);
}

// ---------------------------------------------------------------- reading

double ReadOperatorNumber(const char* text)
{
    if (!text)
        return 0.0;
    std::string_view s(text);
    size_t start = 0;
    // Finds the first x, y and z and moves start behind the one furthest right, so only the text
    // after it is read: in "x-1/2" the part "-1/2" remains and gives -0.5.
    for (char letter : {'x', 'y', 'z'}) {
        size_t p = std::string_view::npos;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) == letter) {
                p = i;
                break;
            }
        if (p != std::string_view::npos && p + 1 > start)
            start = p + 1;
    }
    s.remove_prefix(start);
    double sign = 1.0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        sign = s[0] == '-' ? -1.0 : 1.0;
        s.remove_prefix(1);
    }
    // std::atof stops at the slash and would read "1/2" as 1, so fractions are looked up in the
    // table first.
    if (s.find('/') != std::string_view::npos) {
        const std::string_view head = s.substr(0, 3);
        for (const auto& f : OperatorFractions)
            if (head == f.text)
                return sign * f.value;
    }
    return sign * std::atof(std::string(s).c_str());
}

namespace {

bool Fail(std::string* error, const char* text, const char* why)
{
    if (error)
        *error = std::string("Cannot read the symmetry operator \"") + text + "\": " + why + ".";
    return false;
}

// Reads an unsigned number: digits with an optional decimal point, or a fraction n/m.
bool ReadNumber(std::string_view s, size_t& pos, double& value, const char*& why)
{
    const size_t start = pos;
    while (pos < s.size() && (std::isdigit(static_cast<unsigned char>(s[pos])) || s[pos] == '.'))
        ++pos;
    if (pos == start) {
        why = "a number is missing";
        return false;
    }
    const std::string first(s.substr(start, pos - start));
    if (std::count(first.begin(), first.end(), '.') > 1 || first == ".") {
        why = "a number is malformed";
        return false;
    }
    value = std::strtod(first.c_str(), nullptr);
    if (pos < s.size() && s[pos] == '/') {
        const size_t dstart = ++pos;
        while (pos < s.size() && (std::isdigit(static_cast<unsigned char>(s[pos])) || s[pos] == '.'))
            ++pos;
        if (pos == dstart) {
            why = "a fraction has no denominator";
            return false;
        }
        const double den = std::strtod(std::string(s.substr(dstart, pos - dstart)).c_str(), nullptr);
        if (den == 0.0) {
            why = "a fraction divides by zero";
            return false;
        }
        value /= den;
    }
    // A component of up to 31 characters can still spell a very large number, so the size is
    // limited after any division, when the final value is known.
    if (!std::isfinite(value) || std::fabs(value) > 1e6) {
        why = "a number is out of range";
        return false;
    }
    return true;
}

// One component ("-x+1/2", "y-x", "2z", "1/2+x") into a row of the matrix.
bool ParseComponent(std::string_view s, double row[4], const char*& why)
{
    row[0] = row[1] = row[2] = row[3] = 0.0;
    if (s.empty()) {
        why = "a component is empty";
        return false;
    }
    if (s.size() > static_cast<size_t>(kMaxOperatorComponentLength)) {
        why = "a component is longer than 31 characters";
        return false;
    }
    // Separate flags are needed because a coefficient may be 0: in "0x+x" the row entry is still 0
    // when the second x arrives, and only seen shows the repetition.
    bool seen[3] = {false, false, false};
    bool hasTranslation = false;
    size_t pos = 0;
    while (pos < s.size()) {
        double sign = 1.0;
        if (s[pos] == '+' || s[pos] == '-') {
            sign = s[pos] == '-' ? -1.0 : 1.0;
            ++pos;
        }
        if (pos >= s.size()) {
            why = "a sign has nothing after it";
            return false;
        }
        // A letter without a number counts as one times that letter, so "-x" stores -1.
        double value = 1.0;
        bool hasNumber = false;
        if (std::isdigit(static_cast<unsigned char>(s[pos])) || s[pos] == '.') {
            if (!ReadNumber(s, pos, value, why))
                return false;
            hasNumber = true;
            if (pos < s.size() && s[pos] == '*')
                ++pos;
        }
        // What follows the number decides its meaning. In "1/2+x" a '+' comes after 0.5, so it is
        // the translation, and the '+' is left for the next pass; in "2x" the letter makes 2 a
        // coefficient. At the end of the component, '\0' stands for no letter.
        const char letter = pos < s.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(s[pos]))) : '\0';
        if (letter == 'x' || letter == 'y' || letter == 'z') {
            const int col = letter - 'x';
            if (seen[col]) {
                why = "a letter appears twice in one component";
                return false;
            }
            seen[col] = true;
            row[col] = sign * value;
            ++pos;
        } else if (hasNumber && (letter == '\0' || letter == '+' || letter == '-')) {
            if (hasTranslation) {
                why = "a component has two translations";
                return false;
            }
            hasTranslation = true;
            row[3] = sign * value;
        } else {
            why = "it holds a character other than x, y, z, digits, '+', '-', '/' and '.'";
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseSymmetryOperator(const char* text, double out[4][4], std::string* error)
{
    if (!text)
        return Fail(error, "", "no text");
    std::string compact;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ' || *p == '\t')
            continue;
        // The limit applies to the text without blanks. When it is reached, text holds at least
        // 256 characters, so taking the first 64 for the message cannot run past its end.
        if (compact.size() >= 4 * kOperatorTextSize)
            return Fail(error, std::string(text, 64).c_str(), "the text is too long");
        compact.push_back(*p);
    }
    std::string_view rest(compact);
    double m[4][4] = {};
    for (int r = 0; r < 3; ++r) {
        const size_t comma = rest.find(',');
        // The first two components must be followed by a comma and the third must not: "x,y" fails
        // at the second component and "x,y,z,x" at the third.
        if ((r < 2) != (comma != std::string_view::npos))
            return Fail(error, text, "it needs exactly three comma-separated components");
        const std::string_view comp = rest.substr(0, comma);
        const char* why = "";
        if (!ParseComponent(comp, m[r], why))
            return Fail(error, text, why);
        if (comma != std::string_view::npos)
            rest.remove_prefix(comma + 1);
    }
    m[3][3] = 1.0;
    // Copied only after all three components were read, so a failure leaves out as it was.
    std::memcpy(out, m, sizeof m);
    return true;
}

// ---------------------------------------------------------------- writing

void FormatOperatorCoefficient(double magnitude, char out[8])
{
    out[0] = '\0';
    if (std::fabs(magnitude - 1.0) < 0.001)
        return;
    for (const auto& f : OperatorFractions)
        if (std::fabs(magnitude - f.value) < 0.001) {
            std::snprintf(out, 8, "%s", f.text);
            return;
        }
    // Adding 0.5 puts a whole number in the middle of its interval, so values just below and just
    // above it pass the same test: 2.004 gives 2.504, which is 0.004 off the middle, and is
    // written as "2". The 1e9 limit keeps the conversion to int in range.
    const float frac = static_cast<float>(std::fabs(magnitude) + 0.5);
    if (std::fabs(static_cast<float>(frac - std::trunc(frac) - 0.5f)) < 0.01f && std::fabs(magnitude) < 1e9) {
        const int n = static_cast<int>(magnitude < 0 ? magnitude - 0.5 : magnitude + 0.5);
        std::snprintf(out, 8, "%d", n);
        return;
    }
    std::snprintf(out, 8, "%f", magnitude);  // snprintf cuts to seven characters
}

std::string FormatSymmetryOperator(double op[4][4])
{
    std::string text;
    for (int r = 0; r < 3; ++r) {
        if (r)
            text += ',';
        bool first = true;
        for (int c = 0; c < 3; ++c) {
            const double a = op[r][c];
            if (a == 0.0)
                continue;
            if (a < 0)
                text += '-';
            else if (!first)
                text += '+';
            char coef[8];
            FormatOperatorCoefficient(std::fabs(a), coef);
            text += coef;
            text += static_cast<char>('x' + c);
            first = false;
        }
        double t = op[r][3];
        if (t != 0.0) {
            const TOperatorFraction* hit = nullptr;
            // Compares the signed translation, so only positive values can match: 0.3334 is
            // written as "+1/3" and op receives the exact third, while -0.25 goes to the other
            // branch, becomes 0.75 in op and is written as "+0.750".
            for (const auto& f : OperatorFractions)
                if (std::fabs(t - f.value) < 0.001) {
                    hit = &f;
                    break;
                }
            if (hit) {
                op[r][3] = hit->value;
                text += '+';
                text += hit->text;
            } else {
                if (t < 0) {
                    t += 1.0;
                    op[r][3] = t;
                }
                char buf[32];
                // "%.3f" prints every digit before the point, which for a huge value would not fit
                // buf; "%.3g" stays short.
                if (std::fabs(t) < 1e6)
                    std::snprintf(buf, sizeof buf, "+%.3f", t);
                else
                    std::snprintf(buf, sizeof buf, "+%.3g", t);
                text += buf;
            }
        }
    }
    return text;
}

void FormatSymmetryOperator(char* out, double op[4][4])
{
    const std::string text = FormatSymmetryOperator(op);
    // Text beyond 63 characters is dropped, but the changes to op have been made in full by then.
    std::snprintf(out, kOperatorTextSize, "%s", text.c_str());
}
