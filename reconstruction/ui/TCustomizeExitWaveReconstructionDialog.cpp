/*
 * Lets the user step through the images of a series, choose three areas on them, and set or lock
 * the focus of each image before an exit wave reconstruction. The constructor copies the record's
 * focus values and locks into fFocus and fLocks, and the slots edit these copies at fIndex, the
 * image on display. The image view keeps the areas and reports changes back through signals. OK
 * writes areas, foci and locks to the record, while Cancel writes only the areas. The record is
 * held by plain pointer and must outlive the dialog.
 */
#include "reconstruction/ui/TCustomizeExitWaveReconstructionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTextStream>
#include <QVBoxLayout>

#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/ImageStackFromFiles.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "reconstruction/ui/RunDialogForms.h"
#include "reconstruction/ui/TReconstructionImageWidget.h"
#include "stack/TImageStack.h"

namespace customizedialog {

// Swatch colours in the order of the entries in the area box: red for reconstruction, yellow for
// comparison, blue for normalization. A new area needs an entry in both places and a wider range
// check in selectAreaSelection.
const QColor kColors[3] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 0, 255)};

// Returns the widget it was given, so that creating, naming and adding to a layout fit in one
// expression. Widgets that go into a layout are passed an empty rectangle, because the layout sets
// their geometry later.
QWidget* Place(QWidget* w, const char* name, QRect geometry)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

} // namespace customizedialog

// Builds the form first, then loads image 0, then fills the controls from the record, and connects
// the signals last. The record is dereferenced throughout and must not be null.
TCustomizeExitWaveReconstructionDialog::TCustomizeExitWaveReconstructionDialog(TIERecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    using namespace customizedialog;
    setObjectName(QStringLiteral("TCustomizeExitWaveReconstructionDialog"));
    setWindowTitle(QStringLiteral("Customize Exit Wave Reconstruction"));
    setFixedSize(900, 665);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    Place(buttons, "buttonBox", QRect(710, 628, 181, 32));
    auto* group = new QGroupBox(QStringLiteral("Area Settings"), this);
    Place(group, "groupBox", QRect(660, 20, 229, 171));
    Place(new QLabel(QStringLiteral("Specify:"), group), "label", QRect(16, 30, 59, 16));
    fAreaBox = new QComboBox(group);
    Place(fAreaBox, "areaBox", QRect(10, 50, 209, 26));
    fAreaBox->addItems({QStringLiteral("Reconstruction Area"), QStringLiteral("Focus / Image Comparison Area"),
                        QStringLiteral("Normalization (Vacuum) Area")});
    fColor = new QFrame(group);
    Place(fColor, "color", QRect(16, 80, 71, 16));
    fColor->setFrameShape(QFrame::StyledPanel);
    fColor->setFrameShadow(QFrame::Raised);
    fColor->setAutoFillBackground(true);
    auto* row = Place(new QWidget(group), "layoutWidget", QRect(20, 110, 173, 26));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(Place(new QLabel(QStringLiteral("W:"), row), "label_2", QRect()));
    fWidth = new QLineEdit(QStringLiteral("1024"), row);
    fWidth->setObjectName(QStringLiteral("width"));
    rowLayout->addWidget(fWidth);
    rowLayout->addWidget(Place(new QLabel(QStringLiteral("H:"), row), "label_3", QRect()));
    fHeight = new QLineEdit(QStringLiteral("1024"), row);
    fHeight->setObjectName(QStringLiteral("height"));
    rowLayout->addWidget(fHeight);
    fEntire = new QCheckBox(QStringLiteral("Use Entire Image"), group);
    Place(fEntire, "useEntireImage", QRect(16, 140, 161, 20));
    auto* viewGroup = new QGroupBox(QStringLiteral("View"), this);
    Place(viewGroup, "groupBox_2", QRect(660, 200, 229, 91));
    fViewImage = new QRadioButton(QStringLiteral("Image"), viewGroup);
    Place(fViewImage, "viewImage", QRect(20, 30, 100, 20));
    fViewTransform = new QRadioButton(QStringLiteral("Fourier Transform"), viewGroup);
    Place(fViewTransform, "viewFourierTransform", QRect(20, 60, 141, 20));
    Place(new QLabel(QStringLiteral("Displayed Image:"), this), "label_4", QRect(664, 310, 121, 16));
    fCurrentName = new QLabel(QStringLiteral("TextLabel"), this);
    Place(fCurrentName, "currentImageName", QRect(664, 330, 221, 16));
    Place(new QLabel(QStringLiteral("First Image:"), this), "label_6", QRect(664, 360, 121, 16));
    fFirstName = new QLabel(QStringLiteral("TextLabel"), this);
    Place(fFirstName, "firstImageName", QRect(664, 380, 221, 16));
    auto* buttonsRow = Place(new QWidget(this), "layoutWidget1", QRect(660, 410, 231, 32));
    auto* buttonsLayout = new QHBoxLayout(buttonsRow);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    fPrevious = new QPushButton(QStringLiteral("Previous"), buttonsRow);
    fPrevious->setObjectName(QStringLiteral("previousImage"));
    fNext = new QPushButton(QStringLiteral("Next"), buttonsRow);
    fNext->setObjectName(QStringLiteral("nextImage"));
    buttonsLayout->addWidget(fPrevious);
    buttonsLayout->addWidget(fNext);
    auto* focusColumn = Place(new QWidget(this), "layoutWidget_2", QRect(659, 450, 233, 80));
    auto* column = new QVBoxLayout(focusColumn);
    column->setContentsMargins(0, 0, 0, 0);
    fCustomize = new QCheckBox(QStringLiteral("Customize Current Focus"), focusColumn);
    fCustomize->setObjectName(QStringLiteral("customizeFocus"));
    column->addWidget(fCustomize);
    auto* focusRow = new QHBoxLayout;
    focusRow->addWidget(Place(new QLabel(QStringLiteral("Image Focus [A]:"), focusColumn), "label_9", QRect()));
    fCurrentFocus = new QLineEdit(QStringLiteral("-24000"), focusColumn);
    fCurrentFocus->setObjectName(QStringLiteral("currentFocus"));
    focusRow->addWidget(fCurrentFocus);
    column->addLayout(focusRow);
    auto* lockRow = new QHBoxLayout;
    fLock = new QCheckBox(QStringLiteral("Lock Current Focus"), focusColumn);
    fLock->setObjectName(QStringLiteral("lockFocus"));
    fLockAll = new QCheckBox(QStringLiteral("Lock All"), focusColumn);
    fLockAll->setObjectName(QStringLiteral("lockAllFocii"));
    lockRow->addWidget(fLock);
    lockRow->addWidget(fLockAll);
    column->addLayout(lockRow);
    auto* read = new QPushButton(QStringLiteral("Read Foci From File..."), this);
    Place(read, "readFocii", QRect(654, 540, 237, 32));

    // The first image: the stack's or the series' first file.
    fFirstName->setText(QFileInfo(record->seriesPath).fileName());
    // ReadImage gives the name it tried even on failure, which the alert below uses. A missing
    // file has already been reported by then, so only other failures raise an alert here.
    QString name;
    bool missing = false;
    std::unique_ptr<TImage> first = ReadImage(0, name, missing);
    fView = new TReconstructionImageWidget(this);
    fView->setObjectName(QStringLiteral("imageView"));
    fView->setGeometry(12, 12, 640, 640);
    fHasImage = first != nullptr;
    if (!first) {
        if (!missing)
            ShowAlert(QStringLiteral("Failed to load %1").arg(name));
        // A blank image of the recorded size takes the place of one that could not be read, so the
        // areas can still be set. The lower bound of 1 covers a record whose size is still zero.
        first = std::make_unique<TImage>(std::max(1, record->imageWidth), std::max(1, record->imageHeight),
                                         kPixelFloat32);
    }
    // The size is read before release() empties the pointer; it is needed again for the width and
    // height fields.
    const int imageWidth = first->Width(), imageHeight = first->Height();
    fView->SetImage(first.release(), true);
    fViewImage->setChecked(true);
    QPalette swatch = fColor->palette();
    swatch.setColor(QPalette::Window, kColors[0]);
    fColor->setPalette(swatch);
    // Next starts enabled whatever the number of images. With a single image, the first press
    // shows image 0 again and then disables the button.
    fNext->setEnabled(true);
    fPrevious->setEnabled(false);
    fCurrentName->setText(QFileInfo(record->seriesPath).fileName());
    // A negative count is treated as zero, which leaves both working lists empty; the slots that
    // index them check for that.
    const int n = std::max(0, record->imageCount);
    fFocus.assign(std::size_t(n), 0.0f);
    fLocks.assign(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const auto k = std::size_t(i);
        // Custom foci come from imageFocus, others from startFocus. Images beyond the end of the
        // chosen list get a computed value: with a starting focus of -1000, an increment of 2 and
        // a step of 50, image 3 gets -1000 + 6 * 50 = -700.
        const std::vector<float>& source = record->customFocii ? record->imageFocus : record->startFocus;
        fFocus[k] = k < source.size() ? source[k]
                                      : record->StartingFocus() + float(i * record->increment) * record->FocusStep();
        fLocks[k] = k < record->focusLocked.size() ? record->focusLocked[k] : 0;
    }
    fCustomize->setChecked(record->customFocii);
    fCurrentFocus->setEnabled(record->customFocii);
    ShowFocus();
    // The count is tested first because all_of is true for an empty list, which would tick "Lock
    // All" with no images.
    fLockAll->setChecked(n > 0 && std::all_of(fLocks.begin(), fLocks.end(), [](std::uint8_t l) { return l != 0; }));
    fView->SetAreas(record);
    fWidth->setText(QString::number(imageWidth));
    fHeight->setText(QString::number(imageHeight));
    rundialogforms::UseSmallFont(this);
    // UseSmallFont has just reached the button box and its buttons too, so their larger font has
    // to be set after it.
    QFont large = buttons->font();
    large.setPointSize(10);
    buttons->setFont(large);
    for (QWidget* button : buttons->findChildren<QWidget*>())
        button->setFont(large);

    connect(buttons, &QDialogButtonBox::accepted, this, &TCustomizeExitWaveReconstructionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TCustomizeExitWaveReconstructionDialog::reject);
    // Connected only now because filling the area box already changes its index, at a time when
    // the view does not exist yet.
    connect(fAreaBox, &QComboBox::currentIndexChanged, this, &TCustomizeExitWaveReconstructionDialog::selectAreaSelection);
    connect(fViewImage, &QRadioButton::clicked, this, &TCustomizeExitWaveReconstructionDialog::viewImage);
    connect(fViewTransform, &QRadioButton::clicked, this, &TCustomizeExitWaveReconstructionDialog::viewFourierTransform);
    connect(fNext, &QPushButton::clicked, this, &TCustomizeExitWaveReconstructionDialog::viewNextImage);
    connect(fPrevious, &QPushButton::clicked, this, &TCustomizeExitWaveReconstructionDialog::viewPreviousImage);
    connect(read, &QPushButton::clicked, this, &TCustomizeExitWaveReconstructionDialog::readFociiFile);
    connect(fCustomize, &QCheckBox::clicked, this, &TCustomizeExitWaveReconstructionDialog::customizeFocus);
    connect(fLock, &QCheckBox::clicked, this, &TCustomizeExitWaveReconstructionDialog::lockFocus);
    connect(fLockAll, &QCheckBox::clicked, this, &TCustomizeExitWaveReconstructionDialog::lockAllFocii);
    // The signals here are ones that only the user triggers: clicked and textEdited stay silent on
    // setChecked and setText. ShowAreaSize can therefore update these controls without sending the
    // values back to the view.
    connect(fEntire, &QCheckBox::clicked, fView, &TReconstructionImageWidget::useEntireImage);
    connect(fWidth, &QLineEdit::textEdited, fView, &TReconstructionImageWidget::setSelectionWidth);
    connect(fHeight, &QLineEdit::textEdited, fView, &TReconstructionImageWidget::setSelectionHeight);
    connect(fCurrentFocus, &QLineEdit::editingFinished, this, &TCustomizeExitWaveReconstructionDialog::focusEdited);
    connect(fView, &TReconstructionImageWidget::areaSizeChanged, this,
            &TCustomizeExitWaveReconstructionDialog::ShowAreaSize);
    connect(fView, &TReconstructionImageWidget::areaChosen, this, &TCustomizeExitWaveReconstructionDialog::SetAreaChoice);
}

TCustomizeExitWaveReconstructionDialog::~TCustomizeExitWaveReconstructionDialog() = default;

// Returns a copy that the caller owns, or null. The flag missing is set only when the file does
// not exist, and the alert for that is shown here; any other failure is left for the caller to
// report. The name is set in each case.
std::unique_ptr<TImage> TCustomizeExitWaveReconstructionDialog::ReadImage(int index, QString& name, bool& missing)
{
    const TIERecord& r = *fRecord;
    missing = false;
    const int number = r.SequenceNumber(index);
    if (r.imageStack) {
        // A stack image has no file of its own, so its name is composed: base name "a", extension
        // ".tif" and number 5 give "a.tif #5".
        name = QStringLiteral("%1%2 #%3").arg(r.baseName, r.fileExtension).arg(number);
        TImage* image = r.imageStack->GetImage(index);
        // Copied because the view takes over the image it is given and transforms it in place,
        // which must not alter the stack.
        return image && image->HasPixels() ? std::make_unique<TImage>(*image) : nullptr;
    }
    name = SeriesFileName(r, number);
    const QString path = r.folderPath + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path)) {
        missing = true;
        ShowAlert(QStringLiteral("The file %1 does not exist!").arg(name));
        return nullptr;
    }
    TImage* read = nullptr;
    try {
        read = ReadSeriesFile(r, path);
    } catch (...) {
        // An exception counts as a failed read, so it ends in the caller's alert and does not
        // leave the slot.
        read = nullptr;
    }
    // The pixels are copied before the opened image is disposed of through DeleteOpenedImage, its
    // own release function; the copy is an ordinary object that the unique_ptr can delete.
    std::unique_ptr<TImage> image = read && read->HasPixels() ? std::make_unique<TImage>(*read) : nullptr;
    DeleteOpenedImage(read);
    return image;
}

// Replaces the displayed image only after a successful read. On failure the old image, fIndex and
// the buttons stay as they are, so index, name and focus field keep describing what is on screen.
void TCustomizeExitWaveReconstructionDialog::ShowImageAt(int index)
{
    QString name;
    bool missing = false;
    std::unique_ptr<TImage> image = ReadImage(index, name, missing);
    if (!image) {
        if (!missing)
            ShowAlert(QStringLiteral("Failed to load %1").arg(name));
        return;
    }
    // Images are read in real space. If the Fourier view is selected, the new one has to be
    // transformed before it is shown, otherwise fShowingImage would not match the view's content.
    if (!fShowingImage) {
        image->FFT();
        image->RebuildDisplay(false);
    }
    fView->SetImage(image.release(), true);
    fIndex = index;
    fCurrentName->setText(name);
    const int last = std::max(0, fRecord->imageCount - 1);
    fNext->setEnabled(fIndex < last);
    fPrevious->setEnabled(fIndex > 0);
    ShowFocus();
    fView->update();
}

// Loads the focus field and the lock box from the working copies for the current image. With an
// empty series it leaves both untouched. Setting the lock box this way emits no clicked signal, so
// lockFocus does not run.
void TCustomizeExitWaveReconstructionDialog::ShowFocus()
{
    if (fIndex < int(fFocus.size())) {
        fCurrentFocus->setText(QString::number(fFocus[std::size_t(fIndex)], 'g', 6));
        fLock->setChecked(fLocks[std::size_t(fIndex)] != 0);
    }
}

void TCustomizeExitWaveReconstructionDialog::viewNextImage()
{
    const int last = std::max(0, fRecord->imageCount - 1);
    ShowImageAt(std::min(fIndex + 1, last));
    // Needed when the read failed, since ShowImageAt then returns before updating the buttons.
    // With one unreadable image fIndex stays 0, equal to last, and Next is disabled here.
    if (fIndex >= last)
        fNext->setEnabled(false);
}

void TCustomizeExitWaveReconstructionDialog::viewPreviousImage() { ShowImageAt(std::max(0, fIndex - 1)); }

// Transforms the view's own image in place. The test of fShowingImage keeps a second click on the
// selected button from transforming it twice.
void TCustomizeExitWaveReconstructionDialog::viewFourierTransform()
{
    TImage* image = fView->Image();
    if (!fShowingImage || !image)
        return;
    image->FFT();
    image->RebuildDisplay(false);
    fShowingImage = false;
    fView->update();
}

// Reverses viewFourierTransform on the same image without reading the file again. Contrast and
// brightness are set to 1.0 and 0.5 before the display is rebuilt, so the rebuilt picture uses
// them.
void TCustomizeExitWaveReconstructionDialog::viewImage()
{
    TImage* image = fView->Image();
    if (fShowingImage || !image)
        return;
    image->IFFT(false);
    image->SetRealSpace(true);
    image->SetContrastBrightness(1.0f, 0.5f);
    image->RebuildDisplay(true);
    fShowingImage = true;
    fView->update();
}

// Replaces the whole working list, not just the current image. Switching on takes the foci stored
// in the record and keeps the present value where the record has none. Switching off overwrites
// values typed or read from a file; the record itself changes only on OK.
void TCustomizeExitWaveReconstructionDialog::customizeFocus(bool on)
{
    fCurrentFocus->setEnabled(on);
    for (std::size_t i = 0; i < fFocus.size(); ++i)
        fFocus[i] = on ? (i < fRecord->imageFocus.size() ? fRecord->imageFocus[i] : fFocus[i])
                       : float(i) * fRecord->FocusStep() + fRecord->StartingFocus();
    ShowFocus();
}

// Takes the typed focus into the working list. Text that is not a finite number is discarded, and
// the field goes back to the stored value. Without custom foci the field is ignored.
void TCustomizeExitWaveReconstructionDialog::focusEdited()
{
    if (!fCustomize->isChecked() || fIndex >= int(fFocus.size()))
        return;
    bool ok = false;
    const float v = fCurrentFocus->text().trimmed().toFloat(&ok);
    if (ok && std::isfinite(v))
        fFocus[std::size_t(fIndex)] = v;
    else
        ShowFocus();
}

void TCustomizeExitWaveReconstructionDialog::lockFocus(bool on)
{
    if (fIndex < int(fLocks.size()))
        fLocks[std::size_t(fIndex)] = on ? 1 : 0;
}

void TCustomizeExitWaveReconstructionDialog::lockAllFocii(bool on)
{
    // Sets each image's lock, then brings the box of the current image into line. Single locks can
    // still be changed afterwards through lockFocus.
    std::fill(fLocks.begin(), fLocks.end(), on ? 1 : 0);
    fLock->setChecked(on);
}

// Returns false only when the file cannot be opened. A file with too few numbers still succeeds
// and leaves the remaining images at their earlier values; numbers beyond the last image are not
// read.
bool TCustomizeExitWaveReconstructionDialog::ReadFociiFrom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ShowAlert(QStringLiteral("Unable to open the focus file %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Numbers as a scan of decimal numbers takes them: white space between,
    // the first that does not read ends the reading.
    QTextStream in(&file);
    // With five images and the text "-100 -120 x -140", images 0 and 1 get new values and the
    // reading stops at "x", so -140 is never used.
    for (std::size_t i = 0; i < fFocus.size(); ++i) {
        float v = 0;
        in >> v;
        if (in.status() != QTextStream::Ok || !std::isfinite(v))
            break;
        fFocus[i] = v;
    }
    // setChecked does not emit clicked, so customizeFocus does not run; it would overwrite the
    // values just read with those of the record. The focus field must therefore be enabled by
    // hand.
    fCustomize->setChecked(true);
    fCurrentFocus->setEnabled(true);
    ShowFocus();
    return true;
}

void TCustomizeExitWaveReconstructionDialog::readFociiFile()
{
    const QString start = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    QFileDialog dialog(this, QStringLiteral("Open File"), start, QStringLiteral("Text Files (*)"));
    dialog.setObjectName(QStringLiteral("openFociiFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The flag is true exactly while the modal dialog runs, and is cleared before the answer is
    // looked at, so an alert from ReadFociiFrom appears with it already off.
    gFileDialogOpen = true;
    const int answer = RunModalDialog(&dialog);
    gFileDialogOpen = false;
    if (answer == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ReadFociiFrom(dialog.selectedFiles().first());
}

void TCustomizeExitWaveReconstructionDialog::selectAreaSelection(int index)
{
    // The range matches the three entries of kColors. A combo box reports -1 when it has no
    // selection; the swatch and the view then keep their area, and only the size fields are
    // refreshed.
    if (index >= 0 && index <= 2) {
        QPalette p = fColor->palette();
        p.setColor(QPalette::Window, customizedialog::kColors[index]);
        fColor->setPalette(p);
        fColor->update();
        fView->SelectArea(index);
    }
    ShowAreaSize(fView->AreaRect(fView->CurrentArea()));
}

// Handles an area picked in the view. Changing the box's index already calls selectAreaSelection
// through its signal. An unchanged index emits nothing, so the slot is called directly to refresh
// swatch and size.
void TCustomizeExitWaveReconstructionDialog::SetAreaChoice(int area)
{
    if (fAreaBox->currentIndex() != area)
        fAreaBox->setCurrentIndex(area);
    else
        selectAreaSelection(area);
}

void TCustomizeExitWaveReconstructionDialog::ShowAreaSize(const TDoubleRect& r)
{
    // The fraction is cut off for display: a width of 511.6 shows as 511. The area in the view
    // keeps its exact size.
    fWidth->setText(QString::number(int(r.right - r.left)));
    fHeight->setText(QString::number(int(r.bottom - r.top)));
    TImage* image = fView->Image();
    // Compares the exact size with the image, so 1023.5 on a 1024 pixel image does not count as
    // entire even though it is close. Without an image the box is cleared.
    const bool whole = image && r.right - r.left == image->Width() && r.bottom - r.top == image->Height();
    if (fEntire->isChecked() != whole)
        fEntire->setChecked(whole);
}

void TCustomizeExitWaveReconstructionDialog::selectionEdited(const QString&)
{
    if (fEntire->isChecked())
        fEntire->setChecked(false);
}

// Called on both OK and Cancel, so area changes reach the record whichever way the dialog is
// closed through these two.
void TCustomizeExitWaveReconstructionDialog::StoreAreas()
{
    fRecord->reconstructionArea = fView->GetReconstructionArea();
    fRecord->comparisonArea = fView->GetComparisonArea();
    fRecord->normalizationArea = fView->GetNormalizationArea();
}

void TCustomizeExitWaveReconstructionDialog::accept()
{
    // Takes in text still being typed when OK is triggered, before the working list is copied.
    focusEdited();
    StoreAreas();
    fRecord->customFocii = fCustomize->isChecked();
    // The record's lists are never resized here. If they are shorter than the working copies, the
    // surplus values are dropped; if longer, their tail stays as it was.
    const std::size_t n = std::min(fFocus.size(), fRecord->imageFocus.size());
    for (std::size_t i = 0; i < n; ++i)
        fRecord->imageFocus[i] = fFocus[i];
    for (std::size_t i = 0; i < std::min(fLocks.size(), fRecord->focusLocked.size()); ++i)
        fRecord->focusLocked[i] = fLocks[i];
    QDialog::accept();
}

// Foci, locks and the custom flag live only in the dialog until OK, so leaving them out here
// discards those edits.
void TCustomizeExitWaveReconstructionDialog::reject()
{
    StoreAreas();
    QDialog::reject();
}
