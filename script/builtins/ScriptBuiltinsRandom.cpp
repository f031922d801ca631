// Random numbers, displacements and noise images. Displacements and Gaussian
// draws go into the variables the call names; random images and volumes are
// seeded from the clock once per run, so two made in the same second differ.
#include "core/numerics/Random.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <cmath>

namespace ScriptBuiltinsRandomRows {

// The variables named by arguments first..last, all checked before any is
// written so a refused call leaves them as they were.
template <int N> void OutputVariables(const TScriptArguments& args, int first, const char* name, TScriptVariable* (&out)[N])
{
    for (int k = 0; k < N; ++k) {
        out[k] = args.Variable(first + k);
        if (!out[k])
            BuiltinError(QStringLiteral("%1: argument %2 must be a variable to receive the value")
                             .arg(QLatin1String(name))
                             .arg(first + k + 1));
    }
}

int Ran1Builtin(TScriptBuiltinCall& call)
{
    call.Arguments(1);
    return BuiltinReturnNumber(Ran1());
}

// A normal deviate of standard deviation sigma (as the help promises).
int Ran1Gaussian(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 2)
        BuiltinError(QStringLiteral("Wrong Number of arguments to ran1Gaussian (number sigma, number x)"));
    const float sigma = BuiltinNumber(args, 0);
    TScriptVariable* out[1];
    OutputVariables(args, 1, "ran1Gaussian", out);
    out[0]->SetNumber(float(NormalDeviate(0.0, sigma)));
    return 1;
}

int Displacement2D(TScriptBuiltinCall& call, bool gaussian)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 3)
        BuiltinError(
            QStringLiteral("Wrong Number of arguments to random2ddisplacement / ran2 (number sigma, number dx, number dy)"));
    const float size = BuiltinNumber(args, 0);
    TScriptVariable* out[2];
    OutputVariables(args, 1, gaussian ? "ran2Gaussian" : "ran2", out);
    float dx = 0.0f, dy = 0.0f;
    if (gaussian) {
        RandomGaussian2D(size, &dx, &dy);
    } else {
        double x = 0.0, y = 0.0;
        RandomDisplacement2D(double(size), &x, &y);
        dx = float(x);
        dy = float(y);
    }
    out[0]->SetNumber(dx);
    out[1]->SetNumber(dy);
    return 1;
}

int Displacement3D(TScriptBuiltinCall& call, bool gaussian)
{
    TScriptArguments& args = call.Arguments(4);
    if (args.Count() != 4)
        BuiltinError(QStringLiteral(
            "Wrong Number of arguments to randomddisplacement/ran3 (number sigma, number dx, number dy, number dz)"));
    const double size = BuiltinNumber(args, 0);
    TScriptVariable* out[3];
    OutputVariables(args, 1, gaussian ? "ran3Gaussian" : "ran3", out);
    double d[3] = {};
    if (gaussian)
        RandomGaussian3D(size, &d[0], &d[1], &d[2]);
    else
        RandomDisplacement3D(size, &d[0], &d[1], &d[2]);
    for (int k = 0; k < 3; ++k)
        out[k]->SetNumber(float(d[k]));
    return 1;
}

int Ran2(TScriptBuiltinCall& c) { return Displacement2D(c, false); }
int Ran2Gaussian(TScriptBuiltinCall& c) { return Displacement2D(c, true); }
int Ran3(TScriptBuiltinCall& c) { return Displacement3D(c, false); }
int Ran3Gaussian(TScriptBuiltinCall& c) { return Displacement3D(c, true); }

int Poisson(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "number Poisson(number sigma)");
    if (!IsScalarType(args[0].Type()))
        BuiltinError(QStringLiteral("Wrong type of argument to number Poisson(number sigma)"));
    const float mean = GetNumberArgument(args[0]);
    // The draw is an int: a mean beyond its range (or infinite) has no answer.
    if (mean >= 2147483647.0f)
        BuiltinError(QStringLiteral("Poisson: the mean must be below 2147483647"));
    return BuiltinReturnInt(PoissonDeviate(mean));
}

// The first random image or volume of a run seeds the generator.
void SeedOncePerRun(TScriptBuiltinCall& call)
{
    if (call.State().fRandomImagesSeeded)
        return;
    SeedRandomGenerators();
    call.State().fRandomImagesSeeded = true;
}

// Uniform values in storage order; complex data draw the real part first.
void FillUniform(float* data, std::int64_t values, float amplitude)
{
    for (std::int64_t i = 0; i < values; ++i)
        data[i] = float(UniformRandom(amplitude));
}

int RandomImage(TScriptBuiltinCall& call, int width, int height, bool complex, float amplitude)
{
    BuiltinCheckImageSize(call, width, height, "random");
    SeedOncePerRun(call);
    auto* image = new TImage(width, height, complex ? kPixelComplex32 : kPixelFloat32);
    FillUniform(image->GetData(), image->PixelCount() * (complex ? 2 : 1), amplitude);
    BuiltinImageChanged(*image);
    return BuiltinReturnImage(image);
}

int RandomVolume(TScriptBuiltinCall& call, int nx, int ny, int nz, bool complex, float amplitude)
{
    BuiltinCheckImageSize(call, nx, ny, "random", nz);
    SeedOncePerRun(call);
    auto* volume = new TImage3D(nx, ny, nz, nullptr, complex ? kPixelComplex32 : kPixelFloat32, 90.0f, false);
    TArray3D* data = volume->GetData();
    FillUniform(data->Data(), std::int64_t(nx) * ny * nz * (complex ? 2 : 1), amplitude);
    volume->ResetSectionImage();
    return BuiltinReturnVolume(volume);
}

// random(): a number, complex number, image or volume as the assignment target
// asks; random(w, h) an image, random(w, h, d) a volume, complex when the
// target is complex.
int Random(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    TScriptInterpreterState& state = call.State();
    const TScriptVariable* target = state.fTargetVariable;
    const int targetType = target ? target->Type() : kScriptUntyped;
    const bool complex = targetType == kScriptComplex || targetType == kScriptComplexImage
                      || targetType == kScriptComplexImage3D;
    auto size = [&](int i, const char* what) {
        return BuiltinIntInRange(args, i, 1, 1 << 30, "random", what);
    };
    if (args.Count() == 2)
        return RandomImage(call, size(0, "the width"), size(1, "the height"), complex, 1.0f);
    if (args.Count() == 3)
        return RandomVolume(call, size(0, "the width"), size(1, "the height"), size(2, "the depth"), complex, 1.0f);
    const float amplitude = args.Count() == 1 ? BuiltinNumber(args, 0) : 1.0f;
    if (IsImageType(targetType) || IsVolumeType(targetType)) {
        const bool volume = IsVolumeType(targetType);
        if (state.fTargetWidth <= 0 || state.fTargetHeight <= 0 || (volume && state.fTargetDepth <= 0))
            BuiltinError(QStringLiteral("Unknown Image Dimensions"));
        if (volume)
            return RandomVolume(call, state.fTargetWidth, state.fTargetHeight, state.fTargetDepth, complex, amplitude);
        return RandomImage(call, state.fTargetWidth, state.fTargetHeight, complex, amplitude);
    }
    if (targetType == kScriptComplex) {
        const float re = float(UniformRandom(amplitude));
        return BuiltinReturnComplex({re, float(UniformRandom(amplitude))});
    }
    // No target, a number, or an int: a number.
    return BuiltinReturnNumber(UniformRandom(amplitude));
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"ran1", Ran1Builtin}, {"ran1gaussian", Ran1Gaussian}, {"ran2", Ran2},     {"ran2gaussian", Ran2Gaussian},
    {"ran3", Ran3},        {"ran3gaussian", Ran3Gaussian}, {"poisson", Poisson}, {"random", Random},
};

} // namespace ScriptBuiltinsRandomRows

ScriptBuiltinFamily ScriptBuiltinsRandom() { return ScriptBuiltinsRandomRows::kRows; }
