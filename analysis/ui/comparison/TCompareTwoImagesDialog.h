#pragma once
// Compare Two Images: any two images, each from an open image window or a
// file, side by side with their views panning and zooming together, with
// the method, options and region of the comparison dialogs. "Compare" is
// offered once both images are chosen. The dialog owns the two images; the
// command copies them when the dialog was accepted.
#include <QList>
#include <QPointer>
#include <memory>

#include "analysis/ui/comparison/TComparisonDialogBase.h"

class QComboBox;
class QLabel;
class QPushButton;
class TImageWindow;

class TCompareTwoImagesDialog : public TComparisonDialogBase {
    Q_OBJECT
public:
    explicit TCompareTwoImagesDialog(QWidget* parent = nullptr);
    ~TCompareTwoImagesDialog() override;

    TImage* FirstImage() const override { return fFirst.get(); }
    TImage* SecondImage() const override { return fSecond.get(); }
    bool FirstChosen() const { return fFirstChosen; }
    bool SecondChosen() const { return fSecondChosen; }

    // 'draw' from one view: the other takes its zoom and origin; 'chsl' as
    // in the comparison dialog, then the pointer tool.
    bool HandleMessage(TMessage* message) override;

public slots:
    void selectFirstImage();
    void selectSecondImage();
    void selectFirstImageFromMenu(int index);
    void selectSecondImageFromMenu(int index);

private:
    void TakeImage(int which, std::unique_ptr<TImage> image);
    void FromMenu(int which, int index);
    void OfferCompare(bool on);

    std::unique_ptr<TImage> fFirst, fSecond;
    bool fFirstChosen = false, fSecondChosen = false;
    QList<QPointer<TImageWindow>> fWindows;
    QLabel* fNames[2] = {nullptr, nullptr};
    QLabel* fWidth = nullptr;
    QLabel* fHeight = nullptr;
    QPushButton* fCompare = nullptr;
    bool fFollowing = false;
};
