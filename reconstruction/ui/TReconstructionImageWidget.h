#pragma once
// The image view of the customisation dialog: the current image of the
// focal series with the record's three areas drawn over it, the
// reconstruction area (red), the focus / image comparison area (yellow) and
// the normalisation (vacuum) area (blue). The current area is moved by a
// press inside it and a drag, resized by its corners and edges, and set by
// width, height or the whole image. The comparison and normalisation areas
// are dragged within the reconstruction area, and cut to it when a drag
// ends. The areas go back to the record as fractions of the image; a
// resize of the view places them anew from their fractions.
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
    // The area as fractions of the image (kept for the next resize).
    TDoubleRect GetReconstructionArea() { return StoreFractions(kReconstruction); }
    TDoubleRect GetComparisonArea() { return StoreFractions(kComparison); }
    TDoubleRect GetNormalizationArea() { return StoreFractions(kNormalization); }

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
    void resizeEvent(QResizeEvent* event) override;

private:
    TDoubleRect Fractions(int area) const;
    TDoubleRect StoreFractions(int area);
    // The comparison or normalisation area cut to the reconstruction area.
    void CutToReconstructionArea(int area);
    QRectF ScreenRect(int area) const;
    int HitArea(QPointF screen, int* mode) const;
    void SetExtent(bool horizontal, const QString& text);
    int ImageWidth() const;
    int ImageHeight() const;

    std::array<TDoubleRect, 3> fRects{};
    std::array<TDoubleRect, 3> fFractions{TDoubleRect{0, 0, 1, 1}, TDoubleRect{0.25, 0.25, 0.75, 0.75},
                                          TDoubleRect{0, 0, 1, 1}};
    int fCurrent = kReconstruction;
    bool fSelected = true;
    int fDragMode = 0; // 0 none, 1 move, 2.. corners and edges
    QPointF fLast;
    bool fHasAreas = false;
};
