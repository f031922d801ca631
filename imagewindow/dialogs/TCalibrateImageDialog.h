#pragma once
// Sets an image's calibration from the real length of a measured line: the
// user types the length the line stands for and picks the unit.
#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;
class TImage;

class TCalibrateImageDialog : public QDialog {
    Q_OBJECT
public:
    // lengthInPixels: the measured line's length (must be > 0 for a new
    // scale to be computed).
    TCalibrateImageDialog(TImage* image, float lengthInPixels, QWidget* parent = nullptr);

    // The scale accept() would write, at full precision.
    double Calibration() const { return fCalibration; }
    int ChosenUnit() const;

public slots:
    // A positive length gives the new scale; anything else is ignored.
    void calibratedLengthEdited(const QString& text);
    // Writes the scale (unchanged unless a length was typed) and the unit.
    void accept() override;

private:
    TImage* fImage;
    float fLength;
    double fCalibration = 1.0;
    bool fLengthEdited = false;
    QLineEdit* fCalibratedLength = nullptr;
    QLineEdit* fInverseLength = nullptr;
    QLineEdit* fCalibrationText = nullptr;
    QRadioButton* fUnitButtons[6] = {}; // by unit code 0-5
};
