/*
 * Declares a preview widget and the dialog that drives it. The dialog owns the working plate and
 * lends it to both previews; its slots alter the plate and ask the previews to repaint. The public
 * getters show the state without changing it.
 */
#pragma once
// The phase-plate editor: a working copy of a microscope's plate (disk of
// radius R1 shifting the phase, opaque ring to R2, up to four support arms)
// with two previews. Only OK with changes replaces the microscope's plate.
#include <QDialog>
#include <array>
#include <memory>

#include "microscope/NonLinearContributions.h"
#include "microscope/TMicroscope.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Both previews: -gMax .. gMax across the width.
class TPhasePlatePreview : public QWidget {
    Q_OBJECT
public:
    TPhasePlatePreview(bool arms, QWidget* parent);
    void SetGMax(float g);
    float GMax() const { return fGMax; }
    // Neither takes ownership nor repaints: the caller must pass a new pointer before the old
    // plate goes away, and call update() itself.
    void SetPlate(const TPhasePlate* plate) { fPlate = plate; }
    void SetLattice(const TNonLinearSpecimen* specimen, float wavelength);
public slots:
    void setOverlaySpotPattern(bool on);
protected:
    void paintEvent(QPaintEvent*) override;
private:
    void DrawSpots(QPainter& p) const;
    // Adds the support arms to the drawing; the disk and ring appear in both previews.
    bool fArms;
    // fScale is pixels per unit of G and changes together with fGMax; both are 0 until SetGMax
    // accepts a range.
    float fScale = 0, fGMax = 0;
    bool fOverlay = false;
    const TPhasePlate* fPlate = nullptr;
    bool fHasLattice = false;
    TNonLinearSpecimen fLattice;
    float fWavelength = 0;
};

class TPhasePlateEditDialog : public QDialog {
    Q_OBJECT
public:
    TPhasePlateEditDialog(TMicroscope& microscope, const TNonLinearSpecimen* specimen, QWidget* parent = nullptr);
    ~TPhasePlateEditDialog() override;

    // Stays true even if an edit is later undone by hand.
    bool Changed() const { return fChanged; }
    // Null without a plate, and also once accept() has moved a changed one into the microscope.
    const TPhasePlate* WorkingPlate() const { return fPlate.get(); }
    float DiskRange() const { return fDiskRange; }
    float ArmsRange() const { return fArmsRange; }

public slots:
    void accept() override;
    void setDisplay1GMax(double v);
    void setDisplay2GMax(double v);
    void setNumberArms(int n);
    void deletePlate();
    void createPlate();
    void rotateArms();
    void setInnerRadius(double v);
    void setOuterRadius(double v);
    void setPhaseShift(double v);
    void setArmWidth(double v);
    // Arms are numbered from 1 on screen and from 0 in the plate.
    void setAngle1(const QString& t) { SetAngle(0, t); }
    void setAngle2(const QString& t) { SetAngle(1, t); }
    void setAngle3(const QString& t) { SetAngle(2, t); }
    void setAngle4(const QString& t) { SetAngle(3, t); }

private:
    void SetAngle(int arm, const QString& text);
    void ShowAngles();
    void SetArmsRange(float range);
    void Repaint();
    void EnableButtons();

    // Held by reference and written in accept(), so the microscope must outlive the dialog.
    TMicroscope& fMicroscope;
    std::unique_ptr<TPhasePlate> fPlate;
    bool fChanged = false;
    float fDiskRange = 0, fArmsRange = 0;
    TPhasePlatePreview* fDisk = nullptr;
    TPhasePlatePreview* fArmsView = nullptr;
    QDoubleSpinBox *fShift = nullptr, *fInner = nullptr, *fOuter = nullptr, *fWidth = nullptr, *fGMaxDisk = nullptr,
                   *fGMaxArms = nullptr;
    QSpinBox* fCount = nullptr;
    QLineEdit* fRotate = nullptr;
    std::array<QLineEdit*, 4> fAngle{};
    std::array<QLabel*, 4> fAngleLabel{};
    QPushButton *fDelete = nullptr, *fCreate = nullptr, *fRotateButton = nullptr;
};
