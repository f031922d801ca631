#pragma once
// The four option dialogs of the geometric phase analysis: the phase images
// (mask and images made), the displacements (units and Miller indices), the
// local lattice (Miller indices) and the strain (groups of images). Each is
// made on the caller's record, run modally and deleted; only OK writes the
// record (controls read back by their object names, text that is not a
// number reads as 0); Cancel leaves it as the caller filled it.
#include <QDialog>

#include "analysis/gpa/GeometricPhaseOptions.h"

class TCalculateGeometricPhaseDialog : public QDialog {
public:
    TCalculateGeometricPhaseDialog(TGeometricPhaseOptions* options, QWidget* parent = nullptr);
    void accept() override;

private:
    TGeometricPhaseOptions* fOptions;
};

class TCalculateGeometricPhaseDisplacementDialog : public QDialog {
public:
    TCalculateGeometricPhaseDisplacementDialog(TGeometricPhaseDisplacementOptions* options, QWidget* parent = nullptr);
    void accept() override;

private:
    TGeometricPhaseDisplacementOptions* fOptions;
};

class TCalculateGeometricPhaseLatticeDialog : public QDialog {
public:
    TCalculateGeometricPhaseLatticeDialog(TGeometricPhaseLatticeOptions* options, QWidget* parent = nullptr);
    void accept() override;

private:
    TGeometricPhaseLatticeOptions* fOptions;
};

class TCalculateGeometricPhaseStrainDialog : public QDialog {
public:
    TCalculateGeometricPhaseStrainDialog(TGeometricPhaseStrainOptions* options, QWidget* parent = nullptr);
    void accept() override;

private:
    TGeometricPhaseStrainOptions* fOptions;
};

// Numbers as the dialogs show them: general format, 6 significant digits.
QString GeometricPhaseNumberText(double value);
