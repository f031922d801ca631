#pragma once
// Asks an angle in degrees and a direction for rotating an image.
#include <QDialog>

class QLineEdit;
class QRadioButton;

class TRotateImageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRotateImageDialog(QWidget* parent = nullptr);

    float GetAngle() const;   // degrees; text that is not a number: 0
    int GetDirection() const; // +1 clockwise, -1 counter-clockwise

private:
    QLineEdit* fAngle = nullptr;
    QRadioButton* fClockwise = nullptr;
};
