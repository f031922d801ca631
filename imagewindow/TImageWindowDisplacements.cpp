// The displacement analysis of the image window: how far each peak lies
// from its lattice point, saved as lists and drawn as magnified vectors over
// a copy of the image, as the displacement dialog's settings say.
#include "imagewindow/TImageWindow.h"

#include <QSettings>

#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/SaveFileDialog.h"
#include "image/TImage.h"
#include "overlays/lines/LineSettings.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineArray.h"
#include "peaks/PeakDisplacements.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/ui/TDisplacementAnalysisDialog.h"

#include <memory>
#include <vector>

// Runs one displacement analysis from start to finish. The lattice is copied into a plain record
// for the modal dialog, and the accepted settings steer the rest. Peaks are matched to lattice
// points, sorted and, if asked, averaged; the same lists then feed the saved text file and the
// vectors drawn in a new window. A missing argument, a cancelled dialog or a failed match ends the
// run before anything is saved or opened.
void TImageWindow::AnalyzeDisplacements(TPeakArray* peaks, TLattice* lattice)
{
    if (!peaks || !lattice || !fImage)
        return;
    // The dialog gets this record's address and the matching uses the same record, so a change
    // written through the pointer reaches the match but not the lattice object.
    TDisplacementLattice record{lattice->u.x, lattice->u.y, lattice->v.x, lattice->v.y, lattice->origin.x,
                                lattice->origin.y};
    auto* dialog = new TDisplacementAnalysisDialog(&record, this);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    delete dialog;
    if (!accepted)
        return;
    TDisplacementSettings& settings = DisplacementSettings();
    // y can take its size from x because declarators in one declaration are initialised left to
    // right.
    std::vector<double> x(std::size_t(peaks->GetCount())), y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = peaks->x[i];
        y[i] = peaks->y[i];
    }
    std::vector<TDisplacementRecord> latticePoints, matched;
    float largest = -1.0f;
    QString error;
    if (!MatchPeaksToLattice(x, y, record, settings, latticePoints, matched, &largest, error)) {
        ShowAlert(error);
        return;
    }
    SortDisplacementRecords(matched, latticePoints);
    std::vector<TDisplacementRow> rows;
    if (settings.averageAlongPlane)
        AverageDisplacements(latticePoints, matched, settings, rows);
    if (settings.saveDisplacements) {
        QString path;
        // Without a path the lists are skipped silently; a failed write raises an alert. Neither
        // stops the image from being made below.
        if (AskSaveFileName("Save Displacement Lists as:", "displacements.txt", &path, kFileTypeText)
            && !path.isEmpty()
            && !SaveDisplacementLists(path, matched, latticePoints, rows, settings, fImage->Height(), error))
            ShowAlert(error);
    }
    if (!settings.createImage)
        return;
    const std::vector<TDisplacementVector> vectors =
        settings.plotMode == 0 ? CreateDisplacementVectors(matched, latticePoints, settings)
                               : CreateAverageDisplacementVectors(rows, matched, latticePoints, settings);
    auto* copy = new TImage(*fImage);
    // The fixed words take 25 characters, so at most 230 characters of the image name survive the
    // cut at 255.
    const QString title = QStringLiteral("Displacement Vectors for %1").arg(fImage->GetName()).left(255);
    copy->SetName(title);
    auto* window = new TImageWindow(copy);
    window->SetTitle(title);
    // With no vectors the window still opens, showing the bare copy.
    if (!vectors.empty()) {
        auto* arrows = new TLineArray;
        const std::uint32_t kind = settings.drawArrowHeads ? TLine::kArrowKind : TLine::kLineKind;
        // The arrows take the look the user keeps for lines.
        std::unique_ptr<QSettings> look(NewSettings());
        for (const TDisplacementVector& v : vectors) {
            auto* arrow = new TLine(QPointF(v.x0, v.y0), QPointF(v.x1, v.y1), kind);
            ReadLineLook(*look, *arrow);
            arrows->AddLine(arrow);
        }
        window->AddDisplayObject(arrows);
    }
    window->UpdateDisplay();
    window->ShowAsResultWindow();
}
