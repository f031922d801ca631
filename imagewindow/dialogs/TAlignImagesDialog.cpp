/*
 * Lets the user pick two images, an alignment method and its options, and returns them as one
 * record. Both choosers are filled once, in the constructor, with the same filter. GetSettings
 * reads the widgets at each call, and accept uses it to test exactly the values a caller would
 * get. Messages appear one at a time, for the first test that fails.
 */
#include "imagewindow/dialogs/TAlignImagesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/CorrelationDialogFields.h"
#include "imagewindow/dialogs/TPhaseCorrelateDialog.h"

namespace align_images_dialog {

// The command itself is offered only on a real image (a wave or a transform
// has no intensity pattern to correlate shift by shift), so the lists hold
// the images it can align.
bool SingleRealImage(const TImage& image)
{
    // GetType is not const, hence the cast. Stack images, which the chooser's default filter
    // admits, are left out here.
    const std::uint32_t kind = const_cast<TImage&>(image).GetType();
    return (kind == TImage::kImageKind || kind == 'simg') && !image.IsComplex();
}

} // namespace align_images_dialog

TAlignImagesDialog::TAlignImagesDialog(QWidget* parent) : QDialog(parent)
{
    using namespace align_images_dialog;
    setObjectName(QStringLiteral("TAlignImagesDialog"));
    setWindowTitle(QStringLiteral("Align Two Images"));
    setFixedSize(418, 378);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    QComboBox* first = AddImageChooserBox(layout, QStringLiteral("Choose Image 1"), "firstImage", "label");
    QComboBox* second = AddImageChooserBox(layout, QStringLiteral("Choose Image 2"), "secondImage", "label_2");
    auto* methods = new QGroupBox(QStringLiteral("Alignment Method"));
    methods->setObjectName(QStringLiteral("groupBox_2"));
    auto* methodColumn = new QVBoxLayout(methods);
    fCross = new QRadioButton(QStringLiteral("Cross Correlation"));
    fCross->setObjectName(QStringLiteral("crossCorrelation"));
    // Radio buttons with the same parent exclude each other, so one pointer is enough: with this
    // one ticked by default, its being off means phase correlation.
    fCross->setChecked(true);
    auto* phase = new QRadioButton(QStringLiteral("Phase Correlation"));
    phase->setObjectName(QStringLiteral("phaseCorrelation"));
    methodColumn->addWidget(fCross);
    methodColumn->addWidget(phase);
    layout->addWidget(methods);
    auto* options = new QGroupBox(QStringLiteral("Phase Correlation Options"));
    options->setObjectName(QStringLiteral("groupBox_3"));
    auto* optionColumn = new QVBoxLayout(options);
    optionColumn->addLayout(CutoffRow(&fCutoff, "0.24"));
    layout->addWidget(options);
    layout->addWidget(FocusShiftGroup("groupBox", &fFocus, &fVoltage));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    // No start window is given, so both boxes open on the first entry and the user has to change
    // at least one before OK succeeds.
    fFirst.Fill(first, nullptr, &SingleRealImage);
    fSecond.Fill(second, nullptr, &SingleRealImage);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAlignImagesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Can be called at any time, even with unusable input: a window that has closed gives null and a
// field without a finite number counts as 0.
TAlignImagesChoices TAlignImagesDialog::GetSettings() const
{
    using namespace align_images_dialog;
    TAlignImagesChoices c;
    c.first = fFirst.ChosenWindow();
    c.second = fSecond.ChosenWindow();
    c.method = fCross->isChecked() ? 0 : 1;
    c.cutoff = NumberFieldValue(fCutoff);
    c.focus = NumberFieldValue(fFocus);
    // The voltage field is in kV and is passed on in that unit; only the resulting wavelength is
    // kept in the record.
    c.wavelength = float(ElectronWavelengthAngstrom(NumberFieldValue(fVoltage)));
    return c;
}

void TAlignImagesDialog::accept()
{
    // The windows are looked up again at this point, so one that closed while the dialog was open
    // is caught by the null test below.
    const TAlignImagesChoices c = GetSettings();
    TImage* a = c.first ? c.first->Image() : nullptr;
    TImage* b = c.second ? c.second->Image() : nullptr;
    if (!a || !b) {
        ShowAlert(QStringLiteral("There is no image to choose"));
        return;
    }
    // Compares the images rather than the list positions, and comes before the size test, which an
    // image paired with itself would pass.
    if (a == b) {
        ShowAlert(QStringLiteral("Choose two different images"));
        return;
    }
    if (a->Width() != b->Width() || a->Height() != b->Height()) {
        ShowAlert(QStringLiteral("Images need to have the same dimensions"));
        return;
    }
    // The cut-off and wavelength are tested only for phase correlation, so a cut-off of "abc",
    // read as 0, does not block a cross-correlation. The focus is not tested for either method,
    // and 0 is its preset.
    if (c.method == 1 && (!(c.cutoff > 0.0f) || !(c.wavelength > 0.0f))) {
        ShowAlert(QStringLiteral("Improper Value for cutoff or voltage"));
        return;
    }
    QDialog::accept();
}
