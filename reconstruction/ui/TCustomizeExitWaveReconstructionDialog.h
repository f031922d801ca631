#pragma once
// "Customize Exit Wave Reconstruction": the images of the focal series one
// at a time, as images or Fourier transforms; the focus of each image
// (customised, read from a text file, or following the first focus and the
// step) and its lock; the three areas of the record placed on the image.
// OK writes the areas, the focus values, the locks and whether the values
// are customised; Cancel writes only the areas. A typed focus becomes the
// current image's focus when the field is left.
#include <QDialog>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QFrame;
class TImage;
class TReconstructionImageWidget;
struct TIERecord;

class TCustomizeExitWaveReconstructionDialog : public QDialog {
    Q_OBJECT
public:
    TCustomizeExitWaveReconstructionDialog(TIERecord* record, QWidget* parent);
    ~TCustomizeExitWaveReconstructionDialog() override;
    // False when the series' first image could not be read (the user was told).
    bool HasImage() const { return fHasImage; }
    TReconstructionImageWidget* View() const { return fView; }
    int CurrentIndex() const { return fIndex; }
    float WorkingFocus(int i) const { return fFocus[std::size_t(i)]; }
    // Reads focus values from a text file (numbers separated by white space).
    bool ReadFociiFrom(const QString& path);

    void ShowAreaSize(const TDoubleRect& pixels);
    void SetAreaChoice(int area);

public slots:
    void viewImage();
    void viewFourierTransform();
    void viewNextImage();
    void viewPreviousImage();
    void readFociiFile();
    void lockFocus(bool on);
    void customizeFocus(bool on);
    void selectAreaSelection(int index);
    void selectionEdited(const QString& text);
    void lockAllFocii(bool on);
    void focusEdited();
    void accept() override;
    void reject() override;

private:
    // The image at `index`; null when it cannot be had, after saying so when
    // its file is missing (`missing` set).
    std::unique_ptr<TImage> ReadImage(int index, QString& name, bool& missing);
    void ShowImageAt(int index);
    void ShowFocus();
    void StoreAreas();

    TIERecord* fRecord;
    std::vector<float> fFocus;
    std::vector<std::uint8_t> fLocks;
    int fIndex = 0;
    bool fShowingImage = true;
    bool fHasImage = false;
    TReconstructionImageWidget* fView = nullptr;
    QComboBox* fAreaBox = nullptr;
    QFrame* fColor = nullptr;
    QLineEdit *fWidth = nullptr, *fHeight = nullptr, *fCurrentFocus = nullptr;
    QCheckBox *fEntire = nullptr, *fCustomize = nullptr, *fLock = nullptr, *fLockAll = nullptr;
    QLabel *fCurrentName = nullptr, *fFirstName = nullptr;
    QPushButton *fNext = nullptr, *fPrevious = nullptr;
    QRadioButton *fViewImage = nullptr, *fViewTransform = nullptr;
};
