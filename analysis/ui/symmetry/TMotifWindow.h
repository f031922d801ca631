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
    // The amplitude residual of a group's last test (-1: not tested or not
    // allowed): the same search gives it beside the phase residual.
    float AmplitudeResidual(int group) const { return fAmplitudes[std::size_t(group - 1)]; }
    // The most symmetric group within 20 degrees of phase residual and 0.25
    // of amplitude residual (MostSymmetricFittingGroup); 0 before the test.
    int BestPlaneGroup() const;

public slots:
    void CalculatePhaseResiduals();
    void DisplayHKs();

private:
    bool fTested = false;
    std::vector<float> fAmplitudes = std::vector<float>(17, -1.0f);
    QPushButton* fTest = nullptr;
    QPushButton* fShowHKs = nullptr;
};
