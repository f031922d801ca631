// Peak search and the peak list of an image's window. An image shown in no
// window gets its peaks back as a table image (x, y, value rows); a shown
// image's peaks go into its window's list, replacing what was there.
#include "core/Alerts.h"
#include "core/TObjectHost.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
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

#include <algorithm>
#include <cmath>
#include <optional>

namespace ScriptBuiltinsPeaksRows {

constexpr const char* kNoPeaks = "Failed to find any peaks for the specified parameters";

std::int16_t ShortArgument(const TScriptArguments& args, int i)
{
    if (i >= args.Count())
        return 0;
    const float x = BuiltinFiniteNumber(args, i, "FindPeaks", "a distance");
    return ClampToShort(int(std::clamp(x, -32768.0f, 32767.0f)));
}

// The values searched: a real image's own array (no copy), a complex one's
// form by its display mode.
struct SearchValues {
    explicit SearchValues(TImage& image)
    {
        if (image.IsComplex())
            converted.emplace(RealValuesForSearch(image));
        values = converted ? &*converted : image.GetArray();
    }
    TArray* values = nullptr;
    std::optional<TArray> converted;
};

TImage* PeakTable(const std::vector<TPeak>& peaks)
{
    auto* table = new TImage(3, int(peaks.size()), kPixelFloat32, nullptr, 90.0f);
    float* d = table->GetArray()->Data();
    for (std::size_t m = 0; m < peaks.size(); ++m) {
        d[3 * m] = float(peaks[m].x);
        d[3 * m + 1] = float(peaks[m].y);
        d[3 * m + 2] = peaks[m].value;
    }
    table->SetName(QStringLiteral("PeakList"));
    return table;
}

// The upper bound a little above the maximum, also for negative maxima (a
// bound of 1.01 x max would lie below an all-negative image's maximum).
float BoundAbove(float maximum) { return maximum + 0.01f * std::abs(maximum); }

int FindVolumePeaks(TImage3D* volume, const TScriptArguments& args)
{
    int x, y, z;
    float lo, hi;
    if (volume->IsComplex()) {
        TArray3D modulus(*volume->GetData());
        modulus.Modulus();
        lo = modulus.Minimum(&x, &y, &z);
        hi = modulus.Maximum(&x, &y, &z);
    } else {
        lo = volume->GetData()->Minimum(&x, &y, &z);
        hi = volume->GetData()->Maximum(&x, &y, &z);
    }
    float threshold = lo + 0.8f * (hi - lo);
    if (args.Count() > 1)
        threshold = BuiltinFiniteNumber(args, 1, "FindPeaks", "minPeak");
    const float distance = args.Count() > 2 ? BuiltinFiniteNumber(args, 2, "FindPeaks", "minPeakDistance") : 0.0f;
    QString error;
    TListArray<TPeak3D>* list = FindPeaks3D(*volume, threshold, BoundAbove(hi), distance, &error);
    if (!list || list->GetCount() == 0) {
        delete list;
        AppendToLog(QStringLiteral("\n **** No peaks were found in Image3D %1 ****\n").arg(ScriptArgumentName(args, 0)));
        ClearScriptVariable(ScriptResult());
        return 0;
    }
    auto* table = new TImage(4, list->GetCount(), kPixelFloat32, nullptr, 90.0f);
    for (int m = 0; m < list->GetCount(); ++m) {
        const TPeak3D* p = list->GetItem(m);
        table->SetPixel(0, m, float(p->x));
        table->SetPixel(1, m, float(p->y));
        table->SetPixel(2, m, float(p->z));
        table->SetPixel(3, m, float(p->value));
    }
    volume->SetPeakList(list);
    return BuiltinReturnImage(table);
}

int FindExtrema(TScriptBuiltinCall& call, bool maxima)
{
    const char* usage = maxima ? "FindMaxima(Image, number minPeak, [number minPeakDistance], [number cmRadius], "
                                 "[number distanceFromEdgde])"
                               : "FindMinima(Image, number maxPeak, [number minPeakDistance], [number cmRadius], "
                                 "[number distanceFromEdgde])";
    TScriptArguments& args = BuiltinArguments(call, 1, 5, usage);
    ClearScriptVariable(ScriptResult());
    const int type = args[0].Type();
    if (maxima && IsVolumeType(type)) {
        // The variable's own volume keeps the list, not the argument's copy.
        const TScriptVariable* named = args.Variable(0);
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

    TPeakFindParameters p;
    p.minDistance = ShortArgument(args, 2);
    p.cmRadius = ShortArgument(args, 3);
    p.edgeDistance = ShortArgument(args, 4);
    p.findMaxima = maxima ? 1 : 0;

    TObjectHost* window = image->GetWindow();
    const std::uint32_t kind = PeakWindowKind(window);
    if (window && kind != kScriptImageWindowKind && kind != kScriptGraphWindowKind)
        return 0;
    if (!window && !maxima)
        return 0; // minima are only ever put into a window

    const SearchValues search(*image);
    TArray& values = *search.values;
    TIntRect rect{};
    const TIntRect* region = nullptr;
    TDoubleRect selection;
    const auto& hooks = PeakDisplayHooks();
    if (kind == kScriptImageWindowKind && hooks.hostSelectionRect && hooks.hostSelectionRect(window, &selection)) {
        rect = SelectionPixelRect(selection);
        region = &rect;
    }
    const float lo = values.GetMinimum(region ? &selection : nullptr);
    const float hi = values.GetMaximum(region ? &selection : nullptr);
    if (maxima) {
        p.upperThreshold = window ? BoundAbove(hi) : hi;
        p.lowerThreshold = float(double(lo) + 0.8 * (double(p.upperThreshold) - double(lo)));
        if (args.Count() > 1)
            p.lowerThreshold = BuiltinFiniteNumber(args, 1, "FindPeaks", "minPeak");
    } else {
        p.lowerThreshold = lo;
        p.upperThreshold = float(double(lo) + 0.2 * (double(hi) - double(lo)));
        if (args.Count() > 1)
            p.upperThreshold = BuiltinFiniteNumber(args, 1, "FindMinima", "maxPeak");
    }

    std::vector<TPeak> peaks;
    QString error;
    if (!FindPeaksInArray(values, p, region, peaks, &error))
        BuiltinError(error);
    if (peaks.empty() && maxima)
        BuiltinError(QString::fromLatin1(kNoPeaks));
    if (!window)
        return BuiltinReturnImage(PeakTable(peaks));

    auto* list = new TPeakList();
    list->minima = maxima ? 0 : 1;
    for (const TPeak& peak : peaks)
        list->AddPeak(&peak);
    PutPeakListInWindow(image, list);
    return 0;
}

int FindMaxima(TScriptBuiltinCall& call) { return FindExtrema(call, true); }
int FindMinima(TScriptBuiltinCall& call) { return FindExtrema(call, false); }

// The window's peak list through the image members, so both ways of asking
// read and write the same list.
int PeakMember(TScriptBuiltinCall& call, std::uint32_t code, const char* function, int count)
{
    const QString usage = QStringLiteral("%1(Image%2)").arg(QLatin1String(function),
                                                              count == 2 ? QStringLiteral(", Image peaklist") : QString());
    TScriptArguments& args = BuiltinArguments(call, count, count, usage.toLatin1().constData());
    BuiltinImage(args, 0, function);
    TImage* image = ArgumentImageInPlace(args, 0);
    std::vector<TScriptVariable*> rest, names;
    for (int i = 1; i < args.Count(); ++i) {
        rest.push_back(&args[i]);
        names.push_back(args.Variable(i));
    }
    TScriptArguments tail(rest, names);
    CallImagePeakMember(code, image, tail, ScriptResult());
    return ScriptResult().HoldsValue() ? 1 : 0;
}

int GetPeakList(TScriptBuiltinCall& call) { return PeakMember(call, 'gPkL', "GetPeakList", 1); }
int HasPeakList(TScriptBuiltinCall& call) { return PeakMember(call, 'hPkL', "HasPeakList", 1); }
int AddPeakList(TScriptBuiltinCall& call) { return PeakMember(call, 'adPk', "AddPeakList", 2); }

int SetPeakList(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "SetPeakList(Image theImage, Image peaklist)");
    BuiltinImage(args, 0, "SetPeakList");
    TImage* image = ArgumentImageInPlace(args, 0);
    const TImage* table = BuiltinImage(args, 1, "SetPeakList");
    // Rows of x, y, value: a narrower table would be read past its rows.
    if (table->Width() < 3 || table->IsComplex())
        BuiltinError(QStringLiteral("SetPeakList takes a real image at least 3 wide (x, y, value rows)"));
    ClearScriptVariable(ScriptResult());
    if (!image->GetWindow())
        return 0;
    auto* list = new TPeakList();
    for (int m = table->Height() - 1; m >= 0; --m) {
        const TPeak peak(table->GetPixelValue(0, m), table->GetPixelValue(1, m), table->GetPixelValue(2, m));
        list->AddPeak(&peak);
    }
    PutPeakListInWindow(image, list);
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"findmaxima", FindMaxima},   {"findminima", FindMinima},   {"getpeaklist", GetPeakList},
    {"haspeaklist", HasPeakList}, {"addpeaklist", AddPeakList}, {"setpeaklist", SetPeakList},
};

} // namespace ScriptBuiltinsPeaksRows

ScriptBuiltinFamily ScriptBuiltinsPeaks() { return ScriptBuiltinsPeaksRows::kRows; }
