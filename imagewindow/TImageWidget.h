#pragma once
// The image view that dialogs and analysis windows embed: one image, a list
// of images shown one at a time, or the current section of a volume, fitted
// to the widget. It hosts the same overlay objects as the image window
// (selections, lines, rulers, line traces, masks) through TObjectHost, maps
// widget points to image pixels (also for oblique pixel axes), and answers
// the mouse, wheel, pinch and keys by the palette's current tool.
//
// Messages to its listeners: 'clik' (pressed pixel), 'chsl' (selection
// changed), 'Lfft' (transform of the selected region, only when someone
// listens), 'draw' (zoom and origin, TViewRecord), 'chIM' (volume section
// paged), 'chCM' (complex display mode). A second view registered for 'draw'
// follows zoom and pan. Interface thread only.
#include "core/TListener.h"
#include "core/ui/TDrawingArea.h"

#include <QRect>
#include <QRectF>
#include <cstdint>

class TImage;
class TImage3D;
class TObject;
class TPeakAnnotationSet;

// The view's zoom and origin as sent with 'draw'.
struct TViewRecord {
    float originX = 0.0f;
    float originY = 0.0f;
    float zoom = 1.0f;
};

class TImageWidget : public TDrawingArea, public TListener {
    Q_OBJECT
public:
    static constexpr std::uint32_t kViewKind = 'imgW';
    static constexpr TCommandCode kClickMessage = 'clik';
    static constexpr TCommandCode kSelectionChanged = 'chsl';
    static constexpr TCommandCode kSelectionTransform = 'Lfft';
    static constexpr TCommandCode kViewChanged = 'draw';
    static constexpr TCommandCode kImageChanged = 'chIM';
    static constexpr TCommandCode kDisplayModeChanged = 'chCM';
    static constexpr TCommandCode kMarkerMoved = 'cMrk';
    // Only smoothing is still an option: the view always fits and centres.
    enum ViewOption { kFitToView = 1, kCentreInView = 2, kSmoothScaling = 4 };
    using DoubleClickCallback = bool (*)(void* data, TImageWidget* view);

    explicit TImageWidget(QWidget* parent = nullptr);
    ~TImageWidget() override;

    // Binds one image (null unbinds); with owns the view deletes it.
    void SetImage(TImage* image, bool owns);
    // The view takes the array and its images; the first is shown.
    void SetImageList(TImage** images, int count, bool owns);
    void SetVolume(TImage3D* volume, bool owns);
    // After the shown image's data changed: rebuilds its picture, repaints.
    void ImageChanged(int rebuild);
    void SetView(const TViewRecord& view);
    void ZoomToSelection();
    // Deletes the selection, when there is one, and repaints.
    void RemoveSelection();
    void ZoomAtPoint(QPoint p);
    void PanBy(QPoint p);

    TImage* Image() const { return fImage; }
    TImage* ShownImage() const { return fShownImage; }
    TImage3D* Volume() const { return fVolume; }
    int ImageCount() const { return fImageCount; }
    QRect ImageRect() const { return fImageRect; }
    QRectF ImageArea() const { return QRectF(fImageRect); }
    QPointF ViewCentre() const { return QPointF(fCentreX, fCentreY); }
    void SetViewOption(ViewOption option, bool on);
    bool HasViewOption(ViewOption option) const { return (fOptions & option) != 0; }
    void SetKeepAspect(bool on) { fKeepAspect = on; }
    void SetPanning(bool on) { fPanSwitch = on; }
    void SetFrame(bool on) { fFrameSwitch = on; }
    // Whether the display objects are drawn (they stay listed either way).
    void SetObjectsShown(bool on) { fObjectsShown = on; }
    bool ObjectsShown() const { return fObjectsShown; }
    void SetDoubleClickCallback(DoubleClickCallback f, void* data)
    {
        fDoubleClickCallback = f;
        fDoubleClickData = data;
    }

    // Image points <-> widget points: exact, or rounded (double) / truncated
    // (int) to whole pixels.
    void ImageToScreen(QPointF& p) const;
    void ImageToScreenPixel(QPointF& p) const;
    void ImageToScreenPixel(QPoint& p) const;
    void ScreenToImage(QPointF& p) const;
    void ScreenToImagePixel(QPointF& p) const;
    void ScreenToImagePixel(QPoint& p) const;

    // TDrawingArea
    QRect GetDrawingRect() override { return fImageRect; }
    void ResetView() override;
    void PointerPress(QMouseEvent* event) override;
    TObject* SetSelectionRect(TIntRect& rect) override;
    Qt::GestureState HandlePinchGesture(QPinchGesture* gesture) override;
    using TObjectHost::ObjectToScreen;
    using TObjectHost::ScreenToObject;
    void ScreenToObject(FWholePoint& p) override;
    void ScreenToObject(QPointF& p) override;
    void ScreenToObject(FPoint& p) override;
    void ScreenToObject(QPoint& p) override;
    void ObjectToScreen(FWholePoint& p) override;
    void ObjectToScreen(QPointF& p) override;
    void ObjectToScreen(FPoint& p) override;
    void ObjectToScreen(QPoint& p) override;

    // TListener
    bool HandleMessage(TMessage* message) override;

    // The text of a statistics report, empty for kinds without one.
    QString MeanStdDeviationText() const;
    QString MinMaxText() const;
    QString AllStatisticsText() const;

signals:
    void selectionChanged(TImageWidget* view);
    void imageClicked(QPoint pos);
    void currentImageIndex(int currentImage);

public slots:
    void doReportMeanStdDeviation();
    void doReportMinMax();
    void doReportAllStatistics();
    void doCalibrate();
    void doShowImageInfo();
    void doSetGrayScalePalette();
    void doSetBlackBodyPalette();
    void doSetRainbowPalette();
    void displayImageModulus();
    void displayImagePhase();
    void displayImageModulusSquare();
    void displayImageRealPart();
    void displayImageImaginaryPart();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Peak markers a view draws over its image without listing them among its
    // objects; they hear each pointer press first (null: none shown).
    virtual TPeakAnnotationSet* ShownPeakMarkers() const { return nullptr; }

private:
    void Fit();
    void ReleaseBound();
    void AfterBinding(TImage* previousShown);
    void PlaceImageRect(); // corners from zoom, origin and the display rectangle
    void SendView();
    // Zoom already set: the origin that keeps image point q under widget point p.
    void ZoomAboutImagePoint(QPointF p, QPointF q);
    void SetComplexMode(int mode);
    // Oblique cells: cos and sin of gamma and the shift for gamma > 90.
    bool Oblique() const;
    void ObliqueTerms(double* c, double* s, double* h) const;
    void ShowPixelUnder(QPoint p);
    void SendSelectionTransform(bool whole);
    void DeleteSelection();
    TObject* ObjectAt(QPoint p) const;
    void DeselectObjects();
    void ShowInfoOf(TObject* object);
    bool ImageTookKey(QKeyEvent* event);

    TImage* fImage = nullptr;       // bound
    TImage** fImageList = nullptr;  // owned with fOwns
    TImage3D* fVolume = nullptr;
    int fImageWidth = 0, fImageHeight = 0;
    QRect fWidgetRect;
    QRect fImageRect;
    double fCentreX = 0.0, fCentreY = 0.0;
    TImage* fShownImage = nullptr;
    int fImageCount = 0;
    bool fOwns = false;
    bool fKeepAspect = true;
    bool fPanSwitch = true;
    bool fFrameSwitch = false;
    bool fObjectsShown = true;
    int fOptions = 0;
    DoubleClickCallback fDoubleClickCallback = nullptr;
    void* fDoubleClickData = nullptr;
};
