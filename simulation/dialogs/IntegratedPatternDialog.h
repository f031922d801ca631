#pragma once
// Parameters of the integrated diffraction pattern: thickness, g-max of the
// pattern, beam divergence, the wavelength (shown) and the pattern size.
// Interface thread only.
#include <QDialog>

struct TIntegratedPatternSettings;

class TDiffractionPatternParameterDialog : public QDialog {
    Q_OBJECT
public:
    TDiffractionPatternParameterDialog(TIntegratedPatternSettings& settings, float wavelength, QWidget* parent);
public slots:
    void accept() override;
private:
    TIntegratedPatternSettings& fSettings;
};

// True when accepted, with the record changed.
bool RunIntegratedPatternDialog(TIntegratedPatternSettings& settings, float wavelength, const QString& title,
                                QWidget* parent);
