#pragma once
// The window of a running structure refinement: the current model, the
// current computed image beside the experimental image, a live graph of the
// image match, the temperature, loop, energies, log and movie file names and
// a status. It owns the engine and runs it on a worker beside the interface;
// the run's reports arrive queued on the interface thread with copies of the
// compared image and the atoms, so nothing here reads the engine while the
// run changes it. Stop, Minimize Bond Energy (with the force constant asked
// for here), Save Settings to File..., Save Structure... and Dismiss; for
// complex comparisons four buttons switch both images between modulus,
// phase, real and imaginary part. It cannot be closed while the run goes on
// (the run works on the engine it owns). With a movie asked for, the window
// is recorded at the refreshes, at most once per frame interval.
#include <QPointer>
#include <QString>

#include <QFutureWatcher>
#include <functional>
#include <memory>
#include <vector>

#include "crystal/model/TAtom.h"

#include "app/window/TWindow.h"
#include "refinement/ui/RefinementMovie.h"

class CCrystal;
class CCrystalWidget;
class QLabel;
class QPushButton;
class QRadioButton;
class StructureRefinement;
class TImage;
class TImageWidget;
class TLiveGraphWidget;
class TSpecimen;
struct TStructureRefinementProgress;

class TStructureRefinementProgressWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'SRPW';

    TStructureRefinementProgressWindow(std::unique_ptr<StructureRefinement> engine, const QString& title);
    // On an engine that stays its caller's (a script's): when the run ends the
    // window keeps its own copy of the refined state, so it outlives the caller's.
    TStructureRefinementProgressWindow(StructureRefinement& borrowed, const QString& title);
    ~TStructureRefinementProgressWindow() override;

    // Starts the run; false with the reason kept when it cannot start.
    bool Start();
    bool IsRunning() const { return fRunning; }
    StructureRefinement& Engine() { return *fEngine; }
    // The outcome of the last run: true when it ran to its end or was stopped.
    bool Succeeded() const { return fSucceeded; }
    const QString& Failure() const { return fFailure; }
    TLiveGraphWidget* Graph() const { return fGraph; }
    const TRefinementMovie& Movie() const { return fMovie; }
    int DisplayMode() const { return fDisplayMode; }
    // "<settings base name without its last suffix>_ref.txt".
    QString DefaultSettingsFileName() const;

    void Stop() { stop(); }
    // The model as it stands, named "Current Model", in a crystal window of its
    // own (a double click on the model view).
    void OpenCurrentModel();
    // A copy of the sparse image of the accepted structure, kept for saving.
    void KeepFinalSparseImage(const TImage* image);
    const TImage* FinalSparseImage() const { return fFinalSparseImage.get(); }
    bool ModelSaved() const { return fModelSaved; }
    bool SparseImageSaved() const { return fSparseImageSaved; }
    void ShowFinalImage();
    void ShowRefinedStructure();
    bool SaveStructure();
    bool SaveSettings();

    // What the run shows.
    void SetRunning();
    void SetLogFile(const QString& path);
    void SetMovieFile(const QString& path);
    void SetEnergyText(const QString& text);
    void SetTemperatureText(const QString& text);
    void SetLoopNumber(int loop);
    void AddImageEnergy(int index, double value);
    void ShowBondEnergy(double value);
    void ShowBondValenceEnergy(double value);
    void SetGraphMessage(const QString& text);
    void SetFinished();

    // Called when a run has ended (after the window shows the end).
    std::function<void()> fOnFinished;
    // Set by Refine Structure: its run opens the refined structure at the end
    // when the engine asks for it. A script's run leaves that to the script.
    bool fOpenRefinedStructureAtEnd = false;

    QLabel* fStatus = nullptr;
    QPushButton* fStop = nullptr;
    QPushButton* fMinimize = nullptr;
    QPushButton* fSaveSettings = nullptr;
    QPushButton* fSaveStructure = nullptr;
    QPushButton* fDismiss = nullptr;
    QPushButton* fFinalImage = nullptr;
    QPushButton* fStructure = nullptr;
    QPushButton* fSaveSparseImage = nullptr;

public slots:
    void showPhase();
    void showModulus();
    void showReal();
    void showImaginary();
    void saveCrystal();
    void saveFinalSparseImage();
    void stop();
    void done();
    void runMinimizeBondEnergy();
    void saveSettings();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void Show(const TStructureRefinementProgress& p);
    // The configuration energy: the image fit plus the chemical energies that are on.
    void ShowEnergies(double fit, double bondEnergy, double bondValenceEnergy);
    void ShowAtoms(const std::vector<TAtom>& atoms);
    void SetCalculatedImage(const TImage& image);
    void SetDisplayMode(int mode);
    void Finished();
    void SetButtons();
    // A borrowed engine's refined state copied into one the window owns.
    void KeepOwnCopy();

    std::unique_ptr<StructureRefinement> fEngine;  // not deleted while fBorrowed
    bool fBorrowed = false;
    QFutureWatcher<bool> fWatcher;
    bool fRunning = false;
    bool fSucceeded = false;
    bool fStopRequested = false;
    bool fFinished = false;
    int fLoopsRun = 0;
    bool fFirstPictureShown = false;
    QString fFailure;
    bool fModelSaved = false;
    bool fSparseImageSaved = false;
    std::unique_ptr<TImage> fFinalSparseImage;
    QString fSettingsBaseName;
    QString fLogPath, fMoviePath;
    int fDisplayMode = 1;
    int fComparisonType = 1;
    float fLastForceConstant = -1.0f;
    TRefinementMovie fMovie;
    // The shown model: a copy of the structure the reports' atoms move.
    std::unique_ptr<TSpecimen> fShownStructure;
    std::unique_ptr<CCrystal> fShownCrystal;
    std::unique_ptr<TImage> fShownCalculated, fShownExperimental;
    CCrystalWidget* fCrystalView = nullptr;
    TImageWidget *fCalculatedView = nullptr, *fExperimentalView = nullptr;
    TLiveGraphWidget* fGraph = nullptr;
    QRadioButton *fShowModulus = nullptr, *fShowPhase = nullptr, *fShowReal = nullptr, *fShowImaginary = nullptr;
    QLabel *fCycleNumber = nullptr, *fImageEnergy = nullptr, *fBondPotential = nullptr, *fBondValenceSum = nullptr,
           *fTemperature = nullptr, *fEnergy = nullptr, *fLogFileName = nullptr, *fMovieFileName = nullptr;
};
