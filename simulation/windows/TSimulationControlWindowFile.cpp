// The palette's ->FIle: the selected results written to files instead of
// shown, one file per result (numbered when there are several) or one MRC
// file holding them all; with the transform flag, the result's diffraction
// pattern as a text table of reflections. Existing files are replaced only
// after the user agreed.
#include "simulation/windows/TSimulationControlWindow.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "fileformats/save/ImageWriters.h"
#include "fileformats/save/SimulationOutput.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/dialogs/ExitWaveOutputSettings.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/MontageLayout.h"
#include "simulation/windows/SimulationOutputFiles.h"
#include "simulation/windows/SimulationResultImages.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/TDisplayWindow.h"
#include "stack/TImageStack.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <memory>
#include <vector>

namespace TSimulationControlWindowFileSteps {

// The save dialog's entries with their output file types.
struct TOutputEntry {
    const char* text;
    int type;
};
const TOutputEntry kLongList[] = {
    {"16 Bit GrayScale TIFF", 4}, {"8 Bit GrayScale TIFF", 3}, {"Floating Point TIFF", 5},
    {"MRC File", 7}, {"EBN Binary File", 8}, {"Binary Floating Point", 2},
};
const TOutputEntry kComplexList[] = {
    {"Floating Point TIFF", 5}, {"EBN Binary File", 8}, {"Binary Floating Point", 2}};

bool AskOutputFile(QWidget* parent, bool complex, int& filterPosition, int& type, QString& path)
{
    QStringList filters;
    const TOutputEntry* list = complex ? kComplexList : kLongList;
    const int n = complex ? int(std::size(kComplexList)) : int(std::size(kLongList));
    for (int i = 0; i < n; ++i)
        filters << QLatin1String(list[i].text);
    QFileDialog dialog(parent, QStringLiteral("Save Image(s) As"), path);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true); // asked below, for every file at once
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Image Format"));
    dialog.selectNameFilter(filters.value(std::clamp(filterPosition, 0, n - 1)));
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first();
    const QString chosen = dialog.selectedNameFilter();
    for (int i = 0; i < n; ++i)
        if (chosen.startsWith(QLatin1String(list[i].text))) {
            type = list[i].type;
            filterPosition = i;
        }
    return true;
}

bool AskTablePath(QWidget* parent, QString& path)
{
    QFileDialog dialog(parent, QStringLiteral("Save Diffraction Pattern File"), path + QStringLiteral(".txt"),
                       QStringLiteral("Text Files (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first();
    return !path.isEmpty();
}

// One question for all files that would be replaced.
bool MayReplace(const QStringList& paths)
{
    QStringList existing;
    for (const QString& p : paths)
        if (QFileInfo::exists(p) && !existing.contains(p))
            existing << p;
    if (existing.isEmpty())
        return true;
    const QString text = existing.size() == 1
                             ? QStringLiteral("The File '") + existing.first() +
                                   QStringLiteral("' already exists. \nDo you want to overwrite the old file?")
                             : QStringLiteral("%1 of the output files already exist (the first is '%2').\n"
                                              "Do you want to overwrite the old files?")
                                   .arg(existing.size())
                                   .arg(existing.first());
    const QByteArray bytes = text.toLocal8Bit();
    return AskYesNo(bytes.constData());
}

// A complex exit wave goes to its file unlimited: the band limit of the
// output settings is off while it is read.
class TUnlimitedRead {
public:
    explicit TUnlimitedRead(bool unlimited) : fSettings(ExitWaveOutputSettings()), fWas(fSettings.bandLimited)
    {
        if (unlimited)
            fSettings.bandLimited = false;
    }
    ~TUnlimitedRead() { fSettings.bandLimited = fWas; }
    TUnlimitedRead(const TUnlimitedRead&) = delete;
    TUnlimitedRead& operator=(const TUnlimitedRead&) = delete;

private:
    TExitWaveOutputSettings& fSettings;
    bool fWas;
};

} // namespace TSimulationControlWindowFileSteps

using namespace TSimulationControlWindowFileSteps;

void TSimulationControlWindow::selectFile(bool)
{
    if (fCheckedSource < 0) {
        FileButton()->setChecked(false);
        return;
    }
    TSimulation* sim = CurrentSimulation();
    if (!sim) {
        ShowAlert("There is no Simulation Object Selected");
        return;
    }
    auto end = [this] {
        EndCommand();
        AppendLineToLog("IDLE");
    };
    int nx = 1, ny = 1;
    ReadUnitCells(nx, ny);
    const int kind = fResultKind;
    const TSimulatedImageSettings& settings = ImageSettingsOf(sim);
    const int F = FocusCount(*sim);
    TMontageGrid cells;
    if (settings.automaticMontage && fTransform != 1)
        cells = MontageGridFor(kind, settings.layout, ResultCount(*sim, kResultPotential), ThicknessCount(*sim), F);
    const bool grid = cells.Count() > 1;
    std::vector<int> indices;
    for (int r = 0; r < cells.rows; ++r)
        for (int c = 0; c < cells.columns; ++c)
            indices.push_back(grid ? MontageCellIndex(kind, settings.layout, r, c, F) : fChosenIndex);
    fFileSequence = 1;
    QString path = QFileInfo(sim->mDocumentPath.isEmpty() ? sim->mResultPath : sim->mDocumentPath).absolutePath() +
                   QStringLiteral("/") + sim->mBaseName;
    if (fTransform == 0) {
        if (!AskOutputFile(this, kind == kResultExitWave, fFilterPosition, fOutputFileType, path)) {
            end();
            return;
        }
    } else if (!AskTablePath(this, path)) {
        end();
        return;
    }
    const QString prefix = QFileInfo(path).absolutePath() + QStringLiteral("/") + QFileInfo(path).completeBaseName();

    if (fTransform == 1) {
        TArray array(1, 1, TArray::kReal);
        QString error;
        if (!ReadSimulationResult(*sim, kind, indices.front(), true, array, error)) {
            ShowAlert(error);
        } else if (MayReplace({path})) {
            if (!WriteReflectionTable(*sim, array, path, kind == kResultPotential, ComplexOutputMode() == 0, error))
                ShowAlert(error);
        }
        end();
        return;
    }

    const QStringList targets = OutputFileNames(prefix, fOutputFileType, int(indices.size()));
    if (!MayReplace(targets)) {
        end();
        return;
    }
    std::unique_ptr<TImageStack> mrc;
    for (size_t i = 0; i < indices.size(); ++i) {
        TArray array(1, 1, TArray::kReal);
        QString error;
        bool read = false;
        {
            const TUnlimitedRead unlimited(kind == kResultExitWave);
            read = ReadSimulationResult(*sim, kind, indices[i], false, array, error);
        }
        if (!read) {
            ShowAlert(error);
            end();
            return;
        }
        std::unique_ptr<TImage> image = MakeResultImage(*sim, array, nx, ny, error);
        if (!image) {
            ShowAlert(error);
            end();
            return;
        }
        image->SetName(ResultName(*sim, kind, indices[i]));
        if (kind == kResultPotential && fOutputFileType != 5 && image->IsComplex()) {
            image->GetArray()->KeepRealPartInPlace();
            image->CountAsReal();
        }
        if (fOutputFileType == 7) {
            if (!mrc)
                mrc = std::make_unique<TImageStack>();
            if (!mrc->Add(image.get())) {
                end();
                return;
            }
            image.release();
            continue;
        }
        const QString target = targets.value(int(i));
        AppendToLog(QStringLiteral("Writing the output file: ") + target + QStringLiteral("\n"));
        WriteSimulationOutputFile(*image, target, fOutputFileType); // reports its own failure
        ++fFileSequence;
    }
    if (mrc && mrc->GetCount() > 0) {
        AppendToLog(QStringLiteral("Writing the MRC output file: ") + targets.value(0) + QStringLiteral("\n"));
        if (TImage* firstImage = mrc->GetImage(0))
            WriteImageFile(*firstImage, targets.value(0), 7, false);
    }
    end();
}
