/*
 * Runs a parameter refinement on a worker thread and shows its progress. Start() opens the outputs
 * and launches the worker, which prepares the first image, runs the refinement and puts its
 * reports into the Sink. A timer on the interface thread empties the Sink through TakeReports(),
 * so the worker touches no widget. At the end the worker queues a call to Finished(), which joins
 * it, takes the last reports and shows the final state. stop() only raises a flag in the record; a
 * window closed during a run stays open until Finished() closes it.
 */
#include "refinement/ui/TParameterRefinementProgressWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>

#include "analysis/ui/FormPlacement.h"
#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "core/ui/WidgetText.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "microscope/TMicroscope.h"
#include "refinement/RefinedStructureFile.h"
#include "refinement/ui/TLiveGraphWidget.h"
#include "refinement/ui/RefinementMovie.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace parameter_refinement_window {

// Counts the windows whose run has not been wound up. Start() adds one, and either Finished() or
// the destructor takes it off, with fRunning deciding which.
std::atomic<int> gRunningWindows{0};
// Called on the worker thread, between the end of the refinement and the posting of its result. It
// is read without a lock, so it has to be set before a run starts.
std::function<void()> gRunEndHook;

// Entry i is the parameter behind fBoxes[i], so this order must match the indices given to row()
// in BuildForm(). It differs from the row order of the settings dialog: the crystal tilt is 2 here
// and 5 there.
constexpr std::uint32_t kBoxCodes[8] = {kRefineThickness, kRefineFocus,       kRefineCrystalTilt,
                                        kRefineCs,        kRefineDivergence,  kRefineFocusSpread,
                                        kRefineAstigmatism, kRefine3FoldAstigmatism};

QString F2(double v) { return QString::asprintf("%.2f", v); }

// The crystal's indices of the cell's (h', k', 0).
QString CrystalIndicesText(const TSpecimen* specimen, double h, double k)
{
    // The third index is 0, so the third column of the transform adds nothing and is left out of
    // the sum. With rows starting (1,0), (0,1) and (1,1), the pair 0.5, 0.25 gives
    // "0.50,0.25,0.75". Without a specimen the indices are shown unchanged.
    double v[3] = {h, k, 0};
    double out[3] = {h, k, 0};
    if (specimen)
        for (int i = 0; i < 3; ++i)
            out[i] = specimen->hklTransform[i][0] * v[0] + specimen->hklTransform[i][1] * v[1];
    return QString::asprintf("%.2f,%.2f,%.2f", out[0], out[1], out[2]);
}

} // namespace parameter_refinement_window

using namespace parameter_refinement_window;

// The run's reports, taken on the run's thread and read on the interface's.
class TParameterRefinementProgressWindow::Sink : public TParameterRefinementSink {
public:
    // Only the latest temperature matters, so it is overwritten in an atomic and not queued;
    // values between two timer ticks are not shown.
    void Temperature(float t) override { fTemperature.store(t); }
    void Accepted(const TParameterRefinementUpdate& u) override
    {
        // Updates are queued and not overwritten, because each one adds a point to the graph.
        std::lock_guard<std::mutex> g(fLock);
        fUpdates.push_back(u);
    }
    void Log(const QString& line) override
    {
        std::lock_guard<std::mutex> g(fLock);
        fLines << line;
    }
    // What the preparation is calculating.
    void Stage(const QString& text)
    {
        // A newer stage replaces one not yet shown, as only the current one is of interest.
        std::lock_guard<std::mutex> g(fLock);
        fStage = text;
    }
    // The first image, once the preparation has made it.
    void Prepared(std::shared_ptr<TImage> first)
    {
        std::lock_guard<std::mutex> g(fLock);
        fFirst = std::move(first);
    }
    // Hands over everything gathered since the last call and leaves the Sink empty, so each report
    // is delivered once. Swapping keeps the lock short, so the run hardly waits for the window.
    // Whatever the arguments held before is dropped by the clear() calls.
    void Take(std::vector<TParameterRefinementUpdate>& updates, QStringList& lines, QString& stage,
              std::shared_ptr<TImage>& first)
    {
        std::lock_guard<std::mutex> g(fLock);
        updates.swap(fUpdates);
        lines.swap(fLines);
        fUpdates.clear();
        fLines.clear();
        stage.swap(fStage);
        fStage.clear();
        first.swap(fFirst);
        fFirst.reset();
    }
    // Negative until the run reports a temperature; TakeReports() leaves the " - " on screen while
    // it is.
    std::atomic<float> fTemperature{-1.0f};

private:
    // Guards the four members below. The temperature is atomic and needs no lock.
    std::mutex fLock;
    std::vector<TParameterRefinementUpdate> fUpdates;
    QStringList fLines;
    QString fStage;
    std::shared_ptr<TImage> fFirst;
};

int TParameterRefinementProgressWindow::RunningCount() { return gRunningWindows.load(); }
void TParameterRefinementProgressWindow::SetRunEndHookForTests(std::function<void()> hook)
{
    gRunEndHook = std::move(hook);
}

// Leaves the window idle: the fields show the start values, the buttons are disabled and the timer
// exists but does not run until Start(). The boxes are disabled for good, as they only mark which
// parameters are refined. The record's mSimulation must be set, since the start values are read
// from it.
TParameterRefinementProgressWindow::TParameterRefinementProgressWindow(ParameterRefinement* record)
    : fRecord(record), fSink(std::make_unique<Sink>())
{
    SetKind(kKind);
    BuildForm();
    for (QCheckBox* box : fBoxes)
        box->setEnabled(false);
    fSave->setEnabled(false);
    fDismiss->setEnabled(false);
    fStop->setEnabled(false);
    fStatus->setText(QStringLiteral("Idle"));
    fEnergy->setText(QStringLiteral(" - "));
    fTemperature->setText(QStringLiteral(" - "));
    ShowInitialValues();
    fTimer = new QTimer(this);
    connect(fTimer, &QTimer::timeout, this, &TParameterRefinementProgressWindow::TakeReports);
    SetupMenuCallBacks();
}

TParameterRefinementProgressWindow::~TParameterRefinementProgressWindow()
{
    // Never free the record under the run (the program quitting).
    if (fRecord)
        fRecord->mStopRequested.store(true);
    // The worker uses the record, the Sink and this window through plain pointers, so it must end
    // before any of them goes. Destroying a joinable std::thread would also terminate the program.
    if (fWorker.joinable())
        fWorker.join();
    // Still true when Finished() never ran. Qt drops calls queued for a destroyed object, so the
    // count has to be taken down here.
    if (fRunning)
        --gRunningWindows;
    // The views are child widgets and are deleted after this class's members, so they must let go
    // of the images the window owns before those are freed.
    if (fCalculatedView)
        fCalculatedView->SetImage(nullptr, false);
    if (fExperimentalView)
        fExperimentalView->SetImage(nullptr, false);
}

void TParameterRefinementProgressWindow::BuildForm()
{
    setObjectName(QStringLiteral("TParameterRefinementProgressWindow"));
    setWindowTitle(QStringLiteral("Parameter Refinement Progress Window"));
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("centralwidget"));
    form->setFixedSize(863, 678);
    setCentralWidget(form);
    // The form has a fixed height, so the menu bar's height is added to the window; otherwise the
    // bar would take its space from the form.
    const int menuHeight = menuBar() ? menuBar()->sizeHint().height() : 0;
    resize(863, 678 + menuHeight);
    setMaximumSize(863, 1000 + menuHeight);

    PlaceOnForm(form, new QLabel(QStringLiteral("Current Computed Image")), "label_2", QRect(343, 22, 183, 16));
    PlaceOnForm(form, new QLabel(QStringLiteral("Experimental Image")), "label_3", QRect(640, 24, 183, 16));
    fCalculatedView = PlaceOnForm(form, new TImageWidget, "calculatedImage", QRect(314, 49, 256, 256));
    fExperimentalView = PlaceOnForm(form, new TImageWidget, "experimentalImage", QRect(590, 49, 256, 256));
    fCalculatedView->setFixedSize(256, 256);
    fExperimentalView->setFixedSize(256, 256);

    auto* group = PlaceOnForm(form, new QGroupBox(QStringLiteral("Current Parameter Values")), "groupBox",
                              QRect(14, 2, 295, 383));
    QFont small = group->font();
    small.setPointSize(8);
    group->setFont(small);
    // Makes one line of the group and returns its value label, or null when no label name is
    // given. The box is stored in fBoxes[index], which is why index must follow kBoxCodes.
    const auto row = [&](int index, const char* text, const char* boxName, const char* labelName, int y) {
        QCheckBox* box = nullptr;
        if (boxName) {
            box = PlaceOnForm(group, new QCheckBox(QString::fromUtf8(text)), boxName, QRect(9, y, 170, 24));
            fBoxes[index] = box;
        } else {
            PlaceOnForm(group, new QLabel(QString::fromUtf8(text)), "", QRect(9, y, 170, 24));
        }
        if (!labelName)
            return static_cast<QLabel*>(nullptr);
        auto* label = PlaceOnForm(group, new QLabel(QStringLiteral("TextLabel")), labelName, QRect(180, y, 100, 24));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    fThickness = row(0, "Thickness [\u00c5]", "CBThickness", "thickness", 27);
    fDefocus = row(1, "Defocus [\u00c5]", "CBDefocus", "defocus", 55);
    fCrystalTilt = row(2, "Crystal Tilt [mrad]", "CBCrystalTilt", "crystalTilt", 83);
    PlaceOnForm(group, new QLabel(QStringLiteral("Center of Laue Circle:")), "", QRect(8, 110, 200, 18));
    PlaceOnForm(group, new QLabel(QStringLiteral("h\u2019,k\u2019:")), "", QRect(8, 130, 30, 18));
    fLaueHK = PlaceOnForm(group, new QLabel(QStringLiteral("Static text")), "laueCircleHK", QRect(38, 130, 100, 18));
    PlaceOnForm(group, new QLabel(QStringLiteral("h,k,l:")), "", QRect(145, 130, 35, 18));
    fLaueHKL = PlaceOnForm(group, new QLabel(QStringLiteral("Static text")), "laueCircleHKL", QRect(180, 130, 105, 18));
    fCs = row(3, "Cs [mm]", "CBcs", "cs", 156);
    fDivergence = row(4, "Conv. angle [mrad]", "CBdivergence", "divergence", 182);
    fSpread = row(5, "Spread of Defocus [\u00c5]", "CBdelta", "spreadOfFocus", 208);
    // No value label here: magnitude and angle have two labels of their own below, and the null
    // result is ignored.
    row(6, "2 Fold Astigmatism", "CBastigmatism", nullptr, 236);
    PlaceOnForm(group, new QLabel(QStringLiteral("Magnitude [\u00c5]:")), "", QRect(8, 264, 130, 18));
    PlaceOnForm(group, new QLabel(QStringLiteral("Angle with Horiz.:")), "", QRect(145, 264, 130, 18));
    fTwoMagnitude = PlaceOnForm(group, new QLabel(QStringLiteral("TextLabel")), "twoFoldMagnitude", QRect(8, 284, 130, 18));
    fTwoAngle = PlaceOnForm(group, new QLabel(QStringLiteral("TextLabel")), "twoFoldAngle", QRect(145, 284, 130, 18));
    row(7, "3 Fold Astigmatism", "CBthreeFoldAstigmatism", nullptr, 306);
    PlaceOnForm(group, new QLabel(QStringLiteral("Magnitude [\u00c5]:")), "", QRect(6, 334, 130, 18));
    PlaceOnForm(group, new QLabel(QStringLiteral("Angle with Horiz.:")), "", QRect(145, 334, 130, 18));
    fThreeMagnitude =
        PlaceOnForm(group, new QLabel(QStringLiteral("TextLabel")), "threeFoldMagnitude", QRect(6, 354, 130, 18));
    fThreeAngle = PlaceOnForm(group, new QLabel(QStringLiteral("TextLabel")), "threeFoldAngle", QRect(145, 354, 130, 18));

    PlaceOnForm(form, new QLabel(QStringLiteral("Temperature:")), "", QRect(18, 392, 85, 20));
    fTemperature = PlaceOnForm(form, new QLabel(QStringLiteral("Static Text")), "temperature", QRect(103, 392, 80, 20));
    PlaceOnForm(form, new QLabel(QStringLiteral("Configuration \u201cEnergy\u201d:")), "", QRect(190, 392, 152, 20));
    fEnergy = PlaceOnForm(form, new QLabel(QStringLiteral("Static Text")), "energy", QRect(345, 392, 155, 20));
    PlaceOnForm(form, new QLabel(QStringLiteral("Log File:")), "", QRect(505, 392, 55, 20));
    fLogFileName = PlaceOnForm(form, new QLabel(QStringLiteral("NONE")), "logFileName", QRect(560, 392, 140, 20));
    PlaceOnForm(form, new QLabel(QStringLiteral("Movie File:")), "", QRect(705, 392, 70, 20));
    fMovieFileName = PlaceOnForm(form, new QLabel(QStringLiteral("NONE")), "movieFileName", QRect(775, 392, 75, 20));

    fGraph = PlaceOnForm(form, new TLiveGraphWidget, "chiSquareDisplay", QRect(16, 426, 834, 191));

    PlaceOnForm(form, new QLabel(QStringLiteral("Status of calculation:")), "", QRect(18, 630, 170, 24));
    fStatus = PlaceOnForm(form, new QLabel(QStringLiteral("Running....")), "status", QRect(190, 630, 100, 24));
    fStop = PlaceOnForm(form, new QPushButton(QStringLiteral("Stop Calculation")), "stopCalculation",
                        QRect(320, 628, 150, 28));
    fSave = PlaceOnForm(form, new QPushButton(QStringLiteral("Save Parameters and Dismiss...")), "saveParameters",
                        QRect(520, 628, 220, 28));
    fDismiss = PlaceOnForm(form, new QPushButton(QStringLiteral("Dismiss")), "dismiss", QRect(750, 628, 95, 28));
    connect(fSave, &QPushButton::clicked, this, &TParameterRefinementProgressWindow::saveRefinementParameters);
    connect(fDismiss, &QPushButton::clicked, this, &TParameterRefinementProgressWindow::done);
    connect(fStop, &QPushButton::clicked, this, &TParameterRefinementProgressWindow::stop);
}

// Ticks the box of each refined parameter by looking up its code in kBoxCodes; a code not in the
// table ticks nothing. setChecked() works on the disabled boxes too.
void TParameterRefinementProgressWindow::ShowInitialValues()
{
    const ParameterRefinement& r = *fRecord;
    for (int i = 0; i < r.mNumParameters; ++i)
        for (int b = 0; b < 8; ++b)
            if (kBoxCodes[b] == r.mParameters[i].code)
                fBoxes[b]->setChecked(true);
    ShowStartValues();
}

// Reads the simulation and the microscope, not the parameter list, so values that are not refined
// are shown as well. Without a microscope the lens labels keep their placeholder text. Units are
// converted as in the settings dialog: a cs3 of 1.2e7 shows as 1.20.
void TParameterRefinementProgressWindow::ShowStartValues()
{
    const ParameterRefinement& r = *fRecord;
    const TRefinementSimulation& sim = *r.mSimulation;
    fThickness->setText(F2(sim.mThickness));
    fDefocus->setText(F2(sim.mFocus));
    if (const TMicroscope* m = r.mMicroscope) {
        fCs->setText(F2(m->cs3 * 1e-7));
        fDivergence->setText(F2(m->divergence * 1000.0));
        fSpread->setText(F2(m->focusSpread));
        fTwoMagnitude->setText(QString::asprintf("%.0f", double(m->astigmatism2FoldMagnitude)));
        fTwoAngle->setText(QString::asprintf("%.1f", double(m->astigmatism2FoldAngle)));
        fThreeMagnitude->setText(QString::asprintf("%.0f", double(m->astigmatism3FoldMagnitude)));
        fThreeAngle->setText(QString::asprintf("%.1f", double(m->astigmatism3FoldAngle)));
    }
    const double h = sim.mLaueCircle[0], k = sim.mLaueCircle[1];
    fCrystalTilt->setText(F2(TiltFromLaueCircle(h, k, r.Wavelength(), r.Cell())));
    fLaueHK->setText(QString::asprintf("%.2f,%.2f,0", h, k));
    fLaueHKL->setText(CrystalIndicesText(r.mSpecimen, h, k));
}

// Writes refined values to their labels: all of them when only is negative, otherwise just the one
// in that slot. An update passes the slot it concerns, while Finished() passes -1 to refresh
// everything. The labels of parameters that are not refined keep their start values.
void TParameterRefinementProgressWindow::ShowValues(const TRefinementParameter* parameters, int count, int only,
                                                    bool end)
{
    for (int i = 0; i < count; ++i) {
        if (only >= 0 && i != only)
            continue;
        const TRefinementParameter& p = parameters[i];
        switch (p.code) {
        case kRefineThickness: SetThicknessText(F2(p.value)); break;
        case kRefineFocus: SetDefocusText(F2(p.value)); break;
        case kRefineCs: SetCsText(F2(p.value)); break;
        case kRefineFocusSpread: SetSpreadOfFocusText(F2(p.value)); break;
        case kRefineDivergence: SetDivergenceText(F2(p.value)); break;
        case kRefineCrystalTilt:
            SetCrystalTiltText(F2(p.value));
            // For the crystal tilt, value2 and value3 carry the Laue-circle centre; for the two
            // astigmatisms below, value2 is the angle.
            SetLaueCircleHKText(QString::asprintf("%.2f,%.2f,0", double(p.value2), double(p.value3)));
            SetLaueCircleHKLText(CrystalIndicesText(fRecord->mSpecimen, p.value2, p.value3));
            break;
        case kRefineAstigmatism:
            SetTwoFoldMagnitudeText(F2(p.value));
            SetTwoFoldAngleText(F2(p.value2));
            break;
        case kRefine3FoldAstigmatism:
            SetThreeFoldMagnitudeText(end ? QString::asprintf("%.0f", double(p.value)) : F2(p.value));
            SetThreeFoldAngleText(F2(p.value2));
            break;
        default: break;
        }
    }
}

// Order matters here. The output folder is chosen first, because that step may switch log and
// movie off; everything the worker reads is set up before the thread starts; and fRunning is set
// before it, so that a close request from then on waits for Finished().
void TParameterRefinementProgressWindow::Start()
{
    ParameterRefinement& r = *fRecord;
    SetRunning();
    SetTitle(QStringLiteral("Parameter Refinement - ") + r.mSimulationName);
    r.mOwnedByProgressWindow = true;
    ChooseOutputFolder();
    if (r.mCreateLogFile)
        SetLogFileName(RefinementOutputPath(r.mFolder, r.mSimulationName, r.mRunStamp, "log"));
    if (r.mCreateMovieFile) {
        // Already set when the user named the file in ChooseOutputFolder(). It is empty when the
        // record came with a folder, and the name is then built from the simulation name and the
        // run stamp.
        if (fMoviePath.isEmpty())
            fMoviePath = RefinementOutputPath(r.mFolder, r.mSimulationName, r.mRunStamp, "mpg");
        if (fMovie.Open(fMoviePath, this, int(r.mFrameInterval)))
            SetMovieFileName(fMovie.FileName());
    }
    ShowStartValues();
    // The checked record holds the experimental copy; the first image comes
    // from the worker with the potentials and the first exit wave.
    if (r.mExperimentalImage)
        SetExperimentalImage(new TImage(*r.mExperimentalImage));
    UpdateCalculatedImage();
    // Replaces the "Running..." of SetRunning(), which was called for the Stop button;
    // TakeReports() brings it back with the first image.
    fStatus->setText(QStringLiteral("Preparing..."));
    fRunning = true;
    fPrepared = false;
    ++gRunningWindows;
    fTimer->start(50);
    // Plain pointers are enough for the worker, since both Finished() and the destructor join it
    // before the record or the Sink can go.
    ParameterRefinement* record = fRecord.get();
    Sink* sink = fSink.get();
    fWorker = std::thread([this, record, sink] {
        QString error;
        const bool prepared = CalculateParameterRefinementStart(
            *record, error, [sink](const QString& stage) { sink->Stage(stage); });
        TParameterRefinementResult result;
        if (prepared) {
            // The image is copied before the refinement starts, so the interface thread never
            // reads mDisplayImage while the run may be changing it.
            sink->Prepared(std::make_shared<TImage>(*record->mDisplayImage));
            result = RunParameterRefinement(*record, sink);
            if (gRunEndHook)
                gRunEndHook();
        } else {
            // Without preparation no refinement runs; an empty result marked as stopped is posted,
            // so that Finished() is reached on this path too.
            result.stopped = true;
        }
        // The queued connection makes the lambda run on the interface thread, where the members
        // may be written. The result travels in a shared_ptr because it owns the final image, and
        // a lambda holding it directly could not be copied.
        QMetaObject::invokeMethod(
            this,
            [this, prepared, error, shared = std::make_shared<TParameterRefinementResult>(std::move(result))] {
                fResult = std::move(*shared);
                fPrepared = prepared;
                fPreparationError = error;
                Finished();
            },
            Qt::QueuedConnection);
    });
}

// Runs on each timer tick and once more from Finished(). The first image is handled before the
// updates, so the graph and later images follow it even when all arrive in the same tick.
void TParameterRefinementProgressWindow::TakeReports()
{
    const float t = fSink->fTemperature.load();
    if (t >= 0.0f)
        SetTemperatureText(QString::asprintf("T=%.5f ", double(t)));
    std::vector<TParameterRefinementUpdate> updates;
    QStringList lines;
    QString stage;
    std::shared_ptr<TImage> first;
    fSink->Take(updates, lines, stage, first);
    if (!stage.isEmpty() && fRunning && !fStopped)
        fStatus->setText(stage);
    if (first) {
        if (!fStopped)
            SetRunning();
        // Copied because SetCalculatedImage() takes ownership, while the report's image belongs to
        // a shared pointer.
        SetCalculatedImage(new TImage(*first));
        UpdateCalculatedImage();
        RecordMovieFrame(true);
    }
    for (const QString& line : lines)
        AppendToLog(line);
    // Replays the updates in the order of the run. An update without an image leaves the previous
    // picture in place but still refreshes the values, the merit and the graph.
    for (const TParameterRefinementUpdate& u : updates) {
        ShowValues(u.parameters, u.numParameters, u.slot, false);
        if (u.image)
            SetCalculatedImage(new TImage(*u.image));
        UpdateCalculatedImage();
        ShowMerit(u.merit, u.shiftX, u.shiftY);
        AddGraphPoint(u.shownCount, u.merit);
    }
    // One frame for the whole batch: five updates in one tick give a single request, and it is not
    // forced.
    if (!updates.empty())
        RecordMovieFrame(false);
}

// Queued by the worker as its last act, so the join returns almost at once. After it the record
// belongs to this thread alone and can be read without a lock.
void TParameterRefinementProgressWindow::Finished()
{
    if (fWorker.joinable())
        fWorker.join();
    // Takes what was reported after the last tick. It has to come before the final values below,
    // which would otherwise be overwritten by older ones.
    TakeReports();
    fTimer->stop();
    fRunning = false;
    --gRunningWindows;
    if (!fPrepared) {
        // Stopped or failed before the first image: nothing to show or save.
        CloseMovie();
        // An empty error text means that the preparation was stopped and did not fail.
        fStatus->setText(fPreparationError.isEmpty() ? QStringLiteral("Canceled") : QStringLiteral("Failed"));
        fStop->setEnabled(false);
        // stop() may have enabled Save, but there is no refined state to write.
        fSave->setEnabled(false);
        fDismiss->setEnabled(true);
        if (!fPreparationError.isEmpty() && !fCloseWhenDone)
            ShowAlert(fPreparationError);
        // fRunning is false by now, so closeEvent() lets the window go this time.
        if (fCloseWhenDone)
            close();
        return;
    }
    const ParameterRefinement& r = *fRecord;
    ShowValues(r.mParameters, r.mNumParameters, -1, true);
    if (r.mDisplayImage)
        SetCalculatedImage(new TImage(*r.mDisplayImage));
    UpdateCalculatedImage();
    ShowMerit(fResult.merit, r.mShiftX, r.mShiftY);
    // The press decides: Stop may come after the run last looked at the flag.
    if (!fStopped)
        SetFinished();
    // Forced, so the movie ends on the final state; it must come before CloseMovie().
    RecordMovieFrame(true);
    CloseMovie();
    // The final image opens on its own. release() gives up ownership, so this window no longer
    // frees it.
    if (fResult.finalImage)
        fResult.finalImage.release()->Display();
    if (fCloseWhenDone)
        close();
}

// During a run the request is turned down and remembered, and Finished() repeats it. Dismiss and
// Save end up here too, as both call close().
void TParameterRefinementProgressWindow::closeEvent(QCloseEvent* event)
{
    if (fRunning) {
        // Stop first; the window closes when the run has let go of the record.
        stop();
        fCloseWhenDone = true;
        event->ignore();
        return;
    }
    TWindow::closeEvent(event);
}

void TParameterRefinementProgressWindow::SetThicknessText(const QString& text) { fThickness->setText(text); }
void TParameterRefinementProgressWindow::SetDefocusText(const QString& text) { fDefocus->setText(text); }
void TParameterRefinementProgressWindow::SetCrystalTiltText(const QString& text) { fCrystalTilt->setText(text); }
void TParameterRefinementProgressWindow::SetCsText(const QString& text) { fCs->setText(text); }
void TParameterRefinementProgressWindow::SetDivergenceText(const QString& text) { fDivergence->setText(text); }
void TParameterRefinementProgressWindow::SetSpreadOfFocusText(const QString& text) { fSpread->setText(text); }
void TParameterRefinementProgressWindow::SetLaueCircleHKText(const QString& text) { fLaueHK->setText(text); }
void TParameterRefinementProgressWindow::SetLaueCircleHKLText(const QString& text) { fLaueHKL->setText(text); }
void TParameterRefinementProgressWindow::SetTwoFoldMagnitudeText(const QString& text) { fTwoMagnitude->setText(text); }
void TParameterRefinementProgressWindow::SetTwoFoldAngleText(const QString& text) { fTwoAngle->setText(text); }
void TParameterRefinementProgressWindow::SetThreeFoldMagnitudeText(const QString& text)
{
    fThreeMagnitude->setText(text);
}
void TParameterRefinementProgressWindow::SetThreeFoldAngleText(const QString& text) { fThreeAngle->setText(text); }
// Four decimals of the merit, for example "0.0123", or "0.0123, Shift: (3,-2)" with the Fourier
// comparison.
void TParameterRefinementProgressWindow::ShowMerit(float merit, int shiftX, int shiftY)
{
    // The Fourier comparison also tells the shift it found.
    SetEnergyText(fRecord->mComparisonType == kParameterFitFourierXCF
                      ? QString::asprintf("%.4f, Shift: (%d,%d)", double(merit), shiftX, shiftY)
                      : QString::asprintf("%.4f", double(merit)));
}

void TParameterRefinementProgressWindow::SetEnergyText(const QString& text) { fEnergy->setText(text); }
void TParameterRefinementProgressWindow::SetTemperatureText(const QString& text) { fTemperature->setText(text); }

// Asks one question for both outputs, and only if an output is wanted and the record has no folder
// yet. With a movie the answer names the movie file, and its folder also takes the log:
// /data/run/a.mpg gives the folder /data/run. With a log alone just the folder of the answer is
// used, and Start() builds the file name.
void TParameterRefinementProgressWindow::ChooseOutputFolder()
{
    ParameterRefinement& r = *fRecord;
    if (!r.mFolder.isEmpty() || (!r.mCreateLogFile && !r.mCreateMovieFile))
        return;
    const QString proposed =
        RefinementOutputPath(QString(), r.mSimulationName, r.mRunStamp, r.mCreateMovieFile ? "mpg" : "log");
    QString path;
    if (!AskSaveFileName(r.mCreateMovieFile ? "Save the movie of the refinement as"
                                            : "Save the log file of the refinement in the folder of",
                         proposed.toUtf8().constData(), &path, kFileTypeBinary)) {
        // No place for them: the run goes on without log and movie.
        r.mCreateLogFile = r.mCreateMovieFile = false;
        return;
    }
    r.mFolder = QFileInfo(path).absolutePath();
    if (r.mCreateMovieFile)
        fMoviePath = path;
}

void TParameterRefinementProgressWindow::RecordMovieFrame(bool force) { fMovie.Frame(this, force); }
void TParameterRefinementProgressWindow::CloseMovie() { fMovie.Close(); }

// Replaces the path asked for with the name the movie reports after opening.
void TParameterRefinementProgressWindow::SetMovieFileName(const QString& path)
{
    fMoviePath = path;
    ShowFileName(fMovieFileName, path);
}

void TParameterRefinementProgressWindow::SetLogFileName(const QString& path)
{
    fLogPath = path;
    ShowFileName(fLogFileName, path);
}

// Takes ownership of the image; null empties the view.
void TParameterRefinementProgressWindow::SetCalculatedImage(TImage* image)
{
    // The view shows the window's own copy; the old copy goes after the view lets go.
    std::unique_ptr<TImage> old = std::move(fShownCalculated);
    fShownCalculated.reset(image);
    // An image without a display picture gets one here, before the view is given it.
    if (image && !image->GetDisplayPicture())
        image->RebuildDisplay(true);
    fCalculatedView->SetImage(image, false);
}

// Same ownership and order as SetCalculatedImage(): the old image lives until the function
// returns, after the view has been switched.
void TParameterRefinementProgressWindow::SetExperimentalImage(TImage* image)
{
    std::unique_ptr<TImage> old = std::move(fShownExperimental);
    fShownExperimental.reset(image);
    if (image && !image->GetDisplayPicture())
        image->RebuildDisplay(true);
    fExperimentalView->SetImage(image, false);
}

void TParameterRefinementProgressWindow::UpdateCalculatedImage() { fCalculatedView->update(); }

void TParameterRefinementProgressWindow::AddGraphPoint(int index, float value)
{
    fGraph->AddLivePoint(double(index), double(value));
}

void TParameterRefinementProgressWindow::SetRunning()
{
    fStop->setEnabled(true);
    fStatus->setText(QStringLiteral("Running..."));
}

// Not called after Stop, so "Canceled" stays on screen and the buttons remain as stop() set them.
void TParameterRefinementProgressWindow::SetFinished()
{
    fStatus->setText(QStringLiteral("Finished"));
    fStop->setEnabled(false);
    fSave->setEnabled(true);
    fDismiss->setEnabled(true);
}

// Asks the run to end and returns at once; fRunning stays true until Finished(). Until then Save
// does nothing and Dismiss only books the closing. Calling it twice is harmless, which
// closeEvent() relies on when it follows the Stop button. fStopped keeps late reports from
// replacing "Canceled".
void TParameterRefinementProgressWindow::stop()
{
    fRecord->mStopRequested.store(true);
    fStopped = true;
    fStatus->setText(QStringLiteral("Canceled"));
    fSave->setEnabled(true);
    fDismiss->setEnabled(true);
    fStop->setEnabled(false);
}

void TParameterRefinementProgressWindow::saveRefinementParameters()
{
    if (fRunning)
        return;  // the run still changes the state it would write
    // Held in a variable because constData() points into it while the dialog is open.
    const QByteArray proposed = RefinedStructureDefaultPath(*fRecord).toLocal8Bit();
    QString path;
    // Canceling the file dialog closes the window without writing a file; only a failed write
    // keeps it open.
    if (!AskSaveStructureFileName("Save structure file as:", proposed.constData(), &path)) {
        close();
        return;
    }
    QString error;
    if (!WriteRefinedStructureFile(*fRecord, path, error)) {
        // The refined values stay on screen to be saved elsewhere.
        ShowAlert(error);
        return;
    }
    close();
}

// Goes through closeEvent(), so during a run the window stays until the worker has ended.
void TParameterRefinementProgressWindow::done() { close(); }
