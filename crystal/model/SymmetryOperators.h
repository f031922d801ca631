#pragma once
// Symmetry operators of a crystal: 4x4 row-major matrices acting on fractional
// coordinates (rotation in the upper-left 3x3, translation in column 3,
// row 3 = (0,0,0,1)); p' = R.p + t, and A.B applies B first.
#include <string>

constexpr int kMaxSymmetryOperators = 200;   // operators a crystal keeps
constexpr int kOperatorTextSize = 64;        // 63 characters plus the terminator
constexpr int kMaxOperatorComponentLength = 31;

struct TOperatorFraction {
    double value;
    const char* text;
};
// 1/2, 1/3, 2/3, 1/4, 3/4, 1/6, 5/6, 1/8, 3/8, 5/8, 7/8 in this order.
extern const TOperatorFraction OperatorFractions[11];

// The 64 rotations addressed 1..64 by the space-group table: 18-bit packed
// matrices, three 6-bit row groups (x highest); in each group the low three
// bits mark the columns x(4), y(2), z(1) that appear, the high three bits negate them.
extern const int RotationCodes[64];

// Text -> matrix. Accepts x, y, z in either case, blanks anywhere, integer,
// decimal and fractional coefficients and translations ("-x+1/2", "2x", "y-x",
// "z+0.500", "1/2-x"). Returns false (out untouched) for anything else, with a
// message naming the text in *error.
bool ParseSymmetryOperator(const char* text, double out[4][4], std::string* error = nullptr);

// Matrix -> text, e.g. "-y,x-y,z+1/3". Snaps translations that lie within 0.001 of a
// table fraction to the exact value in op, and moves negative translations outside
// the table into [0,1) (op changes accordingly).
std::string FormatSymmetryOperator(double op[4][4]);
// The same into a buffer of kOperatorTextSize characters (cut, always terminated).
void FormatSymmetryOperator(char* out, double op[4][4]);

// The signed coefficient written before a letter ("-2" -> -2, "+1/2" -> 0.5);
// text is the component's text before the letter.
double ReadOperatorNumber(const char* text);

// "" for 1, a table fraction, a whole number, or "%f" cut to seven characters.
void FormatOperatorCoefficient(double magnitude, char out[8]);

// out := a.b; translations wrapped into [0,1), values below 0.001 or above 0.999 become 0.
void MultiplyOperators(const double a[4][4], const double b[4][4], double out[4][4]);

// Rotation inverted by cofactors (determinant rounded to single precision);
// the translation column is negated, which is exact for a pure shift or a pure rotation.
void InvertOperator(const double op[4][4], double out[4][4]);

// Matrix from a packed rotation and a hexadecimal translation code (six nibbles:
// numerator and denominator for x, y, z; numerators 9..15 mean -1..-7).
void BuildSymmetryOperator(int packedRotation, int translationCode, double out[4][4]);

void SetIdentityOperator(double op[4][4]);
// All sixteen entries within tolerance.
bool OperatorsEqual(const double a[4][4], const double b[4][4], double tolerance = 0.001);
