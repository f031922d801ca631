// A crystal's own answers to the mouse, the keys, the wheel and the context
// menu of the window that shows it. The menu itself is a widget: the window
// layer installs the code that runs it (TCrystal::sContextMenuRunner), and
// the window that shows a copy on its own (TCrystal::sObjectWindowMaker).
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/TObjectList.h"
#include "image/ImageEventSeams.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TPlane.h"

// Turns user input into changes of the crystal and tells others about them. The mouse-press, key
// and menu handlers yield to a callback set on this object before doing anything themselves.
// Dialogs and windows are reached through static hooks that start null and are tested before the
// calls made here, so the model can run with none installed. PickAtom connects a click to the
// model: it fills in a copy of a drawn atom, whose index leads back to the unit-cell atom. Linked
// windows and listeners learn of changes through NotifyChange.
TCrystalContextMenuRunner TCrystal::sContextMenuRunner = nullptr;
TCrystalObjectWindowMaker TCrystal::sObjectWindowMaker = nullptr;
TCrystalAtomEditor TCrystal::sAtomEditor = nullptr;
TCrystalColourChooser TCrystal::sColourChooser = nullptr;
TCrystalOpacityAsker TCrystal::sOpacityAsker = nullptr;
TCrystalInfoLine TCrystal::sInfoLine = nullptr;

namespace {

constexpr int kColouringTool = 17;

// Clamped first, because converting an out-of-range float to an integer is undefined; the fraction
// is then cut, so 0.5 gives 32767.
std::uint16_t Channel16(float value) { return std::uint16_t(std::clamp(value, 0.0f, 1.0f) * 65535.0f); }

} // namespace

float WheelStepZoom(int angleDelta)
{
    // Small deltas come from touch pads resting on the surface.
    if (std::abs(angleDelta) < 6)
        return 1.0f;
    // Equal turns up and down cancel: +120 gives 1.2^0.5, about 1.095, and -120 gives about 0.913.
    // The exact 1.0 returned above is what MouseWheel takes as no zoom.
    return float(std::pow(1.2, angleDelta / 240.0));
}

int TCrystal::AddChangeListener(TCrystalChangeListener listener)
{
    // Removal does not lower the counter, so an old id is not handed out again and a late
    // RemoveChangeListener cannot hit a newer listener.
    const int id = fNextListenerId++;
    fChangeListeners.emplace_back(id, std::move(listener));
    return id;
}

void TCrystal::RemoveChangeListener(int id)
{
    for (auto it = fChangeListeners.begin(); it != fChangeListeners.end(); ++it)
        if (it->first == id) {
            // Erasing invalidates the iterator, so the walk must end here. An unknown id matches
            // nothing and changes nothing.
            fChangeListeners.erase(it);
            return;
        }
}

void TCrystal::NotifyChange(TCrystalChange change)
{
    if (change == TCrystalChange::Rebuilt) {
        for (TCrystalLinkedWindow* w : {bondsWindow, siteBrowser, polyhedraStyleWindow})
            if (w)
                w->CrystalRebuilt();
        // The lattice's reflections belong to the old cell and atoms; the next
        // drawing in a reciprocal view makes it again.
        delete std::exchange(reciprocalLattice, nullptr);
    }
    // A listener may remove itself or another: walk by id over a snapshot.
    std::vector<int> ids;
    // With ids 3, 4 and 5, if 3 removes 4, the search for 4 finds nothing and 5 is still called. A
    // listener added during the walk waits for the next change.
    for (const auto& entry : fChangeListeners)
        ids.push_back(entry.first);
    for (int id : ids)
        for (const auto& entry : fChangeListeners)
            if (entry.first == id) {
                // Called through a copy, since a listener that removes itself destroys the stored
                // function while it runs. The break is needed because the call may have altered
                // the vector being iterated.
                TCrystalChangeListener call = entry.second;
                call(change);
                break;
            }
}

bool TCrystal::ContextMenu(QContextMenuEvent* event)
{
    if (fContextMenuCallback)
        return TObject::ContextMenu(event);
    return sContextMenuRunner ? sContextMenuRunner(this, event) : false;
}

void TCrystal::DisplayInObjectWindow()
{
    // Tested before cloning, since without a maker nobody would take the copy.
    if (!sObjectWindowMaker)
        return;
    // Clone keeps the kind: a specimen's copy is a specimen. A cross-section
    // has no zone axis to draw.
    TCrystal* copy = Clone();
    copy->drawZoneAxis = GetType() != 'xsec';
    sObjectWindowMaker(copy);
}

void TCrystal::ReportPickedAtom(const TProjectedAtom& picked)
{
    const TAtom& a = picked.atom;
    double f[4] = {a.x, a.y, a.z, 0.0};
    double c[3];
    PickedAtomCartesian(a, c);
    char text[256];
    const int number = picked.index + 1;
    // A cross-section's atoms hold their place in the box about its middle; a
    // turn of the view leaves it.
    if (GetType() == 'xsec')
        std::snprintf(text, sizeof text, "Atom ( # %3d ):\t%s%s\tx = %.2f\ty = %.2f\tz = %.2f", number,
                      a.element ? a.element : "", a.label, a.x + modelExtent[0] / 2.0, a.y,
                      a.z + modelExtent[2] / 2.0);
    else
        std::snprintf(text, sizeof text,
                      "Atom ( # %3d ):\t%s%s\tFractional pos:(%.2f, %.2f, %.2f)\tx = %.2f,\ty = %.2f\tz = %.2f\tdw = "
                      "%.2f\tocc = %.2f",
                      number, a.element ? a.element : "", a.label, f[0], f[1], f[2], c[0], c[1], c[2], a.b,
                      a.occupancy);
    ReportText(text);
}

void TCrystal::PickedAtomCartesian(const TAtom& atom, double out[3])
{
    double c[4] = {atom.x, atom.y, atom.z, 0.0};
    FractionalToCartesian(c);
    for (int k = 0; k < 3; ++k)
        out[k] = c[k];
}

bool TCrystal::MouseDown(QMouseEvent* event, int tool)
{
    if (fMouseDownCallback)
        return TObject::MouseDown(event, tool);
    if (!event)
        return false;
    const QPoint at = event->position().toPoint();
    // Set before the switch, so the press point, measured from the rotation centre, is recorded
    // whatever the tool.
    dragVector[0] = at.x() - rotationCentre[0];
    dragVector[1] = at.y() - rotationCentre[1];
    dragVector[2] = 0.0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (tool) {
    case 0: {
        QPoint p = at;
        TProjectedAtom picked;
        if (PickAtom(&p, &picked)) {
            // The drawn atom goes back to state 0: this tool selects the whole crystal, not one
            // atom.
            if (pickedDrawnIndex >= 0)
                projectedAtoms[pickedDrawnIndex].SetState(0);
            SetSelected(true);
            ReportPickedAtom(picked);
        }
        // Picking an atom does not end the click: measurements are still searched, and the return
        // value tells whether one was hit.
        if (!measurements)
            return false;
        measurements->DeselectAll();
        TObject* hit = measurements->FindAtPoint(at);
        if (!hit)
            return false;
        hit->SetSelected(true);
        if ((mods & Qt::AltModifier) && hit->GetType() == kSurfacePlaneKind)
            if (auto* plane = dynamic_cast<TPlane*>(hit)) {
                EditSurfacePlane(*plane);
                plane->SetSelected(false);
            }
        return true;
    }
    case 1:
        Zoom(ZoomToolFactor(mods & Qt::AltModifier, mods & Qt::ShiftModifier));
        return true;
    case 5: {
        QPoint p = at;
        ReportDistance(&p, false);
        return true;
    }
    case kColouringTool:
        return RecolourAt(at);
    default:
        return false;
    }
}

void TCrystal::EditSurfacePlane(TPlane& plane)
{
    TRGBAColor colour = plane.color;
    // The chooser works on a copy, so a refusal leaves the plane's colour alone. Its alpha is not
    // taken, as opacity is asked for separately.
    if (sColourChooser && sColourChooser(colour, fParentWidget)) {
        plane.color.red = colour.red;
        plane.color.green = colour.green;
        plane.color.blue = colour.blue;
    }
    // Rounded, not truncated, so a product just under a whole percent still shows that percent.
    int percent = int(std::lround(plane.opacity * 100.0f));
    if (sOpacityAsker && sOpacityAsker(percent, fParentWidget))
        plane.opacity = float(std::clamp(percent, 0, 100)) / 100.0f;
    Invalidate();
}

bool TCrystal::RecolourAt(QPoint at)
{
    if (measurements) {
        measurements->DeselectAll();
        // Planes are tried before atoms, and the first in list order that contains the point gets
        // the click.
        for (TObjectList::Node* n = measurements->GetHeadNode(); n; n = n->next)
            if (n->object->GetType() == kSurfacePlaneKind && n->object->Contains(at))
                if (auto* plane = dynamic_cast<TPlane*>(n->object)) {
                    EditSurfacePlane(*plane);
                    return true;
                }
    }
    QPoint p = at;
    TProjectedAtom picked;
    if (!PickAtom(&p, &picked) || picked.index < 0 || picked.index >= atomCount)
        return false;
    const TAtom& source = atoms[picked.index];
    TRGBAColor colour{float(source.color.red) / 65535.0f, float(source.color.green) / 65535.0f,
                      float(source.color.blue) / 65535.0f, 1.0f};
    // A refused colour still returns true, because the click did land on an atom; false is for a
    // click that picked no usable one.
    if (!sColourChooser || !sColourChooser(colour, fParentWidget))
        return true;
    const TRGB16Color chosen{Channel16(colour.red), Channel16(colour.green), Channel16(colour.blue)};
    // A specimen draws its cut cell as it is (no basis behind it): its atoms
    // of the type take the colour.
    const bool cutCell = GetType() == 'spec' || !basisAtoms;
    TAtom* typed = cutCell ? atoms : basisAtoms;
    const int count = cutCell ? atomCount : basisAtomCount;
    const int type = source.type, z = source.atomicNumber;
    // Type and atomic number must both match, so atoms of the same element under another type keep
    // their colour.
    for (int i = 0; i < count; ++i)
        if (typed[i].type == type && typed[i].atomicNumber == z)
            typed[i].color = chosen;
    UpdateAtomProperties(nullptr);
    if (sAtomPropertiesEdited)
        sAtomPropertiesEdited(*this, typed, count);
    if (siteBrowser)
        siteBrowser->AtomPropertiesChanged();
    return true;
}

void TCrystal::ShowAtomInfo(QPoint* point, bool openDialog)
{
    if (!point || !projectedAtoms)
        return;
    QPoint at = *point;
    TProjectedAtom picked;
    if (!PickAtom(&at, &picked) || pickedDrawnIndex < 0)
        return;
    TProjectedAtom& p = projectedAtoms[pickedDrawnIndex];
    // A second click on the highlighted atom switches it off.
    if (p.state == 1) {
        p.SetState(0);
        highlightedAtom = nullptr;
        ReportText("");
        return;
    }
    // The old highlight is cleared before the new one is set, so that one drawn atom at most is in
    // state 1.
    for (int i = 0; i < projectedAtomCount; ++i)
        if (projectedAtoms[i].state == 1)
            projectedAtoms[i].SetState(0);
    p.SetState(1);
    highlightedAtom = &p;
    char line[80];
    std::snprintf(line, sizeof line, "%s%s: at\tx: %.3f\ty: %.3f\tz: %.3f\tdw: %.3f\tocc: %.3f\n",
                  p.atom.element ? p.atom.element : "", p.atom.label, p.atom.x, p.atom.y, p.atom.z, p.atom.b,
                  p.atom.occupancy);
    ReportText(line);
    if (!openDialog || !sAtomEditor || p.index < 0 || p.index >= atomCount)
        return;
    // The dialog edits a copy, so the unit-cell atom is untouched until a change is reported.
    TAtom edited = p.atom;
    const int index = p.index;
    // The drawn copy sits a whole number of cells away from its unit-cell atom.
    const double shift[3] = {std::round(p.atom.x - atoms[index].x), std::round(p.atom.y - atoms[index].y),
                             std::round(p.atom.z - atoms[index].z)};
    const bool changed = sAtomEditor(edited, fParentWidget, *point);
    // highlightedAtom points into projectedAtoms, so it is cleared before the model is rebuilt.
    p.SetState(0);
    highlightedAtom = nullptr;
    expandedCell = true;
    if (!changed)
        return;
    TAtom& cell = atoms[index];
    const int oldZ = cell.atomicNumber;
    // The whole record is copied, then the cell shift comes off its position: a copy drawn at x =
    // 2.25 of an atom at 0.25 has shift 2, so an edit to 2.30 is stored as 0.30.
    cell = edited;
    // The unit-cell atom takes positions within its cell, never block coordinates.
    cell.x = edited.x - shift[0];
    cell.y = edited.y - shift[1];
    cell.z = edited.z - shift[2];
    if (cell.atomicNumber != oldZ)
        cell.ApplyElementTables();
    cell.state = 0;
    hasPolyhedra = false;
    modified = true;
    // Comes last, so that the rebuild starts from the new position, the cleared state and the
    // reset polyhedra flag.
    BuildModel();
}

bool TCrystal::KeyDown(QKeyEvent* event)
{
    if (fKeyCallback)
        return TObject::KeyDown(event);
    if (!event)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Z:
        // With no measurements the key is left unhandled and RemoveAt is not reached.
        if (!(mods & Qt::ControlModifier) || MeasurementCount() == 0)
            return false;
        measurements->RemoveAt(0);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (measurements && measurements->FindSelected()) {
            RemoveSelectedMeasurements();
            return false;
        }
        if (!alt)
            return false;
        if (shift) {
            directionVector[0] = 1.0f;
            directionVector[1] = 1.0f;
            directionVector[2] = 3.0f;
            return false;
        }
        atomRadiusFactor = 0.5f;
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int key = event->key();
        if (alt && shift) {
            // The direction moves, then the key does what it does without Alt.
            if (key == Qt::Key_Left)
                directionVector[0] -= 0.1f;
            else if (key == Qt::Key_Right)
                directionVector[0] += 0.1f;
            else if (key == Qt::Key_Up)
                directionVector[1] += 0.1f;
            else
                directionVector[1] -= 0.1f;
        } else if (alt) {
            // Steps are ratios, so opposite keys undo each other: 0.5 goes to 0.55 and back. The
            // pixel radii depend on the factor and are refreshed at once.
            if (key == Qt::Key_Left || key == Qt::Key_Down)
                atomRadiusFactor /= 1.1f;
            else
                atomRadiusFactor *= 1.1f;
            UpdateAtomPixelRadii();
            return true;
        }
        if (!showPlane)
            return false;
        if (key == Qt::Key_Left || key == Qt::Key_Down)
            MoveSectionPlaneInward();
        else
            MoveSectionPlaneOutward();
        return true;
    }
    default:
        return false;
    }
}

void TCrystal::MouseWheel(QWheelEvent* event)
{
    if (!event)
        return;
    // Accepted before the threshold test, so that even a delta too small to zoom is not passed on
    // to the parent widget.
    event->accept();
    const float factor = WheelStepZoom(event->angleDelta().y());
    if (factor == 1.0f)
        return;
    const bool alt = event->modifiers() & Qt::AltModifier;
    // The reciprocal-only view, or Alt in the combined one, zooms the lattice.
    if (displayMode == 1 || (displayMode == 2 && alt)) {
        // The wheel belongs to the lattice here; when there is none, nothing zooms and the crystal
        // keeps its size.
        if (reciprocalLattice)
            reciprocalLattice->Zoom(factor);
        return;
    }
    Zoom(factor);
}
