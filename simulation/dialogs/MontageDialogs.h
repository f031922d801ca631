#pragma once
// "Montage Options": how a simulation's series of images (every focus x every
// thickness) is laid out in one display, and the user-defined layout of chosen
// focus and thickness indices. The record is the caller's TSimulatedImageSettings:
// the user layout's dialog resets the two range ends to the whole series when it
// opens and writes its layout on its own OK, so that layout stays even when the
// outer dialog is cancelled; the outer dialog writes the rest on its OK only.
// Interface thread only.
#include <QDialog>

#include "simulation/dialogs/SimulatedImageSettings.h"


class TMontageOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // The focus and thickness ranges start from the record; their ends become the
    // full counts in the record at once, Cancel or not.
    TMontageOptionsDialog(TSimulatedImageSettings& settings, int numThicknesses, int numFocus, QWidget* parent);
public slots:
    void accept() override;
private:
    TSimulatedImageSettings& fSettings;
    int fNumThicknesses, fNumFocus;
};

class TMontageDialog : public QDialog {
    Q_OBJECT
public:
    TMontageDialog(TSimulatedImageSettings& settings, int numThicknesses, int numFocus, QWidget* parent);
public slots:
    void SetUserMontage(bool checked);
    void accept() override;
private:
    TSimulatedImageSettings& fSettings;
    int fNumThicknesses, fNumFocus;
};

// The user grid of focus indices fStart..fEnd step fStep and thickness indices tStart..
// tEnd step tStep (1-based), focus across (orientation 0) or thickness across (1).
// Indices beyond the series and grids beyond 100 x 100 are refused: false with the
// message, the record untouched.
bool FillUserMontage(TSimulatedImageSettings& settings, int numThicknesses, int numFocus, int fStart, int fStep,
                     int fEnd, int tStart, int tStep, int tEnd, int orientation, QString& error);
