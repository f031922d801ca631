/*
 * Runs a peak list through the single or pair fits and turns the results into a new list, a
 * display table and a text file. The list commands first have FitWorkingImage copy and convert the
 * image by its complex display mode, so the caller's image is not changed. Both pair commands
 * share FitPairsOfList, which unpacks two peaks from one row of the pair table. Row order ties the
 * parts together: the display table follows the returned list from its head, which is reversed
 * pair order, and WriteFittedPeaksFile turns it round again.
 */
#include "peaks/PeakListFits.h"

#include <QSaveFile>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/FitResultTable.h"
#include "peaks/PairPeakFits.h"
#include "peaks/PeakFitModels.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

// The record is built on the first call and lives until the program ends. Callers get a reference,
// so an edit is seen by the next caller.
TFitSingleGaussianPeaksRecord& FitSingleGaussianPeaksSettings()
{
    static TFitSingleGaussianPeaksRecord settings;
    return settings;
}

TFitDoubleGaussianPeaksRecord& FitDoubleGaussianPeaksSettings()
{
    static TFitDoubleGaussianPeaksRecord settings;
    return settings;
}

// Even a real image is copied, because the conversions below work in place and would otherwise
// change the caller's pixels. Null means there were no pixels to fit, in the image or in the copy.
std::unique_ptr<TImage> FitWorkingImage(const TImage* image, int complexDisplayMode)
{
    if (!image || !image->HasPixels())
        return nullptr;
    auto copy = std::make_unique<TImage>(*image);
    if (!copy->HasPixels())
        return nullptr;
    if (copy->IsComplex()) {
        switch (complexDisplayMode) {
        case kShowModulus: copy->Modulus(); break;
        case kShowPhase: copy->Phase(false); break;
        case kShowModulusSquared: ConvertImageToModulusSquare(copy.get()); break;
        case kShowRealPart: copy->Real(false); break;
        case kShowImaginaryPart: copy->Imaginary(false); break;
        default: break; // the real parts of the complex copy are fitted
        }
    }
    return copy;
}

TPeakListFitResult FitPeaksAsSingleGaussians(const TImage* image, const TPeakList* list,
                                             const TFitSingleGaussianPeaksRecord& settings)
{
    TPeakListFitResult result;
    if (!image || !list)
        return result;
    // The mode comes from the image itself, so the fit sees the quantity the user has on display.
    const auto working = FitWorkingImage(image, image->GetComplexDisplayMode());
    if (!working)
        return result;
    // The fit runs on a copy of the list, as the list command always did.
    const TPeakList copy(*list);
    auto table = FitPeaksInPeakList(working.get(), &copy, &result.peaks, settings.maxChiSquare,
                                    settings.estimateNumPixelsAcross, settings.minNumberOfPixelsInPeak,
                                    settings.maxNumIterations, kGaussianPeak, &result.message);
    if (!result.peaks) // refused sizes: the copy comes back unfitted
        result.peaks = std::make_unique<TPeakList>(copy);
    // The fit returns its table whatever the output setting; for other settings it is dropped here
    // when the local goes out of scope.
    if (settings.output == outputToFile || settings.output == outputToTable)
        result.table = std::move(table);
    return result;
}

namespace {

// The flag equal selects both the fit and the column layout used to read its table, so the two
// must change together.
TPeakListFitResult FitPairsOfList(const TImage* image, const TPeakList* list,
                                  const TFitDoubleGaussianPeaksRecord& s, bool equal)
{
    TPeakListFitResult result;
    if (!image || !list)
        return result;
    const auto working = FitWorkingImage(image, image->GetComplexDisplayMode());
    if (!working)
        return result;
    const TPeakArray array(list, nullptr);
    const auto pairs = equal ? FitDoublePeaksEqualSigma(working.get(), &array, s.maxChiSquare,
                                                        s.estimateNumPixelsAcross, s.minNumberOfPixelsInPeak,
                                                        s.maxSeparation, s.maxNumIterations, s.unresolvedPeaks, s.dx,
                                                        s.dy, &result.message)
                             : FitDoublePeaks(working.get(), &array, s.maxChiSquare, s.estimateNumPixelsAcross,
                                              s.minNumberOfPixelsInPeak, s.maxSeparation, s.maxNumIterations,
                                              s.unresolvedPeaks, s.dx, s.dy, &result.message);
    // The caller then gets null peaks and table, with whatever message the fit left.
    if (!pairs)
        return result;
    const TArray* t = pairs->GetArray();
    const int rows = pairs->Height();
    auto v = [&](int column, int row) { return double(*t->At(column, row)); };
    // Columns of the pair table: x1, y1, amplitude 1, (width 1,) x2, y2, amplitude 2, width(s), baseline, chisq.
    struct TOne {
        double x, y, amplitude, width, baseline, chisq;
    };
    // The shared width of the equal fit sits in column 6, after both peaks; with own widths the
    // first sits in column 3 and moves the second peak's columns up by one. Baseline and
    // chi-square belong to the pair and are repeated for both peaks.
    auto first = [&](int r) {
        return equal ? TOne{v(0, r), v(1, r), v(2, r), v(6, r), v(7, r), v(8, r)}
                     : TOne{v(0, r), v(1, r), v(2, r), v(3, r), v(8, r), v(9, r)};
    };
    auto second = [&](int r) {
        return equal ? TOne{v(3, r), v(4, r), v(5, r), v(6, r), v(7, r), v(8, r)}
                     : TOne{v(4, r), v(5, r), v(6, r), v(7, r), v(8, r), v(9, r)};
    };
    result.peaks = std::make_unique<TPeakList>();
    // Peaks are added at the head, so the finished list starts with the second peak of the last
    // pair.
    for (int r = 0; r < rows; ++r) {
        for (const TOne& one : {first(r), second(r)}) {
            TPeak p(one.x, one.y, float(one.amplitude));
            // The width travels in aux3; baseline and chi-square go to the display table alone.
            p.aux3 = float(one.width);
            result.peaks->AddPeak(&p);
        }
    }
    if (s.output == outputToFile || s.output == outputToTable) {
        // Row r describes the peak at index r of the list, counted from its head.
        TFitResultTable display(6);
        for (int i = 0; i < rows; ++i) {
            // Follows the reversal of the list. For two pairs the rows are second and first of
            // pair 1, then second and first of pair 0, just as the list reads from its head.
            const int r = rows - 1 - i;
            for (const TOne& one : {second(r), first(r)})
                display.AddRow({one.x, one.y, one.amplitude, one.width, one.baseline, one.chisq});
        }
        result.table = display.ToImage();
    }
    return result;
}

} // namespace

// The function called decides between own and equal widths; settings.equalSigma is not consulted.
TPeakListFitResult FitPeaksAsDoubleGaussians(const TImage* image, const TPeakList* list,
                                             const TFitDoubleGaussianPeaksRecord& settings)
{
    return FitPairsOfList(image, list, settings, false);
}

TPeakListFitResult FitPeaksAsDoubleGaussiansEqualSigma(const TImage* image, const TPeakList* list,
                                                       const TFitDoubleGaussianPeaksRecord& settings)
{
    return FitPairsOfList(image, list, settings, true);
}

QString SingleFitTableTitle() { return QStringLiteral("Fitted Peaks"); }
QString DoubleFitTableTitle() { return QStringLiteral("Fitted Double Peaks"); }

// The order must match the columns of the single-fit table, where the first two hold the position
// before the fit and the next two the fitted one.
QStringList SingleFitColumnTitles()
{
    return {" IX ", " IY ", "  X  ", "  Y  ", "Amplitude", "Sigma", "Baseline", "Chi-Square"};
}

// Six titles in the order in which FitPairsOfList fills its rows.
QStringList DoubleFitColumnTitles() { return {" X", " Y ", "Amplitude", "Sigma", "Baseline", "Chi-Square"}; }

// Checks the table, builds the whole text in memory and then writes it in one go. The kind must
// fit the table, since it decides which columns are read and in which order.
bool WriteFittedPeaksFile(const QString& path, const TImage& table, int kind, QString* message)
{
    auto fail = [&](const QString& text) {
        if (message)
            *message = text;
        return false;
    };
    const TArray* t = table.GetArray();
    // A single table needs 8 columns because its first two are skipped; a pair table has the six
    // of the file.
    const int need = kind == 0 ? 8 : 6;
    if (!t || !t->HasData() || t->Width() < need || kind < 0 || kind > 2)
        return fail(QStringLiteral("There are no fitted peaks to save"));
    QString text = QStringLiteral("X\tY\tAmplitude\tSigma\tBaseline\tChi-Square\n");
    auto v = [&](int column, int row) { return double(*t->At(column, row)); };
    const int rows = t->Height();
    if (kind == 0) {
        // Columns 0 and 1, the position before the fit, are left out of the file.
        for (int r = 0; r < rows; ++r)
            text += QString::asprintf("%.4f\t%.4f\t%.4f\t%.4f\t%f\t%f\n", v(2, r), v(3, r), v(4, r), v(5, r),
                                      v(6, r), v(7, r));
    } else {
        // Pairs in order, first peak then second, from the display rows.
        const char* format = kind == 1 ? "%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%f\n" : "%.4f\t%.4f\t%.4f\t%.4f\t%f\t%f\n";
        const int pairs = rows / 2;
        for (int p = 0; p < pairs; ++p) {
            // Undoes the display order. With three pairs, p = 0 reads rows 5 and 4, p = 1 rows 3
            // and 2, p = 2 rows 1 and 0, so the file begins with the first peak of pair 0.
            const int second = 2 * (pairs - 1 - p);
            for (int r : {second + 1, second})
                text += QString::asprintf(format, v(0, r), v(1, r), v(2, r), v(3, r), v(4, r), v(5, r));
        }
    }
    // Written aside and put in place only when complete: a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write the file \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = text.toLatin1();
    // A short write returns before commit, and QSaveFile then discards its temporary file; a
    // failed commit likewise leaves the target alone.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("Cannot write the file \"%1\": %2").arg(path, file.errorString()));
    return true;
}
