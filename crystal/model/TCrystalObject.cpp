/*
 * Holds the view state and owned data of a drawable crystal and converts points between its
 * coordinate frames. The array conversions do the matrix work in place and several point forms
 * wrap them through ByValue, so scale, screenOffset, drawingHeight and the matrices must be
 * current before a conversion is asked for. Drawn atoms refer to unit-cell atoms by index and
 * highlightedAtom points into the drawn array, so replacing or sorting an array must keep those
 * links right. Linked windows are made on first request by installed makers and detached before
 * deletion. Measurements sit in a list made on first use and are painted oldest first.
 */
#include "crystal/model/TCrystalObject.h"
#include "core/WidgetSeams.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Matrix4.h"
#include "core/TObjectHost.h"
#include "core/TObjectList.h"
#include "crystal/model/BondList.h"
#include "crystal/model/TAtom.h"

// While a maker is null, ShowLinkedWindow can create nothing, so asking for that window has no
// effect.
TCrystalWindowMaker TCrystalObject::sBondsWindowMaker = nullptr;
TCrystalWindowMaker TCrystalObject::sSiteBrowserMaker = nullptr;
TCrystalObject::TAtomPropertiesEdited TCrystalObject::sAtomPropertiesEdited = nullptr;
TCrystalWindowMaker TCrystalObject::sPolyhedraStyleWindowMaker = nullptr;

TCrystalObject::TCrystalObject()
    : firstPick(std::make_unique<TProjectedAtom>()),
      secondPick(std::make_unique<TProjectedAtom>()),
      thirdPick(std::make_unique<TProjectedAtom>())
{
    fKind = kKind;
    fZoom = 1.0f;
    // The bond list exists from construction on, so EditBonds can count it at once; the destructor
    // gives it back through DeleteBondList.
    CreateBondList(bonds);
}

// Delegating first gives the copy its own picks and an empty bond list. It also makes the object
// count as constructed, so if an allocation below throws, the destructor still runs and frees the
// type arrays.
TCrystalObject::TCrystalObject(const TCrystalObject& source) : TCrystalObject()
{
    scale = source.scale;
    modelStyle = source.modelStyle;
    displayMode = source.displayMode;
    showPolyhedra = source.showPolyhedra;
    drawingRect = source.drawingRect;
    std::copy(source.directionVector, source.directionVector + 3, directionVector);
    minDepth = source.minDepth;
    maxDepth = source.maxDepth;

    // With a count of 0 the type arrays stay null, as the default construction left them.
    // Otherwise the copy gets arrays of its own, since both objects delete theirs.
    atomTypeCount = source.atomTypeCount;
    if (atomTypeCount > 0) {
        atomTypeNumbers = new short[atomTypeCount];
        atomTypeSymbols = new char[atomTypeCount][8];
        for (int t = 0; t < atomTypeCount; ++t) {
            // A source may have a count but no number table; its entries then become 0, and
            // missing symbols become empty strings, so the copy is fully initialised either way.
            atomTypeNumbers[t] = source.atomTypeNumbers ? source.atomTypeNumbers[t] : 0;
            if (source.atomTypeSymbols)
                std::memcpy(atomTypeSymbols[t], source.atomTypeSymbols[t], 8);
            else
                atomTypeSymbols[t][0] = '\0';
        }
        if (source.elementAtoms) {
            elementAtoms = new TAtomArray(source.elementAtoms->count);
            for (int i = 0; i < source.elementAtoms->count; ++i)
                elementAtoms->atoms[i] = source.elementAtoms->atoms[i];
        }
    }
}

// The atom arrays go first, and their pointers and counts are cleared at once. A window that looks
// at the crystal while it is being detached further down therefore finds null and 0, not freed
// memory.
TCrystalObject::~TCrystalObject()
{
    delete[] atoms;
    atoms = nullptr;
    atomCount = 0;
    // This pointed into the drawn atoms or was null, so it must not outlive them.
    highlightedAtom = nullptr;
    delete[] projectedAtoms;
    projectedAtoms = nullptr;
    projectedAtomCount = 0;
    delete measurements;
    measurements = nullptr;
    ReleaseWindow(bondsWindow);
    ReleaseWindow(siteBrowser);
    ReleaseWindow(polyhedraStyleWindow);
    delete[] atomTypeNumbers;
    delete[] atomTypeSymbols;
    thirdPick.reset();
    secondPick.reset();
    firstPick.reset();
    DeleteBondList(bonds);
    delete fileInfo;
}

void TCrystalObject::ReleaseWindow(TCrystalLinkedWindow*& window)
{
    // The parameter is a reference to the member, so clearing it below lets a later
    // ShowLinkedWindow make a new window. Calling this for a window that was never opened does
    // nothing.
    if (!window)
        return;
    window->DetachCrystal();
    delete window;
    window = nullptr;
}

// Creates the window on the first request and reuses it afterwards. A null result from the maker
// is tolerated: nothing is shown, and the next request tries again.
void TCrystalObject::ShowLinkedWindow(TCrystalLinkedWindow*& window, TCrystalWindowMaker maker)
{
    if (!window && maker) {
        // The present host's widget is preferred as parent; without a host, the parent widget
        // stored earlier is used, which may be null.
        QWidget* parent = fWindow ? fWindow->HostWidget() : fParentWidget;
        window = maker(this, parent);
    }
    if (window)
        ShowAndRaiseWidget(window->Widget());
}

float TCrystalObject::GetZoom() { return fZoom; }

void TCrystalObject::SetWindow(TObjectHost* window)
{
    // Setting the same host again returns early, so the drawing rectangle is not read anew from
    // the widget.
    if (window == fWindow)
        return;
    fWindow = window;
    fParentWidget = window ? window->HostWidget() : nullptr;
    // Without a parent widget the last rectangle and sizes stay as they were, and conversions go
    // on using the old drawingHeight.
    if (fParentWidget) {
        drawingRect = WidgetRect(fParentWidget);
        drawingWidth = static_cast<short>(drawingRect.width());
        drawingHeight = static_cast<short>(drawingRect.height());
    }
}

// ---- virtual operations that the crystal classes fill ----

void TCrystalObject::UpdateAtomProperties(TProjectedAtom*) {}

void TCrystalObject::EditBonds(QWidget*)
{
    // Bonds are computed only for an empty list; a list that already has entries is opened as it
    // stands. ComputeBonds is virtual and does nothing in this class.
    if (CountBonds(bonds) == 0)
        ComputeBonds();
    ShowLinkedWindow(bondsWindow, sBondsWindowMaker);
}

void TCrystalObject::ReportDistance(QPoint*, bool) {}
void TCrystalObject::ReportAngle(QPoint*, bool) {}
void TCrystalObject::ReservedMeasureHook() {}
void TCrystalObject::ShowAtomInfo(QPoint*, bool) {}
void TCrystalObject::ReservedInfoHook() {}
void TCrystalObject::Save() {}
void TCrystalObject::SaveToFile(const QString&) {}
void TCrystalObject::ComputeProjectionExtent() {}
void TCrystalObject::CenterInView() {}
void TCrystalObject::ExtractCrystal() {}
float TCrystalObject::GetMinDepth() { return minDepth; }
float TCrystalObject::GetMaxDepth() { return maxDepth; }
float TCrystalObject::GetDepthExtent() { return modelExtent[2]; }
void TCrystalObject::ComputeNeighbourDistances() {}
void TCrystalObject::ReservedBondHook() {}
void TCrystalObject::ComputeBonds() {}
void TCrystalObject::RebuildBondList() {}

// ---- coordinate conversions ----

namespace {

// Packs the point into a four-element array, runs the in-place conversion and unpacks x, y and z.
// Calling through a member pointer keeps virtual dispatch, so a class that overrides the array
// form changes the matching point form as well.
FPoint3D ByValue(TCrystalObject* self, void (TCrystalObject::*op)(double[4]), FPoint3D p)
{
    // The fourth component starts at 0, so in a plain matrix product the fourth matrix column adds
    // nothing to the point.
    double v[4] = {p.x, p.y, p.z, 0.0};
    (self->*op)(v);
    return {v[0], v[1], v[2]};
}

} // namespace

FPoint3D TCrystalObject::CartesianToScreenPoint(FPoint3D p)
{
    return ByValue(this, &TCrystalObject::CartesianToScreen, p);
}

FPoint3D TCrystalObject::ScreenToCartesianPoint(FPoint3D p)
{
    return ByValue(this, &TCrystalObject::ScreenToCartesian, p);
}

void TCrystalObject::CartesianToScreen(double v[4])
{
    // Input and output are the same array here, so the conversion depends on the product reading
    // its input before overwriting it.
    MultiplyMatrix4Vector(v, orientation, v);
    const double s = scale;
    // Scaling comes before the offset, because the offset is in pixels. A rotated coordinate of 2
    // at scale 20 with offset 100 lands at 2 * 20 + 100 = 140.
    for (int k = 0; k < 4; ++k)
        v[k] = s * v[k] + screenOffset[k];
}

void TCrystalObject::ScreenToCartesian(double v[4])
{
    const double h = drawingHeight;
    // Pan comes off first, then y is flipped about the drawing height. With height 400, y pan 10
    // and y 110 this gives 400 - 100 = 300; an offset of 100 and a scale of 20 then leave (300 -
    // 100) / 20 = 10.
    double u[4] = {v[0] - viewOffsetX, h - (v[1] - viewOffsetY), v[2], v[3]};
    for (int k = 0; k < 4; ++k)
        u[k] -= screenOffset[k];
    const double s = scale;
    for (int k = 0; k < 3; ++k)
        u[k] /= s;
    double inv[4][4];
    // The inverse is applied last because the rotation came first on the way out. The orientation
    // must be invertible and scale must not be 0.
    InvertMatrix4(orientation, inv);
    MultiplyMatrix4Vector(v, inv, u);
}

FPoint3D TCrystalObject::FractionalToScreenPoint(FPoint3D p)
{
    return ByValue(this, &TCrystalObject::FractionalToScreen, p);
}

FPoint3D TCrystalObject::ScreenToFractionalPoint(FPoint3D p)
{
    return ByValue(this, &TCrystalObject::ScreenToFractional, p);
}

// Goes through the view matrix, scale and offset, then flips y, since widget rows count downwards.
// A view y of 10 at scale 20, offset 100 and height 400 gives 400 - (200 + 100) = 100. The fourth
// component is passed on unscaled.
void TCrystalObject::FractionalToScreen(double v[4])
{
    double t[4];
    MultiplyMatrix4Vector(t, viewMatrix, v);
    const double s = scale, h = drawingHeight;
    v[0] = s * t[0] + screenOffset[0];
    v[1] = h - (s * t[1] + screenOffset[1]);
    v[2] = s * t[2] + screenOffset[2];
    v[3] = t[3];
}

void TCrystalObject::ScreenToFractional(double v[4])
{
    const double s = scale, h = drawingHeight;
    // Undoes the flip, offset and scale of FractionalToScreen in one step: y 100 with height 400,
    // offset 100 and scale 20 gives (400 - 100 - 100) / 20 = 10. Both directions need the same
    // drawingHeight.
    const double u[4] = {(v[0] - screenOffset[0]) / s, (h - v[1] - screenOffset[1]) / s,
                         (v[2] - screenOffset[2]) / s, 0.0};
    double inv[4][4];
    InvertMatrix4(viewMatrix, inv);
    MultiplyMatrix4Vector(v, inv, u);
}

void TCrystalObject::FractionalToView(double v[4]) { MultiplyMatrix4Vector(v, viewMatrix, v); }

void TCrystalObject::ViewToFractional(double v[4])
{
    // The inverse is worked out on every call instead of being stored, so a changed viewMatrix
    // takes effect at once, at the cost of one inversion per point.
    double inv[4][4];
    InvertMatrix4(viewMatrix, inv);
    MultiplyMatrix4Vector(v, inv, v);
}

FPoint3D TCrystalObject::FractionalToViewPoint(FPoint3D p)
{
    return ByValue(this, &TCrystalObject::FractionalToView, p);
}

FPoint3D TCrystalObject::ViewToFractionalPoint(FPoint3D p)
{
    return ByValue(this, &TCrystalObject::ViewToFractional, p);
}

// In this base the Cartesian frame is the view frame; crystals override.
void TCrystalObject::FractionalToCartesian(double v[4]) { MultiplyMatrix4Vector(v, viewMatrix, v); }

void TCrystalObject::CartesianToFractional(double v[4])
{
    double inv[4][4];
    InvertMatrix4(viewMatrix, inv);
    MultiplyMatrix4Vector(v, inv, v);
}

FPoint TCrystalObject::ModelToScreenPoint(FPoint p)
{
    // A flat point is taken to lie at model depth 0.
    const FPoint3D r = ModelToScreen({p.x, p.y, 0.0});
    return {r.x, r.y};
}

FPoint3D TCrystalObject::ModelToScreen(FPoint3D p)
{
    // Single precision on purpose: the drawn model and its overlays must agree.
    const float W = modelExtent[0], D = modelExtent[2];
    // Model coordinates start at the block's edge in x and z, but the rotation turns about the
    // middle of those two extents, so half of each is taken off here and added back after the
    // matrix. With width 10, a point at x 5, y 0 and mid-depth stays at X = 5 * scale + offset
    // under every rotation. y gets no shift.
    const float ax = float(p.x) - W / 2, ay = float(p.y), az = float(p.z) - D / 2;
    const float s = scale;
    float V[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            V[r][c] = float(viewMatrix[r][c]);
    const float X = (V[0][0] * ax + V[0][1] * ay + V[0][2] * az + W / 2) * s + float(screenOffset[0]);
    const float Y = (V[1][0] * ax + V[1][1] * ay + V[1][2] * az) * s + float(screenOffset[1]);
    const float Z = (V[2][0] * ax + V[2][1] * ay + V[2][2] * az + D / 2) * s + float(screenOffset[2]);
    return {X, Y, Z};
}

FPoint TCrystalObject::ScreenToModelPoint(FPoint p)
{
    const FPoint3D r = ScreenToModel({p.x, p.y, 0.0});
    return {r.x, r.y};
}

FPoint3D TCrystalObject::ScreenToModel(FPoint3D p)
{
    const double s = scale;
    const double W = modelExtent[0], D = modelExtent[2];
    // Pan and offset are pixel amounts, so both come off before the division by scale.
    const double x = (p.x - screenOffset[0] - viewOffsetX) / s;
    const double y = (p.y - screenOffset[1] - viewOffsetY) / s;
    const double z = p.z / s;
    double inv[4][4];
    InvertMatrix4(viewMatrix, inv);
    // The same half extents as in ModelToScreen are removed before the inverse rotation and
    // restored after it, so both directions turn about the same axis.
    double a[4] = {x - W / 2, y, z - D / 2, 0.0};
    MultiplyMatrix4Vector(a, inv, a);
    return {a[0] + W / 2, a[1], a[2] + D / 2};
}

FPoint TCrystalObject::FractionalToWidgetPoint(const double f[3]) const
{
    const double s = scale;
    // Only the 3x3 part is scaled; the fourth matrix column is added below as a pixel offset, in
    // place of screenOffset.
    const double x0 = f[0] * viewMatrix[0][0] + f[1] * viewMatrix[0][1] + f[2] * viewMatrix[0][2];
    const double y0 = f[0] * viewMatrix[1][0] + f[1] * viewMatrix[1][1] + f[2] * viewMatrix[1][2];
    const auto round = [](double v) { return static_cast<double>(std::llround(v)); };
    // Rounding comes before the whole-pixel shift by the drawing rectangle. If scaled y plus
    // offset is 120.6, the height 400 and the rectangle's top 5, the result is 400 - 121 + 5 =
    // 284.
    return {round(x0 * s + viewMatrix[0][3]) + drawingRect.left(),
            drawingHeight - round(y0 * s + viewMatrix[1][3]) + drawingRect.top()};
}

// ---- name, file and windows ----

void TCrystalObject::SetName(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    // One byte is kept for the terminator, so a 300-character name is cut to its first 255 bytes.
    // Characters outside Latin-1 do not survive the conversion.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(latin.size()), sizeof(name) - 1);
    std::memcpy(name, latin.constData(), n);
    name[n] = '\0';
}

void TCrystalObject::SetFilePath(const QString& path)
{
    filePath = path;
    // Replaces the owned record for the old path; deleting null on the first call is harmless.
    delete fileInfo;
    fileInfo = new QFileInfo(path);
}

void TCrystalObject::ShowSiteBrowser() { ShowLinkedWindow(siteBrowser, sSiteBrowserMaker); }

void TCrystalObject::ReopenSiteBrowser()
{
    if (!siteBrowser)
        return;
    // Visibility and place are read before the release, because the window that knows them is
    // deleted there.
    const bool shown = siteBrowser->IsShown();
    const QRect place = siteBrowser->Placement();
    ReleaseWindow(siteBrowser);
    // A browser that was hidden is just dropped; the next ShowSiteBrowser makes a new one from the
    // current sites.
    if (!shown)
        return;
    ShowSiteBrowser();
    // The maker may have produced nothing, and the base Placement() returns an invalid rectangle;
    // in both cases no place is set.
    if (siteBrowser && place.isValid())
        siteBrowser->SetPlacement(place);
}

void TCrystalObject::ShowPolyhedraStyleWindow()
{
    ShowLinkedWindow(polyhedraStyleWindow, sPolyhedraStyleWindowMaker);
}

// ---- measurements ----

void TCrystalObject::AddMeasurement(TObject* measurement)
{
    if (!measurement)
        return;
    if (!measurements)
        measurements = new TObjectList;
    // The measurement gets the host held at this moment, before it enters the list.
    measurement->SetWindow(fWindow);
    measurements->Add(measurement);
}

// The search starts afresh after each removal, so no node is held across a call that may destroy
// it.
void TCrystalObject::RemoveSelectedMeasurements()
{
    if (!measurements)
        return;
    // Remove() destroys objects the list owns; others are only unlinked.
    while (TObject* selected = measurements->FindSelected())
        measurements->Remove(selected);
}

void TCrystalObject::ClearMeasurements(int lastState)
{
    if (measurements)
        measurements->RemoveAll();
    // Atom states are reset even when no measurement list was ever made.
    for (int i = 0; i < projectedAtomCount; ++i) {
        TProjectedAtom& p = projectedAtoms[i];
        if (p.state < 1 || p.state > lastState)
            continue;
        // The state is kept in the drawn record, in its atom copy and in the unit-cell atom, and
        // the three must be cleared together because the drawing code reads more than one of them.
        // With lastState 1, atoms in state 2 and above are left alone.
        p.state = 0;
        p.atom.state = 0;
        if (p.index >= 0 && p.index < atomCount)
            atoms[p.index].state = 0;
    }
}

void TCrystalObject::DrawMeasurements(QPainter* painter)
{
    if (!measurements)
        return;
    // New measurements sit at the head, so the list is gathered and walked backwards: the oldest
    // is painted first and the newest ends on top.
    std::vector<TObject*> order;
    for (auto* n = measurements->GetHeadNode(); n; n = n->next)
        order.push_back(n->object);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        (*it)->Draw(painter);
}

void TCrystalObject::DrawMeasurementsGL(QWidget* view)
{
    if (!measurements)
        return;
    std::vector<TObject*> order;
    for (auto* n = measurements->GetHeadNode(); n; n = n->next)
        order.push_back(n->object);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        (*it)->DrawGL(view);
}

bool TCrystalObject::OfferContextMenuToSelectedMeasurements(QContextMenuEvent* event)
{
    for (int i = 0; i < MeasurementCount(); ++i) {
        TObject* m = measurements->Get(i);
        // A selected measurement that declines the request passes it on to the next selected one.
        if (m && m->IsSelected() && m->ContextMenu(event))
            return true;
    }
    return false;
}

int TCrystalObject::MeasurementCount() const { return measurements ? measurements->GetCount() : 0; }

TObject* TCrystalObject::FindMeasurement(std::uint32_t kind) const
{
    return measurements ? measurements->FindOfType(kind, 0) : nullptr;
}

// ---- drawn atoms ----

namespace {

// Moves src's record into dst, polyhedron included.
void MoveProjected(TProjectedAtom& dst, TProjectedAtom& src)
{
    // The shape is taken out before the assignment, so the record copy runs without one and
    // exactly one record holds it afterwards. SortByDepth empties each target slot before filling
    // it, so no shape is overwritten.
    TCoordinationShape* shape = src.atom.shape;
    src.atom.shape = nullptr;
    dst = src;
    dst.atom.shape = shape;
}

} // namespace

// Orders the drawn atoms by ascending viewZ and keeps highlightedAtom on the same atom. Whatever
// stores drawn-atom indices, such as the lists from ListDrawnCopies, is out of date after records
// have moved.
void TCrystalObject::SortByDepth()
{
    const int n = projectedAtomCount;
    if (n < 2 || !projectedAtoms)
        return;
    // The depths side by side, so that the sort never reads the large records.
    std::vector<double> depth(static_cast<std::size_t>(n));
    bool sorted = true;
    for (int i = 0; i < n; ++i) {
        depth[std::size_t(i)] = projectedAtoms[i].viewZ;
        // Equal neighbours count as sorted, so an unchanged view costs one pass and moves no
        // record.
        sorted = sorted && (i == 0 || !(depth[std::size_t(i)] < depth[std::size_t(i - 1)]));
    }
    if (sorted)
        return;
    // Each depth beside its index: the sort reads one array in runs instead of
    // looking up a million depths at random.
    struct TKeyed {
        double depth;
        int index;
    };
    std::vector<TKeyed> keyed(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        keyed[std::size_t(i)] = {depth[std::size_t(i)], i};
    // A stable sort keeps atoms of equal depth in their present order, so they do not swap places
    // between paints.
    std::stable_sort(keyed.begin(), keyed.end(), [](const TKeyed& p, const TKeyed& q) { return p.depth < q.depth; });
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        order[std::size_t(i)] = keyed[std::size_t(i)].index;
    // The pointer becomes an index here, because the records are about to move beneath it.
    const long highlighted = highlightedAtom ? highlightedAtom - projectedAtoms : -1;
    long newHighlighted = -1;
    // Slot s takes the record that was at order[s]: each cycle followed with one spare record.
    std::vector<char> placed(static_cast<std::size_t>(n), 0);
    TProjectedAtom spare;
    for (int start = 0; start < n; ++start) {
        // This test stands before the skip below, since the highlighted atom may belong to a slot
        // already filled or one that needs no move.
        if (order[std::size_t(start)] == highlighted)
            newHighlighted = start;
        if (placed[std::size_t(start)] || order[std::size_t(start)] == start)
            continue;
        // Depths 3, 1, 2 give the order 1, 2, 0. Record 0 goes to the spare, slot 0 takes record
        // 1, slot 1 takes record 2, and slot 2, whose source is the start, takes the spare.
        MoveProjected(spare, projectedAtoms[start]);
        int slot = start;
        for (;;) {
            placed[std::size_t(slot)] = 1;
            const int from = order[std::size_t(slot)];
            if (from == start) {
                MoveProjected(projectedAtoms[slot], spare);
                break;
            }
            MoveProjected(projectedAtoms[slot], projectedAtoms[from]);
            slot = from;
        }
    }
    if (highlighted >= 0 && highlighted < n)
        highlightedAtom = projectedAtoms + newHighlighted;
}

void TCrystalObject::UpdateAtomPixelRadii()
{
    // The product is cut to whole pixels: scale 20, factor 0.5 and radius 1.26 give 12. Radii are
    // stored, so this must run again after scale, atomRadiusFactor or an atom's radius changes.
    const float factor = scale * atomRadiusFactor;
    for (int i = 0; i < projectedAtomCount; ++i)
        projectedAtoms[i].screenRadius = static_cast<int>(factor * projectedAtoms[i].atom.radius);
}

void TCrystalObject::ReplaceUnitCellAtoms(TAtom* array, int count)
{
    // Passing the array already held changes just the count. A different one is taken over and the
    // old one freed; null leaves a count of 0, and a negative count becomes 0.
    if (array != atoms)
        delete[] atoms;
    atoms = array;
    atomCount = array ? std::max(0, count) : 0;
}

void TCrystalObject::ReplaceProjectedAtoms(TProjectedAtom* array, int count)
{
    if (array != projectedAtoms) {
        delete[] projectedAtoms;
        // The highlight pointed into the array just freed. When the same array is passed again, it
        // is kept.
        highlightedAtom = nullptr;
    }
    projectedAtoms = array;
    projectedAtomCount = array ? std::max(0, count) : 0;
}
