/*
 * Lets the user choose the blurring function, the noise and the iteration settings, and keeps the
 * accepted choice in the record the caller passes in. The constructor lays out the form, copies
 * the record into it and then picks a blurring image whose size suits the source window's data. On
 * OK, accept runs Validate and, if that passes, Store, which is the one place here that writes to
 * the record. The record is held by pointer and has to outlive the dialog.
 */
#include "analysis/ui/maxent/TMaximumEntropyDeconvolutionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "analysis/ui/FormPlacement.h"
#include "analysis/ui/maxent/MaxEntCommands.h"
#include "analysis/ui/maxent/MaxEntParameters.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

TMaximumEntropyDeconvolutionDialog::TMaximumEntropyDeconvolutionDialog(TMaxEntParameters* record, QWidget* parent)
    : TMaxEntDialogBase(parent), fRecord(record)
{
    // The blur buttons have the group box as parent and the noise buttons a widget of their own,
    // so choosing in one set leaves the other alone.
    setObjectName(QStringLiteral("TMaximumEntropyDeconvolutionDialog"));
    setWindowTitle(QStringLiteral("Maximum Entropy Deconvolution"));
    setFixedSize(539, 451);
    auto* blur = PlaceOnForm(this, new QGroupBox(QStringLiteral("Specify Blurring Function")), "groupBox",
                             QRect(14, 8, 510, 90));
    fUseImage =
        PlaceOnForm(blur, new QRadioButton(QStringLiteral("Use Image")), "useBlurImage", QRect(10, 24, 110, 22));
    fBlurBox = PlaceOnForm(blur, new QComboBox, "blurImage", QRect(120, 22, 250, 24));
    fShift = PlaceOnForm(blur, new QCheckBox(QStringLiteral("Shift to (0,0)")), "shiftToZero", QRect(380, 24, 120, 22));
    fUseGaussian = PlaceOnForm(blur, new QRadioButton(QStringLiteral("Gaussian Blur with Half-Width at Half Height")),
                               "useGaussianBlur", QRect(10, 56, 330, 22));
    fSigma = PlaceOnForm(blur, new QLineEdit(QStringLiteral("8")), "sigmaBlur", QRect(345, 54, 60, 24));
    PlaceOnForm(blur, new QLabel(QStringLiteral("Pixels")), "label", QRect(410, 56, 60, 20));
    BuildNoiseGroup(QRect(14, 104, 510, 112), "widget");
    BuildAdjustableGroup(QRect(14, 222, 510, 112));
    auto* options = PlaceOnForm(this, new QGroupBox(QStringLiteral("Options")), "groupBox_4", QRect(14, 340, 510, 60));
    fShowNoise = PlaceOnForm(options, new QCheckBox(QStringLiteral("Display Noise Image")), "displayNoiseImage",
                             QRect(10, 26, 200, 22));
    fShowBlur = PlaceOnForm(options, new QCheckBox(QStringLiteral("Display Normalized Blurring Image")),
                            "displayBlurImage", QRect(220, 26, 280, 22));
    auto* buttons = PlaceOnForm(this, new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                                "buttonBox", QRect(330, 410, 190, 32));
    connect(buttons, &QDialogButtonBox::accepted, this, &TMaximumEntropyDeconvolutionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const TMaxEntParameters& r = *fRecord;
    (r.blurSource == 1 ? fUseGaussian : fUseImage)->setChecked(true);
    fShift->setChecked(r.shiftToZero);
    fSigma->setText(QString::asprintf("%d", r.halfWidth));
    FillNoise(r.noiseSource, r.percentage);
    FillAdjustable(r.settings);
    fShowNoise->setChecked(r.displayNoiseImage);
    fShowBlur->setChecked(r.displayBlurImage);
    FillWindowBoxes({fBlurBox, fNoiseBox});
    // Comes after the record and the window list are in the controls: it searches fWindows and may
    // override the blur button checked above.
    ChooseBlurThatFits();
    connect(fSigma, &QLineEdit::textEdited, this, &TMaximumEntropyDeconvolutionDialog::guassianSigmaEdited);
}

// Measures the selected rectangle, or the whole image without a selection, through the same region
// function the command offers for a run. False when the source window has closed or has no image;
// width and height are then not to be used.
bool TMaximumEntropyDeconvolutionDialog::DataSize(int& width, int& height) const
{
    const TImageWindow* source = fRecord->source;
    if (!source || !source->Image())
        return false;
    const std::optional<TIntRect> region = MaxEntRegionOf(*source);
    return MaxEntDataSize(*source->Image(), region ? &*region : nullptr, width, height);
}

// Without a data size the box and the buttons stay as they are. Otherwise, with the source at
// index 0, an image too large at 1 and one that fits at 2, and no earlier blur, the loop passes
// over the first two and selects 2. A found image moves the box but does not turn the Gaussian
// choice off.
void TMaximumEntropyDeconvolutionDialog::ChooseBlurThatFits()
{
    int width = 0, height = 0;
    if (!DataSize(width, height))
        return;
    QString unused;
    const auto fits = [&](const TImageWindow* w) {
        return w && w != fRecord->source && w->Image() && w->Image()->HasPixels() &&
               MaxEntBlurFits(*w->Image(), width, height, unused);
    };
    // The blur last accepted while it is open and fits; else the first
    // other image that fits; else the Gaussian.
    int chosen = fWindows.indexOf(fRecord->blurImage);
    // The remembered window is tested again, because its image or the selection in the source may
    // have changed since it was accepted.
    if (chosen < 0 || !fits(fWindows[chosen])) {
        chosen = -1;
        for (int i = 0; i < fWindows.size() && chosen < 0; ++i)
            if (fits(fWindows[i]))
                chosen = i;
    }
    if (chosen >= 0)
        fBlurBox->setCurrentIndex(chosen);
    else if (fUseImage->isChecked())
        fUseGaussian->setChecked(true);
}

// Programmatic setText does not emit textEdited, so filling in the stored half-width leaves the
// blur choice alone.
void TMaximumEntropyDeconvolutionDialog::guassianSigmaEdited(const QString&)
{
    if (!fUseGaussian->isChecked())
        fUseGaussian->setChecked(true);
}

bool TMaximumEntropyDeconvolutionDialog::Validate() const
{
    // Filled just to run the checks and then dropped; the record is not touched here.
    TMaxEntSettings settings;
    if (!ReadAdjustable(settings))
        return false;
    bool ok = false;
    const int halfWidth = fSigma->text().trimmed().toInt(&ok);
    // The half-width counts when the Gaussian is chosen; with an image chosen, a bad text passes
    // here and Store keeps the old width.
    if (fUseGaussian->isChecked() && (!ok || halfWidth < 1 || halfWidth > 32767)) {
        ShowAlert("Improper Value for Half-Width at Half Height");
        return false;
    }
    const TImageWindow* blur = WindowAt(fBlurBox);
    // This test has to come before the size check, which dereferences blur and its image.
    if (!fUseGaussian->isChecked() && (!blur || !blur->Image() || !blur->Image()->HasPixels())) {
        ShowAlert("Improper Value for Blurring Image");
        return false;
    }
    int width = 0, height = 0;
    QString error;
    // When the data size cannot be found the fit is not judged and the check moves on to the
    // noise.
    if (!fUseGaussian->isChecked() && DataSize(width, height) && !MaxEntBlurFits(*blur->Image(), width, height, error)) {
        ShowAlert(error);
        return false;
    }
    return NoiseChoiceValid();
}

// Parses the fields again instead of taking values from Validate, so it can be called by itself. A
// number that does not parse or lies below its lower limit leaves the record's earlier value:
// "abc" for the iterations keeps the last count.
void TMaximumEntropyDeconvolutionDialog::Store()
{
    TMaxEntParameters& r = *fRecord;
    TMaxEntSettings settings = r.settings;
    bool ok = false;
    if (const float c = fChangeLambda->text().trimmed().toFloat(&ok); ok && c > 0.0f)
        settings.changeLambda = c;
    if (const int n = fIterations->text().trimmed().toInt(&ok); ok && n >= 0)
        settings.iterations = n;
    if (const int n = fConjugate->text().trimmed().toInt(&ok); ok && n >= 0)
        settings.conjugateSteps = n;
    r.settings = settings;
    r.percentage = Percentage();
    if (const int h = fSigma->text().trimmed().toInt(&ok); ok && h >= 1)
        r.halfWidth = h;
    r.noiseSource = NoiseSource();
    r.blurSource = fUseGaussian->isChecked() ? 1 : 0;
    r.shiftToZero = fShift->isChecked();
    r.displayNoiseImage = fShowNoise->isChecked();
    r.displayBlurImage = fShowBlur->isChecked();
    // The image is replaced only while an image is the chosen source. Accepting a Gaussian
    // therefore keeps the earlier blurring image for the next opening, and the noise image below
    // is kept in the same way.
    if (r.blurSource == 0)
        r.blurImage = WindowAt(fBlurBox);
    if (r.noiseSource == kNoiseImage)
        r.noiseImage = WindowAt(fNoiseBox);
}

void TMaximumEntropyDeconvolutionDialog::accept()
{
    // A refused entry leaves the dialog open with the user's text in place, so it can be
    // corrected.
    if (!Validate())
        return;
    Store();
    QDialog::accept();
}
