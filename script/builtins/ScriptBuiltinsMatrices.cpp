// Matrices: creation, determinant, inverse, product, transpose, printing and
// the least-squares solution of A x = b. An image is read as the matrix of its
// pixels. Determinant and inverse are those of core/numerics/Matrix.h (LU of
// the matrix with its rows and columns scaled to unit size); what they cannot
// do (a matrix that is not square, an output of another size, a singular
// matrix) they report in an alert, and the script goes on: the determinant
// is then 0, the inverse a copy of the input or the output left as it was.
#include "core/numerics/Matrix.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>
#include <memory>
#include <vector>

namespace ScriptBuiltinsMatricesRows {

// Matrices above this many elements are refused (the argument of a script).
constexpr double kMaxMatrixElements = 1 << 24;

// A copy of a matrix argument, or of an image's pixels; null for other types.
std::unique_ptr<TMatrix> MatrixOf(const TScriptVariable& v)
{
    if (v.Type() == kScriptMatrix || v.Type() == kScriptComplexMatrix) {
        const TMatrix* m = v.Matrix();
        if (!m || !m->IsDefined())
            return nullptr;
        return std::make_unique<TMatrix>(*m);
    }
    if (IsImageType(v.Type())) {
        const TImage* image = v.Image();
        if (!image || !image->HasPixels())
            return nullptr;
        return std::make_unique<TMatrix>(
            TMatrix::FromPixels(image->Width(), image->Height(), image->IsComplex(), image->GetData()));
    }
    return nullptr;
}

std::unique_ptr<TMatrix> RequireMatrix(const TScriptVariable& v, const char* message)
{
    std::unique_ptr<TMatrix> m = MatrixOf(v);
    if (!m)
        BuiltinError(QLatin1String(message));
    return m;
}

// The output variable of the void forms: a named variable holding a matrix.
TScriptVariable& OutputMatrix(const TScriptArguments& args, int i, const char* message)
{
    TScriptVariable* out = args.Variable(i);
    if (!out || (out->Type() != kScriptMatrix && out->Type() != kScriptComplexMatrix))
        BuiltinError(QLatin1String(message));
    return *out;
}

int CreateMatrix(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to Matrix(int rows, int cols)"));
    if (!IsScalarType(args[0].Type()) || !IsScalarType(args[1].Type()))
        BuiltinError(QStringLiteral("The dimensions must be numbers"));
    const double rows = std::trunc(double(GetNumberArgument(args[0])));
    const double cols = std::trunc(double(GetNumberArgument(args[1])));
    const int order = args.Count() == 3 ? BuiltinIntInRange(args, 2, 0, 1, "createMatrix", "the ordering") : 0;
    if (!(rows >= 1 && cols >= 1 && rows * cols <= kMaxMatrixElements))
        BuiltinError(QStringLiteral("createMatrix: the dimensions must be at least 1 and hold at most %1 elements")
                         .arg(kMaxMatrixElements));
    ScriptResult().AdoptMatrix(new TMatrix(int(rows), int(cols), order, false));
    return 1;
}

int Determinant(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("The argument to MatrixDeterminant(Matrix inMatrix) is not a Matrix"));
    const auto m = RequireMatrix(args[0], "Argument is not a Matrix or an Image");
    return BuiltinReturnNumber(ComputeDeterminant(*m));
}

int InvertMatrix(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 1, 2,
        "InvertMatrix(Matrix inMatrix, Matrix outMatrix) or MatrixInvert(Matrix inMatrix, Matrix outMatrix)");
    if (args.Count() == 1) {
        const auto m = RequireMatrix(args[0], "Argument is not a Matrix or an Image");
        ScriptResult().AdoptMatrix(new TMatrix(ScriptBuiltinMatrixInverse(*m)));
        return 1;
    }
    const auto m = RequireMatrix(args[0], "Argument 1 is not a Matrix or an Image");
    TScriptVariable& out = OutputMatrix(args, 1, "Argument 2 is not a Matrix");
    // A declared matrix without elements takes the input's size, as an
    // assignment would; one of another size gets the alert.
    const TMatrix* held = out.Matrix();
    TMatrix inverse = held && held->IsDefined() ? TMatrix(*held) : TMatrix(m->Rows(), m->Cols(), m->Order(), false);
    if (ComputeInverse(*m, inverse))
        out.AdoptMatrix(new TMatrix(std::move(inverse)));
    return 0;
}

// The product of two square matrices of the same size.
TMatrix Product(const TMatrix& a, const TMatrix& b)
{
    if (a.Rows() != b.Rows())
        BuiltinError(QStringLiteral("Matricies have different number of rows"));
    if (a.Cols() != b.Cols())
        BuiltinError(QStringLiteral("Matricies have different number of columns"));
    return MatrixProduct(a, b);
}

int MatrixMultiply(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 2, 3, "MatrixMultiply(Matrix,Matrix,Matrix) or MatrixMultiply(Matrix,Matrix)");
    const auto a = RequireMatrix(args[0], "Argument 1 to MatrixMultiply is not a Matrix or an Image");
    const auto b = RequireMatrix(args[1], "Argument 2 to MatrixMultiply is not a Matrix or an Image");
    TMatrix p = Product(*a, *b);
    if (args.Count() == 3) {
        // Assigned as the script assigns matrices: an empty output takes the
        // product's size, one of another size ends the script.
        TScriptVariable& out = OutputMatrix(args, 2, "Argument 3 to MatrixMultiply is not a Matrix");
        TMatrix result = out.Matrix() ? TMatrix(*out.Matrix()) : TMatrix();
        result = p;
        out.AdoptMatrix(new TMatrix(std::move(result)));
        return 0;
    }
    ScriptResult().AdoptMatrix(new TMatrix(std::move(p)));
    return 1;
}

int MatrixPrint(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("The argument to MatrixDeterminant(Matrix inMatrix) is not a Matrix"));
    if (args[0].Type() != kScriptMatrix && args[0].Type() != kScriptComplexMatrix)
        BuiltinError(QStringLiteral("Argument is not a Matrix"));
    if (const TMatrix* m = args[0].Matrix())
        m->Print();
    else
        TMatrix().Print();
    return 0;
}

int MatrixTranspose(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 1, 2,
        "InvertMatrix(Matrix inMatrix, Matrix outMatrix) or MatrixInvert(Matrix inMatrix, Matrix outMatrix)");
    if (args.Count() == 1) {
        const auto m = RequireMatrix(args[0], "Argument is not a Matrix or an Image");
        ScriptResult().AdoptMatrix(new TMatrix(m->Transposed()));
        return 1;
    }
    const auto m = RequireMatrix(args[0], "Argument 1 is not a Matrix or an Image");
    TScriptVariable& out = OutputMatrix(args, 1, "Argument 2 is not a Matrix or an Image");
    // A matrix held there is first given the input (same size only), then turned.
    if (const TMatrix* held = out.Matrix(); held && held->IsDefined()
                                            && (held->Rows() != m->Rows() || held->Cols() != m->Cols()))
        BuiltinError(QStringLiteral("Attempting to Equate Two Matricies of unequal Size"));
    out.AdoptMatrix(new TMatrix(m->Transposed()));
    return 0;
}

int SolveAxEqualB(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to Matrix(int rows, int cols)"));
    const int ta = args[0].Type(), tb = args[1].Type();
    if ((ta != kScriptMatrix && ta != kScriptComplexMatrix) || (tb != kScriptVector && tb != kScriptComplexVector))
        BuiltinError(QStringLiteral("The dimensions must be numbers"));
    const TMatrix* a = args[0].Matrix();
    const TDataVector* b = args[1].Vector();
    if (!a || !a->IsDefined())
        BuiltinError(QStringLiteral("The Matrix A does not exist"));
    if (!b || b->Length() <= 0)
        BuiltinError(QStringLiteral("The Vector b does not exist"));
    if (a->IsComplex() || b->IsComplex())
        BuiltinError(QStringLiteral("SolveAXequalB: the matrix and the vector must be real"));
    if (b->Length() != a->Rows())
        BuiltinError(QStringLiteral("SolveAXequalB: the vector has %1 entries, the matrix %2 rows")
                         .arg(b->Length())
                         .arg(a->Rows()));
    auto* x = new TDataVector(a->Cols(), false);
    a->SolveLeastSquares(x->Data(), b->Data());
    ScriptResult().AdoptVector(x);
    return 1;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"creatematrix", CreateMatrix},     {"determinant", Determinant},   {"invertmatrix", InvertMatrix},
    {"matrixmultiply", MatrixMultiply}, {"matrixprint", MatrixPrint},   {"matrixtranspose", MatrixTranspose},
    {"solveaxequalb", SolveAxEqualB},
};

} // namespace ScriptBuiltinsMatricesRows

ScriptBuiltinFamily ScriptBuiltinsMatrices() { return ScriptBuiltinsMatricesRows::kRows; }

TMatrix ScriptBuiltinMatrixInverse(const TMatrix& m)
{
    TMatrix inverse(m);
    ComputeInverse(m, inverse);
    return inverse;
}
