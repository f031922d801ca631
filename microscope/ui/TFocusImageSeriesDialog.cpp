/*
 * Lets the user pick a focal series and the values for a focus search, then hands both to the
 * caller's record. The series can be numbered files, one multi-image file, a MAL input file or a
 * stack already on screen. Each picker fills the working copy fWork and marks it ready, and
 * ShowImageAt previews images from it through ReadSeriesImage. Edited fields reach fWork in
 * accept, which validates them, has VerifyInput check the files, and only then overwrites the
 * caller's record. Until that point a cancelled or refused dialog leaves the record as it was.
 */
#include "microscope/ui/TFocusImageSeriesDialog.h"

#include "core/Alerts.h"
#include "core/Questions.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/WidgetText.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "image/PixelDataType.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "fileformats/dm/TDMFile.h"
#include "fileformats/mrc/TMRCFile.h"
#include "fileformats/ser/TSERFile.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "microscope/MALInputFile.h"
#include "fileformats/open/RawImport.h"
#include "microscope/SeriesNaming.h"
#include "microscope/ui/TFocusSearchDialog.h"
#include "stack/TImageStack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

// Returns image k of the series, counted from 0, as an object the caller owns, or null with error
// filled in. An in-memory stack is tried first, then a raw read with the stored layout, then the
// general file opener.
std::unique_ptr<TImage> ReadSeriesImage(const TFocusSearchRecord& record, int k, QString& error)
{
    // A loaded stack wins over any path, so for a stack the file names in the record are never
    // looked at here.
    if (record.imageStack) {
        TImage* image = record.imageStack->GetImage(k);
        if (!image) {
            error = QStringLiteral("The stack has no image %1.").arg(k + 1);
            return nullptr;
        }
        // The stack keeps its own image, and the caller gets a copy it can alter or destroy
        // without touching the series.
        return std::make_unique<TImage>(*image);
    }
    const QString path = SeriesFilePath(record, k);
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("Unable to open the Image File '%1'").arg(SeriesFileName(record, k));
        return nullptr;
    }
    // Kind 0 is read with the size, data type, offset and byte order held in the record, so every
    // file of the series is interpreted alike. Those fields must be set before this call.
    if (record.fileKind == 0) {
        auto image = TImage::FromRawFile(path, record.imageWidth, record.imageHeight,
                                         PixelDataType(record.rawDataType), record.rawHeaderOffset,
                                         record.rawSwapBytes);
        if (!image)
            error = QStringLiteral("Unable to open the Image File '%1'").arg(SeriesFileName(record, k));
        return image;
    }
    TImage* opened = OpenImageFile(path);
    if (!opened) {
        error = QStringLiteral("Unable to open the Image File '%1'").arg(SeriesFileName(record, k));
        return nullptr;
    }
    // The opened image has to go back through DeleteOpenedImage, so a copy is made first and that
    // is what the caller receives.
    auto copy = std::make_unique<TImage>(*opened);
    DeleteOpenedImage(opened);
    return copy;
}

namespace focus_series_dialog {
// The object name lets code find the field with findChild, so renaming one can break a lookup
// elsewhere.
QLineEdit* Field(const char* name, const QString& text, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
QString G(double v, int digits) { return QString::number(v, 'g', digits); }
} // namespace focus_series_dialog

// fWork starts as a copy of the caller's record and every widget is filled from that copy. The
// record pointer is kept for accept, so the record must outlive the dialog.
TFocusImageSeriesDialog::TFocusImageSeriesDialog(TFocusSearchRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record), fWork(*record)
{
    using focus_series_dialog::Field;
    setWindowTitle(QStringLiteral("Find Focus From Image Series"));
    const TFocusSearchRecord& r = fWork;
    auto* top = new QHBoxLayout(this);
    fPreview = new TImageWidget(this);
    fPreview->setObjectName(QStringLiteral("imageDisplay"));
    fPreview->setFixedSize(640, 640);
    top->addWidget(fPreview, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    top->addLayout(right);

    auto* series = new QGroupBox(QStringLiteral("Image Series"), this);
    auto* sf = new QFormLayout(series);
    auto* select = new QPushButton(QStringLiteral("Select Starting Image"), series);
    select->setObjectName(QStringLiteral("selectImage"));
    sf->addRow(QStringLiteral("use Image File"), select);
    fStacks = new QComboBox(series);
    fStacks->setObjectName(QStringLiteral("selectDisplayedImageStack"));
    fStacks->addItem(QStringLiteral("- - - -"));
    fStacks->setEnabled(false);
    // Offers only windows whose image belongs to a stack or is a section of a volume. The combo
    // box stays disabled when there are none.
    for (TImageWindow* window : ImageWindowList()) {
        TImage* shown = window ? window->Image() : nullptr;
        if (!shown)
            continue;
        const bool stack = shown->GetType() == TStackImage::kStackImageKind && shown->GetOwningStack();
        const auto* section = dynamic_cast<const TSectionImage*>(shown);
        if (!stack && !(section && section->GetVolume()))
            continue;
        // This list runs parallel to the combo box but lacks its "- - - -" entry, so combo index i
        // belongs to list entry i - 1. The two appends must stay together. QPointer turns null if
        // the window is destroyed while the dialog is open.
        fStackWindows << QPointer<TImageWindow>(window);
        fStacks->addItem(window->windowTitle());
        fStacks->setEnabled(true);
    }
    sf->addRow(QStringLiteral("use displayed Image Stack"), fStacks);
    fFileName = new QLabel(QFileInfo(r.imagePath).fileName(), series);
    fFileName->setObjectName(QStringLiteral("selectedImageName"));
    sf->addRow(QStringLiteral("File Name"), fFileName);
    fBaseName = Field("imageBaseName", r.baseName, series);
    sf->addRow(QStringLiteral("Base Name"), fBaseName);
    fCount = Field("numRecordedImages", QString::number(r.numRecordedImages), series);
    sf->addRow(QStringLiteral("# images"), fCount);
    fIncrement = Field("imageNumberIncrement", QString::number(r.imageNumberIncrement), series);
    sf->addRow(QStringLiteral("image number increment"), fIncrement);
    auto* browse = new QHBoxLayout;
    fPrevious = new QPushButton(QStringLiteral("<"), series);
    fPrevious->setObjectName(QStringLiteral("previousImage"));
    fNumber = Field("currentImageNumber", QStringLiteral("1"), series);
    // The number is display only; ShowImageAt writes it and the two arrow buttons move it.
    fNumber->setEnabled(false);
    fNext = new QPushButton(QStringLiteral(">"), series);
    fNext->setObjectName(QStringLiteral("nextImage"));
    browse->addWidget(fPrevious);
    browse->addWidget(fNumber);
    browse->addWidget(fNext);
    sf->addRow(QStringLiteral("#"), browse);
    right->addWidget(series);

    auto* micro = new QGroupBox(QStringLiteral("Microscope Parameters"), this);
    auto* mf = new QFormLayout(micro);
    // Fixed decimals are used for the initial text, so a calibration of 0.12346 appears as 0.1235.
    // ShowRecordValues later rewrites these fields with significant digits instead.
    fVoltage = Field("voltage", QString::asprintf("%.0f", double(r.voltage)), micro);
    fCs = Field("cs", QString::asprintf("%.2f", double(r.cs)), micro);
    fDelta = Field("delta", QString::asprintf("%.0f", double(r.delta)), micro);
    fDivergence = Field("divergence", QString::asprintf("%.2f", double(r.divergence)), micro);
    fCalibration = Field("calibration", QString::asprintf("%.4f", double(r.calibration)), micro);
    mf->addRow(QStringLiteral("Accelerating Voltage [kV]"), fVoltage);
    mf->addRow(QStringLiteral("Spherical Aberration Coefficient [mm]"), fCs);
    mf->addRow(QStringLiteral("Spread of Focus (Chromatic aberr.) [\u00c5]"), fDelta);
    mf->addRow(QStringLiteral("Electron beam convergence angle [mrad]"), fDivergence);
    mf->addRow(QStringLiteral("Image Scale [\u00c5/pixel]"), fCalibration);
    right->addWidget(micro);

    auto* peaks = new QGroupBox(QStringLiteral("Peak Finding Criteria"), this);
    auto* pf = new QFormLayout(peaks);
    fCenterOfMass = new QCheckBox(QStringLiteral("Use center of mass refinement"), peaks);
    fCenterOfMass->setObjectName(QStringLiteral("useCenterOfMass"));
    fCenterOfMass->setChecked(r.useCenterOfMass);
    fRemoveInner = new QCheckBox(QStringLiteral("Always exclude inner peak ( ring )"), peaks);
    fRemoveInner->setObjectName(QStringLiteral("removeInnerPeak"));
    fRemoveInner->setChecked(r.removeInnerPeak);
    fExclusion = Field("exclusionRadius", QString::asprintf("%.3f", double(r.exclusionRadius)), peaks);
    fCenterRadius = Field("centerOfMassRadius", QString::asprintf("%.3f", double(r.centerOfMassRadius)), peaks);
    fMaxRings = Field("numMaxRingsToUse", QString::number(r.numMaxRingsToUse), peaks);
    pf->addRow(fCenterOfMass);
    pf->addRow(fRemoveInner);
    pf->addRow(QStringLiteral("Minimum distance between peaks [\u00c5-1]"), fExclusion);
    pf->addRow(QStringLiteral("Center of mass radius  [\u00c5-1]"), fCenterRadius);
    AddMaxRingsRow(pf, fMaxRings);
    right->addWidget(peaks);

    fUseFocus = new QGroupBox(QStringLiteral("Use \"known\" starting Focus"), this);
    fUseFocus->setObjectName(QStringLiteral("useSuggestedFocusValues"));
    // A checkable group box disables its contents while unchecked, so the focus fields follow the
    // check mark without extra code.
    fUseFocus->setCheckable(true);
    fUseFocus->setChecked(r.useFocusRange);
    auto* ff = new QFormLayout(fUseFocus);
    fFocusStart = Field("focusStart", QString::asprintf("%.1f", double(r.focusStart)), fUseFocus);
    fVariance = Field("focusVariance", QString::asprintf("%.1f", double(r.focusVariance)), fUseFocus);
    fFocusStep = Field("focusStep", QString::asprintf("%.1f", double(r.focusStep)), fUseFocus);
    ff->addRow(QStringLiteral("Starting Focus [ \u00c5 ]"), fFocusStart);
    ff->addRow(QStringLiteral("+/-"), fVariance);
    ff->addRow(QStringLiteral("Expected Focus Step in Series[ \u00c5 ]"), fFocusStep);
    right->addWidget(fUseFocus);

    fProblem = new QLabel(this);
    fProblem->setObjectName(QStringLiteral("problem"));
    fProblem->setWordWrap(true);
    fProblem->setStyleSheet(QStringLiteral("color: #a00000"));
    right->addWidget(fProblem);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    // The standard Ok button is kept and only relabelled, so it still emits accepted and runs
    // accept below.
    fFind = box->button(QDialogButtonBox::Ok);
    fFind->setText(QStringLiteral("Find Foci"));
    right->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TFocusImageSeriesDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(select, &QPushButton::clicked, this, &TFocusImageSeriesDialog::selectImageSeries);
    connect(fNext, &QPushButton::clicked, this, &TFocusImageSeriesDialog::next);
    connect(fPrevious, &QPushButton::clicked, this, &TFocusImageSeriesDialog::previous);
    // activated fires only when the user chooses an entry. With currentIndexChanged, the
    // setCurrentIndex(0) in selectImageSeries would run selectImageStack and wipe the base name
    // and path.
    connect(fStacks, &QComboBox::activated, this, &TFocusImageSeriesDialog::selectImageStack);
    SetPointSize(this, 8);
    SetPointSize(fFileName, 11);
    SetPointSize(fBaseName, 11);
    RefreshFindButton();
    ResizeToForm(this, QSize(1019, 706));
}

TFocusImageSeriesDialog::~TFocusImageSeriesDialog() = default;

QString TFocusImageSeriesDialog::Problem() const { return fProblem->text(); }

// Shows the message twice: the label keeps it readable, and Problem() returns it, after the alert
// has been closed. accept writes to the label directly where no alert is wanted.
void TFocusImageSeriesDialog::Say(const QString& text)
{
    fProblem->setText(text);
    ShowAlert(text);
}

// Must be called after a picker has changed seriesReady, since nothing updates the button by
// itself.
void TFocusImageSeriesDialog::RefreshFindButton()
{
    fFind->setEnabled(fWork.seriesReady);
    fFind->setDefault(fWork.seriesReady);
}

// Copies from fWork to the fields, the opposite direction to accept. It overwrites text the user
// has typed in them, so it is called only after a MAL file has supplied new values.
void TFocusImageSeriesDialog::ShowRecordValues()
{
    using focus_series_dialog::G;
    fCalibration->setText(G(fWork.calibration, 4));
    fVoltage->setText(G(fWork.voltage, 6));
    fCs->setText(G(fWork.cs, 6));
    fDivergence->setText(G(fWork.divergence, 6));
    fDelta->setText(G(fWork.delta, 6));
    fFocusStart->setText(G(fWork.focusStart, 6));
    fFocusStep->setText(G(fWork.focusStep, 6));
    fCount->setText(QString::number(fWork.numRecordedImages));
    fBaseName->setText(fWork.baseName);
}

void TFocusImageSeriesDialog::selectImageSeries()
{
    // Starts in the folder of the current series, or in the last used image folder when no series
    // has been chosen yet.
    const QString start = fWork.seriesFolder.isEmpty()
                              ? QSettings().value(QStringLiteral("images/opendirectory")).toString()
                              : fWork.seriesFolder;
    QFileDialog dialog(nullptr, QStringLiteral("Open Image Series File"), start,
                       QStringLiteral("Image Files (*.dat *.ebn *.tif *.mrc *.dm3 *.dm4 *.raw *.mal)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling leaves the series, the preview and the stack choice untouched.
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front();
    // A file replaces any displayed stack as the source, so the combo box goes back to its "- - -
    // -" entry. This does not trigger selectImageStack.
    fStacks->setCurrentIndex(0);
    QSettings().setValue(QStringLiteral("images/opendirectory"), QFileInfo(path).absolutePath());
    const QString suffix = QFileInfo(path).suffix();
    // The suffix decides how the file is read: container formats that can hold several images go
    // to selectMultiImageFile, a MAL file supplies parameters plus a first image, and anything
    // else counts as the first file of a numbered series.
    const bool multi = suffix.contains(QStringLiteral("mrc"), Qt::CaseInsensitive) ||
                       suffix.contains(QStringLiteral("dm3"), Qt::CaseInsensitive) ||
                       suffix.contains(QStringLiteral("dm4"), Qt::CaseInsensitive) ||
                       suffix.contains(QStringLiteral("ser"), Qt::CaseInsensitive);
    if (multi) {
        selectMultiImageFile(path);
    } else if (suffix.contains(QStringLiteral("mal"), Qt::CaseInsensitive)) {
        selectMALInputFile(path);
        // Comes after selectMALInputFile, which enables the field, so the field ends up disabled.
        // VerifyInput then keeps the base name held in fWork instead of reading the text.
        fBaseName->setEnabled(false);
    } else if (!selectFirstImage(path)) {
        return;
    } else {
        fBaseName->setEnabled(false);
    }
    fFileName->setText(QFileInfo(fWork.imagePath).fileName());
    // The new series starts at its first image even when that one cannot be shown.
    fPosition = 0;
    fNumber->setText(QStringLiteral("1"));
    // Called without browsing, so a first image that cannot be read raises no second alert.
    ShowImageAt(0);
    RefreshFindButton();
    if (fWork.seriesReady) {
        fFind->setAutoDefault(true);
        fFind->setFocus();
    }
}

// Takes path as the first file of a numbered series and fills in folder, base name, image size,
// raw layout and number pattern. Returns false if the file cannot be opened or its name yields no
// number pattern, and the user is told about the latter here.
bool TFocusImageSeriesDialog::selectFirstImage(const QString& path)
{
    fWork.imageStack.reset();
    fWork.multiImageSource = false;
    fWork.imagePath = path;
    const QFileInfo info(path);
    TImage* opened = OpenImageFile(path);
    if (!opened)
        return false;
    fWork.seriesFolder = info.absolutePath();
    const QString name = info.fileName();
    // Only a warning. The name is tested properly by ParseSeriesNumberPattern further down, which
    // also needs the base name.
    if (!name.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        Say(QStringLiteral("File name does not contain a sequence number"));
    fWork.baseName = SeriesBaseName(name);
    if (name.contains(QStringLiteral(".dat"))) {
        const QString mal = MALCompanionName(fWork.baseName);
        const QString malPath = fWork.seriesFolder + QLatin1Char('/') + mal;
        if (!mal.isEmpty() && QFileInfo(malPath).isReadable()
            && AskOkCancelQuestion(QStringLiteral("Do you want to use existing MAL file ?"), QString(), false)) {
            // The MAL file is read into a scratch copy because it may name a different first image
            // or layout. Reading into fWork would replace the series the user has just picked.
            TFocusSearchRecord fromMal = fWork;
            TMALInput input;
            QString error;
            const bool read = ReadMALInputFile(malPath, fromMal, input, error);
            AdoptMALRawLayout(input, fromMal);
            // Only the numbers are wanted: they count even when the MAL
            // file's own first image is missing or its layout unusable.
            if (read || !input.firstImagePath.isEmpty()) {
                // Only the values the MAL file carries; the chosen file stays the series.
                fWork.calibration = fromMal.calibration;
                fWork.voltage = fromMal.voltage;
                fWork.cs = fromMal.cs;
                fWork.divergence = fromMal.divergence;
                fWork.delta = fromMal.delta;
                fWork.focusStart = fromMal.focusStart;
                fWork.focusStep = fromMal.focusStep;
                fWork.numRecordedImages = fromMal.numRecordedImages;
                ShowRecordValues();
            } else {
                Say(error);
            }
        }
    }
    // Kind and size are taken before the opened image is released on the way out of this block.
    fWork.fileKind = opened->FileKind();
    fWork.imageWidth = opened->Width();
    fWork.imageHeight = opened->Height();
    DeleteOpenedImage(opened);
    // Raw series files are read as the first one was just opened.
    const TRawImportSettings& raw = RawImportDefaults().settings;
    fWork.rawDataType = raw.pixelDataType;
    fWork.rawHeaderOffset = int(raw.byteOffset);
    fWork.rawSwapBytes = raw.swapBytes;
    fBaseName->setText(fWork.baseName);
    fFileName->setText(name);
    fCount->setText(QString::number(fWork.numRecordedImages));
    fWork.seriesReady = true;
    fCount->setEnabled(true);
    TSeriesNumberPattern pattern;
    if (!ParseSeriesNumberPattern(name, fWork.baseName, pattern)) {
        Say(QStringLiteral("No number sequence in the file name: %1").arg(name));
        return false;
    }
    // Stores the numbering in fWork, from which SeriesFilePath builds the name of each further
    // image.
    ApplySeriesNumberPattern(pattern, fWork);
    return true;
}

// Takes both the parameters and the series from a MAL file, reading straight into fWork, unlike
// the companion file in selectFirstImage. If the read fails, the fields show what fWork then
// holds, and the method returns without marking the series ready.
void TFocusImageSeriesDialog::selectMALInputFile(const QString& path)
{
    fWork.imageStack.reset();
    fWork.multiImageSource = false;
    TMALInput input;
    QString error;
    const bool read = ReadMALInputFile(path, fWork, input, error);
    AdoptMALRawLayout(input, fWork);
    if (!read) {
        Say(error);
        ShowRecordValues();
        return;
    }
    fWork.imagePath = input.firstImagePath;
    // The first image may be absent even after a successful read; the size already in fWork then
    // stays.
    if (input.image) {
        fWork.imageWidth = input.image->Width();
        fWork.imageHeight = input.image->Height();
    }
    TSeriesNumberPattern pattern;
    if (ParseSeriesNumberPattern(input.firstImageName, fWork.baseName, pattern))
        ApplySeriesNumberPattern(pattern, fWork);
    ShowRecordValues();
    fBaseName->setEnabled(true);
    fCount->setEnabled(true);
    fWork.seriesReady = true;
}

// Previews the image at a position counted from 0. With browsing set, a failure is reported and a
// loaded image is switched to entire-image survey mode; without it, failure is silent.
void TFocusImageSeriesDialog::ShowImageAt(int position, bool browsing)
{
    QString error;
    std::unique_ptr<TImage> image = ReadSeriesImage(fWork, position, error);
    if (!image) {
        // A newly chosen series has already said what went wrong with it.
        if (!browsing)
            return;
        // For files the message is replaced by a shorter one with the file name. For a stack the
        // text from ReadSeriesImage is kept, as there is no file to name.
        if (!fWork.imageStack)
            error = QStringLiteral("Failed to load %1").arg(SeriesFileName(fWork, position));
        if (!error.isEmpty())
            Say(error);
        return;
    }
    if (browsing)
        image->SetSurveyMode(kEntireImage);
    // The position moves only once the image has been read, so a failed step leaves the preview,
    // the number and the arrows in agreement.
    fPosition = position;
    fPreview->SetImage(image.release(), true);
    fNumber->setText(QString::number(fPosition + 1));
    // With 5 images the positions run from 0 to 4: at 4 the field shows 5 and the forward button
    // is off, at 0 it shows 1 and the back button is off.
    fNext->setEnabled(fPosition < fWork.numRecordedImages - 1);
    fPrevious->setEnabled(fPosition > 0);
}

// Steps forward by the count in fWork, not the text in the count field, which VerifyInput adopts
// only when the dialog is accepted.
void TFocusImageSeriesDialog::next()
{
    if (fWork.numRecordedImages <= 0)
        return;
    // Clamped to the last image: with 5 images at position 4, min(5, 4) gives 4 and the last one
    // is simply shown again.
    const int target = std::min(fPosition + 1, fWork.numRecordedImages - 1);
    // Checked before loading so that a missing file gets a message pointing at the base name. A
    // stack has no files to look for.
    if (!fWork.imageStack && !QFileInfo::exists(SeriesFilePath(fWork, target))) {
        Say(QStringLiteral("The file %1 does not exist! Error in the base name?").arg(SeriesFileName(fWork, target)));
        return;
    }
    ShowImageAt(target, true);
}

void TFocusImageSeriesDialog::previous()
{
    if (fPosition <= 0)
        return;
    const int target = fPosition - 1;
    if (!fWork.imageStack && !QFileInfo::exists(SeriesFilePath(fWork, target))) {
        Say(QStringLiteral("The file %1 does not exist! Error in the base name?").arg(SeriesFileName(fWork, target)));
        return;
    }
    ShowImageAt(target, true);
}

// Final check that the images can be found, run by accept once the numeric fields are stored.
// Returns false after telling the user why. A loaded stack needs no check, a multi-image file is
// loaded again if its stack is gone, and a numbered series is tested on disk.
bool TFocusImageSeriesDialog::VerifyInput()
{
    if (fWork.imageStack)
        return true;
    if (fWork.multiImageSource) {
        // The series run drops its stack; the file is read again.
        fWork.seriesReady = setImageStackFromFile(fWork.imagePath);
        if (!fWork.seriesReady)
            Say(QStringLiteral("Unable to set the ImageStack from the specified File"));
        return fWork.seriesReady;
    }
    bool ok = false;
    const int n = fCount->text().trimmed().toInt(&ok);
    if (!ok || n < 1) {
        Say(QStringLiteral("The number of images \"%1\" is not a positive whole number.").arg(fCount->text()));
        return false;
    }
    // Zero is refused because every image would then get the same number. Negative steps are
    // allowed, for a series numbered downwards.
    const int increment = fIncrement->text().trimmed().toInt(&ok);
    if (!ok || increment == 0) {
        Say(QStringLiteral("The image number increment \"%1\" is not a whole number other than 0.")
                .arg(fIncrement->text()));
        return false;
    }
    // Stored only when both numbers have parsed, so a bad entry in either leaves the old pair in
    // place.
    fWork.numRecordedImages = n;
    fWork.imageNumberIncrement = increment;
    // Only an enabled field is the user's to edit. Otherwise the name worked out when the series
    // was picked stays.
    if (fBaseName->isEnabled())
        fWork.baseName = fBaseName->text();
    const QString name = QFileInfo(fWork.imagePath).fileName();
    TSeriesNumberPattern pattern;
    // Parsed again because an edited base name can change which part of the file name counts as
    // the number.
    if (!ParseSeriesNumberPattern(name, fWork.baseName, pattern)) {
        Say(QStringLiteral("No number sequence in the file name: %1").arg(name));
        return false;
    }
    ApplySeriesNumberPattern(pattern, fWork);
    // Index 1 is the first name that depends on the increment, as index 0 is the chosen file
    // itself. A single image has no such name, hence n > 1.
    if (n > 1 && !QFileInfo::exists(SeriesFilePath(fWork, 1))) {
        Say(QStringLiteral("The first file %1 does not exist! Error in the base name?").arg(SeriesFileName(fWork, 1)));
        return false;
    }
    // Indices start at 0, so for 10 images this looks for index 9. Files between the second and
    // the last are not tested here.
    if (!QFileInfo::exists(SeriesFilePath(fWork, n - 1))) {
        Say(QStringLiteral("The last file %1 does not exist! Error in the number (%2) of images?")
                .arg(SeriesFileName(fWork, n - 1))
                .arg(n));
        return false;
    }
    return true;
}

// Runs when Find Foci is pressed. Each failed check returns without calling the base class, which
// keeps the dialog open with the caller's record unchanged.
void TFocusImageSeriesDialog::accept()
{
    // A reference, not a copy: a stack that VerifyInput loads into fWork is therefore part of what
    // is finally copied to the caller.
    TFocusSearchRecord& r = fWork;
    struct TField {
        QLineEdit* edit;
        float* value;
    };
    // Pairs each field with its target so that one loop reads them all. The loop stops at the
    // first bad entry and puts the cursor there; a new numeric field needs only a row here.
    const TField fields[] = {{fVoltage, &r.voltage},         {fCs, &r.cs},
                             {fDivergence, &r.divergence},   {fDelta, &r.delta},
                             {fCalibration, &r.calibration}, {fFocusStart, &r.focusStart},
                             {fVariance, &r.focusVariance},  {fFocusStep, &r.focusStep},
                             {fExclusion, &r.exclusionRadius}, {fCenterRadius, &r.centerOfMassRadius}};
    for (const TField& f : fields)
        if (!ReadFocusField(f.edit, *f.value)) {
            fProblem->setText(QStringLiteral("\"%1\" is not a number.").arg(f.edit->text()));
            f.edit->setFocus();
            return;
        }
    bool ok = false;
    const int rings = fMaxRings->text().trimmed().toInt(&ok);
    // An unreadable ring count is not an error; the previous value stays.
    if (ok)
        r.numMaxRingsToUse = rings;
    r.useCenterOfMass = fCenterOfMass->isChecked();
    r.removeInnerPeak = fRemoveInner->isChecked();
    r.useFocusRange = fUseFocus->isChecked();
    // The search range reaches twice the variance to either side: a start of -400 with a variance
    // of 100 gives -600 to -200.
    r.maxFocus = r.focusStart + 2 * r.focusVariance;
    r.minFocus = r.focusStart - 2 * r.focusVariance;
    QString error;
    if (!r.seriesReady) {
        fProblem->setText(QStringLiteral("Choose the first image of the series first."));
        return;
    }
    if (!ValidateFocusSearchRecord(r, error)) {
        fProblem->setText(error);
        return;
    }
    // Last because it goes to disk and may read a whole stack, which is pointless while the typed
    // values are still wrong.
    if (!VerifyInput())
        return;
    *fRecord = r;
    QDialog::accept();
}

// Takes the image scale over into fWork and its field. An image in any other unit changes nothing,
// so the calibration already entered stays.
void TFocusImageSeriesDialog::CalibrationFromImage(TImage& image)
{
    // Focus search works in A: an image in nm is recalibrated where it lives.
    if (image.GetCalibrationUnit() == kUnitAngstrom) {
        fWork.calibration = image.XScale();
    } else if (image.GetCalibrationUnit() == kUnitNanometre) {
        // 0.02 nm per pixel becomes 0.2 A per pixel. Scale and unit must change together: the
        // image then reports angstroms, so choosing it again does not multiply by 10 a second
        // time.
        image.SetScale(10.0f * image.XScale(), 10.0f * image.YScale());
        image.SetCalibrationUnit(kUnitAngstrom);
        image.UpdateUnitStrings();
        fWork.calibration = image.XScale();
    } else {
        return;
    }
    fCalibration->setText(focus_series_dialog::G(fWork.calibration, 4));
}

// Sets the series up as images addressed by their index in a stack, with neutral file numbering.
// fWork.imageStack must be assigned before the call, because the count comes from it. baseText is
// only a caption, so its field is disabled and fWork.baseName is left alone.
void TFocusImageSeriesDialog::ShowMultiImageSeries(const QString& shownName, const QString& baseText)
{
    using focus_series_dialog::G;
    fWork.multiImageSource = true;
    fWork.firstNumber = 0;
    fWork.imageNumberIncrement = 1;
    fWork.numberFormat = 0;
    fWork.numberWidth = 0;
    fWork.numRecordedImages = fWork.imageStack ? fWork.imageStack->GetCount() : 0;
    fCount->setText(QString::number(fWork.numRecordedImages));
    fIncrement->setText(QStringLiteral("1"));
    fFileName->setText(shownName);
    fFocusStart->setText(G(fWork.focusStart, 6));
    fFocusStep->setText(G(fWork.focusStep, 6));
    fBaseName->setText(baseText);
    fBaseName->setEnabled(false);
    fWork.seriesReady = true;
}

// Reads a container file and decides from its content what the series is: a stack if the reader
// found one, otherwise the first file of a numbered series.
void TFocusImageSeriesDialog::selectMultiImageFile(const QString& path)
{
    fWork.imagePath = path;
    const QFileInfo info(path);
    const QString ext = info.suffix();
    std::unique_ptr<TImageFileReaderObject> reader;
    int kind = 0;
    const auto has = [&ext](const char* e) { return ext.contains(QLatin1String(e), Qt::CaseInsensitive); };
    if (has("dm3")) {
        AppendToLog(QStringLiteral("Reading in DM3 file...\n"));
        reader = std::make_unique<TDM3File>(path);
        kind = 2;
    } else if (has("dm4")) {
        AppendToLog(QStringLiteral("Reading in DM4 file...\n"));
        reader = std::make_unique<TDM4File>(path);
        kind = 3;
    } else if (has("mrc")) {
        AppendToLog(QStringLiteral("Reading in MRC file...\n"));
        reader = std::make_unique<TMRCFile>(path);
        kind = 5;
    } else {
        // Reached for ser files only, since selectImageSeries sends just the four container
        // suffixes here.
        AppendToLog(QStringLiteral("Reading in SER file...\n"));
        reader = std::make_unique<TSERFile>(path);
        kind = 7;
    }
    AppendToLog(QStringLiteral("Finished\n"));
    if (!reader->Image()) {
        // The reader has said why; the series chosen before stays.
        Say(QStringLiteral("Unable to read an image from %1").arg(info.fileName()));
        return;
    }
    TImage& image = *reader->Image();
    image.SetFileKind(kind);
    fWork.seriesFolder = info.absolutePath();
    fWork.suffix = ext;
    // Everything before the first dot: "a.b.mrc" gives "a".
    fWork.baseName = info.fileName().section(QLatin1Char('.'), 0, 0);
    fWork.imageWidth = image.Width();
    fWork.imageHeight = image.Height();
    fWork.fileKind = kind;
    CalibrationFromImage(image);
    if (reader->Stack()) {
        // TakeStack moves the stack out of the reader, which is destroyed at the end of this
        // method. It has to come before ShowMultiImageSeries, which counts the images.
        fWork.imageStack.reset(reader->TakeStack());
        ShowMultiImageSeries(info.fileName(), QStringLiteral("----  Multi Image ---"));
    } else {
        // One image: a numbered series whose first file this is.
        fWork.imageStack.reset();
        // Clearing the flag makes VerifyInput check for numbered files instead of reloading this
        // file as a stack.
        fWork.multiImageSource = false;
        fWork.baseName = SeriesBaseName(info.fileName());
        fFileName->setText(info.fileName());
        fBaseName->setText(fWork.baseName);
        fCount->setText(QString::number(fWork.numRecordedImages));
        fCount->setEnabled(true);
        fWork.seriesReady = true;
    }
    // The kind set above is never 0, so ReadSeriesImage does not use these raw settings for this
    // series.
    fWork.rawDataType = 7;
    fWork.rawHeaderOffset = 0;
    fWork.rawSwapBytes = false;
}

// Loads the stack of a multi-image file again when fWork no longer holds one. Returns true at once
// if there is nothing to load, and false for an unknown suffix or a file in which the reader finds
// no stack.
bool TFocusImageSeriesDialog::setImageStackFromFile(const QString& path)
{
    if (!fWork.multiImageSource || fWork.imageStack)
        return true;
    fWork.imagePath = path;
    const QString ext = QFileInfo(path).suffix();
    const auto has = [&ext](const char* e) { return ext.contains(QLatin1String(e), Qt::CaseInsensitive); };
    std::unique_ptr<TImageFileReaderObject> reader;
    if (has("mrc")) {
        AppendToLog(QStringLiteral("Reading in MRC file...\n"));
        reader = std::make_unique<TMRCFile>(path);
    } else if (has("dm3")) {
        AppendToLog(QStringLiteral("Reading in the multi-image DM3 file...\n"));
        reader = std::make_unique<TDM3File>(path);
    } else if (has("dm4")) {
        AppendToLog(QStringLiteral("Reading in the multi-image DM4 file...\n"));
        reader = std::make_unique<TDM4File>(path);
    } else if (has("ser")) {
        AppendToLog(QStringLiteral("Reading in the multi-image SER file...\n"));
        reader = std::make_unique<TSERFile>(path);
    } else {
        return false;
    }
    if (reader->Stack())
        fWork.imageStack.reset(reader->TakeStack());
    AppendToLog(QStringLiteral("Finished\n"));
    return fWork.imageStack != nullptr;
}

// Makes a stack shown in another window the source of the series. The first entry means none: it
// clears the names and disables Find Foci.
void TFocusImageSeriesDialog::selectImageStack(int index)
{
    if (index <= 0) {
        fWork.baseName.clear();
        fWork.imagePath.clear();
        fBaseName->clear();
        fFileName->setText(QStringLiteral("-"));
        fFind->setEnabled(false);
        fFind->setDefault(fWork.seriesReady);
        fFind->setAutoDefault(fWork.seriesReady);
        // With the Find button disabled, Cancel takes over as default and gets the focus, so Enter
        // still has a button to act on.
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) {
                cancel->setDefault(true);
                cancel->setAutoDefault(true);
                cancel->setFocus();
            }
        return;
    }
    // Index 0 is the "- - - -" entry, so combo index 3 is window 2 in the list. The pointer is
    // null if that window has been closed since the dialog opened.
    TImageWindow* window = index - 1 < fStackWindows.size() ? fStackWindows[index - 1].data() : nullptr;
    TImage* image = window ? window->Image() : nullptr;
    if (!image) {
        Say(QStringLiteral("The window of that stack has been closed."));
        return;
    }
    std::shared_ptr<TImageStack> stack;
    QString name, path;
    // Tested again although the constructor did so, because the window may be showing another
    // image by now.
    if (image->GetType() == TStackImage::kStackImageKind && image->GetOwningStack()) {
        const TImageStack* source = image->GetOwningStack();
        stack = std::make_shared<TImageStack>(source, static_cast<const TIntBox*>(nullptr));
        name = source->GetName();
        path = source->GetFilePath();
    } else if (auto* section = dynamic_cast<TSectionImage*>(image); section && section->GetVolume()) {
        stack = std::make_shared<TImageStack>(section->GetVolume());
        name = section->GetVolume()->GetName();
        path = section->GetVolume()->GetFilePath();
    }
    // All refusals come before fWork is touched, so the series chosen earlier survives them.
    if (!stack || stack->GetCount() < 1) {
        Say(QStringLiteral("The window shows no image stack."));
        return;
    }
    fWork.imageStack = stack;
    fWork.baseName = name.section(QLatin1Char('.'), 0, 0);
    // A stack without a file path is labelled by its name. That is enough, as VerifyInput accepts
    // a loaded stack without looking for a file.
    fWork.imagePath = path.isEmpty() ? name : path;
    CalibrationFromImage(*image);
    fWork.suffix = QStringLiteral(".mrc");
    // Must follow the assignment of imageStack, from which it takes the image count. It also sets
    // seriesReady, which RefreshFindButton reads below.
    ShowMultiImageSeries(name, QStringLiteral("----  Image Stack ---"));
    fWork.fileKind = image->FileKind();
    fWork.imageWidth = image->Width();
    fWork.imageHeight = image->Height();
    fWork.rawDataType = 7;
    fWork.rawHeaderOffset = 0;
    fWork.rawSwapBytes = false;
    // Turns Find Foci back on if the "- - - -" entry had disabled it.
    RefreshFindButton();
    fFind->setFocus();
    ShowImageAt(0);
}
