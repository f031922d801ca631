/*
 * Script built-ins that average image patches about peaks, take the motif of a volume's peaks, or
 * match a template. A handler checks its arguments, reaches the peak list and lattice through the
 * window that shows the image, and hands the new image to the script result. The averaging
 * handlers read a complex image through a temporary real form. Where a lattice sets the patch size
 * it is first refitted to the peaks in place, so the window's own lattice changes and the image is
 * redrawn.
 */
#include "script/builtins/ScriptBuiltinMotifs.h"
#include "core/ProgressSeams.h"
#include "core/RectConversions.h"
#include "core/StopFlag.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/TemplateMatching.h"
#include "peaks/LatticeFitting.h"
#include "peaks/MotifAveraging.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/PeakLocation.h"
#include "peaks/PeakMotifs.h"
#include "peaks/PeakSearch.h"
#include "peaks/Peaks3D.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"

#include <QRect>
#include <cmath>
#include <memory>

namespace ScriptBuiltinMotifsRows {

// A complex image is averaged through its displayed real form.
std::unique_ptr<TImage> RealForm(const TImage& image)
{
    const TArray values = RealValuesForSearch(image);
    return std::make_unique<TImage>(values.Width(), values.Height(), kPixelFloat32, values.Data(), 90.0f);
}

// Patches of w x h centred on the peaks that lie wholly inside, summed and
// divided by their number; zeros when none fits.
TImage* AveragePatches(const TImage& image, const TPeakList& list, int w, int h, float cellAngle)
{
    // The caller owns the returned image.
    auto* motif = new TImage(w, h, kPixelFloat32, nullptr, cellAngle);
    int used = 0;
    for (int m = 0; m < list.GetCount(); ++m) {
        const TPeak* p = list.GetPeak(m);
        // The half sizes are whole-number divisions. With w = 36 in an image 256 wide, a peak at x
        // = 18 spans 0 to 36 and is kept, while one at x = 240 would reach 258, beyond the last
        // column 255, and is skipped.
        if (int(p->y - h / 2) < 0 || int(p->x - w / 2) < 0 || int(p->y + h / 2) > image.Height() - 1
            || int(p->x + w / 2) > image.Width() - 1)
            continue;
        // A patch of another size could not be summed pixel by pixel with the motif, so it is left
        // out and not counted.
        std::unique_ptr<TImage> patch(image.Extract(float(p->x), float(p->y), w, h));
        if (!patch || patch->Width() != w || patch->Height() != h)
            continue;
        *motif += *patch;
        ++used;
    }
    // Dividing by the patches used, not by the list's count, keeps skipped peaks from darkening
    // the average. The test avoids a division by zero.
    if (used > 0)
        *motif /= float(used);
    return motif;
}

// The lattice fitted twice to the list's peaks; then the motif size the
// lattice vectors give.
void SizeFromLattice(TLattice& lattice, const TPeakList& list, int* w, int* h)
{
    const TPeakArray peaks(&list, nullptr);
    // The fit writes into the lattice, so the second pass starts from the result of the first.
    for (int pass = 0; pass < 2; ++pass) {
        QString error;
        FitLatticeToPeaks(&lattice, &peaks, 0.1f, &error);
        ShowSingularLatticeFit(error);
    }
    const double ax = lattice.u.x, ay = lattice.u.y, bx = lattice.v.x, by = lattice.v.y;
    // The lengths are whole pixels of at least 1, which keeps the divisions below from dividing by
    // zero.
    const int la = std::max(1, RoundFloatToInt(float(std::hypot(ax, ay))));
    const int lb = std::max(1, RoundFloatToInt(float(std::hypot(bx, by))));
    const int m = std::min(la, lb);
    // The ratio is about the sine of the angle between the vector and the axis, so below 0.1 means
    // within some 6 degrees. For u = (40, 2) and v = (1, 30) the ratios are 0.05 and 0.03, both
    // vectors count as aligned, and the motif is 40 x 30.
    const bool aAlongX = std::abs(ay / la) < 0.1, bAlongY = std::abs(bx / lb) < 0.1;
    // A side takes a vector's full length when that vector lies along x, or when both vectors lie
    // along the axes, in either order. A side left over takes the shorter length: u = (40, 0) and
    // v = (15, 20) have lengths 40 and 25, v is oblique, and the motif is 40 x 25. With neither
    // vector along x the motif is a square of the shorter length.
    if (aAlongX && bAlongY) {
        *w = la, *h = lb;
    } else if (aAlongX) {
        *w = la, *h = m;
    } else if (std::abs(by / lb) < 0.1 && std::abs(ax / la) < 0.1) {
        *w = lb, *h = la;
    } else if (std::abs(by / lb) < 0.1) {
        *w = lb, *h = m;
    } else {
        *w = m, *h = m;
    }
}

// The angle between the lattice vectors, from 0 to 180 degrees: u = (30, 0) and v = (-15, 26) give
// a cosine near -0.5 and so about 120. Both vectors must have a length above zero.
double LatticeGammaDegrees(const TLattice& lattice)
{
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN; hence
    // the clamp below.
    const double c = (lattice.u.x * lattice.v.x + lattice.u.y * lattice.v.y)
                   / (std::hypot(lattice.u.x, lattice.u.y) * std::hypot(lattice.v.x, lattice.v.y));
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / M_PI;
}

} // namespace ScriptBuiltinMotifsRows

// Has two routes. Without a size, the plain average is returned, sized by the lattice if there is
// one and 36 x 36 otherwise. With a size, from numbers or from a template image, the plain average
// becomes the template for a second, refined average, which is returned.
int ScriptFindAverageMotif(TScriptBuiltinCall& call)
{
    using namespace ScriptBuiltinMotifsRows;
    // Up to six arguments are accepted, but those after the third are not read.
    TScriptArguments& args = BuiltinArguments(
        call, 1, 6, "FindAverageMotif(Image theImage [number width=36],[number height=width])");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to FindAverageMotif is not an image"));
    TImage* image = ArgumentImageInPlace(args, 0);
    if (!image || !image->GetArray())
        return BuiltinReturnImage(nullptr);
    int w = 36, h = 36;
    float angle = 90.0f;
    bool sized = false;
    if (args.Count() > 1) {
        if (IsScalarType(args[1].Type())) {
            w = BuiltinIntInRange(args, 1, 1, 4096, "FindAverageMotif", "the width");
            // A third argument that is not a number is passed over, and the height then follows
            // the width.
            h = args.Count() > 2 && IsScalarType(args[2].Type())
                    ? BuiltinIntInRange(args, 2, 1, 4096, "FindAverageMotif", "the height")
                    : w;
        } else if (IsImageType(args[1].Type()) && args[1].Image()) {
            // The template image lends its size and cell angle; its pixels are not used.
            w = args[1].Image()->Width();
            h = args[1].Image()->Height();
            angle = args[1].Image()->CellAngle();
        } else {
            BuiltinError(QStringLiteral("Wrong Type for second argument to FindAverageMotif(Image theImage [Image "
                                        "Motif / number width=36],[number height=width])"));
        }
        sized = true;
    }
    if (!image->GetWindow())
        BuiltinError(QStringLiteral("The Image %1 has no window associated with it").arg(ScriptArgumentName(args, 0)));
    TPeakList* list = WindowPeakList(image);
    if (!list)
        BuiltinError(QStringLiteral("The Image %1 has no peaklist associated with it").arg(ScriptArgumentName(args, 0)));
    TLattice* lattice = WindowLattice(image);
    // The real form must outlive every use of the reference taken from it below, so it is held for
    // the whole call.
    std::unique_ptr<TImage> real = image->IsComplex() ? RealForm(*image) : nullptr;
    TImage& values = real ? *real : *image;
    if (!sized) {
        // Fitting moves the lattice shown in the window, hence the redraw. Without a lattice the
        // defaults of 36 x 36 and 90 degrees stand.
        if (lattice) {
            SizeFromLattice(*lattice, *list, &w, &h);
            angle = float(LatticeGammaDegrees(*lattice));
            image->Redraw();
        }
        TImage* motif = AveragePatches(values, *list, w, h, angle);
        motif->SetName(QStringLiteral("Average Motif from %1").arg(ScriptArgumentName(args, 0)));
        return BuiltinReturnImage(motif);
    }
    // With a size: the plain average is shown first, then refined at sub-pixel
    // positions into a copy of it (its cell angle and calibration kept), only
    // peaks at lattice points when the window holds a lattice.
    std::unique_ptr<TImage> plain(AveragePatches(values, *list, w, h, angle));
    plain->SetName(QStringLiteral("Average Motif from %1").arg(ScriptArgumentName(args, 0)));
    plain->Display();
    // The pointer is taken before ownership may pass to the window. If displaying the image gave
    // it no window, the unique_ptr keeps it and frees it when the call ends.
    TImage* motif = plain.get();
    if (motif->GetWindow())
        plain.release(); // its window owns it now
    TObjectHost* window = image->GetWindow();
    const TScriptWindowServices& services = ScriptWindowServices();
    TImage* result = nullptr;
    // The window service does the averaging when it is installed and the window is an image
    // window. Otherwise the peaks are averaged here, from the window's list and lattice.
    if (services.averageMotifWithTemplate && PeakWindowKind(window) == kScriptImageWindowKind) {
        result = services.averageMotifWithTemplate(window, *motif);
        if (!result)
            BuiltinError(QStringLiteral("FindAverageMotif: the average could not be made"));
    } else {
        const TPeakArray peaks(list, nullptr);
        QString error;
        // The original image goes in, not its real form, together with a flag telling whether it
        // is complex. The lattice may be null.
        result = AverageMotifIntoTemplate(*image, peaks, lattice, *motif, image->IsComplex(), error);
        if (!result)
            BuiltinError(QStringLiteral("FindAverageMotif: %1").arg(error));
    }
    return BuiltinReturnImage(result);
}

// Averages about the peaks with the help of the window's lattice, so both a lattice and a peak
// list must be present. An image outside an image window gives an empty result, while a missing
// lattice or list is an error.
int ScriptFindAveragePeakMotif(TScriptBuiltinCall& call)
{
    using namespace ScriptBuiltinMotifsRows;
    TScriptArguments& args = BuiltinArguments(call, 1, 5, "image FindAveragePeakMotif(Image)");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("Argument %1 to FindAveragePeakMotif is not an Image").arg(ScriptArgumentName(args, 0)));
    // Further arguments must be numbers, but their values are not used.
    for (int i = 1; i < args.Count(); ++i)
        BuiltinNumber(args, i);
    TImage* image = ArgumentImageInPlace(args, 0);
    if (!image || !image->GetWindow() || PeakWindowKind(image->GetWindow()) != kScriptImageWindowKind)
        return BuiltinReturnImage(nullptr);
    const TLattice* lattice = WindowLattice(image);
    if (!lattice)
        BuiltinError(QStringLiteral("The Image %1 does not have a lattice").arg(ScriptArgumentName(args, 0)));
    const TPeakList* list = WindowPeakList(image);
    if (!list)
        BuiltinError(QStringLiteral("The Image %1 does not have a peak list").arg(ScriptArgumentName(args, 0)));
    TPeakArray peaks(list, nullptr);
    // The sort must come before the motif is made, which receives the peaks in this order.
    peaks.SortByIntensity(1);
    std::unique_ptr<TImage> real = image->IsComplex() ? RealForm(*image) : nullptr;
    TImage* motif = CreateAveragePeakMotif(real ? *real : *image, lattice, peaks, 5);
    if (!motif)
        BuiltinError(QStringLiteral("FindAveragePeakMotif: no motif could be made"));
    return BuiltinReturnImage(motif);
}

int ScriptGetPeakMotif(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 1, 2, "Image GetPeakMotif(image3d image[, number widthInAngstrom])");
    if (args[0].Type() != kScriptImage3D)
        BuiltinError(QStringLiteral("Argument %1 to GetPeakMotif is not a 3D Image").arg(ScriptArgumentName(args, 0)));
    // The variable's own volume is preferred; the argument's copy serves when no variable holds a
    // volume.
    const TScriptVariable* named = args.Variable(0);
    TImage3D* volume = named && named->Type() == kScriptImage3D ? named->Image3D() : args[0].Image3D();
    // A second argument that is not a number is passed over and the width stays 1, whereas a
    // number that is not finite is an error.
    const float width = args.Count() > 1 && IsScalarType(args[1].Type())
                            ? BuiltinFiniteNumber(args, 1, "GetPeakMotif", "the width")
                            : 1.0f;
    TImage* motif = volume ? GetPeakMotif(*volume, width) : nullptr;
    if (!motif)
        BuiltinError(QStringLiteral("No Peak Motif was found in GetPeakMotif(image3d image[, number widthInAngstrom])"));
    return BuiltinReturnImage(motif);
}

// Matches a template against the search image. The template is the second argument if that is an
// image, else a copy of the selected part of the search image, else a copy of all of it. A complex
// search image gives an empty result, a complex template an error.
int ScriptFindPattern(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 1, 3, "FindPattern(Image searchImage,[ Image template ], [number normalize])");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to FindPattern is not an image"));
    const TImage* search = ArgumentImageInPlace(args, 0);
    if (!search || !search->GetArray() || search->IsComplex())
        return BuiltinReturnImage(nullptr);
    std::unique_ptr<TImage> copied;
    TImage* pattern = nullptr;
    bool normalize = false;
    // With no template, the second place holds the normalize number: FindPattern(img, 1)
    // normalizes a pattern copied from img itself. Just the value 1 turns normalizing on; 2 leaves
    // it off.
    if (args.Count() > 1 && args[1].Type() == kScriptImage && args[1].Image()) {
        pattern = ArgumentImageInPlace(args, 1); // normalizing changes the script's template
        normalize = args.Count() > 2 && BuiltinNumber(args, 2) == 1.0f;
    } else {
        normalize = args.Count() > 1 && BuiltinNumber(args, 1) == 1.0f;
        TDoubleRect selection;
        TIntRect r;
        if (WindowSelection(search->GetWindow(), &selection, &r)) {
            const QRect region = IntRectToQRect(r); // the copy reads right and bottom as exclusive
            copied = std::make_unique<TImage>(*search, &region);
        } else {
            copied = std::make_unique<TImage>(*search);
        }
        pattern = copied.get();
    }
    // A template larger than the search image fits nowhere: the result is all 0.
    if (pattern->IsComplex())
        BuiltinError(QStringLiteral("FindPattern: the template must be a real image"));
    // The match shows its progress with a Stop button; a stopped match gives
    // no image, and the stop then ends the run.
    std::unique_ptr<TProgressSink> bar = OpenTimeBar("Template Matching in Progress");
    // Runs during the match: a fraction of 0.5 sets the bar to 50, and returning false asks the
    // match to stop. There may be no bar, and the stop flag is still heeded then.
    const TMatchProgress progress = [&bar](float fraction) {
        if (bar)
            bar->SetProgress(int(fraction * 100.0f), nullptr);
        return !gStopCalculation;
    };
    TImage* result = pattern->TemplateMatch(search, normalize, progress);
    // The bar is closed before the outcome is dealt with, so it is gone when an error is raised.
    bar.reset();
    if (!result && gStopCalculation)
        return BuiltinReturnImage(nullptr);
    if (!result)
        BuiltinError(QStringLiteral("FindPattern: the template could not be matched"));
    // A copied pattern is dropped on return, so just a template held by the script needs its
    // caches, levels and display renewed.
    if (normalize && !copied)
        BuiltinImageChanged(*pattern);
    return BuiltinReturnImage(result);
}

// With a table of fitted peaks the average is made from the table's rows, and no window is needed.
// With a size or no second argument it is made from the window's peak list, in square patches.
int ScriptFindAveragePeak(TScriptBuiltinCall& call)
{
    using namespace ScriptBuiltinMotifsRows;
    TScriptArguments& args = BuiltinArguments(call, 1, 6,
                                              "FindAveragePeak(Image theImage, Image fittedPeaks) or "
                                              "FindAveragePeak(Image theImage, number peakSize)");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to FindAveragePeak is not an image"));
    TImage* image = ArgumentImageInPlace(args, 0);
    if (!image || !image->GetArray())
        return BuiltinReturnImage(nullptr);
    const QString name = QStringLiteral("Average Peak from %1").arg(image->GetName());
    TLattice* lattice = WindowLattice(image);
    std::unique_ptr<TImage> real = image->IsComplex() ? RealForm(*image) : nullptr;
    TImage& values = real ? *real : *image;
    if (args.Count() > 1 && IsImageType(args[1].Type())) {
        const TImage* fits = args[1].Image();
        if (!fits)
            return BuiltinReturnImage(nullptr);
        // Rows of the Gaussian fits: narrower tables would be read past their rows.
        // A complex table is read through its real parts.
        if (fits->Width() < 8)
            BuiltinError(QStringLiteral("FindAveragePeak: the fits must be an image at least 8 columns wide"));
        TImage* motif = AveragePeakFromFittedPeaks(values, *fits, lattice);
        if (!motif)
            BuiltinError(QStringLiteral("FindAveragePeak: no peak could be averaged"));
        motif->SetName(name);
        return BuiltinReturnImage(motif);
    }
    // A second argument that is neither an image nor a number gives an empty result, not an error.
    if (args.Count() > 1 && !IsScalarType(args[1].Type()))
        return BuiltinReturnImage(nullptr);
    int side = args.Count() > 1 ? BuiltinIntInRange(args, 1, 1, 4096, "FindAveragePeak", "the peak size") : 36;
    if (!image->GetWindow())
        BuiltinError(
            QStringLiteral("The Image %1 has no window and peaklist associated with it").arg(ScriptArgumentName(args, 0)));
    const TPeakList* list = WindowPeakList(image);
    if (!list)
        BuiltinError(QStringLiteral("The Image %1 has no peaklist associated with it").arg(ScriptArgumentName(args, 0)));
    if (lattice) {
        const TPeakArray peaks(list, nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            QString error;
            FitLatticeToPeaks(lattice, &peaks, 0.1f, &error);
            ShowSingularLatticeFit(error);
        }
        // The patch spans at most the shorter lattice vector times the set fraction, and the size
        // asked for is an upper limit. For a shorter vector of 40 and a fraction of 0.8, half is
        // 20, rounding gives 16 and the side is 32; a requested 36 becomes 32, but a requested 20
        // stays. The floor of 1 keeps the patch from being empty.
        const double half = std::min(std::hypot(lattice->u.x, lattice->u.y), std::hypot(lattice->v.x, lattice->v.y)) / 2;
        side = std::max(1, std::min(2 * RoundFloatToInt(float(half * SpotMeasurementSettings().motifSizeFraction)), side));
        image->Redraw();
    }
    TImage* motif = AveragePatches(values, *list, side, side, 90.0f);
    motif->SetName(name);
    return BuiltinReturnImage(motif);
}
