#pragma once
// The result of an angle-resolved STEM scan. In STEM-image mode the image of
// the current thickness is summed over the scattering-angle rings between an
// inner and an outer detector angle (sliders, typed angles in mrad, or the
// two rings dragged over the potential's spectrum); in image-stack mode the
// rings are paged one at a time. Either is shown blurred, repeated over
// unit cells and, on request, on a rectangular grid; repetitions, blur and
// the rectangular flag are the window's own copies of the settings. Saves
// the shown image or the ring volume of the current thickness (MRC).
// Closing offers to save; a cancelled save keeps the window. Interface
// thread only.
#include <memory>
#include <vector>

#include "app/window/TWindow.h"
#include "image/TArray.h"
#include "simulation/stemcbed/TSTEMResult.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

class TAnnularDetector;
class TImage;
class TImageWidget;

class TProgressDialog;

class TSTEMOutputWindow : public TWindow {
    Q_OBJECT
public:
    enum DisplayMode { kSTEMImage = 0, kImageStack = 1 };

    // documentName goes into the title.
    TSTEMOutputWindow(std::shared_ptr<const TSTEMRingVolumes> rings, const QString& documentName);
    ~TSTEMOutputWindow() override;

    // The rings summed (mode 0) or the paged ring (mode 1), blurred, before
    // the repetition and resampling.
    const TArray& CurrentImage() const { return fImage; }
    // The image as displayed: calibrated, oversampled, repeated, with equal
    // sampling, on a rectangular grid when that is ticked.
    const TImage* ShownImage() const { return fShown.get(); }
    int InnerRing() const;
    int OuterRing() const;
    int CurrentThickness() const { return fThickness; }
    // The ring paged to in the current thickness's volume.
    int CurrentSection() const { return fSections[size_t(fThickness)]; }
    DisplayMode Mode() const { return fMode; }
    float InnerAngle() const { return fInnerMrad; }
    float OuterAngle() const { return fOuterMrad; }
    float MaximumAngle() const { return fMaxMrad; }
    // The rings over the potential's spectrum; null when the scan sent none.
    TAnnularDetector* DetectorRings() const { return fRingsOverlay; }

    // The rings dragged ('aDet'): the sliders follow the angles they mean.
    bool HandleMessage(TMessage* message) override;
    bool ConfirmClose() override;

public slots:
    void setInnerDectorRadius(int ring);
    void setOuterDectorRadius(int ring);
    void innerApertureEdited(const QString& text);
    void outerApertureEdited(const QString& text);
    void numXCellsEdited(const QString& text);
    void numYCellsEdited(const QString& text);
    void sigmaPSFEdited(const QString& text);
    void setRectangularImage(bool on);
    void viewCurrentThickness();
    void viewSTEMImage();
    void viewImageStack();
    void nextImage();
    void previousImage();
    void saveCurrentSTEMImage();
    // True when written; false when cancelled or the write failed (said).
    bool saveCurrentSTEMImageStack();

private:
    void BuildForm();
    void Rebuild();
    // The set-up's progress: the next step's text under "Setting up Output Window".
    void SetupStep(const char* text);
    void ShowSection();
    void ShowAngleOf(QLineEdit* angle, QLabel* distance, double mrad);
    void CellsEdited(const QString& text, int& cells);
    // Ring radius (spectrum pixels) of a scattering angle (mrad) and back.
    float RadiusOfAngle(double mrad) const;
    double AngleOfRadius(float radius) const;

    std::shared_ptr<const TSTEMRingVolumes> fRings;
    // The window's own copies of the output settings.
    float fPointSpread = 0;
    bool fAdjustAngle = false;
    int fCellsWide = 1, fCellsHigh = 1;

    int fThickness = 0;
    std::vector<int> fSections;  // paged ring per thickness
    DisplayMode fMode = kSTEMImage;
    float fInnerMrad = 0, fOuterMrad = 0, fMaxMrad = 0;
    bool fReady = false;
    TProgressDialog* fSetupProgress = nullptr;  // shown while the first image is made
    int fSetupSteps = 0, fSetupDone = 0;

    TArray fImage{1, 1, TArray::kReal};
    std::unique_ptr<TImage> fShown;
    std::unique_ptr<TImage> fSpectrum;
    double fSpectrumDk = 0;  // 1/A per spectrum pixel
    TImageWidget* fDisplay = nullptr;
    TImageWidget* fFourier = nullptr;
    TAnnularDetector* fRingsOverlay = nullptr;  // owned by the Fourier display's object list
    QSlider *fInner = nullptr, *fOuter = nullptr;
    QLineEdit *fInnerAngle = nullptr, *fOuterAngle = nullptr;
    QLabel *fInnerDistance = nullptr, *fOuterDistance = nullptr;
    QListWidget* fThicknesses = nullptr;
    QLineEdit *fNumX = nullptr, *fNumY = nullptr, *fSigma = nullptr;
    QPushButton *fBackward = nullptr, *fForward = nullptr;
    QGroupBox* fStackGroup = nullptr;
    QLabel *fImageNumber = nullptr, *fNumberOfImages = nullptr;
    QLabel *fFromLabel = nullptr, *fToLabel = nullptr;
    QCheckBox* fRectangular = nullptr;
    QRadioButton *fShowSTEM = nullptr, *fShowStack = nullptr;
};
