#pragma once
// "Peak Finding Criteria": the value window, maxima or minima, the edge band,
// the centre-of-mass radius and the minimum distance of a peak search, edited
// in the caller's parameter record. Image mode shows the record when it was
// last accepted for the same image, else defaults from the image's range;
// volume mode searches maxima only, with the radius and the distance fixed.
// The Maxima / Minima buttons write their threshold presets into the record
// at once; OK checks the two radii against half the image, writes the rest
// and closes; a refused radius keeps the dialog open.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImage;
class TImage3D;
struct TPeakFindParameters;

class TPeakFindDialog : public QDialog {
    Q_OBJECT
public:
    TPeakFindDialog(TImage* image, TPeakFindParameters* record, QWidget* parent = nullptr);
    TPeakFindDialog(TImage3D* volume, TPeakFindParameters* record, QWidget* parent = nullptr);

public slots:
    void accept() override;
    void searchForMaximaClicked();
    void searchForMinimaClicked();

private:
    void BuildForm();
    void ShowThresholds();
    // Half the smaller side (half the longer when one side is 1).
    int RadiusLimit() const;

    TImage* fImage = nullptr;
    TImage3D* fVolume = nullptr;
    TPeakFindParameters* fRecord;
    QRadioButton* fFindMaxima = nullptr;
    QRadioButton* fFindMinima = nullptr;
    QCheckBox* fBinaryImage = nullptr;
    QCheckBox* fUseCM = nullptr;
    QLineEdit* fUpper = nullptr;
    QLineEdit* fLower = nullptr;
    QLineEdit* fEdge = nullptr;
    QLineEdit* fCMRadius = nullptr;
    QLineEdit* fMinDistance = nullptr;
    QLabel* fEstimatedMax = nullptr;
    QLabel* fEstimatedMin = nullptr;
};
