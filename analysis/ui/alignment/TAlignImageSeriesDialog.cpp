/*
 * Fills the caller's TIERecord for a series alignment, writing to it directly while the user
 * works. Choosing a file sends it by suffix to one of two readers, which open it to learn its
 * size, format and base name; ValidateImageSeries then checks the series, and only a pass enables
 * Align. A stack held by the record marks a series in one file, which skips the parsing of file
 * names and the check on disk. Pressing Align validates again, and only then are the alignment
 * options copied from the controls.
 */
#include "analysis/ui/alignment/TAlignImageSeriesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/mrc/OpenMRCFile.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/open/StackSeriesCheck.h"
#include "fileformats/open/TIERecord.h"
#include "fileformats/ui/OpenImageFileDialog.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/dialogs/TImageSeriesInspectionDialog.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace align_series_dialog {

// Text that is no whole number reads as 0, since toLongLong returns 0 on failure. The clamp comes
// before the cast to int, so a huge entry becomes kMaxFocalSeriesImages instead of wrapping: "abc"
// and "-3" give 0, "12" gives 12.
int FieldNumber(const QLineEdit* e)
{
    const long long v = e->text().trimmed().toLongLong();
    return int(std::clamp<long long>(v, 0, kMaxFocalSeriesImages));
}

// The object name matters beyond styling: accept() finds the radio button and check boxes by it,
// as they have no member pointers. QGroupBox has no setText, so the text branch must be compiled
// out for it.
template <class W>
W* NamedChild(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    if constexpr (!std::is_same_v<W, QGroupBox>)
        if (!text.isEmpty())
            w->setText(text);
    return w;
}

// Latin-1 text of at most `n` characters, as the record's fields hold names.
QString Latin1Field(const QString& s, int n) { return QString::fromLatin1(s.toLatin1()).left(n); }

} // namespace align_series_dialog

TAlignImageSeriesDialog::TAlignImageSeriesDialog(TIERecord* record, QWidget* parent) : QDialog(parent), fRecord(record)
{
    using namespace align_series_dialog;
    setObjectName(QStringLiteral("TAlignImageSeriesDialog"));
    setWindowTitle(QStringLiteral("Align Image Series"));
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    auto* series = new QGroupBox(QStringLiteral("Experimental Image Series"), this);
    auto* sg = new QGridLayout(series);
    auto* select = NamedChild<QPushButton>(series, "selectImage", QStringLiteral("Select First Image..."));
    sg->addWidget(select, 0, 0, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("Base Name"), series), 1, 0);
    fBaseName = NamedChild<QLineEdit>(series, "baseName");
    sg->addWidget(fBaseName, 1, 1, 1, 5);
    sg->addWidget(new QLabel(QStringLiteral("File Name"), series), 2, 0);
    fFileName = NamedChild<QLabel>(series, "fileName", QStringLiteral("-"));
    sg->addWidget(fFileName, 2, 1, 1, 5);
    sg->addWidget(new QLabel(QStringLiteral("# of Images"), series), 3, 0);
    fNumberOfImages = NamedChild<QLineEdit>(series, "numberOfImages");
    sg->addWidget(fNumberOfImages, 3, 1);
    sg->addWidget(new QLabel(QStringLiteral("Image number increment"), series), 3, 2);
    fNumberIncrement = NamedChild<QLineEdit>(series, "numberIncrement");
    sg->addWidget(fNumberIncrement, 3, 3);
    fCheck = NamedChild<QPushButton>(series, "checkImageSeries", QStringLiteral("Check Image Series..."));
    sg->addWidget(fCheck, 3, 4, 1, 2);
    layout->addWidget(series);

    auto* options = new QGroupBox(QStringLiteral("Alignment options"), this);
    auto* og = new QHBoxLayout(options);
    auto* method = new QGroupBox(QStringLiteral("Alignment method"), options);
    auto* mg = new QGridLayout(method);
    auto* phase = NamedChild<QRadioButton>(method, "alignPhaseCorrelation", QStringLiteral("Phase Correlation"));
    auto* cross = NamedChild<QRadioButton>(method, "alignCrossCorrelation", QStringLiteral("Cross Correlation"));
    mg->addWidget(phase, 0, 0, 1, 3);
    mg->addWidget(cross, 1, 0, 1, 3);
    mg->addWidget(new QLabel(QStringLiteral("Cut-off"), method), 2, 0);
    fCutoff = NamedChild<QLineEdit>(method, "phaseCorrelationCutoff");
    mg->addWidget(fCutoff, 2, 1);
    mg->addWidget(new QLabel(QStringLiteral("1/\u00C5"), method), 2, 2);
    og->addWidget(method);
    auto* boxes = new QVBoxLayout;
    auto* save = NamedChild<QCheckBox>(options, "saveAlignedImages", QStringLiteral("Auto Save Aligned / Filtered Images"));
    auto* exportShifts = NamedChild<QCheckBox>(options, "exportImageShifts", QStringLiteral("Export Image Shifts"));
    auto* integer = NamedChild<QCheckBox>(options, "integerPixelShifts", QStringLiteral("No sub-pixel Image Shifts"));
    boxes->addWidget(save);
    boxes->addWidget(exportShifts);
    boxes->addWidget(integer);
    og->addLayout(boxes);
    layout->addWidget(options);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    fAlign = buttons->button(QDialogButtonBox::Ok);
    setFixedSize(553, 360);

    connect(select, &QPushButton::clicked, this, &TAlignImageSeriesDialog::selectAlignmentSeries);
    connect(fCheck, &QPushButton::clicked, this, &TAlignImageSeriesDialog::checkImageSeries);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAlignImageSeriesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    TIERecord& r = *fRecord;
    // The dialog starts as a series of numbered files. A stack left in the record would make
    // ValidateImageSeries pass without looking at any file name.
    r.seriesInOneFile = false;
    r.imageStack.reset();
    fBaseName->setText(r.baseName);
    fNumberOfImages->setText(QString::number(r.imageCount));
    fNumberIncrement->setText(QString::number(r.increment));
    if (!r.folderPath.isEmpty())
        fFileName->setText(QFileInfo(r.folderPath).fileName());
    (r.alignmentMethod != 0 ? phase : cross)->setChecked(true);
    fCutoff->setText(QString::number(double(r.phaseCorrelationCutoff), 'g', 2));
    exportShifts->setChecked(r.exportImageShifts);
    integer->setChecked(r.integerPixelShifts);
    // Align stays disabled until a series has passed ValidateImageSeries, either just below for a
    // series already in the record or after a file is chosen.
    fAlign->setEnabled(false);
    fAlign->setText(QStringLiteral("Align"));
    if (r.folderPath.isEmpty()) {
        fCheck->setEnabled(false);
    } else {
        // ValidateImageSeries parses the name in fPath, so the path must be restored from the
        // record before it is called.
        fPath = r.seriesPath;
        if (ValidateImageSeries()) {
            fAlign->setEnabled(true);
            fAlign->setDefault(true);
        }
    }
}

// Called once a chosen series has passed its checks: Align takes the focus and becomes the default
// button, so Return starts the alignment.
void TAlignImageSeriesDialog::OfferAlign()
{
    fAlign->setEnabled(true);
    fAlign->setFocus();
    fAlign->setAutoDefault(true);
    fAlign->setDefault(true);
    fCheck->setEnabled(true);
}

void TAlignImageSeriesDialog::selectAlignmentSeries()
{
    const QString path = AskSeriesFirstFile(
        fRecord->folderPath, QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.dm3 *.dm4 *.raw *.bin *.mrc)"));
    if (path.isEmpty())
        return;
    // The old stack is dropped before the new file is read. Were it kept, a numbered series chosen
    // after a stack would be validated as that stack.
    fRecord->imageStack.reset();
    fRecord->seriesInOneFile = false;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.contains(QStringLiteral("mrc")) || suffix.contains(QStringLiteral("dm3"))
        || suffix.contains(QStringLiteral("dm4")) || suffix.contains(QStringLiteral("mal")))
        selectMRCFile(path);
    else
        selectFirstImage(path);
    // Set here for both readers, because selectMRCFile leaves fPath alone and the validation below
    // reads it.
    fPath = path;
    if (ValidateImageSeries())
        OfferAlign();
}

// Brings the sampling to ångströms. A scale of 0.05 in nanometres is multiplied by 10, so image
// and record both get 0.5; an image already in ångströms only passes its scale on. With another
// unit neither the image nor the record's sampling changes.
void TAlignImageSeriesDialog::Calibrate(TImage& image)
{
    if (image.GetCalibrationUnit() == kUnitAngstrom) {
        fRecord->sampling = image.XScale();
    } else if (image.GetCalibrationUnit() == kUnitNanometre) {
        image.SetScale(image.XScale() * 10.0f, image.YScale() * 10.0f);
        image.SetCalibrationUnit(kUnitAngstrom);
        image.UpdateUnitStrings();
        fRecord->sampling = image.XScale();
    }
}

// Opens the first file only to learn its format and size; the pixels are released again and the
// series is read later by the command. The sequence number is not extracted here but in
// ValidateImageSeries.
void TAlignImageSeriesDialog::selectFirstImage(QString path)
{
    using namespace align_series_dialog;
    fPath = path;
    fRecord->seriesPath = path;
    TImage* image = nullptr;
    // A reader that throws is treated like one that returns null: the record's folder, base name,
    // format and size keep their former values.
    try {
        image = OpenImageFile(path);
    } catch (...) {
        image = nullptr;
    }
    const QFileInfo info(path);
    if (image) {
        fRecord->folderPath = info.absolutePath();
        const QString name = Latin1Field(info.fileName(), 255);
        // This is only a warning. What stops a name without a number is ParseSeriesFileName,
        // called from ValidateImageSeries.
        if (!std::any_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); }))
            ShowAlert("File name does not contain a sequence number");
        fRecord->baseName = Latin1Field(StackSeriesBaseName(info.completeBaseName(), info.suffix()), 255);
        fRecord->fileFormat = image->FileKind();
        fRecord->imageWidth = image->Width();
        fRecord->imageHeight = image->Height();
        TakeRawImportSettings(*fRecord);
        // The image is gone after this call, so everything needed from it has to be copied into
        // the record above.
        DeleteOpenedImage(image);
        fBaseName->setText(fRecord->baseName);
    }
    fCheck->setEnabled(true);
    fFileName->setText(info.fileName());
}

// Reads a file that may hold the whole series. If it yields a stack, the record takes the stack
// and the count comes from it; if it holds a single image, the file counts as the first of a
// numbered series, as in selectFirstImage.
void TAlignImageSeriesDialog::selectMRCFile(QString path)
{
    using namespace align_series_dialog;
    fRecord->seriesPath = path;
    fRecord->seriesInOneFile = false;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const char* kind = suffix.contains(QStringLiteral("dm3"))   ? "DM3"
                       : suffix.contains(QStringLiteral("dm4")) ? "DM4"
                       : suffix.contains(QStringLiteral("mrc")) ? "MRC"
                                                                : nullptr;
    if (!kind)
        return;
    AppendLineToLog(QStringLiteral("Reading in %1 file...").arg(QLatin1String(kind)));
    TImage* opened = nullptr;
    TImageStack* stack = nullptr;
    try {
        // An MRC file is the series whole: read as a stack, never offered
        // as a volume.
        if (std::string_view(kind) == "MRC") {
            stack = OpenMRCFileAsStack(path);
            opened = stack ? stack->GetImage(0) : nullptr;
        } else {
            opened = OpenImageFile(path);
        }
    } catch (...) {
        opened = nullptr;
    }
    AppendLineToLog("Finished");
    if (!opened) {
        // For DM3 and DM4 files the stack pointer is still null here, and deleting null does
        // nothing.
        delete stack;
        return;
    }
    fRecord->folderPath = info.absolutePath();
    if (!stack && opened->GetType() == TStackImage::kStackImageKind)
        stack = opened->GetOwningStack();
    // Calibration works on a copy, so the first frame inside the stack keeps its own scale and
    // unit. The copy also outlives the opened image, which the single-image branch releases before
    // width and height are read.
    std::unique_ptr<TImage> copy(new TImage(stack ? *stack->GetImage(0) : *opened));
    if (stack) {
        // The record keeps the stack (and with it the opened image).
        fRecord->imageStack.reset(stack);
        // From here on the record owns the stack; the local pointer is only borrowed for the count
        // and the tests below.
        fRecord->seriesInOneFile = true;
        Calibrate(*copy);
        fRecord->increment = 1;
        fRecord->imageCount = stack->GetCount();
        fNumberOfImages->setText(QString::number(fRecord->imageCount));
        fNumberIncrement->setText(QStringLiteral("1"));
        // Count and increment follow from the file, so the user may not edit them while a stack is
        // loaded.
        fNumberOfImages->setEnabled(false);
        fNumberIncrement->setEnabled(false);
        // The full name without its suffix is kept. StackSeriesBaseName is not applied as it is in
        // the other branch, since the frames are not found by numbered file names.
        fRecord->baseName = Latin1Field(info.completeBaseName(), 255);
    } else {
        // The opened image must not be used after this line; the copy stands in for it.
        DeleteOpenedImage(opened);
        Calibrate(*copy);
        fRecord->fileFormat = std::string_view(kind) == "DM3" ? 2 : std::string_view(kind) == "DM4" ? 3 : 5;
        fRecord->baseName = Latin1Field(StackSeriesBaseName(info.completeBaseName(), info.suffix()), 255);
        // The fields may still be locked from a stack chosen earlier, and a numbered series needs
        // them editable.
        fNumberOfImages->setEnabled(true);
        fNumberIncrement->setEnabled(true);
    }
    fRecord->imageWidth = copy->Width();
    fRecord->imageHeight = copy->Height();
    if (stack)
        fRecord->fileFormat = copy->FileKind() ? copy->FileKind() : 5;
    fFileName->setText(info.fileName());
    fBaseName->setText(fRecord->baseName);
    TakeRawImportSettings(*fRecord);
}

// Writes the fields into the record and decides whether the series can be read. It is called when
// the dialog opens with a known folder, after a file is chosen and again by accept(), so it must
// be repeatable. Each refusal shows one alert and returns false, and values written before that
// point stay in the record.
bool TAlignImageSeriesDialog::ValidateImageSeries()
{
    using namespace align_series_dialog;
    TIERecord& r = *fRecord;
    const QString base = Latin1Field(fBaseName->text(), 255);
    // The base name names files in the chosen folder, never elsewhere.
    if (base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')) || base.contains(QStringLiteral(".."))) {
        ShowAlert("The base name must be a file name in the folder of the series");
        return false;
    }
    // The base name goes into the record before the parsing below, which uses it to find where the
    // sequence number begins.
    r.baseName = base;
    const int n = FieldNumber(fNumberOfImages);
    r.increment = FieldNumber(fNumberIncrement);
    // For a stack the real frame count replaces whatever the field says, and no file on disk is
    // looked at.
    if (r.imageStack) {
        r.imageCount = r.imageStack->GetCount();
        r.increment = 1;
        return true;
    }
    r.imageCount = n;
    const QString name = Latin1Field(QFileInfo(fPath).fileName(), 255);
    int first = 0, code = 0;
    QString suffix;
    if (name.isEmpty() || !ParseSeriesFileName(name, r.baseName, first, code, suffix)) {
        ShowAlert(name.isEmpty() ? QStringLiteral("Select the first image of the series first")
                                 : QStringLiteral("No sequence number follows the base name in %1").arg(name));
        return false;
    }
    // CheckStackSeriesFiles gets nothing but the record to describe the series, so first number,
    // digits and suffix must be stored before it is called.
    r.firstNumber = first;
    r.numberDigits = code;
    r.fileExtension = suffix;
    QString message;
    if (!CheckStackSeriesFiles(r, message, "first")) {
        ShowAlert(message);
        return false;
    }
    return true;
}

// The inspection dialog is given the record and not the input fields, so numbers edited since the
// last validation are copied over first. Nothing is validated here.
void TAlignImageSeriesDialog::checkImageSeries()
{
    fRecord->imageCount = align_series_dialog::FieldNumber(fNumberOfImages);
    fRecord->increment = align_series_dialog::FieldNumber(fNumberIncrement);
    TImageSeriesInspectionDialog inspection(fRecord, this);
    RunModalDialog(&inspection);
}

void TAlignImageSeriesDialog::accept()
{
    // The fields can be edited after Align was enabled, so the earlier check is not relied on. On
    // failure the dialog stays open for a correction.
    if (!ValidateImageSeries())
        return;
    TIERecord& r = *fRecord;
    r.seriesPath = fPath;
    r.folderPath = QFileInfo(fPath).absolutePath();
    // 0 stands for cross correlation and 1 for phase correlation, matching the constructor, which
    // checks the phase button for any nonzero method. The two buttons share a parent and exclude
    // each other, so testing one is enough.
    r.alignmentMethod = findChild<QRadioButton*>(QStringLiteral("alignCrossCorrelation"))->isChecked() ? 0 : 1;
    // Text that is not a number gives a cut-off of 0, as toFloat returns 0 on failure.
    r.phaseCorrelationCutoff = fCutoff->text().toFloat();
    r.exportImageShifts = findChild<QCheckBox*>(QStringLiteral("exportImageShifts"))->isChecked();
    r.integerPixelShifts = findChild<QCheckBox*>(QStringLiteral("integerPixelShifts"))->isChecked();
    // With a stack, ValidateImageSeries has already stored the true count and an increment of 1.
    // Reading the field instead would limit the count to kMaxFocalSeriesImages.
    if (!r.imageStack) {
        r.imageCount = align_series_dialog::FieldNumber(fNumberOfImages);
        r.increment = align_series_dialog::FieldNumber(fNumberIncrement);
    }
    fValidated = true;
    QDialog::accept();
}

bool RunAlignImageSeriesDialog(TIERecord& record, QWidget* parent)
{
    // The dialog edits the caller's record in place, and its constructor already clears the stack.
    // A cancelled dialog can therefore leave the record changed, so it should be used only when
    // this returns true.
    TAlignImageSeriesDialog dialog(&record, parent);
    // Only a series that passed Align's checks is read.
    return RunModalDialog(&dialog) == QDialog::Accepted && dialog.Validated();
}
