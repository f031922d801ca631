// The palette's ->File: the selected results written to files instead of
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
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/MontageLayout.h"
#include "simulation/windows/SimulationOutputFiles.h"
#include "simulation/windows/SimulationResultImages.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/TDisplayWindow.h"
#include "reconstruction/focalseries/MalFile.h"
#include "simulation/dialogs/TMalOptionsDialog.h"
#include "core/Rounding.h"
#include "microscope/TMicroscope.h"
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
    // This code travels with the chosen entry into OutputFileNames and WriteSimulationOutputFile.
    // selectFile itself branches on 5 (a complex potential stays complex), 6 (focal series) and 7
    // (sections gathered in one stack), so a changed code here must be changed there too.
    int type;
};
const TOutputEntry kLongList[] = {
    {"16 Bit GrayScale TIFF", 4}, {"8 Bit GrayScale TIFF", 3}, {"Floating Point TIFF", 5},
    {"MRC File", 7}, {"EBN Binary File", 8}, {"Binary Floating Point", 2}, {"MAL Input File", 6},
};
// Offered for exit waves in place of the long list. A filter position means an index into
// whichever list was shown, so the same number can stand for different formats in the two lists.
const TOutputEntry kComplexList[] = {
    {"Floating Point TIFF", 5}, {"EBN Binary File", 8}, {"Binary Floating Point", 2}};

// The three reference arguments carry the proposal in and the answer out; on cancel they keep
// their old values, so the next command proposes the same again.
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
    // The remembered position may come from the longer list: position 6 is valid among seven
    // entries, but with the three complex ones it is clamped to 2.
    dialog.selectNameFilter(filters.value(std::clamp(filterPosition, 0, n - 1)));
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first();
    const QString chosen = dialog.selectedNameFilter();
    // No entry's text is the beginning of another's, so at most one row matches and the loop needs
    // no break.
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
    // The system's own overwrite question is switched off here as well, because selectFile asks
    // through MayReplace once the result has been read.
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
    // A path that occurs twice is counted once, so the number in the question is the number of
    // distinct files. With nothing to replace, including an empty list, the answer is yes without
    // a question.
    QStringList existing;
    for (const QString& p : paths)
        if (QFileInfo::exists(p) && !existing.contains(p))
            existing << p;
    if (existing.isEmpty())
        return true;
    if (existing.size() == 1)
        return AskReplaceFile(existing.first());
    const QByteArray text = QStringLiteral("%1 of the output files already exist (the first is '%2').\n"
                                           "Do you want to overwrite the old files?")
                                .arg(existing.size())
                                .arg(existing.first())
                                .toUtf8();
    return AskYesNo(text.constData(), QStringLiteral("Replace Files"));
}

// A complex exit wave goes to its file unlimited: the band limit of the
// output settings is off while it is read.
class TUnlimitedRead {
public:
    // The settings object is shared, so the flag is changed in place and its former value kept for
    // the destructor. fSettings must stay declared before fWas, since members are initialised in
    // declaration order and fWas is read through the reference.
    explicit TUnlimitedRead(bool unlimited) : fSettings(ExitWaveOutputSettings()), fWas(fSettings.bandLimited)
    {
        if (unlimited)
            fSettings.bandLimited = false;
    }
    ~TUnlimitedRead() { fSettings.bandLimited = fWas; }
    // A copy would put the old flag back a second time, at the end of its own life, and could undo
    // a change made in between.
    TUnlimitedRead(const TUnlimitedRead&) = delete;
    TUnlimitedRead& operator=(const TUnlimitedRead&) = delete;

private:
    TExitWaveOutputSettings& fSettings;
    bool fWas;
};

// The options of the focal-series output, kept for the whole run.
TMalFileOptions& MalOptions()
{
    // Being static, the choices outlast the command. selectFile sets size, path, name, sequence
    // number and montage flag anew for each focal-series run; the other options stay as the dialog
    // last left them.
    static TMalFileOptions options;
    return options;
}

// A result as an image of a focal series for an outside reconstruction:
// repeated over as many cells as size x sampling covers, made rectangular,
// cut square (centred for one cell) and resized to size x size.
std::unique_ptr<TImage> MalSeriesImage(const TSimulation& sim, const TArray& array, const TMalFileOptions& o,
                                       QString& error)
{
    const TResultGeometry g = ResultGeometryOf(sim);
    // The factor 10 brings the sampling to the angstroms of the cell. Sampling 0.02 with 1024
    // pixels gives 204.8 A, and a cell 50 A wide is then repeated round(4.096) = 4 times.
    const double extent = double(o.sampling) * 10.0 * o.imageSize; // A
    const double sinGamma = std::sin(g.cellAngle * M_PI / 180.0);
    const int nx = g.width > 0 ? std::clamp(RoundToInt(extent / g.width), 1, 100) : 1;
    // In an oblique cell the rows are height x sin(gamma) apart, so that product is what the
    // extent is divided by. A missing size or a sine that is not positive falls back to one cell,
    // which also avoids dividing by zero.
    const int ny = g.height > 0 && sinGamma > 0 ? std::clamp(RoundToInt(extent / (g.height * sinGamma)), 1, 100) : 1;
    std::unique_ptr<TImage> image = MakeResultImage(sim, array, nx, ny, error);
    if (!image)
        return nullptr;
    const int side = std::min(image->Width(), image->Height());
    const bool centred = nx == 1 && ny == 1;
    // A single cell of 1200 x 1000 pixels gives side 1000 and a cut starting at x = 100, y = 0.
    // With repeated cells the cut starts at the corner, as the pattern is periodic there.
    const QRect square(centred ? (image->Width() - side) / 2 : 0, centred ? (image->Height() - side) / 2 : 0, side, side);
    auto cut = std::make_unique<TImage>(*image, &square);
    // The pixel test comes first, so Resize is not tried on a cut that failed to get its pixels.
    if (!cut->HasPixels() || !cut->Resize(o.imageSize, o.imageSize)) {
        error = QStringLiteral("The result could not be brought to %1 x %1 pixels").arg(o.imageSize);
        return nullptr;
    }
    return cut;
}

} // namespace TSimulationControlWindowFileSteps

using namespace TSimulationControlWindowFileSteps;

void TSimulationControlWindow::selectFile(bool)
{
    // Without a checked source there is nothing to write, so the button is released again and the
    // command does not start.
    if (fCheckedSource < 0) {
        FileButton()->setChecked(false);
        return;
    }
    TSimulation* sim = CurrentSimulation();
    if (!sim) {
        ShowAlert("There is no Simulation Object Selected");
        return;
    }
    // From here on each way out calls end() before returning, so that the command is closed and
    // the log shows IDLE. A new early return must do the same.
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
    // A reflection table holds one pattern, so the montage is left out when the transform flag is
    // 1.
    if (settings.automaticMontage && fTransform != 1)
        cells = MontageGridFor(kind, settings.layout, ResultCount(*sim, kResultPotential), ThicknessCount(*sim), F);
    const bool grid = cells.Count() > 1;
    // Arrangement 2 has no grid: the montage writes its first result alone.
    const bool firstAlone = settings.automaticMontage && fTransform != 1 && settings.layout == 2;
    // One result index per output, row by row. The table branch below reads indices.front(), so
    // the grid has to yield at least one cell.
    std::vector<int> indices;
    for (int r = 0; r < cells.rows; ++r)
        for (int c = 0; c < cells.columns; ++c)
            indices.push_back(grid ? MontageCellIndex(kind, settings.layout, r, c, F) : firstAlone ? 0 : fChosenIndex);
    fFileSequence = 1;
    // The proposal lies beside the document, or beside the result file as long as the simulation
    // has no document path.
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
    // Image files are named from this prefix, without the suffix the user typed: "a.b.tif" leaves
    // "a.b". The reflection table keeps the path exactly as it was entered.
    const QString prefix = QFileInfo(path).absolutePath() + QStringLiteral("/") + QFileInfo(path).completeBaseName();
    const bool mal = fTransform == 0 && fOutputFileType == 6;
    if (mal) {
        TMalFileOptions& options = MalOptions();
        options.imageSize = 1024;
        options.outputPath = prefix;
        options.outputName = QFileInfo(path).completeBaseName();
        // The index counts from 0 and the sequence number from 1, so the first result is proposed
        // as number 1.
        options.sequenceNumber = fChosenIndex + 1;
        options.montage = indices.size() > 1;
        TMalOptionsDialog dialog(&options, this);
        RunModalDialog(&dialog);
        if (dialog.result() != QDialog::Accepted) {
            end();
            return;
        }
        // Checked before any image is written: the MAL file must be able to name the series.
        QString error;
        // A trial run with an empty record: no bytes back means the name cannot be used, and the
        // error says why.
        if (options.createMalFile && MalFileBytes(options.outputName, TMalFileRecord{}, &error).isEmpty()) {
            ShowAlert(error);
            end();
            return;
        }
    }

    if (fTransform == 1) {
        // The 1 x 1 array is a placeholder for ReadSimulationResult to fill. The read comes before
        // the replace question, so the user is not asked about a file that could not be written
        // anyway.
        TArray array(1, 1, TArray::kReal);
        QString error;
        if (!ReadSimulationResult(*sim, kind, indices.front(), true, array, error)) {
            ShowAlert(ResultReadFailure(kind, error));
        } else if (MayReplace({path})) {
            if (!WriteReflectionTable(*sim, array, path, kind == kResultPotential, ComplexOutputMode() == 0, error))
                ShowAlert(error);
        }
        end();
        return;
    }

    QStringList targets = OutputFileNames(prefix, fOutputFileType, int(indices.size()));
    // A single focal-series image carries the sequence number padded to three digits: number 7
    // gives "_007.dat" after the prefix.
    if (mal && indices.size() == 1)
        targets = QStringList{prefix + QStringLiteral("_%1.dat").arg(MalOptions().sequenceNumber, 3, 10, QLatin1Char('0'))};
    // Asked once, before the first write, so a refusal leaves all existing files as they were.
    if (!MayReplace(targets)) {
        end();
        return;
    }
    std::unique_ptr<TImageStack> mrc;
    // These stay 0 until an image has gone to a file of its own; the MAL file further down is
    // written only when the width is above 0.
    float lastWidth = 0, lastHeight = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
        TArray array(1, 1, TArray::kReal);
        QString error;
        bool read = false;
        {
            // The inner block ends the guard right after the read, so the band limit is back in
            // force before an alert is shown or the image is made.
            const TUnlimitedRead unlimited(kind == kResultExitWave);
            read = ReadSimulationResult(*sim, kind, indices[i], false, array, error);
        }
        // A failure here ends the whole command. Separate files written in earlier rounds stay on
        // disk.
        if (!read) {
            ShowAlert(ResultReadFailure(kind, error));
            end();
            return;
        }
        std::unique_ptr<TImage> image =
            mal ? MalSeriesImage(*sim, array, MalOptions(), error) : MakeResultImage(*sim, array, nx, ny, error);
        if (!image) {
            ShowAlert(error);
            end();
            return;
        }
        image->SetName(ResultName(*sim, kind, indices[i]));
        // Potentials are written as real images, except as floating point TIFF (5), which keeps
        // the complex values. The array is reduced first and the image then told to count as real,
        // so that both agree.
        if (kind == kResultPotential && fOutputFileType != 5 && image->IsComplex()) {
            image->GetArray()->KeepRealPartInPlace();
            image->CountAsReal();
        }
        if (fOutputFileType == 7) {
            if (!mrc)
                mrc = std::make_unique<TImageStack>();
            // The unique_ptr lets go only after Add has accepted the image; when Add fails, it
            // still frees the image on return.
            if (!mrc->Add(image.get())) {
                end();
                return;
            }
            image.release();
            continue;
        }
        const QString target = targets.value(int(i));
        AppendToLog(QStringLiteral("Writing the output file: ") + target + QStringLiteral("\n"));
        // A failed write does not stop the loop; the remaining results are still tried.
        WriteSimulationOutputFile(*image, target, fOutputFileType); // reports its own failure
        lastWidth = image->PhysicalWidth();
        lastHeight = image->PhysicalHeight();
        ++fFileSequence;
    }
    if (mal && MalOptions().createMalFile && lastWidth > 0) {
        const TMalFileOptions& o = MalOptions();
        const TMicroscope& m = *sim->mMicroscope;
        const std::vector<float> focus = sim->FocusValues();
        TMalFileRecord record;
        record.pcLineEndings = o.pcLineEndings;
        record.imageSize = o.imageSize;
        // Taken from the mean of the last image's two sides, because whole cells rarely match the
        // requested extent exactly. Sides of 204.8 at 1024 pixels give 409.6 x 0.1 / 2048 = 0.02.
        record.samplingRate = (lastWidth + lastHeight) * 0.1f / (2.0f * float(o.imageSize));
        record.electronEnergy = m.voltage;
        record.vibrationAmplitude = m.vibrationSigmaA * 0.1f;
        record.sphericalAberration = m.cs3 * 1e-7f;
        record.convergenceAngle = m.divergence * 1000.0f;
        record.defocusSpread = m.focusSpread * 0.1f;
        record.apertureRadius = m.objectiveApertureOuter * 10.0f;
        record.imageCount = int(indices.size());
        // The simulation's focus list comes first and the microscope's values fill in for what it
        // lacks. Values -400 and -450 give a first defocus of -40 and an increment of -5; the
        // increment rests on the first two values, so the series is taken as evenly spaced.
        record.firstDefocus = (focus.empty() ? m.focus : focus.front()) * 0.1f;
        record.focalIncrement = (focus.size() > 1 ? focus[1] - focus[0] : m.focusIncrement) * 0.1f;
        QString error;
        if (!WriteMalFile(prefix, record, &error))
            ShowAlert(error);
    }
    // The MRC file is written after the loop has gathered all sections, so a result that fails to
    // read leaves no partly filled file behind.
    if (mrc && mrc->GetCount() > 0) {
        // One line per section, as each goes into the one file.
        for (int i = 0; i < mrc->GetCount(); ++i)
            AppendToLog(QStringLiteral("Writing the MRC output file: ") + targets.value(0) + QStringLiteral("\n"));
        if (TImage* firstImage = mrc->GetImage(0))
            WriteImageFile(*firstImage, targets.value(0), 7, false);
    }
    end();
}
