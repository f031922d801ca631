// Statistics of images and of lists of numbers, and images derived from them
// (projections, clipped, inverted and negated copies, histogram data).
#include "core/numerics/Matrix.h"
#include "core/numerics/NumericHelpers.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace ScriptBuiltinsStatisticsRows {

// An image variable holding no image: these measures give no value.
bool HoldsNoImage(const TScriptArguments& args, int i)
{
    // Other types answer false, so the caller goes on to its own type check and message.
    if (!IsImageType(BuiltinArgumentType(args, i)))
        return false;
    const TImage* image = args[i].Image();
    return !image || !image->HasPixels();
}

// The region (top, left, bottom, right) of arguments 1-4 as fractions of the
// image; null for the whole image. A region with no pixel is refused.
const TDoubleRect* Region(const TScriptArguments& args, const TImage& image, const char* name, TDoubleRect& region)
{
    // Just the full set of four edges makes a region; with another count the whole image is
    // measured.
    if (args.Count() != 5)
        return nullptr;
    double v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = std::trunc(double(BuiltinFiniteNumber(args, k + 1, name, "a region edge")));
    // The edges are clamped before the test for emptiness, so a region wholly outside the image is
    // refused too, and equal edges count as empty.
    const double top = std::max(0.0, v[0]), left = std::max(0.0, v[1]);
    const double bottom = std::min<double>(image.Height(), v[2]), right = std::min<double>(image.Width(), v[3]);
    if (bottom <= top || right <= left)
        BuiltinError(QStringLiteral("%1: the region holds no pixel of the image").arg(QLatin1String(name)));
    // On an image 100 wide and 50 high, the edges 10, 25, 40, 200 are clamped to 10, 25, 40, 100
    // and give the fractions 0.2, 0.25, 0.8 and 1.
    region = TDoubleRect{top / image.Height(), left / image.Width(), bottom / image.Height(), right / image.Width()};
    // Points at the caller's own variable, which must therefore outlive every use of the returned
    // pointer.
    return &region;
}

// Shared body of Mean and Sigma: the flag picks the measure and the name used in messages. Complex
// images give a complex number, others a real one.
int Statistic(TScriptBuiltinCall& call, bool mean)
{
    const char* name = mean ? "Mean" : "Sigma";
    TScriptArguments& args = BuiltinArguments(call, 1, 5, mean ? "Mean(image)" : "Sigma");
    TImage* image = BuiltinAlertedImage(args, 0, name);
    // Declared out here because region may point at it until the measurement is done.
    TDoubleRect r;
    const TDoubleRect* region = Region(args, *image, name, r);
    TArray* a = image->GetArray();
    if (image->IsComplex()) {
        float out[2];
        if (mean)
            a->GetComplexMean(out, region);
        else
            a->GetComplexStandardDeviation(out, region);
        return BuiltinReturnComplex({out[0], out[1]});
    }
    // The caches are dropped before measuring, so the value is taken from the present pixels and
    // not from an earlier measurement.
    a->ResetCaches();
    return BuiltinReturnNumber(mean ? a->GetMean(region) : a->GetStandardDeviation(region));
}

int Mean(TScriptBuiltinCall& c) { return Statistic(c, true); }
int Sigma(TScriptBuiltinCall& c) { return Statistic(c, false); }

int Sum(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 5, "Sum");
    TImage* image = BuiltinAlertedImage(args, 0, "Sum");
    TArray* a = image->GetArray();
    if (image->IsComplex()) {
        float out[2];
        // The sum is rebuilt from the mean: both parts are multiplied by the number of pixels.
        a->GetComplexMean(out);
        const float n = float(image->PixelCount());
        return BuiltinReturnComplex({out[0] * n, out[1] * n});
    }
    a->ResetCaches();
    const double mean = a->GetMean();
    // The setter takes both values, so the present deviation is passed back unchanged beside the
    // new mean.
    image->SetMeanAndDeviation(mean, image->StandardDeviation());
    // A mean of 0.5 on an image 4 wide and 3 high gives 6. The mean is narrowed to float first, so
    // the sum has single precision.
    return BuiltinReturnNumber(float(mean) * image->Height() * image->Width());
}

int Variance(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "Variance(Image theImage)");
    // An image variable without pixels yields no value here, whereas Mean, Sum and Rms fetch
    // theirs through BuiltinAlertedImage.
    if (HoldsNoImage(args, 0))
        return BuiltinReturnNoValue();
    TImage* image = BuiltinImage(args, 0, "Variance");
    TArray* a = image->GetArray();
    a->ResetCaches();
    const double sd = a->GetStandardDeviation();
    // The image keeps the deviation it measured, as sum keeps its mean.
    image->SetMeanAndDeviation(image->Mean(), sd);
    // The variance is the square of the measured deviation, formed in single precision: a
    // deviation of 3 gives 9.
    const float s = float(sd);
    return BuiltinReturnNumber(s * s);
}

int Rms(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "RMS");
    TImage* image = BuiltinAlertedImage(args, 0, "RMS");
    // A complex image has a result of two parts, a real one a single number; GetComplexRMS fills
    // the pair.
    if (image->IsComplex()) {
        float out[2];
        image->GetArray()->GetComplexRMS(out);
        return BuiltinReturnComplex({out[0], out[1]});
    }
    return BuiltinReturnNumber(image->GetArray()->GetRMS());
}

int VectorLength(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "VectorLength");
    if (HoldsNoImage(args, 0))
        return BuiltinReturnNoValue();
    return BuiltinReturnNumber(BuiltinImage(args, 0, "VectorLength")->GetArray()->GetNorm());
}

// The squared modulus, without a root: the number -3 gives 9, the complex 3 + 4i gives 25, and an
// image gives a new image with this done for its pixels. Other types give no value.
int Norm(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "norm");
    const TScriptVariable& a = args[0];
    if (a.Type() == kScriptComplex) {
        const std::complex<float> z = a.ComplexValue();
        return BuiltinReturnNumber(z.real() * z.real() + z.imag() * z.imag());
    }
    if (IsScalarType(a.Type())) {
        const float x = GetNumberArgument(a);
        return BuiltinReturnNumber(x * x);
    }
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        return BuiltinReturnNoValue();
    // The conversion works in place, so it is done on a copy and the script's own image keeps its
    // pixels.
    auto* copy = new TImage(*BuiltinImage(args, 0, "norm"));
    ConvertImageToModulusSquare(copy);
    BuiltinImageChanged(*copy);
    return BuiltinReturnImage(copy);
}

// Takes either one image, with an optional flag, or up to 16 numbers; the type of the first
// argument decides which.
int Median(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 16, "Median(image) or Median(number, number ...)");
    if (HoldsNoImage(args, 0))
        return BuiltinReturnNoValue();
    if (IsImageType(args[0].Type())) {
        const TImage* image = BuiltinImage(args, 0, "Median");
        if (image->IsComplex())
            BuiltinError(QStringLiteral("Argument %1 to Median is not an image or a number").arg(args[0].NameText()));
        // A nonzero second argument leaves zeros out of the median. It is read just when there are
        // exactly two arguments.
        const bool ignoreZeros = args.Count() == 2 && BuiltinNumber(args, 1) != 0.0f;
        // A NaN result stands for no usable value, and the flag then tells which message explains
        // it.
        const float median = MedianOfValues(image->GetData(), int(image->PixelCount()), ignoreZeros);
        if (std::isnan(median))
            BuiltinError(ignoreZeros ? QStringLiteral("Median: every value of the image is 0")
                                     : QStringLiteral("Median: the image holds no number"));
        return BuiltinReturnNumber(median);
    }
    if (!IsScalarType(args[0].Type()))
        BuiltinError(QStringLiteral("Argument %1 to Median is not an image or a number").arg(args[0].NameText()));
    // The numbers are gathered into one block because MedianOfValues takes a pointer and a count,
    // as it does for pixels.
    std::vector<float> values;
    for (int i = 0; i < args.Count(); ++i)
        values.push_back(BuiltinNumber(args, i));
    return BuiltinReturnNumber(MedianOfValues(values.data(), int(values.size()), false));
}

int Extreme(TScriptBuiltinCall& call, bool maximum)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 10, maximum ? "Maximum" : "Minimum");
    float v = BuiltinNumber(args, 0);
    for (int i = 1; i < args.Count(); ++i) {
        const float x = BuiltinNumber(args, i);
        // The negated comparison also replaces v when either side is NaN. A number after a NaN
        // therefore takes its place, and a NaN remains just when it comes last: maximum(NaN, 2) is
        // 2, maximum(2, NaN) is NaN.
        if (maximum ? !(v > x) : !(v < x))
            v = x;
    }
    return BuiltinReturnNumber(v);
}

int Maximum(TScriptBuiltinCall& c) { return Extreme(c, true); }
int Minimum(TScriptBuiltinCall& c) { return Extreme(c, false); }

// The position is returned through the second and third arguments, so these must be variables and
// not expressions. This is checked before anything is measured, and neither is written if one of
// them fails.
int CenterOfMass(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "'CenterOfMass(image,number,number)'");
    const TImage* image = BuiltinImage(args, 0, "CenterOfMass");
    TScriptVariable* xv = args.Variable(1);
    TScriptVariable* yv = args.Variable(2);
    if (!xv || !yv)
        BuiltinError(QStringLiteral("CenterOfMass: x and y must be variables"));
    float x = 0, y = 0;
    image->CenterOfMass(&x, &y);
    xv->SetNumber(x);
    yv->SetNumber(y);
    // Zero, because the call has no value of its own; the handlers that set a script result return
    // 1.
    return 0;
}

// The counts of histogram and histogramdata as a complex image of bins + 1
// points, each (bin centre, count). Equal limits are widened around the
// value; fewer than 2 bins are refused (the bin width divides by bins - 1).
TImage* HistogramPoints(TScriptBuiltinCall& call, QString* imageName)
{
    TScriptArguments& args =
        BuiltinArguments(call, 2, 4, "Histogram(Image img,number numberOfBins [ , number min , number max] ) ");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to Histogram is not an image"));
    if (!IsScalarType(args[1].Type()))
        BuiltinError(QStringLiteral("Second argument to Histogram is not a number"));
    TImage* image = BuiltinImage(args, 0, "Histogram");
    if (image->IsComplex())
        BuiltinError(QStringLiteral("The Image %1 must be real").arg(args[0].NameText()));
    // The range is 2 to 16777216 bins; the lower end keeps bins - 1 from being zero in the width
    // below.
    const int bins = BuiltinIntInRange(args, 1, 2, 1 << 24, "Histogram", "the number of bins");
    TArray* a = image->GetArray();
    // The limits start from the image and are replaced by the script's where given. A script that
    // passes just the lower limit keeps the image's maximum.
    float lo = a->GetMinimum();
    float hi = a->GetMaximum();
    if (lo == hi) {
        // Widen equal limits around the value (by 0.1 of it, or by 0.1 around 0).
        const float d = lo == 0.0f ? 0.1f : 0.1f * std::fabs(lo);
        // An image of constant 5 gets the limits 4.5 and 5.5, one of constant -2 gets -2.2 and
        // -1.8; the absolute value above keeps lo below hi for negative values.
        lo -= d;
        hi += d;
    }
    if (args.Count() > 2)
        lo = BuiltinFiniteNumber(args, 2, "Histogram", "the lower limit");
    if (args.Count() > 3)
        hi = BuiltinFiniteNumber(args, 3, "Histogram", "the upper limit");
    // Checked after all replacements, since one given limit may cross the image's other one. The
    // negated form refuses NaN limits too.
    if (!(hi > lo))
        BuiltinError(QStringLiteral("Histogram: the upper limit must be above the lower limit"));
    std::unique_ptr<TImage> counts(image->Histogram(bins, lo, hi));
    if (!counts)
        BuiltinError(QStringLiteral("Histogram: no histogram could be made"));
    // The width is computed in double to keep the rounding of float limits out of the centres.
    // With limits 0 and 10 and 11 bins it is 1, and the centres run from -0.5 to 10.5 in 12
    // points.
    const double w = (double(hi) - double(lo)) / (bins - 1);
    auto* result = new TImage(bins + 1, 1, kPixelComplex32);
    float* out = result->GetData();
    // Complex pixels lie as pairs of floats: the real part at 2i holds the centre, the imaginary
    // part at 2i + 1 the count.
    for (int i = 0; i <= bins; ++i) {
        out[2 * i] = float(lo - w / 2 + i * w);
        out[2 * i + 1] = counts->GetPixelValue(i, 0);
    }
    BuiltinImageChanged(*result);
    *imageName = args[0].NameText();
    // The caller takes over the new image and must return, show or delete it; the intermediate
    // counts are freed here.
    return result;
}

int HistogramData(TScriptBuiltinCall& call)
{
    // The name is wanted by the window title of Histogram; here it just satisfies the parameter.
    QString name;
    return BuiltinReturnImage(HistogramPoints(call, &name));
}

// The counts against the bin centres in a graph window of their own.
int Histogram(TScriptBuiltinCall& call)
{
    QString name;
    TImage* points = HistogramPoints(call, &name);
    points->SetName(QStringLiteral("Histogram of %1").arg(name));
    // Plots the imaginary part against the real part, which for these points is the count against
    // the bin centre.
    points->SetDisplayType(kArgandDisplay);
    // The image is given up here and must not be used afterwards, as it may have been deleted.
    ShowOrDelete(points);
    return 0;
}

// With rows set it adds along each row and gives one value per row, else one per column. The rows
// 1 2 3 and 4 5 6 give 6 15 horizontally and 5 7 9 vertically, in both cases as an image one pixel
// high.
int Projection(TScriptBuiltinCall& call, bool rows)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, rows ? "HorizontalProjection" : "VerticalProjection");
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        return BuiltinReturnNoValue();
    const TImage* image = BuiltinImage(args, 0, rows ? "HorizontalProjection" : "VerticalProjection");
    const int w = image->Width(), h = image->Height();
    // The sums are kept in double and narrowed at the end, so that many small pixels are not lost
    // against a large running total.
    std::vector<double> sums(size_t(rows ? h : w), 0.0);
    const TArray* a = image->GetArray();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sums[size_t(rows ? y : x)] += a->At(x, y)[0];
    auto* result = new TImage(int(sums.size()), 1, kPixelFloat32);
    for (size_t i = 0; i < sums.size(); ++i)
        result->GetData()[i] = float(sums[i]);
    BuiltinImageChanged(*result);
    return BuiltinReturnImage(result);
}

int HorizontalProjection(TScriptBuiltinCall& c) { return Projection(c, true); }
int VerticalProjection(TScriptBuiltinCall& c) { return Projection(c, false); }

int Clip(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "clip(number min,number max)");
    const float lo = BuiltinNumber(args, 1);
    const float hi = BuiltinNumber(args, 2);
    // Complex images have their moduli limited, phases kept (complex image
    // values carry type 7 here, so that type is taken too); complex volumes are refused.
    if (args[0].Type() == kScriptComplexImage3D || (args[0].Image3D() && args[0].Image3D()->IsComplex()))
        BuiltinError(QStringLiteral("Clip does not take a complex image"));
    // A volume variable without a volume is caught here, so that the message can name it before
    // the copy below is attempted.
    if (IsVolumeType(BuiltinArgumentType(args, 0)) && !args[0].Image3D())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    if (IsVolumeType(args[0].Type())) {
        // Copies first, so the script's volume stays as it is. The cast gives the null pointer its
        // type and so selects the constructor that takes a box.
        auto* copy = new TImage3D(*BuiltinVolume(args, 0, "Clip"), static_cast<TIntBox*>(nullptr));
        copy->GetData()->floor(lo);
        copy->GetData()->ceiling(hi);
        // The section image belongs to the data before clipping, so it is reset once both limits
        // have been applied.
        copy->ResetSectionImage();
        return BuiltinReturnVolume(copy);
    }
    auto* copy = new TImage(*BuiltinImage(args, 0, "Clip"));
    copy->GetArray()->Clip(lo, hi);
    BuiltinImageChanged(*copy);
    return BuiltinReturnImage(copy);
}

// Two different operations under one name: a matrix gives its inverse, an image a copy with the
// sign of its values changed.
int Invert(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "invert");
    if (args[0].Type() == kScriptMatrix || args[0].Type() == kScriptComplexMatrix) {
        const TMatrix* m = args[0].Matrix();
        if (!m || !m->IsDefined())
            BuiltinError(QStringLiteral("The Matrix %1 does not exist").arg(args[0].NameText()));
        // The result object takes ownership of the new matrix. The 1 returned next reports that a
        // result was set.
        ScriptResult().AdoptMatrix(new TMatrix(ScriptBuiltinMatrixInverse(*m)));
        return 1;
    }
    auto* copy = new TImage(*BuiltinAlertedImage(args, 0, "invert"));
    // Every stored value changes sign, both parts of complex pixels.
    *copy->GetArray() *= -1.0f;
    BuiltinImageChanged(*copy);
    return BuiltinReturnImage(copy);
}

int Negate(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "Negate");
    // The argument must bear the name of a script variable: a built-in's
    // result (named "arg") is refused, img + 1 (named img) is taken.
    const QString named = args[0].NameText();
    // An argument that is itself a variable passes at once; the lookup by name is needed just for
    // expressions.
    if (!args.Variable(0) && !call.State().FindVariable(named.toLatin1()))
        AlertAndStop(QStringLiteral("%1 is not an image").arg(named));
    auto* copy = new TImage(*BuiltinAlertedImage(args, 0, "Negate"));
    copy->Negate();
    BuiltinImageChanged(*copy);
    return BuiltinReturnImage(copy);
}

// Lists the script names in lower case with their handlers. Pairs such as mean and sigma or
// maximum and minimum lead to one shared body through thin wrappers that set a flag.
const ScriptBuiltinHandlerRow kRows[] = {
    {"mean", Mean},
    {"sigma", Sigma},
    {"sum", Sum},
    {"variance", Variance},
    {"rms", Rms},
    {"vectorlength", VectorLength},
    {"norm", Norm},
    {"median", Median},
    {"maximum", Maximum},
    {"minimum", Minimum},
    {"centerofmass", CenterOfMass},
    {"histogramdata", HistogramData},
    {"histogram", Histogram},
    {"horizontalprojection", HorizontalProjection},
    {"verticalprojection", VerticalProjection},
    {"clip", Clip},
    {"invert", Invert},
    {"negate", Negate},
};

} // namespace ScriptBuiltinsStatisticsRows

// Hands the table above to whoever assembles the built-in families; a handler without a row there
// is not included.
ScriptBuiltinFamily ScriptBuiltinsStatistics() { return ScriptBuiltinsStatisticsRows::kRows; }
