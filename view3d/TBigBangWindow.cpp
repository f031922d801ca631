/*
 * Shows a column object and the crystal built from it in a fixed-function OpenGL view. The window
 * makes the crystal first and hands bare pointers to both to the view, which must therefore go
 * before them. Keys and wheel only change the model matrix and ask for a repaint; paintGL loads
 * that matrix and draws the atoms, then the columns and the box, then the atom labels. The context
 * menu switches these parts on and off, or turns the view into an image or a picture file.
 */
#include "view3d/TBigBangWindow.h"
#include "view3d/GraphPictures.h"
#include "view3d/TSurfaceWindow.h"

#include "app/window/TWindow.h"
#include "core/ui/GLDrawing.h"
#include "crystal/model/TCrystal.h"
#include "image/TImage.h"
#include "tomography/BigBangObject.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWheelEvent>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>

namespace {
void OpenBigBangWindow(TBigBangObject* object)
{
    auto* window = new TBigBangWindow(object);
    window->SetTitle(QStringLiteral("Back Propagated Flux Maxima"));
    window->show();
}
} // namespace

void InstallBigBangWindows() { SetBigBangWindowOpener(&OpenBigBangWindow); }

TBigBangGLWidget::TBigBangGLWidget(QWidget* parent, TBigBangObject* object, TCrystal* crystal)
    : QOpenGLWidget(parent), fObject(object), fCrystal(crystal)
{
    // Half the longest side plus a margin of 6: sides of 40, 40 and 100 give 56. Without an object
    // the extent keeps its initial 6.
    if (object)
        fExtent = std::max({object->Size(0), object->Size(1), object->Size(2)}) * 0.5f + 6.0f;
    setFocusPolicy(Qt::StrongFocus);
}

void TBigBangGLWidget::SetShowColumns(bool on)
{
    fShowColumns = on;
    update();
}

void TBigBangGLWidget::SetShowAtoms(bool on)
{
    fShowAtoms = on;
    update();
}

void TBigBangGLWidget::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    // The max avoids a division by zero at no height. The width spans the full extent and the
    // height follows the aspect: 800 by 400 pixels at extent 56 show 112 units across and 56 up.
    const float a = float(w) / float(std::max(1, h));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-fExtent, fExtent, -fExtent / a, fExtent / a, -5 * fExtent, 5 * fExtent);
    // The model-view matrix must be the current one on return, because paintGL and initializeGL
    // load their matrix right after this call.
    glMatrixMode(GL_MODELVIEW);
}

void TBigBangGLWidget::initializeGL()
{
    resizeGL(width(), height());
    glLoadIdentity();
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    const GLfloat light[4] = {-200.0f, 200.0f, 400.0f, 0.0f};
    // OpenGL transforms the position by the model-view matrix of this moment, here the identity,
    // so the light is fixed to the viewer and not to the turning model. The fourth component of 0
    // makes it a direction instead of a point.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f}, specular[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 64.0f);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    // The wheel scales the model matrix, and scaled normals would falsify the lighting; this
    // brings them back to unit length.
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
}

void TBigBangGLWidget::DrawColumns()
{
    const GLfloat specular[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    for (const TBigBangObject::TCylinder& c : fObject->ColumnCylinders()) {
        glColor3f(c.colour.red, c.colour.green, c.colour.blue);
        // Without the push and pop the shifts of successive columns would add up.
        glPushMatrix();
        glTranslatef(c.base[0], c.base[1], c.base[2]);
        DrawGLCylinder(c.radius, c.height, 10, 10);
        glPopMatrix();
    }
    if (fObject->ShowsBox()) {
        const TRGBAColor cyan{0.0f, 1.0f, 1.0f, 1.0f};
        for (const TBigBangObject::TEdge& e : fObject->BoxEdges()) {
            const FPoint3D from{e.from[0], e.from[1], e.from[2]}, to{e.to[0], e.to[1], e.to[2]};
            DrawGLCylinderBetween(&from, &to, e.radius, &cyan);
        }
    }
}

void TBigBangGLWidget::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Sets viewport, projection and matrix mode afresh for each frame, so that changes left by
    // other drawing do not carry over.
    resizeGL(width(), height());
    glLoadMatrixf(fModel.constData());
    if (fShowAtoms && fCrystal)
        fCrystal->DrawGL(this);
    if (fShowColumns && fObject)
        DrawColumns();
    glFlush();
    // The labels go through QPainter after the 3D drawing, so they lie on top of the scene.
    if (fShowAtoms && fCrystal) {
        QPainter painter(this);
        fCrystal->DrawGLLabels(&painter);
    }
}

void TBigBangGLWidget::keyPressEvent(QKeyEvent* event)
{
    // Each key press or repeat turns by one degree; Alt turns about z in place of y or x.
    const bool alt = event->modifiers() & Qt::AltModifier;
    float angle = 0.0f;
    QVector3D axis;
    switch (event->key()) {
    case Qt::Key_Left: angle = alt ? 1.0f : -1.0f, axis = alt ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0); break;
    case Qt::Key_Right: angle = alt ? -1.0f : 1.0f, axis = alt ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0); break;
    case Qt::Key_Up: angle = alt ? -1.0f : 1.0f, axis = alt ? QVector3D(0, 0, 1) : QVector3D(1, 0, 0); break;
    case Qt::Key_Down: angle = alt ? 1.0f : -1.0f, axis = alt ? QVector3D(0, 0, 1) : QVector3D(1, 0, 0); break;
    default: QOpenGLWidget::keyPressEvent(event); return;
    }
    // The rotation is multiplied on the right, so it acts about the model's own axes as earlier
    // turns have left them.
    fModel.rotate(angle, axis);
    update();
}

void TBigBangGLWidget::wheelEvent(QWheelEvent* event)
{
    // Zooms with or without a structure in the view.
    event->accept();
    const int dy = event->angleDelta().y();
    // Small deltas are dropped, not summed up until they reach 6.
    if (std::abs(dy) < 6)
        return;
    // A usual wheel notch of 120 gives 1.2 to the power 0.5, about 1.095; a notch back gives the
    // inverse and restores the size.
    const float s = float(std::pow(1.2, dy / 240.0));
    fModel.scale(s);
    update();
}

void TBigBangGLWidget::mousePressEvent(QMouseEvent* event) { fLast = event->position().toPoint(); }
void TBigBangGLWidget::mouseMoveEvent(QMouseEvent* event) { fLast = event->position().toPoint(); }

void TBigBangGLWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu menu(this);
    QAction* save = menu.addAction(QStringLiteral("Save..."));
    QAction* crystal = menu.addAction(QStringLiteral("Display Crystal"));
    crystal->setCheckable(true);
    crystal->setEnabled(fObject && fObject->Maxima() && fObject->Maxima()->GetCount() > 0);
    menu.addSeparator();
    QAction* image = menu.addAction(QStringLiteral("Create Image from View"));
    menu.addSeparator();
    QAction* centroids = menu.addAction(QStringLiteral("Display Centroids"));
    centroids->setCheckable(true);
    QAction* atoms = menu.addAction(QStringLiteral("Display Atoms"));
    atoms->setCheckable(true);
    // The result is null when the menu is dismissed, which matches none of the actions below.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == save)
        SaveObject();
    else if (chosen == crystal)
        DisplayCrystal();
    else if (chosen == image)
        CreateImageFromView();
    else if (chosen == centroids)
        SetShowColumns(!fShowColumns);
    else if (chosen == atoms)
        SetShowAtoms(!fShowAtoms);
}

void TBigBangGLWidget::CreateImageFromView()
{
    const QImage frame = grabFramebuffer();
    if (frame.isNull())
        return;
    auto* picture = new TImage(frame);
    picture->SetName(QStringLiteral("Back Propagated Flux Maxima View"));
    picture->Display();
}

void TBigBangGLWidget::DisplayCrystal()
{
    if (!fObject)
        return;
    // A result that is null or not a TWindow simply gets no title.
    if (auto* window = dynamic_cast<TWindow*>(fObject->DisplayCrystal()))
        window->SetTitle(QStringLiteral("Reconstructed Structure"));
}

void TBigBangGLWidget::SaveObject()
{
    SaveGraphPicture(window(), [this] { return grabFramebuffer(); });
}

TBigBangWindow::TBigBangWindow(TBigBangObject* object) : fObject(object)
{
    SetKind(kKind);
    if (fObject) {
        // The crystal may come back null; the view then draws no atoms and no labels.
        fCrystal.reset(fObject->CreateCrystal());
        if (fCrystal) {
            fCrystal->SetNumberOfUnitCells(1, 1, 1);
            fCrystal->SetDisplayRect(QRect(0, 0, 600, 600));
            fCrystal->BuildModel();
        }
    }
    // Without OpenGL the view is made without a parent and never shown: an
    // OpenGL child, even hidden, makes the window composite through OpenGL.
    const bool gl = CanShowSurfaceGraph();
    fView = new TBigBangGLWidget(gl ? this : nullptr, fObject.get(), fCrystal.get());
    if (gl) {
        setCentralWidget(fView);
    } else {
        auto* notice = new QLabel(QStringLiteral("The column view needs OpenGL, which this display does not offer."),
                                  this);
        notice->setAlignment(Qt::AlignCenter);
        setCentralWidget(notice);
    }
    if (fObject) {
        fObject->SetParentWidget(fView);
        fObject->SetWindow(this);
    }
    resize(700, 700);
    SetupMenuCallBacks();
}

TBigBangWindow::~TBigBangWindow()
{
    // The base class would delete its child widgets only after the object and the crystal are
    // gone, while the view still points to both. A view made without a parent has no other owner,
    // so it is freed here too.
    delete fView;
    fView = nullptr;
}
