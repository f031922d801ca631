/*
 * Builds three dialogs for Gaussian peak fitting from a shared set of helpers. The single-peak and
 * peak-pair dialogs each load a caller's record in the constructor and write it in accept once the
 * number check has passed; the helpers come in matching show and read halves, so both records are
 * treated alike. Those records are used without a null test and must outlive their dialogs. The
 * third dialog takes no record and starts from fixed default choices.
 */
#include "peaks/ui/TFitGaussianPeaksDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ui/NumberFields.h"
#include "peaks/ui/DialogFields.h"

namespace fit_gaussian_dialogs {

// Whole numbers keep their low 16 bits, as the record stores them.
short Whole(const QLineEdit* e) { return short(LeadingInt(e->text())); }
float RealOf(const QLineEdit* e) { return float(LeadingNumber(e->text())); }

// Rows appear in the order of the calls. The form places the edit and takes it into its widget's
// ownership, while the returned pointer lets the dialog fill and read it later.
QLineEdit* AddRow(QFormLayout* form, const char* label, const char* name, int maxWidth = 50)
{
    QLineEdit* e = NamedEdit(name, -maxWidth);
    form->addRow(QString::fromLatin1(label), e);
    return e;
}

// The four fields both records share, shown and read the same way.
template <class Record>
void ShowCommonFields(const Record& r, QLineEdit* chi, QLineEdit* across, QLineEdit* minPixels, QLineEdit* iterations)
{
    // All four edits have the same type, so arguments passed in the wrong order still compile and
    // would put values in each other's fields. The order here must match ReadCommonFields and the
    // calls of both dialogs.
    SetShown(chi, GeneralText(double(r.maxChiSquare)));
    SetShown(across, QString::number(r.estimateNumPixelsAcross));
    SetShown(minPixels, QString::number(r.minNumberOfPixelsInPeak));
    SetShown(iterations, QString::number(r.maxNumIterations));
}

// The counterpart of ShowCommonFields. It works for either record through the member names alone,
// so a field renamed in one record breaks the build and not the data.
template <class Record>
void ReadCommonFields(Record& r, const QLineEdit* chi, const QLineEdit* across, const QLineEdit* minPixels,
                      const QLineEdit* iterations)
{
    r.maxChiSquare = RealOf(chi);
    // The three counts go through Whole and can wrap: 70000 is stored as 4464, which is 70000 -
    // 65536.
    r.estimateNumPixelsAcross = Whole(across);
    r.minNumberOfPixelsInPeak = Whole(minPixels);
    r.maxNumIterations = Whole(iterations);
}

// "None", "Output as fitting table", "Output the fits to a file" in one row.
QGroupBox* OutputGroup(QDialog* owner, QRadioButton* out[3])
{
    auto* box = new QGroupBox(QStringLiteral("Output Options"));
    auto* row = new QHBoxLayout(box);
    const char* names[3] = {"noOutput", "outputToTable", "outputToFile"};
    const char* texts[3] = {"None", "Output as fitting table", "Output the fits to a file"};
    // The group is a child of the dialog and goes away with it. It makes the three buttons
    // exclusive; the caller keeps them through the array filled here, in the order none, table,
    // file.
    auto* group = new QButtonGroup(owner);
    for (int i = 0; i < 3; ++i) {
        out[i] = new QRadioButton(QString::fromLatin1(texts[i]));
        out[i]->setObjectName(QLatin1String(names[i]));
        group->addButton(out[i]);
        row->addWidget(out[i]);
    }
    return box;
}

void ShowOutput(QRadioButton* out[3], int output)
{
    // Compares with the named constants and does not use the value as an index, so the order of
    // the buttons need not follow the numbers behind the constants. A value that matches none of
    // them leaves all three buttons unchecked.
    if (output == noOutput)
        out[0]->setChecked(true);
    else if (output == outputToFile)
        out[2]->setChecked(true);
    else if (output == outputToTable)
        out[1]->setChecked(true);
}

// The inverse of ShowOutput. When no button is checked, as after an unknown stored value the user
// did not replace, the result is noOutput.
int ReadOutput(QRadioButton* out[3])
{
    if (out[0]->isChecked())
        return noOutput;
    if (out[2]->isChecked())
        return outputToFile;
    return out[1]->isChecked() ? outputToTable : noOutput;
}

// "Adjustable" / "Fixed", then the initial value: estimated or set.
QGroupBox* ParameterChoice(const char* title, const char* valueTitle)
{
    // Radio buttons exclude each other within one parent widget. The first pair ends up in the
    // outer box and the second pair in the inner one, so choosing Fixed does not disturb the
    // choice between an estimate and a set value.
    auto* box = new QGroupBox(QString::fromLatin1(title));
    auto* column = new QVBoxLayout(box);
    auto* kind = new QHBoxLayout;
    auto* adjustable = new QRadioButton(QStringLiteral("Adjustable"));
    adjustable->setChecked(true);
    kind->addWidget(adjustable);
    kind->addWidget(new QRadioButton(QStringLiteral("Fixed")));
    column->addLayout(kind);
    auto* value = new QGroupBox(QString::fromLatin1(valueTitle));
    auto* valueRow = new QHBoxLayout(value);
    auto* estimate = new QRadioButton(QStringLiteral("Estimate from Data"));
    // Each pair starts with a button checked, so there is a choice in force before the user
    // touches anything.
    estimate->setChecked(true);
    valueRow->addWidget(estimate);
    valueRow->addWidget(new QRadioButton(QStringLiteral("Use Set Value")));
    auto* edit = new QLineEdit(QStringLiteral("0"));
    edit->setMaximumWidth(60);
    valueRow->addWidget(edit);
    column->addWidget(value);
    return box;
}

} // namespace fit_gaussian_dialogs

TFitSingleGaussianPeaksDialog::TFitSingleGaussianPeaksDialog(TFitSingleGaussianPeaksRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    using namespace fit_gaussian_dialogs;
    setObjectName(QStringLiteral("TFitSingleGaussianPeaksDialog"));
    // Named like its sibling: the form's own "Dialog" says nothing.
    setWindowTitle(QStringLiteral("Gaussian Fitting of Single Peaks"));
    resize(426, 295);
    SetPointSize(this, 8);
    auto* layout = new QVBoxLayout(this);
    auto* params = new QGroupBox(QStringLiteral("Adjustable Fitting Parameters"));
    auto* form = new QFormLayout(params);
    // The rows stand in a different order than in the peak-pair dialog, where chi-square comes
    // last. This does no harm because the shared helpers receive the edits by member and not by
    // position in the form.
    fMaxChiSquare = AddRow(form, "Maximum Chi-Square to be used as a Peak", "maxChiSquare", 80);
    fAcross = AddRow(form, "Estimate of Total Number of Pixels Across a Peak", "estimateNumPixelsAcross", 80);
    fMinPixels = AddRow(form, "Minimum Number of Pixels in a Peak", "minNumberOfPixelsInPeak");
    fIterations = AddRow(form, "Maximum number of Optimization Iterations Per Peak   ", "maxNumIterations", 80);
    layout->addWidget(params);
    layout->addWidget(OutputGroup(this, fOutput));
    layout->addWidget(OkCancelButtons(this), 0, Qt::AlignRight);

    ShowCommonFields(*record, fMaxChiSquare, fAcross, fMinPixels, fIterations);
    ShowOutput(fOutput, record->output);
}

void TFitSingleGaussianPeaksDialog::accept()
{
    // Letters are refused, never read as 0.
    if (!NumberFieldsAccepted(this))
        return;
    using namespace fit_gaussian_dialogs;
    // Reached only after the number check, so the record is written as a whole or not at all; the
    // same holds for the peak-pair dialog.
    ReadCommonFields(*fRecord, fMaxChiSquare, fAcross, fMinPixels, fIterations);
    fRecord->output = ReadOutput(fOutput);
    QDialog::accept();
}

TFitDoubleGaussianPeaksDialog::TFitDoubleGaussianPeaksDialog(TFitDoubleGaussianPeaksRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    using namespace fit_gaussian_dialogs;
    setObjectName(QStringLiteral("TFitDoubleGaussianPeaksDialog"));
    setWindowTitle(QStringLiteral("Gaussian Fitting of Pairs of Peaks"));
    resize(448, 437);
    SetPointSize(this, 8);
    auto* layout = new QVBoxLayout(this);
    auto* params = new QGroupBox(QStringLiteral("Adjustable Fitting Parameters"));
    auto* column = new QVBoxLayout(params);
    auto* form = new QFormLayout;
    // The form is nested in a column because the check box and the offset box below it take the
    // full width and are not label and field rows.
    column->addLayout(form);
    fSeparation = AddRow(form, "Maximum separation in Pixels between the Pair of Peaks", "maxSeparation");
    fAcross = AddRow(form, "Estimate of Total Number of Pixels Across a Peak", "estimateNumPixelsAcross");
    fMinPixels = AddRow(form, "Minimum Number of Pixels in a Peak", "minNumberOfPixelsInPeak");
    fIterations = AddRow(form, "Maximum number of Optimization Iterations Per Peak   ", "maxNumIterations");
    fMaxChiSquare = AddRow(form, "Maximum Chi-Square to be used as a Peak", "maxChiSquare");
    fEqualSigma = new QCheckBox(QStringLiteral("use same Half Width for the two peaks"));
    fEqualSigma->setObjectName(QStringLiteral("equalSigma"));
    column->addWidget(fEqualSigma);
    fUnresolved = new QGroupBox(QStringLiteral("Consider peaks as possibly unresolved double-peaks"));
    fUnresolved->setObjectName(QStringLiteral("unresolvedPeaks"));
    // The box's own check mark is the unresolvedPeaks value. While it is off, Qt disables the
    // offset fields inside it.
    fUnresolved->setCheckable(true);
    auto* offset = new QHBoxLayout(fUnresolved);
    fDx = NamedEdit("dx", -30);
    fDy = NamedEdit("dy", -30);
    offset->addWidget(new QLabel(QStringLiteral("Estimated offset of unresolved peak in pixels    ")));
    offset->addWidget(new QLabel(QStringLiteral("dx")));
    offset->addWidget(fDx);
    offset->addWidget(new QLabel(QStringLiteral("dy")));
    offset->addWidget(fDy);
    column->addWidget(fUnresolved);
    layout->addWidget(params);
    layout->addWidget(OutputGroup(this, fOutput));
    layout->addWidget(OkCancelButtons(this), 0, Qt::AlignRight);

    SetShown(fSeparation, QString::number(record->maxSeparation));
    // The common fields are passed in the helper's order, chi-square first, although this form
    // lists them differently.
    ShowCommonFields(*record, fMaxChiSquare, fAcross, fMinPixels, fIterations);
    SetShown(fDx, QString::number(record->dx));
    SetShown(fDy, QString::number(record->dy));
    fUnresolved->setChecked(record->unresolvedPeaks);
    fEqualSigma->setChecked(record->equalSigma);
    ShowOutput(fOutput, record->output);
}

void TFitDoubleGaussianPeaksDialog::accept()
{
    // Letters are refused, never read as 0.
    if (!NumberFieldsAccepted(this))
        return;
    using namespace fit_gaussian_dialogs;
    ReadCommonFields(*fRecord, fMaxChiSquare, fAcross, fMinPixels, fIterations);
    fRecord->maxSeparation = Whole(fSeparation);
    fRecord->unresolvedPeaks = fUnresolved->isChecked();
    // The offsets are stored even when the box is unchecked, so they are still there when the user
    // turns the option on again another time.
    fRecord->dx = Whole(fDx);
    fRecord->dy = Whole(fDy);
    fRecord->output = ReadOutput(fOutput);
    fRecord->equalSigma = fEqualSigma->isChecked();
    QDialog::accept();
}

TFitGaussianDialog::TFitGaussianDialog(QWidget* parent) : QDialog(parent)
{
    using namespace fit_gaussian_dialogs;
    setObjectName(QStringLiteral("TFitGaussianDialog"));
    // Named like its two siblings: the form's own "Dialog" says nothing.
    setWindowTitle(QStringLiteral("Gaussian Fitting of Peaks"));
    resize(660, 476);
    SetPointSize(this, 8);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Automatically Fitted Parameters: X, Y and Peak Height")));
    auto* choices = new QHBoxLayout;
    // Each call returns a box with its own buttons, which keeps the choices for the baseline and
    // the width independent.
    choices->addWidget(ParameterChoice("Gaussian Baseline", "Initial Value"));
    choices->addWidget(ParameterChoice("Gaussian Width (Sigma)", "Value"));
    layout->addLayout(choices);
    auto* output = new QGroupBox(QStringLiteral("Output Options"));
    auto* outputRow = new QHBoxLayout(output);
    // No button group is needed here: the three buttons share the output box as parent, and that
    // alone makes them exclusive.
    auto* none = new QRadioButton(QStringLiteral("No Output"));
    none->setChecked(true);
    outputRow->addWidget(none);
    outputRow->addWidget(new QRadioButton(QStringLiteral("Output as fitting table")));
    outputRow->addWidget(new QRadioButton(QStringLiteral("Output the fits to a file")));
    layout->addWidget(output);
    auto* more = new QGroupBox(QStringLiteral("Additional Adjustable Fitting Parameters"));
    auto* form = new QFormLayout(more);
    for (const char* label : {"Maximum Chi-Square to be used as a Peak", "Estimate of Total Number of Pixels Across a Peak",
                              "Minimum Number of Pixels in a Peak", "Maximum number of Optimization Iterations Per Peak   "})
        form->addRow(QString::fromLatin1(label), new QLineEdit);
    layout->addWidget(more);
    layout->addWidget(OkCancelButtons(this), 0, Qt::AlignRight);
}
