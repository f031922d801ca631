#pragma once
// Tomography Tilt Series: the angles and axis, the zone axis at zero tilt,
// what is computed at every tilt, the optional focus series, the slicing and
// where the results go (one MRC file, an image stack or numbered files, with
// pixel type, scale and offset). Beside the form a drawing of the specimen
// along the zone axis, whose atoms the four arrow buttons turn as the series
// turns them. The drawing works on a copy of the specimen,
// so that Cancel leaves the simulation as it was; the record is written on
// Calculate only, after every value has been checked, with the arrows' turns,
// which the series gives the atoms before every tilt. Interface thread only.
#include <QDialog>
#include <QRect>
#include <memory>
#include <vector>

#include "core/ui/DialogResponder.h"
#include "microscope/TiltSeriesSettings.h"

class QPushButton;
class QComboBox;
class QGroupBox;
class TSpecimen;
class TSpecimenDrawingArea;

class TCalculateTiltSeriesDialog : public QDialog, public TDialogResponder {
    Q_OBJECT
public:
    // Control numbers.
    enum : int {
        kRight = 0, kLeft = 1, kUp = 2, kDown = 3,
        kZoneU = 4, kZoneV = 5, kZoneW = 6,
        kStartingNumber = 7, kKValue = 8, kBValue = 9,
        kStartFocus = 10, kIncrementFocus = 11, kEndFocus = 12,
        kBaseName = 13, kStartAngle = 14, kEndAngle = 15, kIncrementAngle = 16,
        kNumSlices = 17, kXAngle = 18, kYAngle = 19, kAngleIncrement = 20,
        kOutputImages = 21, kOutputMRCFile = 22, kOutputImageStack = 23, kOpenImageStack = 24,
        kDataType = 25, kRotateX = 26, kRotateY = 27,
        kPotential = 28, kExitWave = 29, kXWAmplitude = 30, kXWPhase = 31, kImage = 32, kSTEMImage = 33,
        kSetupSTEM = 34, kSubDivide = 35, kFocusSeries = 36, kOptions = 37
    };

    TCalculateTiltSeriesDialog(TTiltSeriesSettings& settings, QWidget* parent);
    ~TCalculateTiltSeriesDialog() override;

    void handleCommand(int number);
    void SetupSTEMCalculation();
    // The accumulated turns of the drawing, degrees.
    float XAngle() const { return fXAngle; }
    float YAngle() const { return fYAngle; }
    const TSpecimen* DrawnSpecimen() const { return fSpecimen.get(); }

public slots:
    void accept() override;
    void zoneUEdited(const QString& text);
    void zoneVEdited(const QString& text);
    void zoneWEdited(const QString& text);

private:
    void BuildForm();
    void FillFromRecord();
    void ZoneEdited(int which, const QString& text);
    // The drawing: the specimen cut along zone (the series' cell at zero tilt), seen along the beam.
    void ShowSpecimenAlong(const double zone[3]);
    void RerunCheckedKind();
    void MakeCalculateDefault();
    void ApplyListRule();
    void SetItemEnabled(int code, bool on);
    void SelectItem(int code);
    void SetScale(const char* k, bool enabled);
    bool Validate(QString& error) const;

    TTiltSeriesSettings& fSettings;
    std::unique_ptr<TSpecimen> fSpecimen;  // a copy, turned by the arrows
    TSpecimenDrawingArea* fDrawingArea = nullptr;
    QRect fDrawingRect;
    float fXAngle = 0, fYAngle = 0;
    std::vector<TSpecimenTurn> fTurns; // the arrows' turns since the last zone
    bool fSTEMReady = false;
    QGroupBox* fOptions = nullptr;
    QGroupBox* fFocusGroup = nullptr;
    QComboBox* fDataType = nullptr;
    QPushButton* fCalculate = nullptr;
    QPushButton* fCancel = nullptr;
    QPushButton* fSetupSTEM = nullptr;
};

// True when accepted, with the record changed.
bool RunTiltSeriesDialog(TTiltSeriesSettings& settings, QWidget* parent);
