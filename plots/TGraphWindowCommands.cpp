// Plot commands: derived images of the source image (each opens a window of
// its own and leaves the plot unchanged), complex display modes and the
// statistics reports.
#include "plots/TGraphWindow.h"

#include "app/log/LogWindow.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "image/TImage.h"

#include <algorithm>
#include <memory>

bool TGraphWindow::handleCommand(int code)
{
    if (TImageHolderWindow::handleCommand(code))
        return true;
    switch (std::uint32_t(code)) {
    case 'ARGN': doCommandCreateArgandPlot(); return true;
    case 'IMAG': extractImageImaginaryPart(); return true;
    case 'InVr': doInvert(); return true;
    case 'MDSQ': extractImageModulusSquare(); return true;
    case 'MODU': extractImageModulus(); return true;
    case 'PHAS': extractImagePhase(); return true;
    case 'REAL': extractImageRealPart(); return true;
    case 'acrl': doAutoCorrelate(); return true;
    case 'fft ': doFFT(); return true;
    case 'ifft': doInverseFFT(); return true;
    case 'imag': displayImageImaginaryPart(); return true;
    case 'lapl': doLaplacian(); return true;
    case 'mdsq': displayImageModulusSquare(); return true;
    case 'mndv': doReportMeanStdDeviation(); return true;
    case 'mnmx': doReportMinMax(); return true;
    case 'modu': displayImageModulus(); return true;
    case 'oSmp': doOversample(); return true;
    case 'pad ': doPad(); return true;
    case 'phas': displayImagePhase(); return true;
    case 'pwsp': doPowerSpectrum(); return true;
    case 'real': displayImageRealPart(); return true;
    case 'smth': doSmooth(); return true;
    case 'sobl': doSobel(); return true;
    case 'stat': doReportAllStatistics(); return true;
    default: return false;
    }
}

template <class Op> void TGraphWindow::ShowDerived(const QString& prefix, Op op)
{
    if (!Image() || !Image()->HasPixels())
        return;
    const QString title = prefix + Image()->GetName();
    auto copy = std::make_unique<TImage>(*Image());
    if (!copy->HasPixels())
        return;
    op(*copy);
    copy->SetName(title);
    copy->SetWindowTagStart(-1);
    TImage* shown = copy.release();
    shown->Display();
    // Nothing took it (no window for its display type): do not leak it.
    if (!shown->GetWindow())
        delete shown;
}

// ---- complex display modes

void TGraphWindow::SetComplexMode(int mode)
{
    if (!Image())
        return;
    Image()->SetComplexDisplayMode(mode);
    UpdateGraphData(true);
}

void TGraphWindow::displayImageModulus() { SetComplexMode(kShowModulus); }
void TGraphWindow::displayImagePhase() { SetComplexMode(kShowPhase); }
void TGraphWindow::displayImageModulusSquare() { SetComplexMode(kShowModulusSquared); }
void TGraphWindow::displayImageRealPart() { SetComplexMode(kShowRealPart); }
void TGraphWindow::displayImageImaginaryPart() { SetComplexMode(kShowImaginaryPart); }

bool TGraphWindow::CanSetComplexMode() const
{
    return IsComplex() && Image()->GetDisplayType() == kComplexLinePlotDisplay;
}

// ---- derived images

void TGraphWindow::doFFT()
{
    if (CanTransform())
        ShowDerived(QStringLiteral("Fourier Transform of "), [](TImage& i) { i.FFT(); });
}

void TGraphWindow::doInverseFFT()
{
    if (!CanInverseTransform())
        return;
    ShowDerived(QStringLiteral("Inverse Fourier Transform of "), [](TImage& i) {
        i.IFFT(false);
        i.SetComplexDisplayMode(kShowModulus);
    });
}

void TGraphWindow::doPowerSpectrum()
{
    if (CanTransform())
        ShowDerived(QStringLiteral("Power Spectrum of "), [](TImage& i) {
            i.FFT();
            ConvertImageToModulusSquare(&i);
        });
}

void TGraphWindow::doInvert()
{
    if (CanTransform())
        ShowDerived(QStringLiteral("Inverse of "), [](TImage& i) { i.Invert(); });
}

void TGraphWindow::doSmooth()
{
    if (CanTransform())
        ShowDerived(QStringLiteral("Smoothed "), [](TImage& i) { i.Smooth(); });
}

void TGraphWindow::doLaplacian()
{
    if (CanTransform())
        ShowDerived(QStringLiteral("Laplacian of "), [](TImage& i) { i.Laplacian(); });
}

void TGraphWindow::doSobel()
{
    if (CanTransform())
        ShowDerived(QStringLiteral("Sobel of "), [](TImage& i) { i.Sobel(); });
}

void TGraphWindow::doCommandCreateArgandPlot()
{
    if (IsComplex())
        ShowDerived(QStringLiteral("Argand Plots of "), [](TImage& i) { i.SetDisplayType(kArgandDisplay); });
}

void TGraphWindow::doAutoCorrelate()
{
    if (!CanAutoCorrelate())
        return;
    ShowDerived(QStringLiteral("AutoCorrelation Function of "), [](TImage& i) {
        i.GetArray()->AutoCorrelation();
        i.GetArray()->ConvertStorage(1);
    });
}

void TGraphWindow::doOversample()
{
    if (!CanTransform())
        return;
    int factor = 2;
    QString text;
    auto* dialog = new TGetNumberDialog(QString(), QStringLiteral("Enter oversampling factor (2,3,4..):"),
                                        QStringLiteral("2"), this);
    const int result = RunModalDialog(dialog);
    if (result != QDialog::Accepted) {
        // Cancel means no oversampling.
        delete dialog;
        return;
    }
    factor = dialog->GetValueText().trimmed().toInt();
    delete dialog;
    if (factor < 2 || factor > 64) {
        ShowAlert(QStringLiteral("The oversampling factor must be a whole number from 2 to 64"));
        return;
    }
    ShowDerived(QStringLiteral("Oversampled (x%1) ").arg(factor), [factor](TImage& i) { i.Oversample(factor); });
}

void TGraphWindow::doPad()
{
    if (!CanTransform())
        return;
    const int w = Image()->Width(), h = Image()->Height();
    auto* dialog = new TGetTwoNumbersDialog(QStringLiteral("New width"), QStringLiteral("New height"),
                                            float(w > 1 ? 2 * w : 1), float(h > 1 ? 2 * h : 1), this);
    const int result = RunModalDialog(dialog);
    const int nw = dialog->GetFirstInteger(), nh = dialog->GetSecondInteger();
    delete dialog;
    if (result != QDialog::Accepted)
        return;
    if (nw < w || nh < h) {
        ShowAlert("New Dimensions must be greater than the original image dimension");
        return;
    }
    // Bounded so that a mistyped size cannot ask for gigabytes.
    if (qint64(nw) * qint64(nh) > (qint64(1) << 28)) {
        ShowAlert(QStringLiteral("The padded image of %1 x %2 pixels is too large").arg(nw).arg(nh));
        return;
    }
    ShowDerived(QStringLiteral("Padded "),
                [nw, nh](TImage& i) { i.PadWithConstant(nw, nh, kPadCentred, 0.0f, 0.0f); });
}

void TGraphWindow::extractImageRealPart()
{
    if (CanExtractFromComplex())
        ShowDerived(QStringLiteral("Real Part of "), [](TImage& i) { i.Real(false); });
}

void TGraphWindow::extractImageImaginaryPart()
{
    if (CanExtractFromComplex())
        ShowDerived(QStringLiteral("Imaginary Part of "), [](TImage& i) { i.Imaginary(false); });
}

void TGraphWindow::extractImageModulus()
{
    if (CanExtractFromComplex())
        ShowDerived(QStringLiteral("Modulus of "), [](TImage& i) { i.Modulus(); });
}

void TGraphWindow::extractImageModulusSquare()
{
    if (CanExtractFromComplex())
        ShowDerived(QStringLiteral("Modulus Square of "), [](TImage& i) { ConvertImageToModulusSquare(&i); });
}

void TGraphWindow::extractImagePhase()
{
    if (CanExtractFromComplex())
        ShowDerived(QStringLiteral("Phase of "), [](TImage& i) { i.Phase(false); });
}

// ---- statistics

void TGraphWindow::ReportStatistics(bool minMax, bool meanStd, bool sum)
{
    if (!Image() || !Image()->GetArray() || !Image()->HasPixels())
        return;
    TArray& a = *Image()->GetArray();
    QString text;
    if (minMax) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const float low = a.FindMinimum(&x0, &y0);
        const float high = a.FindMaximum(&x1, &y1);
        text += QString::asprintf("Min = %f at (%d,%d)\nMax = %f at (%d,%d)\n", double(low), x0, y0, double(high), x1,
                                  y1);
    }
    const double mean = a.GetMean();
    if (meanStd)
        text += QString::asprintf("Mean = %f\nStdv = %.2f\n", mean, a.GetStandardDeviation());
    if (sum)
        text += QString::asprintf("Sum = %.2f\n", mean * a.Width() * a.Height());
    AppendToLog(text);
    // The report is read in the log: bring it up.
    ShowLogWindow();
}

void TGraphWindow::doReportMinMax() { ReportStatistics(true, false, false); }
void TGraphWindow::doReportMeanStdDeviation() { ReportStatistics(false, true, false); }
void TGraphWindow::doReportAllStatistics() { ReportStatistics(true, true, true); }
