#pragma once
// Where experimental and simulated images are compared when parameters are
// refined: the experimental image in a small view with the pointer, the
// rectangle selection and the zoom tools; "Selection" takes the drawn
// rectangle, "Entire Image" the whole image. OK stores the area (fractions
// of the image) in the comparison settings' region; Cancel leaves it.
// Pixel rectangles and fractions convert back and forth without losing a
// pixel (the rectangle shown is the stored fractions rounded).
#include <QDialog>

#include "core/TListener.h"
#include "core/ValueTypes.h"

class QPushButton;
class QToolButton;
class TImage;
class TImageWidget;

class TSetImageComparisonDialog : public QDialog, public TListener {
    Q_OBJECT
public:
    // The experimental image (not owned, shown without being taken over).
    TSetImageComparisonDialog(TImage* experimentalImage, QWidget* parent = nullptr);
    ~TSetImageComparisonDialog() override;

    bool HandleMessage(TMessage* message) override;
    const TDoubleRect& WorkingArea() const { return fArea; }
    TImageWidget* View() const { return fView; }

public slots:
    void setUseSelection();
    void setUseEntireImage();
    void resetView();
    void selectPointerTool();
    void selectSelectionTool();
    void selectZoomTool();
    void accept() override;

private:
    void ShowArea();

    TImage* fImage;
    TDoubleRect fArea{0.0, 0.0, 1.0, 1.0};
    TImageWidget* fView = nullptr;
    QToolButton *fPointer = nullptr, *fRectangle = nullptr, *fZoom = nullptr;
    QPushButton *fSelection = nullptr, *fEntireImage = nullptr;
};
