#pragma once
// What the two comparison dialogs share: two image views side by side whose
// rectangular selections follow each other, the choice of the compared
// region (entire image or the selection, as fractions of the first image),
// the six comparison methods with the options of the Fourier coefficient,
// and four tool buttons. Accepting writes the choices into the comparison
// settings of the program run; cancelling leaves them as they were.
#include <QDialog>

#include "analysis/comparison/ComparisonSettings.h"
#include "core/TListener.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QToolButton;
class TImage;
class TImageWidget;

class TComparisonDialogBase : public QDialog, public TListener {
    Q_OBJECT
public:
    TImageWidget* FirstView() const { return fFirstView; }
    TImageWidget* SecondView() const { return fSecondView; }
    int Method() const { return fMethod; }
    const TDoubleRect& Region() const { return fRegion; }
    // The dialog's own tool (0 pointer, 1 selection, 2 zoom, 3 hand).
    int Tool() const { return fTool; }

    // 'chsl' from either view: the other view follows, the region follows
    // the first view's selection.
    bool HandleMessage(TMessage* message) override;

public slots:
    void selectPointerTool();
    void selectSelectionTool();
    void selectZoomTool();
    void selectHandTool();
    void selectXcfRealSpace();
    void selectXcfReciprocalSpace();
    void selectChiSquare();
    void selectRMS();
    void selectDifferenceImage();
    void selectFMAD();
    void selectEntireImage();
    void selectSelection();
    void resetImageViews();
    void accept() override;

protected:
    explicit TComparisonDialogBase(QWidget* parent);

    // The images the views show (null when none is chosen yet).
    virtual TImage* FirstImage() const = 0;
    virtual TImage* SecondImage() const = 0;

    // The tool buttons in a column at (x, y); the views (made by the
    // subclass) must exist.
    void BuildToolButtons(QWidget* parent, int x, int y);
    // "Compare" group with the two region buttons.
    void BuildRegionGroup(QWidget* parent, const QRect& geometry);
    // "Comparison Method" group with the options.
    void BuildMethodGroup(QWidget* parent, const QRect& geometry);
    // Controls from the comparison settings of the program run.
    void ShowSettings();
    void SelectTool(int tool, int applicationTool, const char* button);
    void SelectMethod(int method);
    // The view's selection rectangle as fractions of the image shown there.
    TDoubleRect SelectionFractions(TImageWidget* view, const TImage* image) const;
    static bool HasSelection(const TImageWidget* view);
    static void RemoveSelection(TImageWidget* view);
    void MirrorSelection(TImageWidget* from, TImageWidget* to, bool toHasImage);

    TImageWidget* fFirstView = nullptr;
    TImageWidget* fSecondView = nullptr;
    int fTool = 0;
    int fMethod = kCompareXCF;
    TDoubleRect fRegion = WholeImageRegion();
    bool fToolMovesOwnTool = true; // the comparison dialog keeps its own tool number
    QRadioButton* fEntire = nullptr;
    QRadioButton* fSelectionButton = nullptr;
    QGroupBox* fOptions = nullptr;
    QRadioButton* fExact = nullptr;
    QRadioButton* fAmplitudes = nullptr;
    QCheckBox* fEstimateShift = nullptr;
    QToolButton* fPointer = nullptr;
};
