/*
 * Turns a volume into a display list of triangles and draws it with fixed-function OpenGL.
 * Extraction feeds a sink that either records coloured vertices or, without a current context,
 * just counts them; painting then replays the list under the current angles, zoom and spin. Mouse,
 * wheel and timer handlers change that state and ask for a repaint, never for a new extraction.
 * One view extracts whenever GenerateIsoSurface() is called, the other once from its OpenGL
 * initialisation. List handles are -1 when absent, and creating or deleting lists needs the view's
 * context current.
 */
#include "view3d/IsoSurfaceViews.h"
#include "view3d/TImage3DSurfaceDisplayWindow.h"

#include "core/ui/DialogRunner.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace iso_views {

// Triangles straight into the open display list, coloured by the view's rule.
class TGLListSink : public TIsoTriangleSink {
public:
    // Colour and alpha are fixed here for the whole list; another colour or opacity needs a new
    // extraction to show in the triangles.
    TGLListSink(bool spectrum, const QColor& solid, float alpha) : fSpectrum(spectrum), fAlpha(alpha)
    {
        fSolid[0] = float(solid.redF());
        fSolid[1] = float(solid.greenF());
        fSolid[2] = float(solid.blueF());
    }
    void AddTriangle(const TIsoTriangle& t) override
    {
        for (const TIsoVertex& v : t.vertex) {
            float rgb[3];
            if (fSpectrum)
                NormalSpectrumColor(v.normal, rgb);
            else
                ShadedSolidColor(v.normal, fSolid, rgb);
            // glVertex takes the colour and normal current at that moment, so both must be set
            // before it.
            glColor4f(rgb[0], rgb[1], rgb[2], fAlpha);
            glNormal3fv(v.normal);
            glVertex3fv(v.position);
        }
        ++count;
    }
    qint64 count = 0;

private:
    bool fSpectrum;
    float fSolid[3];
    float fAlpha;
};

// Stands in for the drawing sink where no OpenGL call may be made, so the extraction and its error
// message are still obtained.
class TCountingSink : public TIsoTriangleSink {
public:
    void AddTriangle(const TIsoTriangle&) override { ++count; }
    qint64 count = 0;
};

} // namespace iso_views

using namespace iso_views;

// ---- common view

TIsoSurfaceGLView::TIsoSurfaceGLView(TImage3D* volume, QWidget* parent) : QOpenGLWidget(parent), fVolume(volume)
{
    if (volume) {
        fN[0] = volume->Nx();
        fN[1] = volume->Ny();
        fN[2] = volume->Nz();
        fSampling[0] = volume->SamplingX();
        fSampling[1] = volume->SamplingY();
        fSampling[2] = volume->SamplingZ();
    }
    const float m = float(std::max({fN[0], fN[1], fN[2]}));
    // One cell per four voxels of the longest axis: 200 voxels give 50 cells of size 0.02. Without
    // a volume the counts stay 1, giving 0 cells, and the guard below avoids dividing by zero.
    fCells = int(0.25f * m);
    fCellSize = fCells > 0 ? float(1.0 / fCells) : 0.0f;
}

TIsoSurfaceGLView::~TIsoSurfaceGLView()
{
    if (fSpinTimer)
        killTimer(fSpinTimer);
    // A view that was never shown has no context and so no lists to delete; otherwise the context
    // must be current for glDeleteLists.
    if (context() && context()->isValid()) {
        makeCurrent();
        DeleteSurfaceLists();
        doneCurrent();
    }
}

// The shorter side spans -e to e and the longer one grows with the aspect ratio, so nothing is
// stretched: e = 1.5 at 800 x 400 gives -3, 3, -1.5, 1.5. Sizes below 1 are raised to 1 to keep
// the division valid.
void TIsoSurfaceGLView::OrthoBox(double e, int w, int h, double box[4])
{
    h = std::max(h, 1);
    w = std::max(w, 1);
    if (w > h) {
        box[0] = -e * w / h;
        box[1] = e * w / h;
        box[2] = -e;
        box[3] = e;
    } else {
        box[0] = -e;
        box[1] = e;
        box[2] = -e * h / w;
        box[3] = e * h / w;
    }
}

void TIsoSurfaceGLView::Partition_Mode(int mode)
{
    fPartition = mode;
    update();
}

void TIsoSurfaceGLView::Polygon_Mode(int mode)
{
    fPolygon = mode;
    update();
}

void TIsoSurfaceGLView::Blending_Mode(int mode)
{
    fBlending = mode;
    update();
}

// Divides by the largest count, so the longest axis becomes 1: 200 x 100 x 50 voxels give 1, 0.5,
// 0.25.
void TIsoSurfaceGLView::ModelScale(float scale[3]) const
{
    const double m = std::max({fN[0], fN[1], fN[2]});
    for (int a = 0; a < 3; ++a)
        scale[a] = float(fN[a] / m);
}

// Needs the context current. Resetting the handles to -1 is what tells painting and
// BuildDisplayList() that no surface exists.
void TIsoSurfaceGLView::DeleteSurfaceLists()
{
    if (fSurface >= 0)
        glDeleteLists(GLuint(fSurface), 1);
    if (fSurface2 >= 0)
        glDeleteLists(GLuint(fSurface2), 1);
    fSurface = fSurface2 = -1;
}

// Overwrites fSurface without freeing it, so callers first delete the old list or check that there
// is none. A failed extraction still leaves a list, with the triangles received so far, and its
// message in fError for paintGL() to show.
void TIsoSurfaceGLView::CompileSurface(const TIsoSurfaceParameters& parameters, bool spectrum, const QColor& solid,
                                       float alpha)
{
    fError.clear();
    fTriangles = 0;
    if (!fVolume)
        return;
    fGenerating = true;
    QString message;
    // A valid context is not enough: it must also be current on this thread, or the list calls
    // would go elsewhere.
    if (context() && context()->isValid() && QOpenGLContext::currentContext() == context()) {
        const GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        // The extraction runs between glBegin and glEnd, where only vertex data calls are allowed;
        // the sink issues nothing else.
        glBegin(GL_TRIANGLES);
        TGLListSink sink(spectrum, solid, alpha);
        if (!ExtractIsoSurface(*fVolume, parameters, sink, &message))
            fError = message;
        glEnd();
        glEndList();
        fSurface = int(list);
        fTriangles = sink.count;
    } else {
        // No drawing context here: the surface is counted, not drawn.
        TCountingSink sink;
        if (!ExtractIsoSurface(*fVolume, parameters, sink, &message))
            fError = message;
        // fSurface stays as it was, so this count alone does not make HasSurfaceList() true.
        fTriangles = sink.count;
    }
    fGenerating = false;
}

void TIsoSurfaceGLView::initializeGL()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat position[4] = {1.0f, 2.0f, 5.0f, 1.0f};
    // The position is transformed by the modelview matrix of this moment, the identity, so the
    // light stays fixed to the viewer while the surface turns.
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    const bool neutral = NeutralLight();
    const GLfloat ambient[4] = {0.8f, 0.8f, neutral ? 0.8f : 0.0f, 0.1f};
    const GLfloat diffuse[4] = {neutral ? 0.4f : 0.2f, 0.4f, neutral ? 0.4f : 1.0f, 0.1f};
    const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 0.1f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 120.0f);
    glShadeModel(GL_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    // Lets glColor set the material, so the colours recorded in the list also act under lighting.
    glEnable(GL_COLOR_MATERIAL);
    // The zoom and proportion scalings would change the length of the normals and with it the
    // brightness; this restores unit length.
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    // Runs with the context current, so a derived view may build its list here.
    AfterInitialize();
}

void TIsoSurfaceGLView::resizeGL(int w, int h)
{
    // Qt gives sizes in logical pixels, whereas glViewport counts device pixels.
    const double ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    w = int(w * ratio);
    h = std::max(1, int(h * ratio));
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double e = HalfExtent();
    if (fProjection == 1) {
        double box[4];
        OrthoBox(e, w, h, box);
        // The depth range is also -e to e, so parts turned or zoomed beyond it are clipped.
        glOrtho(box[0], box[1], box[2], box[3], -e, e);
    } else if (fProjection == 2) {
        glTranslatef(0.0f, 0.0f, -1.4f);
    }
    // paintGL() relies on the modelview matrix being selected on return.
    glMatrixMode(GL_MODELVIEW);
}

void TIsoSurfaceGLView::paintGL()
{
    const QColor b = Background();
    glClearColor(float(b.redF()), float(b.greenF()), float(b.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Sets the projection again at each paint, so a changed projection mode takes effect with a
    // plain update().
    resizeGL(width(), height());
    glLoadIdentity();
    if (fSurface >= 0) {
        glRotatef(fAngle[0], 1.0f, 0.0f, 0.0f);
        glRotatef(fAngle[1], 0.0f, 1.0f, 0.0f);
        glRotatef(fAngle[2], 0.0f, 0.0f, 1.0f);
    }
    auto axes = [](float extent, float extentY, float r, float g, float bb) {
        // Unlit, so the lines keep their exact colour; lighting is restored for the surface.
        glDisable(GL_LIGHTING);
        glColor3f(r, g, bb);
        glLineWidth(1.0f);
        glBegin(GL_LINES);
        glVertex3f(-extent, 0, 0);
        glVertex3f(extent, 0, 0);
        glVertex3f(0, -extentY, 0);
        glVertex3f(0, extentY, 0);
        glVertex3f(0, 0, -extent);
        glVertex3f(0, 0, extent);
        glEnd();
        glEnable(GL_LIGHTING);
    };
    // Drawn before zoom and spin, these axes follow only the drag angles; the second pair below
    // also takes the zoom, the spin and the volume's proportions.
    if (ShowsAxes())
        axes(1.25f, 1.1f, 0.0f, 1.0f, 0.0f);
    const float zoom = float(fZoom);
    glScalef(zoom, zoom, zoom);
    const float extra = ExtraSpinScale();
    glScalef(extra, extra, extra);
    glRotatef(fSpin, 1.0f, 1.0f, 1.0f);
    float scale[3];
    ModelScale(scale);
    glScalef(scale[0], scale[1], scale[2]);
    if (ShowsAxes())
        axes(0.7f, 0.7f, 1.0f, 1.0f, 0.0f);
    // The surface lies in the unit cube from 0 to 1; this centres it on the origin. As the last
    // transform it reaches the vertices first, so scaling and rotation act about the volume's
    // middle.
    glTranslatef(-0.5f, -0.5f, -0.5f);
    if (fPolygon == 1)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    else if (fPolygon == 2)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Values other than 1 and 2 leave the OpenGL state of the previous paint, as for the polygon
    // mode above.
    if (fBlending == 1)
        glEnable(GL_BLEND);
    else if (fBlending == 2)
        glDisable(GL_BLEND);
    SetSurfaceColour();
    if (DrawsSurface()) {
        if (fPartition == 1 && fSurface >= 0)
            glCallList(GLuint(fSurface));
        else if (fPartition == 2 && fSurface2 >= 0)
            glCallList(GLuint(fSurface2));
    }
    if (fGenerating) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0, 255, 0));
        painter.drawText(width() / 2, height() / 2, QStringLiteral("Generating Surface..."));
    } else if (!fError.isEmpty()) {
        // Why there is no surface, where the surface would be.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(255, 80, 80));
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, fError);
    }
}

void TIsoSurfaceGLView::mousePressEvent(QMouseEvent* event) { fLast = event->position().toPoint(); }

// Dragging across the full height or width turns by 180 degrees, so 100 pixels in a 400 pixel high
// view add 45. The left button turns about x and y, the right about x and z; with both held the
// left wins.
void TIsoSurfaceGLView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const float dx = float(p.x() - fLast.x()), dy = float(p.y() - fLast.y());
    const float w = float(std::max(1, width())), h = float(std::max(1, height()));
    if (event->buttons() & Qt::LeftButton) {
        fAngle[0] += dy / h * 180.0f;
        fAngle[1] += dx / w * 180.0f;
        update();
    } else if (event->buttons() & Qt::RightButton) {
        fAngle[0] += dy / h * 180.0f;
        fAngle[2] += dx / w * 180.0f;
        update();
    }
    // Stored on each move, so the next one adds only its own step.
    fLast = p;
}

void TIsoSurfaceGLView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A timer id of 0 means stopped. fSpin is kept on stopping, so the next double-click carries
    // on from the same angle.
    if (fSpinTimer == 0) {
        fSpinTimer = startTimer(10, Qt::CoarseTimer);
    } else {
        killTimer(fSpinTimer);
        fSpinTimer = 0;
    }
}

void TIsoSurfaceGLView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != fSpinTimer)
        return;
    // At one tick per 10 ms this is about 25 degrees a second, a full turn in some 14 seconds.
    fSpin += 0.25f;
    update();
}

// ---- the iso-surface display window's view

TImage3DSurfaceWidget::TImage3DSurfaceWidget(TImage3D* volume, TImage3DSurfaceDisplayWindow* window)
    : TIsoSurfaceGLView(volume, window), fWindow(window)
{
    SetSamplingStep(4);
}

void TImage3DSurfaceWidget::SetOpacity(int percent)
{
    const float before = fOpacity;
    fOpacity = float(percent) / 100.0f;
    // Blending is switched on only below full opacity. The alpha itself is recorded in the list,
    // so a new value reaches the triangles with the next GenerateIsoSurface().
    fBlending = fOpacity < 1.0f ? 1 : 2;
    if (fSurface >= 0 && ((before >= 1.0f) != (fOpacity >= 1.0f)))
        update();
}

// Only stores the step and the derived cell figures: 130 voxels at step 4 give 32 cells of size
// 0.03125. The surface follows with the next GenerateIsoSurface().
void TImage3DSurfaceWidget::SetSamplingStep(int step)
{
    fStep = step;
    const float m = float(std::max({fN[0], fN[1], fN[2]}));
    fCells = step > 0 ? int(m / float(step)) : 0;
    fCellSize = fCells > 0 ? float(1.0 / fCells) : 0.0f;
}

void TImage3DSurfaceWidget::SetComplexDisplayMode(int code)
{
    if (code == fComponent)
        return;
    fComponent = code;
    update();
}

void TImage3DSurfaceWidget::SetWindowColor(const QColor& colour)
{
    fWindowColour = colour;
    update();
    if (fWindow)
        fWindow->update();
}

void TImage3DSurfaceWidget::colorChanged(const QColor& colour)
{
    fColour = colour;
    update();
    if (fWindow)
        fWindow->update();
}

void TImage3DSurfaceWidget::toggleShowAxes(bool on)
{
    fShowAxes = on;
    update();
}

// Uses physical proportions, with each sampling taken relative to x: 100 x 100 x 50 voxels sampled
// 0.1, 0.1, 0.4 give 1, 1, 2. The divisor is the largest voxel count, so a scale may exceed 1. A
// sampling that is not positive falls back to 1.
void TImage3DSurfaceWidget::ModelScale(float scale[3]) const
{
    const double m = std::max({fN[0], fN[1], fN[2]});
    const double sx = fSampling[0] > 0.0f ? fSampling[0] : 1.0;
    scale[0] = float(fN[0] / m);
    scale[1] = float(fN[1] * (fSampling[1] > 0.0f ? fSampling[1] / sx : 1.0) / m);
    scale[2] = float(fN[2] * (fSampling[2] > 0.0f ? fSampling[2] / sx : 1.0) / m);
}

void TImage3DSurfaceWidget::SetSurfaceColour()
{
    glColor4f(float(fColour.redF()), float(fColour.greenF()), float(fColour.blueF()), fOpacity);
}

void TImage3DSurfaceWidget::GenerateIsoSurface()
{
    // With a window, its value and step replace those set on the view.
    if (fWindow) {
        fIsoValue = fWindow->CurrentIsoValue();
        SetSamplingStep(fWindow->GetSamplingInterval());
    }
    const bool drawing = context() && context()->isValid();
    if (drawing) {
        // Must precede both the deletion and CompileSurface(), which records a list only if this
        // context is current.
        makeCurrent();
        DeleteSurfaceLists();
    }
    TIsoSurfaceParameters p;
    p.isoValue = fIsoValue;
    p.samplingStep = fStep;
    p.complexComponent = fComponent;
    p.logScale = fLog;
    CompileSurface(p, fixedColorSpectrum, fColour, fOpacity);
    if (drawing)
        doneCurrent();
    update();
}

void TImage3DSurfaceWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int dy = event->angleDelta().y();
    if (std::abs(dy) < 6)
        return;
    // A usual wheel notch of 120 gives 1.2^0.5, about 1.095, so two notches enlarge by 1.2.
    // Movements under 6 are dropped above.
    fZoom *= std::pow(1.2, dy / 240.0);
    update();
}

// ---- the threshold and script views

GL_Widget::GL_Widget(TImage3D* volume, float isoValue, float opacity, bool shaded, QWidget* parent)
    : TIsoSurfaceGLView(volume, parent), fIsoValue(isoValue), fShaded(shaded)
{
    TakeRange();
    // The opacity only decides whether to blend; the alpha recorded by BuildDisplayList() is
    // fixed.
    fBlending = opacity == 1.0f ? 2 : 1;
}

GL_Widget::GL_Widget(TImage3D* volume, QWidget* parent, const QColor& solid) : TIsoSurfaceGLView(volume, parent)
{
    if (solid.isValid()) {
        fShaded = true;
        fSolid = solid;
    }
    TakeRange();
    // Both questions run as modal dialogs inside the constructor, so it returns only once they are
    // answered.
    auto ask = [this](const char* title, const char* label, int value, int low, int high) {
        QInputDialog dialog(this);
        dialog.setWindowTitle(QLatin1String(title));
        dialog.setLabelText(QLatin1String(label));
        dialog.setInputMode(QInputDialog::IntInput);
        dialog.setIntRange(low, high);
        dialog.setIntValue(value);
        dialog.setIntStep(1);
        // Cancelling takes the question's initial value.
        return RunModalDialog(&dialog) == QDialog::Accepted ? dialog.intValue() : value;
    };
    const int percent = ask("Thresholding", "Enter Thresholding Percentage:", 50, 0, 100);
    const int step = ask("Sampling", "Enter Sampling Step:", 1, 1, 100);
    // Interpolates over the range that TakeRange() has just found: 50 percent of 10 to 30 gives
    // 20.
    fIsoValue = float(fMin + (fMax - fMin) * percent / 100.0);
    fStep = step;
    const float m = float(std::max({fN[0], fN[1], fN[2]}));
    fCells = int(m / float(step));
    fCellSize = fCells > 0 ? float(1.0 / fCells) : 0.0f;
}

void GL_Widget::TakeRange()
{
    const TArray3D* d = fVolume ? fVolume->GetData() : nullptr;
    // Without data the range stays 0 to 0, and a percentage threshold then comes out as 0.
    if (!d || !d->Data())
        return;
    if (d->IsComplex()) {
        TComplexExtrema e;
        d->ComplexExtrema(e);
        fMin = e.minModulus;
        fMax = e.maxModulus;
    } else {
        double r[2];
        d->Extrema(r);
        fMin = r[0];
        fMax = r[1];
    }
}

// A call before the context exists only counts triangles and leaves fSurface at -1, so the call
// from AfterInitialize() can still build the list.
void GL_Widget::BuildDisplayList()
{
    if (fSurface >= 0 || !fVolume)
        return;
    TIsoSurfaceParameters p;
    p.isoValue = fIsoValue;
    p.samplingStep = fStep;
    p.complexComponent = 0;
    CompileSurface(p, !fShaded, fSolid, 0.6f);
}

void GL_Widget::AfterInitialize()
{
    std::printf("OpenGL Infos\n");
    std::printf("GL_VENDOR      : %s\n", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    std::printf("GL_RENDERER    : %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("GL_VERSION     : %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("\n Generating GL Display Lists\n");
    std::printf("Number of cells per axis: %d\n", fCells);
    std::fflush(stdout);
    if (fVolume && fSurface < 0)
        BuildDisplayList();
}

void GL_Widget::Level_Set_Type(int type)
{
    fLevelSet = type;
    update();
}

void GL_Widget::Projection_Mode(int mode)
{
    fProjection = mode;
    update();
}

// Makes the surface pulse as it spins: the factor runs between 1.5, at spin 0, and 0.5, first
// reached near 63 degrees. The cosine takes 0.025 times the angle as radians.
float GL_Widget::ExtraSpinScale() const
{
    const double c = std::cos(0.025 * fSpin);
    return float(c * c + 0.5);
}

void GL_Widget::wheelEvent(QWheelEvent* event)
{
    // Integer division, so movements under 32 do not zoom. A notch of 120 gives q = 3 and a factor
    // of about 0.96: rolling forward shrinks the picture.
    const int q = event->angleDelta().y() / 32;
    fZoom *= std::pow(0.5, q / 50.0);
    update();
}
