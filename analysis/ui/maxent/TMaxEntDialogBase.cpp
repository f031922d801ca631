/*
 * Builds, fills and reads the noise and adjustable-parameter controls that the two deconvolution
 * dialogs have in common. A derived dialog has to call the Build methods first, since the Fill
 * methods write straight to the widgets those create. FillWindowBoxes records the open windows in
 * fWindows in the order their titles enter the boxes, and WindowAt later turns a box index back
 * into a window through that list. The checking methods raise their alert themselves, so a caller
 * just has to stop when one returns false.
 */
#include "analysis/ui/maxent/TMaxEntDialogBase.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/ui/FormPlacement.h"
#include "analysis/maxent/MaxEntImages.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

namespace maxent_dialog_base {

// A whole number of the field, or false when the text is none.
bool WholeNumber(const QLineEdit* field, int* value)
{
    // toInt refuses an empty field, "10.5" and a number too large for an int; *value then keeps
    // what the caller put there.
    bool ok = false;
    const int v = field->text().trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

} // namespace maxent_dialog_base

TMaxEntDialogBase::TMaxEntDialogBase(QWidget* parent) : QDialog(parent) {}

void TMaxEntDialogBase::BuildNoiseGroup(const QRect& geometry, const char* buttonsName)
{
    auto* group = PlaceOnForm(this, new QGroupBox(QStringLiteral("Specify Noise Using...")), "groupBox_2", geometry);
    // The three radio buttons share this widget as their parent, which is what makes them exclude
    // one another.
    auto* buttons = PlaceOnForm(group, new QWidget, buttonsName, QRect(10, 22, 220, 80));
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setObjectName(QStringLiteral("verticalLayout"));
    fWiener = new QRadioButton(QStringLiteral("Wiener Filtered Experiment"), buttons);
    fWiener->setObjectName(QStringLiteral("noiseWienerFilter"));
    fPercentage = new QRadioButton(QStringLiteral("Percentage of Experiment"), buttons);
    fPercentage->setObjectName(QStringLiteral("noisePercentage"));
    fNoiseImage = new QRadioButton(QStringLiteral("Specified Noise Image"), buttons);
    fNoiseImage->setObjectName(QStringLiteral("specifiedNoiseImage"));
    for (QRadioButton* b : {fWiener, fPercentage, fNoiseImage})
        column->addWidget(b);
    fPercentageField = PlaceOnForm(group, new QLineEdit(QStringLiteral("10")), "percentage", QRect(240, 48, 60, 24));
    PlaceOnForm(group, new QLabel(QStringLiteral("%")), "label_2", QRect(305, 50, 20, 20));
    fNoiseBox = PlaceOnForm(group, new QComboBox, "noiseImage", QRect(240, 76, 260, 24));
    // textEdited fires for typing but not for setText, so FillNoise can write the stored
    // percentage without switching the choice to the percentage button.
    connect(fPercentageField, &QLineEdit::textEdited, this, &TMaxEntDialogBase::noisePercentageEdited);
}

void TMaxEntDialogBase::BuildAdjustableGroup(const QRect& geometry)
{
    auto* group = PlaceOnForm(this, new QGroupBox(QStringLiteral("Adjustable Parameters")), "groupBox_3", geometry);
    PlaceOnForm(group, new QLabel(QStringLiteral("Size change in Lagrangian Multipliers")), "label_3",
                QRect(10, 24, 260, 20));
    fChangeLambda =
        PlaceOnForm(group, new QLineEdit(QStringLiteral("0.00001")), "changeLambda", QRect(280, 22, 100, 24));
    PlaceOnForm(group, new QLabel(QStringLiteral("# Iterations")), "label_5", QRect(10, 52, 260, 20));
    fIterations = PlaceOnForm(group, new QLineEdit(QStringLiteral("10")), "numIterations", QRect(280, 50, 100, 24));
    PlaceOnForm(group, new QLabel(QStringLiteral("# Successive conjugate steps")), "label_4", QRect(10, 80, 260, 20));
    fConjugate = PlaceOnForm(group, new QLineEdit(QStringLiteral("10")), "numConjugateSteps", QRect(280, 78, 100, 24));
}

// A source that is neither the percentage nor the image constant checks the Wiener button, the
// same fallback NoiseSource has.
void TMaxEntDialogBase::FillNoise(int source, float percentage)
{
    (source == kNoisePercentage ? fPercentage : source == kNoiseImage ? fNoiseImage : fWiener)->setChecked(true);
    // One decimal is kept, so 12.34 is shown as 12.3 and Percentage reads 12.3 from then on.
    fPercentageField->setText(QString::asprintf("%.1f", double(percentage)));
}

void TMaxEntDialogBase::FillAdjustable(const TMaxEntSettings& s)
{
    // General format: a small change stays readable (and is read back as it was).
    fChangeLambda->setText(QString::number(double(s.changeLambda), 'g', 6));
    fIterations->setText(QString::number(s.iterations));
    fConjugate->setText(QString::number(s.conjugateSteps));
}

void TMaxEntDialogBase::FillWindowBoxes(const QList<QComboBox*>& boxes)
{
    for (TImageWindow* w : ImageWindowList()) {
        if (!w)
            continue;
        // A skipped window enters neither the list nor the boxes, so entry 2 of a box is
        // fWindows[2]. This holds while the boxes start empty and are all filled in a single call.
        fWindows << w;
        const QString title = QString::fromLatin1(w->windowTitle().toLatin1());
        for (QComboBox* b : boxes)
            b->addItem(title);
    }
}

TImageWindow* TMaxEntDialogBase::WindowAt(const QComboBox* box) const
{
    // An empty box has index -1 and also gives null, so callers need one null test for both cases.
    const int i = box ? box->currentIndex() : -1;
    return i >= 0 && i < fWindows.size() ? fWindows[i].data() : nullptr;
}

void TMaxEntDialogBase::noisePercentageEdited(const QString&)
{
    if (!fPercentage->isChecked())
        fPercentage->setChecked(true);
}

int TMaxEntDialogBase::NoiseSource() const
{
    return fPercentage->isChecked() ? kNoisePercentage : fNoiseImage->isChecked() ? kNoiseImage : kNoiseWienerFiltered;
}

float TMaxEntDialogBase::Percentage() const { return fPercentageField->text().trimmed().toFloat(); }

bool TMaxEntDialogBase::NoiseChoiceValid() const
{
    const TImageWindow* noise = WindowAt(fNoiseBox);
    if (NoiseSource() == kNoiseImage && (!noise || !noise->Image() || !noise->Image()->HasPixels())) {
        ShowAlert("Improper Value for Noise Image");
        return false;
    }
    return true;
}

bool TMaxEntDialogBase::ReadAdjustable(TMaxEntSettings& s) const
{
    bool ok = false;
    const float c = fChangeLambda->text().trimmed().toFloat(&ok);
    // The negated comparison refuses NaN as well as zero and negatives; "inf" parses as a number
    // and needs the test of its own.
    if (!ok || !(c > 0.0f) || !std::isfinite(c)) {
        ShowAlert("Improper Value for Size change in Lagrangian Multipliers");
        return false;
    }
    int iterations = 0, steps = 0;
    // Zero iterations are accepted; the range is 0 to 32767, both ends included, as for the
    // conjugate steps below.
    if (!maxent_dialog_base::WholeNumber(fIterations, &iterations) || iterations < 0 || iterations > 32767) {
        ShowAlert("Improper Value for # Iterations");
        return false;
    }
    if (!maxent_dialog_base::WholeNumber(fConjugate, &steps) || steps < 0 || steps > 32767) {
        ShowAlert("Improper Value for # Successive conjugate steps");
        return false;
    }
    // Nothing is written until all three fields have passed, so a refused entry leaves the
    // caller's settings as they were.
    s.changeLambda = c;
    s.iterations = iterations;
    s.conjugateSteps = steps;
    return true;
}
