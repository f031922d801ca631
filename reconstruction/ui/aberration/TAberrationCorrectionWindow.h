#pragma once
// "Aberration Correction Window": the amplitude and phase of a square
// working area of an exit wave with a focus shift, two- and three-fold
// astigmatism and coma taken out live (TAberrationCorrection), the image
// linear imaging makes of it or the recorded image nearest in focus, the
// focus check, the parameter file, the series export and the application
// of the corrections to the image window's wave and the program's record.
//
// The working area follows the image window's selection: the image window
// tells its listeners 'chsl' when the user has changed it. The window holds
// its image window weakly, so closing that window first leaves this one
// working on its copy with applying switched off.
#include <QPointer>
#include <memory>

#include "app/window/TWindow.h"

#include "core/ValueTypes.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/TMicroscope.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAberrationCorrection;
class TImage;
class TImageWidget;
class TImageWindow;
class TImageStack;

class TAberrationCorrectionWindow : public TWindow {
    Q_OBJECT
public:
    TAberrationCorrectionWindow(TImageWindow* source, const TMicroscope& microscope);
    ~TAberrationCorrectionWindow() override;

    TAberrationCorrection& Model() { return *fModel; }
    TImageWindow* SourceWindow() const { return fSource; }
    QString LastMessage() const { return fMessage; }
    TImage* ComparisonImage() const { return fComparison.get(); }
    int ScanPoints() const { return fScanPoints; }
    // 'chsl' from the image window: the working area follows its selection.
    bool HandleMessage(TMessage* message) override;

public slots:
    void ApplyCorrectionToExitWave();
    void SaveCorrectionParameters();
    void LoadAndSetCorrectionParameters();
    bool SaveAberrationParametersToFile(const QString& path);
    bool LoadAndSetAberrationParametersFromFile(const QString& path);
    void GenerateFocalSeriesFromExitWave();
    void showImageWaves(bool on);
    void showExperimentalImages(bool on);
    void checkFocusVariation();
    void imageFocusChanged(double value);
    // The image window's selection, read again.
    void SetWorkingArea();

private:
    void BuildForm();
    void ValueChanged();
    void RefreshCorrection(bool statistics = true);
    void Unbind();
    void UpdateStatistics();
    void UpdateComparison();
    QDoubleSpinBox* Spin(const char* name, double low, double high, int decimals, double step);
    QLineEdit* StepEdit(const char* name, double step, QDoubleSpinBox* box);

    std::unique_ptr<TAberrationCorrection> fModel;
    QPointer<TImageWindow> fSource;
    TIntRect fSelection{};
    bool fCalculatedShown = false, fExperimentalShown = false;
    std::unique_ptr<TImage> fComparison;
    std::unique_ptr<TImageStack> fExperimentalStack;
    QString fMessage;
    int fScanPoints = 0;
    TImageWidget *fAmplitudeView = nullptr, *fPhaseView = nullptr, *fImageView = nullptr;
    QDoubleSpinBox *fFocus = nullptr, *fTwoFold = nullptr, *fTwoFoldAngle = nullptr, *fThreeFold = nullptr,
                   *fThreeFoldAngle = nullptr, *fComa = nullptr, *fComaAngle = nullptr, *fImageFocus = nullptr,
                   *fImageFocusStep = nullptr;
    QLineEdit *fMinFocus = nullptr, *fMaxFocus = nullptr;
    QLabel *fStdv = nullptr, *fPeakWidth = nullptr, *fMax = nullptr, *fPhaseMin = nullptr, *fPhaseMax = nullptr,
           *fPhaseRange = nullptr, *fName = nullptr;
    QLabel *fCalculatedCaption = nullptr, *fCorrespondingCaption = nullptr, *fExperimentalCaption = nullptr;
    QCheckBox *fShowLinear = nullptr, *fShowExperimental = nullptr;
    QPushButton *fRecreate = nullptr, *fApply = nullptr;
};

// The image window's command: the microscope settings dialog on the
// program's record, the wave calibrated and the selection made square, then
// the window. Null when cancelled or refused (with an alert).
TAberrationCorrectionWindow* OpenAberrationCorrectionWindow(TImageWindow& window);
