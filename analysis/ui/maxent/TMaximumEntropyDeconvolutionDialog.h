#pragma once
// "Maximum Entropy Deconvolution": the blurring function (an open image,
// optionally moved to the origin, or a Gaussian of a half-width in pixels),
// the noise shown beside the result, the iteration settings and what else
// to show. Opens with the values last accepted, the blurring image one
// that fits in the data (the Gaussian when none does); OK writes them back
// after checking them (a blurring image larger than the data is refused),
// Cancel changes nothing.
#include "analysis/ui/maxent/TMaxEntDialogBase.h"

class QCheckBox;
struct TMaxEntParameters;

class TMaximumEntropyDeconvolutionDialog : public TMaxEntDialogBase {
    Q_OBJECT
public:
    TMaximumEntropyDeconvolutionDialog(TMaxEntParameters* record, QWidget* parent = nullptr);

    // The controls into the record (OK does it after checking them; the
    // command does it again once the dialog was accepted).
    void Store();
    // False after an alert naming the first field that cannot work.
    bool Validate() const;

public slots:
    void accept() override;
    // Typing a half-width chooses the Gaussian.
    void guassianSigmaEdited(const QString& text);

private:
    // The size of the data the run takes from the source window.
    bool DataSize(int& width, int& height) const;
    // Selects a blurring image no larger than the data, or the Gaussian.
    void ChooseBlurThatFits();

    TMaxEntParameters* fRecord;
    QRadioButton* fUseImage = nullptr;
    QRadioButton* fUseGaussian = nullptr;
    QComboBox* fBlurBox = nullptr;
    QCheckBox* fShift = nullptr;
    QLineEdit* fSigma = nullptr;
    QCheckBox* fShowNoise = nullptr;
    QCheckBox* fShowBlur = nullptr;
};
