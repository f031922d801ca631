#pragma once
// The motif window of crystallographic image processing: opened on the
// plane-group record of an image area's transform and lattice, it tests the
// 17 plane groups by their phase residuals (Test All Plane Groups), lists
// them, shows the chosen group's symmetrised motif and residual map, and
// lists the symmetrised Fourier components (Show H,Ks..).
#include "analysis/ui/symmetry/TMotifWindowBase.h"

class TMotifWindow : public TMotifWindowBase {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'MtfW';
    // The window keeps its own copy of the record; mean is the analysed
    // image's mean, added to every motif.
    TMotifWindow(const TPlaneGroupAnalysisData& record, float mean);

    bool CanTestPlaneGroups() const { return !IsBusy(); }

public slots:
    void CalculatePhaseResiduals();
    void DisplayHKs();

private:
    QPushButton* fTest = nullptr;
    QPushButton* fShowHKs = nullptr;
};
