#pragma once
// The window of a running structure refinement: it owns the engine, runs it
// beside the interface, shows the temperature, the loop and the image match
// as the run reports them, and stops it on Stop. It cannot be closed while
// the run goes on (the run works on the engine it owns). After the run: the
// final image, the refined structure in a simulation window, the refined
// structure and the settings saved to files.
#include <QFutureWatcher>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class StructureRefinement;
struct TStructureRefinementProgress;

class TStructureRefinementProgressWindow : public QWidget {
public:
    TStructureRefinementProgressWindow(std::unique_ptr<StructureRefinement> engine, const QString& title);
    ~TStructureRefinementProgressWindow() override;

    // Starts the run; false with the reason shown when it cannot start.
    bool Start();
    bool IsRunning() const { return fRunning; }
    StructureRefinement& Engine() { return *fEngine; }
    // The outcome of the last run: true when it ran to its end or was stopped.
    bool Succeeded() const { return fSucceeded; }
    const QString& Failure() const { return fFailure; }

    void Stop();
    void ShowFinalImage();
    void ShowRefinedStructure();
    bool SaveStructure();
    bool SaveSettings();

    QLabel* fStatus = nullptr;
    QLabel* fMatch = nullptr;
    QPushButton* fStop = nullptr;
    QPushButton* fFinalImage = nullptr;
    QPushButton* fStructure = nullptr;
    QPushButton* fSaveStructure = nullptr;
    QPushButton* fSaveSettings = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Show(const TStructureRefinementProgress& p);
    void Finished();
    void SetButtons();

    std::unique_ptr<StructureRefinement> fEngine;
    QFutureWatcher<bool> fWatcher;
    bool fRunning = false;
    bool fSucceeded = false;
    QString fFailure;
};
