// Painting of the drawn atoms and bonds for every crystal class. The drawn
// atoms are kept in depth order, so painting them in array order puts nearer
// atoms over farther ones; a bond is painted with the later of its two atoms,
// just before that atom's disc.
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <unordered_map>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DrawingHelpers.h"
#include "core/Rounding.h"
#include "crystal/model/BondList.h"
#include "crystal/model/CrystalBonds.h"
#include "crystal/model/TCoordinationShape.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TCrystalObject.h"

namespace crystal_object_drawing {

// Multiplied by atomRadiusFactor and scale to give pixels: 0.25 * 0.5 * 20 = 2.5.
constexpr float kBondHalfWidthFactor = 0.25f;
// Bond ends stop at 95 % of the drawn radius, a little inside the rim, so that no gap shows
// between bond and disc.
constexpr float kBondClipFactor = 0.95f;
// Must stay above the 1.005 tolerance used in DrawBonds, or the quick distance test there would
// drop pairs that a bond rule accepts.
constexpr float kBondCutoffFactor = 1.025f;
// Atoms in this state get no disc and no label, though they may still show a polyhedron.
constexpr int kHiddenState = 5;
const FPoint3D kLight{-1.3f, 0.7f, 4.0f};

QColor AtomColor(const TAtom& atom)
{
    // The channels are passed as 16-bit values, so full intensity is 65535.
    return QColor::fromRgba64(atom.color.red, atom.color.green, atom.color.blue);
}

QRect AtomRect(const TProjectedAtom& p)
{
    const int r = p.screenRadius;
    // The centre is cut to whole pixels before the radius comes off: x 100.7 with radius 12 gives
    // a left edge of 88 and a width of 24.
    return QRect(int(p.screenX) - r, int(p.screenY) - r, 2 * r, 2 * r);
}

// The default width 0 is a cosmetic pen, one pixel wide under whatever transform is set. Saving
// and restoring leaves the caller's pen and brush untouched.
void Outline(QPainter* painter, const QRect& r, const QColor& color, float width = 0.0f)
{
    painter->save();
    QPen pen(color);
    pen.setWidthF(width);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(r);
    painter->restore();
}

void Fill(QPainter* painter, const QRect& r, const QColor& color)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(r);
    painter->restore();
}

// A shaded sphere of one colour and size looks the same wherever it is drawn:
// raster paints copy a picture made once instead of filling a gradient per atom.
const QImage& SphereSprite(const QColor& color, int diameter)
{
    // One cache serves all crystals. The returned reference holds until the map is cleared by a
    // later call, so a caller should draw from it at once.
    static std::unordered_map<quint64, QImage> sprites;
    // The 32 colour bits sit above 20 bits of diameter, so the two cannot overlap. Colours that
    // agree in 8 bits per channel share one picture.
    const quint64 key = (quint64(color.rgba()) << 20) | quint64(diameter & 0xfffff);
    auto it = sprites.find(key);
    if (it != sprites.end())
        return it->second;
    // Bounds the memory: once 4097 pictures are held, the next new one empties the map first.
    // Later calls rebuild whatever they need.
    if (sprites.size() > 4096)
        sprites.clear();
    // One pixel larger than the diameter, which leaves room for the antialiased rim on the right
    // and bottom.
    QImage sprite(diameter + 1, diameter + 1, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is moved into the map; a painter must
        // not outlive the device it paints on.
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r(0, 0, diameter, diameter);
        PaintShadedSphere(&p, &r, color, &kLight);
    }
    return sprites.emplace(key, std::move(sprite)).first->second;
}

void PaintSphereOrDisc(QPainter* painter, bool shaded, const QRect& r, const QColor& color)
{
    if (!shaded) {
        Fill(painter, r, color);
        return;
    }
    const bool raster = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
    // A picture has fixed pixels, so it fits only an untransformed raster painter. The 256-pixel
    // limit keeps large spheres out of the cache; those, like vector output, are painted directly.
    if (raster && r.width() > 0 && r.width() <= 256 && painter->transform().isIdentity())
        painter->drawImage(r.topLeft(), SphereSprite(color, r.width()));
    else
        PaintShadedSphere(painter, &r, color, &kLight);
}

} // namespace crystal_object_drawing

using namespace crystal_object_drawing;

// Prepares bonds, drawing size and copy lists, then paints in array order. DrawOneAtom relies on
// that order, because bonds are sought only among atoms with a lower index.
void TCrystalObject::DrawAtoms(QPainter* painter)
{
    if (!painter || projectedAtomCount <= 0 || !projectedAtoms)
        return;
    const bool wireframe = modelStyle == 1;
    // Must come before haveBonds is read below, since it may fill the list.
    if (showBonds || wireframe)
        ComputeBonds();
    // The clamp comes before the narrowing to short: a height of 40000 becomes 32767 instead of
    // wrapping to a negative number.
    drawingHeight = static_cast<short>(std::clamp(drawingRect.height(), 0, 32767));
    drawingWidth = static_cast<short>(std::clamp(drawingRect.width(), 0, 32767));
    const bool haveBonds = bonds && CountBonds(bonds) > 0;
    ListDrawnCopies();
    for (int j = 0; j < projectedAtomCount; ++j)
        DrawOneAtom(painter, j, haveBonds);
    painter->setPen(Qt::black);
}

void TCrystalObject::DrawOneAtom(QPainter* painter, int j, bool haveBonds)
{
    const bool wireframe = modelStyle == 1;
    TProjectedAtom& p = projectedAtoms[j];
    // Everything below reads the unit-cell atom through this index, so a record without a valid
    // one is left out.
    if (p.index < 0 || p.index >= atomCount)
        return;
    // A hidden atom goes on when polyhedra are shown, as its polyhedron is still painted. The
    // negated comparison also rejects an occupancy that is not a number.
    if ((atoms[p.index].state == kHiddenState && !showPolyhedra) || !(p.atom.occupancy > 0.0))
        return;
    if (showBonds || wireframe) {
        // The bonds come before the atom's own disc, so the disc covers their near ends.
        if (haveBonds)
            DrawBonds(painter, p.atom.atomicNumber, j);
        // Wireframe shows bonds and polyhedra only.
        if (!wireframe)
            DrawAtomShaded(painter, p);
        else if (showPolyhedra)
            DrawAtomPolyhedron(painter, p);
    } else {
        if (showNeighbourBonds)
            DrawNeighbourBonds(painter, j);
        DrawAtomShaded(painter, p);
    }
}

// Builds one chain of drawn indices per unit-cell atom. Drawn atoms with indices 0, 1, 0, 0 give
// first[0] = 0, next[0] = 2, next[2] = 3 and next[3] = -1. Rebuilt for every paint, because
// sorting or replacing the drawn atoms makes the chains wrong.
void TCrystalObject::ListDrawnCopies()
{
    firstDrawnCopy.clear();
    nextDrawnCopy.clear();
    if (!showNeighbourBonds || showBonds || modelStyle == 1 || !projectedAtoms || atomCount <= 0)
        return;
    firstDrawnCopy.assign(std::size_t(atomCount), -1);
    nextDrawnCopy.assign(std::size_t(projectedAtomCount), -1);
    // Remembers the tail of each chain, so one pass is enough and the indices ascend.
    std::vector<std::int32_t> last(std::size_t(atomCount), -1);
    for (int k = 0; k < projectedAtomCount; ++k) {
        const int i = projectedAtoms[k].index;
        if (i < 0 || i >= atomCount)
            continue;
        if (last[std::size_t(i)] < 0)
            firstDrawnCopy[std::size_t(i)] = k;
        else
            nextDrawnCopy[std::size_t(last[std::size_t(i)])] = k;
        last[std::size_t(i)] = k;
    }
}

void TCrystalObject::DrawNeighbourBonds(QPainter* painter, int j)
{
    // The lists are empty unless ListDrawnCopies ran for this mode; a size mismatch means they do
    // not describe the present atoms.
    if (int(firstDrawnCopy.size()) != atomCount || int(nextDrawnCopy.size()) != projectedAtomCount)
        return;
    const TProjectedAtom& A = projectedAtoms[j];
    const TAtom& source = atoms[A.index];
    int partners[TAtom::kNeighbourSlots];
    int count = 0;
    // Slots fill from the front and a negative entry ends them. Repeated partners are taken once:
    // slots 3, 7, 3, -1 give partners 3 and 7, so no bond is painted twice.
    for (int s = 0; s < TAtom::kNeighbourSlots && source.neighbours[s] >= 0; ++s)
        if (source.neighbours[s] < atomCount &&
            std::find(partners, partners + count, source.neighbours[s]) == partners + count)
            partners[count++] = source.neighbours[s];
    if (count == 0)
        return;
    // The table is indexed from atomic number 1; numbers outside it count as radius 0.
    const auto covalent = [](int Z) { return Z >= 1 && Z <= kElementTableCount ? ElementRadiusTable[Z - 1] : 0.0f; };
    const float s = atomRadiusFactor;
    const float width = std::max(1.0f, s * kBondHalfWidthFactor * scale);
    const float rA = covalent(A.atom.atomicNumber);
    const float XA = std::trunc(float(A.screenX)), YA = std::trunc(float(A.screenY));
    const QColor colourA = AtomColor(A.atom);
    const auto line = [&](int x1, int y1, int x2, int y2, const QColor& colour) {
        painter->setPen(QPen(colour, width));
        painter->drawLine(x1, y1, x2, y2);
    };
    // A slot names a unit-cell atom, not which of its drawn copies (other cells,
    // copies on the far faces): only copies at a neighbour's distance are bonded.
    for (int n = 0; n < count; ++n)
        for (int k = firstDrawnCopy[std::size_t(partners[n])]; k >= 0 && k < j; k = nextDrawnCopy[std::size_t(k)]) {
            // The chain ascends, so the loop can stop at j. Copies after j are left to their own
            // turn, when this atom lies before them.
            const TProjectedAtom& B = projectedAtoms[k];
            if (!(B.atom.occupancy > 0.0) || (atoms[B.index].state == kHiddenState && !showPolyhedra))
                continue;
            const float dx = float(A.viewX - B.viewX), dy = float(A.viewY - B.viewY), dz = float(A.viewZ - B.viewZ);
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Skips atoms at the same place, which would divide by zero below, and copies beyond
            // reach. The factor just above 1 lets a distance equal to the reach pass despite
            // rounding.
            if (!(d > 0.0f) || !(d < NeighbourReach(shortestDistance, rA, covalent(B.atom.atomicNumber)) * (1.0 + 1e-6)))
                continue;
            const float XB = std::trunc(float(B.screenX)), YB = std::trunc(float(B.screenY));
            // The drawn radius as a share of the true distance is applied to the projected line,
            // which keeps foreshortened bonds in proportion. Radius 1, factor 0.5 and distance 2
            // give 0.25, so a line from 100 to 140 starts at 110.
            const float fa = s * float(A.atom.radius) / d, fb = s * float(B.atom.radius) / d;
            const int Ax = int(XA + (XB - XA) * fa), Ay = int(YA + (YB - YA) * fa);
            const int Bx = int(XB - (XB - XA) * fb), By = int(YB - (YB - YA) * fb);
            if (A.atom.atomicNumber == B.atom.atomicNumber) {
                line(Ax, Ay, Bx, By, colourA);
                continue;
            }
            // Unlike elements meet at the midpoint, each half in its own atom's colour; like
            // elements need just the single line above.
            const int Mx = RoundToInt((Ax + Bx) * 0.5), My = RoundToInt((Ay + By) * 0.5);
            line(Bx, By, Mx, My, AtomColor(B.atom));
            line(Ax, Ay, Mx, My, colourA);
        }
    painter->setPen(Qt::black);
}

// One shape serves all drawn copies of a unit-cell atom and stays where it was last put, so it
// must be positioned before each drawing.
void TCrystalObject::DrawAtomPolyhedron(QPainter* painter, TProjectedAtom& p)
{
    TCoordinationShape* shape = p.index >= 0 && p.index < atomCount ? atoms[p.index].shape : nullptr;
    if (!shape || !shape->shown)
        return;
    // The unit-cell atom's shape, moved to each drawn copy: built once, never per paint.
    shape->SetPosition(float(p.atom.x), float(p.atom.y), float(p.atom.z));
    shape->Draw(painter);
}

void TCrystalObject::DrawAtomShaded(QPainter* painter, TProjectedAtom& p)
{
    if (!painter || p.atom.occupancy == 0.0 || p.atom.inclusion == 0.0f)
        return;
    const QRect rect = AtomRect(p);
    const QColor c = AtomColor(p.atom);
    // Crystals mark their drawn records; specimens and sections mark the unit-cell atom.
    int state = p.state;
    float marker = p.atom.inclusion;
    // Decides whose state and marker count. A record with no valid unit-cell atom has to use its
    // own values, since there is nothing else to read.
    const bool own = GetType() == 'crys' || p.index < 0 || p.index >= atomCount || !atoms;
    if (!own) {
        state = atoms[p.index].state;
        marker = atoms[p.index].inclusion;
    }
    bool known = true;
    if (marker == 1.0f) {
        switch (state) {
        case 0:
            PaintSphereOrDisc(painter, shadedAtoms, rect, c);
            if (!shadedAtoms)
                Outline(painter, rect, Qt::black);
            break;
        case 1:
        case 2:
            PaintSphereOrDisc(painter, shadedAtoms, rect, c.darker(200));
            // Compares addresses, so the caller must pass the record inside projectedAtoms, not a
            // copy.
            if (highlightedAtom == &p)
                Outline(painter, rect, Qt::red);
            break;
        case 3:
            PaintSphereOrDisc(painter, shadedAtoms, rect, c.darker(200));
            Outline(painter, rect, Qt::black);
            break;
        case 4:
            Outline(painter, rect, c);
            break;
        case kHiddenState:
            break;
        default:
            known = false;
            break;
        }
    } else {
        Outline(painter, rect, c);
        // Changes the local value alone: an atom with a partial marker is shown as an outline and
        // may carry a label, whatever its stored state.
        state = 4;
    }
    // A hidden atom keeps its polyhedron; a state of no meaning shows none.
    if (showPolyhedra && known)
        DrawAtomPolyhedron(painter, p);
    // Outlines restore the pen; only labels change it (and set it back to black).
    if (drawLabels && state != kHiddenState) {
        QString text = QString::fromLatin1(p.atom.element ? p.atom.element : "");
        if (p.atom.label[0])
            text += QString::fromLatin1(p.atom.label);
        // Scales with the atoms but never falls below 1: 0.5 * 0.75 * 20 = 7.5 gives size 7.
        const int size = std::max(1, int(atomRadiusFactor * 0.75f * scale));
        TRGBAColor black = kBlackColor, white = kWhiteColor;
        // A black copy two pixels away lies under the white text and keeps it readable on light
        // atoms.
        DrawTextAt(painter, float(int(p.screenX) + 2), float(int(p.screenY) + 2), text, &black, size, false);
        DrawTextAt(painter, float(int(p.screenX)), float(int(p.screenY)), text, &white, size, false);
        SetPenColor(painter, &black);
    }
    // Runs after the painting, so the copied state reaches later readers of the record and not
    // this paint.
    if (marker != 1.0f && atoms && p.index >= 0 && p.index < atomCount)
        p.state = atoms[p.index].state;
}

void TCrystalObject::DrawDisc(QPainter* painter, int x, int y, int radius, TRGBAColor color)
{
    if (!painter)
        return;
    const QRect r(x - radius, y - radius, 2 * radius, 2 * radius);
    QColor c;
    RGBAToQColor(&color, &c);
    if (shadedAtoms)
        PaintShadedSphere(painter, &r, c);
    else
        Fill(painter, r, c);
}

void TCrystalObject::DrawAtomFlat(QPainter* painter, TProjectedAtom& p)
{
    if (!painter || p.atom.occupancy == 0.0)
        return;
    const QRect rect = AtomRect(p);
    const QColor c = AtomColor(p.atom);
    // Three quarters of each channel darkens a picked atom while keeping its hue.
    const QColor scaled = QColor::fromRgbF(c.redF() * 0.75f, c.greenF() * 0.75f, c.blueF() * 0.75f);
    switch (p.state) {
    case 0: Outline(painter, rect, c); break;
    case 1:
    case 2:
        Fill(painter, rect, scaled);
        Outline(painter, rect, Qt::black, 3.0f);
        break;
    case 3:
        Fill(painter, rect, scaled);
        Outline(painter, rect, Qt::black);
        break;
    // Other states paint nothing, polyhedron included, but still leave the pen black like the
    // normal path.
    default:
        painter->setPen(Qt::black);
        return;
    }
    painter->setPen(Qt::black);
    if (showPolyhedra)
        DrawAtomPolyhedron(painter, p);
}

// Paints the bonds from drawn atom b to the atoms before it, so each pair is handled once, with
// the later atom. atomicNumber must be that of atom b, as it is matched against the rules in its
// place.
void TCrystalObject::DrawBonds(QPainter* painter, short atomicNumber, int b)
{
    const int count = bonds ? CountBonds(bonds) : 0;
    if (!painter || count <= 0 || b < 0 || b >= projectedAtomCount)
        return;
    const bool wireframe = modelStyle == 1;
    const float w = kBondHalfWidthFactor * atomRadiusFactor;
    const float halfWidth = std::max(1.0f, w * scale);
    float longest = GetBond(bonds, 0)->maxDistance;
    bool touches = false;
    for (int i = 0; i < count; ++i) {
        const TBondData* bond = GetBond(bonds, i);
        longest = std::max(longest, bond->maxDistance);
        touches = touches || bond->element1 == atomicNumber || bond->element2 == atomicNumber;
    }
    // If no rule names this element, the scan over all earlier atoms is spared.
    if (!touches)
        return;
    // A quick limit from the longest rule: 3.0 gives 3.075, while the rule itself accepts up to
    // 3.015. Comparing squares avoids a root for distant pairs.
    const float cut = kBondCutoffFactor * longest;
    const float cut2 = cut * cut;
    const TProjectedAtom& B = projectedAtoms[b];
    const float pb[3] = {float(B.viewX), float(B.viewY), float(B.viewZ)};
    // In wireframe there is no disc to stop at, so the bond runs to the atom's centre.
    const float gb = wireframe ? 0.0f : atomRadiusFactor * kBondClipFactor * float(B.atom.radius);
    const float Xb = std::trunc(float(B.screenX)), Yb = std::trunc(float(B.screenY));
    const QColor colourB = AtomColor(B.atom);
    for (int k = 0; k < b; ++k) {
        const TProjectedAtom& K = projectedAtoms[k];
        if (K.state == kHiddenState || !(K.atom.occupancy > 0.0))
            continue;
        const float dx = pb[0] - float(K.viewX), dy = pb[1] - float(K.viewY), dz = pb[2] - float(K.viewZ);
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > cut2)
            continue;
        const float d = std::sqrt(d2);
        if (!(d > 0.0f))
            continue;
        for (int i = 0; i < count; ++i) {
            const TBondData* bond = GetBond(bonds, i);
            if (!bond->enabled || !bond->Joins(atomicNumber, K.atom.atomicNumber))
                continue;
            // The small margin keeps bonds at the exact limits despite rounding: limits of 1.0 and
            // 3.0 accept 0.995 to 3.015.
            if (d < 0.995f * bond->minDistance || d > 1.005f * bond->maxDistance)
                continue;
            const float gk = wireframe ? 0.0f : atomRadiusFactor * kBondClipFactor * float(K.atom.radius);
            const float Xk = std::trunc(float(K.screenX)), Yk = std::trunc(float(K.screenY));
            // The clip length is divided by the true distance and applied to the projected line.
            // From 100 to 140 with clip 0.475 and distance 2 the bond starts at 109.5, cut to 109.
            const int Rx = int(Xk + (Xb - Xk) * gk / d), Ry = int(Yk + (Yb - Yk) * gk / d);
            const int Sx = int(Xb - (Xb - Xk) * gb / d), Sy = int(Yb - (Yb - Yk) * gb / d);
            const int Mx = RoundToInt((Rx + Sx) * 0.5), My = RoundToInt((Ry + Sy) * 0.5);
            const QColor colourK = AtomColor(K.atom);
            // Each half runs from its atom to the shared midpoint in that atom's colour. The rule
            // loop goes on afterwards, so a pair matching two enabled rules is painted twice.
            PaintBond(painter, Rx, Ry, Mx, My, halfWidth, &colourK);
            PaintBond(painter, Sx, Sy, Mx, My, halfWidth, &colourB);
        }
    }
    painter->setPen(Qt::black);
}

// Draws lines from drawn atom b to earlier atoms on lattice corners one cell step away, so an edge
// is painted with the later of its two atoms.
void TCrystalObject::DrawCellEdges(QPainter* painter, int b)
{
    if (!painter || b < 0 || b >= projectedAtomCount)
        return;
    const bool wireframe = modelStyle == 1;
    const TProjectedAtom& B = projectedAtoms[b];
    TRGBAColor cyan = kCyanColor;
    for (int k = 0; k < b; ++k) {
        const TProjectedAtom& K = projectedAtoms[k];
        if (!(K.atom.occupancy > 0.0) || !IsNearInteger(K.atom.x) || !IsNearInteger(K.atom.y) ||
            !IsNearInteger(K.atom.z))
            continue;
        // Between two corners a sum of 1 means one step along one axis: (0,0,0) to (0,0,1) gives 1
        // and is an edge, while (0,0,0) to (1,1,0) gives 2 and is skipped.
        const double steps = std::fabs(B.atom.x - K.atom.x) + std::fabs(B.atom.y - K.atom.y) + std::fabs(B.atom.z - K.atom.z);
        if (std::fabs(steps - 1.0) >= 1e-4)
            continue;
        const float dx = float(B.viewX - K.viewX), dy = float(B.viewY - K.viewY), dz = float(B.viewZ - K.viewZ);
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(d > 0.0f))
            continue;
        // Edges stop at the full drawn radius, without the shortening factor used for bonds; in
        // wireframe they reach the centres.
        const float rk = wireframe ? 0.0f : atomRadiusFactor * float(K.atom.radius);
        const float rb = wireframe ? 0.0f : atomRadiusFactor * float(B.atom.radius);
        const float Xk = float(K.screenX), Yk = float(K.screenY), Xb = float(B.screenX), Yb = float(B.screenY);
        DrawLineXY(painter, Xk + (Xb - Xk) * rk / d, Yk + (Yb - Yk) * rk / d, Xb - (Xb - Xk) * rb / d,
                   Yb - (Yb - Yk) * rb / d, 3.0f, &cyan);
    }
    painter->setPen(Qt::black);
}
