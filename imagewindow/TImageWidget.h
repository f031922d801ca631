#pragma once
// An embeddable view of one image, fitted at an equal x and y zoom and
// centred; dialogs use it as a preview.
#include <QWidget>
#include <memory>
#include <vector>

#include "core/TObjectHost.h"

class TImage;
class TObject;

class TImageWidget : public QWidget, public TObjectHost {
    Q_OBJECT
public:
    enum ViewOption { kFitToView = 1, kCentreInView = 2, kSmoothScaling = 4 };

    explicit TImageWidget(QWidget* parent = nullptr);
    ~TImageWidget() override;

    // Shows the image (its display picture is built); with takeOwnership
    // false the view never deletes it, and the caller keeps it alive while shown.
    void SetImage(TImage* image, bool takeOwnership);
    TImage* Image() const { return fImage; }
    void SetViewOption(ViewOption option, bool on);
    bool HasViewOption(ViewOption option) const { return (fOptions & option) != 0; }
    // Where the image is drawn in the widget.
    QRectF ImageArea() const;

    Kind HostKind() const override { return Kind::DrawingArea; }
    QWidget* HostWidget() override { return this; }
    double HostZoom() const override;
    QPointF HostOrigin() const override { return ImageArea().topLeft(); }
    QRect GetDrawingRect() override { return rect(); }
    void AddDisplayObject(TObject* object) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ReleaseImage();

    TImage* fImage = nullptr;
    bool fOwnsImage = false;
    int fOptions = 0;
    std::vector<std::unique_ptr<TObject>> fObjects;
};
