#pragma once
// The result of an angle-resolved STEM scan: the image of the current
// thickness summed over the scattering-angle rings between an inner and an
// outer detector angle (sliders or typed angles, both in mrad, both on the
// rings the scan recorded), the source-size blur, the thickness list, the
// image in a window of its own, and the ring volume of the current
// thickness saved as an MRC file. Closing offers to save; a cancelled save
// keeps the window. Interface thread only.
#include <memory>

#include <QWidget>

#include "core/TListener.h"
#include "image/TImage.h"
#include "simulation/stemcbed/TSTEMResult.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;

class TAnnularDetector;
class TImageWidget;

class TSTEMOutputWindow : public QWidget, public TListener {
    Q_OBJECT
public:
    TSTEMOutputWindow(std::shared_ptr<const TSTEMRingVolumes> rings, const QString& title, QWidget* parent = nullptr);
    ~TSTEMOutputWindow() override;

    // The image shown now (rings summed, blurred), for the display and tests.
    const TArray& CurrentImage() const { return fImage; }
    // The image as displayed and saved: calibrated, oversampled, with equal
    // sampling, on a rectangular grid when that is ticked.
    const TImage* ShownImage() const { return fShown.get(); }
    int InnerRing() const;
    int OuterRing() const;
    int CurrentThickness() const { return fThickness; }
    // The rings over the potential's spectrum; null when the scan sent none.
    TAnnularDetector* DetectorRings() const { return fRingsOverlay; }

    // The rings dragged ('aDet'): the sliders follow the angles they mean.
    bool HandleMessage(TMessage* message) override;

public slots:
    void setInnerDectorRadius(int ring);
    void setOuterDectorRadius(int ring);
    void innerApertureEdited(const QString& text);
    void outerApertureEdited(const QString& text);
    void sigmaPSFEdited(const QString& text);
    void setRectangularImage(bool on);
    void viewCurrentThickness();
    void saveCurrentSTEMImage();
    // True when written; false when cancelled or the write failed (said).
    bool saveCurrentSTEMImageStack();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Reform();
    void ShowAngles();
    // Ring radius (spectrum pixels) of a scattering angle (mrad) and back.
    float RadiusOfAngle(double mrad) const;
    double AngleOfRadius(float radius) const;
    void PlaceRings();

    std::shared_ptr<const TSTEMRingVolumes> fRings;
    TArray fImage{1, 1, TArray::kReal};
    std::unique_ptr<TImage> fShown;
    bool fAdjustAngle = false;  // the window's own copy of the setting
    int fThickness = 0;
    float fPointSpread = 0;
    bool fSaved = false;
    QLabel* fDisplay = nullptr;
    QSlider *fInner = nullptr, *fOuter = nullptr;
    QLineEdit *fInnerAngle = nullptr, *fOuterAngle = nullptr, *fSigma = nullptr;
    QLabel *fInnerDistance = nullptr, *fOuterDistance = nullptr;
    QListWidget* fThicknesses = nullptr;
    QCheckBox* fRectangular = nullptr;
    TImageWidget* fFourier = nullptr;
    std::unique_ptr<TImage> fSpectrum;
    TAnnularDetector* fRingsOverlay = nullptr;  // owned by the Fourier display's object list
};
