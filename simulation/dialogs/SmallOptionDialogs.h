#pragma once
// The small option dialogs of a simulation: the fixed-size (several unit cell)
// image, the weak-phase-object series, the frozen-phonon average, the incoherent
// summation, the slice count for one file per slice and the slice method. Each
// reads its record at opening and writes it on OK only. Interface thread only.
#include <QDialog>

#include "simulation/dialogs/ImageCalculationOptions.h"
#include "simulation/dialogs/SimulatedImageSettings.h"

class QLabel;
class QSpinBox;

class TFixedImageSettingsDialog : public QDialog {
    Q_OBJECT
public:
    TFixedImageSettingsDialog(TSimulatedImageSettings& settings, QWidget* parent);
public slots:
    void accept() override;
private:
    TSimulatedImageSettings& fSettings;
};

class TWPODialog : public QDialog {
    Q_OBJECT
public:
    TWPODialog(TWPOParameters& parameters, QWidget* parent);
public slots:
    void accept() override;
private:
    TWPOParameters& fParameters;
};

// The checks of an edited series: false with the message when it cannot be computed.
bool CheckWPOParameters(const TWPOParameters& p, QString& error);

class TFrozenPhononsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFrozenPhononsDialog(QWidget* parent);
    int GetNumConfigurations() const;
    bool GetShowPotentials() const;
    bool GetShowAveragePotential() const;
    bool GetShowExitWaves() const;
public slots:
    void accept() override;
};

class TIncoherentImagesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TIncoherentImagesDialog(QWidget* parent);
    int GetNumPointsBeamSpread() const;
    int GetNumPointsEnergySpread() const;
    int GetNumX() const;
    int GetNumY() const;
public slots:
    void accept() override;
};

class TSliceCountDialog : public QDialog {
    Q_OBJECT
public:
    TSliceCountDialog(float thickness, int maxSlices, QWidget* parent);
    int Value() const;
public slots:
    void numSlicesChanged(int count);
private:
    float fThickness;
    QSpinBox* fSlices = nullptr;
    QLabel* fSliceThickness = nullptr;
};

class TSliceMethodDialog : public QDialog {
    Q_OBJECT
public:
    TSliceMethodDialog(bool threeD, QWidget* parent);
    bool GetThreeD() const;
};
