#pragma once
// The dialog the comparisons with a simulation show first: the experimental
// image and its standard-deviation image side by side (copies), a selection
// on either limiting the comparison to a region, the comparison method and
// its options. Accepting writes the comparison settings of the program run.
#include <memory>

#include "analysis/ui/comparison/TComparisonDialogBase.h"
#include "imagewindow/TImageWidget.h"

class QLabel;
class QLineEdit;
class QCheckBox;
class TImageComparisonDialog;

// An image view of the comparison dialogs: a release with the pointer
// returns the dialog to its pointer tool; a double click with the zoom tool
// resets the view.
class TImageCompareWidget : public TImageWidget {
    Q_OBJECT
public:
    explicit TImageCompareWidget(QWidget* parent = nullptr) : TImageWidget(parent) {}
    void SetDialog(TComparisonDialogBase* dialog) { fDialog = dialog; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TComparisonDialogBase* fDialog = nullptr;
};

class TImageComparisonDialog : public TComparisonDialogBase {
    Q_OBJECT
public:
    explicit TImageComparisonDialog(QWidget* parent = nullptr);
    ~TImageComparisonDialog() override;

    TImage* ExperimentalCopy() const { return fExperimental; }
    TImage* SigmaCopy() const { return fSigma; }

public slots:
    // Also the resolution limit; a limit that is not a positive number is
    // refused and the dialog stays open.
    void accept() override;

protected:
    TImage* FirstImage() const override { return fExperimental; }
    TImage* SecondImage() const override { return fSigma; }

private:
    TImage* fExperimental = nullptr; // owned by the first view
    TImage* fSigma = nullptr;        // owned by the second view
    QCheckBox* fLimit = nullptr;
    QLineEdit* fResolution = nullptr;
};
