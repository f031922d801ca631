#pragma once
// The two editors of a TDiffractionPatternOptions record. TDPDialog ("Diffraction
// Pattern Options") edits a simulation's record, which new patterns copy;
// TEditDiffractionPatternOptionsDialog ("Fourier Transform Options") edits one
// pattern's record and may ask for its image or table. Both write the record only on
// an accepted OK; a camera length, limit or image size that cannot be drawn with is
// refused with a message and the dialog stays open.
#include <QDialog>

struct TDiffractionPatternOptions;

class TDPDialog : public QDialog {
    Q_OBJECT
public:
    TDPDialog(TDiffractionPatternOptions& options, QWidget* parent);
public slots:
    void accept() override;
private:
    TDiffractionPatternOptions& fOptions;
};

class TEditDiffractionPatternOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TEditDiffractionPatternOptionsDialog(TDiffractionPatternOptions& options, QWidget* parent);
    // Set by an accepted OK that changed the threshold: the spots must be recomputed.
    bool RecomputeRequested() const { return fRecompute; }
public slots:
    void accept() override;
private:
    TDiffractionPatternOptions& fOptions;
    bool fRecompute = false;
};

// 'opdp': the simulation's record under "Set Diffraction Pattern Options for <name>".
bool RunDPDialog(TDiffractionPatternOptions& options, const QString& documentName, QWidget* parent);
