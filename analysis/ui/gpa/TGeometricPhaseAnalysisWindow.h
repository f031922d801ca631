#pragma once
// The window of a geometric phase analysis of one lattice image. It keeps a
// growing list of named results (the analysed image "HRTEM Image", its power
// spectrum "PowerSpectrum", then phase, displacement, strain, ... images),
// one of which is current: shown in the view, named in the selector and
// described by the colour bar. On the spectrum the user marks g1 and g2 with
// circles; the command buttons run the computations of analysis/gpa on the
// window's state and publish their images; the buttons follow the state
// (UpdateButtonStates). Results are found by name regardless of case.
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/gpa/GeometricPhaseState.h"
#include "app/window/TWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QToolButton;
class TColorButton;
class TColorTableFrame;
class TGPImageWidget;
class TGSelectionCircle;
class TGeometricPhaseImage;
class TImage;

class TGeometricPhaseAnalysisWindow : public TWindow {
    Q_OBJECT
public:

    // The window works on copies of the image; the caller keeps it.
    explicit TGeometricPhaseAnalysisWindow(const TImage& image);
    ~TGeometricPhaseAnalysisWindow() override;

    TGeometricPhaseImage* FindResultImage(const QString& name, int* index = nullptr) const;
    void RebuildImageSelector();
    void SelectResultImage(TGeometricPhaseImage* result);
    void SelectResultImageByName(const QString& name);
    void UpdateButtonStates(std::uint32_t code);
    bool HandleMessage(TMessage* message) override;

    // Publishing: a result of the same name has its image overwritten,
    // otherwise a new result is added; the always-add form adds one every
    // time. The added result becomes current and gets its display levels
    // (ScaleResult); an overwritten one gets them again only when asked.
    // Return the result that holds the image.
    TGeometricPhaseImage* PublishReplacing(std::unique_ptr<TImage> image, bool remeasureLevels);
    TGeometricPhaseImage* PublishAdding(std::unique_ptr<TImage> image);
    // Black at the minimum and white at the maximum over the inner 60 % of
    // the image (the edges carry the artefacts of the Fourier filtering),
    // shown on the result's scale. The range is said under the colour bar.
    void ScaleResult(TGeometricPhaseImage& result);

    // The computations as the buttons run them (their dialogs included).
    void CalculatePhaseImage();
    void CalculateDisplacements();
    void CalculateLocalLattice();
    void CalculateStrain();
    void CreateMoireImage();
    void RefineGVector();
    void UnwrapCurrentImageXY();
    void UnwrapCurrentImageYX();

    // Which reflection the g1 radio button chooses: 0 g1, 1 g2.
    int ChosenReflection() const;
    int ResultCount() const { return int(mResultList.size()); }
    TGeometricPhaseImage* ResultAt(int i) const;
    TGPImageWidget* View() const { return mView; }

    TGeometricPhaseState mState;          // transform, reflections, samplings, calibration
    std::vector<std::unique_ptr<TGeometricPhaseImage>> mResultList;
    TGeometricPhaseImage* mCurrentResult = nullptr;
    TImage* mCurrentImage = nullptr;
    int mCurrentIndex = 0;
    int mPickMode = 1;                    // 1 the next press places g1, 2 g2, 0 neither
    int mActiveG = 0;
    TGSelectionCircle* mG1Circle = nullptr;
    TGSelectionCircle* mG2Circle = nullptr;
    TObject* mRefinementSelection = nullptr;
    TRGBAColor mLineColor{1.0f, 0.0f, 0.0f, 1.0f};

public slots:
    void doRefineGVector();
    void doCalculatePhaseImage();
    void doCreateVectorMap();
    void doCreateImage();
    void doCreateMoireImage();
    void doCalculateLocalLattice();
    void doCalculateDisplacements();
    void doCalculateStrain();
    void doAddPhase();
    void doUnwrapPhaseXY();
    void doUnwrapPhaseYX();
    void doSetAsPhaseImage();
    void doSetG1Radius();
    void doSetG2Radius();
    void doSetGrayscale();
    void doSetLava();
    void doSetRainbow();
    void doSetDiverging();
    void SelectCurrentImage(int index);
    void g1RadioButtonClicked();
    void g2RadioButtonClicked();
    void g1ToolClicked();
    void g2ToolClicked();
    void updateColorBar();
    void updatePalette(TImage* image);

private:
    void BuildForm();
    void AddResult(std::unique_ptr<TGeometricPhaseImage> result);
    void SwitchToSpectrum();
    void RadioClicked(int reflection);
    void ToolClicked(int reflection);
    void SetRadius(int reflection);
    void ShowCircle(int reflection, TGSelectionCircle* circle);
    void UnwrapCurrentImage(bool rowsFirst);
    // "Phase Image 1" and "Phase Image 2", or false after the alert naming
    // the missing one.
    bool FindPhaseImages(TGeometricPhaseImage** p1, TGeometricPhaseImage** p2) const;
    // After a command: the selector rebuilt, the buttons refreshed with the
    // command's code, and the view on the newest result when one was added.
    void FinishCommand(int resultsBefore, std::uint32_t code);
    void SetCrossHairCursor(bool on);
    // The current result on a scale; its palette follows.
    void SetScale(int scale);
    void RelabelMoire(int reflection);
    void GeneralRefresh(const QString& name);
    bool HasPhaseImage(int reflection) const;

    TGPImageWidget* mView = nullptr;
    TColorTableFrame* mColorBar = nullptr;
    TColorButton* mLineColorButton = nullptr;
    QComboBox* mImageSelector = nullptr;
    QLabel* mLevels[5] = {};
    QLabel *mG1X = nullptr, *mG1Y = nullptr, *mG2X = nullptr, *mG2Y = nullptr;
    QRadioButton *mGrayscale = nullptr, *mLava = nullptr, *mRainbow = nullptr, *mDiverging = nullptr;
    QLabel* mRangeNote = nullptr;
    QRadioButton *mG1Radio = nullptr, *mG2Radio = nullptr;
    QToolButton *mG1Tool = nullptr, *mG2Tool = nullptr;
    QLineEdit *mG1Radius = nullptr, *mG2Radius = nullptr, *mAddPhaseValue = nullptr;
    QLineEdit *mSamplingX = nullptr, *mSamplingY = nullptr, *mMagnification = nullptr;
    QCheckBox* mOverlayOnImage = nullptr;
    QPushButton *mG1Set = nullptr, *mG2Set = nullptr, *mCreateImage = nullptr, *mCalculatePhase = nullptr,
                *mRefine = nullptr, *mCreateMoire = nullptr, *mDisplacements = nullptr, *mStrain = nullptr,
                *mLattice = nullptr, *mAddPhase = nullptr, *mUnwrapXY = nullptr, *mUnwrapYX = nullptr,
                *mSetAsPhase = nullptr, *mCreateMap = nullptr;
};
