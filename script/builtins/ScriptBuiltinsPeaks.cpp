// Peak search and the peak list of an image's window. An image shown in no
// window gets its peaks back as a table image (x, y, value rows); a shown
// image's peaks go into its window's list, replacing what was there.
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/Rounding.h"
#include "core/numerics/TString.h"
#include "peaks/PeakFiles.h"
#include "script/interpreter/ScriptDialogs.h"
#include "core/TObjectHost.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "peaks/PeakSearch.h"
#include "peaks/Peaks3D.h"
#include "peaks/TPeakList.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace ScriptBuiltinsPeaksRows {

// Only a maxima search of an image stops the run with this text. A minima search that finds
// nothing goes on with an empty list, and a volume search writes its own line to the log.
constexpr const char* kNoPeaks = "Failed to find any peaks for the specified parameters";

// An optional distance argument as a 16-bit value. A missing one reads as 0, so callers need not
// check the argument count first.
std::int16_t ShortArgument(const TScriptArguments& args, int i)
{
    if (i >= args.Count())
        return 0;
    // Clamped while still a float, because converting a float beyond the int range is undefined.
    // 100000 becomes 32767, and 2.9 becomes 2 since int() drops the fraction.
    const float x = BuiltinFiniteNumber(args, i, "FindPeaks", "a distance");
    return ClampToShort(int(std::clamp(x, -32768.0f, 32767.0f)));
}

// The values searched: a real image's own array (no copy), a complex one's
// form by its display mode.
struct SearchValues {
    // The object must outlive each use of values, which points either into the image or into this
    // object's own converted member. A copy of the struct would still point into the first one.
    explicit SearchValues(TImage& image)
    {
        // Complex pixels have no order to search by, so a real form is made first. The image's own
        // pixels are not what is searched then.
        if (image.IsComplex())
            converted.emplace(RealValuesForSearch(image));
        values = converted ? &*converted : image.GetArray();
    }
    TArray* values = nullptr;
    // Stays empty for a real image, and this emptiness is what makes the constructor take the
    // image's own array.
    std::optional<TArray> converted;
};

// One row per peak in the list's order, its head first.
TImage* PeakTable(const TPeakList& list)
{
    // Three columns (x, y, value) and as many rows as the list has peaks. The caller gets the new
    // image and has to pass it on, as both callers do through BuiltinReturnImage.
    auto* table = new TImage(3, list.GetCount(), kPixelFloat32, nullptr, 90.0f);
    // Filled straight through the float data, row after row: peak m starts at index 3 * m, so peak
    // 2 takes the entries 6, 7 and 8.
    float* d = table->GetArray()->Data();
    for (int m = 0; m < list.GetCount(); ++m) {
        const TPeak* peak = list.GetPeak(m);
        d[3 * m] = float(peak->x);
        d[3 * m + 1] = float(peak->y);
        d[3 * m + 2] = peak->value;
    }
    table->SetName(QStringLiteral("PeakList"));
    return table;
}

// The upper bound a little above the maximum, also for negative maxima (a
// bound of 1.01 x max would lie below an all-negative image's maximum).
float BoundAbove(float maximum) { return maximum + 0.01f * std::abs(maximum); }

// Maxima of a volume: takes the value range, searches, drops peaks outside the window's selection,
// then gives the script a table and the volume the list. Only the first three arguments count
// here; cmRadius and distanceFromEdge are not read.
int FindVolumePeaks(TImage3D* volume, const TScriptArguments& args)
{
    int x, y, z;
    float lo, hi;
    // For complex data the range is that of the moduli, so the default threshold and the upper
    // bound are on the scale of amplitudes.
    if (volume->IsComplex()) {
        TArray3D modulus(*volume->GetData());
        modulus.Modulus();
        lo = modulus.Minimum(&x, &y, &z);
        hi = modulus.Maximum(&x, &y, &z);
    } else {
        lo = volume->GetData()->Minimum(&x, &y, &z);
        hi = volume->GetData()->Maximum(&x, &y, &z);
    }
    // The default lies at 80 % of the range: a volume from 10 to 110 gets 90. A number from the
    // script replaces it as it stands, without being fitted to the range.
    float threshold = lo + 0.8f * (hi - lo);
    if (args.Count() > 1)
        threshold = BuiltinFiniteNumber(args, 1, "FindPeaks", "minPeak");
    const float distance = args.Count() > 2 ? BuiltinFiniteNumber(args, 2, "FindPeaks", "minPeakDistance") : 0.0f;
    QString error;
    // The upper bound lies 1 % of the maximum's size above it: 200 gives 202, and -100 gives -99.
    // A null list is possible with or without an error text; both cases end in the "no peaks"
    // branch below, the first after an alert.
    TListArray<TPeak3D>* list = FindPeaks3D(*volume, threshold, BoundAbove(hi), distance, &error);
    if (!list && !error.isEmpty())
        ShowAlert(error);
    // The selection of the volume's window keeps the peaks inside its rectangle.
    TDoubleRect selection;
    // Needed only because WindowSelection fills it; the peaks are compared with the real-valued
    // rectangle.
    TIntRect pixels;
    if (list && WindowSelection(volume->GetWindow(), &selection, &pixels))
        KeepPeaks3DInSelection(*list, selection);
    // Tested after the selection has been applied, so a rectangle without a peak counts as nothing
    // found. The list still belongs to this function here and is deleted; the script runs on
    // without a value.
    if (!list || list->GetCount() == 0) {
        delete list;
        AppendToLog(QStringLiteral("\n **** No peaks were found in Image3D %1 ****\n").arg(ScriptArgumentName(args, 0)));
        ClearScriptVariable(ScriptResult());
        return 0;
    }
    // Four columns (x, y, z, value), in the layout GetPeakList also uses for volumes.
    auto* table = new TImage(4, list->GetCount(), kPixelFloat32, nullptr, 90.0f);
    for (int m = 0; m < list->GetCount(); ++m) {
        const TPeak3D* p = list->GetItem(m);
        table->SetPixel(0, m, float(p->x));
        table->SetPixel(1, m, float(p->y));
        table->SetPixel(2, m, float(p->z));
        table->SetPixel(3, m, float(p->value));
    }
    // The volume takes the list over, so the table is filled before this line and the list is not
    // deleted after it.
    volume->SetPeakList(list);
    if (volume->GetWindow())
        volume->Redraw();
    return BuiltinReturnImage(table);
}

// The common body of FindMaxima and FindMinima. It sends volumes to FindVolumePeaks, sets the
// bounds and distances for an image, searches its values, and then either returns a table (image
// in no window) or puts the list into the window.
int FindExtrema(TScriptBuiltinCall& call, bool maxima)
{
    const char* usage = maxima ? "FindMaxima(Image, number minPeak, [number minPeakDistance], [number cmRadius], "
                                 "[number distanceFromEdge])"
                               : "FindMinima(Image, number maxPeak, [number minPeakDistance], [number cmRadius], "
                                 "[number distanceFromEdge])";
    TScriptArguments& args = BuiltinArguments(call, 1, 5, usage);
    // Cleared before the first early return, so the paths that return 0 leave no earlier result
    // behind.
    ClearScriptVariable(ScriptResult());
    const int type = args[0].Type();
    // Volumes are searched for maxima only. With FindMinima a volume goes on to the image test
    // below.
    if (maxima && IsVolumeType(type)) {
        // The variable's own volume keeps the list, not the argument's copy.
        const TScriptVariable* named = args.Variable(0);
        // The variable is used only if it is a volume and carries the same name as the argument;
        // otherwise the argument's own volume is searched.
        TImage3D* volume = named && IsVolumeType(named->Type()) && named->NameText() == args[0].NameText()
                               ? named->Image3D()
                               : args[0].Image3D();
        return volume && volume->GetData() ? FindVolumePeaks(volume, args) : 0;
    }
    if (!IsImageType(type)) {
        if (!maxima)
            BuiltinError(QStringLiteral("First argument to FindMinima is not an image"));
        BuiltinError(QStringLiteral("Argument %1 to FindPeaks is not an Image or image3D").arg(ScriptArgumentName(args, 0)));
    }
    TImage* image = ArgumentImageInPlace(args, 0);
    if (!image || !image->GetArray())
        return 0;

    // Distances beyond the image's diagonal change nothing, yet the search's
    // work grows with them: clamped to it.
    const int diagonal = int(std::ceil(std::hypot(double(image->Width()), double(image->Height())))) + 1;
    // The sign is kept, only the size is limited. A 300 x 400 image has a diagonal of 500, so the
    // limit is 501: 32767 becomes 501 and -32768 becomes -501.
    auto clampToImage = [diagonal](std::int16_t d) { return ClampToShort(std::clamp(int(d), -diagonal, diagonal)); };
    TPeakFindParameters p;
    p.minDistance = clampToImage(ShortArgument(args, 2));
    p.cmRadius = clampToImage(ShortArgument(args, 3));
    p.edgeDistance = clampToImage(ShortArgument(args, 4));
    p.findMaxima = maxima ? 1 : 0;

    TObjectHost* window = image->GetWindow();
    const std::uint32_t kind = PeakWindowKind(window);
    // Peak lists are kept for image and graph windows; an image shown in a window of another kind
    // is left alone without an error.
    if (window && kind != kScriptImageWindowKind && kind != kScriptGraphWindowKind)
        return 0;
    if (!window && !maxima)
        return 0; // minima are only ever put into a window

    // Has to live until the search is done, as the reference taken from it may point to the
    // converted array inside it.
    const SearchValues search(*image);
    TArray& values = *search.values;
    TIntRect rect{};
    TDoubleRect selection;
    // Set only for an image window with a selection, and then rect and selection are both filled:
    // the search takes the pixel rectangle, the minimum and maximum the real-valued one. For a
    // null region the whole array is used.
    const TIntRect* region =
        kind == kScriptImageWindowKind && WindowSelection(window, &selection, &rect) ? &rect : nullptr;
    // With a selection the range is that of the selected part, so the default thresholds follow
    // the local contrast and not that of the whole image.
    const float lo = values.GetMinimum(region ? &selection : nullptr);
    const float hi = values.GetMaximum(region ? &selection : nullptr);
    // The two searches mirror each other: the script's number replaces the lower bound for maxima
    // and the upper bound for minima, while the other bound always comes from the data.
    if (maxima) {
        // An image window searches up to a little above its maximum; a graph
        // window and an image in no window up to the maximum, the lower bound
        // then lying at 80 % of the range.
        p.upperThreshold = kind == kScriptImageWindowKind ? BoundAbove(hi) : hi;
        // Worked out in double, so the difference of two very large floats cannot overflow. For
        // values from 0 to 100 an image window gets 101 as upper and 80.8 as lower bound;
        // otherwise they are 100 and 80.
        p.lowerThreshold = float(double(lo) + 0.8 * (double(p.upperThreshold) - double(lo)));
        if (args.Count() > 1)
            p.lowerThreshold = BuiltinFiniteNumber(args, 1, "FindPeaks", "minPeak");
    } else {
        // The lower bound is the minimum itself and the default upper bound lies at 20 % of the
        // range: values from 0 to 100 are searched between 0 and 20.
        p.lowerThreshold = lo;
        p.upperThreshold = float(double(lo) + 0.2 * (double(hi) - double(lo)));
        if (args.Count() > 1)
            p.upperThreshold = BuiltinFiniteNumber(args, 1, "FindMinima", "maxPeak");
    }

    // False from the search means bad parameters or a failure it describes in the error text, and
    // stops the run; an empty vector with true just means that no peak was found.
    std::vector<TPeak> peaks;
    QString error;
    if (!FindPeaksInArray(values, p, region, peaks, &error))
        BuiltinError(error);
    // Nothing found in the rectangle stops the run; an oval or polygon
    // region then keeps only the peaks inside it, which may be none.
    if (peaks.empty() && maxima)
        BuiltinError(QString::fromLatin1(kNoPeaks));
    if (region)
        std::erase_if(peaks, [image](const TPeak& peak) { return !InsideShownSelection(image, peak.x, peak.y); });
    // Each peak goes to the head of the list, so the peak found last comes first, both in the
    // window's list and in the table made from it.
    auto list = std::make_unique<TPeakList>();
    list->minima = maxima ? 0 : 1;
    for (const TPeak& peak : peaks)
        list->AddPeak(&peak);
    // The table of an unshown image has the rows getpeaklist would give had
    // the image been shown.
    if (!window)
        return BuiltinReturnImage(PeakTable(*list));
    // The window's side takes the list over, and the script gets no value; it can fetch the peaks
    // with GetPeakList.
    PutPeakListInWindow(image, list.release());
    return 0;
}

int FindMaxima(TScriptBuiltinCall& call) { return FindExtrema(call, true); }
int FindMinima(TScriptBuiltinCall& call) { return FindExtrema(call, false); }

// A peak table's rows added in row order, each at the head, so the last row
// leads the list. Tables narrower than x, y, value would be read past their rows.
TPeakList* ListFromTable(const TScriptArguments& args, int i, const char* function)
{
    // All checks come before the list is allocated, so a refused table leaves nothing to free. The
    // texts say "Second argument", which fits both callers, as they pass index 1.
    if (args[i].Type() != kScriptImage || !args[i].Image())
        BuiltinError(QStringLiteral("Second argument to %1 is not an image").arg(QLatin1String(function)));
    const TImage* table = args[i].Image();
    if (table->Height() < 1)
        BuiltinError(QStringLiteral("The peakList Image %1 has no peaks defined").arg(ScriptArgumentName(args, i)));
    if (table->Width() < 3 || table->IsComplex())
        BuiltinError(QStringLiteral("%1: the peak list must be a real image at least 3 wide (x, y, value rows)")
                         .arg(QLatin1String(function)));
    // The new list belongs to the caller. Columns beyond the third are ignored. Since PeakTable
    // writes the head first, a table that is read with GetPeakList and set again comes back with
    // its rows in reverse order.
    auto* list = new TPeakList();
    for (int m = 0; m < table->Height(); ++m) {
        const TPeak peak(table->GetPixelValue(0, m), table->GetPixelValue(1, m), table->GetPixelValue(2, m));
        list->AddPeak(&peak);
    }
    return list;
}

// True if the image's window is of a kind that carries a peak list. The image is dereferenced, so
// it must not be null.
bool InPeakWindow(const TImage* image)
{
    const std::uint32_t kind = PeakWindowKind(image->GetWindow());
    return kind == kScriptImageWindowKind || kind == kScriptGraphWindowKind;
}

// The image's window list, or the error with the argument's name.
TPeakList* RequiredList(const TScriptArguments& args, const TImage* image)
{
    // No image, a window of another kind and a window without a list all end in the same error. A
    // list that exists but holds no peaks is accepted.
    TPeakList* list = image && InPeakWindow(image) ? WindowPeakList(image) : nullptr;
    if (!list)
        BuiltinError(QStringLiteral("The Image %1 has no peaks defined").arg(ScriptArgumentName(args, 0)));
    return list;
}

int GetPeakList(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "GetPeakList(Image)");
    const int type = args[0].Type();
    if (!IsImageType(type) && type != kScriptImage3D)
        BuiltinError(QStringLiteral("First argument to GetPeakList is not an image or image3d"));
    // Set before the early exits, which return 1 and so hand this imageless result to the script.
    ScriptResult().AdoptImage(nullptr);
    if (type == kScriptImage3D) {
        const TScriptVariable* named = args.Variable(0);
        // The variable's own volume comes first, because that is where FindMaxima leaves the list.
        const TImage3D* volume = named && named->Type() == type ? named->Image3D() : args[0].Image3D();
        if (!volume)
            return 1;
        // For volumes an empty list is an error just like a missing one.
        const TListArray<TPeak3D>* peaks = volume->GetPeakList();
        if (!peaks || peaks->GetCount() == 0)
            BuiltinError(QStringLiteral("The Image %1 has no peaks defined").arg(ScriptArgumentName(args, 0)));
        auto* table = new TImage(4, peaks->GetCount(), kPixelFloat32, nullptr, 90.0f);
        for (int m = 0; m < peaks->GetCount(); ++m) {
            // GetItem cannot be called on the const list, hence the cast; the peaks are only read.
            const TPeak3D* p = const_cast<TListArray<TPeak3D>*>(peaks)->GetItem(m);
            const float row[4] = {float(p->x), float(p->y), float(p->z), float(p->value)};
            for (int c = 0; c < 4; ++c)
                table->SetPixel(c, m, row[c]);
        }
        table->SetName(QStringLiteral("PeakList"));
        return BuiltinReturnImage(table);
    }
    const TImage* image = ArgumentImageInPlace(args, 0);
    // An image in no window is not an error: the script gets the empty result set above. Only a
    // shown image without a list stops the run, in RequiredList.
    if (!image || !image->GetWindow())
        return 1;
    return BuiltinReturnImage(PeakTable(*RequiredList(args, image)));
}

int HasPeakList(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "HasPeakList(Image)");
    const int type = args[0].Type();
    if (IsVolumeType(type)) {
        const TScriptVariable* named = args.Variable(0);
        const TImage3D* volume = named && named->Type() == type ? named->Image3D() : args[0].Image3D();
        // Asks whether a list exists, not whether it has peaks in it, so an empty list also gives
        // 1.
        return BuiltinReturnNumber(volume && volume->GetPeakList() ? 1.0 : 0.0);
    }
    if (!IsImageType(type))
        BuiltinError(QStringLiteral("First argument to HasPeakList is not an image"));
    const TImage* image = ArgumentImageInPlace(args, 0);
    return BuiltinReturnNumber(image && InPeakWindow(image) && WindowPeakList(image) ? 1.0 : 0.0);
}

int SetPeakList(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "SetPeakList(Image img, Image peakList)");
    // The returned image is not used here; the one worked on comes from ArgumentImageInPlace, so
    // that the list reaches the window of the script's own image.
    BuiltinImage(args, 0, "SetPeakList");
    TImage* image = ArgumentImageInPlace(args, 0);
    // Read before the window is looked at, so an unusable table stops the run even if the image is
    // not shown.
    TPeakList* list = ListFromTable(args, 1, "SetPeakList");
    // Without a fitting window nobody takes the list over, so it is deleted here.
    if (!InPeakWindow(image)) {
        delete list;
        return 0;
    }
    PutPeakListInWindow(image, list);
    return 0;
}

int AddPeakList(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "AddPeakList(Image img, Image peakList)");
    BuiltinImage(args, 0, "AddPeakList");
    TImage* image = ArgumentImageInPlace(args, 0);
    // Owned here until it is released to the window. If its peaks are added to an existing list
    // instead, it is freed on return.
    std::unique_ptr<TPeakList> added(ListFromTable(args, 1, "AddPeakList"));
    if (!InPeakWindow(image))
        return 0;
    TPeakList* list = WindowPeakList(image);
    // With no list to extend, the call does the same as SetPeakList.
    if (!list) {
        PutPeakListInWindow(image, added.release());
        return 0;
    }
    // Rows in order (the table's first row is last here), each at the head.
    for (int m = added->GetCount() - 1; m >= 0; --m)
        list->AddPeak(added->GetPeak(m));
    // The window's list was changed in place, so the redraw has to be asked for here.
    image->Redraw();
    return 0;
}

// Drops each peak that has a later one in the list within the distance, and puts the remaining
// peaks into the window as a new list.
int RemoveClosePeaks(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 1, 2, "RemoveClosePeaks(Image[, number closestDistance=3)]");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to RemoveClosePeaks is not an image"));
    TImage* image = ArgumentImageInPlace(args, 0);
    const float d = args.Count() > 1 ? BuiltinFiniteNumber(args, 1, "RemoveClosePeaks", "closestDistance") : 3.0f;
    if (!image || !InPeakWindow(image))
        return 0;
    TPeakList* list = WindowPeakList(image);
    if (!list)
        BuiltinError(QStringLiteral("The image does not have a peak list"));
    // In a graph window only the distance along x counts.
    const bool alongX = PeakWindowKind(image->GetWindow()) == kScriptGraphWindowKind;
    auto* kept = new TPeakList();
    const int n = list->GetCount();
    // A peak is compared with all later ones, including those that are dropped in their turn. With
    // distance 3 and peaks at x = 0, 2, 4 on one row, 0 falls to 2 and 2 falls to 4, so only 4
    // stays, although 0 and 4 are further apart. The last peak has no later one and is always
    // kept.
    for (int i = 0; i < n; ++i) {
        const TPeak* p = list->GetPeak(i);
        bool close = false;
        for (int j = i + 1; j < n && !close; ++j) {
            const TPeak* q = list->GetPeak(j);
            const float dx = float(p->x) - float(q->x), dy = alongX ? 0.0f : float(p->y) - float(q->y);
            // Squares are compared, so no root is needed and the sign of the distance has no
            // effect. The limit is included: peaks exactly 3 apart are close at distance 3, and
            // distance 0 removes only peaks at the same position.
            close = d * d >= dx * dx + dy * dy;
        }
        if (!close)
            kept->AddPeak(p);
    }
    // The kept peaks were added from first to last, each at the head, so their order is now
    // reversed.
    PutPeakListInWindow(image, kept);
    return 0;
}

// A name without a folder lives in the default image folder.
QString PeakFilePath(const QString& name)
{
    return PathInDefaultFolder(name);
}

int SavePeaks(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 2, 3, "SavePeaks(Image, string filename [, number type = text(1)])");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to SavePeaks is not an image"));
    // The list is required before the file name is looked at, so an image without peaks is an
    // error even with an empty name.
    const TPeakList* list = RequiredList(args, ArgumentImageInPlace(args, 0));
    // Scripts count the file types from 1 to 3, the list's SavePeaks from 0 to 2, hence the type -
    // 1 in the call.
    const int type = args.Count() > 2 ? BuiltinIntInRange(args, 2, 1, 3, "SavePeaks", "the file type") : 1;
    // A second argument that is no string, or an empty one, ends the call without a file and
    // without an error.
    const TString* text = args[1].Type() == kScriptString ? args[1].String() : nullptr;
    if (!text || text->ToQString().isEmpty())
        return 0;
    // A name with a folder makes that folder the default for later bare
    // names; an existing file is replaced only when the user agrees.
    const QString path = PeakFilePath(text->ToQString());
    if (text->ToQString().contains(QLatin1Char('/'))) {
        const QString folder = QFileInfo(path).absolutePath();
        if (folder.isEmpty())
            BuiltinError(QStringLiteral("Failed to set path to the file"));
        // Changed before the question about replacing, so the new default folder stays even if the
        // user declines or the writing fails.
        gDefaultImageFolder = folder;
    }
    if (!ScriptMayReplaceFile(path))
        return 0;
    QString error;
    if (!list->SavePeaks(path, type - 1, error))
        BuiltinError(error);
    return 0;
}

int ReadPeakList(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() > 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to ReadPeakList"));
    ScriptResult().AdoptImage(nullptr);
    QString path;
    // False only when the file dialog is left without a choice; a path given by the script goes
    // straight to reading.
    bool chosen = true;
    if (args.Count() == 0) {
        chosen = GetOpenTextFileName(&path, QStringLiteral("Open Peak File"));
    } else {
        if (args[0].Type() != kScriptString || !args[0].String())
            BuiltinError(QStringLiteral("ReadPeakList must be called with a string"));
        path = PeakFilePath(args[0].String()->ToQString());
    }
    QString error, openError;
    // A cancelled dialog and a failed read both give a null table and share the handling below.
    TImage* table = chosen ? ReadPeakListFromTextFile(path, error, &openError) : nullptr;
    if (!table) {
        ShowPeakFileReadFailure(error, openError);
        // Stops the run after the dialog, or if the completed path (not the name as typed) has a
        // slash in it. Otherwise the script goes on with the empty image set at the start.
        if (args.Count() == 0 || path.contains(QLatin1Char('/')))
            BuiltinError(QStringLiteral("No image chosen"));
        return 1;
    }
    return BuiltinReturnImage(table);
}

int SavePeaksWithDialog(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 1, 2, "SavePeaksWithDialog(Image [, number type = text(1)])");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to SavePeaksWithDialog is not an image"));
    // Looked up before the dialog opens, so nobody is asked for a file name when there are no
    // peaks to save.
    const TPeakList* list = RequiredList(args, ArgumentImageInPlace(args, 0));
    const int type = args.Count() > 1 ? BuiltinIntInRange(args, 1, 1, 3, "SavePeaksWithDialog", "the file type") : 1;
    // Indexed by type - 1, so the order has to match the file types, and there must be as many
    // names as the range check above lets through.
    static const char* const kNames[] = {"Peaks.txt", "Peaks.at", "Peaks.smp"};
    QString path;
    if (!AskScriptSaveFileName(QStringLiteral("Save Peaks as"), QString::fromLatin1(kNames[type - 1]), &path,
                               'TEXT'))
        return 0;
    QString error;
    if (!list->SavePeaks(path, type - 1, error))
        BuiltinError(error);
    return 0;
}

// The complex pixels at the peaks as a one-row Argand plot in a window of its
// own. Peaks outside the image are refused rather than read past its pixels.
int PlotComplexPeaks(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "PlotComplexPeaks(Image)");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to PlotComplexPeaks(Image) is not an image"));
    const TImage* image = ArgumentImageInPlace(args, 0);
    if (!image || !image->GetArray())
        return 0;
    if (!image->IsComplex())
        BuiltinError(QStringLiteral("First argument to PlotComplexPeaks(Image) is not a Complex image"));
    if (!image->GetWindow() || PeakWindowKind(image->GetWindow()) != kScriptImageWindowKind)
        return 0;
    const TPeakList* list = WindowPeakList(image);
    if (!list || list->GetCount() == 0)
        BuiltinError(QStringLiteral("The image does not have a peak list associated with it"));
    // One column per peak in the list's order. The plot stays owned here until ShowOrDelete gets
    // it.
    auto plot = std::make_unique<TImage>(list->GetCount(), 1, kPixelComplex32, nullptr, 90.0f);
    const TArray& values = *image->GetArray();
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* p = list->GetPeak(i);
        // The bounds are checked on the rounded position, the one that is read: x = -0.4 becomes 0
        // and is accepted, while 99.6 becomes 100 and is refused in an image 100 wide.
        const int x = RoundFloatToInt(float(p->x)), y = RoundFloatToInt(float(p->y));
        if (x < 0 || x >= values.Width() || y < 0 || y >= values.Height())
            BuiltinError(QStringLiteral("PlotComplexPeaks: peak %1 lies outside the image").arg(i + 1));
        // A complex pixel is two floats, hence the factor 2: pixel (3, 2) of an image 100 wide
        // starts at 2 * (200 + 3) = 406. The cast comes before the multiplication, so large images
        // do not overflow an int.
        const float* v = values.Data() + 2 * (std::size_t(y) * values.Width() + x);
        float* out = plot->GetArray()->At(i, 0);
        out[0] = v[0];
        out[1] = v[1];
    }
    plot->SetDisplayType(kArgandDisplay);
    ShowOrDelete(plot.release());
    return 0;
}

// Every peak list of the window becomes one list holding all their peaks
// (lists visited oldest first, each from its first peak). Without a peak
// among them the window is left as it was.
int MergePeakLists(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "MergePeakLists(Image)");
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to MergePeakLists is not an image"));
    TImage* image = ArgumentImageInPlace(args, 0);
    if (!image || !InPeakWindow(image))
        return 0;
    TObjectHost* window = image->GetWindow();
    // Holds pointers to peaks inside the window's lists. The merged list therefore has to be
    // filled before those lists are removed.
    std::vector<const TPeak*> peaks;
    const std::vector<TObject*> lists = window->DisplayObjectsOfKind(TPeakList::kPeakListKind);
    for (TObject* object : lists)
        if (const auto* list = dynamic_cast<const TPeakList*>(object))
            for (int m = 0; m < list->GetCount(); ++m)
                peaks.push_back(list->GetPeak(m));
    // Leaving here, before anything is removed, is what keeps a window with only empty lists
    // unchanged.
    if (peaks.empty())
        return 0;
    auto* merged = new TPeakList();
    // AddPeak puts each peak at the head: from the last keeps the visiting order.
    for (auto it = peaks.rbegin(); it != peaks.rend(); ++it)
        merged->AddPeak(*it);
    // All the old lists go before the new one is added; the other way round, the merged list would
    // be removed with them, being of the same kind.
    window->RemoveDisplayObjectsOfKind(TPeakList::kPeakListKind);
    window->AddDisplayObject(merged);
    image->Redraw();
    return 0;
}

// The complex values at the window's peaks in the log: amplitude and phase
// (radius -1), or real and imaginary parts averaged within a radius.
int PrintPeakValues(TScriptBuiltinCall& call, bool amplitudeAndPhase)
{
    const char* name = amplitudeAndPhase ? "PrintPeakAmplitudeAndPhase" : "PrintPeakRealAndImaginary";
    TScriptArguments& args = amplitudeAndPhase
                               ? BuiltinArguments(call, 1, 1, "PrintPeakAmplitudeAndPhase(Image)")
                               : BuiltinArguments(call, 1, 2, "PrintPeakRealAndImaginary(Image [ , number n])");
    const QString argument = ScriptArgumentName(args, 0);
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not  a complex image").arg(argument, QLatin1String(name)));
    // Only a variable's image can be shown with a peak list; what is missing
    // is shown in an alert before the run stops.
    if (IsComputedArgument(args, 0))
        AlertAndStop(QStringLiteral("Argument %1 to %2 is not an image variable")
                         .arg(ShownArgumentName(args, 0), QLatin1String(name)));
    const TImage* image = ArgumentImageInPlace(args, 0);
    if (!image || !image->HasPixels())
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(argument));
    if (!image->IsComplex())
        AlertAndStop(QStringLiteral("The Image %1 is not complex").arg(argument));
    // A window of another kind is reported the same way as a missing list.
    const TPeakList* list = InPeakWindow(image) ? WindowPeakList(image) : nullptr;
    if (!list)
        AlertAndStop(QStringLiteral("The Image %1 does not contain a peak list").arg(argument));
    // The radius also selects the mode: -1 asks for amplitude and phase. The range check starts at
    // 0, so a script cannot reach that mode through the radius; without a number the radius is 0.
    const int radius = amplitudeAndPhase ? -1
                     : args.Count() > 1 ? BuiltinIntInRange(args, 1, 0, 1000, name, "the radius")
                                        : 0;
    list->PrintPeakValues(radius);
    return 0;
}

int PrintPeakAmplitudeAndPhase(TScriptBuiltinCall& c) { return PrintPeakValues(c, true); }
int PrintPeakRealAndImaginary(TScriptBuiltinCall& c) { return PrintPeakValues(c, false); }

// Keeps the volume's peaks whose patch correlates with the motif by at least
// the threshold (0.9 unless a number is given).
int ThresholdPeaksWithMotif(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 2, 3, "ThresholdPeaksUsingPeakMotif(Image3D image, Image motif [, number threshold = 0.9])");
    const TScriptVariable* named = args.Variable(0);
    // The variable's own volume is preferred, so that the filtering acts on the list the script's
    // variable holds.
    const TScriptVariable& record = named ? *named : args[0];
    if (record.Type() != kScriptImage3D)
        BuiltinError(QStringLiteral("Argument %1 to ThresholdPeaksUsingPeakMotif is not a 3D Image")
                         .arg(ScriptArgumentName(args, 0)));
    if (args[1].Type() != kScriptImage)
        BuiltinError(QStringLiteral("Second Argument %1 to ThresholdPeaksUsingPeakMotif is not an Image")
                         .arg(ScriptArgumentName(args, 1)));
    TImage3D* volume = record.Image3D();
    if (!volume || !volume->GetData())
        BuiltinError(QStringLiteral("The 3D Image %1 does not exist").arg(ScriptArgumentName(args, 0)));
    const TImage* motif = BuiltinImage(args, 1, "ThresholdPeaksUsingPeakMotif");
    // A third argument that is not a number is passed over in favour of 0.9 and raises no error.
    const float threshold = args.Count() > 2 && IsScalarType(args[2].Type()) ? BuiltinNumber(args, 2) : 0.9f;
    QString error;
    // The leading :: picks the global function. Without it the name would mean this handler, which
    // takes other arguments.
    if (!::ThresholdPeaksWithMotif(*volume, *motif, threshold, &error))
        BuiltinError(QStringLiteral("ThresholdPeaksUsingPeakMotif: %1").arg(error));
    // The peaks have changed, so a section image of the volume, if there is one, is drawn again.
    if (TSectionImage* section = volume->GetSectionImage())
        section->Redraw();
    return 0;
}

// Pairs each script name, written in lower case, with its handler. A new handler becomes part of
// this family only through a row here.
const ScriptBuiltinHandlerRow kRows[] = {
    {"findmaxima", FindMaxima},     {"findminima", FindMinima},
    {"getpeaklist", GetPeakList},   {"haspeaklist", HasPeakList},
    {"addpeaklist", AddPeakList},   {"setpeaklist", SetPeakList},
    {"removeclosepeaks", RemoveClosePeaks}, {"savepeaks", SavePeaks},
    {"readpeaklist", ReadPeakList},
    {"savepeakswithdialog", SavePeaksWithDialog},
    {"plotcomplexpeaks", PlotComplexPeaks},
    {"mergepeaklists", MergePeakLists},
    {"printpeakamplitudeandphase", PrintPeakAmplitudeAndPhase},
    {"printpeakrealandimaginary", PrintPeakRealAndImaginary},
    {"thresholdpeakswithmotif", ThresholdPeaksWithMotif},
};

} // namespace ScriptBuiltinsPeaksRows

ScriptBuiltinFamily ScriptBuiltinsPeaks() { return ScriptBuiltinsPeaksRows::kRows; }
