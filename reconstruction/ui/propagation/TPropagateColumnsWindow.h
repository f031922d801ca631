#pragma once
// "Analyze Wave Propagation at Peak Positions": the window a script opens on
// a ready table of trajectories (one row per peak, column 0 the position as
// x + i y, then the values through focus), the focus interval and the wave.
// Propagating again samples the wave at the table's positions over the
// typed number of steps, on one or both sides of the wave's focus, and shows
// the wave at each focus reached while it runs. The fit settings
// (iterations, step factor, target) are read before every command.
#include <QRect>
#include <memory>

#include "reconstruction/ui/propagation/TPropagationWindow.h"

class TGraphStyleBox;
class TImage;
class TPropagateColumnsWidget;

class TPropagateColumnsWindow : public TPropagationWindow {
    Q_OBJECT
public:
    // The window's own commands (the panels' are the base's); the numbers a
    // click sends are the form's 0..48, mapped onto these in one table.
    enum {
        kVoltage = 1,
        kSampling = 2,
        kNumSteps = 3,
        kFocusStep = 4,
        kTwoSided = 5,
        kMaxIterations = 6,
        kGamma = 7,
        kTargetChiSquare = 9,
        kMethod1 = 10,
        kAverageRadius = 50,
        kStatus = 51,
        kSingleSided = 52,
        kMethod2 = 53,
        kPlotPeakData = 54,
        // The "Graph Style" box: found, enabled and refused by number like
        // every other control; the box itself edits the curve style.
        kGraphStyleLine = 60,
        kGraphStylePoint = 61,
        kGraphStylePointLine = 62,
        kGraphStyleSquares = 63,
        kGraphStyleCrosses = 64,
        kGraphStyleCircles = 65,
        kGraphStyleDrawFilled = 66,
        kGraphStylePointSize = 67,
    };
    // The form's places (x, y, width, height) of the panel's three groups,
    // inside a panel of at least this size.
    static constexpr QRect kPropagateGroupPlace{8, 4, 293, 201};
    static constexpr QRect kAnalyzeGroupPlace{10, 204, 291, 601};
    static constexpr QRect kStyleGroupPlace{10, 810, 291, 117};
    static constexpr int kPanelWidth = 301, kPanelHeight = 927, kDockWidth = 310;

    TPropagateColumnsWindow(const TImage& trajectories, float focusInterval, const TImage& wave);
    ~TPropagateColumnsWindow() override;

    const TImage& Wave() const { return *fWave; }
    TPropagateColumnsWidget* View() const { return fView; }

public slots:
    // The point size edit: only a whole positive number changes the size.
    void pointSizeChanged(const QString& text);

protected:
    bool Propagate(QString* message) override;
    bool CanPropagate() const override { return !fBusy && fAnalysis.HasTable(); }
    TFocusSeries CurrentSeries() const override { return fSeries; }
    void PlateGeometry(int* width, int* height, float* sampling) const override;
    bool RaisePlateByRange() const override { return false; }
    bool HandleOwnCommand(int command) override;
    bool CanOwnCommand(int command) const override
    {
        return command == kMethod1 || command == kMethod2 || command == kPlotPeakData || command == kSingleSided ||
               command == kTwoSided || (command >= kGraphStyleLine && command <= kGraphStylePointSize);
    }
    void ShowPropagatedWave(const TImage& wave) override;
    void PropagationEnded() override;
    void CirclesFitted() override;
    const std::vector<TOrderStep>& OrderOfWork() const override;

private:
    void BuildPanel(float focusInterval, const TPropagationRemembered& kept);
    void PlaceStyleControls(QWidget* style);
    void RegisterFormControls(QWidget* panel);
    // Room for the vertical scroll bar beside the panel while it shows.
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<TImage> fWave;
    std::unique_ptr<TImage> fShownStep; // the wave at the focus reached, while propagating
    TPropagateColumnsWidget* fView = nullptr;
    QDockWidget* fDock = nullptr;
    TGraphStyleBox* fStyleBox = nullptr;
    TFocusSeries fSeries;
};

// Installs the window behind the script's AnalyzePropagatedColumns.
void InstallColumnsPropagationWindow();
