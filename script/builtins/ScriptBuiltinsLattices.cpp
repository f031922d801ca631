// The lattice over an image's window: read it, search peaks at its points,
// refine it to the window's peaks.
#include "core/Alerts.h"
#include "core/TObjectHost.h"
#include "image/TImage.h"
#include "peaks/LatticeFitting.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/PeakMotifs.h"
#include "peaks/PeakSearch.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/builtins/ScriptBuiltinMotifs.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/TScriptVariable.h"

#include <cmath>
#include <memory>

namespace ScriptBuiltinsLatticesRows {

// Works with the lattice kept for an image's window: tells whether there is one, copies it into a
// small table, searches for peaks near its points, and refits it to the window's peak list.
// Handlers take their image from LatticeImage, which can give null, and test it before going on to
// the window and its lattice. Both search handlers sort out their arguments and meet in
// SearchAlongLattice, which puts the peaks found into the window. FitLattice goes the other way:
// it reads the window's peaks and changes the lattice in place, so a peak list has to exist before
// it is called.
bool InImageWindow(const TImage* image)
{
    return image->GetWindow() && PeakWindowKind(image->GetWindow()) == kScriptImageWindowKind;
}

// The image argument of a lattice built-in; a non-image stops with the text.
TImage* LatticeImage(const TScriptArguments& args, const QString& notAnImage)
{
    // Callers have already had BuiltinArguments require at least one argument, so args[0] exists.
    if (!IsImageType(args[0].Type()))
        BuiltinError(notAnImage);
    return ArgumentImageInPlace(args, 0);
}

int HasLattice(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "HasLattice(Image)");
    const TImage* image = LatticeImage(args, QStringLiteral("First argument to HasLattice is not an image"));
    return BuiltinReturnNumber(image && WindowLattice(image) ? 1.0 : 0.0);
}

int GetLattice(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "GetLattice(Image)");
    const TImage* image = LatticeImage(args, QStringLiteral("First argument to GetLattice is not an image"));
    // The result starts as a null image, so an image without a window gives the script an empty
    // image and no error. A window without a lattice does stop the script, below.
    ScriptResult().AdoptImage(nullptr);
    if (!image || !image->GetWindow())
        return 1;
    const TLattice* lattice = WindowLattice(image);
    if (!lattice)
        BuiltinError(QStringLiteral("The Image %1 has no lattice defined").arg(ScriptArgumentName(args, 0)));
    // Rows: origin, a, b.
    auto* table = new TImage(2, 3, kPixelFloat32, nullptr, 90.0f);
    // Column 0 takes x and column 1 takes y. An origin of (128, 128) with vectors (10, 0) and (0,
    // 12) gives the rows 128 128, 10 0 and 0 12.
    const FPoint rows[3] = {lattice->origin, lattice->u, lattice->v};
    for (int r = 0; r < 3; ++r) {
        table->SetPixel(0, r, float(rows[r].x));
        table->SetPixel(1, r, float(rows[r].y));
    }
    table->SetName(QStringLiteral("Lattice"));
    return BuiltinReturnImage(table);
}

// Shared by both lattice searches once the motif or deviation is known.
int SearchAlongLattice(const TScriptArguments& args, TImage* image, const TImage* motif, float threshold,
                       int maxDeviation)
{
    // Clearing first keeps an older result from showing through, as this function sets none of its
    // own.
    ClearScriptVariable(ScriptResult());
    // No image, or a window of another kind, ends the call quietly; an image window lacking a
    // lattice is an error.
    if (!image || !InImageWindow(image))
        return 0;
    const TLattice* lattice = WindowLattice(image);
    if (!lattice)
        BuiltinError(QStringLiteral("The Image %1 does not have a lattice").arg(ScriptArgumentName(args, 0)));
    // A complex image is searched through its displayed real form.
    std::unique_ptr<TImage> converted;
    // The converted image is declared outside the branch because searched may point into it until
    // the search is over.
    TImage* searched = image;
    if (image->IsComplex()) {
        const TArray values = RealValuesForSearch(*image);
        converted = std::make_unique<TImage>(values.Width(), values.Height(), kPixelFloat32, values.Data(), 90.0f);
        searched = converted.get();
    }
    // A motif selects the search that uses the threshold, and maxDeviation is then ignored.
    // Without a motif it is the other way round, which is why callers pass 0 or 0.0f for the value
    // that does not apply.
    TPeakList* list = motif ? FindPeaksAlongLatticeWithMotif(*searched, *lattice, *motif, threshold)
                            : FindPeaksAlongLattice(*searched, *lattice, ClampToShort(maxDeviation));
    // Both searches answer null when no lattice point gave a peak.
    if (list && list->GetCount() == 0) {
        // An empty list is freed and turned into null, so both ways of finding nothing end in the
        // same error.
        delete list;
        list = nullptr;
    }
    if (!list)
        BuiltinError(QStringLiteral("Failed to find any peaks for the specified parameters"));
    TDoubleRect selection;
    TIntRect pixels;
    // The search covers the lattice first and the selection thins out its peaks afterwards. The
    // rectangle test includes its edges: with right at 20, a peak at x = 20 passes and one at 20.5
    // is dropped. InsideShownSelection then tests the shape itself. The empty-result error lies
    // above, so a selection holding none of the peaks does not raise it.
    if (WindowSelection(image->GetWindow(), &selection, &pixels))
        list->KeepPeaksInSelection([&selection, image](double x, double y) {
            return x >= selection.left && x <= selection.right && y >= selection.top && y <= selection.bottom
                   && InsideShownSelection(image, x, y);
        });
    // The list goes to the original image, even when the converted copy was searched, because the
    // copy has no part in the window and is freed on return.
    PutPeakListInWindow(image, list);
    return 0;
}

int FindPeaksAlongLatticeHandler(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 1, 5, "FindPeaksAlongLattice(Image [, number maxDeviation = 2] or [, Image motif, number XCF-Min = 0.5])");
    TImage* image = LatticeImage(args, QStringLiteral("First argument to FindPeaksAlongLattice is not an image"));
    // The type of the second argument picks the form. An image is a motif, with 0.5 as the default
    // threshold; otherwise it is read as the maximum deviation. A call with the image alone
    // searches with a deviation of 2.
    if (args.Count() >= 2 && IsImageType(args[1].Type())) {
        const TImage* motif = BuiltinImage(args, 1, "FindPeaksAlongLattice");
        const float threshold =
            args.Count() >= 3 ? BuiltinFiniteNumber(args, 2, "FindPeaksAlongLattice", "the threshold") : 0.5f;
        return SearchAlongLattice(args, image, motif, threshold, 0);
    }
    const int deviation =
        args.Count() >= 2 ? BuiltinFiniteInt(args, 1, "FindPeaksAlongLattice", "the maximum deviation") : 2;
    return SearchAlongLattice(args, image, nullptr, 0.0f, deviation);
}

int FindFittedPeaksAlongLattice(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 3, 3, "FindFittedPeaksAlongLattice(Image, Image Motif, number XCF-Min)");
    TImage* image = LatticeImage(
        args, QStringLiteral("Argument %1 to FindFittedPeaksAlongLattice is not an Image").arg(ScriptArgumentName(args, 0)));
    const TImage* motif = BuiltinImage(args, 1, "FindFittedPeaksAlongLattice");
    const float threshold = BuiltinFiniteNumber(args, 2, "FindFittedPeaksAlongLattice", "the threshold");
    // This is the same motif search that FindPeaksAlongLattice makes, but here the motif and the
    // threshold must both be given.
    return SearchAlongLattice(args, image, motif, threshold, 0);
}

int FitLattice(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 2, "FitLattice(Image, [number maxDeviation = 0.1])");
    TImage* image = LatticeImage(args, QStringLiteral("First argument to FitLattice is not an image"));
    if (!image)
        return BuiltinReturnNumber(0.0);
    TObjectHost* window = image->GetWindow();
    if (!window)
        BuiltinError(QStringLiteral("The Image %1 has no window associated with it").arg(ScriptArgumentName(args, 0)));
    // Graph windows are accepted here as well as image windows, unlike in SearchAlongLattice;
    // other kinds answer 0 without an error.
    const std::uint32_t kind = PeakWindowKind(window);
    if (kind != kScriptImageWindowKind && kind != kScriptGraphWindowKind)
        return BuiltinReturnNumber(0.0);
    TLattice* lattice = WindowLattice(image);
    if (!lattice)
        BuiltinError(QStringLiteral("The image does not have a lattice associated with it"));
    const TPeakList* list = WindowPeakList(image);
    if (!list)
        BuiltinError(QStringLiteral("The image does not have a peak list associated with it"));
    const float tolerance = args.Count() > 1 ? BuiltinFiniteNumber(args, 1, "FitLattice", "maxDeviation") : 0.1f;

    // In an image window a selection restricts the peaks to its region (an
    // oval or polygon keeps only the peaks inside it).
    TIntRect rect{};
    TDoubleRect selection;
    // The region points at the local rect, which therefore has to live as long as the region is
    // used. It is null for a graph window or without a selection, and the whole list is then
    // fitted.
    const TIntRect* region =
        kind == kScriptImageWindowKind && WindowSelection(window, &selection, &rect) ? &rect : nullptr;
    std::unique_ptr<TPeakList> inside;
    if (region) {
        // The peaks are filtered in a copy, so the window's own list keeps those outside the
        // selection.
        inside = std::make_unique<TPeakList>(*list);
        inside->KeepPeaksInSelection([image](double x, double y) { return InsideShownSelection(image, x, y); });
    }
    // With a selection the peaks are limited twice: by shape in the copied list, and by the
    // rectangle passed here.
    const TPeakArray peaks(inside ? inside.get() : list, region);
    QString error;
    // The lattice pointer is the window's own, so a successful fit changes what HasLattice,
    // GetLattice and the searches see next.
    const float deviation = FitLatticeToPeaks(lattice, &peaks, tolerance, &error);
    // A fit that cannot be made leaves the lattice as it was: the script
    // goes on with the 0 the fit reports, the reason in the log; a singular
    // system is also shown to the user, as every lattice fit does.
    if (!error.isEmpty()) {
        AppendToLog(QStringLiteral("FitLattice: %1\n").arg(error));
        ShowSingularLatticeFit(error);
    }
    image->Redraw();
    return BuiltinReturnNumber(deviation);
}

// The last five rows are motif and pattern calls, served by this family although their handlers
// are not lattice functions.
const ScriptBuiltinHandlerRow kRows[] = {
    {"haslattice", HasLattice},
    {"getlattice", GetLattice},
    {"findpeaksalonglattice", FindPeaksAlongLatticeHandler},
    {"findfittedpeaksalonglattice", FindFittedPeaksAlongLattice},
    {"fitlattice", FitLattice},
    {"findaveragemotif", ScriptFindAverageMotif},
    {"findaveragepeakmotif", ScriptFindAveragePeakMotif},
    {"findaveragepeak", ScriptFindAveragePeak},
    {"getpeakmotif", ScriptGetPeakMotif},
    {"findpattern", ScriptFindPattern},
};

} // namespace ScriptBuiltinsLatticesRows

ScriptBuiltinFamily ScriptBuiltinsLattices() { return ScriptBuiltinsLatticesRows::kRows; }
