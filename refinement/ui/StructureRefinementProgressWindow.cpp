/*
 * Runs a structure refinement on a worker thread and shows its course: the moving model, the
 * computed image beside the experimental one, the energies, a live curve and, if asked for, a
 * movie. Start checks the input and copies the images on the interface thread, then launches the
 * run. The engine's sinks bring its reports back as queued calls that end in Show, and the
 * watcher's signal ends in Finished, which settles the results and frees the buttons. Window and
 * worker share one engine meanwhile, so stopping and minimising are requests left in its fields.
 * Results can be opened or saved once fRunning is false.
 */
#include "refinement/ui/StructureRefinementProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtConcurrent>

#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/ui/FormPlacement.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/QuestionDialogs.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CCrystalWidget.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementDocument.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/TLiveGraphWidget.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"
#include "simulation/windows/TDisplayWindow.h"

namespace structure_refinement_window {

// A file name chosen in a save dialog that tests can answer; empty when cancelled.
QString AskSavePath(QWidget* parent, const QString& title, const QString& proposed)
{
    QFileDialog dialog(parent, title, proposed);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(proposed);
    // A cancelled dialog and an empty selection both give an empty string, which the callers take
    // as "do nothing".
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

// Shortest of fixed or exponent form, 6 significant digits.
QString G6(double v) { return QString::number(v, 'g', 6); }

QLabel* Label(QWidget* form, const QString& text, const char* name, const QRect& place)
{
    return PlaceOnForm(form, new QLabel(text), name, place);
}

} // namespace structure_refinement_window

using namespace structure_refinement_window;

// Takes over the engine and prepares the window without starting the run; Start does that. The
// form is built first because everything after it fills the form's widgets, and SetButtons comes
// near the end because it reads the engine and the state flags.
TStructureRefinementProgressWindow::TStructureRefinementProgressWindow(std::unique_ptr<StructureRefinement> engine,
                                                                       const QString& title)
    : fEngine(std::move(engine))
{
    SetKind(kKind);
    BuildForm();
    SetTitle(title);
    StructureRefinement& e = *fEngine;
    e.mOwnedByProgressWindow = true;
    // DefaultSettingsFileName builds its proposal from this name: the structure's file name when
    // there is one, otherwise the engine's base name.
    fSettingsBaseName = e.mStructureFileName.isEmpty() ? e.BaseName() : e.mStructureFileName;
    fComparisonType = e.mAnnealing.imageComparisonType;

    // The model as the run starts; the reports move its atoms.
    if (e.mSpecimen) {
        // The view draws a crystal built on the window's own copy of the specimen, so ShowAtoms
        // moves atoms here and not in the engine the worker is using.
        fShownStructure = std::make_unique<TSpecimen>(*e.mSpecimen);
        fShownCrystal = std::make_unique<CCrystal>(fShownStructure.get(), nullptr);
        fCrystalView->SetCrystal(fShownCrystal.get());
        // A double click on the model opens it in a crystal window of its own.
        fShownCrystal->SetDoubleClickCallback([](TObject* model, QMouseEvent*, int) {
            // The callback captures nothing and finds the window through the widget the crystal is
            // shown in. In a widget of another window the cast gives null and nothing opens, yet
            // the double click still counts as handled.
            auto* c = static_cast<CCrystal*>(model);
            if (auto* w = c->mWidget ? qobject_cast<TStructureRefinementProgressWindow*>(c->mWidget->window()) : nullptr)
                w->OpenCurrentModel();
            return true;
        });
    }

    const TImage* experimental = ExperimentalImages().Experimental();
    const bool complex = experimental && experimental->IsComplex();
    // The four display buttons appear only when a complex wave is compared as such (type 4). They
    // stay hidden for a real experimental image and for types 1 to 3.
    const bool switches = complex && fComparisonType == 4;
    for (QRadioButton* b : {fShowModulus, fShowPhase, fShowReal, fShowImaginary})
        b->setVisible(switches);
    // Mode 1 is the start value. With a complex experimental image, type 3 gives mode 2, and type
    // 4 with fitting method 0 gives mode 4 with the real button checked. Type 4 with another
    // method keeps mode 1 and checks the modulus button. The first picture of a run may replace
    // this choice, see Show.
    fDisplayMode = 1;
    if (complex && fComparisonType == 3) {
        fDisplayMode = 2;
    } else if (switches && e.mAnnealing.complexFittingMethod == 0) {
        fDisplayMode = 4;
        fShowReal->setChecked(true);
    } else if (switches) {
        fShowModulus->setChecked(true);
    }
    if (experimental) {
        // A copy of its own, because the registered image can be closed while this window still
        // shows it.
        fShownExperimental = std::make_unique<TImage>(*experimental);
        fShownExperimental->SetName(complex ? QStringLiteral("Experimental Exit Wave")
                                            : QStringLiteral("Experimental Image"));
        // The mode has to be set before RebuildDisplay, which makes the visible picture from it.
        if (complex)
            fShownExperimental->SetComplexDisplayMode(fDisplayMode);
        fShownExperimental->RebuildDisplay(true);
        fExperimentalView->SetImage(fShownExperimental.get(), false);
    }

    // Without bond distances there is no bond energy to minimise. With them the button is enabled
    // even before the run, but runMinimizeBondEnergy does nothing until fRunning is true.
    fMinimize->setEnabled(e.mIncludeBondDistances);
    fCycleNumber->setText(QStringLiteral("1"));
    fStatus->setText(QStringLiteral("Idle"));
    for (QLabel* l : {fImageEnergy, fEnergy, fBondPotential, fBondValenceSum, fTemperature})
        l->setText(QStringLiteral(" - "));
    // The watcher belongs to the interface thread, so Finished runs there and may touch widgets.
    // One connection serves every Start.
    connect(&fWatcher, &QFutureWatcher<bool>::finished, this, [this] { Finished(); });
    SetButtons();
    SetupMenuCallBacks();
}

// Wraps an engine that the caller keeps. The unique_ptr must never delete it: KeepOwnCopy releases
// it when a run ends, the destructor releases it otherwise. Until one of these has happened the
// caller's engine has to stay alive.
TStructureRefinementProgressWindow::TStructureRefinementProgressWindow(StructureRefinement& borrowed,
                                                                       const QString& title)
    : TStructureRefinementProgressWindow(std::unique_ptr<StructureRefinement>(&borrowed), title)
{
    fBorrowed = true;
}

// Replaces a borrowed engine by a copy once its run has ended, so that saving and showing results
// still work on this run after the caller has changed or destroyed its engine. It must not be
// called during a run, because the worker holds a pointer to the old engine. For an owned engine
// it does nothing.
void TStructureRefinementProgressWindow::KeepOwnCopy()
{
    if (!fBorrowed)
        return;
    // Releasing first keeps the assignment at the end from deleting the caller's engine.
    StructureRefinement* run = fEngine.release();
    fBorrowed = false;
    auto own = std::make_unique<StructureRefinement>(*run);
    if (run->mSimulation)
        own->TakeSimulation(*run->mSimulation, &run->mSourceOperators);
    // These results are carried over one by one after the copy construction. The images are
    // duplicated, so each engine owns its own.
    own->mStructureFileName = run->mStructureFileName;
    own->mDocumentPath = run->mDocumentPath;
    own->mShowFinalStructure = run->mShowFinalStructure;
    own->mLastAcceptedFit = run->mLastAcceptedFit;
    own->mOwnedByProgressWindow = true;
    if (run->mFinalImage)
        own->mFinalImage = std::make_unique<TImage>(*run->mFinalImage);
    if (run->mCurrentSparseImage)
        own->mCurrentSparseImage = std::make_unique<TImage>(*run->mCurrentSparseImage);
    run->mOwnedByProgressWindow = false;
    // The sinks set by Start are taken off the caller's engine, so a later run on it does not
    // report into this window.
    run->mLogSink = nullptr;
    run->mProgressSink = nullptr;
    fEngine = std::move(own);
}

TStructureRefinementProgressWindow::~TStructureRefinementProgressWindow()
{
    // The run works on the engine this window owns: it ends before the engine goes.
    if (fRunning) {
        // The worker holds raw pointers to the engine and to fFailure, so both must exist until it
        // returns. The stop request only shortens the wait.
        fEngine->mStopRequested = true;
        fWatcher.waitForFinished();
    }
    // Still borrowed here means that no run came to its end in Finished, so the engine goes back
    // to its owner undeleted.
    if (fBorrowed)
        (void)fEngine.release();
    fMovie.Close();
    // Members are destroyed before the base class deletes the child widgets. The views would
    // therefore outlive the crystal and the images they point to, so they let go of them first.
    if (fCrystalView)
        fCrystalView->SetCrystal(nullptr);
    if (fCalculatedView)
        fCalculatedView->SetImage(nullptr, false);
    if (fExperimentalView)
        fExperimentalView->SetImage(nullptr, false);
}

// Creates the widgets at fixed places and connects the buttons. Texts such as "Static Text" are
// placeholders that the constructor or the first report replaces.
void TStructureRefinementProgressWindow::BuildForm()
{
    setObjectName(QStringLiteral("TStructureRefinementProgressWindow"));
    setWindowTitle(QStringLiteral("Structure Refinement Progress Window"));
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(form);
    resize(852, 670);
    setMinimumSize(852, 665);

    Label(form, QStringLiteral("Current Model"), "label", QRect(16, 16, 256, 16));
    Label(form, QStringLiteral("Current Computed Image"), "label_2", QRect(312, 16, 256, 16));
    Label(form, QStringLiteral("Experimental Image"), "label_3", QRect(608, 16, 256, 16));
    fCrystalView = PlaceOnForm(form, new CCrystalWidget, "crystal", QRect(16, 34, 256, 256));
    fCalculatedView = PlaceOnForm(form, new TImageWidget, "calculatedImage", QRect(312, 34, 256, 256));
    fExperimentalView = PlaceOnForm(form, new TImageWidget, "experimentalImage", QRect(608, 34, 256, 256));
    // Both images drawn inside a black outline.
    fCalculatedView->SetFrame(true);
    fExperimentalView->SetFrame(true);

    Label(form, QStringLiteral("Loop over atoms #"), "label_12", QRect(16, 292, 120, 20));
    fCycleNumber = Label(form, QString(), "cycleNumber", QRect(136, 292, 80, 20));
    fShowModulus = PlaceOnForm(form, new QRadioButton(QStringLiteral("Show Modulus")), "showModulus",
                               QRect(285, 294, 110, 20));
    fShowPhase = PlaceOnForm(form, new QRadioButton(QStringLiteral("Show Phase")), "showPhase", QRect(395, 294, 100, 20));
    fShowReal = PlaceOnForm(form, new QRadioButton(QStringLiteral("Show Real")), "showReal", QRect(595, 294, 95, 20));
    fShowImaginary = PlaceOnForm(form, new QRadioButton(QStringLiteral("Show Imaginary")), "showImaginary",
                                 QRect(690, 294, 110, 20));

    Label(form, QStringLiteral("Image \"Difference\":"), "label_9", QRect(14, 324, 120, 20));
    fImageEnergy = Label(form, QString(), "imageEnergy", QRect(134, 324, 96, 20));
    Label(form, QStringLiteral("Bond Potential:"), "label_11", QRect(236, 324, 100, 20));
    fBondPotential = Label(form, QStringLiteral("N/A"), "bondPotential", QRect(336, 324, 118, 20));
    Label(form, QStringLiteral("Bond Valence Sum"), "label_13", QRect(460, 324, 122, 20));
    fBondValenceSum = Label(form, QStringLiteral("N/A"), "bondValenceSum", QRect(582, 324, 120, 20));

    Label(form, QStringLiteral("Temperature:"), "label_7", QRect(14, 350, 85, 20));
    fTemperature = Label(form, QStringLiteral("Static Text"), "temperature", QRect(99, 350, 85, 20));
    Label(form, QString::fromUtf8("Configuration \u201cEnergy\u201d:"), "label_6", QRect(190, 350, 150, 20));
    fEnergy = Label(form, QStringLiteral("Static Text"), "energy", QRect(340, 350, 120, 20));
    Label(form, QStringLiteral("Log File:"), "label_8", QRect(466, 350, 60, 20));
    fLogFileName = Label(form, QStringLiteral("NONE"), "logFileName", QRect(526, 350, 130, 20));
    Label(form, QStringLiteral("Movie File:"), "label_10", QRect(660, 350, 70, 20));
    fMovieFileName = Label(form, QStringLiteral("NONE"), "movieFileName", QRect(730, 350, 120, 20));

    fGraph = PlaceOnForm(form, new TLiveGraphWidget, "chiSquareDisplay", QRect(15, 386, 819, 213));

    fStatus = Label(form, QStringLiteral("Running......"), "status", QRect(16, 620, 91, 16));
    fStop = PlaceOnForm(form, new QPushButton(QStringLiteral("Stop Calculation")), "stopCalculation",
                        QRect(115, 612, 110, 28));
    fMinimize = PlaceOnForm(form, new QPushButton(QStringLiteral("Minimize Bond Energy")), "minimizeBondEnergy",
                            QRect(245, 612, 150, 28));
    fSaveSettings = PlaceOnForm(form, new QPushButton(QStringLiteral("Save Settings to File...")), "saveSettings",
                                QRect(415, 612, 160, 28));
    fSaveStructure = PlaceOnForm(form, new QPushButton(QStringLiteral("Save Structure...")), "saveModel",
                                 QRect(595, 612, 120, 28));
    fDismiss = PlaceOnForm(form, new QPushButton(QStringLiteral("Dismiss")), "dismiss", QRect(735, 612, 100, 28));
    // Beyond the run's own buttons: the final image and the refined structure
    // in windows of their own.
    fFinalImage = PlaceOnForm(form, new QPushButton(QStringLiteral("Show Final Image")), "showFinalImage",
                              QRect(115, 640, 150, 26));
    fStructure = PlaceOnForm(form, new QPushButton(QStringLiteral("Show Refined Structure")), "showRefinedStructure",
                             QRect(275, 640, 180, 26));

    // The sparse image the refined structure was last compared with, saved beside it.
    fSaveSparseImage = PlaceOnForm(form, new QPushButton(QStringLiteral("Save Sparse Image...")), "saveSparseImage",
                                   QRect(465, 640, 160, 26));
    connect(fSaveStructure, &QPushButton::clicked, this, &TStructureRefinementProgressWindow::saveCrystal);
    connect(fSaveSparseImage, &QPushButton::clicked, this, &TStructureRefinementProgressWindow::saveFinalSparseImage);
    connect(fDismiss, &QPushButton::clicked, this, &TStructureRefinementProgressWindow::done);
    connect(fStop, &QPushButton::clicked, this, &TStructureRefinementProgressWindow::stop);
    connect(fMinimize, &QPushButton::clicked, this, &TStructureRefinementProgressWindow::runMinimizeBondEnergy);
    // The display buttons are connected to clicked, which Qt does not emit for setChecked. Code
    // that checks a button must therefore call the matching slot too, as Show does with the first
    // picture.
    connect(fShowModulus, &QRadioButton::clicked, this, &TStructureRefinementProgressWindow::showModulus);
    connect(fShowPhase, &QRadioButton::clicked, this, &TStructureRefinementProgressWindow::showPhase);
    connect(fShowReal, &QRadioButton::clicked, this, &TStructureRefinementProgressWindow::showReal);
    connect(fShowImaginary, &QRadioButton::clicked, this, &TStructureRefinementProgressWindow::showImaginary);
    connect(fSaveSettings, &QPushButton::released, this, &TStructureRefinementProgressWindow::saveSettings);
    connect(fFinalImage, &QPushButton::clicked, this, [this] { ShowFinalImage(); });
    connect(fStructure, &QPushButton::clicked, this, [this] { ShowRefinedStructure(); });
}

// Returns true once the worker is launched, not when the refinement is done. When it returns false
// no run was launched; a missing experimental image or a failed preparation leaves its reason in
// fFailure, while a call during a run changes nothing.
bool TStructureRefinementProgressWindow::Start()
{
    if (fRunning)
        return false;
    // The images are copied here, on the interface thread: a window may close
    // the registered image while the run goes on.
    const TImage* experimental = ExperimentalImages().Experimental();
    if (!experimental) {
        fFailure = QStringLiteral("You haven't loaded an experimental image");
        fStatus->setText(QStringLiteral("Idle"));
        return false;
    }
    // Preparation runs here, before the worker exists, so a refused setup is reported at once and
    // the window's run flags stay as they were.
    if (!PrepareStructureRefinementRun(*fEngine, fFailure)) {
        fStatus->setText(QStringLiteral("Idle"));
        return false;
    }
    fEngine->mExperimentalSource = std::make_unique<TImage>(*experimental);
    // Cleared first, so that a sigma image from an earlier run is not used when none is registered
    // now.
    fEngine->mSigmaSource.reset();
    if (const TImage* sigma = ExperimentalImages().Sigma())
        fEngine->mSigmaSource = std::make_unique<TImage>(*sigma);
    // Reports can still be queued when the window is destroyed. The QPointer is null by then, and
    // the test inside the queued call drops them.
    QPointer<TStructureRefinementProgressWindow> self(this);
    fEngine->mLogSink = [](const QString& text) {
        QMetaObject::invokeMethod(qApp, [text] { AppendToLog(text); }, Qt::QueuedConnection);
    };
    fEngine->mProgressSink = [self](const TStructureRefinementProgress& p) {
        // The sink is called on the worker thread, and widgets may be touched only on the
        // interface thread. The report is captured by value because the worker goes on while the
        // call waits in the queue.
        QMetaObject::invokeMethod(
            qApp,
            [self, p] {
                if (self)
                    self->Show(p);
            },
            Qt::QueuedConnection);
    };
    // The state of an earlier run is cleared before the launch. With fRunning true and fSucceeded
    // false, SetButtons disables the result buttons and Dismiss.
    fRunning = true;
    fSucceeded = false;
    fFinished = false;
    fLoopsRun = 0;
    fFirstPictureShown = false;
    fStopRequested = false;
    fFailure.clear();
    SetRunning();
    SetButtons();
    // The worker gets plain pointers and never the window itself. They stay valid because the
    // destructor waits for the run and KeepOwnCopy swaps the engine only after it.
    StructureRefinement* engine = fEngine.get();
    QString* failure = &fFailure;
    fWatcher.setFuture(
        QtConcurrent::run([engine, failure] { return RunPreparedStructureRefinement(*engine, *failure); }));
    return true;
}

// Handles one report on the interface thread. A report without an image updates just the
// temperature, the loop number and the log file name; one with an image also refreshes the model,
// the energies, the curve and the movie.
void TStructureRefinementProgressWindow::Show(const TStructureRefinementProgress& p)
{
    const StructureRefinement& e = *fEngine;
    SetTemperatureText(QString::asprintf("T=%.5f ", double(p.temperature)));
    // A report from before the first loop has count 0 and is shown as 1. fLoopsRun keeps the true
    // maximum, so 0 there still means that no loop was run.
    SetLoopNumber(std::max(1, p.loopCount));
    fLoopsRun = std::max(fLoopsRun, p.loopCount);
    if (!p.logFile.isEmpty() && p.logFile != fLogPath)
        SetLogFile(p.logFile);
    if (!p.image)
        return;
    // With the first picture the run shows what it compares: amplitudes for
    // types 2 and 4, phases for type 3, whatever the form had chosen.
    if (!fFirstPictureShown) {
        fFirstPictureShown = true;
        if (fComparisonType == 2 || fComparisonType == 4) {
            fShowModulus->setChecked(true);
            showModulus();
        } else if (fComparisonType == 3) {
            fShowPhase->setChecked(true);
            showPhase();
        }
    }
    // This follows the choice of display mode above, because the new picture is built with the
    // current fDisplayMode.
    SetCalculatedImage(*p.image);
    if (p.atoms)
        ShowAtoms(*p.atoms);
    ShowEnergies(p.fit, p.bondEnergy, p.bondValenceEnergy);
    // A run without a single attempt loop draws no curve: its end repeats its start.
    if (!(p.finished && fLoopsRun == 0))
        AddImageEnergy(p.refreshCount, p.fit);
    // The movie starts with the first picture, beside the structure's file.
    if (e.mCreateMovieFile && !fMovie.IsOpen() && fMoviePath.isEmpty() && !p.runStamp.isEmpty()) {
        const QString path = RefinementOutputPath(e.Folder(), e.BaseName(), p.runStamp, "mpg");
        // The path is remembered before opening. If opening fails, the isEmpty test above is false
        // from then on, and the attempt is not repeated with every report.
        fMoviePath = path;
        if (fMovie.Open(path, this, int(e.mTimeBetweenFrames)))
            SetMovieFile(fMovie.FileName());
    } else {
        fMovie.Frame(this);
    }
}

// The configuration energy is the fit plus the constraint terms that are switched on. With a fit
// of 0.25, a bond energy of 0.5 and no bond valences it reads "0.7500", and the bond valence label
// keeps its " - ".
void TStructureRefinementProgressWindow::ShowEnergies(double fit, double bondEnergy, double bondValenceEnergy)
{
    const StructureRefinement& e = *fEngine;
    double energy = fit;
    if (e.mIncludeBondDistances) {
        energy += bondEnergy;
        ShowBondEnergy(bondEnergy);
    }
    if (e.mIncludeBondValenceSum) {
        energy += bondValenceEnergy;
        ShowBondValenceEnergy(bondValenceEnergy);
    }
    SetEnergyText(QString::asprintf("%.4f", energy));
}

void TStructureRefinementProgressWindow::ShowAtoms(const std::vector<TAtom>& atoms)
{
    if (!fShownCrystal)
        return;
    CCrystal& c = *fShownCrystal;
    // Atoms are matched by index, so the order in the report must be that of the basis atoms. The
    // smaller count is the limit: with 4 basis atoms and 3 reported ones, the first 3 move and the
    // last stays.
    const int n = std::min(c.mNumberOfBasisAtoms, int(atoms.size()));
    for (int i = 0; i < n; ++i) {
        TAtom& shown = c.mBasisAtoms[i];
        shown.x = atoms[std::size_t(i)].x;
        shown.y = atoms[std::size_t(i)].y;
        shown.z = atoms[std::size_t(i)].z;
        shown.b = atoms[std::size_t(i)].b;
        shown.occupancy = atoms[std::size_t(i)].occupancy;
    }
    // The unit cell and the drawn model are rebuilt after the basis atoms have changed; without
    // this the view would keep showing the old positions.
    c.GenerateUnitCellAtoms();
    c.BuildModel();
    fCrystalView->update();
}

void TStructureRefinementProgressWindow::SetCalculatedImage(const TImage& image)
{
    // The view shows the window's own copy; the old copy goes after the view lets go.
    std::unique_ptr<TImage> old = std::move(fShownCalculated);
    fShownCalculated = std::make_unique<TImage>(image);
    TImage& shown = *fShownCalculated;
    switch (fComparisonType) {
    case 1: shown.SetName(QStringLiteral("Calculated Image")); break;
    case 2: shown.SetName(QStringLiteral("Calculated ExitWave Amplitude")); break;
    case 3: shown.SetName(QStringLiteral("Calculated ExitWave Phase")); break;
    case 4: shown.SetName(QStringLiteral("Calculated Exit Wave")); break;
    default: break;
    }
    if (shown.IsComplex())
        shown.SetComplexDisplayMode(fDisplayMode);
    shown.RebuildDisplay(true);
    fCalculatedView->SetImage(&shown, false);
    fCalculatedView->update();
}

// Switches both images together, so the same quantity is compared side by side. The mode is also
// stored for calculated images still to come. Images that are missing or real are passed over, and
// the radio buttons are not changed here.
void TStructureRefinementProgressWindow::SetDisplayMode(int mode)
{
    fDisplayMode = mode;
    for (TImage* image : {fShownCalculated.get(), fShownExperimental.get()})
        if (image && image->IsComplex()) {
            image->SetComplexDisplayMode(mode);
            image->RebuildDisplay(true);
        }
    fCalculatedView->update();
    fExperimentalView->update();
}

void TStructureRefinementProgressWindow::showModulus() { SetDisplayMode(kShowModulus); }
void TStructureRefinementProgressWindow::showPhase() { SetDisplayMode(kShowPhase); }
void TStructureRefinementProgressWindow::showReal() { SetDisplayMode(kShowRealPart); }
void TStructureRefinementProgressWindow::showImaginary() { SetDisplayMode(kShowImaginaryPart); }

// Runs on the interface thread after the worker has returned. fRunning is cleared first, because
// the button states and the methods that show results refuse to act while it is true.
void TStructureRefinementProgressWindow::Finished()
{
    fRunning = false;
    fSucceeded = fWatcher.result();
    // The image copies made by Start serve the run alone and are dropped before the engine may be
    // duplicated.
    fEngine->mExperimentalSource.reset();
    fEngine->mSigmaSource.reset();
    // A request that came too late for the run must not pass into the copy or into the next run.
    fEngine->mMinimisationRequested = false;
    KeepOwnCopy();
    // After a failure fFinished stays false, so no result or settings can be saved. The movie is
    // closed, the reason is shown, and the window can be dismissed.
    if (!fSucceeded) {
        fMovie.Close();
        fStatus->setText(QStringLiteral("Failed"));
        fStop->setEnabled(false);
        fMinimize->setEnabled(false);
        SetButtons();
        ShowAlert(fFailure);
        if (fOnFinished)
            fOnFinished();
        return;
    }
    // Without a loop Show adds no final point to the curve, so the graph tells the end in words.
    if (fLoopsRun == 0)
        SetGraphMessage(QStringLiteral("\tFINISHED"));
    // This must come before SetFinished, whose call of SetButtons enables the sparse image button
    // only if an image is already kept.
    KeepFinalSparseImage(fEngine->mCurrentSparseImage.get());
    SetFinished();
    if (fEngine->mFinalImage)
        SetCalculatedImage(*fEngine->mFinalImage);
    // The labels change from the last report to the values the engine holds at its end.
    ShowEnergies(fEngine->mLastAcceptedFit, fEngine->mPreviousBondEnergy, fEngine->mPreviousBondValenceEnergy);
    // The last frame is taken after the final image and energies are in place, and before the
    // movie is closed.
    fMovie.Frame(this, true);
    fMovie.Close();
    if (fOpenRefinedStructureAtEnd && fEngine->mShowFinalStructure)
        ShowRefinedStructure();
    // The callback comes last, so it finds the buttons, results and movie in their final state.
    if (fOnFinished)
        fOnFinished();
}

// Derives the button states from the flags, so it has to be called after each change of them.
// After a failed run Dismiss is the only button enabled here. Stop and Minimize are handled where
// the run starts and ends.
void TStructureRefinementProgressWindow::SetButtons()
{
    const bool done = !fRunning && fSucceeded;
    fFinalImage->setEnabled(done && fEngine->mFinalImage);
    fStructure->setEnabled(done);
    fSaveStructure->setEnabled(done && !fModelSaved);
    fSaveSparseImage->setEnabled(!fRunning && fFinished && fFinalSparseImage && !fSparseImageSaved);
    fSaveSettings->setEnabled(!fRunning && fFinished);
    // A failed run ends too: the window can go.
    fDismiss->setEnabled(!fRunning);
}

void TStructureRefinementProgressWindow::SetRunning()
{
    fStop->setEnabled(true);
    fStatus->setText(QStringLiteral("Running..."));
}

void TStructureRefinementProgressWindow::SetLogFile(const QString& path)
{
    // Show compares each reported path with this one and sets the label only when it differs.
    fLogPath = path;
    ShowFileName(fLogFileName, path);
}

void TStructureRefinementProgressWindow::SetMovieFile(const QString& path)
{
    fMoviePath = path;
    ShowFileName(fMovieFileName, path);
}

void TStructureRefinementProgressWindow::SetEnergyText(const QString& text) { fEnergy->setText(text); }
void TStructureRefinementProgressWindow::SetTemperatureText(const QString& text) { fTemperature->setText(text); }
void TStructureRefinementProgressWindow::SetLoopNumber(int loop) { fCycleNumber->setText(QString::number(loop)); }

void TStructureRefinementProgressWindow::AddImageEnergy(int index, double value)
{
    // Six significant digits: 0.01234567 is shown as 0.0123457.
    fImageEnergy->setText(G6(value));
    fGraph->AddLivePoint(double(index), value);
}

void TStructureRefinementProgressWindow::ShowBondEnergy(double value) { fBondPotential->setText(G6(value)); }
void TStructureRefinementProgressWindow::ShowBondValenceEnergy(double value) { fBondValenceSum->setText(G6(value)); }

void TStructureRefinementProgressWindow::SetGraphMessage(const QString& text)
{
    fGraph->SetMessage(text);
    fGraph->update();
}

void TStructureRefinementProgressWindow::SetFinished()
{
    // A stopped run that returns success ends here too. Only the status word differs, and its
    // results can be saved like those of a full run.
    fStatus->setText(fStopRequested ? QStringLiteral("Canceled") : QStringLiteral("Finished"));
    fMinimize->setEnabled(false);
    // Set before SetButtons, which needs it for the settings and sparse image buttons.
    fFinished = true;
    fStop->setEnabled(false);
    SetButtons();
    fSaveSettings->setEnabled(true);
    fSaveStructure->setEnabled(!fModelSaved);
    fDismiss->setEnabled(true);
}

// Only leaves a request. The window counts as running until the worker has returned and Finished
// is called; fStopRequested then selects the word "Canceled".
void TStructureRefinementProgressWindow::stop()
{
    if (!fRunning)
        return;
    fStopRequested = true;
    fEngine->mStopRequested = true;
}

// Closing goes through closeEvent, so a call during a run leaves the window open.
void TStructureRefinementProgressWindow::done() { close(); }

// Asks the running refinement for a minimisation of the bond energy; the work is left to the run.
// Potential types 1 and 2 first ask for a force constant, the others pass 0.
void TStructureRefinementProgressWindow::runMinimizeBondEnergy()
{
    if (!fRunning || !fEngine->mIncludeBondDistances)
        return;
    StructureRefinement& e = *fEngine;
    double forceConstant = 0.0;
    // Lennard-Jones over the bond table has no force constant to ask for.
    if (e.mBondingPotentialType == 1 || e.mBondingPotentialType == 2) {
        // A negative fLastForceConstant means that no answer has been given yet, and the engine's
        // starting value is proposed. After an answer of 25 the next question proposes 25.
        const float proposed = fLastForceConstant >= 0.0f ? fLastForceConstant : float(e.mStartingForceConstant);
        const float value = AskFloatValue("Enter the value for the Force Constant", proposed, this);
        // AskFloatValue reports a cancelled question as -9999, a whole number that a float holds
        // exactly, so the direct comparison works. The earlier answer is kept.
        if (value == -9999.0f)
            return;
        fLastForceConstant = value;
        forceConstant = value;
    }
    // The run may have ended while the question was open.
    if (!fRunning)
        return;
    // The value is written before the flag that announces it; in the opposite order the run could
    // take up the request with the previous constant.
    e.mRequestedForceConstant = forceConstant;
    e.mMinimisationRequested = true;
}

QString TStructureRefinementProgressWindow::DefaultSettingsFileName() const
{
    // Only the part after the last dot is cut off: "cell.v2.at" gives "cell.v2_ref.txt", and
    // "cell" without a dot gives "cell_ref.txt".
    QString base = fSettingsBaseName;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    return base + QStringLiteral("_ref.txt");
}

void TStructureRefinementProgressWindow::saveSettings() { SaveSettings(); }

// Saves the model, then offers the sparse image that belongs to it. If the model is not saved,
// whether cancelled or failed, nothing changes and the button stays enabled.
void TStructureRefinementProgressWindow::saveCrystal()
{
    if (!SaveStructure())
        return;
    // Marked before the question below. saveFinalSparseImage likewise sets its own mark before it
    // calls this method, so the two never ask for each other in a circle.
    fModelSaved = true;
    fSaveStructure->setEnabled(false);
    // The sparse image the accepted structure was compared with belongs to the model.
    if (fFinalSparseImage && !fSparseImageSaved) {
        TTwoButtonDialog ask("Do you want to save the Sparse Image to go with the Final Model", "Yes", "No", this);
        // After "No" or an unsuccessful SaveAs the sparse image still counts as unsaved, and its
        // own button remains available.
        if (RunModalDialog(&ask) == QDialog::Accepted && fFinalSparseImage->SaveAs())
            fSparseImageSaved = true;
    }
    SetButtons();
}

void TStructureRefinementProgressWindow::saveFinalSparseImage()
{
    // SaveAs stands last in the condition, so it is reached only after a run has ended and left a
    // sparse image.
    if (fRunning || !fFinalSparseImage || !fFinalSparseImage->SaveAs())
        return;
    fSparseImageSaved = true;
    SetButtons();
    if (fModelSaved)
        return;
    TTwoButtonDialog ask("Do you want to save the model to go with the sparse image", "Yes", "No", this);
    if (RunModalDialog(&ask) == QDialog::Accepted)
        saveCrystal();
}

void TStructureRefinementProgressWindow::KeepFinalSparseImage(const TImage* image)
{
    // Without a new image the one kept from an earlier run and its saved mark stay as they are.
    if (!image)
        return;
    fFinalSparseImage = std::make_unique<TImage>(*image);
    fFinalSparseImage->SetName(QStringLiteral("Final Sparse Image"));
    fSparseImageSaved = false;
}

void TStructureRefinementProgressWindow::OpenCurrentModel()
{
    if (!fShownCrystal)
        return;
    // The copy is made from the window's crystal and not from the engine, so the model can be
    // opened during a run as well, with the atoms as last reported.
    TCrystal model(*fShownCrystal);
    model.SetName(QStringLiteral("Current Model"));
    // The window takes a copy of its own.
    model.DisplayInObjectWindow();
}

void TStructureRefinementProgressWindow::closeEvent(QCloseEvent* event)
{
    // The run works on the engine this window owns.
    if (fRunning) {
        // The run has to end first, by itself or through Stop Calculation; the close must then be
        // asked for again.
        event->ignore();
        return;
    }
    TWindow::closeEvent(event);
}

void TStructureRefinementProgressWindow::ShowFinalImage()
{
    if (fRunning || !fEngine->mFinalImage)
        return;
    auto* copy = new TImage(*fEngine->mFinalImage);
    copy->SetName(fEngine->mFinalImage->GetName());
    copy->Display();
    // A copy that got no window has nobody to own it and is deleted here.
    if (!copy->GetWindow())
        delete copy;
}

void TStructureRefinementProgressWindow::ShowRefinedStructure()
{
    if (fRunning)
        return;
    QString error;
    // Each call builds a new document, so every click opens a separate window. A null result comes
    // with its reason in error.
    std::unique_ptr<TSimulationDocument> doc = MakeRefinedDocument(*fEngine, error);
    if (!doc) {
        ShowAlert(error);
        return;
    }
    auto* window = new TDisplayWindow;
    window->SetDocument(std::move(doc));
    window->show();
    window->raise();
}

// Returns true only when the file was written. Cancelling and a failed write both give false, so
// saveCrystal does not mark the model as saved. For the base name "cell" the proposal is
// "Refined-cell.at" in the engine's folder.
bool TStructureRefinementProgressWindow::SaveStructure()
{
    if (fRunning)
        return false;
    const QString proposed = fEngine->Folder() + QStringLiteral("/Refined-") + fEngine->BaseName() +
                             QStringLiteral(".at");
    const QString path = AskSavePath(this, QStringLiteral("Save structure file as:"), proposed);
    if (path.isEmpty())
        return false;
    QString error;
    // The refined cell is the projected one, so its file is viewed along its own c (zone 0 0 1).
    if (!fEngine->Save(path, error)) {
        ShowAlert(error);
        return false;
    }
    return true;
}

// Returns false during a run, when cancelled and when writing fails. The slot saveSettings ignores
// the result, since a failed write has already been reported here.
bool TStructureRefinementProgressWindow::SaveSettings()
{
    if (fRunning)
        return false;
    const QString proposed = fEngine->Folder() + QLatin1Char('/') + DefaultSettingsFileName();
    const QString path = AskSavePath(this, QStringLiteral("Save Refinement as"), proposed);
    if (path.isEmpty())
        return false;
    // This window's own settings, not whatever a later run left retained.
    QString error;
    if (!SaveRefinementSettings(*fEngine, path, error)) {
        ShowAlert(QStringLiteral("Unable to create Settings file"));
        return false;
    }
    return true;
}
