// The run dialogs' choice of a focal series: a numbered image file (with the
// MAL file beside a ".dat" series when the user wants it), a MAL file, one
// multi-image file, or an image stack or volume open in a window.
#include "simulation/dialogs/ReconstructionRunDialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/MALInputFile.h"
#include "microscope/SeriesNaming.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace ReconstructionSeriesChoiceParts {

// Six significant digits for the form's fields: 0.0625 stays "0.0625", 1.2345678 becomes
// "1.23457". The record keeps the full value, so the text can be slightly coarser than what the
// series holds.
QString Number(double v) { return QString::number(v, 'g', 6); }

// The images of an opened stack or volume as a stack of their own copies;
// null for a single image.
std::shared_ptr<TImageStack> CopyStackOf(TImage* image)
{
    // Each cast gives null when the image is of another kind, and a stack image without an owning
    // stack falls through to the tests below. The typed null picks the constructor that takes a
    // box pointer.
    if (auto* s = dynamic_cast<TStackImage*>(image))
        if (TImageStack* stack = s->GetOwningStack())
            return std::make_shared<TImageStack>(stack, static_cast<const TIntBox*>(nullptr));
    if (auto* section = dynamic_cast<TSectionImage*>(image))
        if (TImage3D* volume = section->GetVolume())
            return std::make_shared<TImageStack>(volume);
    // Callers read null as "no stack here": the multi-image reader then treats the file as one of
    // a numbered series, and the window choice alerts the user.
    return nullptr;
}

// Owns the image that OpenImageFile returned for the length of one scope, so that each early
// return in the setup methods still gives it up. The destructor also runs after a failed open,
// with a null pointer. Whatever the series needs from the image must be copied out before the
// scope ends.
struct TOpenedImage {
    TImage* image = nullptr;
    explicit TOpenedImage(TImage* opened) : image(opened) {}
    ~TOpenedImage() { DeleteOpenedImage(image); }
    // A copy would make two owners, and the same image would be deleted twice.
    TOpenedImage(const TOpenedImage&) = delete;
    TOpenedImage& operator=(const TOpenedImage&) = delete;
};

} // namespace ReconstructionSeriesChoiceParts

using namespace ReconstructionSeriesChoiceParts;

// Lets the user pick the first file and passes it to SetSeriesFirstFile. The series is reset
// before the dialog opens, so a cancelled choice leaves the reset series rather than the previous
// one.
void TReconstructionRunDialog::selectReconstructionSeries()
{
    TReconstructionSeries& s = fRun.series;
    // Read before the reset below, because s refers to the very series that is reset. The folder
    // of the last series wins over the remembered image folder.
    const QString start =
        s.folder.isEmpty() ? QSettings().value(QStringLiteral("images/opendirectory")).toString() : s.folder;
    ResetReconstructionSeries(s);
    const QString filter = fGerchbergSaxton
                               ? QStringLiteral("Image Files (*.dat *.ebn *.tif *.mrc *.dm3 *.dm4 *.raw *txt *.mal)")
                               : QStringLiteral("Image Files (*.dat *.ebn *.tif *.mrc *.dm3 *.dm4 *.raw *txt)");
    QFileDialog dialog(nullptr, QStringLiteral("Open Reconstruction File"), start, filter);
    dialog.setObjectName(QStringLiteral("openReconstructionFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() ||
        dialog.selectedFiles().first().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // Index 0 is the entry for no window. It is set before the file is taken:
    // selectReconstructionImageStack clears the base name, the first file and the label for that
    // index, which must not happen after the file has filled them.
    fStackChoice->setCurrentIndex(0);
    QSettings().setValue(QStringLiteral("images/opendirectory"), QFileInfo(path).absolutePath());
    SetSeriesFirstFile(path);
}

// Chooses the reader by suffix, then shows the resulting first file and lets EnableRun judge the
// series. A suffix that matches none of the tests goes to the single image reader, which is how
// ".dat" and ".tif" get there. The "Reconstruction" test looks at the whole path, folders
// included, and must come first, or a parameter file would be opened as an image.
void TReconstructionRunDialog::SetSeriesFirstFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    // A substring test without regard to case, so "MRC" and "mrcs" both count as "mrc".
    auto has = [&suffix](const char* s) { return suffix.contains(QLatin1String(s), Qt::CaseInsensitive); };
    QLineEdit* base = Field("baseName");
    if (path.contains(QStringLiteral("Reconstruction"), Qt::CaseInsensitive) && has("txt")) {
        // Parameter files are written by the reconstruction, which the program does not have yet.
        ShowAlert(QStringLiteral("There was an error reading the file \"%1\"!\nParameter files of a previous "
                                 "reconstruction cannot be read yet.")
                      .arg(path));
    } else if (has("mrc") || has("dm3") || has("dm4") || has("ser")) {
        SetupSeriesFromMultiImageFile(path);
    } else if (has("mal")) {
        SetupSeriesFromMalFile(path);
        // SetupSeriesFromMalFile enables this field when it succeeds. This later line wins, so the
        // base name of a MAL series cannot be edited.
        base->setEnabled(false);
    } else {
        SetupSeriesFromImageFile(path);
        base->setEnabled(true);
    }
    // Takes the name from the series, not from path: for a MAL file the label shows the first
    // image it names.
    findChild<QLabel*>(QStringLiteral("fileName"))->setText(QFileInfo(fRun.series.firstFile).fileName());
    EnableRun();
}

// An image calibrated in Angstrom gives the sampling; one in nanometres too
// (times 10), and is recalibrated to Angstrom in place.
void TReconstructionRunDialog::ApplyCalibration(TImage& image)
{
    const int unit = image.GetCalibrationUnit();
    if (unit == kUnitAngstrom) {
        fRun.sampling = image.XScale();
    } else if (unit == kUnitNanometre) {
        // For example 0.02 nm per pixel becomes 0.2 Angstrom per pixel. The image gets the same
        // number for both axes together with the new unit; changing one without the other would
        // put it wrong by a factor of ten.
        fRun.sampling = image.XScale() * 10.0f;
        image.SetScale(fRun.sampling, fRun.sampling);
        image.SetCalibrationUnit(kUnitAngstrom);
        image.UpdateUnitStrings();
    } else {
        // With another unit the sampling and its field keep what they had.
        return;
    }
    Field("sampling")->setText(Number(fRun.sampling));
}

// Sets up a numbered series from its first file. The image is opened for its kind and size and
// dropped at the end. seriesReady is set last, so a file that cannot be opened does not mark the
// series as ready.
void TReconstructionRunDialog::SetupSeriesFromImageFile(const QString& path)
{
    TReconstructionSeries& s = fRun.series;
    s.firstFile = QFileInfo(path).absoluteFilePath();
    TOpenedImage opened(OpenImageFile(path));
    if (!opened.image)
        return;  // the opener has said why
    const QFileInfo info(path);
    s.folder = info.absolutePath();
    s.suffix = info.suffix();
    const QString name = info.fileName();
    // A warning only: the file is still taken as the first of the series.
    if (!std::any_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); }))
        ShowAlert(QStringLiteral("File name does not contain a sequence number"));
    s.baseName = SeriesBaseName(name);
    if (name.contains(QStringLiteral(".dat"))) {
        const QString mal = MALCompanionName(s.baseName);
        const QString malPath = QDir(s.folder).filePath(mal);
        // An empty companion name would make malPath point at the folder, so the name is tested
        // before the open. Opening the file, rather than asking whether it exists, means that the
        // user is offered only a file that can be read.
        QFile probe(malPath);
        if (!mal.isEmpty() && probe.open(QIODevice::ReadOnly)) {
            probe.close();
            if (AskOkCancel("Do you want to use existing MAL file ?")) {
                TFocusSearchRecord record;
                TMALInput input;
                QString error;
                // Only the numbers are wanted here: the MAL file's own first
                // image may be missing (its name is known once they are read).
                const bool read = ReadMALInputFile(malPath, record, input, error) || !input.firstImagePath.isEmpty();
                if (!read)
                    ShowAlert(error);
                else
                    TakeMalNumbers(record, input);
            }
        }
    }
    s.fileKind = opened.image->FileKind();
    ShowNumbers(false);
    Field("baseName")->setText(s.baseName);
    Field("numImages")->setEnabled(true);
    findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->setChecked(s.imagesAreSimulated);
    findChild<QGroupBox*>(QStringLiteral("alignImages"))->setChecked(s.alignImages);
    s.width = opened.image->Width();
    s.height = opened.image->Height();
    s.perImageFocus = false;
    s.seriesReady = true;
}

// The numbers of a MAL file: sampling and optics, the count and the focus
// of each image, and whether the images are simulated (then not aligned).
void TReconstructionRunDialog::TakeMalNumbers(const TFocusSearchRecord& record, const TMALInput& input)
{
    TReconstructionSeries& s = fRun.series;
    s.numImages = record.numRecordedImages;
    s.firstFocus = record.focusStart;
    s.focusStep = record.focusStep;
    // The nominal and the current focus start out equal, with one value per image. The lists and
    // the flags below are sized from numImages, which therefore has to be set first.
    s.nominalFocus = s.focus = ReconstructionFocusValues(s.firstFocus, s.focusStep, 1, s.numImages);
    s.focusFixed.assign(size_t(s.numImages), 0);
    s.imagesAreSimulated = input.alignmentOff;
    s.alignImages = !input.alignmentOff;
    fRun.sampling = record.calibration;
    Field("sampling")->setText(Number(record.calibration));
    Field("voltage")->setText(Number(record.voltage));
    Field("cs")->setText(Number(record.cs));
    Field("divergence")->setText(Number(record.divergence));
    Field("focusSpread")->setText(Number(record.delta));
    // A negative aperture is taken as none given, and the field keeps its text.
    if (input.aperture >= 0)
        Field("aperture")->setText(Number(input.aperture));
    Field("numImages")->setText(QString::number(s.numImages));
    findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->setChecked(s.imagesAreSimulated);
    findChild<QGroupBox*>(QStringLiteral("alignImages"))->setChecked(s.alignImages);
    ShowSeriesFocus();
}

// Sets up the series from the MAL file alone. Unlike the companion file of a ".dat" series, this
// one must also deliver its first image, because size and calibration come from it. The old focus
// lists, shifts and stack are dropped first, so a failed read leaves none of them behind.
void TReconstructionRunDialog::SetupSeriesFromMalFile(const QString& path)
{
    TReconstructionSeries& s = fRun.series;
    s.nominalFocus.clear();
    s.focus.clear();
    s.focusFixed.clear();
    s.imageShifts.clear();
    s.stack.reset();
    TFocusSearchRecord record;
    TMALInput input;
    QString error;
    if (!ReadMALInputFile(path, record, input, error) || !input.image) {
        ShowAlert(error);
        return;
    }
    // Comes before TakeMalNumbers, which then replaces the sampling with the one recorded in the
    // MAL file. What remains of this call is the change of a nanometre image to Angstrom.
    ApplyCalibration(*input.image);
    s.folder = record.seriesFolder;
    s.firstFile = input.firstImagePath;
    s.baseName = record.baseName;
    s.suffix = record.suffix;
    s.fileKind = record.fileKind;
    s.width = input.image->Width();
    s.height = input.image->Height();
    TakeMalNumbers(record, input);
    ShowNumbers(false);
    Field("baseName")->setText(s.baseName);
    Field("baseName")->setEnabled(true);
    Field("numImages")->setEnabled(true);
    s.perImageFocus = false;
    s.seriesReady = true;
}

// The file ends up as one of two things: a stack whose images are all in memory, or, when it holds
// a single image, the first file of a numbered series. The number and base name fields are locked
// in the first case and editable in the second.
void TReconstructionRunDialog::SetupSeriesFromMultiImageFile(const QString& path)
{
    TReconstructionSeries& s = fRun.series;
    s.firstFile = QFileInfo(path).absoluteFilePath();
    const QString suffix = QFileInfo(path).suffix().toUpper();
    AppendLineToLog(QStringLiteral("Reading in %1 file...").arg(suffix));
    TOpenedImage opened(OpenImageFile(path));
    if (!opened.image)
        return;
    AppendLineToLog(QStringLiteral("Finished"));
    const QFileInfo info(path);
    s.folder = info.absolutePath();
    s.suffix = info.suffix();
    // Everything before the first point: "focus.series.mrc" gives "focus". The single image branch
    // below replaces it with the name without its sequence number.
    s.baseName = info.fileName().section(QLatin1Char('.'), 0, 0);
    ApplyCalibration(*opened.image);
    s.fileKind = opened.image->FileKind();
    s.width = opened.image->Width();
    s.height = opened.image->Height();
    s.stack = CopyStackOf(opened.image);
    if (s.stack && s.stack->GetCount() > 1) {
        s.stackImages = s.stack->GetCount();
        // Images of a stack are addressed by position, not by file number. With 20 images the
        // indices run from 0 to 19.
        s.firstNumber = 0;
        s.increment = 1;
        s.numberWidth = 0;
        s.numImages = s.stackImages;
        s.firstIndex = 0;
        s.lastIndex = s.numImages - 1;
        Field("numImages")->setText(QString::number(s.numImages));
        Field("numImages")->setEnabled(false);
        Field("increment")->setText(QStringLiteral("1"));
        ShowSeriesFocus();
        Field("baseName")->setText(QStringLiteral("----  Multi Image ---"));
        Field("baseName")->setEnabled(false);
        ShowNumbers(true);
        s.nominalFocus = s.focus = ReconstructionFocusValues(s.firstFocus, s.focusStep, 1, s.numImages);
        s.focusFixed.assign(size_t(s.numImages), 0);
    } else {
        // One image in the file: a numbered series of such files.
        s.stack.reset();
        s.stackImages = -1;
        ShowNumbers(false);
        s.imagesAreSimulated = false;
        findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->setChecked(false);
        s.baseName = SeriesBaseName(info.fileName());
        Field("baseName")->setText(s.baseName);
        Field("baseName")->setEnabled(true);
        Field("numImages")->setEnabled(true);
    }
    s.perImageFocus = false;
    s.seriesReady = true;
}

// Takes the series from an open window. Entry 0 of the combo box stands for no window, so entry 3
// is fOffered[2]; an index past the list is handled like entry 0 and clears the choice. Changes
// that arrive before fReady is set are ignored.
void TReconstructionRunDialog::selectReconstructionImageStack(int index)
{
    if (!fReady)
        return;
    TReconstructionSeries& s = fRun.series;
    QLineEdit* base = Field("baseName");
    auto* file = findChild<QLabel*>(QStringLiteral("fileName"));
    if (index <= 0 || index > int(fOffered.size())) {
        s.baseName.clear();
        base->setText(s.baseName);
        s.firstFile.clear();
        file->setText(QString());
        QPushButton* ok = OkButton();
        ok->setText(fGerchbergSaxton ? QStringLiteral("Run") : QStringLiteral("Reconstruct"));
        ok->setEnabled(false);
        findChild<QPushButton*>(QStringLiteral("customizeReconstruction"))->setEnabled(false);
        return;
    }
    ResetReconstructionSeries(s);
    TImage* image = fOffered[size_t(index - 1)].image;
    s.stack = CopyStackOf(image);
    // The window may have changed since the list was made, so its image is tested again. The
    // series has already been reset at this point, and EnableRun brings the button into line with
    // that.
    if (!s.stack || s.stack->GetCount() < 1) {
        s.stack.reset();
        ShowAlert(QStringLiteral("The window no longer shows an image stack or a volume"));
        EnableRun();
        return;
    }
    const QString name = fOffered[size_t(index - 1)].title;
    ApplyCalibration(*image);
    s.baseName = name.section(QLatin1Char('.'), 0, 0);
    s.firstFile = name;
    s.stackImages = s.numImages = s.stack->GetCount();
    s.firstNumber = 0;
    s.increment = 1;
    s.numberWidth = 0;
    s.suffix = QStringLiteral(".mrc");
    s.firstIndex = 0;
    s.lastIndex = s.numImages - 1;
    Field("numImages")->setText(QString::number(s.numImages));
    Field("numImages")->setEnabled(false);
    Field("increment")->setText(QStringLiteral("1"));
    ShowNumbers(true);
    base->setText(QStringLiteral("----  Image Stack ---"));
    base->setEnabled(false);
    file->setText(name);
    s.fileKind = image->FileKind();
    s.width = image->Width();
    s.height = image->Height();
    s.perImageFocus = false;
    s.nominalFocus = s.focus = ReconstructionFocusValues(s.firstFocus, s.focusStep, 1, s.numImages);
    s.focusFixed.assign(size_t(s.numImages), 0);
    ShowSeriesFocus();
    s.seriesReady = true;
    EnableRun();
}
