#pragma once
// The live microscope control: the objective lens, thickness and beam tilt of
// one bound simulated image. Every change is written into the image's own
// microscope (or tilt, or thickness) and the image is redone through the
// binding's callbacks, beside the live transfer function (its square and its
// profile), the diffraction pattern of the current wave and a side view of
// the tilted beam. At most one window; rebinding replaces the binding, and
// the bound image going away leaves the window open and unbound.
//
// Update cycle: the transfer function and the small pictures follow each
// change at once (one pass over 128 x 128); the image itself is redone once
// per turn of the event loop with the values of that moment, so a burst of
// arrow presses costs one recalculation and never a queue of stale ones.
// Binding shows the microscope's values in the controls without writing them
// back, so their decimals never round the microscope. Interface thread only.
#include "app/window/TWindow.h"
#include "microscope/LiveCTF.h"
#include "microscope/LiveControlModel.h"
#include "microscope/ui/MicroscopeWindows.h"

#include <QImage>
#include <array>
#include <memory>
#include <vector>

class QDoubleSpinBox;
class TDiffractionPattern;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTimer;
class CTFDrawingSurface;
class CTFSquareDrawingSurface;
class DiffractionPatternDrawingSurface;
class GeometryDrawingSurface;

class TLiveMicroscopeControlWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'Live';
    static constexpr int kLensControls = 15;
    static TLiveMicroscopeControlWindow* Current();

    TLiveMicroscopeControlWindow();
    ~TLiveMicroscopeControlWindow() override;

    void SetImage(const TLiveBinding& binding);
    void ImageDeleted(const TMicroscope* microscope);
    bool IsBound() const { return fBinding.microscope != nullptr; }
    int Mode() const { return fMode.mode; }
    const TLiveCTF& LiveCTF() const { return fCTF; }
    const TLiveTiltRecord& Tilt() const { return fTilt; }
    // The pattern of the current wave (none before a wave or outside diffraction modes).
    const TDiffractionPattern* Pattern() const { return fPattern.get(); }
    QString Status() const;

    // A change waits for the image to be redone; FlushUpdates redoes it now.
    bool UpdatePending() const { return fPendingLens || fPendingThickness || fPendingTilt; }
    void FlushUpdates();

private slots:
    void tiltThetaChanged(double value);
    void tiltTPhiChanged(double value);
    void thicknessChanged(double value);
    void tiltH0Edited(const QString& text);
    void tiltK0Edited(const QString& text);

private:
    void BuildForm();
    void LensChanged(int row, double value);
    void StepEdited(int row, const QString& text);
    void TiltFromHK(double h, double k);
    void TiltChangedFromControls();
    void ShowHK();
    void ApplyMode();
    void ComputeCTF();
    void RefreshDiffractionDisplays();
    void RefreshSurfaces();
    void ScheduleUpdate();
    void ShowStatus(const QString& text);

    TLiveBinding fBinding;
    TLiveMode fMode;
    TLiveCTF fCTF;
    QImage fSquarePicture;
    TLiveTiltRecord fTilt;
    std::unique_ptr<TDiffractionPattern> fPattern;
    bool fThicknessRangeSet = false;

    bool fPendingLens = false, fPendingThickness = false, fPendingTilt = false;
    double fPendingThicknessValue = 0;
    QTimer* fUpdateTimer = nullptr;

    std::array<QDoubleSpinBox*, kLensControls> fLens{};
    QDoubleSpinBox* fThickness = nullptr;
    QDoubleSpinBox* fTiltTheta = nullptr;
    QDoubleSpinBox* fTiltPhi = nullptr;
    QLineEdit* fTiltH = nullptr;
    QLineEdit* fTiltK = nullptr;
    QGroupBox* fLensBox = nullptr;
    QGroupBox* fTiltBox = nullptr;
    QGroupBox* fThicknessBox = nullptr;
    CTFDrawingSurface* fCTFSurface = nullptr;
    CTFSquareDrawingSurface* fSquareSurface = nullptr;
    DiffractionPatternDrawingSurface* fDiffraction = nullptr;
    GeometryDrawingSurface* fGeometry = nullptr;
    QLabel* fStatus = nullptr;
};
