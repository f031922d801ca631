#pragma once
// A finished bitmap shown as a displayable object (kind 'pict'): a copy of an
// image's rendered picture, typically a pasted plot. It is drawn scaled into
// its rectangle, moved with the pointer and resized from its corners with its
// aspect ratio kept.
#include <QImage>
#include <memory>

#include "core/TObject.h"

class TImage;

class TPicture : public TObject {
public:
    static constexpr std::uint32_t kPictureKind = 'pict';

    TPicture(const TPicture& source, QWidget* parent);
    TPicture(const TImage& image, QWidget* parent);
    // A picture of a finished bitmap (a plot as it was drawn), without a window.
    static TPicture* OfBitmap(const QImage& bitmap);
    ~TPicture() override;

    void Draw(QPainter* painter) override;
    bool Contains(QPoint point) override;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    // Opens a plain window titled "Untitled Picture" showing a copy of the
    // picture (the window's list owns the copy; this object stays where it is).
    void DisplayInObjectWindow() override;
    bool HitTestHandle(QPoint* point) override;
    TObject* Clone() override;

    const QImage& Picture() const { return *fPicture; }
    float Aspect() const { return fAspect; }
    QPoint Anchor() const { return fAnchor; }

private:
    TPicture(const QImage& picture, float aspect);

    std::unique_ptr<QImage> fPicture;
    QPoint fAnchor{0, 0};
    float fAspect = 1.0f;
};
