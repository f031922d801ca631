// Members of matrix (types 13, 14) and vector (types 11, 12) script values:
// element access, size, complex parts, transpose, sort, print and show.
// Indices count from 0 and are checked against the size.
#include <cmath>
#include <complex>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"

namespace ScriptMatrixVectorMemberRows {

// Each row ties a script name to a four-character code and its help text; create and resize share
// 'cret' and so run the same case. The codes are multi-character constants whose numeric value is
// up to the compiler, which does no harm because rows and case labels spell the same literals. The
// null row must stay last, since the searches and listings stop at a null name.
const ScriptMemberEntry kMatrixMembers[] = {
    {"angle", 'angl', "\t\tvoid angle() - Replaces the Matrix with the phase in degrees "},
    {"at", '__at', "\t\tvoid at(number row,number col) - Returns the value at position (row,col), starting at 0,0"},
    {"cols", 'cols', "\t\tnumber cols() - Returns the number of columns in the Matrix"},
    {"conjugate", 'conj', "\tcomplexnumber conjugate() - Replaces the Matrix with its complex conjugate"},
    {"create", 'cret', "\t\tvoid Create(number nrows,number ncols) - Initializes the declared Matrix to the size specified "},
    {"imag", 'imag', "\t\tvoid imag() - Replaces the Matrix with its imaginary part of the complex number"},
    {"modsq", 'mdsq', "\t\tvoid modsq() - Replaces the Matrix with the modulus square '(x*x+y*y)' of the complex number"},
    {"modulus", 'modu', "\tvoid modulus() - Replaces the Matrix with the Modulus 'sqrt(x*x+y*y)'of the complex number"},
    {"phase", 'phas', "\t\tvoid phase() - Replaces the Matrix with the phase in radians 'atan2(y,x)'"},
    {"print", 'PRNT', "\t\tvoid print() - Prints out the Matrix elements"},
    {"real", 'real', "\t\tvoid real() - Replaces the Matrix with its real part of the complex number"},
    {"resize", 'cret', "\t\tvoid resize(number nrows,number ncols) -  Resizes the matrix"},
    {"rows", 'rows', "\t\tnumber rows() - Returns the number of rows in the Matrix"},
    {"set", '_set', "\t\tvoid set(number row, number col, number value) - Sets the value at position (row,col)"},
    {"size", 'size', "\t\tvoid size(number nrows, number ncols) - Returns the size of the matrix"},
    {"show", '_shw', "\t\tvoid show() - Shows the content as an 2D Image"},
    {"transpose", 'trns', "\tvoid transpose() - Transposes the Matrix"},
    {nullptr, 0, nullptr},
};

// Same layout as the matrix table. A row alone only makes the name known and listed: without a
// case in CallVectorMember or PartMember its code falls to the default branch, which returns with
// an empty result and raises no error.
const ScriptMemberEntry kVectorMembers[] = {
    {"angle", 'angl', "\t\tvoid angle() - Replaces the complex vector with the phase in degrees "},
    {"at", '__at', "\t\tnumber at(number n) - Returns the value at position n, starting at 0"},
    {"conjugate", 'conj', "\tcomplexnumber conjugate() - Replaces the complex vector with its complex conjugate"},
    {"create", 'cret', "\t\tvoid Create(number numElements)"},
    {"imag", 'imag', "\t\tvoid imag() - Replaces the complex vector with its imaginary part of the complex number"},
    {"length", '_len', "\t\tnumber length() - Returns the sqrt of the sum of the squares of the vector"},
    {"modulus", 'modu', "\tvoid modulus() - Replaces the complex vector with the Modulus 'sqrt(x*x+y*y)'of the complex number"},
    {"modsq", 'mdsq', "\t\tvoid modsq() - Replaces the complex vector with the modulus square '(x*x+y*y)' of the complex number"},
    {"phase", 'phas', "\t\tvoid phase() - Replaces the complex vector with the phase in radians 'atan2(y,x)'"},
    {"plot", 'plot', "\t\tvoid plot() - Shows the content as a 1D-graph, equivalent to 'show()'"},
    {"print", 'PRNT', "\t\tvoid print() - Prints out the Vector elements"},
    {"real", 'real', "\t\tvoid real() - Replaces the complex vector with its real part of the complex number"},
    {"resize", 'cret', "\t\tvoid resize(number numElements)"},
    {"set", '_set', "\t\tvoid set(number ndx, number value) - Sets the value at position ndx"},
    {"show", '_shw', "\t\tvoid show() - Shows the content as an Image (1D-graph), equivalent to 'plot()'"},
    {"size", 'size', "\t\tnumber size() - Returns the number of elements in the vector"},
    {"sort", 'sort', "\t\tvoid sort(int sortOrder) - Sorts the vector with in ascending(1) (default) or descending(0) order "},
    {nullptr, 0, nullptr},
};

// The real value each complex element becomes.
enum class TPart { kReal, kImaginary, kModulusSquared, kModulus, kPhase, kDegrees };

// For z = 3 + 4i the parts are 3, 4, 25, 5, about 0.927 radians and about 53.13 degrees.
double PartOf(std::complex<double> z, TPart part)
{
    switch (part) {
    case TPart::kReal: return z.real();
    case TPart::kImaginary: return z.imag();
    case TPart::kModulusSquared: return z.real() * z.real() + z.imag() * z.imag();
    case TPart::kModulus: return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
    case TPart::kPhase: return std::atan2(z.imag(), z.real());
    // The angle passes through a float, which RadiansToDegreesF changes in place, so degrees carry
    // float precision while the other parts stay in double.
    case TPart::kDegrees: {
        float a = float(std::atan2(z.imag(), z.real()));
        RadiansToDegreesF(a);
        return a;
    }
    }
    // Reached only if part holds none of the listed values; it gives the function a result on that
    // path.
    return 0.0;
}

// Serves both dispatchers, so a code listed here acts on matrices and vectors alike. On false,
// part is left unset; callers may read it only after true.
bool PartMember(std::uint32_t code, TPart& part)
{
    switch (code) {
    case 'real': part = TPart::kReal; return true;
    case 'imag': part = TPart::kImaginary; return true;
    case 'mdsq': part = TPart::kModulusSquared; return true;
    case 'modu': part = TPart::kModulus; return true;
    case 'phas': part = TPart::kPhase; return true;
    case 'angl': part = TPart::kDegrees; return true;
    default: return false;
    }
}

// Every imaginary part of interleaved complex values negated.
void Conjugate(double* data, std::int64_t count)
{
    // The count is in complex elements, not doubles: a count of 2 covers four doubles and flips
    // those at 1 and 3.
    for (std::int64_t i = 0; i < count; ++i)
        data[2 * i + 1] = -data[2 * i + 1];
}

// Does not return, which is what lets the dispatchers dereference the row right after their null
// test. The message shows the name in lower case, as the caller has already converted it.
[[noreturn]] void NotAMember(const QByteArray& name, const char* className)
{
    ScriptRuntimeError(QStringLiteral("%1 is not a member function of class %2").arg(QLatin1String(name), QLatin1String(className)));
}

int IndexArgument(const TScriptArguments& args, int i, int size, const char* what)
{
    const int index = ScriptTruncatedArgument(args, i);
    if (index < 0 || index >= size)
        ScriptRuntimeError(QStringLiteral("The %1 index %2 is outside 0 ... %3").arg(QLatin1String(what)).arg(index).arg(size - 1));
    return index;
}

// A size argument of create/resize: whole, from 0 up.
int SizeArgument(const TScriptArguments& args, int i)
{
    // The sign is tested after truncation, so -0.5 counts as 0 and is accepted, while -1 is
    // refused. Upper limits are left to the callers, which know how many elements the sizes make.
    const int n = ScriptTruncatedArgument(args, i);
    if (n < 0)
        ScriptRuntimeError(QStringLiteral("A size must not be negative (it is %1)").arg(n));
    return n;
}

// ---------------------------------------------------------------- matrix

void SetMatrixType(TScriptVariable& variable, const TMatrix& m)
{
    // Keeps the variable's type in step with the matrix it holds; needed wherever a matrix is
    // changed in place in a way that may affect whether it is complex.
    variable.SetType(m.IsComplex() ? kScriptComplexMatrix : kScriptMatrix);
}

} // namespace ScriptMatrixVectorMemberRows

// Runs one member call in fixed steps: lower-case the name, clear the result, find the row, then
// try the six part members before the switch. Members that give no value leave the result cleared.
// The variable must already hold a matrix, because the pointer is dereferenced without a test.
void CallMatrixMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                      TScriptVariable& result)
{
    using namespace ScriptMatrixVectorMemberRows;
    const QByteArray name = member.toLower();
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(kMatrixMembers, name);
    if (!row)
        NotAMember(name, "Matrix");
    TMatrix& m = *variable.Matrix();
    const int n = args.Count();
    TPart part;
    if (PartMember(row->code, part)) {
        // A real matrix is left untouched by all six part members, so imag or phase on it keeps
        // the values as they are.
        if (!m.IsComplex())
            return;
        // The parts go into a separate real matrix because the source is still read as complex
        // during the loop. It takes over the source's storage order.
        TMatrix out(m.Rows(), m.Cols(), m.Order(), false);
        for (int r = 0; r < m.Rows(); ++r)
            for (int c = 0; c < m.Cols(); ++c)
                out.Set(r, c, PartOf(m.At(r, c), part));
        // The temporary flag is read before the new matrix is adopted and written back after, so
        // replacing the contents does not change how the variable is treated. From the adoption
        // on, m must not be used: it refers to the matrix that was replaced.
        const bool temporary = variable.IsTemporary();
        variable.AdoptMatrix(new TMatrix(std::move(out)));
        variable.SetTemporary(temporary);
        return;
    }
    switch (row->code) {
    case '__at': {
        if (n != 2)
            ScriptRuntimeError("number at(number) must be called with an index into the vector");
        const int r = IndexArgument(args, 0, m.Rows(), "row");
        const int c = IndexArgument(args, 1, m.Cols(), "column");
        const std::complex<double> z = m.At(r, c);
        // The matrix decides the result type, not the element: a complex matrix gives a complex
        // number even where the imaginary part is 0. Values are stored as double but reach the
        // script as float.
        if (m.IsComplex())
            result.SetComplex({float(z.real()), float(z.imag())});
        else
            result.SetNumber(float(z.real()));
        return;
    }
    case '_set': {
        if (n != 3)
            ScriptRuntimeError("void set(row,col,value) must be called with an index into the MAtrix and a value");
        const int r = IndexArgument(args, 0, m.Rows(), "row");
        const int c = IndexArgument(args, 1, m.Cols(), "column");
        // A plain number written into a complex matrix gets an imaginary part of 0. A complex
        // value is stored only if the matrix is complex; set does not convert the matrix.
        if (IsScalarType(args[2].Type()))
            m.Set(r, c, GetNumberArgument(args[2]), 0.0);
        else if (args[2].Type() == kScriptComplex && m.IsComplex())
            m.Set(r, c, args[2].ComplexValue().real(), args[2].ComplexValue().imag());
        return;
    }
    case 'cols': result.SetNumber(float(m.Cols())); return;
    case 'rows': result.SetNumber(float(m.Rows())); return;
    case 'size': {
        if (n != 2)
            ScriptRuntimeError("void size(row,col) must be called with 2 arguments to hold the values");
        // Both output variables are looked up before either is written, so a bad second argument
        // raises its error while the first variable still has its old value.
        TScriptVariable& rows = ScriptOutputArgument(args, 0, "size");
        TScriptVariable& cols = ScriptOutputArgument(args, 1, "size");
        // The outputs become plain numbers whatever they held before, so a variable declared as
        // int changes type here.
        ClearVariableToNumber(rows, float(m.Rows()));
        ClearVariableToNumber(cols, float(m.Cols()));
        return;
    }
    case 'cret': {
        if (n != 2)
            ScriptRuntimeError("Create must be called with a size (nrows,ncols) of the Matrix");
        const int rows = SizeArgument(args, 0), cols = SizeArgument(args, 1);
        // The product is formed in double because it can exceed the int range: 50000 by 50000 is
        // 2.5e9. The limit is 268435456 elements, so 16384 by 16384 just passes. The test must
        // come before Resize, so that a refused size leaves the matrix as it was.
        if (double(rows) * cols > double(1 << 28))
            ScriptRuntimeError("Could not allocate object Matrix. Terminating");
        m.Resize(rows, cols);
        SetMatrixType(variable, m);
        return;
    }
    case 'conj':
        // StoredCount is in doubles, two for each complex element, while Conjugate wants elements,
        // hence the halving: 12 stored values are 6 elements. The data test covers a matrix
        // without storage.
        if (m.IsComplex() && m.Data())
            Conjugate(m.Data(), m.StoredCount() / 2);
        return;
    case 'trns': m.Transpose(); return;
    case 'PRNT': m.Print(); return;
    case '_shw': {
        auto* image = new TImage(m);
        image->SetName(variable.NameText());
        ShowOrDelete(image); // without a window nothing owns it
        return;
    }
    default: return;
    }
}

// Follows the same steps as CallMatrixMember, with the same condition that the variable already
// holds its object. The argument count is checked in each case that needs arguments, before the
// first one is read.
void CallVectorMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                      TScriptVariable& result)
{
    using namespace ScriptMatrixVectorMemberRows;
    const QByteArray name = member.toLower();
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(kVectorMembers, name);
    if (!row)
        NotAMember(name, "Vector");
    TDataVector& v = *variable.Vector();
    const int n = args.Count();
    TPart part;
    if (PartMember(row->code, part)) {
        if (!v.IsComplex())
            return;
        // The new vector is real, so it holds one double for each element and can be filled by
        // plain index; At delivers the source element as a complex value.
        TDataVector out(v.Length(), false);
        for (int i = 0; i < v.Length(); ++i)
            out.Data()[i] = PartOf(v.At(i), part);
        // As for matrices, the flag is carried across the adoption, and v must not be used
        // afterwards.
        const bool temporary = variable.IsTemporary();
        variable.AdoptVector(new TDataVector(std::move(out)));
        variable.SetTemporary(temporary);
        return;
    }
    switch (row->code) {
    case '__at': {
        if (n != 1)
            ScriptRuntimeError("number at(number) must be called with an index into the vector");
        const std::complex<double> z = v.At(IndexArgument(args, 0, v.Length(), "vector"));
        if (v.IsComplex())
            result.SetComplex({float(z.real()), float(z.imag())});
        else
            result.SetNumber(float(z.real()));
        return;
    }
    case '_set': {
        if (n != 2)
            ScriptRuntimeError("void set(ndx,value) must be called with an index into the vector and a value");
        const int i = IndexArgument(args, 0, v.Length(), "vector");
        // Writes go straight into the storage, so the layout matters: in a complex vector element
        // 3 occupies doubles 6 and 7, in a real one just double 3. The index check above is the
        // only bounds check.
        double* d = v.Data();
        if (IsScalarType(args[1].Type())) {
            const double x = GetNumberArgument(args[1]);
            if (v.IsComplex()) {
                d[2 * i] = x;
                d[2 * i + 1] = 0.0;
            } else {
                d[i] = x;
            }
        } else if (args[1].Type() == kScriptComplex && v.IsComplex()) {
            d[2 * i] = args[1].ComplexValue().real();
            d[2 * i + 1] = args[1].ComplexValue().imag();
        }
        return;
    }
    // Size counts elements, while the length below is the norm: a vector of 3 and 4 has size 2 and
    // length 5.
    case 'size': result.SetNumber(float(v.Length())); return;
    // Over every stored value, both parts of complex elements.
    case '_len': result.SetNumber(float(v.Norm())); return;
    case 'cret': {
        if (n != 1)
            ScriptRuntimeError("Create must be called with a size of the vector");
        const int length = SizeArgument(args, 0);
        // The limit counts elements, not doubles, and is itself allowed: 268435456 passes, one
        // more is refused.
        if (length > (1 << 28))
            ScriptRuntimeError("Could not allocate object Vector. Terminating");
        v.Resize(length);
        // A complex vector stays complex, also from an empty one.
        if (variable.Type() == kScriptComplexVector && !v.IsComplex())
            v.MakeComplex();
        return;
    }
    case 'conj':
        // Length is already in elements, so it is not halved as the matrix's stored count is.
        if (v.IsComplex() && v.Data())
            Conjugate(v.Data(), v.Length());
        return;
    case 'sort': {
        // Descending needs exactly one numeric argument equal to 0. A call without arguments, with
        // 1, or with 0.5 sorts ascending. Sort takes true for ascending, hence the negation.
        const bool descending = n == 1 && IsScalarType(args[0].Type()) && GetNumberArgument(args[0]) == 0.0f;
        v.Sort(!descending);
        return;
    }
    case 'PRNT': v.Print(); return;
    case '_shw': {
        auto* image = new TImage(v);
        image->SetName(variable.NameText());
        ShowOrDelete(image); // without a window nothing owns it
        return;
    }
    default: return; // plot: no behaviour
    }
}

// The tables are const arrays at namespace scope and so private to this source file;
// ScriptMembers.cpp reaches them through these two functions.
const ScriptMemberEntry* MatrixMemberTable() { return ScriptMatrixVectorMemberRows::kMatrixMembers; }
const ScriptMemberEntry* VectorMemberTable() { return ScriptMatrixVectorMemberRows::kVectorMembers; }

// Writes the heading and then one line for each row, in table order.
void ListMatrixMembers()
{
    ListScriptMembers(ScriptMatrixVectorMemberRows::kMatrixMembers, "Available Matrix Member Functions:\n\n");
}
void ListVectorMembers()
{
    ListScriptMembers(ScriptMatrixVectorMemberRows::kVectorMembers, "Available Vector Member Functions:\n\n");
}
