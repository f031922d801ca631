#pragma once
// Options of the reciprocal-lattice pattern the crystal view draws: central disk
// radius in pixels, reflection limits, labels, Kikuchi lines and three colours. The
// largest |g| is not capped here; a value whose table would not fit is refused with
// its size named, as are a largest |g| or disk radius that are not > 0, and then
// nothing is written. Interface thread only.
#include "diffraction/ui/PatternOptionsDialog.h"

class TReciprocalPatternOptionsDialog : public TPatternOptionsDialog {
    Q_OBJECT
public:
    TReciprocalPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent);
    void SetupDialog();
    // The fields into the pattern (and its table when the largest |g| changed); false
    // with the message of the first refused value, the pattern untouched.
    bool ApplyToPattern(QString* message);

private slots:
    void accept() override;
    void changeLineColor(QColor c);
    void changeTextColor(QColor c);
    void changeSpotColor(QColor c);

private:
    TRGBAColor lineColor{0, 0, 0, 1}, textColor{0, 0, 0, 1}, spotColor{0, 0, 0, 1};
};
