#pragma once
// "Average Lattice Motif": which open image supplies the pixels, which one
// gives the template size, which peaks take part, and whether templates or
// lattice cells are averaged (with their sizes and standard deviations).
// Edits a motif record its caller owns; OK refuses sizes below 1.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImageWindow;
struct TExtractMotifRecord;

class TExtractMotifDialog : public QDialog {
    Q_OBJECT
public:
    TExtractMotifDialog(TExtractMotifRecord* record, TImageWindow* parent);

public slots:
    void accept() override;
    void clickAverageTemplate();
    void clickAverageUnitCell();
    void clickOverrideTemplateDimensions();
    void clickResampleMotif();
    void clickCreateImage();
    void selectDataImage(int index);
    void selectTemplateImage(int index);

private:
    TExtractMotifRecord* fRecord;
    QComboBox* fMotifImage = nullptr;
    QComboBox* fTemplateImage = nullptr;
    QRadioButton* fUseAllPeaks = nullptr;
    QRadioButton* fUseLatticePeaks = nullptr;
    QRadioButton* fAverageTemplate = nullptr;
    QRadioButton* fAverageUnitCells = nullptr;
    QGroupBox* fTemplateGroup = nullptr;
    QGroupBox* fMotifGroup = nullptr;
    QGroupBox* fOverride = nullptr;
    QCheckBox* fSigmaTemplate = nullptr;
    QCheckBox* fSigmaMotif = nullptr;
    QLineEdit* fWidthTemplate = nullptr;
    QLineEdit* fHeightTemplate = nullptr;
    QRadioButton* fResample = nullptr;
    QRadioButton* fCreateImage = nullptr;
    QLineEdit* fWidthMotif = nullptr;
    QLineEdit* fHeightMotif = nullptr;
    QLineEdit* fCellsX = nullptr;
    QLineEdit* fCellsY = nullptr;
    QLabel* fLatticeA = nullptr;
    QLabel* fLatticeB = nullptr;
    QCheckBox* fComplex = nullptr;

    TImageWindow* WindowAt(int index) const;
    // The template size a window offers: its selection, else its image.
    void TakeTemplateSizeFrom(TImageWindow* window);
};
