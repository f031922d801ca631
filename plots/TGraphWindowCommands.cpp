// Plot commands: derived images of the source image (each opens a window of
// its own and leaves the plot unchanged), complex display modes and the
// statistics reports.
#include "plots/TGraphWindow.h"
#include "plots/GraphPeakCommands.h"

#include "app/log/LogWindow.h"
#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/ui/TDrawingArea.h"
#include "image/TImage.h"
#include "plots/PlotImageCommands.h"

// Turns four-character command codes into calls on the plot window and carries those calls out. A
// code goes first to the base window and then to the peak commands, so the switch sees just what
// both have declined, and false reports a code that nobody took. Image commands hand the source
// image to RunPlotImageCommand(), display modes change the image and refresh the graph, and the
// reports turn pixel statistics into log text. Menu slots reach the same methods without passing
// through the switch, so a guard placed only here would miss them.
bool TGraphWindow::handleCommand(int code)
{
    if (TImageHolderWindow::handleCommand(code))
        return true;
    if (RunGraphPeakCommand(this, std::uint32_t(code)))
        return true;
    switch (std::uint32_t(code)) {
    case 'ARGN': doCommandCreateArgandPlot(); return true;
    // Case matters: 'IMAG' opens a new image of the imaginary part, while 'imag' below only
    // changes how this plot shows its data. The MODU, MDSQ, PHAS and REAL pairs follow the same
    // rule.
    case 'IMAG': extractImageImaginaryPart(); return true;
    case 'InVr': doInvert(); return true;
    case 'MDSQ': extractImageModulusSquare(); return true;
    case 'MODU': extractImageModulus(); return true;
    case 'PHAS': extractImagePhase(); return true;
    case 'REAL': extractImageRealPart(); return true;
    case 'acrl': doAutoCorrelate(); return true;
    // The trailing space is part of the code: it fills the fourth byte, and without it the
    // constant would be a different number.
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

// ---- complex display modes

void TGraphWindow::SetComplexMode(int mode)
{
    if (!Image())
        return;
    // The mode is stored in the image before the refresh, so the rebuilt graph data can follow it.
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
    // IsComplex() comes first and must be false without an image, because Image() is then used
    // unchecked. Complex data shown as an Argand plot fails the second test and has no modes to
    // choose.
    return IsComplex() && Image()->GetDisplayType() == kComplexLinePlotDisplay;
}

// ---- derived images (shared with the plot widget)

void TGraphWindow::RunImageCommand(TPlotImageCommand command) { RunPlotImageCommand(Image(), command, this); }

std::optional<QRect> TGraphWindow::SelectionRegion() const
{
    const TDrawingAreaHooks& hooks = DrawingAreaHooks();
    TDoubleRect r;
    // The hook is tested before it is called, and r counts only when the hook returns true. Any
    // failure gives an empty result, which doFFT() passes on as no region.
    if (!Image() || !CurrentSelection() || !hooks.selectionRect || !hooks.selectionRect(CurrentSelection(), &r))
        return std::nullopt;
    return CoveredPixelRegion(r, Image()->Width(), Image()->Height());
}

// With a selection (a script sets one on a plot) only its rectangle is transformed.
void TGraphWindow::doFFT() { RunPlotImageCommand(Image(), TPlotImageCommand::FFT, this, SelectionRegion()); }
// RunImageCommand() passes no region, so unlike doFFT() this and the commands below hand over no
// selection.
void TGraphWindow::doInverseFFT() { RunImageCommand(TPlotImageCommand::InverseFFT); }
void TGraphWindow::doPowerSpectrum() { RunImageCommand(TPlotImageCommand::PowerSpectrum); }
void TGraphWindow::doInvert() { RunImageCommand(TPlotImageCommand::Invert); }
void TGraphWindow::doSmooth() { RunImageCommand(TPlotImageCommand::Smooth); }
void TGraphWindow::doLaplacian() { RunImageCommand(TPlotImageCommand::Laplacian); }
void TGraphWindow::doSobel() { RunImageCommand(TPlotImageCommand::Sobel); }
void TGraphWindow::doCommandCreateArgandPlot() { RunImageCommand(TPlotImageCommand::ArgandPlot); }
void TGraphWindow::doAutoCorrelate() { RunImageCommand(TPlotImageCommand::AutoCorrelation); }
void TGraphWindow::doOversample() { RunImageCommand(TPlotImageCommand::Oversample); }
void TGraphWindow::doPad() { RunImageCommand(TPlotImageCommand::Pad); }
void TGraphWindow::extractImageRealPart() { RunImageCommand(TPlotImageCommand::RealPart); }
void TGraphWindow::extractImageImaginaryPart() { RunImageCommand(TPlotImageCommand::ImaginaryPart); }
void TGraphWindow::extractImageModulus() { RunImageCommand(TPlotImageCommand::Modulus); }
void TGraphWindow::extractImageModulusSquare() { RunImageCommand(TPlotImageCommand::ModulusSquare); }
void TGraphWindow::extractImagePhase() { RunImageCommand(TPlotImageCommand::Phase); }

// ---- statistics

void TGraphWindow::ReportStatistics(bool minMax, bool meanStd, bool sum)
{
    // Leaves before the log window is raised, so a plot without pixels gives no empty report.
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
    // Taken outside the branches because both the mean line and the sum need it.
    const double mean = a.GetMean();
    if (meanStd)
        text += QString::asprintf("Mean = %f\nStdv = %.2f\n", mean, a.GetStandardDeviation());
    // The sum is derived from the mean: 2.5 over 4 by 3 pixels gives 30.00. Multiplying from the
    // left keeps the product in double, so the pixel count is not formed as an integer that could
    // overflow.
    if (sum)
        text += QString::asprintf("Sum = %.2f\n", mean * a.Width() * a.Height());
    AppendToLog(text);
    // The report is read in the log: bring it up.
    ShowLogWindow();
}

void TGraphWindow::doReportMinMax() { ReportStatistics(true, false, false); }
void TGraphWindow::doReportMeanStdDeviation() { ReportStatistics(false, true, false); }
void TGraphWindow::doReportAllStatistics() { ReportStatistics(true, true, true); }
