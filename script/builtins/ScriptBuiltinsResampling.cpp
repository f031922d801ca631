// Resampling, counting images, ramps and backgrounds, rotational averages,
// detector defects and log-polar maps.
#include "core/numerics/NumericHelpers.h"
#include "image/ForwardWarp.h"
#include "image/RadialProfile.h"
#include "image/SparseImage.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/BackgroundPlaneFit.h"
#include "peaks/PeakLocation.h"
#include "core/Rounding.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ScriptBuiltinsResamplingRows {

// The image a built-in changes in place: the variable's own, or the value.
TImage& OwnImage(const TScriptArguments& args, const char* function)
{
    TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(BuiltinArgumentName(args, 0), QLatin1String(function)));
    TImage* image = record.Image();
    // A variable of image type can still hold no image or an image without pixels, so both cases
    // are refused before the dereference below. That dereference relies on BuiltinError not
    // returning.
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    return *image;
}

// A height of 1 is how this code recognises a 1D image; ProfileImage builds its profiles in that
// shape. Images one pixel wide pass this check, so callers that need a minimum width must test it
// themselves.
void RefuseRow(const TImage& image, const char* function)
{
    if (image.Height() == 1)
        BuiltinError(QStringLiteral("%1 is not implemented on a 1D image").arg(QLatin1String(function)));
}

int OverSample(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "OverSample(image, number factor)");
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("Argument %1 to Oversample is not an image").arg(BuiltinArgumentName(args, 0)));
    const TImage* source = BuiltinImage(args, 0, "Oversample");
    // The fraction is cut off before the range test, so 2.9 oversamples by 2 and 0.9 becomes 0 and
    // is refused.
    const double factor = std::trunc(double(BuiltinFiniteNumber(args, 1, "Oversample", "factor")));
    if (factor < 1)
        BuiltinError(QStringLiteral("Oversample: the factor must be at least 1"));
    // The size is computed in double, so a huge factor is caught here before int(factor) is formed
    // below. A side of one pixel is counted as staying 1: a 512 x 1 image with factor 2 is checked
    // as 1024 x 1.
    BuiltinCheckImageSize(call, source->Width() < 2 ? 1 : source->Width() * factor,
                          source->Height() < 2 ? 1 : source->Height() * factor, "Oversample");
    // The work is done on a copy, so the script's image keeps its size. The unique_ptr frees the
    // copy if an error leaves the function before release() hands it on.
    auto copy = std::make_unique<TImage>(*source);
    copy->Oversample(int(factor));
    return BuiltinReturnNewImage(copy.release(), "Oversample");
}

int AdjustSampling(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() != 2)
        BuiltinError(QStringLiteral(
            "Wrong number of arguments to 'AdjustSampling(image,number)' or 'AdjustSampling(image3d,number)'"));
    TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    const float sampling = BuiltinFiniteNumber(args, 1, "AdjustSampling", "sampling");
    // The sampling is a divisor in the size checks below, so zero and negative values have to be
    // stopped first.
    if (!(sampling > 0))
        BuiltinError(QStringLiteral("AdjustSampling: the sampling must be above 0"));
    // Volumes are handled completely in this branch and return here; the code after it can assume
    // a 2D image.
    if (IsVolumeType(record.Type())) {
        TImage3D* volume = record.Image3D();
        if (!volume || !volume->GetData())
            BuiltinError(QStringLiteral("The Image3D %1 does not exist").arg(BuiltinArgumentName(args, 0)));
        // The new size is the physical extent divided by the sampling, rounded up on each axis: an
        // extent of 100 at sampling 3 needs 34 samples. The check comes before the volume is
        // touched, so a refused size leaves it as it was.
        BuiltinCheckImageSize(call, std::ceil(volume->PhysicalX() / sampling), std::ceil(volume->PhysicalY() / sampling),
                              "AdjustSampling", std::ceil(volume->PhysicalZ() / sampling));
        volume->AdjustSampling(sampling);
        return 0;
    }
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument %1 to AdjustSampling is not of type Image or Image3D").arg(BuiltinArgumentName(args, 0)));
    TImage& image = OwnImage(args, "AdjustSampling");
    // Here the extent is pixels times scale: 200 pixels at scale 1.5 span 300 units, which at
    // sampling 2 gives 150 pixels. The cast to double keeps the product from being formed in
    // float.
    BuiltinCheckImageSize(call, std::ceil(image.Width() * double(image.XScale()) / sampling),
                          std::ceil(image.Height() * double(image.YScale()) / sampling), "AdjustSampling");
    QString why;
    // The image is changed in place and can refuse. The reason is optional, so the colon is added
    // only when there is text to follow it.
    if (!image.AdjustSampling(sampling, &why))
        BuiltinError(QStringLiteral("AdjustSampling: the image could not be resampled") +
                     (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    BuiltinImageChanged(image);
    return 0;
}

int BinImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() != 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to BinImage(int n)"));
    const TImage* image = BuiltinImage(args, 0, "BinImage");
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("BinImage is not implemented on a 1D image"));
    // The shorter side is the upper limit, because a larger bin would not fit into the image even
    // once: a 512 x 256 image accepts n from 1 to 256. The result is a new image and the argument
    // is left alone.
    const int n = BuiltinIntInRange(args, 1, 1, std::min(image->Width(), image->Height()), "BinImage", "n");
    return BuiltinReturnNewImage(image->Bin(n), "BinImage");
}

// There are two forms, told apart by the type of the second argument. With an image there, the
// counts are the third argument and that image is updated in place; with a number there, it is the
// count itself, an optional third argument is the mean weight, and a new image is returned.
int SparseImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    const char* usage = "Wrong Number of arguments to sparseImage (image probability, number counts)";
    if (args.Count() < 2)
        BuiltinError(QLatin1String(usage));
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("Argument %1 to sparseImage is not an image").arg(BuiltinArgumentName(args, 0)));
    const TImage* probability = BuiltinImage(args, 0, "sparseImage");
    // One NaN or infinite pixel would turn the mean, and so every weight, into
    // nothing: an image of zeros that looks like a result.
    const TArray& values = *probability->GetArray();
    // FloatCount is used rather than width times height, so the test runs over every float the
    // array reports.
    if (!std::all_of(values.Data(), values.Data() + values.FloatCount(), [](float v) { return std::isfinite(v); }))
        BuiltinError(QStringLiteral("sparseImage: the probability image holds values that are not finite numbers"));
    if (IsImageType(BuiltinArgumentType(args, 1))) {
        // The usage check at the top lets two arguments through, which is enough for the number
        // form only; this form needs the counts as well.
        if (args.Count() < 3)
            BuiltinError(QLatin1String(usage));
        TScriptVariable& record = BuiltinArgumentRecord(args, 1);
        TImage* target = record.Image();
        if (!target || !target->HasPixels())
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 1)));
        // The upper limit of 1 << 30 (1073741824) keeps the count well inside the range of int.
        // Zero is accepted.
        const int counts = BuiltinIntInRange(args, 2, 0, 1 << 30, "sparseImage", "counts");
        if (!target || target->IsComplex() || target->Width() != probability->Width()
            || target->Height() != probability->Height())
            BuiltinError(QStringLiteral("sparseImage: the target must be a real image of the probability image's size"));
        // This form has no weight argument and uses 100, the same value the other form takes when
        // its third argument is left out.
        updateSparseImage(*probability, *target, counts, 100.0);
        BuiltinImageChanged(*target);
        return BuiltinReturnNumber(0);
    }
    // Counts come as a number; a second argument of any other type does nothing.
    if (args[1].Type() != kScriptNumber)
        return 0;
    const int counts = BuiltinIntInRange(args, 1, 0, 1 << 30, "sparseImage", "counts");
    const double weight = args.Count() > 2 ? BuiltinFiniteNumber(args, 2, "sparseImage", "mean weight") : 100.0;
    if (!(weight > 0))
        BuiltinError(QStringLiteral("sparseImage: the mean weight must be above 0"));
    TImage* sparse = CreateSparseImage(*probability, counts, weight);
    // A null result is passed on as an image value without an image instead of raising an error.
    if (!sparse)
        return BuiltinReturnImage(nullptr);
    return BuiltinReturnNewImage(sparse, "sparseImage");
}

// Fitting radius from the radius argument (-1: three quarters of the half size).
double FittingRadius(const TImage& image, float radius)
{
    // Both halves are integer divisions, so a 101 x 64 image gives min(50, 32) = 32.
    const float m = float(std::min(image.Width() / 2, image.Height() / 2));
    // Comparing floats for equality is sound here: -1 is exactly representable, and it is the very
    // value RadiusArgument returns for a missing argument.
    if (radius == -1.0f)
        return RoundToInt(0.75 * m);
    // Twice the value, fractions kept. A negative value keeps its sign: its
    // square still leaves out a disc.
    const double r = 2.0 * radius;
    // For a 40 x 40 image m is 20. Radius -1 gives 15, radius 8 gives 16, and radius 15 would give
    // 30, which is beyond m and is therefore replaced by 18, so that pixels outside the disc
    // remain to fit.
    return r > m ? RoundToInt(0.9 * m) : r;
}

// value outside a centred disc of the radius, inside it 0; ringValue for
// radii up to ringWidth past it (ringWidth 0: no ring).
TArray DiscMask(const TImage& image, double radius, float ringWidth, float ringValue, float outside)
{
    // The mask has the image's size but never reads its pixels, so a mask built before the image
    // is changed stays valid afterwards.
    const int w = image.Width(), h = image.Height();
    TArray mask(w, h, TArray::kReal);
    float* m = mask.Data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The centre is pixel (w / 2, h / 2) with integer division, column 2 for a width of 5.
            // The squares are formed in 64 bits so that large images cannot overflow them.
            const long long dx = x - w / 2, dy = y - h / 2;
            const long long d2 = dx * dx + dy * dy;
            const double rho = std::sqrt(double(d2));
            // Comparing squares is what lets a negative radius act like its positive value. The
            // disc edge itself counts as outside, and radius 0 leaves no disc at all: even the
            // centre pixel gets the outside value.
            float v = double(d2) >= radius * radius ? outside : 0.0f;
            // Both ring limits are exclusive and the ring overrides the value set above. With
            // radius 10, width 2, ring value 1 and outside 0.5, a pixel at distance 9 gets 0,
            // those at 10 and 12 get 0.5, and one at 11 gets 1.
            if (ringWidth > 0 && rho > radius && rho < radius + ringWidth)
                v = ringValue;
            m[std::size_t(y) * w + x] = v;
        }
    return mask;
}

// Fits a ramp a x + b y into plane (zeros to start with) and returns c, with
// the spot measurement's fit settings; the pass count is raised to at least
// 20 for good (later spot measurements keep it). A fit that cannot be solved
// (too few pixels outside the disc) leaves the plane as it was and gives 0.
float FitRamp(const TImage& image, const TArray& mask, TArray* plane)
{
    PlaneFitIterationLimit = std::max(PlaneFitIterationLimit, 20);
    // The constant is kept apart from the plane, which holds the tilt only. Callers that want the
    // level removed too must add the returned value to the plane themselves, as RemoveBackground
    // does.
    float constant = 0;
    if (!FitBackgroundPlane(*image.GetArray(), mask, plane, &constant, SpotPlaneFitOptions(PlaneFitIterationLimit)))
        return 0.0f;
    return constant;
}

// Complex images are turned away with the same message as arguments that are no image at all,
// because the ramp fits work on one real value per pixel. The reference is const; functions that
// change the image get it again through OwnImage.
const TImage& RealImage(const TScriptArguments& args, const char* function)
{
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("First argument to %1 is not an image").arg(QLatin1String(function)));
    const TImage* image = BuiltinExistingImage(args, 0);
    if (image->IsComplex())
        BuiltinError(QStringLiteral("First argument to %1 is not an image").arg(QLatin1String(function)));
    return *image;
}

// A missing argument becomes -1, which FittingRadius reads as its default, so leaving the radius
// out and passing -1 have the same effect.
float RadiusArgument(const TScriptArguments& args, int i, const char* ordinal, const char* function)
{
    if (args.Count() <= i)
        return -1.0f;
    if (!IsScalarType(args[i].Type()))
        BuiltinError(QStringLiteral("%1 argument to %2 is not a number").arg(QLatin1String(ordinal), QLatin1String(function)));
    return BuiltinFiniteNumber(args, i, function, "the fitting radius");
}

int RemoveRamp(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to RemoveRamp(Image,[fittingRadius = -1])"));
    // Called only for its checks: OwnImage, which supplies the writable image, would let a complex
    // image through.
    RealImage(args, "RemoveRamp");
    TImage& image = OwnImage(args, "RemoveRamp");
    const double r = FittingRadius(image, RadiusArgument(args, 1, "Second", "RemoveRamp"));
    TArray plane(image.Width(), image.Height(), TArray::kReal);
    // The mask has no ring: weight 0 inside the disc and 1 outside, so the fit is driven by the
    // outer part of the image.
    const float c = FitRamp(image, DiscMask(image, r, 0, 0, 1), &plane);
    TImage ramp(plane, 90.0f);
    // Only the tilt a x + b y is subtracted. The fitted constant stays in the image and goes back
    // to the script as the return value. After a failed fit the plane is still zero, so this step
    // changes nothing and the script gets 0.
    image -= ramp;
    // This has to follow the subtraction, since taking the ramp away can push pixels below zero.
    image.floor(0.0f);
    BuiltinImageChanged(image);
    return BuiltinReturnNumber(c);
}

int FitRampBuiltin(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to FitRamp(Image,number bg , number radius=0)"));
    const TImage& image = RealImage(args, "FitRamp/Ramp");
    TScriptVariable* constantOut = nullptr;
    if (args.Count() > 1) {
        // The second argument is an output, so a number alone is not enough: it must be a variable
        // that can be written to. A literal or an expression ends in the error below.
        constantOut = args.Variable(1);
        if (!IsScalarType(args[1].Type()) || !constantOut)
            BuiltinError(QStringLiteral("Second argument to FitRamp/Ramp is not a number"));
    }
    const double r = FittingRadius(image, RadiusArgument(args, 2, "Third", "FitRamp/Ramp"));
    TArray plane(image.Width(), image.Height(), TArray::kReal);
    const float c = FitRamp(image, DiscMask(image, r, 0, 0, 1), &plane);
    // Written only after the fit, so an error in the radius argument leaves the script's variable
    // untouched. A fit that could not be solved stores 0.
    if (constantOut)
        constantOut->SetNumber(c);
    // The returned ramp does not contain the constant; a script that wants the full fitted plane
    // has to add the second argument to it. The input image is not modified.
    return BuiltinReturnNewImage(new TImage(plane, 90.0f), "FitRamp");
}

int RemoveBackground(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to RemoveBackground(Image,[fittingRadius = -1])"));
    RealImage(args, "RemoveBackground");
    TImage& image = OwnImage(args, "RemoveBackground");
    // The inner disc follows the spot measurement's mask fraction, which the
    // user sets with the peak-fitting options.
    const double inner = FittingRadius(image, RadiusArgument(args, 1, "Second", "RemoveBackground"))
                         * double(SpotMeasurementSettings().maskRadiusFraction);
    // The copy must be taken before the passes below change the image, because the background is
    // worked out at the end as the difference from it.
    const TImage original(image);
    // The second pass fits what the first one left over. The first weights everything outside the
    // disc equally; the second gives full weight to a ring two pixels wide next to the disc and
    // half weight to the rest, so the result follows the level close to the disc.
    for (const TArray& mask : {DiscMask(image, inner, 0, 0, 1), DiscMask(image, inner, 2, 1, 0.5f)}) {
        // Each pass needs a new plane, because the fit expects to start from zeros; reusing one
        // would carry the first result into the second.
        TArray plane(image.Width(), image.Height(), TArray::kReal);
        const float c = FitRamp(image, mask, &plane);
        float* p = plane.Data();
        // Adding the constant turns the ramp into the complete fitted plane, so here the level is
        // removed along with the tilt, unlike in RemoveRamp.
        for (std::size_t i = 0, n = std::size_t(image.Width()) * image.Height(); i < n; ++i)
            p[i] += c;
        TImage fitted(plane, 90.0f);
        image -= fitted;
    }
    // Original minus result is the sum of both fitted planes. A pixel of 50 with fitted values 12
    // and 3 ends as 35 in the image and 15 in the background.
    auto background = std::make_unique<TImage>(original);
    *background -= image;
    BuiltinImageChanged(image);
    return BuiltinReturnNewImage(background.release(), "RemoveBackground");
}

// Moves a reciprocal-space image's zero frequency to the centre, in place.
void CentreZeroFrequency(TImage& image)
{
    TArray* a = image.GetArray();
    // Storage 1 marks the layout that still needs the shift. Since it is set to 0 afterwards, a
    // second call returns here and does not move the centre away again.
    if (!a || a->Storage() != 1)
        return;
    // The shift is by the same integer halves that mark the centre in this code, (w / 2, h / 2).
    // The storage and real-space flags must change together with the data, or later calls would
    // misread the layout.
    a->Shift(float(image.Width() / 2), float(image.Height() / 2));
    a->SetStorage(0);
    image.SetRealSpace(true);
    BuiltinImageChanged(image);
}

std::vector<float> Profile(const float* data, int w, int h)
{
    // ComputeRadialAverage gets no buffer length, so the buffer is sized from the longer side. For
    // a 64 x 100 image it holds 51 values, of which the resize below keeps the first 32.
    std::vector<float> profile(std::size_t(std::max(w, h) / 2 + 1), 0.0f);
    ComputeRadialAverage(data, w, h, profile.data());
    // The length depends on the width alone and is 0 for a width of 1, which is why both callers
    // insist on at least two pixels.
    profile.resize(std::size_t(w / 2));
    return profile;
}

// The caller owns the returned image.
TImage* ProfileImage(const std::vector<float>& profile)
{
    return new TImage(int(profile.size()), 1, kPixelFloat32, profile.data(), 90.0f);
}

int RadialAverage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to RadialAverage(Image theImage [,number "
                                    "type=0(1D=default),1(2D-Split), 2(2D)] "));
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("Argument %1 to RadilaAverage is not an image").arg(BuiltinArgumentName(args, 0)));
    TImage& image = OwnImage(args, "RadialAverage");
    if (image.Height() == 1)
        BuiltinError(QStringLiteral("RadialAverage is not implemented on a 1D image"));
    if (image.Width() < 2)
        BuiltinError(QStringLiteral("RadialAverage: the image must be at least 2 pixels wide"));
    // The type is truncated, so 1.7 selects 1 and -0.5 selects 0.
    const double type = args.Count() > 1 ? std::trunc(double(BuiltinFiniteNumber(args, 1, "RadialAverage", "type"))) : 0;
    // The third argument matters for type 2 only, where it is passed on to the fill.
    const bool hold = args.Count() > 2 && BuiltinNumber(args, 2) != 0;
    // This changes the script's own image, for every type, including a type that is then answered
    // without an image. It must come before the data pointer is taken and the profile computed,
    // because the average is taken around the centre pixel.
    CentreZeroFrequency(image);
    // Only the profile, the split plane and the filled plane are averages.
    if (type != 0 && type != 1 && type != 2)
        return BuiltinReturnImage(nullptr);
    const int w = image.Width(), h = image.Height();
    const std::size_t n = std::size_t(w) * h;
    // One real plane: its profile, or the plane filled from it.
    auto treat = [&](std::vector<float>& plane) -> TImage* {
        // The profile is complete before the plane is overwritten. Type 0 leaves the plane as it
        // was, while types 1 and 2 write into it, and the real branch below depends on that side
        // effect.
        const std::vector<float> profile = Profile(plane.data(), w, h);
        if (type == 0)
            return ProfileImage(profile);
        if (type == 1)
            FillRightHalfFromRadialProfile(plane.data(), w, h, profile.data(), int(profile.size()));
        else
            FillFromRadialProfile(plane.data(), w, h, profile.data(), hold, int(profile.size()));
        return new TImage(w, h, kPixelFloat32, plane.data(), 90.0f);
    };
    const float* d = image.GetData();
    if (!image.IsComplex()) {
        // A copy is used because treat writes into its argument, and type 0 must leave the image's
        // pixel values alone.
        std::vector<float> plane(d, d + n);
        // For types 1 and 2 this image is dropped; what counts then is the filled plane, which is
        // copied back into the argument below.
        std::unique_ptr<TImage> result(treat(plane));
        if (type == 0)
            return BuiltinReturnNewImage(result.release(), "RadialAverage");
        // The argument itself is filled; the result is a copy of it, with
        // the argument's calibration.
        std::copy(plane.begin(), plane.end(), image.GetData());
        BuiltinImageChanged(image);
        return BuiltinReturnNewImage(new TImage(image), "RadialAverage");
    }
    // Complex pixels lie as interleaved pairs, so pixel 3 is read from floats 6 and 7. Real and
    // imaginary parts are averaged separately and joined again at the end. Unlike in the real
    // case, the averages are not written back to the argument.
    std::vector<float> re(n), im(n);
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = d[2 * i];
        im[i] = d[2 * i + 1];
    }
    std::unique_ptr<TImage> a(treat(re)), b(treat(im));
    return BuiltinReturnNewImage(new TImage(*a, *b), "RadialAverage");
}

int RadialProjection(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "RadialProjection(Image theImage)");
    // The writable image is needed because centring the zero frequency changes the script's own
    // image.
    TImage& image = OwnImage(args, "RadialProjection");
    if (image.Height() == 1 || image.Width() < 2)
        BuiltinError(QStringLiteral("RadialProjection is not implemented on a 1D image"));
    CentreZeroFrequency(image);
    const int w = image.Width(), h = image.Height();
    // One float is read per pixel through GetPixelValue, so a complex image yields a single
    // profile here, where RadialAverage would treat its two parts separately.
    std::vector<float> plane(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plane[std::size_t(y) * w + x] = image.GetPixelValue(x, y);
    return BuiltinReturnNewImage(ProfileImage(Profile(plane.data(), w, h)), "RadialProjection");
}

int RemoveCCDDefects(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to RemoveCCDDefects"));
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("Argument %1 to RemoveCCDDefects is not an image").arg(BuiltinArgumentName(args, 0)));
    const TImage* image = BuiltinImage(args, 0, "RemoveCCDDefects");
    RefuseRow(*image, "RemoveCCDDefects");
    // The correction runs on a copy; the script's image keeps its pixels.
    auto copy = std::make_unique<TImage>(*image);
    copy->RemoveCCDDefects(10.0f);
    return BuiltinReturnNewImage(copy.release(), "RemoveCCDDefects");
}

// Shared body of LogPolar and LogRect. A complex number is mapped directly through the logarithm
// or the exponential, while a real 2D image is remapped as a whole; polar chooses the direction
// and the name used in messages.
int LogMap(TScriptBuiltinCall& call, bool polar)
{
    TScriptArguments& args = call.Arguments(1);
    const char* function = polar ? "LogPolar" : "LogRect";
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to %1(image)").arg(QLatin1String(function)));
    if (args[0].Type() == kScriptComplex) {
        const std::complex<float> z = args[0].ComplexValue();
        if (polar) {
            if (z == std::complex<float>(0, 0))
                BuiltinError(QStringLiteral("LogPolar: the logarithm of 0 is not defined"));
            // This is the complex logarithm: i has modulus 1 and angle pi / 2 and gives (0,
            // 1.5708). The angle lies between -pi and pi.
            return BuiltinReturnComplex({std::log(std::abs(z)), std::atan2(z.imag(), z.real())});
        }
        // The complex exponential, which undoes the polar branch: (0, pi / 2) gives (0, 1) up to
        // rounding.
        const float e = std::exp(z.real());
        return BuiltinReturnComplex({e * std::cos(z.imag()), e * std::sin(z.imag())});
    }
    // Anything but a complex number or an image maps to an image value without image.
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        return BuiltinReturnImage(nullptr);
    const TImage* image = BuiltinExistingImage(args, 0);
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("%1 is not implemented on a 1D Image").arg(QLatin1String(function)));
    if (image->IsComplex())
        BuiltinError(QStringLiteral("%1 is not implemented on a Complex Image").arg(QLatin1String(function)));
    // The mapping overwrites the array it is called on, so it is applied to a copy.
    auto copy = std::make_unique<TImage>(*image);
    if (polar)
        copy->GetArray()->LogPolar();
    else
        copy->GetArray()->LogRect();
    return BuiltinReturnNewImage(copy.release(), function);
}

int LogPolar(TScriptBuiltinCall& call) { return LogMap(call, true); }
int LogRect(TScriptBuiltinCall& call) { return LogMap(call, false); }

// resize(img, width, height): the variable's image changes size in place.
int Resize(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "'resize(image,number,number)'");
    if (!IsImageType(BuiltinArgumentRecord(args, 0).Type()))
        BuiltinError(QStringLiteral("Argument %1 to ReSize is not an image").arg(BuiltinArgumentName(args, 0)));
    if (const TImage* held = BuiltinArgumentRecord(args, 0).Image(); !held || !held->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    TImage& image = OwnImage(args, "ReSize");
    RefuseRow(image, "ReSize");
    const float w = BuiltinFiniteNumber(args, 1, "ReSize", "the width");
    const float h = BuiltinFiniteNumber(args, 2, "ReSize", "the height");
    // Sizes are rounded before they are checked, so the limit applies to the pixel counts really
    // used: 99.6 asks for 100.
    const int width = RoundFloatToInt(w), height = RoundFloatToInt(h);
    BuiltinCheckImageSize(call, width, height, "ReSize");
    if (!image.Resize(width, height))
        BuiltinError(QStringLiteral("ReSize: the image could not be resized to %1 x %2").arg(width).arg(height));
    image.SetModified(true); // its window takes the flag when it redraws
    // The same values at another size: the display settings stay, only the
    // display and its window follow the new size.
    if (image.IsShown())
        RefreshShownImage(&image);
    return 0;
}

// warp(img, xmap, ymap [, mode]) into an image of the assignment target's size.
int Warp(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(4);
    if (args.Count() < 3)
        BuiltinError(QStringLiteral("Wrong number of arguments to Warp(Image,image,image)"));
    // The result takes its size from the variable being assigned to, not from the arguments.
    // Without an image variable of known size as the target there is nothing to size it by, and
    // the call fails.
    const TScriptInterpreterState& state = call.State();
    if (state.fTargetWidth <= 0 || state.fTargetHeight <= 0 || !state.fTargetVariable
        || !IsImageType(state.fTargetVariable->Type()))
        BuiltinError(QStringLiteral("Unknown Image Dimensions"));
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument %1 to Warp is not an image").arg(BuiltinArgumentName(args, 0)));
    const TImage* source = BuiltinImage(args, 0, "Warp");
    // Each coordinate map may be an image or a single number, independently of the other, so
    // warp(img, xmap, 5) is accepted. The image member is set only in the first case.
    auto map = [&](int i) {
        TWarpMap m;
        if (IsImageType(args[i].Type()))
            m.image = BuiltinImage(args, i, "Warp");
        else
            m.constant = BuiltinNumber(args, i);
        return m;
    };
    const TWarpMap x = map(1), y = map(2);
    const int mode = args.Count() == 4 ? SaturatingInt(BuiltinNumber(args, 3)) : 0;
    // Modes 0 and 2 both select kLargest, 1 selects kMean, and any other number selects kNone.
    // Without a fourth argument the mode is 0.
    const TWarpRule rule = mode == 0 || mode == 2 ? TWarpRule::kLargest : mode == 1 ? TWarpRule::kMean : TWarpRule::kNone;
    QString message;
    TImage* result = ForwardWarp(*source, x, y, state.fTargetWidth, state.fTargetHeight, rule, &message);
    if (!result)
        BuiltinError(QStringLiteral("Warp: %1").arg(message));
    return BuiltinReturnNewImage(result, "Warp");
}

// The keys are the script-side names in lower case and need not match the handler: "ccd" runs
// RemoveCCDDefects. A handler without a row here is not part of the family.
const ScriptBuiltinHandlerRow kRows[] = {
    {"oversample", OverSample},         {"adjustsampling", AdjustSampling}, {"binimage", BinImage},
    {"sparseimage", SparseImage},       {"removeramp", RemoveRamp},         {"fitramp", FitRampBuiltin},
    {"removebackground", RemoveBackground}, {"radialaverage", RadialAverage}, {"radialprojection", RadialProjection},
    {"ccd", RemoveCCDDefects},          {"logpolar", LogPolar},             {"logrect", LogRect},
    {"resize", Resize},                 {"warp", Warp},
};

} // namespace ScriptBuiltinsResamplingRows

// The rows have static storage, so they outlive any family object built from them.
ScriptBuiltinFamily ScriptBuiltinsResampling() { return ScriptBuiltinsResamplingRows::kRows; }
