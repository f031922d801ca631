/*
 * Runs the form with which the user picks a focal series for a Gerchberg-Saxton, Shiske or
 * transport-of-intensity reconstruction. A chosen file is sent by its name to the setup for
 * parameter, multi-image, MAL or numbered image files, while a stack shown in a window is copied.
 * These paths fill the working record fWork, show it in the form and set seriesReady, from which
 * EnableRun sets the buttons. Verification then reads the typed numbers back and checks the series
 * before customisation. The caller's record changes when fWork is committed. Widgets are found by
 * object name, so that different forms can share this code.
 */
#include "reconstruction/ui/TFocalSeriesRunDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <algorithm>
#include <limits>
#include <utility>
#include <cmath>

#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "fileformats/dm/TDMFile.h"
#include "fileformats/mrc/TMRCFile.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/open/TImageFileReaderObject.h"
#include "fileformats/ser/TSERFile.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/MALInputFile.h"
#include "microscope/MicroscopeList.h"
#include "microscope/SeriesNaming.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "reconstruction/focalseries/MalFile.h"
#include "reconstruction/focalseries/ReconstructionParameterFile.h"
#include "reconstruction/ui/TCustomizeExitWaveReconstructionDialog.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace focalseriesrundialog {

// Six significant digits: 0.1234567 is shown as "0.123457". Verification reads the focus fields
// back from their text, so the record then holds the rounded value.
QString SeriesNumberText(double v) { return QString::number(v, 'g', 6); }

// The images of an opened stack or volume as a stack of their own copies;
// null for a single image.
std::unique_ptr<TImageStack> CopyStackOf(TImage* image)
{
    // An image without an owning stack falls through to the volume test and then to null. The
    // typed null picks the constructor that takes a box pointer.
    if (auto* s = dynamic_cast<TStackImage*>(image))
        if (TImageStack* stack = s->GetOwningStack())
            return std::make_unique<TImageStack>(stack, static_cast<const TIntBox*>(nullptr));
    if (auto* section = dynamic_cast<TSectionImage*>(image))
        if (TImage3D* volume = section->GetVolume())
            return std::make_unique<TImageStack>(volume);
    return nullptr;
}

// The name and the file path of the stack or volume an opened image belongs
// to; the path is the name when the stack was never saved.
std::pair<QString, QString> StackNameAndPath(TImage* image, const QString& fallback)
{
    // The two fallbacks depend on their order: an empty name becomes the fallback first, and an
    // empty path then becomes that name. A nameless, unsaved stack in a window titled "Series 1"
    // therefore gives "Series 1" twice.
    QString name, path;
    if (auto* s = dynamic_cast<TStackImage*>(image)) {
        if (TImageStack* stack = s->GetOwningStack()) {
            name = stack->GetName();
            path = stack->GetFilePath();
        }
    } else if (auto* section = dynamic_cast<TSectionImage*>(image)) {
        if (TImage3D* volume = section->GetVolume()) {
            name = volume->GetName();
            path = volume->GetFilePath();
        }
    }
    if (name.isEmpty())
        name = fallback;
    if (path.isEmpty())
        path = name;
    return {name, path};
}

// The series reader of a multi-image file of the given file kind (2 DM3,
// 3 DM4, 5 MRC, 7 SER); it has read the file (and told the user when it
// could not).
std::unique_ptr<TImageFileReaderObject> MultiImageReader(const QString& path, int kind)
{
    // The caller owns the reader. Another kind gives null, which the callers test before they ask
    // for an image or a stack.
    switch (kind) {
    case 2:
        return std::make_unique<TDM3File>(path);
    case 3:
        return std::make_unique<TDM4File>(path);
    case 5:
        return std::make_unique<TMRCFile>(path);
    case 7:
        return std::make_unique<TSERFile>(path);
    default:
        return nullptr;
    }
}

// Holds an opened image for one scope and hands it to DeleteOpenedImage at the end, whichever
// return is taken. Copying is forbidden because two holders would delete the same image.
struct TOpenedImage {
    TImage* image = nullptr;
    explicit TOpenedImage(TImage* opened) : image(opened) {}
    ~TOpenedImage() { DeleteOpenedImage(image); }
    TOpenedImage(const TOpenedImage&) = delete;
    TOpenedImage& operator=(const TOpenedImage&) = delete;
};

// Counts only the ASCII digits 0 to 9; digits of other scripts, which QChar::isDigit would accept,
// do not make a sequence number here.
bool HasDigit(const QString& name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace focalseriesrundialog

using namespace focalseriesrundialog;

// Edits go to the copy fWork, so the caller's record stays as it was until CommitRecord. The
// form's widgets are not touched yet: FinishConstruction looks them up by name and so has to run
// after the form has been built.
TFocalSeriesRunDialog::TFocalSeriesRunDialog(TIERecord* record, Kind kind, QWidget* parent)
    : QDialog(parent), fTarget(record), fKind(kind)
{
    // Closing this dialog must not end the application, even when no other window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    fWork = *record;
}

TFocalSeriesRunDialog::~TFocalSeriesRunDialog() = default;

// These look-ups search the form by object name and give null when it has no such widget of that
// type. Renaming a widget in a form therefore breaks the link without a compile error.
QLineEdit* TFocalSeriesRunDialog::Field(const char* name) const { return findChild<QLineEdit*>(QLatin1String(name)); }
QCheckBox* TFocalSeriesRunDialog::Check(const char* name) const { return findChild<QCheckBox*>(QLatin1String(name)); }
QGroupBox* TFocalSeriesRunDialog::Group(const char* name) const { return findChild<QGroupBox*>(QLatin1String(name)); }

// Null when the form has no button box or the box has no OK button, hence the tests at the
// callers.
QPushButton* TFocalSeriesRunDialog::OkButton() const
{
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

// A missing field is skipped silently, which lets ShowRecordFields write the same list of values
// to different forms.
void TFocalSeriesRunDialog::SetField(const char* name, const QString& text) const
{
    if (QLineEdit* e = Field(name))
        e->setText(text);
}

void TFocalSeriesRunDialog::SetNumber(const char* name, double value) const { SetField(name, SeriesNumberText(value)); }

// The name may belong to a check box, a checkable group box or a radio button. They are tried in
// this order and the first one found is set, so a form can choose the kind of widget.
void TFocalSeriesRunDialog::SetChecked(const char* name, bool on) const
{
    if (QCheckBox* c = Check(name))
        c->setChecked(on);
    else if (QGroupBox* g = Group(name))
        g->setChecked(on);
    else if (auto* r = findChild<QRadioButton*>(QLatin1String(name)))
        r->setChecked(on);
}

// Parses a field into value and changes value only on success; on failure the user is told and
// false comes back. The text is read in the C locale, so "1.5" is accepted and "1,5" refused
// whatever the system's language.
bool TFocalSeriesRunDialog::ReadNumber(const char* name, const char* label, float& value) const
{
    QLineEdit* e = Field(name);
    if (!e)
        return true; // the form has no such field: the record keeps its value
    bool ok = false;
    const float v = e->text().trimmed().toFloat(&ok);
    // Qt parses "inf" and "nan" as valid numbers, so the finite test is needed besides ok.
    if (!ok || !std::isfinite(v)) {
        ShowAlert(QStringLiteral("Improper Value for %1: \"%2\" is not a number.").arg(QLatin1String(label), e->text()));
        return false;
    }
    value = v;
    return true;
}

// Takes whole numbers from low to high, both included; a missing field leaves value alone and
// counts as success, so the caller must have set value beforehand.
bool TFocalSeriesRunDialog::ReadWhole(const char* name, const char* label, int low, int high, int& value) const
{
    QLineEdit* e = Field(name);
    if (!e)
        return true;
    bool ok = false;
    // Parsed in 64 bits and compared before narrowing: 4294967297 is refused by the range test,
    // whereas a cast to int first could have turned it into 1.
    const qlonglong v = e->text().trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high) {
        ShowAlert(QStringLiteral("Improper Value for %1: it must be a whole number from %2 to %3.")
                      .arg(QLatin1String(label))
                      .arg(low)
                      .arg(high));
        return false;
    }
    value = int(v);
    return true;
}

// Second half of the construction, to be called once the form's widgets exist. It clears the
// series, fills the form from fWork, connects the choices and finally opens the slots through
// fReady.
void TFocalSeriesRunDialog::FinishConstruction(const QString& okText)
{
    // Every opening starts without a series; the count and settings stay.
    const int count = fWork.imageCount;
    fWork.ResetSeries();
    // This form has its per-image arrays from the start, made for the count saved before the
    // reset.
    if (fKind == kTransportOfIntensity) {
        fWork.AllocateImageArrays(count);
        fWork.customFocii = false;
    }
    SetField("baseName", fWork.baseName);
    // No series yet: the Gerchberg-Saxton form shows its "-", the others
    // name no file.
    if (auto* file = findChild<QLabel*>(QStringLiteral("fileName")))
        file->setText(!fWork.seriesPath.isEmpty()          ? QFileInfo(fWork.seriesPath).fileName()
                      : fKind == kGerchbergSaxton ? QStringLiteral("-")
                                                  : QString());
    // Without a series there are no section numbers to show, so their fields and labels are
    // hidden.
    ShowNumbers(false);
    FillStackChoice();
    ShowRecordFields();
    if (QPushButton* ok = OkButton())
        ok->setText(okText);
    EnableRun();
    if (findChild<QComboBox*>(QStringLiteral("selectMicroscope")))
        SetupMicroscopeChoice();
    // Connected after the box is filled, so that adding the entries does not call the slot.
    connect(fStackChoice, &QComboBox::currentIndexChanged, this, &TFocalSeriesRunDialog::selectReconstructionImageStack);
    // Set last: both selection slots return at once while this is false, so nothing done during
    // the setup passes for a choice of the user.
    fReady = true;
}

// Offers the open windows that show a stack image or a volume section. Entry 0 is the placeholder,
// so entry i belongs to fOffered[i - 1]. Call it once per dialog: the box is cleared here but
// fOffered is only appended to, and a second filling would break that pairing.
void TFocalSeriesRunDialog::FillStackChoice()
{
    fStackChoice = findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack"));
    auto* label = findChild<QLabel*>(QStringLiteral("imageStackLabel"));
    fStackChoice->clear();
    fStackChoice->addItem(QStringLiteral("- - - -"));
    // The box and its label stay disabled until a usable window is found in the loop.
    fStackChoice->setEnabled(false);
    if (label)
        label->setEnabled(false);
    for (TImageWindow* window : ImageWindowList()) {
        TImage* image = window ? window->Image() : nullptr;
        if (!image || (image->GetType() != TStackImage::kStackImageKind && image->GetType() != TSectionImage::kSectionKind))
            continue;
        fOffered.append(window);
        fStackChoice->addItem(window->windowTitle());
        fStackChoice->setEnabled(true);
        if (label)
            label->setEnabled(true);
    }
    fStackChoice->update();
}

// Writes fWork to the form, one way; values the form has no widget for are skipped. Typed text
// that has not been read back into fWork is overwritten, so call it after the record is complete.
void TFocalSeriesRunDialog::ShowRecordFields()
{
    const TIERecord& r = fWork;
    SetNumber("sampling", r.sampling);
    SetField("numImages", QString::number(r.imageCount));
    SetField("increment", QString::number(r.increment));
    ShowSeriesFocus();
    ShowMicroscope(r.microscope, true);
    SetChecked("imagesAreSimulated", r.imagesAreSimulated);
    SetChecked("alignImages", r.alignImages);
    // Only the control of the chosen method is switched on. The other is not switched off here,
    // which relies on the two being exclusive, as radio buttons of one group are.
    SetChecked(r.alignmentMethod != 0 ? "alignPhaseCorrelation" : "alignCrossCorrelation", true);
    // Two significant digits: 0.456 is shown as "0.46".
    SetField("phaseCorrelationCutoff", QString::number(r.phaseCorrelationCutoff, 'g', 2));
    SetChecked("wienerFilter", r.wienerFilter);
    SetChecked("lowFrequencyFilter", r.lowFrequencyFilter);
    SetChecked("highFrequencyFilter", r.highFrequencyFilter);
    SetNumber("lowFrequencyFilterValue", r.lowFrequencyFilterValue);
    SetNumber("highFrequencyFilterValue", r.highFrequencyFilterValue);
    SetChecked("postLowFrequencyFilter", r.postLowFrequencyFilter);
    SetNumber("postLowFrequencyFilterValue", r.postLowFrequencyFilterValue);
}

// Shows a microscope in the form's units, mm and mrad, without changing fWork. With recordUnits
// false, a cs3 of 5000000 A becomes 0.5 mm and a divergence of 0.0005 rad becomes 0.5 mrad. A
// wrong flag puts the spherical aberration out by a factor of ten million.
void TFocalSeriesRunDialog::ShowMicroscope(const TMicroscope& m, bool recordUnits)
{
    // The record keeps mm and mrad; a microscope elsewhere A and rad.
    const double cs = recordUnits ? m.cs3 : m.cs3 * 1e-7, cs5 = recordUnits ? m.cs5 : m.cs5 * 1e-7;
    const double divergence = recordUnits ? m.divergence : m.divergence * 1000.0;
    SetNumber("voltage", m.voltage);
    SetNumber("cs", cs);
    SetNumber("cs5", cs5);
    SetNumber("focusSpread", m.focusSpread);
    SetNumber("divergence", divergence);
    SetNumber("aperture", m.objectiveApertureOuter);
}

// The list entries are shown without conversion, unlike the default microscope, which
// ShowMicroscope has to scale. The fields change, fWork.microscope does not.
void TFocalSeriesRunDialog::ShowEntry(const TMicroscopeListEntry& e)
{
    SetNumber("voltage", e.voltage);
    SetNumber("cs", e.cs);
    SetNumber("cs5", e.cs5);
    SetNumber("focusSpread", e.focusSpread);
    SetNumber("divergence", e.divergence);
    SetNumber("aperture", e.aperture);
}

// Shows or hides the first and last section numbers. The record counts sections from 0 and the
// form from 1, so 0 to 19 appears as 1 to 20. Set firstNumber and lastNumber before calling this
// with true.
void TFocalSeriesRunDialog::ShowNumbers(bool stackSeries)
{
    for (const char* name : {"startingNumber", "endingNumber", "startingNumberLabel", "endingNumberLabel"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->setVisible(stackSeries);
    if (stackSeries) {
        SetField("startingNumber", QString::number(fWork.firstNumber + 1));
        SetField("endingNumber", QString::number(fWork.lastNumber + 1));
    }
}

// With per-image values there is no single step, so the field gets "N/A".
// VerifyReconstructionSeries and RecomputeFocusValues compare with this very text to avoid reading
// it as a number; change it in all three places together.
void TFocalSeriesRunDialog::ShowSeriesFocus()
{
    if (fWork.customFocii && !fWork.imageFocus.empty()) {
        SetNumber("startingFocus", fWork.imageFocus.front());
        SetField("focusStep", QStringLiteral("N/A"));
    } else {
        SetNumber("startingFocus", fWork.StartingFocus());
        SetNumber("focusStep", fWork.FocusStep());
    }
}

// Brings the run and customise buttons in line with seriesReady. Nothing calls it when that flag
// changes, so the code that sets up a series has to call it afterwards.
void TFocalSeriesRunDialog::EnableRun()
{
    const bool ready = fWork.seriesReady;
    if (QPushButton* ok = OkButton()) {
        ok->setEnabled(ready);
        ok->setDefault(ready);
        ok->setAutoDefault(ready);
        ok->setFocus(Qt::OtherFocusReason);
    }
    if (auto* customize = findChild<QPushButton*>(QStringLiteral("customizeReconstruction")))
        customize->setEnabled(ready);
}

// ---- choosing the series

void TFocalSeriesRunDialog::selectReconstructionSeries()
{
    // Starts in the folder of the current series and, when there is none, in the folder last used
    // for opening images.
    const QString start = fWork.folderPath.isEmpty()
                              ? QSettings().value(QStringLiteral("images/opendirectory")).toString()
                              : fWork.folderPath;
    const QString filter =
        fKind == kGerchbergSaxton ? QStringLiteral("Image Files (*.dat *.ebn *.tif *.mrc *.dm3 *.dm4 *.raw *txt *.mal)")
        : fKind == kShiske        ? QStringLiteral("Image Files (*.dat *.ebn *.tif *.mrc *.dm3 *.dm4 *.raw *txt)")
                                  : QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.bin *txt)");
    QFileDialog dialog(nullptr, QStringLiteral("Open Reconstruction File"), start, filter);
    dialog.setObjectName(QStringLiteral("openReconstructionFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The flag spans just the modal run and is cleared before the answer is looked at, so that
    // cancelling cannot leave it set.
    gFileDialogOpen = true;
    const int answer = RunModalDialog(&dialog);
    gFileDialogOpen = false;
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty() || dialog.selectedFiles().first().isEmpty())
        return; // the series chosen before stays
    const QString path = dialog.selectedFiles().first();
    // The folder is remembered before the file is read, so it is kept even when the file turns out
    // to be unreadable.
    QSettings().setValue(QStringLiteral("images/opendirectory"), QFileInfo(path).absolutePath());
    SetSeriesFirstFile(path);
}

// Replaces the series by the one starting with this file. The reset comes first, so that nothing
// of the old series survives a failed setup, and the buttons follow last, from the seriesReady the
// setup left.
void TFocalSeriesRunDialog::SetSeriesFirstFile(const QString& path)
{
    fWork.ResetSeries();
    // Its slot clears the stack choice from the form; the reader below fills it anew.
    if (fStackChoice && fStackChoice->currentIndex() != 0)
        fStackChoice->setCurrentIndex(0);
    const QString suffix = QFileInfo(path).suffix();
    // Tests whether the suffix contains the text, ignoring case, so "MRC" and "mrcs" both count as
    // "mrc".
    auto has = [&suffix](const char* s) { return suffix.contains(QLatin1String(s), Qt::CaseInsensitive); };
    QLineEdit* base = Field("baseName");
    // A text file is taken as a parameter file when its path, folder names included, contains
    // "Reconstruction"; other text files go to the image branch. This test stands first because
    // such a file names the series instead of holding images.
    if (path.contains(QStringLiteral("Reconstruction"), Qt::CaseInsensitive) && has("txt")) {
        SetupSeriesFromReconstructionFile(path);
        if (base)
            base->setEnabled(false);
    } else if (has("mrc") || has("dm3") || has("dm4") || has("ser")) {
        // The base name field is not set here, because it depends on the contents: the setup
        // disables it for a file of several images and enables it for one of a numbered series.
        SetupSeriesFromMultiImageFile(path);
    } else if (has("mal")) {
        SetupSeriesFromMalFile(path);
        if (base)
            base->setEnabled(false);
    } else {
        SetupSeriesFromImageFile(path);
        if (base)
            base->setEnabled(true);
    }
    // Shows the series' file, which for a parameter file is the image file it names, not the file
    // that was picked.
    if (auto* file = findChild<QLabel*>(QStringLiteral("fileName")))
        file->setText(QFileInfo(fWork.seriesPath).fileName());
    EnableRun();
    // Reconstruct stays the auto-default button of the transport-of-intensity
    // form, ready or not.
    if (QPushButton* ok = OkButton(); ok && fKind == kTransportOfIntensity)
        ok->setAutoDefault(true);
}

// Takes the sampling in Angstrom from a calibrated image: 0.05 nm becomes 0.5 A. An image in
// nanometres is converted as well, so that its scale and unit still agree and a second call gives
// the same sampling. With other units the record and the field keep their sampling.
void TFocalSeriesRunDialog::ApplyCalibration(TImage& image)
{
    const int unit = image.GetCalibrationUnit();
    if (unit == kUnitAngstrom) {
        fWork.sampling = image.XScale();
    } else if (unit == kUnitNanometre) {
        fWork.sampling = image.XScale() * 10.0f;
        image.SetScale(fWork.sampling, image.YScale() * 10.0f);
        image.SetCalibrationUnit(kUnitAngstrom);
        image.UpdateUnitStrings();
    } else {
        return;
    }
    SetNumber("sampling", fWork.sampling);
}

// The numbers of a MAL file beside a ".dat" series.
void TFocalSeriesRunDialog::ReadCompanionMalFile(const QString& malPath)
{
    // Reads into local objects first, so a MAL file that cannot be used leaves the record as it
    // was. A failure is tolerated once the path of the first image is known.
    TFocusSearchRecord read;
    TMALInput input;
    QString error;
    // Only the numbers are wanted: the MAL file's own first image may be missing.
    if (!ReadMALInputFile(malPath, read, input, error) && input.firstImagePath.isEmpty()) {
        ShowAlert(error);
        return;
    }
    TIERecord& r = fWork;
    r.sampling = read.calibration;
    r.microscope.SetVoltage(read.voltage);
    r.microscope.cs3 = read.cs;
    r.microscope.divergence = read.divergence;
    r.microscope.focusSpread = read.delta;
    // A negative aperture leaves the one in the record.
    if (input.aperture >= 0)
        r.microscope.objectiveApertureOuter = input.aperture;
    // The count is forced into the valid range: 0 recorded images become 1, and too many are cut
    // to the maximum. The arrays below are sized by it.
    r.imageCount = std::clamp(read.numRecordedImages, 1, kMaxFocalSeriesImages);
    // The starting focus is line 17 as written, whichever file was chosen:
    // the reader moved it on to the file its line 19 numbers.
    const float start = read.focusStart - float(double(input.firstNumber) - 1.0) * read.focusStep;
    // Example: if the reader gives a focus of 40 for file number 3 and the step is 10, start is 40
    // - 2 x 10 = 20.
    r.microscope.focus = start;
    r.microscope.focusIncrement = read.focusStep;
    // A MAL file with the alignment off is taken as a simulated series, for which neither
    // alignment nor the focus search is switched on.
    r.imagesAreSimulated = input.alignmentOff;
    r.alignImages = r.searchForOptimumFocii = !input.alignmentOff;
    r.customFocii = false;
    // Allocated before the loop, which overwrites the focus values. They advance one step per
    // image whatever the file increment: from 20 in steps of 10 they are 20, 30, 40.
    r.AllocateImageArrays(r.imageCount);
    for (int i = 0; i < r.imageCount; ++i)
        r.startFocus[std::size_t(i)] = r.imageFocus[std::size_t(i)] = start + float(i) * read.focusStep;
    ShowRecordFields();
    SetChecked("searchForOptimumFocii", r.searchForOptimumFocii);
}

// Sets up a series of numbered files from one of them. The image is opened to learn its kind and
// size and is released on return; the other files are looked at in VerifyReconstructionSeries.
void TFocalSeriesRunDialog::SetupSeriesFromImageFile(const QString& path)
{
    TIERecord& r = fWork;
    // Stored before the file is opened, so the form can name the file even when opening fails.
    r.seriesPath = QFileInfo(path).absoluteFilePath();
    TOpenedImage opened(OpenImageFile(path));
    if (!opened.image)
        return; // the opener has said why
    const QFileInfo info(path);
    r.folderPath = info.absolutePath();
    r.fileExtension = info.suffix();
    const QString name = info.fileName();
    // Only a warning here, since the user can still edit the base name. Verification refuses the
    // series if it finds no number sequence.
    if (!HasDigit(name))
        ShowAlert(QStringLiteral("File name does not contain a sequence number"));
    r.baseName = SeriesBaseName(name);
    if (name.contains(QStringLiteral(".dat"))) {
        const QString mal = MALCompanionName(r.baseName);
        QFile probe(QDir(r.folderPath).filePath(mal));
        // Opening the file shows that it can be read, not merely that it exists. The name is
        // tested first because an empty one would make the path that of the folder.
        if (!mal.isEmpty() && probe.open(QIODevice::ReadOnly)) {
            probe.close();
            if (AskOkCancel("Do you want to use existing MAL file ?"))
                ReadCompanionMalFile(probe.fileName());
        }
    }
    r.fileFormat = opened.image->FileKind();
    r.imageWidth = opened.image->Width();
    r.imageHeight = opened.image->Height();
    // The fields are filled after the question above, because a MAL file the user accepts may have
    // changed the count and the alignment settings.
    ShowNumbers(false);
    SetField("baseName", r.baseName);
    SetField("numImages", QString::number(r.imageCount));
    // The transport-of-intensity run takes its three images from the count
    // it was opened with.
    if (QLineEdit* count = Field("numImages"))
        count->setEnabled(fKind != kTransportOfIntensity);
    SetChecked("searchForOptimumFocii", r.searchForOptimumFocii);
    SetChecked("alignImages", r.alignImages);
    SetChecked("imagesAreSimulated", r.imagesAreSimulated);
    const TRawImportSettings& raw = RawImportDefaults().settings;
    r.customFocii = false;
    r.dataType = raw.pixelDataType;
    r.dataOffset = int(raw.byteOffset);
    r.byteSwap = raw.swapBytes;
    // Set at the very end, so that the early return for an unreadable image does not reach it.
    r.seriesReady = true;
}

// The MAL file describes the whole series: ReadMalFile fills the record and returns the first
// image, from which the calibration, kind and size are taken.
void TFocalSeriesRunDialog::SetupSeriesFromMalFile(const QString& path)
{
    TIERecord& r = fWork;
    // The arrays and the stack of an earlier series go before the reader fills the record, since
    // they need not match the new count.
    r.FreeImageArrays();
    r.imageStack.reset();
    QString error;
    std::unique_ptr<TImage> first = ReadMalFile(path, r, &error);
    if (!first) {
        ShowAlert(error);
        return;
    }
    // After the reader, so that a calibration in Angstrom or nanometres in the image overrides the
    // sampling from the MAL file; before ShowRecordFields, so that the form shows the result.
    ApplyCalibration(*first);
    r.fileFormat = first->FileKind();
    r.imageWidth = first->Width();
    r.imageHeight = first->Height();
    ShowNumbers(false);
    ShowRecordFields();
    SetChecked("searchForOptimumFocii", r.searchForOptimumFocii);
    SetField("baseName", r.baseName);
    if (QLineEdit* count = Field("numImages"))
        count->setEnabled(true);
    r.customFocii = false;
    r.seriesReady = true;
}

// Restores a series and its settings from a parameter file. For a series held in one file the
// stack is not read here: SetImageStackFromFile does so when the series is verified.
void TFocalSeriesRunDialog::SetupSeriesFromReconstructionFile(const QString& path)
{
    TIERecord& r = fWork;
    r.FreeImageArrays();
    r.imageStack.reset();
    QString error, title;
    if (!ReadReconstructionParameterFile(path, r, &error, &title)) {
        // The reader's own message comes first, with its title if it has one; the general message
        // naming the file follows.
        if (title.isEmpty())
            ShowAlert(error);
        else
            ShowInformation(title, error);
        ShowAlert(QStringLiteral("There was an error reading the file \"%1\"!").arg(path));
        // The reader may have filled part of the record before failing, so the flag is cleared
        // explicitly.
        r.seriesReady = false;
        return;
    }
    if (!QFileInfo::exists(r.seriesPath)) {
        ShowAlert(QStringLiteral("The file '%1' does not exist").arg(r.seriesPath));
        return;
    }
    const QString name = QFileInfo(r.seriesPath).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        r.fileExtension = name.mid(dot);
    if (r.seriesInOneFile) {
        // The name up to its first dot: "wave.01.mrc" gives "wave".
        r.baseName = name.section(QLatin1Char('.'), 0, 0);
    } else {
        if (!HasDigit(name)) {
            ShowAlert(QStringLiteral("File name does not contain a sequence number"));
            return;
        }
        // The suffix is put in lower case in a copy, just to derive the base name; seriesPath
        // keeps the spelling on disk.
        r.baseName = SeriesBaseName(name.contains(QStringLiteral(".DAT")) && !name.contains(QStringLiteral(".dat"))
                                        ? QString(name).replace(QStringLiteral(".DAT"), QStringLiteral(".dat"))
                                        : name);
        // Provisional: for numbered files, verification replaces it by the number of the last
        // file, worked out from the first number and the increment.
        r.lastNumber = r.imageCount - 1;
    }
    ShowRecordFields();
    SetChecked("preAlignmentProcessing", r.preFilter);
    // One box stands for two settings, so it is ticked when either of them is on.
    SetChecked("postProcessing", r.postLowFrequencyFilter || r.applyCTFDamping);
    // The count of a series in one file follows from that file and is not for the user to type.
    if (QLineEdit* count = Field("numImages"))
        count->setEnabled(!r.seriesInOneFile);
    ShowNumbers(r.seriesInOneFile);
    if (auto* file = findChild<QLabel*>(QStringLiteral("fileName")))
        file->setText(name);
    SetField("baseName", r.baseName);
    r.seriesReady = true;
}

// Reads the whole file at once. Several images become a series held in memory; a single image is
// taken as one member of a numbered series, whose other files are found by name later.
void TFocalSeriesRunDialog::SetupSeriesFromMultiImageFile(const QString& path)
{
    TIERecord& r = fWork;
    const QFileInfo info(path);
    r.seriesPath = info.absoluteFilePath();
    // The series readers, not the openers: a file of several sections is a
    // series of images, nothing to ask about.
    const QString suffix = info.suffix();
    auto has = [&suffix](const char* s) { return suffix.contains(QLatin1String(s), Qt::CaseInsensitive); };
    struct TKind {
        const char* suffix;
        const char* log;
        int fileKind, saveFormat; // save format 0: the reader's
    };
    static const TKind kinds[] = {{"dm3", "Reading in DM3 file...", 2, 0},
                                  {"dm4", "Reading in DM4 file...", 3, 2},
                                  {"mrc", "Reading in MRC file...", 5, 7},
                                  {"ser", "Reading in SER file...", 7, 2}};
    const TKind* kind = nullptr;
    // The first entry that matches wins. It supplies the log text, the reader and the save format
    // together.
    for (const TKind& k : kinds)
        if (!kind && has(k.suffix))
            kind = &k;
    if (!kind)
        return;
    AppendLineToLog(QLatin1String(kind->log));
    const std::unique_ptr<TImageFileReaderObject> reader = MultiImageReader(path, kind->fileKind);
    TImage* image = reader ? reader->Image() : nullptr;
    if (!image)
        return; // the reader has said why
    AppendLineToLog(QStringLiteral("Finished"));
    image->SetFileKind(kind->fileKind);
    if (kind->saveFormat)
        image->SetSaveFormat(kind->saveFormat);
    // Set after a successful read, so a file that fails leaves the folder and base name untouched.
    r.folderPath = info.absolutePath();
    r.fileExtension = info.suffix();
    r.baseName = info.fileName().section(QLatin1Char('.'), 0, 0);
    ApplyCalibration(*image);
    r.fileFormat = kind->fileKind;
    r.imageWidth = image->Width();
    r.imageHeight = image->Height();
    // A single image stays with the reader, which frees it.
    r.imageStack.reset(reader->Stack() ? reader->TakeStack() : nullptr);
    const TRawImportSettings& raw = RawImportDefaults().settings;
    r.dataType = raw.pixelDataType;
    r.dataOffset = int(raw.byteOffset);
    r.byteSwap = raw.swapBytes;
    r.customFocii = false;
    // A stack of one image is not a series in one file; it takes the branch below, which drops it.
    if (r.imageStack && r.imageStack->GetCount() > 1) {
        r.seriesInOneFile = true;
        r.firstNumber = 0;
        r.increment = 1;
        r.numberDigits = 0;
        // Images beyond the maximum are ignored. A file of 20 gets the numbers 0 to 19, which
        // ShowNumbers displays as 1 to 20.
        r.imageCount = std::min(r.imageStack->GetCount(), kMaxFocalSeriesImages);
        r.lastNumber = r.imageCount - 1;
        SetField("numImages", QString::number(r.imageCount));
        if (QLineEdit* count = Field("numImages"))
            count->setEnabled(false);
        SetField("increment", QStringLiteral("1"));
        // customFocii was cleared above, so this shows the first focus and the step, not "N/A".
        ShowSeriesFocus();
        SetField("baseName", QStringLiteral("----  Multi Image ---"));
        if (QLineEdit* base = Field("baseName"))
            base->setEnabled(false);
        ShowNumbers(true);
        r.AllocateImageArrays(r.imageCount);
    } else {
        // One image in the file: a numbered series of such files.
        r.imageStack.reset();
        ShowNumbers(false);
        r.imagesAreSimulated = false;
        SetChecked("imagesAreSimulated", false);
        // Derived again, now as the base of a numbered file name instead of the text before the
        // first dot.
        r.baseName = SeriesBaseName(info.fileName());
        SetField("baseName", r.baseName);
        if (QLineEdit* base = Field("baseName"))
            base->setEnabled(true);
        if (QLineEdit* count = Field("numImages"))
            count->setEnabled(true);
    }
    r.seriesReady = true;
}

// Makes the stack or volume of an open window the series, or clears the choice for entry 0.
// SetSeriesFirstFile also gets here when it puts the box back to entry 0, and fills in the new
// file afterwards.
void TFocalSeriesRunDialog::selectReconstructionImageStack(int index)
{
    if (!fReady)
        return;
    TIERecord& r = fWork;
    // The upper bound protects the look-up in fOffered, which has one element fewer than the box
    // has entries.
    if (index <= 0 || index > int(fOffered.size())) {
        r.baseName.clear();
        SetField("baseName", r.baseName);
        r.seriesPath.clear();
        if (auto* file = findChild<QLabel*>(QStringLiteral("fileName")))
            file->setText(QString());
        if (QPushButton* ok = OkButton()) {
            ok->setText(fKind == kShiske ? QStringLiteral("OK") : QStringLiteral("Reconstruct"));
            ok->setEnabled(false);
            ok->setDefault(r.seriesReady);
            ok->setAutoDefault(r.seriesReady);
        }
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) {
                // With nothing chosen, Cancel becomes the default button and takes the focus.
                cancel->setDefault(true);
                cancel->setAutoDefault(true);
                cancel->setFocus(Qt::OtherFocusReason);
            }
        if (auto* customize = findChild<QPushButton*>(QStringLiteral("customizeReconstruction")))
            customize->setEnabled(false);
        return;
    }
    r.ResetSeries();
    // The window is looked up again because its contents may have changed since the list was
    // filled; CopyStackOf then gives null if it no longer shows a stack or a volume.
    TImageWindow* window = fOffered[index - 1];
    TImage* image = window ? window->Image() : nullptr;
    // The record gets a stack of its own, so the run does not depend on the window staying open.
    r.imageStack = image ? CopyStackOf(image) : nullptr;
    if (!r.imageStack || r.imageStack->GetCount() < 1) {
        r.imageStack.reset();
        ShowAlert(QStringLiteral("The window no longer shows an image stack or a volume"));
        EnableRun();
        return;
    }
    const auto [name, stackPath] = StackNameAndPath(image, window->windowTitle());
    r.seriesInOneFile = true;
    ApplyCalibration(*image);
    r.baseName = name.section(QLatin1Char('.'), 0, 0);
    // A stack read from a file names that file, so that the parameter file
    // of the run can read the series again.
    r.seriesPath = stackPath;
    r.firstNumber = 0;
    // Sections follow one another, so the increment is 1. AllocateImageArrays spaces its focus
    // values by the increment, and a value left from a file series would spread them too far.
    r.increment = 1;
    r.numberDigits = 0;
    r.fileExtension = QStringLiteral(".mrc");
    r.imageCount = std::min(r.imageStack->GetCount(), kMaxFocalSeriesImages);
    r.lastNumber = r.imageCount - 1;
    SetField("numImages", QString::number(r.imageCount));
    if (QLineEdit* count = Field("numImages"))
        count->setEnabled(false);
    SetField("increment", QStringLiteral("1"));
    ShowNumbers(true);
    SetField("baseName", QStringLiteral("----  Image Stack ---"));
    if (QLineEdit* base = Field("baseName"))
        base->setEnabled(false);
    if (auto* file = findChild<QLabel*>(QStringLiteral("fileName")))
        file->setText(name);
    r.fileFormat = image->FileKind();
    r.imageWidth = image->Width();
    r.imageHeight = image->Height();
    r.customFocii = false;
    // The images come from memory, so the record describes plain float pixels without an offset or
    // byte swap, not the raw import defaults used for files.
    r.dataType = kPixelFloat32;
    r.dataOffset = 0;
    r.byteSwap = false;
    const int increment = r.increment;
    r.increment = 1;
    r.AllocateImageArrays(r.imageCount);
    r.increment = increment;
    // Needs the arrays just allocated, as it returns without effect when their size differs from
    // the count. It precedes ShowSeriesFocus because it decides between a step and "N/A".
    TakeStackFocusValues();
    ShowSeriesFocus();
    r.seriesReady = true;
    EnableRun();
    if (QPushButton* ok = OkButton())
        ok->setText(QStringLiteral("Reconstruct"));
}

// Takes over the focus values that a stack carries. It does nothing unless the stack has exactly
// one value per image and the record's array matches its count.
void TFocalSeriesRunDialog::TakeStackFocusValues()
{
    // A focus series the program calculated knows the focus of each image:
    // evenly spaced values become the first focus and the step, others the
    // per-image focus values.
    TIERecord& r = fWork;
    const int n = r.imageCount;
    if (!r.imageStack || n < 1 || r.imageStack->FocusValues().size() != std::size_t(r.imageStack->GetCount()) ||
        r.imageFocus.size() != std::size_t(n))
        return;
    const std::vector<float>& values = r.imageStack->FocusValues();
    // A single image gives no step, so the record's step is kept and the values count as even.
    const float first = values[0], step = n > 1 ? values[1] - values[0] : r.microscope.focusIncrement;
    bool even = true;
    // Each value is compared with the line through the first two, within 0.01. Values 100, 90,
    // 80.005 are even with a step of -10; for 100, 90, 75 the third should be 80, so the values
    // become custom.
    for (int i = 0; i < n; ++i)
        even = even && std::abs(values[std::size_t(i)] - (first + float(i) * step)) <= 0.01f;
    r.microscope.focus = first;
    if (even)
        r.microscope.focusIncrement = step;
    r.customFocii = !even;
    // The stack's own values are stored in both cases, so small deviations within the tolerance
    // are not rounded away.
    for (int i = 0; i < n; ++i)
        r.startFocus[std::size_t(i)] = r.imageFocus[std::size_t(i)] = values[std::size_t(i)];
}

// Makes sure that a series in one file has its stack in memory. It returns true without reading
// when the series is made of separate files or the stack is already there, so repeated checks cost
// nothing.
bool TFocalSeriesRunDialog::SetImageStackFromFile(const QString& path)
{
    TIERecord& r = fWork;
    if (!r.seriesInOneFile || r.imageStack)
        return true;
    r.seriesPath = path;
    const QString suffix = QFileInfo(path).suffix();
    auto has = [&suffix](const char* s) { return suffix.contains(QLatin1String(s), Qt::CaseInsensitive); };
    const char* text = has("mrc")   ? "Reading in MRC file..."
                       : has("dm3") ? "Reading in the multi-image DM3 file..."
                       : has("dm4") ? "Reading in the multi-image DM4 file..."
                       : has("ser") ? "Reading in the multi-image SER file..."
                                    : nullptr;
    if (!text)
        return false;
    // The last choice, 7, can only be the SER file here: other suffixes have already returned
    // above.
    const int kind = has("mrc") ? 5 : has("dm3") ? 2 : has("dm4") ? 3 : 7;
    AppendLineToLog(QLatin1String(text));
    if (const std::unique_ptr<TImageFileReaderObject> reader = MultiImageReader(path, kind))
        if (reader->Stack())
            r.imageStack.reset(reader->TakeStack());
    AppendLineToLog(QStringLiteral("Finished"));
    if (!r.imageStack)
        return false;
    const int m = std::min(r.imageStack->GetCount(), kMaxFocalSeriesImages);
    // The file may hold another number of images than the record says; the arrays then have to
    // match the file.
    if (m != r.imageCount) {
        // The values and locks of the images there were stay.
        r.customFocii = false;
        // Copied first because allocating replaces the arrays. Going from 10 images to 12, images
        // 0 to 9 get their old values back and the two new ones keep what the allocation gave
        // them.
        const std::vector<float> start = r.startFocus, focus = r.imageFocus;
        const std::vector<std::uint8_t> locks = r.focusLocked;
        // Allocating clears the shifts: whether there were any is asked first.
        const bool keepShifts = fKind == kShiske && !r.imageShifts.empty();
        r.AllocateImageArrays(m);
        for (std::size_t i = 0; i < std::size_t(m); ++i) {
            if (i < start.size())
                r.startFocus[i] = start[i];
            if (i < focus.size())
                r.imageFocus[i] = focus[i];
            if (i < locks.size())
                r.focusLocked[i] = locks[i];
        }
        // The old shifts are not restored: the array gets the new size with a default shift for
        // each image.
        if (keepShifts)
            r.imageShifts.assign(std::size_t(m), FPoint{});
    }
    r.imageCount = m;
    return true;
}

// Reads the count, increment and focus from the form and checks that the series can be read,
// telling the user what is wrong. The numbers are parsed into local variables first, so a typing
// error leaves the record unchanged.
bool TFocalSeriesRunDialog::VerifyReconstructionSeries()
{
    TIERecord& r = fWork;
    int n = 0, increment = 1;
    if (!ReadWhole("numImages", "the Number of Images", 1, kMaxFocalSeriesImages, n) ||
        !ReadWhole("increment", "the Increment", 1, kMaxFocalSeriesImages, increment))
        return false;
    // ReadWhole succeeds without touching n when the form has no such field, which would leave it
    // 0; the record's count is used instead.
    if (!Field("numImages"))
        n = r.imageCount;
    // Preset from the record, so a missing field or "N/A" keeps the present focus and step.
    float first = r.StartingFocus(), step = r.FocusStep();
    if (!ReadNumber("startingFocus", "the First Focus", first))
        return false;
    // "N/A" stands for the step while per-image values are in force.
    QLineEdit* stepField = Field("focusStep");
    if (stepField && stepField->text().trimmed() != QLatin1String("N/A") &&
        !ReadNumber("focusStep", "the Focus Step", step))
        return false;
    r.increment = increment;
    r.microscope.focus = first;
    r.microscope.focusIncrement = step;
    // A series in one file has no numbered names to check. It needs its stack and a count the
    // stack can supply, so the rest of the method is skipped.
    if (r.seriesInOneFile) {
        r.seriesReady = SetImageStackFromFile(r.seriesPath);
        if (!r.seriesReady) {
            ShowAlert(QStringLiteral("Unable to set the ImageStack from the specified File"));
            return false;
        }
        if (r.imageStack && n > r.imageStack->GetCount()) {
            ShowAlert(QStringLiteral("Improper Value for the Number of Images: the image stack holds only %1.")
                          .arg(r.imageStack->GetCount()));
            return false;
        }
        return true;
    }
    // The per-image focus values and locks are made anew only for a new
    // count: made anew at every check, those the user set in the
    // customisation dialog (which this check opens) were lost at the next
    // check, before the run could use them.
    if (n != r.imageCount || r.imageFocus.size() != std::size_t(n)) {
        // Custom values belong to the images of the old count and do not carry over to the new
        // arrays.
        r.customFocii = false;
        const bool keepShifts = fKind == kShiske && !r.imageShifts.empty();
        r.AllocateImageArrays(n);
        if (keepShifts)
            r.imageShifts.assign(std::size_t(n), FPoint{});
    }
    r.imageCount = n;
    // The base name is taken as the user may have edited it, and the file name has to fit it for
    // the number to be found.
    if (QLineEdit* base = Field("baseName"))
        r.baseName = base->text();
    const QString name = QFileInfo(r.seriesPath).fileName();
    TSeriesNumberPattern pattern;
    if (!ParseSeriesNumberPattern(name, r.baseName, pattern)) {
        ShowAlert(QStringLiteral("No number sequence in the file name: %1").arg(name));
        return false;
    }
    // A zero-led run keeps its width: "%02d", "%03d", and longer ones too.
    r.numberDigits = pattern.numberWidth > 3 ? pattern.numberWidth - 1 : pattern.numberFormat;
    r.firstNumber = pattern.firstNumber;
    r.fileExtension = pattern.suffix;
    if (r.folderPath.isEmpty())
        r.folderPath = QFileInfo(r.seriesPath).absolutePath();
    // Every image of the series needs a number an int holds.
    const std::optional<int> lastNumber = SeriesNumberAt(r.firstNumber, n - 1, r.increment);
    if (!lastNumber) {
        ShowAlert(QStringLiteral("The series cannot be numbered: %1 images from %2 in steps of %3 go beyond %4.")
                      .arg(n)
                      .arg(r.firstNumber)
                      .arg(r.increment)
                      .arg(std::numeric_limits<int>::max()));
        return false;
    }
    // Tests the second file of the series, which shows a wrong base name or increment early. A
    // single image has no second file.
    if (n > 1 && !QFileInfo::exists(SeriesFilePath(r, r.firstNumber + r.increment))) {
        ShowAlert(QStringLiteral("The first file %1 does not exist! Error in the base name?")
                      .arg(SeriesFileName(r, r.firstNumber + r.increment)));
        return false;
    }
    // The last file is checked for every increment: the run reads it.
    const int last = *lastNumber;
    // Files between the second and the last are not looked for, so a gap in the series passes this
    // check. For one image, the last file is the first.
    if (!QFileInfo::exists(SeriesFilePath(r, last))) {
        ShowAlert(QStringLiteral("The last file %1 does not exist! Error in the number (%2) of images?")
                      .arg(SeriesFileName(r, last))
                      .arg(n));
        return false;
    }
    r.lastNumber = last;
    return true;
}

// ---- the microscope

void TFocalSeriesRunDialog::SetupMicroscopeChoice()
{
    // Row 0 is the default microscope, row 1 the separator, and list entry i stands in row i + 2.
    // selectMicroscope relies on this layout.
    fMicroscopeChoice = findChild<QComboBox*>(QStringLiteral("selectMicroscope"));
    const TMicroscopeStore& store = MicroscopeStore();
    const QString defaultName =
        store.defaultMicroscope ? QString::fromStdString(store.defaultMicroscope->name) : QString();
    fMicroscopeChoice->clear();
    fMicroscopeChoice->addItem(QStringLiteral("Default (") + defaultName + QLatin1Char(')'));
    fMicroscopeChoice->insertSeparator(1);
    const QList<TMicroscopeListEntry> list = store.list ? *store.list : QList<TMicroscopeListEntry>();
    for (const TMicroscopeListEntry& e : list)
        fMicroscopeChoice->addItem(e.name);
    const QString name = QString::fromStdString(fWork.microscope.name);
    int current = 0;
    // A record with the default's name stays on row 0 even if the list has an entry of that name.
    // Otherwise the first match is selected, and a name found nowhere also leaves row 0.
    if (name.compare(defaultName, Qt::CaseInsensitive) != 0)
        for (int i = 0; i < list.size(); ++i)
            if (name.compare(list[i].name, Qt::CaseInsensitive) == 0) {
                current = i + 2;
                break;
            }
    fMicroscopeChoice->setCurrentIndex(current);
    fMicroscopeChoice->setFocusPolicy(fKind == kGerchbergSaxton ? Qt::StrongFocus : Qt::ClickFocus);
    // Connected after the current row is set, so that opening the dialog does not overwrite the
    // record's microscope values in the form.
    connect(fMicroscopeChoice, &QComboBox::currentIndexChanged, this, &TFocalSeriesRunDialog::selectMicroscope);
}

// Copies the chosen microscope's values into the form fields; fWork.microscope is not changed
// here. Row 1 is the separator, and a negative index means that nothing is selected.
void TFocalSeriesRunDialog::selectMicroscope(int index)
{
    if (!fReady || !fMicroscopeChoice || index == 1 || index < 0)
        return;
    const TMicroscopeStore& store = MicroscopeStore();
    const QList<TMicroscopeListEntry> list = store.list ? *store.list : QList<TMicroscopeListEntry>();
    // The Shiske form finds its microscope by the entry's text, the
    // Gerchberg-Saxton form by its position.
    if (fKind == kShiske) {
        const QString text = fMicroscopeChoice->itemText(index);
        if (text.contains(QStringLiteral("Default"))) {
            if (store.defaultMicroscope)
                ShowMicroscope(*store.defaultMicroscope, false);
            return;
        }
        for (const TMicroscopeListEntry& e : list)
            if (e.name == text) {
                ShowEntry(e);
                return;
            }
        return;
    }
    if (index == 0) {
        if (store.defaultMicroscope)
            ShowMicroscope(*store.defaultMicroscope, false);
    } else if (index - 2 < list.size()) {
        ShowEntry(list[index - 2]);
    }
}

// Verification comes first because the customisation dialog works on the record: it needs the
// typed values, the per-image arrays and a series that can be found.
void TFocalSeriesRunDialog::customizeReconstruction()
{
    if (!VerifyReconstructionSeries())
        return;
    // Remembered because the dialog can also switch the custom values off. The form then has to go
    // back from "N/A" to the step, so the fields are refreshed if the values were custom before or
    // are now.
    const bool before = fWork.customFocii;
    {
        TCustomizeExitWaveReconstructionDialog dialog(&fWork, this);
        if (!dialog.HasImage())
            return;
        RunModalDialog(&dialog);
    }
    if (fWork.customFocii || before)
        ShowSeriesFocus();
}

// Hands the work to the caller's record. The stack and the reference wave are moved out before the
// assignment and into the target after it, so the target receives the objects themselves, not
// copies. fWork no longer has them afterwards, and a second call would leave the target without
// them.
void TFocalSeriesRunDialog::CommitRecord()
{
    std::unique_ptr<TImageStack> stack = std::move(fWork.imageStack);
    std::unique_ptr<TImage> wave = std::move(fWork.referenceExitWave);
    *fTarget = fWork;
    fTarget->imageStack = std::move(stack);
    fTarget->referenceExitWave = std::move(wave);
}

// Spreads the focus values evenly from the first focus, unless they are custom. With a focus of
// 100, a step of 10 and an increment of 2, byNumber gives 100, 120, 140 and otherwise 100, 110,
// 120.
void TFocalSeriesRunDialog::RecomputeFocusValues(bool byNumber)
{
    TIERecord& r = fWork;
    if (r.customFocii)
        return;
    float step = r.FocusStep();
    QLineEdit* field = Field("focusStep");
    // The result is not needed: on a bad entry the user is told and step keeps the record's value.
    if (field && field->text().trimmed() != QLatin1String("N/A"))
        ReadNumber("focusStep", "the Focus Step", step);
    // Stored before the arrays are made, so that the allocation works from the new step.
    r.microscope.focusIncrement = step;
    if (!r.arraysAllocated || r.imageFocus.size() < std::size_t(r.imageCount)) {
        r.AllocateImageArrays(r.imageCount); // i x increment steps
        // The fresh values already follow the file numbers. Without byNumber the loop below has to
        // replace them by plain steps.
        if (byNumber)
            return;
    }
    for (int i = 0; i < r.imageCount; ++i)
        r.imageFocus[std::size_t(i)] = r.StartingFocus() + float(byNumber ? i * r.increment : i) * step;
}

// Makes the record's microscope the default one, if there is a default to overwrite. The copy
// brings mm and mrad, so the three lengths and angles are set again in A and rad, the reverse of
// ShowMicroscope: 0.5 mm becomes 5000000 A and 0.5 mrad becomes 0.0005 rad.
void TFocalSeriesRunDialog::UseAsDefaultMicroscope()
{
    TMicroscope* target = MicroscopeStore().defaultMicroscope;
    if (!target)
        return;
    *target = fWork.microscope;
    target->cs3 = fWork.microscope.cs3 * 1e7f;
    target->cs5 = fWork.microscope.cs5 * 1e7f;
    target->divergence = fWork.microscope.divergence * 0.001f;
    // Last, so that the wavelength is worked out from the voltage just copied.
    target->UpdateWavelength();
}
