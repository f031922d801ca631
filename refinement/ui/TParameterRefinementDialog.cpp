/*
 * Fills a form from a ParameterRefinement record and the simulation, microscope and specimen
 * behind it, and writes the entries back when the user accepts. The constructor builds the widgets
 * first and then loads them, because loading needs the widgets to exist. While the form is open,
 * the tick boxes keep a count in the record that enables the Refine button, and the fit choices
 * swap the annealing temperatures. accept() does not rely on that count but builds the parameter
 * list anew from the boxes. The tilt texts kept from loading tell accept() whether the user edited
 * the tilt.
 */
#include "refinement/ui/TParameterRefinementDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "analysis/comparison/ComparisonSettings.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/ui/FormPlacement.h"
#include "analysis/ui/comparison/TSetImageComparisonDialog.h"
#include "core/ui/DialogRunner.h"
#include "microscope/TMicroscope.h"
#include "refinement/ParameterRefinement.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace parameter_refinement_dialog {

// Texts and object names of one parameter row. Where angle is null, BuildForm() makes no angle
// field and Row::angle stays null, so code that loops over the rows has to test it.
struct TRowText {
    const char* box;
    const char* boxName;
    const char* start;
    const char* angle;  // rows 6 to 8
    const char* step;
    const char* stepText;
};

// The position in this table identifies the parameter: fRows uses the same index, ShowRecord() and
// accept() address rows by number (0 thickness, 5 crystal tilt), and accept() pairs row i with
// kRefinableParameters[i]. An entry can only be moved together with all of these. The step texts
// are the values shown on every opening, as no step is loaded from the record.
constexpr TRowText kRows[8] = {
    {"Thickness [\u00c5]", "refineThickness", "startThickness", nullptr, "deltaThickness", "5"},
    {"Defocus [\u00c5]", "refineFocus", "startFocus", nullptr, "deltaFocus", "100"},
    {"Spherical Abb. [mm]", "refineCs", "startCs", nullptr, "deltaCs", "0.1"},
    {"Spread of Defocus [\u00c5]", "refineDelta", "startDelta", nullptr, "deltaDelta", "10"},
    {"Convergence [mrad]", "refineDivergence", "startDivergence", nullptr, "deltaDivergence", "0.1"},
    {"Crystal Tilt [mrad]", "refineCrystalTilt", "startTiltMagnitude", "startTiltAngle", "deltaTilt", "1"},
    {"2F Astigmatism [\u00c5]", "refineAstigmatism", "startAstigmatism", "startAstigmatismAngle", "deltaAstigmatism",
     "10"},
    {"3F Astigmatism [\u00c5]", "refine3FoldAstigmatism", "start3FoldAstigmatism", "start3FoldAstigmatismAngle",
     "delta3FoldAstigmatism", "1000"},
};

// Text that is no number reads as 0.
float FloatOf(const QLineEdit* edit) { return edit->text().trimmed().toFloat(); }
// toInt() takes whole numbers only, so "10.5" gives 0 and not 10.
int IntOf(const QLineEdit* edit) { return edit->text().trimmed().toInt(); }

} // namespace parameter_refinement_dialog

using namespace parameter_refinement_dialog;

// The record is borrowed and must outlive the dialog. Its mSimulation has to be set beforehand,
// because ShowRecord() dereferences it at once.
TParameterRefinementDialog::TParameterRefinementDialog(ParameterRefinement* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    BuildForm();
    ShowRecord();
}

TParameterRefinementDialog::~TParameterRefinementDialog() = default;

// Places everything at fixed pixel positions relative to the enclosing group box, so a new row
// needs a free place of its own. Texts given to the fields here are partly placeholders:
// ShowRecord() replaces the stop value, its label and the frame interval, while the step texts
// stay.
void TParameterRefinementDialog::BuildForm()
{
    setObjectName(QStringLiteral("TParameterRefinementDialog"));
    setWindowTitle(QStringLiteral("Microscope Parameter Refinement Settings"));
    setFixedSize(729, 578);

    auto* temperature = PlaceOnForm(this, new QGroupBox(QStringLiteral("Temperature")), "groupBox",
                                    QRect(12, 12, 279, 221));
    // Puts a caption and an entry field on one line and returns the field, the caption needing no
    // further access. y counts from the top of the box passed in, not of the dialog.
    const auto labelled = [](QWidget* box, const char* text, const char* name, int y, int width) {
        PlaceOnForm(box, new QLabel(QString::fromUtf8(text)), "", QRect(10, y, 150, 22));
        return PlaceOnForm(box, new QLineEdit, name, QRect(170, y, width, 22));
    };
    fStartTemperature = labelled(temperature, "Starting", "startTemperature", 26, 60);
    fEndTemperature = labelled(temperature, "Ending", "endTemperature", 56, 60);
    fDeltaTemperature = labelled(temperature, "Fractional Change", "deltaTemperature", 86, 60);
    auto* perDegree = PlaceOnForm(temperature, new QGroupBox(QStringLiteral("Per degree of freedom")), "groupBox_2",
                                  QRect(14, 120, 254, 92));
    fAttempts = labelled(perDegree, "Attempts per Temp.", "numAttemptsPerTemp", 26, 40);
    fSuccesses = labelled(perDegree, "# Successful Attempts", "numSuccessfulAttempts", 56, 40);

    auto* method = PlaceOnForm(this, new QGroupBox(QStringLiteral("Method for choosing Image Fit")), "groupBox_3",
                               QRect(11, 246, 278, 135));
    fXCF = PlaceOnForm(method, new QRadioButton(QStringLiteral("Cross Correlation (XCF)")), "useXCF",
                       QRect(10, 22, 250, 20));
    fReciprocalXCF = PlaceOnForm(method, new QRadioButton(QStringLiteral("XCF Fourier Amplitudes")),
                                 "useReciprocalXCF", QRect(10, 44, 250, 20));
    fChiSquare = PlaceOnForm(method, new QRadioButton(QStringLiteral("Chi Square")), "useChiSquare",
                             QRect(10, 66, 250, 20));
    fFitLabel = PlaceOnForm(method, new QLabel(QStringLiteral("Stop when fit has reached")), "imageFitLabel",
                            QRect(10, 98, 180, 22));
    fLimit = PlaceOnForm(method, new QLineEdit(QStringLiteral("0.5")), "imageAgreementLimit",
                         QRect(190, 98, 70, 22));
    QFont small = fLimit->font();
    small.setPointSize(8);
    fLimit->setFont(small);

    auto* area = PlaceOnForm(this, new QGroupBox, "groupBox_5", QRect(10, 388, 279, 47));
    auto* setArea = PlaceOnForm(area, new QPushButton(QStringLiteral("Set Image Comparison Region")),
                                "setComparisonArea", QRect(10, 10, 259, 28));

    auto* parameters = PlaceOnForm(this, new QGroupBox(QStringLiteral("Parameters to Refine")), "groupBox_4",
                                   QRect(300, 8, 415, 427));
    PlaceOnForm(parameters, new QLabel(QStringLiteral("Initial Value")), "", QRect(200, 20, 100, 18));
    PlaceOnForm(parameters, new QLabel(QStringLiteral("max change*")), "", QRect(318, 20, 95, 18));
    PlaceOnForm(parameters, new QLabel(QStringLiteral("Value")), "", QRect(200, 200, 50, 18));
    PlaceOnForm(parameters, new QLabel(QStringLiteral("Angle [\u00b0]")), "", QRect(260, 200, 60, 18));
    PlaceOnForm(parameters, new QLabel(QStringLiteral("max change")), "", QRect(318, 200, 95, 18));
    for (int i = 0; i < 8; ++i) {
        const TRowText& t = kRows[i];
        Row& row = fRows[i];
        // The single-value rows start at 42 and the rows with an angle at 222, which leaves room
        // for the second line of headings at 200. Row 4 lies at 42 + 120 = 162 and row 5 at 222.
        const int y = i < 5 ? 42 + 30 * i : 222 + 30 * (i - 5);
        row.box = PlaceOnForm(parameters, new QCheckBox(QString::fromUtf8(t.box)), t.boxName, QRect(10, y, 185, 22));
        row.start = PlaceOnForm(parameters, new QLineEdit, t.start, QRect(200, y, i < 5 ? 60 : 45, 22));
        if (t.angle)
            row.angle = PlaceOnForm(parameters, new QLineEdit, t.angle, QRect(260, y, 45, 22));
        row.step = PlaceOnForm(parameters, new QLineEdit(QString::fromLatin1(t.stepText)), t.step,
                               QRect(320, y, 50, 22));
        // clicked() is not emitted by setChecked(), so only the user's clicks change the count; a
        // box ticked from code would need the count adjusted as well.
        connect(row.box, &QCheckBox::clicked, this, &TParameterRefinementDialog::addOrDeleteRefinementParameter);
    }
    auto* note = PlaceOnForm(parameters,
                             new QLabel(QStringLiteral("* For thickness this is an integer giving the number of "
                                                       "\u201cunit cell\u201d slice-thicknesses.")),
                             "", QRect(10, 320, 395, 40));
    note->setWordWrap(true);
    QFont noteFont = note->font();
    noteFont.setPointSize(10);
    note->setFont(noteFont);

    auto* output = PlaceOnForm(this, new QGroupBox(QStringLiteral("Output Options")), "groupBox_6",
                               QRect(12, 441, 704, 86));
    fLogFile = PlaceOnForm(output,
                           new QCheckBox(QStringLiteral("Create a log file with \u2018energy\u2019 versus \u2018time\u2019")),
                           "createLogFile", QRect(10, 22, 400, 20));
    fMovieFile = PlaceOnForm(output, new QCheckBox(QStringLiteral("Create a movie of the progress window")),
                             "createMovieFile", QRect(10, 50, 300, 20));
    auto* line = PlaceOnForm(output, new QFrame, "line", QRect(320, 46, 3, 28));
    line->setFrameShape(QFrame::VLine);
    PlaceOnForm(output, new QLabel(QStringLiteral("Time between frames [seconds]:")), "", QRect(335, 50, 200, 20));
    fFrameInterval = PlaceOnForm(output, new QLineEdit(QStringLiteral("1")), "frameInterval", QRect(540, 48, 50, 22));

    fButtons = PlaceOnForm(this, new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel), "buttonBox",
                           QRect(378, 538, 341, 32));
    fRefine = fButtons->button(QDialogButtonBox::Ok);
    fRefine->setText(QStringLiteral("Refine..."));

    // Tab walks the values row by row first, then the boxes that choose them.
    QList<QWidget*> tabs;
    for (const Row& row : fRows) {
        tabs << row.start;
        if (row.angle)
            tabs << row.angle;
        tabs << row.step;
    }
    tabs << fFrameInterval;
    for (const Row& row : fRows)
        tabs << row.box;
    tabs << fXCF << fReciprocalXCF << fChiSquare << fLogFile << fMovieFile << setArea;
    // Each call links one neighbouring pair, so the order of the list is the whole tab chain.
    for (qsizetype i = 1; i < tabs.size(); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);

    connect(fXCF, &QRadioButton::clicked, this, &TParameterRefinementDialog::compareUseXCFClicked);
    connect(fReciprocalXCF, &QRadioButton::clicked, this, &TParameterRefinementDialog::compareUseXCFClicked);
    connect(fChiSquare, &QRadioButton::clicked, this, &TParameterRefinementDialog::compareUseChiSquareClicked);
    connect(setArea, &QPushButton::released, this, &TParameterRefinementDialog::setImageArea);
    connect(fButtons, &QDialogButtonBox::accepted, this, &TParameterRefinementDialog::accept);
    connect(fButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Loads the form and also changes the record: the start and end temperatures and the stop value
// are reset to the defaults of the stored comparison type, whatever they held, and the parameter
// count goes to 0 to match the unticked boxes. These writes happen on opening and do not wait for
// accept().
void TParameterRefinementDialog::ShowRecord()
{
    ParameterRefinement& r = *fRecord;
    switch (r.mComparisonType) {
    case kParameterFitChiSquare:
        fChiSquare->setChecked(true);
        r.startTemperature = 0.1f;
        r.endTemperature = 0.001f;
        r.imageAgreementLimit = 1.0f;
        fFitLabel->setText(QStringLiteral("Stop for CHI-Square less than "));
        break;
    case kParameterFitFourierXCF:
        fReciprocalXCF->setChecked(true);
        r.startTemperature = 0.01f;
        r.endTemperature = 0.0001f;
        r.imageAgreementLimit = 0.01f;
        fFitLabel->setText(QStringLiteral("Stop for 1-XCF less than "));
        break;
    // Any type other than the two above is shown as plain cross correlation.
    default:
        fXCF->setChecked(true);
        r.startTemperature = 0.01f;
        r.endTemperature = 0.0001f;
        r.imageAgreementLimit = 0.01f;
        fFitLabel->setText(QStringLiteral("Stop for 1-XCF less than "));
        break;
    }
    fLimit->setText(QString::asprintf("%.5f", double(r.imageAgreementLimit)));
    // The decimals must hold the smallest default. An end temperature of 0.0001 shows as 0.00010;
    // with three decimals it would show 0.000, and accept() would read back 0.
    fStartTemperature->setText(QString::asprintf("%.5f", double(r.startTemperature)));
    fEndTemperature->setText(QString::asprintf("%.5f", double(r.endTemperature)));
    fDeltaTemperature->setText(QString::asprintf("%.4f", double(r.deltaTemperature)));
    fAttempts->setText(QString::number(r.numAttemptsPerTemp));
    fSuccesses->setText(QString::number(r.numSuccessfulAttempts));
    fFrameInterval->setText(QString::number(r.mFrameInterval));
    fLogFile->setChecked(r.mCreateLogFile);
    fMovieFile->setChecked(r.mCreateMovieFile);
    r.mNumParameters = 0;

    const TRefinementSimulation& sim = *r.mSimulation;
    const TMicroscope* m = r.mMicroscope;
    fRows[0].start->setText(QString::asprintf("%.0f", r.mSpecimen ? r.mSpecimen->thicknessStart : sim.mThickness));
    fRows[1].start->setText(QString::asprintf("%.0f", double(sim.mFocus)));
    // Without a microscope these fields stay empty, and empty text reads as 0.
    if (m) {
        // The factor 1e-7 turns the stored value into millimetres, so a cs3 of 1.2e7 shows as
        // 1.20; the divergence is shown times 1000, 0.0005 as 0.500. accept() applies the inverse
        // factors, so a change of unit has to be made in both places.
        fRows[2].start->setText(QString::asprintf("%.2f", double(m->cs3) * 1e-7));
        fRows[3].start->setText(QString::asprintf("%.0f", double(m->focusSpread)));
        fRows[4].start->setText(QString::asprintf("%.3f", double(m->divergence) * 1000.0));
        fRows[6].start->setText(QString::asprintf("%.0f", double(m->astigmatism2FoldMagnitude)));
        fRows[6].angle->setText(QString::asprintf("%.1f", double(m->astigmatism2FoldAngle)));
        fRows[7].start->setText(QString::asprintf("%.0f", double(m->astigmatism3FoldMagnitude)));
        fRows[7].angle->setText(QString::asprintf("%.1f", double(m->astigmatism3FoldAngle)));
    }
    // The tilt of the simulation's Laue-circle centre, to two decimals; the
    // centre is recomputed on acceptance only when the user edited it.
    const double h = sim.mLaueCircle[0], k = sim.mLaueCircle[1];
    const double tilt = TiltFromLaueCircle(h, k, r.Wavelength(), r.Cell());
    const double azimuth = AzimuthFromLaueCircle(h, k, r.Cell());
    if (r.mSpecimen) {
        // The form works in mrad, the specimen's field takes a thousandth of that.
        r.mSpecimen->laueCircleTilt = tilt * 0.001;
        r.mSpecimen->laueCircleAngle = azimuth;
    }
    // The texts are kept rather than the numbers, because accept() compares text with text. A tilt
    // of 3.14159 shows as 3.14, and the rounding alone must not count as an edit.
    fShownTilt = QString::asprintf("%.2f", tilt);
    fShownAzimuth = QString::asprintf("%.2f", azimuth);
    fRows[5].start->setText(fShownTilt);
    fRows[5].angle->setText(fShownAzimuth);

    // No box is ticked yet, so there is nothing to refine; the first tick enables the button.
    fRefine->setEnabled(false);
    fRefine->setDefault(true);
    fRefine->setAutoDefault(true);
    fRefine->setFocus();
}

// Moves the count by one for each click, up or down: ticking two boxes and clearing one leaves 1,
// and the button stays enabled. The box is found through sender(), so a direct call changes no
// count and only refreshes the button.
void TParameterRefinementDialog::addOrDeleteRefinementParameter()
{
    if (auto* box = qobject_cast<QCheckBox*>(sender()))
        fRecord->mNumParameters += box->isChecked() ? 1 : -1;
    fRefine->setEnabled(fRecord->mNumParameters > 0);
}

// Serves both cross-correlation buttons, which share one pair of temperatures. Only the form
// changes here; the record follows in accept(). Temperatures typed before the click are
// overwritten.
void TParameterRefinementDialog::compareUseXCFClicked()
{
    fStartTemperature->setText(QStringLiteral("0.01"));
    fEndTemperature->setText(QStringLiteral("0.0001"));
    fFitLabel->setText(QStringLiteral("Stop for 1-XCF less than "));
}

void TParameterRefinementDialog::compareUseChiSquareClicked()
{
    fStartTemperature->setText(QStringLiteral("0.1"));
    fEndTemperature->setText(QStringLiteral("0.001"));
    fFitLabel->setText(QStringLiteral("Stop for CHI-Square less than "));
}

// Does nothing without an experimental image, as there is no picture to choose a region on. No
// region is returned here: accept() takes it from ComparisonSettings().
void TParameterRefinementDialog::setImageArea()
{
    TImage* experimental = ExperimentalImages().Experimental();
    if (!experimental)
        return;
    TSetImageComparisonDialog dialog(experimental, this);
    RunModalDialog(&dialog);
}

// Copies the form into the record, the simulation and the microscope. The Laue-circle centre must
// be settled before the parameter list is finished, because an untouched tilt takes its start
// value from it. The other values are read from their texts and so arrive as rounded on screen: a
// defocus of -432.6 is shown and taken as -433.
void TParameterRefinementDialog::accept()
{
    ParameterRefinement& r = *fRecord;
    r.startTemperature = FloatOf(fStartTemperature);
    r.deltaTemperature = FloatOf(fDeltaTemperature);
    r.endTemperature = FloatOf(fEndTemperature);
    r.numAttemptsPerTemp = IntOf(fAttempts);
    r.numSuccessfulAttempts = IntOf(fSuccesses);
    r.mCreateLogFile = fLogFile->isChecked();
    r.mCreateMovieFile = fMovieFile->isChecked();
    // Raised to 0 before the cast, since -1 would become 4294967295 as an unsigned 32-bit number.
    r.mFrameInterval = std::uint32_t(std::max(0, IntOf(fFrameInterval)));

    TRefinementSimulation& sim = *r.mSimulation;
    sim.mThickness = FloatOf(fRows[0].start);
    // The defocus is held by both the simulation and the microscope, so one parsed value goes to
    // both to keep them equal.
    const float focus = FloatOf(fRows[1].start);
    if (r.mMicroscope)
        r.mMicroscope->focus = focus;
    sim.mFocus = focus;
    // A change in either text recomputes the centre from both. Typing the same text again counts
    // as untouched and leaves the centre and the propagator alone.
    if (fRows[5].start->text() != fShownTilt || fRows[5].angle->text() != fShownAzimuth) {
        double h = 0, k = 0;
        LaueCircleFromTilt(FloatOf(fRows[5].start), FloatOf(fRows[5].angle), r.Wavelength(), r.Cell(), &h, &k);
        sim.mLaueCircle[0] = h;
        sim.mLaueCircle[1] = k;
        sim.SetPropagatorPending();
    }
    if (TMicroscope* m = r.mMicroscope) {
        m->astigmatism2FoldMagnitude = FloatOf(fRows[6].start);
        m->astigmatism2FoldAngle = FloatOf(fRows[6].angle);
        m->astigmatism3FoldMagnitude = FloatOf(fRows[7].start);
        m->astigmatism3FoldAngle = FloatOf(fRows[7].angle);
        m->cs3 = FloatOf(fRows[2].start) * 1e7f;
        m->focusSpread = FloatOf(fRows[3].start);
        m->divergence = FloatOf(fRows[4].start) * 0.001f;
    }
    // The three buttons share one parent, so Qt keeps them exclusive, and testing two of them
    // settles the choice.
    r.mComparisonType = fXCF->isChecked() ? kParameterFitXCF
                        : fReciprocalXCF->isChecked() ? kParameterFitFourierXCF
                                                      : kParameterFitChiSquare;
    r.imageAgreementLimit = FloatOf(fLimit);
    r.mComparisonRegion = ComparisonSettings().region;
    // Packs the ticked rows without gaps, in table order. With only Defocus (row 1) and Crystal
    // Tilt (row 5) ticked, they land in mParameters[0] and [1] and the count ends at 2. Starting
    // from 0 keeps the clicks' count from being added on top.
    r.mNumParameters = 0;
    for (int i = 0; i < 8; ++i) {
        if (!fRows[i].box->isChecked())
            continue;
        r.mParameters[r.mNumParameters++] =
            MakeRefinementParameter(kRefinableParameters[i].code, FloatOf(fRows[i].start),
                                    fRows[i].angle ? FloatOf(fRows[i].angle) : 0.0f, FloatOf(fRows[i].step));
    }
    // An untouched tilt starts from the exact centre, not from its rounded text.
    for (int i = 0; i < r.mNumParameters; ++i)
        if (r.mParameters[i].code == kRefineCrystalTilt && fRows[5].start->text() == fShownTilt &&
            fRows[5].angle->text() == fShownAzimuth) {
            // Equal texts mean that the centre was not rewritten above, so sim.mLaueCircle is
            // still the one the dialog opened with. A tilt of 3.14159 then starts as 3.14159 and
            // not as 3.14.
            r.mParameters[i].startValue = float(TiltFromLaueCircle(sim.mLaueCircle[0], sim.mLaueCircle[1],
                                                                   r.Wavelength(), r.Cell()));
            r.mParameters[i].startAngle = float(AzimuthFromLaueCircle(sim.mLaueCircle[0], sim.mLaueCircle[1], r.Cell()));
        }
    // Comes last, so the record is complete when the dialog closes and accepted() is emitted.
    QDialog::accept();
}
