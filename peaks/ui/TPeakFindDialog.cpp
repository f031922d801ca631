/*
 * Builds one form for two kinds of search, fills it from the parameter record or from the range of
 * the data, and writes it back on OK. Both constructors call BuildForm first and then store the
 * range estimates in the record, because the two preset slots read them from there and not from
 * the labels. Those estimates, and any preset a slot has written, therefore remain in the record
 * after Cancel. accept copies the fields into the record only when every check has passed, and the
 * image pointer it stores tells the next opening whether the values belong to the same image.
 */
#include "peaks/ui/TPeakFindDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "core/ui/NumberFields.h"
#include "peaks/ui/DialogFields.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

namespace peak_find_dialog {

// A whole number as the search reads it: a text that is not a whole
// number, "2.5" included, gives 0.
std::int16_t WholeNumber(const QString& text)
{
    // ok turns false for an empty text and for a number outside the range of int as well, so these
    // give 0 too; blanks around the digits do no harm.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::int16_t(v) : std::int16_t(0);
}

} // namespace peak_find_dialog

TPeakFindDialog::TPeakFindDialog(TImage* image, TPeakFindParameters* record, QWidget* parent)
    : QDialog(parent), fImage(image), fRecord(record)
{
    // The fields do not exist before this call, so it must come before anything is shown in them.
    BuildForm();
    // Defaults go into a copy, so that opening the dialog for a new image and cancelling it keeps
    // the accepted criteria; only the two estimates are written back below.
    TPeakFindParameters shown = *fRecord;
    // Images are compared by pointer. The same image, or one without an array, shows the record as
    // it stands.
    if (shown.image != image && image && image->GetArray()) {
        TArray* values = image->GetArray();
        const float min = values->GetMinimum();
        const float max = values->GetMaximum();
        shown.cmRadius = 5;
        shown.useCMRefinement = 0;
        shown.minDistance = 8;
        shown.estimatedMin = min;
        shown.estimatedMax = max;
        shown.edgeDistance = 5;
        shown.findMaxima = 1;
        shown.createBinaryPeakImage = 0;
        // The window starts four fifths of the way up the range: min 50 and max 250 give 50 + 0.8
        // * 200 = 210 for the lower threshold and 250.025 for the upper.
        shown.lowerThreshold = float(double(min) + 0.8 * (double(max) - double(min)));
        shown.upperThreshold = float(double(max) * 1.0001);
    }
    // The presets start from the estimates of the image shown, not from
    // those of an image the record was filled for before.
    fRecord->estimatedMin = shown.estimatedMin;
    fRecord->estimatedMax = shown.estimatedMax;
    SetShown(fLower, GeneralText(shown.lowerThreshold));
    SetShown(fUpper, GeneralText(shown.upperThreshold));
    SetShown(fCMRadius, QString::number(shown.cmRadius));
    fUseCM->setChecked(shown.useCMRefinement != 0);
    SetShown(fMinDistance, QString::number(shown.minDistance));
    fEstimatedMin->setText(GeneralText(shown.estimatedMin));
    fEstimatedMax->setText(GeneralText(shown.estimatedMax));
    SetShown(fEdge, QString::number(shown.edgeDistance));
    (shown.findMaxima ? fFindMaxima : fFindMinima)->setChecked(true);
    fBinaryImage->setChecked(shown.createBinaryPeakImage != 0);
}

TPeakFindDialog::TPeakFindDialog(TImage3D* volume, TPeakFindParameters* record, QWidget* parent)
    : QDialog(parent), fVolume(volume), fRecord(record)
{
    BuildForm();
    float min = 0.0f, max = 0.0f;
    if (volume && volume->GetData()) {
        // The positions of the extremes are required by the calls but not used; only the two
        // values matter here.
        int x, y, z;
        min = volume->GetData()->Minimum(&x, &y, &z);
        max = volume->GetData()->Maximum(&x, &y, &z);
    }
    TPeakFindParameters& r = *fRecord;
    // The volume's range replaces the estimates straight away, so a click on Find Maxima works
    // from this volume and not from an image searched earlier.
    r.estimatedMin = min;
    r.estimatedMax = max;
    // The fixed fields still need valid texts: accept reads them into the record in volume mode
    // too, as radius 5 and distance 0.
    SetShown(fCMRadius, QStringLiteral("5"));
    fCMRadius->setEnabled(false);
    fUseCM->setChecked(false);
    fUseCM->setEnabled(false);
    SetShown(fMinDistance, QStringLiteral("0"));
    fMinDistance->setEnabled(false);
    fEstimatedMin->setText(GeneralText(min));
    fEstimatedMax->setText(GeneralText(max));
    SetShown(fEdge, QStringLiteral("2"));
    fFindMaxima->setChecked(true);
    fFindMinima->setEnabled(false);
    fBinaryImage->setChecked(false);
    // A hidden box is still read by accept, so it is unchecked first and the record gets 0.
    fBinaryImage->setVisible(false);
    // 0.8 max and 1.01 max turn round for a negative maximum (lower above
    // upper, which the search takes for minima): scale by |max| instead.
    const double m = double(max), am = std::fabs(m);
    // A maximum of 200 gives the window 160 to 202, and a maximum of -100 gives -120 to -99, so
    // the maximum lies inside in both cases.
    SetShown(fLower, GeneralText(float(m - 0.2 * am)));
    SetShown(fUpper, GeneralText(float(m + 0.01 * am)));
}

void TPeakFindDialog::BuildForm()
{
    using namespace peak_find_dialog;
    setObjectName(QStringLiteral("TPeakFindDialog"));
    setWindowTitle(QStringLiteral("Peak Finding Criteria"));
    SetPointSize(this, 8);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Peak Finding Criteria"));
    auto* rows = new QVBoxLayout(group);
    // Each call appends a new line to the group and returns it for filling, so the order of the
    // calls is the order of the lines on the form.
    auto row = [rows] {
        auto* h = new QHBoxLayout;
        rows->addLayout(h);
        return h;
    };
    // Labels before the edits share one width so the edits line up.
    auto lead = [](const char* text) {
        QLabel* l = LatinLabel(text);
        l->setFixedWidth(130);
        return l;
    };
    auto edit = [](const char* name) { return NamedEdit(name, 72); };

    fFindMaxima = new QRadioButton(QStringLiteral("Find Maxima"));
    fFindMaxima->setObjectName(QStringLiteral("findMaxima"));
    fFindMinima = new QRadioButton(QStringLiteral("Find Minima"));
    fFindMinima->setObjectName(QStringLiteral("findMinima"));
    auto* kind = new QButtonGroup(this);
    kind->addButton(fFindMaxima);
    kind->addButton(fFindMinima);
    fBinaryImage = new QCheckBox(QStringLiteral("Create Binary Peak Image"));
    fBinaryImage->setObjectName(QStringLiteral("createBinaryPeakImage"));
    auto* buttons1 = new QVBoxLayout;
    buttons1->addWidget(fFindMaxima);
    buttons1->addWidget(fFindMinima);
    QHBoxLayout* r1 = row();
    r1->addLayout(buttons1);
    r1->addStretch();
    r1->addWidget(fBinaryImage, 0, Qt::AlignTop);

    // The thresholds, like the estimates, show six digits whole ("-1.23457e-05").
    QFont small = font();
    small.setPointSize(8);
    // The width is measured in the 8 point size the form uses. If the form's size changes, this
    // one must follow, or long values may no longer fit.
    const int longest = QFontMetrics(small).horizontalAdvance(QStringLiteral("-1.23457e-05"));
    // The 12 extra pixels leave room around the text: a longest text of 70 pixels gives an edit of
    // 82, one of 50 keeps the minimum of 72.
    fUpper = NamedEdit("upperThreshold", std::max(72, longest + 12));
    fLower = NamedEdit("lowerThreshold", std::max(72, longest + 12));
    // Room for the longest value six digits give ("-1.23457e-05"), so none is cut.
    fEstimatedMax = new QLabel;
    fEstimatedMax->setObjectName(QStringLiteral("estimatedMax"));
    fEstimatedMin = new QLabel;
    fEstimatedMin->setObjectName(QStringLiteral("estimatedMin"));
    for (QLabel* value : {fEstimatedMax, fEstimatedMin})
        value->setMinimumWidth(std::max(60, longest));
    QHBoxLayout* r2 = row();
    r2->addWidget(lead("Upper Threshold"));
    r2->addWidget(fUpper);
    r2->addItem(new QSpacerItem(80, 20, QSizePolicy::Expanding));
    r2->addWidget(LatinLabel("Est. Max. = "));
    r2->addWidget(fEstimatedMax);
    QHBoxLayout* r3 = row();
    r3->addWidget(lead("Lower Threshold"));
    r3->addWidget(fLower);
    r3->addItem(new QSpacerItem(80, 20, QSizePolicy::Expanding));
    r3->addWidget(LatinLabel("Est. Min. = "));
    r3->addWidget(fEstimatedMin);

    fEdge = edit("edgeDistance");
    QHBoxLayout* r4 = row();
    r4->addWidget(lead("Eliminate Peaks Within"));
    r4->addWidget(fEdge);
    r4->addWidget(LatinLabel("pixels from Edges"));
    r4->addStretch();

    fUseCM = new QCheckBox(QStringLiteral("Use Center of Mass Refinement - Radius   "));
    fUseCM->setObjectName(QStringLiteral("useCMRefinement"));
    fCMRadius = edit("cmRadius");
    QHBoxLayout* r5 = row();
    r5->addWidget(fUseCM);
    r5->addWidget(fCMRadius);
    r5->addWidget(LatinLabel("   Pixels"));
    r5->addStretch();
    rows->addWidget(LatinLabel("(Serves as an initial exclusion radius)"));

    auto* distanceText = LatinLabel("Min. Distance between Refined Peaks\n(Serves as an initial exclusion radius)");
    distanceText->setWordWrap(true);
    fMinDistance = edit("minDistance");
    QHBoxLayout* r6 = row();
    r6->addWidget(distanceText, 1);
    r6->addWidget(fMinDistance);
    r6->addWidget(LatinLabel(" Pixels"));
    layout->addWidget(group);

    layout->addWidget(OkCancelButtons(this), 0, Qt::AlignRight);
    // The form's size, or wider where its values need the room.
    const QSize need = sizeHint();
    setFixedSize(std::max(437, need.width()), std::max(355, need.height()));
    // clicked, unlike toggled, is not sent by setChecked. The constructors can therefore choose a
    // button without a preset replacing the thresholds they show.
    connect(fFindMaxima, &QRadioButton::clicked, this, &TPeakFindDialog::searchForMaximaClicked);
    connect(fFindMinima, &QRadioButton::clicked, this, &TPeakFindDialog::searchForMinimaClicked);

    // The calls form one chain, each starting from the widget the last one ended on; a new field
    // has to be linked in at both sides. They follow the layout calls because Qt wants both
    // widgets in the same window.
    setTabOrder(fLower, fUpper);
    setTabOrder(fUpper, fEdge);
    setTabOrder(fEdge, fCMRadius);
    setTabOrder(fCMRadius, fMinDistance);
    setTabOrder(fMinDistance, fFindMaxima);
    setTabOrder(fFindMaxima, fFindMinima);
    setTabOrder(fFindMinima, fBinaryImage);
    setTabOrder(fBinaryImage, fUseCM);
}

void TPeakFindDialog::ShowThresholds()
{
    SetShown(fLower, GeneralText(fRecord->lowerThreshold));
    SetShown(fUpper, GeneralText(fRecord->upperThreshold));
}

void TPeakFindDialog::searchForMaximaClicked()
{
    const double min = fRecord->estimatedMin, max = fRecord->estimatedMax;
    // Adding a hundredth of the absolute value moves the limit up for either sign: 200 gives 202
    // and -50 gives -49.5, so the highest value stays inside the window.
    fRecord->upperThreshold = float(max + 0.01 * std::fabs(max));
    fRecord->lowerThreshold = float(min + 0.8 * (max - min));
    ShowThresholds();
}

void TPeakFindDialog::searchForMinimaClicked()
{
    const double min = fRecord->estimatedMin, max = fRecord->estimatedMax;
    // This mirrors the maxima preset at the low end. For min 100 and max 200 the window runs from
    // 99 to 200 - 80 = 120, the lowest fifth of the range and a margin below it.
    fRecord->lowerThreshold = float(min - 0.01 * std::fabs(min));
    fRecord->upperThreshold = float(max - 0.8 * (max - min));
    ShowThresholds();
}

int TPeakFindDialog::RadiusLimit() const
{
    int w = 0, h = 0;
    if (fImage && fImage->GetArray()) {
        w = fImage->GetArray()->Width();
        h = fImage->GetArray()->Height();
    } else if (fVolume) {
        w = fVolume->Nx();
        h = fVolume->Ny();
    }
    // For a single row or column the smaller half would be 1 / 2 = 0 and no radius above 0 could
    // pass. A 1 by 400 image allows 200, a 512 by 300 one allows 150.
    if (w == 1 || h == 1)
        return std::max(w, h) / 2;
    return std::min(w / 2, h / 2);
}

void TPeakFindDialog::accept()
{
    // Letters are refused, never read as 0.
    if (!NumberFieldsAccepted(this))
        return;
    const double limit = RadiusLimit();
    // A flag rather than an early return lets both values be checked, so the user hears of two
    // wrong entries in one attempt.
    bool refused = false;
    // The volume search uses neither radius: its fixed fields are not
    // checked, so a narrow volume can still be searched.
    if (!fVolume) {
        const double radius = LeadingNumber(fCMRadius->text());
        // Written as a negated range, the test also refuses a NaN, for which every comparison is
        // false.
        if (!(radius >= 0.0 && radius <= limit)) {
            ShowAlert("The C.M. Refinement Radius must have a value between 0 and half the width (or height) of "
                      "the Image");
            SetShown(fCMRadius, QString::number(fRecord->cmRadius));
            refused = true;
        }
        const double distance = LeadingNumber(fMinDistance->text());
        if (!(distance >= 0.0 && distance <= limit)) {
            ShowAlert("The Minimum Distance between Peaks must be between 0 and half the width (or height) of the "
                      "Image");
            SetShown(fMinDistance, QString::number(fRecord->minDistance));
            refused = true;
        }
    }
    if (refused)
        return;
    // Nothing above this line changes the record, so a refused OK leaves it as it was.
    TPeakFindParameters& r = *fRecord;
    r.lowerThreshold = float(LeadingNumber(fLower->text()));
    r.upperThreshold = float(LeadingNumber(fUpper->text()));
    r.cmRadius = peak_find_dialog::WholeNumber(fCMRadius->text());
    r.minDistance = peak_find_dialog::WholeNumber(fMinDistance->text());
    r.edgeDistance = peak_find_dialog::WholeNumber(fEdge->text());
    r.useCMRefinement = fUseCM->isChecked() ? 1 : 0;
    r.createBinaryPeakImage = fBinaryImage->isChecked() ? 1 : 0;
    r.findMaxima = fFindMaxima->isChecked() ? 1 : 0;
    // In volume mode this stores null, so the next dialog for an image with an array starts from
    // defaults and does not take over the volume's criteria.
    r.image = fImage;
    QDialog::accept();
}
