/*
 * Keeps a coordination polyhedron as ligand offsets from its centre atom, turns them into
 * triangles once, and places those triangles anew at each drawing. Draw and DrawGL follow the same
 * path: BuildFaces if it has not run, ComputeFaceNormals for their own frame, then painting of the
 * faces marked as facing. Normal, foot and facing are stored in the faces themselves, so values
 * left by one view do not fit the other. DrawIcon goes its own way with fixed flat triangles and
 * needs the vertex count but no faces. Atoms reach copying and deletion through the installed
 * hooks.
 */
#include "crystal/model/TCoordinationShape.h"

#include <QPainter>
#include <QPainterPath>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DrawingHelpers.h"
#include "core/PlaneGeometry.h"
#include "crystal/model/CrystalGL.h"
#include "crystal/model/TCrystal.h"

namespace {

FPoint3D ShapeCorner(const TVertex& v) { return {v.x, v.y, v.z}; }

// Length from x, y and z only; the fourth component is ignored.
double ShapeNorm(const double v[4]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The index (in list) of the candidate with the greatest cosine to ref; of equal
// values the later one wins.
std::size_t MostAligned(const std::vector<const double*>& list, const double* ref)
{
    std::size_t best = 0;
    // Lies below every cosine, so the first candidate is taken even at -1. A zero-length vector
    // also scores -1, as if it pointed the opposite way, which avoids a division by zero.
    float bestCos = -2.0f;
    const double lr = ShapeNorm(ref);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double* v = list[i];
        const double lv = ShapeNorm(v);
        const float c = lv > 0.0 && lr > 0.0 ? float((ref[0] * v[0] + ref[1] * v[1] + ref[2] * v[2]) / (lv * lr)) : -1.0f;
        if (c >= bestCos) {
            bestCos = c;
            best = i;
        }
    }
    return best;
}

// TAtom.h only declares the shape class, so deleting and copying must happen here, where the full
// type is known.
void DestroyShape(TCoordinationShape* shape) { delete shape; }
TCoordinationShape* CopyShape(const TCoordinationShape* shape) { return new TCoordinationShape(*shape); }

} // namespace

void InstallCoordinationShapeHooks() { SetCoordinationShapeHooks(&DestroyShape, &CopyShape); }

TCoordinationShape::TCoordinationShape(TCrystal* owner) : crystal(owner) {}

// The crystal pointer is shared, but each face is cloned, because ComputeFaceNormals writes its
// results into the faces and two shapes must not overwrite each other's.
TCoordinationShape::TCoordinationShape(const TCoordinationShape& source)
    : TObject(), vertices(source.vertices), crystal(source.crystal), centralAtomicNumber(source.centralAtomicNumber),
      ligandAtomicNumber(source.ligandAtomicNumber), color(source.color), opacity(source.opacity), shown(source.shown)
{
    std::memcpy(label, source.label, sizeof label);
    if (!source.faces.empty()) {
        for (const auto& f : source.faces)
            faces.push_back(std::make_unique<TPlane>(*f));
        built = true;
    } else {
        BuildFaces();
    }
}

TCoordinationShape::~TCoordinationShape() = default;

void TCoordinationShape::SetPosition(float x, float y, float z)
{
    position.x = x;
    position.y = y;
    position.z = z;
}

void TCoordinationShape::SetCentralAtom(std::int16_t atomicNumber, const char* text)
{
    centralAtomicNumber = atomicNumber;
    if (text) {
        std::strncpy(label, text, sizeof label - 1);
        // strncpy writes no NUL when the text fills all 7 places, so the last byte is set by hand:
        // "Cu123456" is kept as "Cu12345".
        label[sizeof label - 1] = '\0';
    }
}

// Takes over the look only; vertices, faces, elements, label and position stay as they are.
void TCoordinationShape::CopyStyle(const TCoordinationShape& source)
{
    color = source.color;
    opacity = source.opacity;
    shown = source.shown;
}

// Faces hold the corner offsets without the position, so moving the shape needs no rebuild. All
// vertices must be added before the first call, as faces that exist are not made again.
void TCoordinationShape::BuildFaces()
{
    if (!faces.empty())
        return;
    // Set before the vertex count is looked at, so a shape that gets no faces is not tried again
    // at each drawing.
    built = true;
    auto face = [this](int a, int b, int c) {
        auto p = std::make_unique<TPlane>();
        for (int i : {a, b, c})
            p->AddCorner(ShapeCorner(vertices[std::size_t(i)]));
        faces.push_back(std::move(p));
    };
    if (vertices.size() == 4) {
        face(0, 1, 2);
        face(0, 2, 3);
        face(0, 3, 1);
        face(1, 2, 3);
        return;
    }
    if (vertices.size() != 6)
        return;
    // Lengths and angles are compared in Cartesian space, since fractional offsets mislead when
    // the cell edges differ: in a 4 x 4 x 8 A cell, 0.25 is 1 A along a but 2 A along c.
    double cart[6][4];
    float d[6];
    float maxD = 0.0f, minD = 100000.0f;
    int maxAt = 0, minAt = 0;
    for (int i = 0; i < 6; ++i) {
        const TVertex& v = vertices[std::size_t(i)];
        cart[i][0] = v.x;
        cart[i][1] = v.y;
        cart[i][2] = v.z;
        cart[i][3] = v.w;
        if (crystal)
            crystal->FractionalToCartesian(cart[i]);
        d[i] = float(ShapeNorm(cart[i]));
        if (d[i] > maxD) {
            maxD = d[i];
            maxAt = i;
        }
        if (d[i] < minD) {
            minD = d[i];
            minAt = i;
        }
    }
    // A compressed octahedron turns about its two short bonds, any other about its first longest.
    const int atMin = int(std::count(d, d + 6, minD));
    // Lengths 2.0, 2.0 and four of 2.4 give two shortest bonds, so the first short one is the
    // apex. Four of 2.0 and two of 2.4 give the first long one. When all are equal, maxAt is the
    // first vertex.
    const int apex = (minD != maxD && atMin == 2) ? minAt : maxAt;
    int B[6];
    B[0] = apex;
    std::vector<int> work;
    for (int i = 0; i < 6; ++i)
        if (i != apex)
            work.push_back(i);
    // Takes the vertices by falling cosine to the apex, so the one most nearly opposite ends up in
    // B[5] and the ring in B[1] to B[4], not yet in order around the apex.
    for (int n = 1; n <= 5; ++n) {
        std::vector<const double*> list;
        for (int i : work)
            list.push_back(cart[i]);
        const std::size_t k = MostAligned(list, cart[apex]);
        B[n] = work[k];
        work.erase(work.begin() + std::ptrdiff_t(k));
    }
    // Order the ring so that each next vertex is beside the previous one.
    std::vector<int> ring{B[2], B[3], B[4]};
    // With vertices +x, -x, +y, -y, +z, -z of equal length, the apex is +x and B[1] is -z. Ties go
    // to the later entry, so +y follows, then +z, then -y, and each is a neighbour of the one
    // before.
    int ref = B[1];
    for (int n = 2; n <= 4; ++n) {
        std::vector<const double*> list;
        for (int i : ring)
            list.push_back(cart[i]);
        const std::size_t k = MostAligned(list, cart[ref]);
        B[n] = ring[k];
        ref = ring[k];
        ring.erase(ring.begin() + std::ptrdiff_t(k));
    }
    const int A = B[0], O = B[5];
    // r % 4 + 1 is the next ring place and wraps from 4 to 1, so the four triangles close around
    // the apex.
    for (int r = 1; r <= 4; ++r)
        face(A, B[r], B[r % 4 + 1]);
    for (int r = 1; r <= 4; ++r)
        face(O, B[r], B[r % 4 + 1]);
}

// The position is added while still fractional, because the crystal converts whole positions, not
// offsets.
FPoint3D TCoordinationShape::ToScreen(const FPoint3D& c) const
{
    FPoint3D p{c.x + position.x, c.y + position.y, c.z + position.z};
    return crystal ? crystal->FractionalToScreenPoint(p) : p;
}

FPoint3D TCoordinationShape::ToView(const FPoint3D& c) const
{
    FPoint3D p{c.x + position.x, c.y + position.y, c.z + position.z};
    return crystal ? crystal->FractionalToViewPoint(p) : p;
}

void TCoordinationShape::ComputeFaceNormals(bool toView)
{
    FPoint3D centroid;
    for (const TVertex& v : vertices)
        centroid += toView ? ToView(ShapeCorner(v)) : ToScreen(ShapeCorner(v));
    const double n = double(vertices.size());
    centroid = {centroid.x / n, centroid.y / n, centroid.z / n};
    for (auto& f : faces) {
        if (!f || f->corners.size() < 3)
            continue;
        FPoint3D p[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = toView ? ToView(f->corners[std::size_t(i)]) : ToScreen(f->corners[std::size_t(i)]);
            // Moves the polyhedron's middle to the origin, so the stored foot is relative to the
            // centroid and is no screen or view position.
            p[i] -= centroid;
        }
        TPlaneEquation plane;
        PlaneFromThreePoints3D(plane, p[0], p[1], p[2]);
        f->normal = {plane.normal.x, plane.normal.y, plane.normal.z, 0.0};
        f->foot = plane.foot;
        // Needed for the screen test below: NaN < 0.0 is false, so its negation alone would count
        // a broken normal as facing.
        f->normalValid = std::isfinite(plane.normal.z);
        // Depth grows toward the viewer in both frames (nearer atoms are painted
        // last); a face seen edge on still counts on the screen.
        f->facing = f->normalValid && (toView ? plane.normal.z > 0.001 : !(plane.normal.z < 0.0));
    }
}

void TCoordinationShape::Draw(QPainter* painter)
{
    if (!painter || vertices.empty())
        return;
    const QBrush saved = painter->brush();
    if (!built)
        BuildFaces();
    // Repeated at each drawing, since the crystal may have turned or DrawGL may have left
    // view-frame values in the faces.
    ComputeFaceNormals(false);
    const bool shaded = crystal != nullptr;
    const double L[3] = {-1.3 / 4.3, 0.7 / 4.3, 4.0 / 4.3};
    const double lightNorm = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    for (const auto& f : faces) {
        if (!f || !f->facing)
            continue;
        QPointF points[8];
        const int n = int(std::min<std::size_t>(f->corners.size(), 8));
        for (int i = 0; i < n; ++i) {
            const FPoint3D s = ToScreen(f->corners[std::size_t(i)]);
            points[i] = QPointF(s.x, s.y);
        }
        // Brightness is 0.6 across the light and 1.0 straight along it. A unit normal (0, 0, 1)
        // gives 0.6 + 0.4 * 0.938, about 0.975. Without a crystal the colour stays unshaded.
        float k = 1.0f;
        if (shaded)
            k = float(0.6 + 0.4 * (f->normal.x * L[0] + f->normal.y * L[1] + f->normal.z * L[2]) / lightNorm);
        QColor c;
        c.setRgbF(std::clamp(color.red * k, 0.0f, 1.0f), std::clamp(color.green * k, 0.0f, 1.0f),
                  std::clamp(color.blue * k, 0.0f, 1.0f), std::clamp(opacity, 0.0f, 1.0f));
        // One filled and outlined polygon: half the work of a path filled and then stroked.
        painter->setBrush(c);
        painter->drawPolygon(points, n);
    }
    painter->setBrush(saved);
}

void TCoordinationShape::DrawGL(QWidget*)
{
    if (vertices.empty())
        return;
    if (!built)
        BuildFaces();
    ComputeFaceNormals(true);
    for (const auto& f : faces) {
        if (!f || !f->facing)
            continue;
        std::vector<FPoint3D> pts;
        for (const FPoint3D& c : f->corners)
            pts.push_back(ToView(c));
        // Set again for each face, because the rods of the previous face leave the current colour
        // black.
        glColor4f(color.red, color.green, color.blue, opacity);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBegin(GL_POLYGON);
        glNormal3f(float(f->normal.x), float(f->normal.y), float(f->normal.z));
        for (const FPoint3D& p : pts)
            glVertex3f(float(p.x), float(p.y), float(p.z));
        glEnd();
        // Seen from behind too.
        glBegin(GL_POLYGON);
        // The reversed corner order turns the winding round; the normal set above is still current
        // and serves this polygon too.
        for (auto it = pts.rbegin(); it != pts.rend(); ++it)
            glVertex3f(float(it->x), float(it->y), float(it->z));
        glEnd();
        // The rods are drawn opaque, so blending ends before them.
        glDisable(GL_BLEND);
        // Thin black rods along the face's edges but its closing one, which the
        // neighbouring face draws.
        glColor4f(0, 0, 0, 1);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const double a[3] = {pts[i - 1].x, pts[i - 1].y, pts[i - 1].z};
            const double b[3] = {pts[i].x, pts[i].y, pts[i].z};
            GLCylinder(a, b, 0.01, 10);
        }
    }
}

void TCoordinationShape::DrawIcon(QPainter* painter, const QRect& r)
{
    if (!painter || vertices.empty())
        return;
    const QBrush saved = painter->brush();
    const float W = float(r.width()), H = float(r.height());
    const float s = W * 0.6f;
    QColor face;
    face.setRgbF(color.red, color.green, color.blue, std::clamp(opacity, 0.0f, 1.0f));
    QColor atomColour(Qt::gray);
    // The table starts at atomic number 1, hence the - 1; elements outside it keep the grey.
    if (centralAtomicNumber >= 1 && centralAtomicNumber <= kElementTableCount)
        RGB16ToQColor(&ElementColorTable[centralAtomicNumber - 1], &atomColour);
    QRect atom(int(W / 2 - 20) + r.left(), int(H / 2 - 20) + r.top(), 40, 40);
    auto paintAtom = [&] {
        painter->setPen(atomColour);
        PaintShadedSphere(painter, &atom, atomColour);
        painter->setPen(Qt::black);
    };
    auto triangle = [&](const float p[6], float yShift) {
        QPainterPath path;
        for (int i = 0; i < 3; ++i) {
            // Both axes scale by the width, so the figure keeps its proportions in a rectangle of
            // any height. At width 100, x = -0.45 lands 27 pixels left of the middle.
            const QPointF q(r.left() + p[2 * i] * s + W / 2, r.top() + (p[2 * i + 1] + yShift) * s + H / 2);
            if (i == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        path.closeSubpath();
        painter->fillPath(path, QBrush(face));
        painter->drawPath(path);
    };
    if (vertices.size() == 4) {
        const float t[4][6] = {{-0.45f, 0.05f, 0.45f, -0.05f, 0, -0.75f},
                               {-0.45f, 0.05f, 0.45f, -0.05f, 0, 0.25f},
                               {-0.45f, 0.05f, 0, 0.25f, 0, -0.75f},
                               {0, 0.25f, 0.45f, -0.05f, 0, -0.75f}};
        // Order gives the depth here: two rear triangles, then the atom moved down by 16 pixels,
        // then two front ones blended over it.
        for (int i = 0; i < 4; ++i) {
            if (i == 2) {
                atom.translate(0, 16);
                paintAtom();
            }
            triangle(t[i], 0.2f);
        }
    } else if (vertices.size() == 6) {
        const float t[8][6] = {{-0.5f, 0, -0.05f, -0.15f, 0, -0.65f}, {-0.5f, 0, -0.05f, -0.15f, 0, 0.65f},
                               {0.5f, 0, -0.05f, -0.15f, 0, -0.65f},  {0.5f, 0, -0.05f, -0.15f, 0, 0.65f},
                               {-0.5f, 0, 0.05f, 0.15f, 0, -0.65f},   {-0.5f, 0, 0.05f, 0.15f, 0, 0.65f},
                               {0.5f, 0, 0.05f, 0.15f, 0, -0.65f},    {0.5f, 0, 0.05f, 0.15f, 0, 0.65f}};
        for (int i = 0; i < 8; ++i) {
            // The first four triangles lie behind the atom and the last four in front, so it has
            // to be painted between them.
            if (i == 4) {
                atom.translate(0, -2);
                paintAtom();
            }
            triangle(t[i], 0.0f);
        }
    }
    painter->setBrush(saved);
}
