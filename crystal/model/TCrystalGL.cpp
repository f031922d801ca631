// OpenGL rendering of a crystal for the three-dimensional views: lit spheres,
// bonds and outline as cylinders, the section plane blended, polyhedra
// blended. The caller has made its context current and set the projection
// and model-view matrices; every position is in the view frame centred on
// the drawn block (FractionalToView). Texts are collected where they land in
// the window and painted over by the view (DrawGLLabels).
#include <GL/gl.h>
#include <GL/glu.h>
#include <QPainter>
#include <algorithm>
#include <array>
#include <vector>
#include <cmath>

#include "core/PlaneGeometry.h"
#include "crystal/model/BondList.h"
#include "crystal/model/CrystalGL.h"
#include "crystal/model/TCrystal.h"

namespace {

// Draws the crystal with fixed-function OpenGL and gathers the texts that go on top of it. DrawGL
// empties the label list, draws the model, measurements and reciprocal lattice as the display mode
// asks, and adds to the list on the way; DrawGLLabels paints that list later with a QPainter. The
// model pass clears the buffers, so it has to run before the other parts. Atoms, bonds, outline
// and plane go through FractionalToView, which puts them in one common frame. The quadric wrapper
// here ties the lifetime of a GLU object to a scope.
struct TGLQuadric {
    GLUquadric* q = gluNewQuadric();
    TGLQuadric()
    {
        gluQuadricNormals(q, GLU_SMOOTH);
        gluQuadricDrawStyle(q, GLU_FILL);
        gluQuadricTexture(q, GL_TRUE);
    }
    ~TGLQuadric() { gluDeleteQuadric(q); }
    // A copy would delete the same quadric twice.
    TGLQuadric(const TGLQuadric&) = delete;
    TGLQuadric& operator=(const TGLQuadric&) = delete;
};

// Where a view-frame point lands in the window (pixels, y down), through the
// matrices the picture is drawn with.
struct TGLWindowMapping {
    GLdouble model[16], projection[16];
    GLint viewport[4];
    TGLWindowMapping()
    {
        // The matrices are read once, on construction, so the object must be made while the view's
        // own matrices are current. Later pushes and translations for single atoms do not affect
        // it.
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    QPointF operator()(const double v[3]) const
    {
        GLdouble x = 0, y = 0, z = 0;
        gluProject(v[0], v[1], v[2], model, projection, viewport, &x, &y, &z);
        // gluProject counts y from the bottom of the window, Qt from the top: in a viewport 600
        // high starting at 0, y = 100 becomes 500.
        return QPointF(x, viewport[1] + viewport[3] - y);
    }
    // Pixels per angstrom across the window.
    double Zoom() const { return projection[0] * model[0] * viewport[2] / 2.0; }
};

constexpr int kMinGLLabelPixels = 8;

// The atom's colour scaled by k: spheres are toned down (0.8, hidden ones 0.4)
// since their lighting brightens them; bonds take it as it is (1).
void GLAtomColour(const TAtom& a, float k)
{
    // Colour channels are 16-bit, so 65535 becomes 1.0 before the factor is applied.
    glColor3f(a.color.red / 65535.0f * k, a.color.green / 65535.0f * k, a.color.blue / 65535.0f * k);
}

} // namespace

// gluCylinder builds an open tube from the origin along +z, so the matrix moves the origin to a
// and turns z towards b. The slice count also serves as the number of stacks.
void GLCylinder(const double a[3], const double b[3], double radius, int slices)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Two equal points have no direction, and the division below would fail.
    if (!(length > 0.0))
        return;
    const double toDegrees = 180.0 / M_PI;
    TGLQuadric quadric;
    glPushMatrix();
    glTranslated(a[0], a[1], a[2]);
    // OpenGL applies the last rotation first: the tube is tilted away from z, then swung round to
    // its azimuth. For a direction along x the tilt is 90 degrees and the azimuth 0; along z both
    // are 0.
    glRotated(std::atan2(d[1], d[0]) * toDegrees, 0, 0, 1);
    glRotated(std::acos(std::clamp(d[2] / length, -1.0, 1.0)) * toDegrees, 0, 1, 0);
    gluCylinder(quadric.q, radius, radius, length, slices, slices);
    glPopMatrix();
}

void TCrystal::ViewPosition(const TProjectedAtom& p, double out[3])
{
    // The zero fourth component leaves out the matrix translation, as for the other points drawn
    // here.
    double v[4] = {p.atom.x, p.atom.y, p.atom.z, 0.0};
    FractionalToView(v);
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

bool TCrystal::HiddenBySectionPlane(const TProjectedAtom& p) const
{
    // All-zero indices define no plane, so nothing is hidden.
    if (!showPlane || (planeIndices[0] == 0.0 && planeIndices[1] == 0.0 && planeIndices[2] == 0.0))
        return false;
    TPlaneEquation block;
    PlaneFromNormal(block, planeIndices[0], planeIndices[1], planeIndices[2]);
    SetPlaneDistance(block, planeOffset);
    const float d = float(SignedDistanceToPlane({p.atom.x, p.atom.y, p.atom.z}, block));
    // The small tolerance keeps atoms lying on the plane visible from rounding, whichever side is
    // hidden.
    return (hideAtomsBelowPlane && d < -1e-4f) || (hideAtomsAbovePlane && d > 1e-4f);
}

void TCrystal::DrawGL(QWidget* view)
{
    // Without this the labels of earlier pictures would pile up.
    glLabels.clear();
    // Modes 0 and 2 show the model, 1 and 2 the lattice. The model comes first because it clears
    // the colour and depth buffers.
    if (displayMode == 0 || displayMode == 2)
        DrawModelGL(view);
    DrawMeasurementsGL(view);
    // The lattice views draw the reciprocal lattice, made on first need.
    if (displayMode == 1 || displayMode == 2)
        if (TObject* lattice = ReciprocalLattice())
            lattice->DrawGL(view);
    // The view label is painted by the view over the GL picture.
    if (drawZoneAxis)
        glLabels.push_back({QPointF(10, 20), ViewLabelText(false), TRGBAColor{0, 0, 0, 1}, 12});
    glFlush();
}

void TCrystal::DrawModelGL(QWidget*)
{
    glDisable(GL_BLEND);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat specular[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    // Made before any glPushMatrix below, so it holds the matrices of the whole picture.
    const TGLWindowMapping window;
    if (displayMode == 0 || displayMode == 2) {
        // Style 1 draws bonds alone, with no spheres and no atom labels.
        if (modelStyle == 1) {
            DrawBondsGL(true);
        } else {
            TGLQuadric quadric;
            // Scaled with the atoms, but never too small to read.
            const int labelSize = std::max(kMinGLLabelPixels, int(atomRadiusFactor * 0.75 * window.Zoom()));
            for (int j = 0; j < projectedAtomCount; ++j) {
                const TProjectedAtom& p = projectedAtoms[j];
                // Atoms in state 5 are left out altogether; those in state 1 are drawn, but
                // darker.
                if (p.state == 5 || HiddenBySectionPlane(p))
                    continue;
                double c[3];
                ViewPosition(p, c);
                GLAtomColour(p.atom, p.state == 1 ? 0.4f : 0.8f);
                glPushMatrix();
                glTranslated(c[0], c[1], c[2]);
                gluSphere(quadric.q, atomRadiusFactor * p.atom.radius, 32, 32);
                glPopMatrix();
                if (drawLabels) {
                    // The element and the site label, white over a black shadow.
                    QString text = QString::fromLatin1(p.atom.element ? p.atom.element : "");
                    text += QString::fromLatin1(p.atom.label, int(qstrnlen(p.atom.label, TAtom::kLabelSize)));
                    const QPointF at = window(c);
                    // The shadow goes in first because labels are painted in list order, and the
                    // white text must land on top.
                    glLabels.push_back({at + QPointF(2, 2), text, {0, 0, 0, 1}, labelSize});
                    glLabels.push_back({at, text, {1, 1, 1, 1}, labelSize});
                }
            }
            // Ball and stick shows its bonds in the flat drawing only.
            if (modelStyle == 2 && showBonds)
                DrawBondsGL(false);
        }
        if (showPolyhedra)
            for (int j = 0; j < projectedAtomCount; ++j) {
                TProjectedAtom& p = projectedAtoms[j];
                // The shape belongs to the cell atom, so its drawn copies share one object. It has
                // to be moved to each copy's position just before it is drawn there.
                TCoordinationShape* shape = p.index >= 0 && p.index < atomCount ? atoms[p.index].shape : nullptr;
                // The section plane hides polyhedra only in style 2.
                if (!shape || !shape->shown || (modelStyle == 2 && HiddenBySectionPlane(p)))
                    continue;
                shape->SetPosition(float(p.atom.x), float(p.atom.y), float(p.atom.z));
                shape->DrawGL(nullptr);
            }
    }
    if (showPlane)
        DrawSectionPlaneGL();
    if (drawUnitCellOutline)
        DrawOutlineGL();
    if (drawOrigin) {
        DrawAxisMarkerGL();
        const int size = std::max(kMinGLLabelPixels, int(window.Zoom() * 0.5));
        for (int axis = 0; axis < 3; ++axis) {
            double t[4] = {0, 0, 0, 0};
            // Just beyond the end of the axis rods, which stop at 0.3, so the letter does not sit
            // inside one.
            t[axis] = 0.31;
            FractionalToView(t);
            glLabels.push_back({window(t), QString(QChar(u'A' + axis)), {1, 0, 0, 1}, size});
        }
    }
}

void TCrystal::DrawGLLabels(QPainter* painter) const
{
    if (!painter)
        return;
    // Font, pen and render hint are changed below; saving the state gives the painter back as it
    // came.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const TGLLabel& label : glLabels) {
        QFont font = painter->font();
        // Sizes were worked out in pixels from the zoom, hence not a point size.
        font.setPixelSize(label.pixelSize);
        painter->setFont(font);
        painter->setPen(QColor::fromRgbF(label.colour.red, label.colour.green, label.colour.blue, label.colour.alpha));
        painter->drawText(label.at, label.text);
    }
    painter->restore();
}

void TCrystal::DrawBondsGL(bool wire)
{
    // The bond list is brought up to date before it is counted and read.
    ComputeBonds();
    const int n = CountBonds(bonds);
    if (n == 0)
        return;
    const GLfloat none[4] = {0, 0, 0, 1};
    // Turns highlights off for bonds. The setting outlasts this method; DrawModelGL sets the
    // highlight again at the start of the next picture.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    float longest = 0.0f;
    for (int i = 0; i < n; ++i)
        longest = std::max(longest, GetBond(bonds, i)->maxDistance);
    // A coarse limit that rejects most far pairs before the bond list is searched. It must stay
    // wider than the tolerances below: with a longest bond of 2.0, sticks pass here up to 2.02 and
    // are accepted up to 2.01.
    const double R = (wire ? 1.02 : 1.01) * longest;
    // View-frame distances are in Angstrom (the view matrix carries the cell).
    std::vector<std::array<double, 3>> at(static_cast<std::size_t>(projectedAtomCount));
    for (int j = 0; j < projectedAtomCount; ++j)
        ViewPosition(projectedAtoms[j], at[std::size_t(j)].data());
    // Wire drawing also joins atoms in state 5, which sticks leave out; sites with no occupancy
    // get no bonds in either case.
    auto usable = [&](const TProjectedAtom& p) { return (wire || p.state != 5) && p.atom.occupancy > 0.0; };
    for (int j = 0; j < projectedAtomCount; ++j) {
        const TProjectedAtom& pj = projectedAtoms[j];
        if (!usable(pj))
            continue;
        // Stopping below j visits each pair once and never pairs an atom with itself.
        for (int l = 0; l < j; ++l) {
            const TProjectedAtom& pl = projectedAtoms[l];
            if (!usable(pl))
                continue;
            const double* a = at[std::size_t(j)].data();
            const double* b = at[std::size_t(l)].data();
            const double dd = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
            if (dd > R * R)
                continue;
            const double d = std::sqrt(dd);
            // The search does not stop at the first match, so a pair that fits two enabled entries
            // is drawn for both.
            for (int i = 0; i < n; ++i) {
                const TBondData* bond = GetBond(bonds, i);
                if (!bond->enabled || !bond->Joins(pj.atom.atomicNumber, pl.atom.atomicNumber))
                    continue;
                // Wire compares squared distances, so its 1 % is about 0.5 % in length, close to
                // the margin used for sticks.
                const bool within =
                    wire ? (float(dd) >= 0.99f * bond->minDistance * bond->minDistance &&
                            float(dd) <= 1.01f * bond->maxDistance * bond->maxDistance)
                         : (d >= 0.995 * bond->minDistance && d <= 1.005 * bond->maxDistance);
                if (!within)
                    continue;
                const double radius = wire ? 0.05 : bond->width * atomRadiusFactor;
                // Equal elements share one colour, so a single cylinder is enough.
                if (pj.atom.atomicNumber == pl.atom.atomicNumber) {
                    GLAtomColour(pj.atom, 1.0f);
                    GLCylinder(a, b, radius, 10);
                    continue;
                }
                // Each half in the colour of its atom, the joint between the two sphere surfaces.
                const double u[3] = {(b[0] - a[0]) / d, (b[1] - a[1]) / d, (b[2] - a[2]) / d};
                const double ra = atomRadiusFactor * pj.atom.radius, rb = atomRadiusFactor * pl.atom.radius;
                // The joint is midway between the sphere surfaces, not the centres. Atoms 2.0
                // apart with drawn radii 0.6 and 0.4 have surfaces at 0.6 and 1.6, so the colour
                // changes at 1.1.
                const double m[3] = {0.5 * ((a[0] + ra * u[0]) + (b[0] - rb * u[0])),
                                     0.5 * ((a[1] + ra * u[1]) + (b[1] - rb * u[1])),
                                     0.5 * ((a[2] + ra * u[2]) + (b[2] - rb * u[2]))};
                GLAtomColour(pj.atom, 1.0f);
                GLCylinder(a, m, radius, 10);
                GLAtomColour(pl.atom, 1.0f);
                GLCylinder(m, b, radius, 10);
            }
        }
    }
}

void TCrystal::DrawOutlineGL()
{
    const double na = cellsA, nb = cellsB, nc = cellsC;
    // Edges of the whole block in cell units, so a block of several cells gets one box around it
    // and no inner lines.
    const double E[12][2][3] = {
        {{0, 0, 0}, {na, 0, 0}},     {{0, 0, 0}, {0, nb, 0}},     {{0, nb, 0}, {na, nb, 0}},
        {{na, 0, 0}, {na, nb, 0}},   {{0, 0, 0}, {0, 0, nc}},     {{na, 0, 0}, {na, 0, nc}},
        {{na, nb, 0}, {na, nb, nc}}, {{0, nb, 0}, {0, nb, nc}},   {{0, 0, nc}, {na, 0, nc}},
        {{0, 0, nc}, {0, nb, nc}},   {{0, nb, nc}, {na, nb, nc}}, {{na, 0, nc}, {na, nb, nc}},
    };
    glColor3f(0, 1, 1);
    for (const auto& e : E) {
        double a[4] = {e[0][0], e[0][1], e[0][2], 0}, b[4] = {e[1][0], e[1][1], e[1][2], 0};
        FractionalToView(a);
        FractionalToView(b);
        GLCylinder(a, b, 0.025, 10);
    }
}

void TCrystal::DrawAxisMarkerGL()
{
    glColor3f(1, 1, 0);
    double o[4] = {0, 0, 0, 0};
    FractionalToView(o);
    for (int axis = 0; axis < 3; ++axis) {
        double t[4] = {0, 0, 0, 0};
        // The rod covers 0.3 of the cell edge, so its length follows the axis: 1.5 angstrom for an
        // edge of 5.
        t[axis] = 0.3;
        FractionalToView(t);
        GLCylinder(o, t, 0.1, 10);
    }
}

void TCrystal::DrawSectionPlaneGL()
{
    // The local array holds 12 corners, so further ones are ignored; fewer than three make no
    // surface.
    const int n = std::min<int>(planeVertexCount, 12);
    if (n < 3)
        return;
    double v[12][4];
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k)
            v[i][k] = planeVertices[i][k];
        v[i][3] = 0.0;
        FractionalToView(v[i]);
    }
    const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
    const double e2[3] = {v[2][0] - v[1][0], v[2][1] - v[1][1], v[2][2] - v[1][2]};
    // The cross product of the first two edges gives the normal. If the first three corners lie on
    // one line it is zero, and the plane is not drawn.
    double nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (!(len > 0.0))
        return;
    // The normal is turned towards positive view z for the lighting. The corners are then sent in
    // reverse order too, so that the winding still agrees with the normal.
    const bool reverse = nrm[2] < 0.0;
    for (double& c : nrm)
        c = (reverse ? -c : c) / len;
    glEnable(GL_BLEND);
    // Mixes the plane with what is already in the picture: at an opacity of 0.3, the plane gives
    // 0.3 and the earlier colour 0.7. The atoms therefore have to be drawn before it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(planeColor.red, planeColor.green, planeColor.blue, planeOpacity);
    glBegin(GL_POLYGON);
    glNormal3d(nrm[0], nrm[1], nrm[2]);
    for (int i = 0; i < n; ++i) {
        const double* p = v[reverse ? n - 1 - i : i];
        glVertex3d(p[0], p[1], p[2]);
    }
    glEnd();
    glDisable(GL_BLEND);
}
