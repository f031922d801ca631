#pragma once
// "Parameter Refinement Progress Window": a parameter refinement as it runs.
// The computed image beside the experimental one, the current value of
// every parameter (a disabled, ticked box for each refined one), the
// temperature and fit value, a live graph of the fit, the log file's name,
// and Stop, "Save Parameters and Dismiss..." and Dismiss.
//
// The window owns the run's record. Start() runs the annealing on a worker
// thread; the interface stays responsive and the window takes the run's
// reports from a queue every 50 ms (the run itself throttles the shown
// acceptances to one per 100 ms after the first two). Stop sets the
// record's stop flag. Closing the window while the run goes on stops the run
// first and closes when the worker has ended, so the record is never freed
// under the run. At the end the last accepted image opens in its own window
// and the refined structure can be saved.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/window/TWindow.h"
#include "refinement/ParameterRefinementRun.h"
#include "refinement/ui/RefinementMovie.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TImage;
class TImageWidget;
class TLiveGraphWidget;

class TParameterRefinementProgressWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'PRPW';

    // Takes the record (prepared by PrepareParameterRefinement).
    explicit TParameterRefinementProgressWindow(ParameterRefinement* record);
    ~TParameterRefinementProgressWindow() override;

    // Shows the starting state and starts the run.
    void Start();
    bool IsRunning() const { return fRunning; }
    ParameterRefinement* Record() const { return fRecord.get(); }
    TLiveGraphWidget* Graph() const { return fGraph; }
    const TParameterRefinementResult& Result() const { return fResult; }
    // Windows whose run has not ended yet (tests wait for none).
    static int RunningCount();
    // Called on the run's thread once the run has returned, before its end
    // reaches the window (set while no run goes on; empty: none).
    static void SetRunEndHookForTests(std::function<void()> hook);

    void SetThicknessText(const QString& text);
    void SetDefocusText(const QString& text);
    void SetCrystalTiltText(const QString& text);
    void SetCsText(const QString& text);
    void SetDivergenceText(const QString& text);
    void SetSpreadOfFocusText(const QString& text);
    void SetLaueCircleHKText(const QString& text);
    void SetLaueCircleHKLText(const QString& text);
    void SetTwoFoldMagnitudeText(const QString& text);
    void SetTwoFoldAngleText(const QString& text);
    void SetThreeFoldMagnitudeText(const QString& text);
    void SetThreeFoldAngleText(const QString& text);
    void SetEnergyText(const QString& text);
    // The merit as the energy text, with the shift for the Fourier comparison.
    void ShowMerit(float merit, int shiftX, int shiftY);
    void SetTemperatureText(const QString& text);
    void SetLogFileName(const QString& path);
    void SetMovieFileName(const QString& path);
    // The movie being written (closed once the run has ended).
    const TRefinementMovie& Movie() const { return fMovie; }
    void SetCalculatedImage(TImage* image);
    void SetExperimentalImage(TImage* image);
    void UpdateCalculatedImage();
    void AddGraphPoint(int index, float value);
    void SetRunning();
    void SetFinished();

public slots:
    void saveRefinementParameters();
    void stop();
    void done();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Sink;
    void BuildForm();
    void ShowInitialValues();
    void ShowValues(const TRefinementParameter* parameters, int count, int only, bool end);
    void ShowStartValues();
    void TakeReports();
    void Finished();
    // Where the run's log and movie go: the simulation's folder, or (for a
    // simulation without a file) the folder of a file the user picks.
    void ChooseOutputFolder();
    void RecordMovieFrame(bool force);
    void CloseMovie();

    std::unique_ptr<ParameterRefinement> fRecord;
    std::unique_ptr<Sink> fSink;
    std::thread fWorker;
    bool fRunning = false;
    bool fCloseWhenDone = false;
    bool fStopped = false;
    TParameterRefinementResult fResult;
    std::unique_ptr<TImage> fShownCalculated, fShownExperimental;
    TImageWidget *fCalculatedView = nullptr, *fExperimentalView = nullptr;
    TLiveGraphWidget* fGraph = nullptr;
    QCheckBox* fBoxes[8] = {};
    QPushButton *fSave = nullptr, *fDismiss = nullptr, *fStop = nullptr;
    QLabel *fThickness = nullptr, *fDefocus = nullptr, *fCrystalTilt = nullptr, *fLaueHK = nullptr,
           *fLaueHKL = nullptr, *fCs = nullptr, *fDivergence = nullptr, *fSpread = nullptr, *fTwoMagnitude = nullptr,
           *fTwoAngle = nullptr, *fThreeMagnitude = nullptr, *fThreeAngle = nullptr;
    QLabel *fStatus = nullptr, *fEnergy = nullptr, *fTemperature = nullptr, *fLogFileName = nullptr,
           *fMovieFileName = nullptr;
    QString fLogPath;
    QString fMoviePath;
    TRefinementMovie fMovie;
    bool fPrepared = false;
    QString fPreparationError;
    QTimer* fTimer = nullptr;
};
