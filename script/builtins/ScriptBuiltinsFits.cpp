// Peak-shape fits: one peak at a position, or every peak of the window's
// list. The fits are the peak library's; this file reads the settings,
// chooses the values fitted and publishes the outcome (log listing, the
// "FittedGaussians.txt" file, the window's new peak list).
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/Rounding.h"
#include "core/TObjectHost.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/DonutFits.h"
#include "peaks/PairPeakFits.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/PeakLocation.h"
#include "peaks/PeakSearch.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "script/builtins/ScriptBuiltinCircleFits.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"

#include <QFile>
#include <algorithm>
#include <memory>

namespace ScriptBuiltinsFitsRows {

// How a shown table and the window's new peak list are linked: not at all;
// choosing a row selects its peak (one way, in image windows only); or
// also choosing a peak selects its row (both ways, in any window).
enum class TFitTableLink { none, rowToPeak, bothWays };

struct FitModel {
    int code;
    const char* single;       // name in the single-peak messages
    const char* list;         // name in the list messages
    const char* singleUsage;  // wrong number of arguments, single form
    const char* singleTitle;  // table title, single form
    const char* listTitle;    // table title, list form
    const char* header;       // log header
    const char* columns[6];   // titles of columns 5 on
    const char* graphTitle;   // single form in a graph window, when it differs
    TFitTableLink singleLink; // how a single fit's table follows its peak
};

const FitModel kGaussian = {0,
                            "FitPeak",
                            "FitPeaks",
                            "FitPeak(Image,number posX, number posY [number output (0:none[default], 1:Table, 2:Write to Log window)]",
                            "Fitted Gaussian",
                            "Fitted Gaussians",
                            "IX\tIY\tX\tY\tAmp\tSigma\tBaseline\tChiSq\n",
                            {"Amplitude", "Sigma", "Baseline", "Chi-Square", nullptr},
                            nullptr,
                            TFitTableLink::bothWays};
const FitModel kExponential = {1,
                               "FitExponential",
                               "FitExponentials",
                               "FitExponential(Image,number posX, number posY[,number createTable = false])",
                               "Fitted Exponential",
                               "Fitted Exponentials",
                               "IX\tIY\tX\tY\tAmp\tSigma\tBaseline\tChiSq\n",
                               {"Amplitude", "Sigma", "Baseline", "Chi-Square", nullptr},
                               nullptr,
                               TFitTableLink::rowToPeak};
const FitModel kParabola = {2,
                            "FitParabola",
                            "FitParabolas",
                            "FitParabola(Image,number posX, number posY,[number createTable = false])",
                            "Fitted Parabolas",
                            "Fitted Parabolas",
                            "IX\tIY\tX\tY\tHeight\ta\tb\tChiSq\n",
                            {"Height", "a", "b", "Chi-Square", nullptr},
                            "Fitted Parabola",
                            TFitTableLink::none};
const FitModel kCone = {3,
                        "FitCone",
                        "FitCones",
                        "FitCone(Image,number poxX, number posY [number createTable = false])",
                        "Fitted Cone",
                        "Fitted Cones",
                        "IX\tIY\tX\tY\tHeight\ta\tb\tc\tChiSq\n",
                        {"Height", "a", "b", "c", "Chi-Square"},
                        nullptr,
                        TFitTableLink::rowToPeak};
const FitModel kDonut = {5,
                         "FitDonut",
                         "FitDonuts",
                         "",
                         "Fitted Donuts",
                         "Fitted Donuts",
                         "IX\tIY\tX\tY\tHeight\ta-xsq\tb-ysq\tGaussian Amplitude\tGaussian sigma\tChiSq\n",
                         {"Height", "a-xsq", "b-ysq", "Gaussian Amplitude", "Gaussian sigma", "Chi-Square"},
                         nullptr,
                         TFitTableLink::bothWays};
const FitModel kCosine = {4,
                          "FitCosine",
                          "FitCosines",
                          "FitCosine(Image,number posX, number posY [number createTable = false])",
                          "Fitted Cosine",
                          "Fitted Cosines",
                          "IX\tIY\tX\tY\tAmp\ta\tb\tBaseline-d\tChiSq\n",
                          {"Height-c", "a", "b", "Baseline-d", "Chi-Square"},
                          "Fitted Cosines",
                          TFitTableLink::rowToPeak};

struct FitSettings {
    int output = 0;
    float maxChiSquare = 10.0f;
    short width = 26;
    short minPixels = 100;
    int iterations = 10;
};

// Settings from argument `first` on: output, maxChiSquare, width, pixels, iterations.
FitSettings ReadSettings(const TScriptArguments& args, int first, const char* function)
{
    FitSettings s;
    auto whole = [&](int i, int fallback) {
        return i < args.Count() ? BuiltinFiniteInt(args, i, function, "a fit setting") : fallback;
    };
    s.output = whole(first, 0);
    if (s.output < 0 || s.output > 3)
        s.output = 0;
    // Open before any fitting, so the per-peak lines and the listing show.
    if (s.output == 2)
        ShowLog();
    if (first + 1 < args.Count())
        s.maxChiSquare = BuiltinFiniteNumber(args, first + 1, function, "maxChiSquare");
    s.width = ClampToShort(whole(first + 2, 26));
    s.minPixels = ClampToShort(whole(first + 3, 100));
    // At least one step, so the closing step always follows one.
    s.iterations = std::clamp(whole(first + 4, 10), 1, 10000);
    return s;
}

void WriteListing(const TImage& table, const FitModel& model)
{
    AppendToLog(model.header);
    const int columns = table.Width();
    for (int r = 0; r < table.Height(); ++r) {
        QString line = QString::asprintf("%d\t%d\t%.2f\t%.2f\t%.3f", RoundFloatToInt(table.GetPixelValue(0, r)),
                                         RoundFloatToInt(table.GetPixelValue(1, r)), table.GetPixelValue(2, r),
                                         table.GetPixelValue(3, r), table.GetPixelValue(4, r));
        for (int c = 5; c < columns; ++c)
            line += QString::asprintf("\t%.2f", table.GetPixelValue(c, r));
        AppendToLog(line + QLatin1Char('\n'));
    }
}

// The table as tab-separated text in the default image folder. An existing
// file is replaced only when the user agrees.
void WriteFittedGaussians(const TImage& table, const FitModel& model, const char* title)
{
    const QString path = gDefaultImageFolder + QStringLiteral("/FittedGaussians.txt");
    if (!ScriptMayReplaceFile(path))
        return;
    QByteArray text = "col/row\t IX \t IY \t  X  \t  Y  ";
    for (const char* c : model.columns)
        if (c)
            text += QByteArray("\t") + c;
    text += '\n';
    for (int r = 0; r < table.Height(); ++r) {
        text += "R" + QByteArray::number(r + 1);
        for (int c = 0; c < table.Width(); ++c)
            text += '\t' + QByteArray::number(double(table.GetPixelValue(c, r)), 'g', 8);
        text += '\n';
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        BuiltinError(QStringLiteral("%1: the file '%2' could not be written").arg(QLatin1String(title), path));
}

QStringList ColumnTitles(const FitModel& model)
{
    QStringList titles{QStringLiteral(" IX "), QStringLiteral(" IY "), QStringLiteral("  X  "), QStringLiteral("  Y  ")};
    for (const char* c : model.columns)
        if (c)
            titles << QLatin1String(c);
    return titles;
}

// The results in a table window of their own (a copy; the window owns it),
// with its column titles; the window, or null without a window layer.
TObjectHost* ShowResultTable(const TImage& table, const char* title, const QStringList& columns)
{
    auto* shown = new TImage(table);
    shown->SetName(QLatin1String(title));
    shown->SetDisplayType(kTableDisplay);
    shown->Display();
    if (TObjectHost* window = shown->GetWindow()) {
        if (const auto setUp = ScriptWindowServices().setUpFitTable)
            setUp(window, columns, nullptr, false);
        return window;
    }
    delete shown; // no window layer (headless)
    AppendToLog(QStringLiteral("%1: result tables are shown only with windows\n").arg(QLatin1String(title)));
    return nullptr;
}

// A shown table follows the window's new peak list as the fit asks.
void LinkTableWithWindowPeaks(TObjectHost* table, const TImage* image, TFitTableLink link)
{
    const auto setUp = ScriptWindowServices().setUpFitTable;
    TPeakList* peaks = WindowPeakList(image);
    if (!table || !peaks || !setUp || link == TFitTableLink::none)
        return;
    setUp(table, {}, peaks, link == TFitTableLink::bothWays);
}

// The table shown, the listing or the file as the output mode asks; the
// shown table's window or null.
TObjectHost* Publish(const TImage& table, const FitModel& model, const FitSettings& s, const char* title)
{
    if (s.output == 1)
        return ShowResultTable(table, title, ColumnTitles(model));
    if (s.output == 2)
        WriteListing(table, model);
    else if (s.output == 3 && model.code == 0)
        WriteFittedGaussians(table, model, title);
    return nullptr;
}

// The fitted peaks as the window's new list, row 0 at the head.
void ReplaceWindowPeaks(TImage* image, const TImage& table)
{
    auto* list = new TPeakList();
    for (int r = table.Height() - 1; r >= 0; --r) {
        const TPeak peak(table.GetPixelValue(2, r), table.GetPixelValue(3, r), table.GetPixelValue(4, r));
        list->AddPeak(&peak);
    }
    PutPeakListInWindow(image, list);
}

// A complex image is fitted through its displayed real form; in a graph
// window the image itself is fitted, so its real parts.
struct FittedValues {
    explicit FittedValues(const TImage* image, bool convert = true)
    {
        if (convert && image->IsComplex()) {
            const TArray values = RealValuesForSearch(*image);
            converted = std::make_unique<TImage>(values.Width(), values.Height(), kPixelFloat32, values.Data(), 90.0f);
        }
        fitted = converted ? converted.get() : image;
    }
    std::unique_ptr<TImage> converted;
    const TImage* fitted;
};

std::unique_ptr<TImage> RunFits(const TImage* image, const TPeakArray& peaks, const FitSettings& s, int model)
{
    const FittedValues values(image, PeakWindowKind(image->GetWindow()) != kScriptGraphWindowKind);
    // The peak pixel's own value decides whether the peak stands above its
    // surroundings, whatever value the list carried.
    TPeakArray work(peaks, nullptr);
    work.minima = peaks.minima;
    const TImage& fitted = *values.fitted;
    for (int i = 0; i < work.count; ++i) {
        const int x = RoundFloatToInt(work.x[std::size_t(i)]), y = RoundFloatToInt(work.y[std::size_t(i)]);
        if (x >= 0 && x < fitted.Width() && y >= 0 && y < fitted.Height())
            work.value[std::size_t(i)] = fitted.GetPixelValue(x, y);
    }
    QString message;
    std::unique_ptr<TImage> table = FitPeaksInPeakArray(&fitted, &work, s.maxChiSquare, s.width, s.minPixels,
                                                        s.iterations, model, &message);
    if (!message.isEmpty())
        ShowAlert(message);
    return table;
}

int FitSingle(TScriptBuiltinCall& call, const FitModel& model)
{
    TScriptArguments& args = call.Arguments(8);
    ClearScriptVariable(ScriptResult());
    if (args.Count() == 0)
        BuiltinError(QStringLiteral("Wrong number of arguments to %1").arg(QLatin1String(model.singleUsage)));
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to %1 is not an image").arg(QLatin1String(model.single)));
    if (args.Count() < 3)
        BuiltinError(QStringLiteral("Insufficient number of arguments to %1/nMinimum set of arguments is an image "
                                    "plus (x,y) position%2")
                         .arg(QLatin1String(model.code == 0 ? "FitSinglePeak"
                                            : model.code == 1 ? "FitSingleExponential"
                                                              : model.single),
                              model.code == 4 ? QStringLiteral("\nFitCosine fits a single peak") : QString()));
    TImage* image = ArgumentImageInPlace(args, 0);
    if (!image || !image->GetArray())
        return 0;
    TObjectHost* window = image->GetWindow();
    const std::uint32_t kind = PeakWindowKind(window);
    if (window && kind != kScriptImageWindowKind && kind != kScriptGraphWindowKind)
        return 0;

    TPeakArray peaks(1);
    peaks.x[0] = float(BuiltinFiniteInt(args, 1, model.single, "x"));
    peaks.y[0] = float(BuiltinFiniteInt(args, 2, model.single, "y"));
    const FitSettings s = ReadSettings(args, 3, model.single);
    const std::unique_ptr<TImage> table = RunFits(image, peaks, s, model.code);
    if (!table)
        return 0;
    const bool graph = kind == kScriptGraphWindowKind;
    TObjectHost* shown = Publish(*table, model, s, graph && model.graphTitle ? model.graphTitle : model.singleTitle);
    if (window) {
        ReplaceWindowPeaks(image, *table);
        // A one-way link is made in image windows only.
        if (!graph || model.singleLink == TFitTableLink::bothWays)
            LinkTableWithWindowPeaks(shown, image, model.singleLink);
        if (model.code == 0)
            AppendToLog(QStringLiteral("Fitted %1 Peaks to Gaussians").arg(table->Height()));
    }
    return 0;
}

// The window's list that a list fit works on; null (nothing to do) for an
// empty variable or a window of another kind.
const TPeakList* ListToFit(const TScriptArguments& args, TImage* image, bool graphWindows)
{
    if (!image || !image->GetArray())
        return nullptr;
    TObjectHost* window = image->GetWindow();
    if (!window)
        BuiltinError(
            QStringLiteral("The Image %1 has no window and peaklist associated with it").arg(ScriptArgumentName(args, 0)));
    const std::uint32_t kind = PeakWindowKind(window);
    if (kind != kScriptImageWindowKind && !(graphWindows && kind == kScriptGraphWindowKind))
        return nullptr;
    const TPeakList* list = WindowPeakList(image);
    if (!list)
        BuiltinError(QStringLiteral("The Image %1 has no peaklist associated with it").arg(ScriptArgumentName(args, 0)));
    return list;
}

int FitList(TScriptBuiltinCall& call, const FitModel& model)
{
    TScriptArguments& args = call.Arguments(6);
    ClearScriptVariable(ScriptResult());
    if (args.Count() == 0)
        BuiltinError(QStringLiteral("Wrong number of arguments to %1(Image,[number createTable = false])")
                         .arg(QLatin1String(model.list)));
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to %1 is not an image").arg(QLatin1String(model.list)));
    TImage* image = ArgumentImageInPlace(args, 0);
    const TPeakList* list = ListToFit(args, image, true);
    if (!list)
        return 0;
    const TPeakArray peaks(list, nullptr);
    const FitSettings s = ReadSettings(args, 1, model.list);
    // An empty list gives the service nothing to fit.
    std::unique_ptr<TImage> table = peaks.count > 0 ? RunFits(image, peaks, s, model.code) : nullptr;
    if (!table || table->Height() == 0)
        BuiltinError(QStringLiteral("No peaks were properly fitted"));
    TObjectHost* shown = Publish(*table, model, s, model.listTitle);
    ReplaceWindowPeaks(image, *table);
    LinkTableWithWindowPeaks(shown, image, TFitTableLink::bothWays);
    return 0;
}


int FitDonutsHandler(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(6);
    ClearScriptVariable(ScriptResult());
    if (args.Count() == 0)
        BuiltinError(QStringLiteral("Wrong number of arguments to FitDonuts(Image,[number createTable = false])"));
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to FitDonuts is not an image"));
    TImage* image = ArgumentImageInPlace(args, 0);
    const TPeakList* list = ListToFit(args, image, false);
    if (!list)
        return 0;
    const TPeakArray peaks(list, nullptr);
    // The fifth argument (pixels per peak) is read but the donut fit takes a fixed share of the box.
    const FitSettings s = ReadSettings(args, 1, "FitDonuts");
    const FittedValues values(image);
    QString message;
    const std::unique_ptr<TImage> table =
        peaks.count > 0 ? FitDonuts(values.fitted, &peaks, s.maxChiSquare, s.width, s.iterations, &message) : nullptr;
    if (!message.isEmpty())
        ShowAlert(message);
    if (!table || table->Height() == 0)
        BuiltinError(QStringLiteral("No peaks were properly fitted"));
    TObjectHost* shown = nullptr;
    if (s.output == 1)
        shown = ShowResultTable(*table, "Fitted Donuts", ColumnTitles(kDonut));
    else if (s.output == 2)
        WriteListing(*table, kDonut);
    ReplaceWindowPeaks(image, *table);
    LinkTableWithWindowPeaks(shown, image, TFitTableLink::bothWays);
    return 0;
}

int FitDoublePeaksHandler(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(10);
    ClearScriptVariable(ScriptResult());
    if (args.Count() == 0)
        BuiltinError(QStringLiteral("Wrong number of arguments to FitDoublePeaks(Image,[number maxPeakSeparation=10] "
                                    "[,number outputTable=false])"));
    if (!IsImageType(args[0].Type()))
        BuiltinError(QStringLiteral("First argument to FitDoublePeaks is not an image"));
    TImage* image = ArgumentImageInPlace(args, 0);
    const TPeakList* list = ListToFit(args, image, true);
    // Unlike the other list fits, a window of another kind is refused.
    if (!list && image && image->GetArray())
        BuiltinError(QStringLiteral("The Image %1 has no peaklist associated with it").arg(ScriptArgumentName(args, 0)));
    if (!list)
        return 0;
    const TPeakArray peaks(list, nullptr);
    auto number = [&](int i, float fallback) {
        return i < args.Count() ? BuiltinFiniteNumber(args, i, "FitDoublePeaks", "a fit setting") : fallback;
    };
    const bool table = number(1, 0.0f) != 0.0f;
    const short separation = ClampToShort(int(number(2, 10.0f)));
    // Read and checked, then passed on: the pair fit keeps its own chi-square limit of 10.
    const float maxChiSquare = number(3, 10.0f);
    const short width = ClampToShort(int(number(4, 26.0f)));
    const short minPixels = ClampToShort(int(number(5, 100.0f)));
    const int iterations = std::clamp(int(number(6, 10.0f)), 1, 10000);
    const bool complete = number(7, 0.0f) != 0.0f;
    const short dx = ClampToShort(int(number(8, 0.0f))), dy = ClampToShort(int(number(9, 0.0f)));
    const FittedValues values(image);
    QString message;
    const std::unique_ptr<TImage> pairs = FitDoublePeaksEqualSigma(values.fitted, &peaks, maxChiSquare, width, minPixels,
                                                         separation, iterations, complete, dx, dy, &message);
    if (!message.isEmpty())
        ShowAlert(message);
    if (!pairs || pairs->Height() == 0)
        BuiltinError(QStringLiteral("No peaks were properly fitted"));
    TObjectHost* shown = nullptr;
    if (table)
        shown = ShowResultTable(*pairs, "Fitted Double Gaussians",
                                {QStringLiteral(" X1"), QStringLiteral(" Y1 "), QStringLiteral("Amplitude"),
                                 QStringLiteral(" X2  "), QStringLiteral(" Y2  "), QStringLiteral("Amplitude"),
                                 QStringLiteral("Sigma"), QStringLiteral("Baseline"), QStringLiteral("Chi-Square")});
    // Both peaks of every pair; the second of the last pair ends at the head.
    auto* fitted = new TPeakList();
    for (int r = 0; r < pairs->Height(); ++r)
        for (int k = 0; k < 2; ++k) {
            const TPeak peak(pairs->GetPixelValue(3 * k, r), pairs->GetPixelValue(3 * k + 1, r),
                             pairs->GetPixelValue(3 * k + 2, r));
            fitted->AddPeak(&peak);
        }
    PutPeakListInWindow(image, fitted);
    // Choosing a row selects the peak of that number.
    LinkTableWithWindowPeaks(shown, image, TFitTableLink::rowToPeak);
    return 0;
}

int FittedPeaks(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 2, 6, "FittedPeaks(Image theImage, Image fittedPeaks [number maxChiSquare = 2.0])");
    if (!IsImageType(args[0].Type()) || !args[0].Image())
        BuiltinError(QStringLiteral("First argument to FittedPeaks is not an image"));
    const TImage* fits = BuiltinImage(args, 1, "FittedPeaks");
    // Rows of IX, IY, X, Y, amplitude, sigma, baseline, chi-square (the real
    // parts of a complex table): a narrower table would be read past its
    // rows, an empty one has nothing to draw.
    if (fits->Width() < 8)
        BuiltinError(QStringLiteral("FittedPeaks: the fits must be an image at least 8 columns wide"));
    const float maxChiSquare = args.Count() > 2 ? BuiltinFiniteNumber(args, 2, "FittedPeaks", "maxChiSquare") : 2.0f;
    TImage* result = CreateFittedPeaksImage(*args[0].Image(), *fits, maxChiSquare);
    if (!result)
        BuiltinError(QStringLiteral("FittedPeaks: the fits hold no peak"));
    BuiltinImageChanged(*result);
    return BuiltinReturnImage(result);
}

int FitGaussian(TScriptBuiltinCall& call) { return FitSingle(call, kGaussian); }
int FitExponential(TScriptBuiltinCall& call) { return FitSingle(call, kExponential); }
int FitParabola(TScriptBuiltinCall& call) { return FitSingle(call, kParabola); }
int FitCone(TScriptBuiltinCall& call) { return FitSingle(call, kCone); }
int FitCosine(TScriptBuiltinCall& call) { return FitSingle(call, kCosine); }
int FitGaussians(TScriptBuiltinCall& call) { return FitList(call, kGaussian); }
int FitExponentials(TScriptBuiltinCall& call) { return FitList(call, kExponential); }
int FitParabolas(TScriptBuiltinCall& call) { return FitList(call, kParabola); }
int FitCones(TScriptBuiltinCall& call) { return FitList(call, kCone); }
int FitCosines(TScriptBuiltinCall& call) { return FitList(call, kCosine); }

const ScriptBuiltinHandlerRow kRows[] = {
    {"fitgaussian", FitGaussian},     {"fitexponential", FitExponential},   {"fitparabola", FitParabola},
    {"fitcone", FitCone},             {"fitcosine", FitCosine},             {"fitgaussians", FitGaussians},
    {"fitexponentials", FitExponentials}, {"fitparabolas", FitParabolas},   {"fitcones", FitCones},
    {"fitcosines", FitCosines},       {"fitcircle", ScriptFitCircle},       {"fitcircles", ScriptFitCircles},
    {"fitdonuts", FitDonutsHandler},  {"fitdoublepeaks", FitDoublePeaksHandler}, {"fittedpeaks", FittedPeaks},
};

} // namespace ScriptBuiltinsFitsRows

ScriptBuiltinFamily ScriptBuiltinsFits() { return ScriptBuiltinsFitsRows::kRows; }
