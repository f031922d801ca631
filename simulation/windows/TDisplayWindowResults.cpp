// Showing the results of a finished calculation in the display window: a
// single result centred 300 pixels high; a series as rows, one row per
// thickness with the focus values across (potentials and exit waves as one
// row), each row centred on its share of the window's height.
#include "simulation/windows/TDisplayWindow.h"

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "simulation/windows/CBEDCommands.h"
#include "simulation/windows/MontageLayout.h"
#include "simulation/windows/SimulationResultImages.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/STEMCommands.h"
#include "simulation/windows/VariantCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TDisplayWindowResultText {
const char* ReadFailure(int kind)
{
    switch (kind) {
    case kResultPotential: return "Unable to load the Potential # %d";
    case kResultImage: return "Unable to load the Image # %d";
    case kResultImagePlaneWave: return "Unable to load the Image Plane Wavefunction # %d";
    default: return "Unable to load the Wavefunction for thickness # %d";
    }
}
} // namespace TDisplayWindowResultText

void TDisplayWindow::ShowResultsOf(std::uint32_t code)
{
    switch (code) {
    case 'clpp': ShowPotentials(); break;
    case 'clxw': ShowExitWaves(); break;
    case 'ipwf': ShowImagePlaneWaves(); break;
    case 'phni': case 'ichi': case 'cwpo': case 'indp': case 'tilt': ShowVariantResults(*this, code); break;
    case 'stem': ShowSTEMResults(*this); break;
    case 'cbed': ShowCBEDResults(*this); break;
    default: ShowImages(); break;
    }
}

void TDisplayWindow::ShowPotentials() { ShowImageSeries(kResultPotential); }
void TDisplayWindow::ShowExitWaves() { ShowImageSeries(kResultExitWave); }
void TDisplayWindow::ShowImages() { ShowImageSeries(kResultImage); }
void TDisplayWindow::ShowImagePlaneWaves() { ShowImageSeries(kResultImagePlaneWave); }

void TDisplayWindow::ShowImageSeries(int kind)
{
    if (!fSimulation)
        return;
    TSimulation& sim = *fSimulation;
    if (fAutomaticErase)
        EraseAll();
    const int total = ResultCount(sim, kind);
    if (total <= 0)
        return;
    int rows = 1, columns = total;
    if (kind == kResultImage || kind == kResultImagePlaneWave) {
        rows = ThicknessCount(sim);
        columns = FocusCount(sim);
    }
    const bool erase = fAutomaticErase;
    fAutomaticErase = false; // the series stands side by side
    const QRect client = ClientRect();
    const int W = client.width(), H = client.height();
    const int target = total == 1 ? 300 : std::min(300, int(std::floor(0.8 * H / (rows + 1))));
    constexpr int kGap = 8;
    for (int r = 0; r < rows; ++r) {
        std::vector<std::unique_ptr<TImage>> row;
        for (int c = 0; c < columns; ++c) {
            const int index = r * columns + c;
            TArray array(1, 1, TArray::kReal);
            QString error;
            if (!ReadSimulationResult(sim, kind, index, false, array, error)) {
                ShowAlert(QString::asprintf(TDisplayWindowResultText::ReadFailure(kind), index + 1) +
                          QStringLiteral("\n") + error);
                fAutomaticErase = erase;
                return;
            }
            std::unique_ptr<TImage> image = MakeResultImage(sim, array, 1, 1, error, IsLiveResultKind(kind));
            if (!image) {
                ShowAlert(error);
                fAutomaticErase = erase;
                return;
            }
            image->FlipVertical();
            AttachLiveRecord(*image, sim, kind, index);
            image->SetName(ResultName(sim, kind, index));
            row.push_back(std::move(image));
        }
        // Sizes at the target height, then the whole row narrowed to the window.
        std::vector<QSize> sizes;
        int rowWidth = 0;
        for (auto& im : row) {
            sizes.push_back(CalculatedResultSize(im->Width(), im->Height(), target, W));
            rowWidth += sizes.back().width();
        }
        rowWidth += kGap * (int(row.size()) - 1);
        const double shrink = rowWidth > W - 40 ? double(W - 40) / rowWidth : 1.0;
        int x = W / 2 - int(rowWidth * shrink) / 2;
        const int yc = client.top() + (total == 1 ? H / 2 : int(std::floor(double(r + 1) * H / (rows + 1))));
        for (size_t i = 0; i < row.size(); ++i) {
            const int w = std::max(1, int(sizes[i].width() * shrink)), h = std::max(1, int(sizes[i].height() * shrink));
            TImage* image = row[i].release();
            image->SetZoom(float(h) / std::max(1, image->Height()));
            image->SetSurveyMode(kEntireImage);
            image->SetRect(QRect(x, yc - h / 2, w, h));
            AddDisplayObject(image);
            x += w + int(kGap * shrink);
        }
    }
    fAutomaticErase = erase;
    const char* what = kind == kResultPotential ? "Projected Potential"
                       : kind == kResultImage   ? "Image"
                       : kind == kResultImagePlaneWave ? "Image Plane Wavefunction"
                                                       : "Exit Wavefunction";
    AppendToLog(QString::asprintf("\nDisplaying %d x %d Calculated %s%s\n", rows, columns, what, total > 1 ? "s" : ""));
    QWidget::update();
}
