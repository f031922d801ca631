#pragma once
// The OpenGL iso-surface views: the surface of a volume at one value
// (tomography/IsoSurface.h) compiled into a display list, drawn inside the
// unit cube scaled to the volume's proportions with one positional light and
// colour material (fixed-function OpenGL 1.x), turned by dragging, zoomed by
// the wheel, spun slowly after a double-click.
//
// TImage3DSurfaceWidget: the view of the iso-surface display window, which
// extracts on request with the window's settings. GL_Widget: the view of the
// threshold-surface and script iso-surface windows, whose surface is fixed
// when the view is first drawn.
#include <QColor>
#include <QOpenGLWidget>
#include <QString>

#include "tomography/IsoSurface.h"

class TImage3D;
class TImage3DSurfaceDisplayWindow;

// What the two views share: state, transforms, modes, mouse, wheel and spin.
class TIsoSurfaceGLView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit TIsoSurfaceGLView(TImage3D* volume, QWidget* parent = nullptr);
    ~TIsoSurfaceGLView() override;

    // Interaction state.
    float XAngle() const { return fAngle[0]; }
    float YAngle() const { return fAngle[1]; }
    float ZAngle() const { return fAngle[2]; }
    double ZoomFactor() const { return fZoom; }
    float SpinAngle() const { return fSpin; }
    bool Spinning() const { return fSpinTimer != 0; }
    int PartitionMode() const { return fPartition; }
    int PolygonMode() const { return fPolygon; }
    int ProjectionMode() const { return fProjection; }
    int BlendingMode() const { return fBlending; }
    // Cells per axis and cell size of the extraction.
    int CellsPerAxis() const { return fCells; }
    // Triangles in the surface list; -1 without a list.
    qint64 SurfaceTriangles() const { return fSurface >= 0 ? fTriangles : -1; }
    bool HasSurfaceList() const { return fSurface >= 0; }
    QString LastError() const { return fError; }
    // The orthographic box (left, right, bottom, top) of a w x h view with half-extent e.
    static void OrthoBox(double e, int w, int h, double box[4]);

public slots:
    void Partition_Mode(int mode);
    void Polygon_Mode(int mode);
    void Blending_Mode(int mode);

protected:
    // Extracts the volume's surface into a new list 1 (the old ones deleted);
    // the caller has the context current.
    void CompileSurface(const TIsoSurfaceParameters& parameters, bool spectrum, const QColor& solid, float alpha);
    void DeleteSurfaceLists();
    // A view's own choices.
    virtual double HalfExtent() const = 0;
    virtual QColor Background() const { return Qt::black; }
    virtual bool ShowsAxes() const { return false; }
    virtual void ModelScale(float scale[3]) const;
    virtual float ExtraSpinScale() const { return 1.0f; }
    virtual bool DrawsSurface() const { return true; }
    virtual void SetSurfaceColour() {}
    virtual bool NeutralLight() const { return true; }
    virtual void AfterInitialize() {}

    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    TImage3D* fVolume;
    double fN[3] = {1, 1, 1};
    float fSampling[3] = {1, 1, 1};
    int fCells = 0;
    float fCellSize = 0.0f;
    float fAngle[3] = {0, 0, 0};
    double fZoom = 2.0;
    float fSpin = 0.0f;
    int fSpinTimer = 0;
    int fPartition = 1, fPolygon = 1, fProjection = 1, fBlending = 1;
    bool fGenerating = false;
    int fSurface = -1, fSurface2 = -1;
    qint64 fTriangles = 0;
    QPoint fLast{0, 0};
    QString fError;
};

class TImage3DSurfaceWidget : public TIsoSurfaceGLView {
    Q_OBJECT
public:
    TImage3DSurfaceWidget(TImage3D* volume, TImage3DSurfaceDisplayWindow* window);

    void SetIsoValue(float value) { fIsoValue = value; }
    float IsoValue() const { return fIsoValue; }
    void SetOpacity(int percent);
    float Opacity() const { return fOpacity; }
    void SetSamplingStep(int step);
    int SamplingStep() const { return fStep; }
    void SetComplexDisplayMode(int code);
    int ComplexDisplayMode() const { return fComponent; }
    void SetLogScale(bool on) { fLog = on; }
    bool LogScale() const { return fLog; }
    void SetWindowColor(const QColor& colour);
    QColor WindowColor() const { return fWindowColour; }
    QColor SurfaceColor() const { return fColour; }
    bool fixedColorSpectrum = true;
    // Deletes the lists and extracts list 1 with the window's value and step.
    void GenerateIsoSurface();

public slots:
    void colorChanged(const QColor& colour);
    void toggleShowAxes(bool on);

protected:
    double HalfExtent() const override { return 1.5; }
    QColor Background() const override { return fWindowColour; }
    bool ShowsAxes() const override { return fShowAxes; }
    void ModelScale(float scale[3]) const override;
    void SetSurfaceColour() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TImage3DSurfaceDisplayWindow* fWindow;
    float fIsoValue = 0.0f;
    float fOpacity = 1.0f;
    int fStep = 4;
    int fComponent = 0;
    bool fLog = false;
    bool fShowAxes = false;
    QColor fColour = Qt::gray;
    QColor fWindowColour = Qt::black;
};

class GL_Widget : public TIsoSurfaceGLView {
    Q_OBJECT
public:
    // The script's view: the iso value given, shaded colouring or not.
    GL_Widget(TImage3D* volume, float isoValue, float opacity, bool shaded, QWidget* parent = nullptr);
    // The threshold view: asks for the threshold percentage and the sampling
    // step; a valid solid colour shades the surface in it, else the surface
    // is coloured by its direction.
    GL_Widget(TImage3D* volume, QWidget* parent = nullptr, const QColor& solid = QColor());

    float IsoValue() const { return fIsoValue; }
    bool Shaded() const { return fShaded; }
    // The colour of a shaded surface.
    QColor SolidColor() const { return fSolid; }
    int LevelSetType() const { return fLevelSet; }
    double RangeMinimum() const { return fMin; }
    double RangeMaximum() const { return fMax; }
    // Extracts list 1 once; nothing when it exists.
    void BuildDisplayList();

public slots:
    void Level_Set_Type(int type);
    void Projection_Mode(int mode);

protected:
    double HalfExtent() const override { return 1.2; }
    float ExtraSpinScale() const override;
    bool DrawsSurface() const override { return fLevelSet == 1; }
    bool NeutralLight() const override { return fShaded; }
    void AfterInitialize() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void TakeRange();

    float fIsoValue = 0.0f;
    int fStep = 4;
    bool fShaded = false;
    QColor fSolid = Qt::gray;
    int fLevelSet = 1;
    double fMin = 0.0, fMax = 0.0;
};
