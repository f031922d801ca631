/*
 * Builds the form of a Shiske-filter run and moves its values to and from fWork, the working
 * record that the base class commits. Controls are known by object name: ShowRecordFields and
 * accept use the names given during construction, so a rename has to be made in all these places.
 * Accepting follows a strict order: verify the series, read the numbers into locals, check them,
 * store them in fWork, recompute the focus values, commit and close. A failed check returns before
 * the commit, with the dialog still open.
 */
#include "reconstruction/ui/TRunShiskeFilterDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "reconstruction/ui/RunDialogForms.h"
#include "stack/TImageStack.h"

TRunShiskeFilterDialog::TRunShiskeFilterDialog(TIERecord* record, QWidget* parent)
    : TFocalSeriesRunDialog(record, kShiske, parent)
{
    using namespace rundialogforms;
    setObjectName(QStringLiteral("TRunShiskeFilterDialog"));
    setWindowTitle(QStringLiteral("Shiske Through Focus Potential Reconstruction"));
    resize(700, 537);
    setMinimumSize(700, 529);
    setMaximumSize(700, 550);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(SourceRow(this, QStringLiteral("Select Starting File for the Reconstruction...")));
    outer->addLayout(NameRow(this, QStringLiteral("File Name")));
    auto* series = new QGridLayout;
    AddField(series, 0, 0, this, "startingFocus", QString::fromUtf8("First Focus [\u00c5]"));
    AddField(series, 0, 2, this, "numImages", QStringLiteral("# Images in Series"));
    AddField(series, 0, 4, this, "sampling", QString::fromUtf8("Image Sampling [\u00c5/px] "));
    AddField(series, 1, 0, this, "increment", QStringLiteral("Image Number Increment"));
    AddField(series, 1, 2, this, "focusStep", QString::fromUtf8("Focus Step [\u00c5]    "));
    outer->addLayout(series);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(AddCheck(this, "imagesAreSimulated", QStringLiteral("Simulated Images (no alignment/noise processing")));
    numbers->addLayout(NumberRow(this));
    auto* customize = new QPushButton(QStringLiteral("Customize Reconstruction..."), this);
    customize->setObjectName(QStringLiteral("customizeReconstruction"));
    numbers->addWidget(customize);
    outer->addLayout(numbers);
    outer->addWidget(MicroscopeGroup(this, false));
    auto* groups = new QHBoxLayout;
    groups->addWidget(PreFilterGroup(this, false));
    groups->addWidget(AlignmentGroup(this, false));
    outer->addLayout(groups);
    auto* post = AddGroup(this, "postProcessing", QStringLiteral("Post Reconstruction Filtering"), true);
    post->setChecked(false);
    auto* postRow = new QHBoxLayout(post);
    postRow->addWidget(AddCheck(post, "postLowFrequencyFilter", QStringLiteral("Low Frequency Filter            ")));
    auto* value = new QLineEdit(post);
    value->setObjectName(QStringLiteral("postLowFrequencyFilterValue"));
    postRow->addWidget(value);
    postRow->addWidget(new QLabel(QString::fromUtf8("1/\u00c5"), post));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(post);
    bottom->addWidget(ButtonBox(this));
    outer->addLayout(bottom);
    UseSmallFont(this);
    connect(findChild<QPushButton*>(QStringLiteral("selectImage")), &QPushButton::clicked, this,
            &TFocalSeriesRunDialog::selectReconstructionSeries);
    connect(customize, &QPushButton::clicked, this, &TFocalSeriesRunDialog::customizeReconstruction);
    // Comes last because the base constructor ran before any control of this form existed.
    FinishConstruction(QStringLiteral("Reconstruct"));
}

void TRunShiskeFilterDialog::ShowRecordFields()
{
    TFocalSeriesRunDialog::ShowRecordFields();
    // Set after the base call, so that the stored preFilter decides the group's tick whatever the
    // base did to it.
    SetChecked("preAlignmentProcessing", fWork.preFilter);
}

void TRunShiskeFilterDialog::accept()
{
    if (!VerifyReconstructionSeries())
        return;
    TIERecord& r = fWork;
    TMicroscope& m = r.microscope;
    // The numbers go into locals seeded from the record, so a bad entry stores none of them: with
    // a good Sampling and an unreadable Cs, the method returns before r.sampling changes.
    float sampling = r.sampling, voltage = m.voltage, cs = m.cs3, cs5 = m.cs5, spread = m.focusSpread;
    float divergence = m.divergence, aperture = m.objectiveApertureOuter;
    float high = r.highFrequencyFilterValue, low = r.lowFrequencyFilterValue, post = r.postLowFrequencyFilterValue;
    float cutoff = r.phaseCorrelationCutoff;
    // The chain stops at the first field that fails. Filter limits are asked for whether or not
    // their filters are ticked.
    if (!ReadNumber("sampling", "the Sampling", sampling) || !ReadNumber("voltage", "the Voltage", voltage) ||
        !ReadNumber("cs", "Cs", cs) || !ReadNumber("cs5", "Cs5", cs5) ||
        !ReadNumber("focusSpread", "the Focus Spread", spread) ||
        !ReadNumber("divergence", "the Divergence", divergence) || !ReadNumber("aperture", "the Aperture", aperture) ||
        !ReadNumber("highFrequencyFilterValue", "the High Frequency Limit", high) ||
        !ReadNumber("lowFrequencyFilterValue", "the Low Frequency Filter", low) ||
        !ReadNumber("postLowFrequencyFilterValue", "the Post Reconstruction Filter", post) ||
        !ReadNumber("phaseCorrelationCutoff", "the Cut-off", cutoff))
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negatives. If
    // both values are bad the alert names the Sampling; the Voltage is named only when the
    // Sampling passed.
    if (!(sampling > 0) || !(voltage > 0)) {
        ShowAlert(QStringLiteral("Improper Value for %1: it must be greater than 0.")
                      .arg(sampling > 0 ? QStringLiteral("the Voltage") : QStringLiteral("the Sampling")));
        return;
    }
    // A range applies only to a series held in one file, and only if its fields were not
    // explicitly hidden.
    if (r.seriesInOneFile && !Field("startingNumber")->isHidden()) {
        const int count = r.imageStack ? r.imageStack->GetCount() : r.imageCount;
        // The record counts images from 0 and the form from 1. For 20 images, entering 5 and 10
        // stores 4 and 9. The first number just read is the lower bound for the last, so 5 and 5
        // selects one image, while 5 and 3 is out of range.
        int first = r.firstNumber + 1, last = r.lastNumber + 1;
        if (!ReadWhole("startingNumber", "the Starting Number", 1, count, first) ||
            !ReadWhole("endingNumber", "the Ending Number", first, count, last))
            return;
        r.firstNumber = first - 1;
        r.lastNumber = last - 1;
    }
    // The form has no coma or astigmatism: the filter runs without them.
    m.comaMagnitude = m.astigmatism2FoldMagnitude = m.astigmatism3FoldMagnitude = 0;
    r.sampling = sampling;
    m.SetVoltage(voltage);
    m.cs3 = cs;
    m.cs5 = cs5;
    m.focusSpread = spread;
    m.divergence = divergence;
    m.objectiveApertureOuter = aperture;
    r.highFrequencyFilterValue = high;
    r.lowFrequencyFilterValue = low;
    r.postLowFrequencyFilterValue = post;
    r.phaseCorrelationCutoff = cutoff;
    r.imagesAreSimulated = Check("imagesAreSimulated")->isChecked();
    r.wienerFilter = Check("wienerFilter")->isChecked();
    r.highFrequencyFilter = Check("highFrequencyFilter")->isChecked();
    r.lowFrequencyFilter = Check("lowFrequencyFilter")->isChecked();
    r.postLowFrequencyFilter = Check("postLowFrequencyFilter")->isChecked();
    // The low frequency filter is the only post-filter on this form, so its box alone decides
    // postFilter; the group's own tick is not read.
    r.postFilter = r.postLowFrequencyFilter;
    // Derived from the three boxes rather than from the group's tick: with only the low frequency
    // filter on it is true, with all three off it is false.
    r.preFilter = r.wienerFilter || r.lowFrequencyFilter || r.highFrequencyFilter;
    r.alignmentMethod = findChild<QRadioButton*>(QStringLiteral("alignCrossCorrelation"))->isChecked() ? 0 : 1;
    r.alignImages = Group("alignImages")->isChecked();
    // The focus step of this form is the step from one image used to the next.
    RecomputeFocusValues(false);
    // The optics of the last run become those of new simulations.
    UseAsDefaultMicroscope();
    // The commit has to precede closing, so that the caller finds the finished values once the
    // dialog returns.
    CommitRecord();
    QDialog::accept();
}
