#pragma once
// "Integrated Diffraction Pattern Options": thickness, the illumination disk's angular
// size with its radius in 1/A beside it, the largest reciprocal vector of the result
// and its size (square). Interface thread only.
#include <QDialog>

class QLabel;
class QLineEdit;
struct TIntegratedPatternSettings;

class TDiffractionPatternParameterDialog : public QDialog {
    Q_OBJECT
public:
    TDiffractionPatternParameterDialog(TIntegratedPatternSettings& settings, float wavelength, QWidget* parent);
    // The disk radius shown for a disk size (mrad): size 0.001 / lambda, 3 digits.
    static QString DiskRadiusText(double diskSize, float wavelength);
public slots:
    void accept() override;
    void diskRadiusEdited(const QString& text);
private:
    TIntegratedPatternSettings& fSettings;
    float fWavelength = 0;
    QLabel* fDiskRadius = nullptr;
};

// True when accepted, with the record changed.
bool RunIntegratedPatternDialog(TIntegratedPatternSettings& settings, float wavelength, const QString& title,
                                QWidget* parent);
