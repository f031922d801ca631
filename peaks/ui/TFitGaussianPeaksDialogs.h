#pragma once
// The option dialogs of the whole-list Gaussian fits: one Gaussian per peak,
// and pairs of Gaussians ("Gaussian Fitting of Pairs of Peaks"). Each edits
// its run-wide record; OK writes every field (a text that is not a number
// is refused with a message), Cancel leaves the record as it was, so accepted values stay in
// force for every later fit until the dialog is accepted again. A third form
// of the family, TFitGaussianDialog, holds no record: its OK and Cancel only
// close it.
#include <QDialog>

#include "peaks/PeakListFits.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class TFitSingleGaussianPeaksDialog : public QDialog {
    Q_OBJECT
public:
    TFitSingleGaussianPeaksDialog(TFitSingleGaussianPeaksRecord* record, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    TFitSingleGaussianPeaksRecord* fRecord;
    QLineEdit* fMaxChiSquare = nullptr;
    QLineEdit* fAcross = nullptr;
    QLineEdit* fMinPixels = nullptr;
    QLineEdit* fIterations = nullptr;
    QRadioButton* fOutput[3] = {}; // none, table, file
};

class TFitDoubleGaussianPeaksDialog : public QDialog {
    Q_OBJECT
public:
    TFitDoubleGaussianPeaksDialog(TFitDoubleGaussianPeaksRecord* record, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    TFitDoubleGaussianPeaksRecord* fRecord;
    QLineEdit* fSeparation = nullptr;
    QLineEdit* fAcross = nullptr;
    QLineEdit* fMinPixels = nullptr;
    QLineEdit* fIterations = nullptr;
    QLineEdit* fMaxChiSquare = nullptr;
    QCheckBox* fEqualSigma = nullptr;
    QGroupBox* fUnresolved = nullptr;
    QLineEdit* fDx = nullptr;
    QLineEdit* fDy = nullptr;
    QRadioButton* fOutput[3] = {}; // none, table, file
};

class TFitGaussianDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFitGaussianDialog(QWidget* parent = nullptr);
};
