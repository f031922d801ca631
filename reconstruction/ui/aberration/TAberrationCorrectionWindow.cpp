/*
 * Drives the window in which lens aberrations are tried out on an exit wave and, on request,
 * written into it. A change in a correction box runs ValueChanged, which copies the boxes into
 * fModel->values and calls RefreshCorrection; a new selection in the source window comes through
 * HandleMessage to SetWorkingArea and ends in the same refresh. The views show images owned by the
 * model and by fComparison, so Unbind has to come before a step that may renew the model's images.
 * OpenAberrationCorrectionWindow prepares record, calibration and selection before the constructor
 * runs.
 */
#include "reconstruction/ui/aberration/TAberrationCorrectionWindow.h"

#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/RectConversions.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/SaveFileDialog.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "plots/TGraphWindow.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/aberration/AberrationCorrection.h"
#include "reconstruction/aberration/ExperimentalComparison.h"
#include "reconstruction/aberration/AberrationFile.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"
#include "reconstruction/ui/aberration/FocusScanPlot.h"
#include "reconstruction/ui/aberration/TAberrationMicroscopeSettingsDialog.h"
#include "stack/TImageStack.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace aberrationwindow {

QLabel* Value(const char* name, QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("0.0123"), parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Reads the bounds of the window's current selection. A null window, no selection or an object
// that is not a TSelection gives has = false and a default rectangle, so callers test the flag
// before using the result; has itself must not be null.
TIntRect SelectionRect(TImageWindow* window, bool* has)
{
    *has = false;
    if (!window)
        return {};
    if (const auto* s = dynamic_cast<const TSelection*>(window->CurrentSelection())) {
        *has = true;
        return DoubleRectToIntRect(s->ObjectRect());
    }
    return {};
}

// Moves an existing TSelection in place, or installs a new one if the current selection is absent
// or of another kind. The window must not be null here, unlike in SelectionRect.
void SetSelection(TImageWindow* window, const TIntRect& r)
{
    // TDoubleRect is filled top, left, bottom, right; swapping the pairs would still compile and
    // give a transposed selection.
    const TDoubleRect d{double(r.top), double(r.left), double(r.bottom), double(r.right)};
    if (auto* s = dynamic_cast<TSelection*>(window->CurrentSelection()))
        s->SetObjectRect(d);
    else
        window->SetCurrentSelection(new TSelection(d));
    window->update();
}

bool SameRect(const TIntRect& a, const TIntRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace aberrationwindow

using namespace aberrationwindow;

// The source must be non-null and hold an image, because the model is built from it at once. The
// model and its working rectangle come before RefreshCorrection, and BuildForm before the first
// use of a widget.
TAberrationCorrectionWindow::TAberrationCorrectionWindow(TImageWindow* source, const TMicroscope& microscope)
    : fSource(source)
{
    setObjectName(QStringLiteral("TAberrationCorrectionWindow"));
    const TIERecord& record = ApplicationIERecord();
    fModel = std::make_unique<TAberrationCorrection>(*source->Image(), microscope, record.sampling);
    BuildForm();
    fName->setText(source->windowTitle());
    // The window opens on the central square, which the image window's selection
    // then shows (also over the square the command made of a selection); later
    // selections move it.
    fModel->SetWorkingRect(TAberrationCorrection::CentralSquare(source->Image()->Width(), source->Image()->Height()));
    // fSelection remembers the rectangle the window last acted on, so a later message reporting
    // this same square is recognised in SetWorkingArea and costs no recalculation.
    fSelection = fModel->WorkingRect();
    SetSelection(source, fSelection);
    // Listening starts after the opening square is in place, so that setting it does not call back
    // into the unfinished window.
    source->AddListenerForCode(this, TImageWindow::kSelectionChangedCode);
    // The comparison's recorded images as they were when the window opened.
    if (record.imageStack)
        fExperimentalStack = std::make_unique<TImageStack>(record.imageStack.get(), static_cast<const TIntBox*>(nullptr));
    const bool series = record.baseName != QStringLiteral(" -") && record.seriesReady;
    fRecreate->setEnabled(series && !record.imageFocus.empty());
    fShowExperimental->setEnabled(series);
    if (!record.imageFocus.empty()) {
        // The first recorded focus is the starting value and the distance between the first two is
        // the step: a list beginning -300, -350 gives -300 and 50. A list of one value leaves the
        // step as BuildForm made it.
        fImageFocus->setValue(record.imageFocus[0]);
        if (record.imageFocus.size() > 1)
            fImageFocusStep->setValue(std::abs(record.imageFocus[1] - record.imageFocus[0]));
    } else {
        fImageFocus->setValue(record.microscope.focus);
        fImageFocusStep->setValue(std::abs(record.microscope.focusIncrement));
    }
    // The statistics keep their placeholders until a value changes.
    RefreshCorrection(false);
    SetTitle(QStringLiteral("Aberration Correction Window"));
    SetupMenuCallBacks();
}

// Both the code and the sender are checked, so a selection change in some other image window is
// not taken for one in the source; other messages go on to TWindow.
bool TAberrationCorrectionWindow::HandleMessage(TMessage* message)
{
    if (message && message->code == TImageWindow::kSelectionChangedCode && fSource
        && message->sender == static_cast<TCommander*>(fSource.data())) {
        SetWorkingArea();
        return true;
    }
    return TWindow::HandleMessage(message);
}

// The model and fComparison are members and are destroyed before the base class deletes the child
// widgets, so the views must let go of the images here, while those still exist.
TAberrationCorrectionWindow::~TAberrationCorrectionWindow() { Unbind(); }

// Makes a correction box wired to ValueChanged. That slot reads all seven boxes, so none may
// change its value before BuildForm has created the last one.
QDoubleSpinBox* TAberrationCorrectionWindow::Spin(const char* name, double low, double high, int decimals,
                                                  double step)
{
    auto* s = new QDoubleSpinBox(this);
    s->setObjectName(QLatin1String(name));
    s->setRange(low, high);
    s->setDecimals(decimals);
    s->setSingleStep(step);
    // Without keyboard tracking the value is reported when typing is finished, not after each
    // digit; otherwise entering 1200 would recompute the wave for 1, 12, 120 and 1200.
    s->setKeyboardTracking(false);
    connect(s, &QDoubleSpinBox::valueChanged, this, [this] { ValueChanged(); });
    return s;
}

// Makes the edit for a box's arrow step. It displays the starting step but does not set it in the
// box, so callers have to give Spin and StepEdit the same number.
QLineEdit* TAberrationCorrectionWindow::StepEdit(const char* name, double step, QDoubleSpinBox* box)
{
    auto* e = new QLineEdit(QString::number(step, 'g', 6), this);
    e->setObjectName(QLatin1String(name));
    e->setFixedWidth(48);
    // A step that is no number is 0: the arrows then change nothing.
    connect(e, &QLineEdit::textEdited, box, [box](const QString& t) { box->setSingleStep(t.toDouble()); });
    return e;
}

// Lays the form out in rows: name, captions, views, controls. The tab order at the end looks
// widgets up by object name, so a renamed widget drops out of it unless that list is changed too.
void TAberrationCorrectionWindow::BuildForm()
{
    setFixedSize(1254, 666);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    QFont small = central->font();
    small.setPointSize(8);
    central->setFont(small);
    setCentralWidget(central);
    auto* top = new QVBoxLayout(central);
    top->setContentsMargins(6, 2, 6, 4);
    top->setSpacing(2);
    fName = new QLabel(central);
    fName->setObjectName(QStringLiteral("imageName"));
    fName->setAlignment(Qt::AlignCenter);
    top->addWidget(fName);
    // Captions over the views: amplitude and phase over the first two, the
    // comparison's three over the third (left half, centre, right half).
    auto* captions = new QHBoxLayout;
    captions->setSpacing(0);
    auto* waveCaptions = new QHBoxLayout;
    waveCaptions->addWidget(new QLabel(QStringLiteral("Amplitude"), central), 1, Qt::AlignCenter);
    waveCaptions->addWidget(new QLabel(QStringLiteral("Propagated Complex Wave"), central), 0, Qt::AlignCenter);
    waveCaptions->addWidget(new QLabel(QStringLiteral("Phase"), central), 1, Qt::AlignCenter);
    captions->addLayout(waveCaptions, 2);
    fCalculatedCaption = new QLabel(QStringLiteral("Calculated Image"), central);
    fCorrespondingCaption = new QLabel(QStringLiteral("Corresponding Image"), central);
    fExperimentalCaption = new QLabel(QStringLiteral("Experimental Image"), central);
    fCalculatedCaption->setObjectName(QStringLiteral("calculatedImage"));
    fCorrespondingCaption->setObjectName(QStringLiteral("correspondingImage"));
    fExperimentalCaption->setObjectName(QStringLiteral("experimentalImage"));
    auto* imageCaptions = new QHBoxLayout;
    imageCaptions->addWidget(fCalculatedCaption, 1, Qt::AlignCenter);
    imageCaptions->addWidget(fCorrespondingCaption, 1, Qt::AlignCenter);
    imageCaptions->addWidget(fExperimentalCaption, 1, Qt::AlignCenter);
    captions->addLayout(imageCaptions, 1);
    fCalculatedCaption->hide();
    fExperimentalCaption->hide();
    top->addLayout(captions);
    auto* views = new QHBoxLayout;
    // Pairs a member's address with its object name, so the loop can store the new view in the
    // member. The pair deduces const char* for the name, which lets strings of different length
    // share one list.
    for (auto [view, name] : {std::pair{&fAmplitudeView, "amplitude"}, std::pair{&fPhaseView, "phase"},
                              std::pair{&fImageView, "image"}}) {
        *view = new TImageWidget(central);
        (*view)->setObjectName(QLatin1String(name));
        (*view)->setFixedSize(400, 400);
        views->addWidget(*view);
    }
    top->addLayout(views);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    top->addLayout(controls);

    auto* statsColumn = new QVBoxLayout;
    auto* stats = new QGridLayout;
    stats->setVerticalSpacing(2);
    // statRows and statNames belong together by index; a new row needs an entry in both and a
    // higher loop bound.
    const std::pair<const char*, QLabel**> statRows[] = {
        {"Amp. Standard Deviation:", &fStdv}, {"Amp. Ave. Peak Width", &fPeakWidth}, {"Amplitude Max:", &fMax},
        {"Phase Min:", &fPhaseMin},           {"Phase Max:", &fPhaseMax},            {"Phase Range:", &fPhaseRange}};
    const char* statNames[] = {"amplitudeStdv", "amplitudeAvePeakWidth", "amplitudeMax",
                               "phaseMin",      "phaseMax",              "phaseRange"};
    for (int i = 0; i < 6; ++i) {
        stats->addWidget(new QLabel(QString::fromUtf8(statRows[i].first), central), i, 0);
        *statRows[i].second = Value(statNames[i], central);
        (*statRows[i].second)->setMinimumWidth(56);
        stats->addWidget(*statRows[i].second, i, 1);
    }
    statsColumn->addLayout(stats);
    auto* checkRow = new QHBoxLayout;
    auto* check = new QPushButton(QStringLiteral("Check Focus variation"), central);
    check->setObjectName(QStringLiteral("checkFocus"));
    fMinFocus = new QLineEdit(QStringLiteral("-40"), central);
    fMinFocus->setObjectName(QStringLiteral("minFocus"));
    fMaxFocus = new QLineEdit(QStringLiteral("+40"), central);
    fMaxFocus->setObjectName(QStringLiteral("maxFocus"));
    for (QLineEdit* e : {fMinFocus, fMaxFocus})
        e->setFixedWidth(44);
    statsColumn->addWidget(check);
    checkRow->addWidget(new QLabel(QStringLiteral("min"), central));
    checkRow->addWidget(fMinFocus);
    checkRow->addWidget(new QLabel(QStringLiteral("max [\u00c5]"), central));
    checkRow->addWidget(fMaxFocus);
    checkRow->addStretch(1);
    statsColumn->addLayout(checkRow);
    statsColumn->addStretch(1);
    connect(check, &QPushButton::clicked, this, &TAberrationCorrectionWindow::checkFocusVariation);
    controls->addLayout(statsColumn);

    auto* focusColumn = new QVBoxLayout;
    auto* focusBox = new QGroupBox(QStringLiteral("Shift Plane Of Focus"), central);
    auto* fg = new QGridLayout(focusBox);
    fg->setVerticalSpacing(2);
    QFont heading = small;
    heading.setPointSize(9);
    for (auto [text, column] : {std::pair{"Position [\u00c5]", 1}, std::pair{"Incr [\u00c5]", 2}}) {
        auto* caption = new QLabel(QString::fromUtf8(text), focusBox);
        caption->setFont(heading);
        fg->addWidget(caption, 0, column);
    }
    fg->addWidget(new QLabel(QStringLiteral("Relative Plane of Focus"), focusBox), 1, 0);
    // With no decimals the focus shift is held in whole Angstrom: a loaded 12.4 becomes 12 in the
    // box and, through ValueChanged, in the model.
    fFocus = Spin("focusShiftMagnitude", -1000, 1000, 0, 5);
    fg->addWidget(fFocus, 1, 1);
    fg->addWidget(StepEdit("focusShiftIncrement", 5, fFocus), 1, 2);
    focusColumn->addWidget(focusBox);
    auto* imageFocusGrid = new QGridLayout;
    imageFocusGrid->setVerticalSpacing(2);
    imageFocusGrid->addWidget(new QLabel(QStringLiteral("Image Focus [\u00c5]"), central), 0, 0);
    // This box bypasses Spin, as its value is no part of the correction: it picks the focus of the
    // comparison image and goes to imageFocusChanged.
    fImageFocus = new QDoubleSpinBox(central);
    fImageFocus->setObjectName(QStringLiteral("imageFocus"));
    fImageFocus->setRange(-10000, 10000);
    fImageFocus->setKeyboardTracking(false);
    imageFocusGrid->addWidget(fImageFocus, 0, 1);
    imageFocusGrid->addWidget(new QLabel(QStringLiteral("Increment [\u00c5]"), central), 1, 0);
    fImageFocusStep = new QDoubleSpinBox(central);
    fImageFocusStep->setObjectName(QStringLiteral("imageFocusIncrement"));
    fImageFocusStep->setMaximum(2000);
    imageFocusGrid->addWidget(fImageFocusStep, 1, 1);
    focusColumn->addLayout(imageFocusGrid);
    focusColumn->addStretch(1);
    connect(fImageFocus, &QDoubleSpinBox::valueChanged, this, &TAberrationCorrectionWindow::imageFocusChanged);
    connect(fImageFocusStep, &QDoubleSpinBox::valueChanged, fImageFocus, &QDoubleSpinBox::setSingleStep);
    controls->addLayout(focusColumn);

    auto* lensBox = new QGroupBox(QStringLiteral("Lens Aberrations"), central);
    auto* lg = new QGridLayout(lensBox);
    lg->setVerticalSpacing(2);
    const char* heads[] = {"Aberration Magnitude", "Increment", "Angle [\u00b0]", "Incr [\u00b0]"};
    for (int c = 0; c < 4; ++c)
        lg->addWidget(new QLabel(QString::fromUtf8(heads[c]), lensBox), 0, c + 1);
    struct Row {
        const char* label;
        QDoubleSpinBox** magnitude;
        const char *mName, *mStep;
        double step;
        QDoubleSpinBox** angle;
        const char *aName, *aStep;
        double angleStep;
    };
    const Row rows[] = {
        {"Two Fold  [\u00c5]", &fTwoFold, "twoFoldMagnitude", "twoFoldIncrement", 10, &fTwoFoldAngle, "twoFoldAngle",
         "twoFoldAngleIncrement", 10},
        {"Three Fold [\u00c5]", &fThreeFold, "threeFoldMagnitude", "threeFoldIncrement", 100, &fThreeFoldAngle,
         "threeFoldAngle", "threeFoldAngleIncrement", 10},
        {"Coma [\u00c5]", &fComa, "comaMagnitude", "comaIncrement", 200, &fComaAngle, "comaAngle", "comaAngleIncrement",
         10},
    };
    int r = 1;
    for (const Row& row : rows) {
        lg->addWidget(new QLabel(QString::fromUtf8(row.label), lensBox), r, 0);
        *row.magnitude = Spin(row.mName, -1000000, 1000000, 2, row.step);
        (*row.magnitude)->setFixedWidth(92);
        lg->addWidget(*row.magnitude, r, 1);
        lg->addWidget(StepEdit(row.mStep, row.step, *row.magnitude), r, 2);
        *row.angle = Spin(row.aName, -360, 360, 2, row.angleStep);
        (*row.angle)->setFixedWidth(72);
        lg->addWidget(*row.angle, r, 3);
        lg->addWidget(StepEdit(row.aStep, row.angleStep, *row.angle), r, 4);
        ++r;
    }
    auto* lensColumn = new QVBoxLayout;
    lensColumn->addWidget(lensBox);
    lensColumn->addStretch(1);
    controls->addLayout(lensColumn);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(2);
    fShowLinear = new QCheckBox(QStringLiteral("Show Linear Image"), central);
    fShowLinear->setObjectName(QStringLiteral("showLinearImage"));
    fShowExperimental = new QCheckBox(QStringLiteral("Show Experimental Image (if available)"), central);
    fShowExperimental->setObjectName(QStringLiteral("showExperimentalImage"));
    // This box reports clicked, which fires for the user only, whereas the next one reports
    // toggled, which also fires when code changes the state with setChecked.
    connect(fShowLinear, &QCheckBox::clicked, this, &TAberrationCorrectionWindow::showImageWaves);
    connect(fShowExperimental, &QCheckBox::toggled, this, &TAberrationCorrectionWindow::showExperimentalImages);
    auto* linear = new QCheckBox(QStringLiteral("Linear Imaging Mode for Series"), central);
    linear->setObjectName(QStringLiteral("linearImagingMode"));
    linear->setChecked(true);
    linear->setEnabled(false);
    linear->hide();
    auto* load = new QPushButton(QStringLiteral("Load/Set Parameters..."), central);
    load->setObjectName(QStringLiteral("loadParameters"));
    auto* save = new QPushButton(QStringLiteral("Save Parameters..."), central);
    save->setObjectName(QStringLiteral("saveParameters"));
    fRecreate = new QPushButton(QStringLiteral("Re-Create Focal Series"), central);
    fRecreate->setObjectName(QStringLiteral("recreateFocusSeries"));
    fApply = new QPushButton(QStringLiteral("Apply Aberrations to Exit Wave"), central);
    fApply->setObjectName(QStringLiteral("applyPhasePlate"));
    connect(load, &QPushButton::clicked, this, &TAberrationCorrectionWindow::LoadAndSetCorrectionParameters);
    connect(save, &QPushButton::clicked, this, &TAberrationCorrectionWindow::SaveCorrectionParameters);
    connect(fRecreate, &QPushButton::clicked, this, &TAberrationCorrectionWindow::GenerateFocalSeriesFromExitWave);
    connect(fApply, &QPushButton::clicked, this, &TAberrationCorrectionWindow::ApplyCorrectionToExitWave);
    for (QWidget* w : std::initializer_list<QWidget*>{fShowLinear, fShowExperimental, linear, load, save, fRecreate,
                                                      fApply})
        buttons->addWidget(w);
    buttons->addStretch(1);
    controls->addLayout(buttons);
    // Focus shift, the magnitudes with their steps, the angles with theirs,
    // the image focus, then the buttons.
    const char* const tabOrder[] = {"focusShiftMagnitude", "focusShiftIncrement", "twoFoldMagnitude",
                                    "twoFoldIncrement", "threeFoldMagnitude", "threeFoldIncrement",
                                    "comaMagnitude", "comaIncrement", "twoFoldAngle", "twoFoldAngleIncrement",
                                    "threeFoldAngle", "threeFoldAngleIncrement", "comaAngle", "comaAngleIncrement",
                                    "imageFocus", "imageFocusIncrement", "showLinearImage", "linearImagingMode",
                                    "applyPhasePlate", "loadParameters", "saveParameters", "recreateFocusSeries"};
    QWidget* previous = nullptr;
    for (const char* name : tabOrder) {
        QWidget* w = findChild<QWidget*>(QLatin1String(name));
        if (!w)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

// Copies all seven boxes into the model, whichever one changed, then recomputes. The boxes are
// therefore the master: values written to the model alone would be overwritten at the next change.
void TAberrationCorrectionWindow::ValueChanged()
{
    TCorrectionValues& v = fModel->values;
    v.focus = float(fFocus->value());
    v.twoFold = float(fTwoFold->value());
    v.twoFoldAngle = float(fTwoFoldAngle->value());
    v.threeFold = float(fThreeFold->value());
    v.threeFoldAngle = float(fThreeFoldAngle->value());
    v.coma = float(fComa->value());
    v.comaAngle = float(fComaAngle->value());
    RefreshCorrection();
}

void TAberrationCorrectionWindow::Unbind()
{
    // The views read their images when rebound; the model may renew them.
    for (TImageWidget* v : {fAmplitudeView, fPhaseView, fImageView})
        if (v)
            v->SetImage(nullptr, false);
}

// Releases the views, lets the model refresh and binds its images again. Statistics and comparison
// come last because both read the refreshed model.
void TAberrationCorrectionWindow::RefreshCorrection(bool statistics)
{
    Unbind();
    fModel->Refresh();
    fAmplitudeView->SetImage(&fModel->AmplitudeImage(), false);
    fPhaseView->SetImage(&fModel->PhaseImage(), false);
    fAmplitudeView->ImageChanged(1);
    fPhaseView->ImageChanged(1);
    if (statistics)
        UpdateStatistics();
    if (fCalculatedShown || fExperimentalShown)
        UpdateComparison();
}

void TAberrationCorrectionWindow::UpdateStatistics()
{
    const TCorrectionStatistics s = fModel->Statistics();
    fStdv->setText(QString::asprintf("%.4f", s.amplitudeStdv));
    fMax->setText(QString::asprintf("%.4f", double(s.amplitudeMax)));
    fPhaseMin->setText(QString::asprintf("%.3f", double(s.phaseMin)));
    fPhaseMax->setText(QString::asprintf("%.3f", double(s.phaseMax)));
    fPhaseRange->setText(QString::asprintf("%.3f", double(s.phaseRange)));
    fPeakWidth->setText(QString::number(double(fModel->AveragePeakWidth()), 'g', 6));
}

// Brings the working area in line with the source's selection. A selection is turned into a
// square, no selection means the central square, and the result goes to the image window, to
// fSelection and to the model.
void TAberrationCorrectionWindow::SetWorkingArea()
{
    if (!fModel)
        return;
    // Without its image window the window keeps the area it has.
    if (!fSource && fModel->AreaWidth() > 0)
        return;
    const TImage& wave = fModel->ExitWave();
    bool has = false;
    const TIntRect selection = SelectionRect(fSource, &has);
    TIntRect square;
    if (has) {
        // The same rectangle as last time needs no work once an area exists; an area width of 0
        // counts as having none, and then the work goes on regardless.
        if (SameRect(selection, fSelection) && fModel->AreaWidth() > 0)
            return; // unchanged
        square = TAberrationCorrection::SquareForSelection(selection, wave.Width(), wave.Height());
    } else {
        square = TAberrationCorrection::CentralSquare(wave.Width(), wave.Height());
    }
    // The square is written back when the user's rectangle differs from it or there was none.
    // Leaving an exact match alone avoids setting the selection again while its own change is
    // being handled.
    if (fSource && (!has || !SameRect(square, selection)))
        SetSelection(fSource, square);
    fSelection = square;
    if (!SameRect(square, fModel->WorkingRect()) || fModel->AreaWidth() == 0) {
        Unbind();
        fModel->SetWorkingRect(square);
    }
    RefreshCorrection();
}

// Writes the corrected wave over the pixels of the source image. The failing paths return before
// the copy, so the image and the record then stay as they were.
void TAberrationCorrectionWindow::ApplyCorrectionToExitWave()
{
    if (!fSource || !fSource->Image()) {
        fMessage = QStringLiteral("The image window of the exit wave is closed");
        ShowAlert(fMessage);
        return;
    }
    TImage* target = fSource->Image();
    // The window may have been given another image since opening. The copy below relies on a
    // complex target of the exit wave's size; a smaller one would be written past its end.
    if (!target->IsComplex() || target->Width() != fModel->ExitWave().Width() ||
        target->Height() != fModel->ExitWave().Height()) {
        fMessage = QStringLiteral("The image window no longer shows the exit wave");
        ShowAlert(fMessage);
        return;
    }
    QString message;
    std::unique_ptr<TImage> corrected = fModel->CorrectedExitWave(&message);
    if (!corrected) {
        fMessage = message;
        ShowAlert(message);
        return;
    }
    // A complex pixel takes two floats, hence the factor 2: 512 x 512 pixels are 524288 floats.
    // Widening to size_t before multiplying keeps large images from overflowing int.
    std::copy(corrected->GetData(), corrected->GetData() + 2 * std::size_t(target->Width()) * target->Height(),
              target->GetData());
    // The pixels were written through the raw pointer, so cached values and display still belong
    // to the old wave and must be renewed before the window redraws.
    target->GetArray()->ResetCaches();
    target->RebuildDisplay(true);
    fSource->UpdateDisplay();
    fModel->AddCorrectionsToRecord(ApplicationIERecord());
}

// Gathers the file's fields from the model's microscope, its sampling and its correction values.
// On a failed write the message is kept in fMessage and shown, and the result is false.
bool TAberrationCorrectionWindow::SaveAberrationParametersToFile(const QString& path)
{
    const TMicroscope& m = fModel->Microscope();
    const TCorrectionValues& v = fModel->values;
    TAberrationFileValues f;
    f.sampling = fModel->Sampling();
    f.voltage = m.voltage;
    f.cs = m.cs3;
    f.cs5 = m.cs5;
    f.focusSpread = m.focusSpread;
    f.convergence = m.divergence;
    f.aperture = m.objectiveApertureOuter;
    f.focus = v.focus;
    f.twoFold = v.twoFold;
    f.twoFoldAngle = v.twoFoldAngle;
    f.threeFold = v.threeFold;
    f.threeFoldAngle = v.threeFoldAngle;
    f.coma = v.coma;
    f.comaAngle = v.comaAngle;
    QString message;
    if (!WriteAberrationFile(path, f, &message)) {
        fMessage = message;
        ShowAlert(message);
        return false;
    }
    return true;
}

// Proposes a file name: base name Au in folder /data gives /data/Au_Aberrations.txt. The base name
// " -" stands for no series, and then the working area's name is used, with no folder.
void TAberrationCorrectionWindow::SaveCorrectionParameters()
{
    const TIERecord& record = ApplicationIERecord();
    const QString name = record.baseName != QStringLiteral(" -")
                             ? QDir(record.folderPath).filePath(record.baseName + QStringLiteral("_Aberrations.txt"))
                             : fModel->WorkingArea().GetName() + QStringLiteral("_Aberrations.txt");
    QString path;
    if (!AskSaveFileName("Save aberration correction parameters:", name.toUtf8().constData(), &path, 'TEXT'))
        return;
    SaveAberrationParametersToFile(path);
}

// Reads a parameter file into the microscope, the sampling and the boxes. A file that cannot be
// opened changes nothing; one that opens but reports an error still has the values in f applied
// after the alert. The result is true only for a complete file.
bool TAberrationCorrectionWindow::LoadAndSetAberrationParametersFromFile(const QString& path)
{
    const TMicroscope& m = fModel->Microscope();
    const TCorrectionValues& v = fModel->values;
    // Starts from the values now in use, so a field the reader leaves alone keeps its present
    // setting. The initialisers go by position and must follow the order of the struct's members.
    TAberrationFileValues f{fModel->Sampling(), m.voltage, m.cs3, m.cs5, m.focusSpread, m.divergence,
                            m.objectiveApertureOuter, v.focus, v.twoFold, v.twoFoldAngle, v.threeFold,
                            v.threeFoldAngle, v.coma, v.comaAngle};
    const TAberrationFileRead read = ReadAberrationFile(path, f);
    if (!read.opened) {
        fMessage = read.error;
        ShowInformation(QStringLiteral("Unable to open file"), read.error);
        return false;
    }
    if (!read.error.isEmpty()) {
        fMessage = read.error;
        ShowAlert(read.error);
    }
    // A voltage or sampling that is no positive number keeps the current one.
    TMicroscope next = m;
    if (f.voltage > 0 && std::isfinite(f.voltage))
        next.voltage = f.voltage;
    next.cs3 = f.cs;
    next.cs5 = f.cs5;
    next.focusSpread = f.focusSpread;
    next.divergence = f.convergence;
    next.objectiveApertureOuter = f.aperture;
    // The model is about to change under the views; ValueChanged at the end binds them again.
    Unbind();
    fModel->SetMicroscope(next);
    // The record takes the sampling as soon as it is read; the wave is
    // recalibrated only from a complete file.
    const bool complete = read.linesRead == 11;
    if (read.linesRead >= 1 && f.sampling > 0 && std::isfinite(f.sampling)) {
        ApplicationIERecord().sampling = f.sampling;
        if (complete)
            fModel->SetSampling(f.sampling);
    }
    if (complete)
        TReconstructionSink().Log(read.log);
    // Without the blockers each changed box would run ValueChanged, which copies all seven: the
    // model would pass through mixtures of old and new values and be recomputed up to seven times.
    const QSignalBlocker b1(fFocus), b2(fTwoFold), b3(fTwoFoldAngle), b4(fThreeFold), b5(fThreeFoldAngle), b6(fComa),
        b7(fComaAngle);
    fFocus->setValue(f.focus);
    fTwoFold->setValue(f.twoFold);
    fTwoFoldAngle->setValue(f.twoFoldAngle);
    fThreeFold->setValue(f.threeFold);
    fThreeFoldAngle->setValue(f.threeFoldAngle);
    fComa->setValue(f.coma);
    fComaAngle->setValue(f.comaAngle);
    // Called explicitly because the blocked boxes sent no signal. It takes the values back out of
    // the boxes, so the model gets them as limited there: a loaded angle of 400 arrives as 360.
    ValueChanged();
    return complete;
}

void TAberrationCorrectionWindow::LoadAndSetCorrectionParameters()
{
    // Proposed: the series' own parameter file, beside the series or in the image folder.
    const TIERecord& record = ApplicationIERecord();
    const QString folder = !record.seriesPath.isEmpty() ? record.folderPath : gDefaultImageFolder;
    QFileDialog dialog(this, QStringLiteral("Load aberration correction parameters"), folder,
                       QStringLiteral("Text files (*.txt);;All (*)"));
    dialog.setObjectName(QStringLiteral("loadAberrationParameters"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // trimmed() takes the blank from the " -" marker, so without a series the proposed name is
    // -_Aberrations.txt.
    dialog.selectFile(record.baseName.trimmed() + QStringLiteral("_Aberrations.txt"));
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadAndSetAberrationParametersFromFile(dialog.selectedFiles().first());
}

// Exports a focal series from the model's exit wave and the record; the correction values in the
// boxes are not passed on. The constructor enables the button only for a ready series with focus
// values.
void TAberrationCorrectionWindow::GenerateFocalSeriesFromExitWave()
{
    const TIERecord& record = ApplicationIERecord();
    QString path;
    const QString name = QDir(record.folderPath).filePath(record.baseName.trimmed() + QStringLiteral("Series_"));
    if (!AskSaveFileName("Image Series Base name", name.toUtf8().constData(), &path, 'BIN '))
        return;
    const QFileInfo info(path);
    // The save dialog adds ".raw" to the stem; the numbers go before it.
    QString stem = info.fileName();
    // The test ignores case: AuSeries_.raw and AuSeries_.RAW both leave AuSeries_, while a name
    // without the ending is used whole.
    if (stem.endsWith(QStringLiteral(".raw"), Qt::CaseInsensitive))
        stem.chop(4);
    // The export writes its two log lines itself, also when a write fails.
    TReconstructionSink sink;
    int written = 0;
    QString message;
    if (!ExportFocalSeries(fModel->ExitWave(), record, info.absolutePath(), stem, true, sink, &written,
                           &message)) {
        fMessage = message;
        ShowAlert(message);
    }
}

// Composes the third view from what is switched on: the calculated image alone, the recorded one
// alone, or the calculated in the left half and the recorded in the right. Both go into
// fComparison, which has the size of the working area.
void TAberrationCorrectionWindow::UpdateComparison()
{
    const int w = fModel->AreaWidth(), h = fModel->AreaHeight();
    // The image is reused while the area keeps its size. Before it is replaced the view lets go,
    // since the assignment destroys the image it is showing.
    if (!fComparison || fComparison->Width() != w || fComparison->Height() != h) {
        fImageView->SetImage(nullptr, false);
        fComparison = std::make_unique<TImage>(w, h, kPixelFloat32);
    }
    float* out = fComparison->GetData();
    // Cleared first, so pixels that neither source fills show as 0 instead of the previous
    // picture.
    std::fill(out, out + std::size_t(w) * h, 0.0f);
    if (fCalculatedShown) {
        std::unique_ptr<TImage> calculated = fModel->CalculatedImage(float(fImageFocus->value()));
        const float* c = calculated->GetData();
        std::copy(c, c + std::size_t(w) * h, out);
    }
    if (fExperimentalShown) {
        // The recorded image nearest in focus, prepared and cut to the working area.
        const TIntRect area = fModel->WorkingRect();
        QString message;
        std::unique_ptr<TImage> recorded =
            ExperimentalComparisonImage(ApplicationIERecord(), fExperimentalStack.get(), float(fImageFocus->value()),
                                        &area, &message);
        // Integer halving gives the odd column to the right: a width of 255 starts the recorded
        // part at 127 and leaves it 128 columns.
        const int x0 = fCalculatedShown ? w / 2 : 0;
        if (recorded) {
            const float* e = recorded->GetData();
            const int ew = recorded->Width();
            // Bounded by both images, in case the recorded one is smaller. Source and target use
            // the same x and y, so details run on across the seam between the halves.
            for (int y = 0; y < h && y < recorded->Height(); ++y)
                for (int x = x0; x < w && x < ew; ++x)
                    out[std::size_t(y) * w + x] = e[std::size_t(y) * ew + x];
        } else if (fCalculatedShown) {
            // Without a recorded image the right half shows the calculated mean.
            double sum = 0;
            // The sum covers the full width, since the calculated image still fills both halves
            // here; double keeps small pixel values from being lost in a large total.
            for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
                sum += out[i];
            const float mean = float(sum / (double(w) * h));
            for (int y = 0; y < h; ++y)
                std::fill(out + std::size_t(y) * w + x0, out + std::size_t(y) * w + w, mean);
        }
    }
    fComparison->GetArray()->ResetCaches();
    fImageView->SetImage(fComparison.get(), false);
    fImageView->ImageChanged(1);
}

// Sets its own flag and passes the other one unchanged, so that captions, view and fComparison are
// handled in one place for both check boxes.
void TAberrationCorrectionWindow::showImageWaves(bool on)
{
    fCalculatedShown = on;
    showExperimentalImages(fExperimentalShown);
}

void TAberrationCorrectionWindow::showExperimentalImages(bool on)
{
    fExperimentalShown = on;
    if (!fCalculatedShown && !fExperimentalShown) {
        // The view is released before fComparison is destroyed, or it would keep a pointer to a
        // deleted image.
        fImageView->SetImage(nullptr, false);
        fComparison.reset();
        fCalculatedCaption->hide();
        fExperimentalCaption->hide();
        fCorrespondingCaption->show();
    } else {
        UpdateComparison();
        fCalculatedCaption->setVisible(fCalculatedShown);
        fExperimentalCaption->setVisible(fExperimentalShown);
        fCorrespondingCaption->hide();
    }
    update();
}

// The amplitude and phase views do not depend on this focus, so just the comparison is redrawn.
// The argument is ignored because UpdateComparison reads the box.
void TAberrationCorrectionWindow::imageFocusChanged(double)
{
    if (fCalculatedShown || fExperimentalShown)
        UpdateComparison();
}

// Scans the typed focus range on the working area of the exit wave and plots the result. The scan
// gets voltage and sampling but not the values in the boxes, so it is independent of the
// corrections being tried.
void TAberrationCorrectionWindow::checkFocusVariation()
{
    // A text that is no number reads as 0.
    const float a = fMinFocus->text().trimmed().toFloat(), b = fMaxFocus->text().trimmed().toFloat();
    const QRect cut = AberrationRegionRect(fModel->WorkingRect());
    const TImage area(fModel->ExitWave(), &cut);
    TFocusScan scan;
    QString message;
    if (!ScanFocus(area, a, b, fModel->Microscope().voltage, fModel->Sampling(), scan, &message)) {
        fMessage = message;
        ShowAlert(fMessage);
        return;
    }
    fScanPoints = int(scan.focus.size());
    ShowFocusScanPlot(scan);
}

// Opens the window for an image after asking for the microscope settings. Returns null if there is
// no image, the dialog is not accepted or the sampling or voltage is unusable; the last case also
// alerts.
TAberrationCorrectionWindow* OpenAberrationCorrectionWindow(TImageWindow& window)
{
    TIERecord& record = ApplicationIERecord();
    TImage* image = window.Image();
    if (!image)
        return nullptr;
    auto* dialog = new TAberrationMicroscopeSettingsDialog(image, &record, &window);
    const int answer = RunModalDialog(dialog);
    delete dialog;
    if (answer != QDialog::Accepted)
        return nullptr;
    // The negated comparison makes NaN fail too, which a plain test for <= 0 would let through;
    // isfinite then stops infinity.
    if (!(record.sampling > 0) || !std::isfinite(record.sampling) || !(record.microscope.voltage > 0) ||
        !std::isfinite(record.microscope.voltage)) {
        ShowAlert(QStringLiteral("The sampling and the voltage must be positive numbers"));
        return nullptr;
    }
    // An image already in Angstrom keeps its own scale; another gets the record's sampling for
    // both axes.
    if (image->GetCalibrationUnit() != kUnitAngstrom) {
        image->SetCalibrationUnit(kUnitAngstrom);
        image->SetScale(record.sampling, record.sampling);
        image->UpdateUnitStrings();
    }
    // A selection becomes the square about its centre with its shorter side;
    // without one the central square becomes the selection.
    bool has = false;
    if (const TIntRect r = SelectionRect(&window, &has); has) {
        // For a selection from 10 to 50 across and 20 to 100 down, the centre is 30, 60 and half =
        // min(40, 80) / 2 = 20, a square of side 40. A shorter side of 41 also gives half = 20, so
        // the side comes out even.
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const int half = std::min(r.right - r.left, r.bottom - r.top) / 2;
        SetSelection(&window, {cx - half, cy - half, cx + half, cy + half});
    } else {
        SetSelection(&window, TAberrationCorrection::CentralSquare(image->Width(), image->Height()));
    }
    if (TObject* selection = window.CurrentSelection())
        selection->SetSelected(true);
    window.update();
    auto* correction = new TAberrationCorrectionWindow(&window, record.microscope);
    correction->show();
    correction->raise();
    return correction;
}
