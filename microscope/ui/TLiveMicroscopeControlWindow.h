#pragma once
// The live microscope control: lens parameters of one bound simulated image,
// each change written into the image's microscope and the image recomputed
// through the binding's callback, beside the live transfer function (its
// square as a map, and its profile). At most one window; rebinding replaces
// the binding, and the bound image going away leaves the window unbound.
// Binding shows the microscope's values in the spin boxes without writing
// them back, so their decimals never round the microscope.
#include "app/window/TWindow.h"
#include "microscope/LiveCTF.h"
#include "microscope/ui/MicroscopeWindows.h"

#include <array>

class QDoubleSpinBox;
class QLabel;
class TLiveCTFSurface;

class TLiveMicroscopeControlWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'Live';
    static TLiveMicroscopeControlWindow* Current();

    TLiveMicroscopeControlWindow();
    ~TLiveMicroscopeControlWindow() override;

    void SetImage(const TLiveBinding& binding);
    void ImageDeleted(const TMicroscope* microscope);
    bool IsBound() const { return fBinding.microscope != nullptr; }
    const TLiveCTF& LiveCTF() const { return fCTF; }
    QString Status() const;

private:
    void ValueChanged(int index, double value);
    void Recompute();

    TLiveBinding fBinding;
    TLiveCTF fCTF;
    std::array<QDoubleSpinBox*, 8> fSpin{};
    TLiveCTFSurface* fSurface = nullptr;
    QLabel* fStatus = nullptr;
};
