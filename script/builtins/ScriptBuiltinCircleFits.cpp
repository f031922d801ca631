// Circle fits to point sets a script keeps in complex images (one point per
// pixel: x the real part, y the imaginary part).
#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/CircleFit.h"
#include "script/builtins/ScriptBuiltinCircleFits.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"

#include <cmath>

namespace ScriptBuiltinCircleFitsRows {

// Checks in a fixed order, since each test relies on the one before: the argument's type, then
// that an image with an array stands behind it, then that its pixels are complex. FitRow reads the
// array as pairs of floats, so a real image must not get past here.
const TImage* PointsImage(const TScriptArguments& args, const char* function)
{
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(ScriptArgumentName(args, 0), QLatin1String(function)));
    const TImage* image = args[0].Image();
    if (!image || !image->GetArray())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ScriptArgumentName(args, 0)));
    if (!image->IsComplex())
        BuiltinError(QStringLiteral("The Image %1 is not complex").arg(ScriptArgumentName(args, 0)));
    return image;
}

// One fitted circle with its misfit. The measure is summed in double and grows with the fourth
// power of lengths, so it is not a mean distance in pixels.
struct Circle {
    float x0 = 0, y0 = 0, r0 = 0;
    double measure = 0; // sum of ((x - x0)^2 + (y - y0)^2 - r0^2)^2
};

// Row `row` of the points fitted from the algebraic start. Fewer than three
// points, or points on one line, determine no circle: a script error rather
// than whatever numbers the iteration left.
Circle FitRow(const TImage& points, int row, int iterations, float gamma, const char* function)
{
    const int n = points.Width();
    // A complex pixel takes two floats, hence the factor 2: with 5 points per row, row 2 starts at
    // float 20.
    const float* d = points.GetArray()->Data() + 2 * std::size_t(row) * std::size_t(n);
    // The fit gets the coordinates as two separate rows, x first and then y. For n = 3 the x
    // values fill elements 0 to 2 and the y values 3 to 5.
    TArray xy(n, 2, TArray::kReal);
    for (int k = 0; k < n; ++k) {
        xy.Data()[k] = d[2 * k];
        xy.Data()[n + k] = d[2 * k + 1];
    }
    Circle c;
    QString message;
    if (!FitCircleToPoints(&xy, &c.x0, &c.y0, &c.r0, iterations, gamma, false, 0.00001f, kCircleStartAlgebraic, nullptr,
                           &message))
        BuiltinError(QStringLiteral("%1: %2").arg(QLatin1String(function), message));
    // The misfit is computed here from the original points and the final circle. A point at
    // distance 3 from the centre of a circle of radius 2 gives e = 9 - 4 = 5 and adds 25.
    for (int k = 0; k < n; ++k) {
        const double e = double(d[2 * k] - c.x0) * (d[2 * k] - c.x0) + double(d[2 * k + 1] - c.y0) * (d[2 * k + 1] - c.y0)
                       - double(c.r0) * c.r0;
        c.measure += e * e;
    }
    return c;
}

int Iterations(const TScriptArguments& args, int i, const char* function)
{
    return i < args.Count() ? BuiltinIntInRange(args, i, 1, 1000000, function, "niter") : 100;
}

constexpr float kDefaultGamma = 0.0001f;

// The step factor: the last argument, read only when all are given.
float Gamma(const TScriptArguments& args, int i, const char* function)
{
    // For FitCircle i is 5, so gamma is read only with six arguments; with five, the fifth is
    // niter and gamma keeps its default.
    return i + 1 == args.Count() ? float(BuiltinFiniteNumber(args, i, function, "gamma")) : kDefaultGamma;
}

} // namespace ScriptBuiltinCircleFitsRows

int ScriptFitCircle(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 4, 6,
        "'FitCircle(compleximage dataxy, number &x0, number &y0, number &r0 [ number niter=100 , number gamma = 0.0001])'");
    const TImage* points = ScriptBuiltinCircleFitsRows::PointsImage(args, "FitCircle");
    TScriptVariable* out[3];
    // The outputs are script arguments 2 to 4, so index i is reported as i + 2. They are resolved
    // before the fit because a computed value has no variable to write to.
    for (int i = 0; i < 3; ++i) {
        out[i] = args.Variable(i + 1);
        if (!out[i])
            BuiltinError(QStringLiteral("FitCircle: argument %1 must be a variable").arg(i + 2));
    }
    const float gamma = ScriptBuiltinCircleFitsRows::Gamma(args, 5, "FitCircle");
    // Only row 0 is fitted; further rows of the image are ignored here, while FitCircles takes one
    // circle from each row.
    const ScriptBuiltinCircleFitsRows::Circle c = ScriptBuiltinCircleFitsRows::FitRow(
        *points, 0, ScriptBuiltinCircleFitsRows::Iterations(args, 4, "FitCircle"), gamma, "FitCircle");
    // Written only after the fit has succeeded, so a failed fit leaves the script's three
    // variables as they were.
    out[0]->SetNumber(c.x0);
    out[1]->SetNumber(c.y0);
    out[2]->SetNumber(c.r0);
    return BuiltinReturnNumber(c.measure);
}

int ScriptFitCircles(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 1, 4,
        "'FitCircles(compleximage dataxy[,image result , number niter=100 , number gamma = 0.0001])'");
    const TImage* points = ScriptBuiltinCircleFitsRows::PointsImage(args, "FitCircles");
    ClearScriptVariable(ScriptResult());
    const int rows = points->Height();
    // Without a result image each circle is logged as soon as it is fitted, so the lines of
    // earlier rows remain in the log when a later row stops the script.
    if (args.Count() == 1) {
        ShowLog();
        for (int j = 0; j < rows; ++j) {
            const ScriptBuiltinCircleFitsRows::Circle c = ScriptBuiltinCircleFitsRows::FitRow(*points, j, 100, ScriptBuiltinCircleFitsRows::kDefaultGamma, "FitCircles");
            AppendToLog(QString::asprintf("Circle Number %d : x0 = %f , y0 = %f , r0 = %f; ChiSq = %f  \n", j + 1, c.x0,
                                          c.y0, c.r0, c.measure));
        }
        return 0;
    }
    TScriptVariable* target = args.Variable(1);
    if (!target || target->Type() != kScriptImage)
        BuiltinError(QStringLiteral("Second argument %1 to FitCircles is not an image").arg(ScriptArgumentName(args, 1)));
    const float gamma = ScriptBuiltinCircleFitsRows::Gamma(args, 3, "FitCircles");
    const int iterations = ScriptBuiltinCircleFitsRows::Iterations(args, 2, "FitCircles");
    // All rows are fitted before the target is touched. A row that fails leaves the old result
    // intact, and the points are no longer needed when the target's image is replaced, even if
    // both arguments name the same variable.
    std::vector<ScriptBuiltinCircleFitsRows::Circle> circles;
    for (int j = 0; j < rows; ++j)
        circles.push_back(ScriptBuiltinCircleFitsRows::FitRow(*points, j, iterations, gamma, "FitCircles"));
    TImage* result = target->Image();
    // A result image of another shape, or one a window shows, is replaced by
    // a new one; the shown image stays with its window.
    if (!result || result->Width() != 4 || result->Height() != rows || result->IsComplex() || result->IsShown()) {
        result = new TImage(4, rows, kPixelFloat32, nullptr, 90.0f);
        target->AdoptImage(result);
    }
    // Row j of the result belongs to row j of the points, with x0, y0, r0 and the misfit in
    // columns 0 to 3.
    for (int j = 0; j < rows; ++j) {
        result->SetPixel(0, j, circles[std::size_t(j)].x0);
        result->SetPixel(1, j, circles[std::size_t(j)].y0);
        result->SetPixel(2, j, circles[std::size_t(j)].r0);
        result->SetPixel(3, j, float(circles[std::size_t(j)].measure));
    }
    BuiltinImageChanged(*result);
    return 0;
}
