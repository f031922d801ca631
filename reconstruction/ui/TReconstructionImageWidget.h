#pragma once
// The image view of the customisation dialog: the current image of the
// focal series with the record's three areas drawn over it, the
// reconstruction area (red), the focus / image comparison area (yellow) and
// the normalisation (vacuum) area (blue). The current area is moved by a
// press inside it and a drag, resized by its corners and edges, and set by
// width, height or the whole image; when a drag ends the other two areas
// are cut to the reconstruction area. The areas go back to the record as
// fractions of the image.
#include <array>

#include "core/ValueTypes.h"
#include "imagewindow/TImageWidget.h"

struct TIERecord;

class TReconstructionImageWidget : public TImageWidget {
    Q_OBJECT
public:
    enum Area { kReconstruction = 0, kComparison = 1, kNormalization = 2 };
    explicit TReconstructionImageWidget(QWidget* parent = nullptr);

    // Takes the record's areas (after the image is set).
    void SetAreas(const TIERecord* record);
    void SelectArea(int area);
    int CurrentArea() const { return fCurrent; }
    // The current area takes drags from anywhere inside it only while
    // selected; a press that meets no area deselects it, and a press on its
    // frame or handles selects it again.
    bool CurrentAreaSelected() const { return fSelected; }
    // The area in image pixels (right and bottom exclusive).
    TDoubleRect AreaRect(int area) const { return fRects[std::size_t(area)]; }
    void SetAreaRect(int area, const TDoubleRect& pixels);
    // The area as fractions of the image.
    TDoubleRect GetReconstructionArea() const { return Fractions(kReconstruction); }
    TDoubleRect GetComparisonArea() const { return Fractions(kComparison); }
    TDoubleRect GetNormalizationArea() const { return Fractions(kNormalization); }
    // The other areas cut to the reconstruction area (as a drag's end does).
    void CutToReconstructionArea(bool includeCurrent);

signals:
    // The current area changed size (pixels).
    void areaSizeChanged(const TDoubleRect& pixels);
    // A press made another area current.
    void areaChosen(int area);

public slots:
    void useEntireImage(bool on);
    void setSelectionWidth(const QString& text);
    void setSelectionHeight(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    TDoubleRect Fractions(int area) const;
    QRectF ScreenRect(int area) const;
    int HitArea(QPointF screen, int* mode) const;
    void SetExtent(bool horizontal, const QString& text);
    int ImageWidth() const;
    int ImageHeight() const;

    std::array<TDoubleRect, 3> fRects{};
    int fCurrent = kReconstruction;
    bool fSelected = true;
    int fDragMode = 0; // 0 none, 1 move, 2.. corners and edges
    QPointF fLast;
    bool fHasAreas = false;
};
