#pragma once
// "Change Origin": where Change Image Origin moves the image's origin, chosen
// automatically (the point where the image best obeys a plane group), as one
// of eight fixed fractions of the image, or as an absolute position in pixels.
#include <QDialog>

class TImage;

class QComboBox;
class QLineEdit;
class QButtonGroup;
class QRadioButton;

// The plane group of the last automatic change (1 p1 ... 17 p6m), for the life
// of the process.
extern int gChangeOriginPlaneGroup;

class TChangeOriginDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { kAutomatic = 0, kAbsolute = 1, kFraction = 2 };
    // The list opens at the remembered group.
    TChangeOriginDialog(const int* planeGroup, int width, int height, QWidget* parent = nullptr);

    int PlaneGroup() const { return fPlaneGroup; }
    int GetMode() const { return fMode; }
    int FractionIndex() const { return fFraction; }
    double X() const { return fX; }
    double Y() const { return fY; }

public slots:
    void setSymmetryGroup(int index);
    void setRelativeTranslation();
    void setSymmetryTranslation();
    void setFixedTranslation();
    void translationEditedX(const QString& text);
    void translationEditedY(const QString& text);
    void accept() override;

private:
    int fPlaneGroup = 1;
    int fWidth = 0, fHeight = 0;
    double fX = 0.0, fY = 0.0;
    int fMode = kAbsolute;
    int fFraction = 0;
    QRadioButton *fAutomatic = nullptr, *fFixed = nullptr, *fAbsolute = nullptr;
    QButtonGroup* fFractionGroup = nullptr;
    void ChooseAutomatic();
    QComboBox* fGroups = nullptr;
    QLineEdit *fOriginX = nullptr, *fOriginY = nullptr;
};

// Runs the dialog for a w x h image. False when cancelled. Automatic: true with
// *automatic set and the remembered group updated (x, y untouched); otherwise
// the translation in *x, *y (absolute positions taken into the image).
bool RunChangeOriginDialog(int* planeGroup, float* x, float* y, int width, int height, bool* automatic);

// The command on one image: asks, then moves the origin (the automatic search
// runs on a worker with progress and Stop). False when cancelled or stopped:
// the image is then untouched.
bool ChangeImageOrigin(TImage* image);
