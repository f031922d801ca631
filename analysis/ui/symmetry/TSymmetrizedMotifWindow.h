#pragma once
// The symmetrised motif window of the crystallographic Fourier analysis: the
// 22 plane-group settings with the phase residuals the analysis computed, the
// chosen setting's motif two by two cells wide and its residual map, where a
// click picks a new origin. It copies what it is given, so the analysis
// window can go on or close.
#include <array>

#include "analysis/ui/symmetry/TMotifWindowBase.h"

class TSymmetrizedMotifWindow : public TMotifWindowBase {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'SMtf';
    // maps, residuals and origins by setting 1..22 (index - 1); maps may be null.
    TSymmetrizedMotifWindow(const TPlaneGroupAnalysisData& record, const std::array<const TArray*, 22>& maps,
                            const std::array<float, 22>& residuals, const std::array<QPoint, 22>& origins,
                            float mean);

protected:
    QString OriginText(int x, int y, float residual) const override;
    // The map spans origins over the measured cell, whatever the setting.
    float ResidualMapAngle(int group) const override;
};
