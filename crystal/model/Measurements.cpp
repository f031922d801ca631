/*
 * Measures the distance between two atoms, or the angle at the second of three, and paints marks
 * and a label over a picture. Each measurement owns copies of its atoms, and flags record which
 * have been set. Real and projected values come from view-frame coordinates, the projected ones by
 * leaving out z, while screen positions are worked out anew at each drawing. Atoms arrive in order
 * through the constructor or the setters, and drawing shows as much as has been set.
 */
#include "crystal/model/Measurements.h"
#include "core/numerics/MathConstants.h"

#include <QFont>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystalObject.h"

namespace {

const QColor kMarkColor(255, 0, 0);

void Cross(QPainter* p, const FPoint3D& at)
{
    p->setPen(QPen(kMarkColor, 2));
    const QPointF c(at.x, at.y);
    p->drawLine(c - QPointF(4, 0), c + QPointF(4, 0));
    p->drawLine(c - QPointF(0, 4), c + QPointF(0, 4));
}

void Line(QPainter* p, const FPoint3D& a, const FPoint3D& b, int width)
{
    p->setPen(QPen(kMarkColor, width));
    p->drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

// Leaves its font and pen on the painter; the save and restore in the Draw methods undo them. The
// position is the left end of the text's baseline.
void Label(QPainter* p, double x, double y, const char* text, const TRGBAColor& c)
{
    QFont font = p->font();
    font.setPointSize(16);
    font.setBold(true);
    p->setFont(font);
    p->setPen(QColor::fromRgbF(std::min(c.red, 1.0f), c.green, c.blue, 1.0f));
    p->drawText(QPointF(x, y), QString::fromLatin1(text));
}

// Assigns into the atom that slot already holds, so slot must not be empty. The constructors
// therefore create their atoms up front, even those that may stay unset.
void CopyInto(std::unique_ptr<TProjectedAtom>& slot, const TProjectedAtom& atom)
{
    *slot = atom; // the copy carries no polyhedron
}

} // namespace

float AngleBetweenDegrees(const float u[3], const float v[3])
{
    const float nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negation so that NaN lengths give 0 as well as zero ones. A zero length arises
    // in projection when two atoms lie exactly behind each other.
    if (!(nu > 0.0f) || !(nv > 0.0f))
        return 0.0f;
    // For (1, 0, 0) and (1, 1, 0) this is 1 / 1.414 = 0.707, an angle of 45 degrees.
    float c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (nu * nv);
    c = std::fmax(-1.0f, std::fmin(1.0f, c)); // rounding can leave |c| just above 1
    return static_cast<float>(std::acos(c) * 180.0 / kPi);
}

// ---- angle ----

TAngleMeasurement::TAngleMeasurement(TCrystalObject* owner, const TProjectedAtom* a,
                                     const TProjectedAtom* b, const TProjectedAtom* c)
    : first(std::make_unique<TProjectedAtom>()),
      second(std::make_unique<TProjectedAtom>()),
      third(std::make_unique<TProjectedAtom>()),
      crystal(owner)
{
    fKind = kKind;
    // The first null atom ends the setup and later ones are ignored, so the flags can only be set
    // in order here. The angles are computed only when all three atoms are given.
    if (!a)
        return;
    CopyInto(first, *a);
    firstSet = true;
    if (!b)
        return;
    CopyInto(second, *b);
    secondSet = true;
    if (!c)
        return;
    CopyInto(third, *c);
    thirdSet = true;
    ComputeAngles();
}

// Defined here, where TProjectedAtom is a complete type, as the unique_ptr members need in order
// to delete it.
TAngleMeasurement::~TAngleMeasurement() = default;

// Computes no angle itself, so the second atom has to be set before the third, whose setter does.
void TAngleMeasurement::SetSecondAtom(const TProjectedAtom* atom)
{
    if (!atom)
        return;
    CopyInto(second, *atom);
    secondSet = true;
}

void TAngleMeasurement::SetThirdAtom(const TProjectedAtom* atom)
{
    if (!atom)
        return;
    CopyInto(third, *atom);
    thirdSet = true;
    if (firstSet && secondSet)
        ComputeAngles();
}

void TAngleMeasurement::ComputeAngles()
{
    // Both vectors start at the second atom, the vertex. With it at the origin and the others at
    // (1, 0, 1) and (0, 1, 1), the real angle is 60 degrees; with z cleared it is 90.
    float u[3] = {float(first->viewX - second->viewX), float(first->viewY - second->viewY),
                  float(first->viewZ - second->viewZ)};
    float v[3] = {float(third->viewX - second->viewX), float(third->viewY - second->viewY),
                  float(third->viewZ - second->viewZ)};
    realAngle = AngleBetweenDegrees(u, v);
    u[2] = v[2] = 0.0f;
    projectedAngle = AngleBetweenDegrees(u, v);
}

FPoint3D TAngleMeasurement::ScreenPointOf(const TProjectedAtom& atom)
{
    if (crystal) {
        // The crystal converts v in place, so the fractional coordinates put in come back as
        // screen ones.
        double v[4] = {atom.atom.x, atom.atom.y, atom.atom.z, 0.0};
        crystal->FractionalToScreen(v);
        return {v[0], v[1], v[2]};
    }
    return ObjectToScreen(FPoint3D{atom.atom.x, atom.atom.y, atom.atom.z});
}

void TAngleMeasurement::Draw(QPainter* painter)
{
    if (!painter || !firstSet)
        return;
    painter->save();
    const FPoint3D p1 = ScreenPointOf(*first);
    Cross(painter, p1);
    if (secondSet) {
        const FPoint3D p2 = ScreenPointOf(*second);
        Cross(painter, p2);
        const int width = crystal ? 2 : 3;
        Line(painter, p1, p2, width);
        if (thirdSet) {
            const FPoint3D p3 = ScreenPointOf(*third);
            Cross(painter, p3);
            Line(painter, p2, p3, width);
            // The projected angle is taken in the view frame, as for the distance.
            float u[3] = {float(first->viewX - second->viewX), float(first->viewY - second->viewY), 0.0f};
            float v[3] = {float(third->viewX - second->viewX), float(third->viewY - second->viewY), 0.0f};
            projectedAngle = AngleBetweenDegrees(u, v);
            char text[96];
            std::snprintf(text, sizeof text, "%.2fdeg (Proj: %.2fdeg)", realAngle, projectedAngle);
            Label(painter, (2 * p1.x + p2.x + p3.x) / 4, (2 * p1.y + p2.y + p3.y) / 4, text, textColor);
        }
    }
    painter->restore();
}

// ---- distance ----

TLineMeasurement::TLineMeasurement(TCrystalObject* owner, const TProjectedAtom* a, const TProjectedAtom* b)
    : first(std::make_unique<TProjectedAtom>()), second(std::make_unique<TProjectedAtom>()), crystal(owner)
{
    fKind = kKind;
    if (!a)
        return;
    CopyInto(first, *a);
    firstSet = true;
    if (!b)
        return;
    CopyInto(second, *b);
    secondSet = true;
    // Differences of 3, 4 and 12 give a real distance of 13 and a projected one of 5.
    const double dx = b->viewX - a->viewX, dy = b->viewY - a->viewY, dz = b->viewZ - a->viewZ;
    realDistance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    projectedDistance = static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

TLineMeasurement::~TLineMeasurement() = default;

void TLineMeasurement::SetSecondAtom(const TProjectedAtom* atom)
{
    if (!atom)
        return;
    CopyInto(second, *atom);
    secondSet = true;
    // Measured from the stored first atom, so the constructor must have been given one. A repeated
    // call replaces the second atom and both distances.
    const float dx = float(second->viewX - first->viewX), dy = float(second->viewY - first->viewY);
    const float dz = float(second->viewZ - first->viewZ);
    realDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    projectedDistance = std::sqrt(dx * dx + dy * dy);
}

FPoint3D TLineMeasurement::ScreenPointOf(const TProjectedAtom& atom)
{
    if (crystal) {
        // Atoms of an 'xsec' object go through ModelToScreen; the coordinates of the others are
        // treated as fractional.
        if (crystal->GetType() == 'xsec')
            return crystal->ModelToScreen({atom.atom.x, atom.atom.y, atom.atom.z});
        double v[4] = {atom.atom.x, atom.atom.y, atom.atom.z, 0.0};
        crystal->FractionalToScreen(v);
        return {v[0], v[1], v[2]};
    }
    return ObjectToScreen(FPoint3D{atom.atom.x, atom.atom.y, atom.atom.z});
}

FPoint3D TLineMeasurement::ViewPointOf(const TProjectedAtom& atom)
{
    if (crystal) {
        double v[4] = {atom.atom.x, atom.atom.y, atom.atom.z, 0.0};
        crystal->FractionalToView(v);
        return {v[0], v[1], v[2]};
    }
    return {atom.atom.x, atom.atom.y, atom.atom.z};
}

void TLineMeasurement::Draw(QPainter* painter)
{
    if (!painter || !firstSet)
        return;
    painter->save();
    const FPoint3D p1 = ScreenPointOf(*first);
    const FPoint3D q1 = ViewPointOf(*first);
    Cross(painter, p1);
    if (secondSet) {
        const FPoint3D p2 = ScreenPointOf(*second);
        const FPoint3D q2 = ViewPointOf(*second);
        Cross(painter, p2);
        Line(painter, p1, p2, 2);
        // Taken again at each drawing because the projection changes with the view. Turning the
        // crystal leaves the real distance alone, so that one keeps its stored value.
        projectedDistance = static_cast<float>(std::hypot(q1.x - q2.x, q1.y - q2.y));
        char text[96];
        std::snprintf(text, sizeof text, "%.3fA (Proj: %.3fA)", realDistance, projectedDistance);
        Label(painter, (p1.x + p2.x) / 2, (p1.y + p2.y) / 2, text, textColor);
    }
    painter->restore();
}
