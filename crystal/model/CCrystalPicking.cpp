// The refinement crystal under the mouse: the atom at a point, the question,
// ruler and angle tools with their reports, and the model's own mouse events.
#include "crystal/model/CCrystal.h"

#include "core/Alerts.h"
#include "core/TCommander.h"
#include "core/TMessage.h"
#include "core/TObjectList.h"
#include "crystal/model/Measurements.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>

namespace {

// Turns mouse positions into drawn atoms and reports on them. Both searches run from the last
// drawn atom to the first, so the one painted on top wins, and both move the given point to the
// centre of the atom they hit. The distance and angle tools advance a step counter with each
// successful click; they share mFirstPick and mSecondPick and complete a record kept in
// mMeasurements. Reports leave through ShowMessage. Mouse presses and double clicks go to a
// callback first if one is set.
void NameOf(const TProjectedAtom& a, char* out, int size)
{
    std::snprintf(out, size, "%s%s", a.atom.element ? a.atom.element : "", a.atom.label);
}

} // namespace

// Copies the atom out, so the result stays usable after mDisplayAtoms changes. On a miss or a null
// position neither the point nor the output is touched.
bool CCrystal::PickAtom(QPoint* position, TProjectedAtom* out)
{
    if (!position)
        return false;
    for (int i = mNumberOfDisplayAtoms - 1; i >= 0; --i) {
        const TProjectedAtom& a = mDisplayAtoms[i];
        const double dx = (position->x() - mModelRect.left) - a.screenX;
        // Undoes the flip used for drawing: with top 10 and height 200, a click at y = 160 is
        // compared with screenY 50.
        const double dy = (mModelHeight + mModelRect.top - position->y()) - a.screenY;
        const double r2 = double(a.screenRadius) * a.screenRadius;
        // The minimum of 10 makes small atoms easier to hit: at radius 2 a click 3 pixels away
        // still counts, as 9 is below 10.
        if (dx * dx + dy * dy < std::max(10.0, r2)) {
            *position = QPoint(mModelRect.left + int(a.screenX), mModelHeight - int(a.screenY) + mModelRect.top);
            if (out)
                *out = a;
            return true;
        }
    }
    return false;
}

// Returns a pointer into mDisplayAtoms, valid only while that array stays as it is. Unlike
// PickAtom it works in whole pixels and has no minimum size, so an atom of radius 0 cannot be hit.
TProjectedAtom* CCrystal::FindDisplayAtomAt(QPoint* position)
{
    if (!position)
        return nullptr;
    for (int i = mNumberOfDisplayAtoms - 1; i >= 0; --i) {
        TProjectedAtom& a = mDisplayAtoms[i];
        const int dx = (position->x() - mModelRect.left) - int(a.screenX);
        const int dy = (mModelHeight + mModelRect.top - position->y()) - int(a.screenY);
        if (dx * dx + dy * dy < a.screenRadius * a.screenRadius) {
            *position = QPoint(mModelRect.left + int(a.screenX), mModelHeight - int(a.screenY) + mModelRect.top);
            return &a;
        }
    }
    return nullptr;
}

// The point is a copy, so the move to the atom's centre does not reach the caller.
bool CCrystal::Contains(QPoint point)
{
    TProjectedAtom scratch;
    return PickAtom(&point, &scratch);
}

void CCrystal::ShowAtomInfo(QPoint* position)
{
    TProjectedAtom picked;
    if (!PickAtom(position, &picked))
        return;
    Invalidate();
    // The view coordinates back to fractional block coordinates.
    double A[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A[i][j] = mViewMatrix[i][j];
    // The view position is the matrix times the fractional position, so solving the system for f
    // needs no inverse matrix.
    const double v[3] = {picked.viewX, picked.viewY, picked.viewZ};
    double f[3];
    Solve3(A, v, f);
    char name[32], text[80];
    NameOf(picked, name, sizeof name);
    std::snprintf(text, sizeof text, "%s: at (%.3f,%.3f,%.3f)", name, f[0], f[1], f[2]);
    ShowMessage(text);
}

// Reports view coordinates, not the fractions ShowAtomInfo gives. MeasureAngle uses it for its
// second atom too.
void CCrystal::ShowFirstAtom(const TProjectedAtom& atom)
{
    char name[32], text[80];
    NameOf(atom, name, sizeof name);
    std::snprintf(text, sizeof text, "First Atom %s' at x = %.2f , y = %.2f , z = %.2f", name, atom.viewX, atom.viewY,
                  atom.viewZ);
    ShowMessage(text);
}

void CCrystal::MeasureDistance(QPoint* position)
{
    if (mDistanceStep == 0) {
        // A click that misses leaves the step unchanged, so the user can simply try again.
        if (!PickAtom(position, &mFirstPick))
            return;
        mDistanceStep = 1;
        AddMeasurement(new TLineMeasurement(nullptr, &mFirstPick));
        ShowFirstAtom(mFirstPick);
        return;
    }
    if (!PickAtom(position, &mSecondPick))
        return;
    mDistanceStep = 0;
    // The record is looked up again because the list may have changed between the clicks; without
    // it the distance is still reported from the stored picks.
    if (mMeasurements)
        if (auto* line = dynamic_cast<TLineMeasurement*>(mMeasurements->FindOfType(TLineMeasurement::kKind, 0)))
            line->SetSecondAtom(&mSecondPick);
    const double dx = mSecondPick.viewX - mFirstPick.viewX, dy = mSecondPick.viewY - mFirstPick.viewY,
                 dz = mSecondPick.viewZ - mFirstPick.viewZ;
    // The projected distance leaves out the depth: differences of 3, 4 and 12 give 5 projected and
    // 13 real.
    const double projected = std::sqrt(dx * dx + dy * dy);
    const double real = std::sqrt(dz * dz + projected * projected);
    char first[32], second[32], text[80];
    NameOf(mFirstPick, first, sizeof first);
    NameOf(mSecondPick, second, sizeof second);
    std::snprintf(text, sizeof text, "Dist. between %s' and '%s' :Real: %.2f A,  Proj : %.2f A", first, second, real,
                  projected);
    ShowMessage(text);
}

// Takes three clicks, with the second atom as the vertex; the step goes 0, 1, 2 and back to 0
// after the third hit.
void CCrystal::MeasureAngle(QPoint* position)
{
    if (mAngleStep == 0) {
        if (!PickAtom(position, &mFirstPick))
            return;
        mAngleStep = 1;
        AddMeasurement(new TAngleMeasurement(nullptr, &mFirstPick));
        ShowFirstAtom(mFirstPick);
        return;
    }
    auto* newest = mMeasurements ? dynamic_cast<TAngleMeasurement*>(mMeasurements->FindOfType(TAngleMeasurement::kKind, 0))
                                 : nullptr;
    if (mAngleStep == 1) {
        if (!PickAtom(position, &mSecondPick))
            return;
        mAngleStep = 2;
        if (newest)
            newest->SetSecondAtom(&mSecondPick);
        ShowFirstAtom(mSecondPick);
        return;
    }
    if (!PickAtom(position, &mThirdPick))
        return;
    if (newest)
        newest->SetThirdAtom(&mThirdPick);
    mAngleStep = 0;
    // Both arms start at the second atom, so the angle between them is the one at the vertex.
    const double u[3] = {mFirstPick.viewX - mSecondPick.viewX, mFirstPick.viewY - mSecondPick.viewY,
                         mFirstPick.viewZ - mSecondPick.viewZ};
    const double v[3] = {mThirdPick.viewX - mSecondPick.viewX, mThirdPick.viewY - mSecondPick.viewY,
                         mThirdPick.viewZ - mSecondPick.viewZ};
    // A zero-length arm gives 0 rather than NaN.
    auto angle = [](double dot, double n1, double n2) {
        if (!(n1 > 0 && n2 > 0))
            return 0.0;
        // Rounding can push the cosine just past 1, where acos would return NaN, hence the clamp.
        return std::acos(std::clamp(dot / (n1 * n2), -1.0, 1.0)) * 180.0 / 3.1415926;
    };
    // Arms (1, 0, 0) and (1, 0, 1) give 0 degrees projected but 45 real. An arm pointing straight
    // along the view has no projected length and gives 0 here.
    const double projected = angle(u[0] * v[0] + u[1] * v[1], std::hypot(u[0], u[1]), std::hypot(v[0], v[1]));
    const double real = angle(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]),
                              std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    char text[80];
    std::snprintf(text, sizeof text, "Measured Angle:  %.2f Deg. Projected: %.2f", real, projected);
    ShowMessage(text);
}

void CCrystal::AddMeasurement(TObject* record)
{
    if (!record)
        return;
    // The list is created with the first measurement, so the tools must cope with a null list
    // before that.
    if (!mMeasurements)
        mMeasurements = std::make_unique<TObjectList>();
    record->SetParentWidget(mWidget);
    mMeasurements->Add(record);
}

void CCrystal::ShowMessage(const char* text)
{
    // Without a commander the text still reaches the log.
    if (mCommander) {
        TMessage message('pMsg', text);
        mCommander->BroadcastMessage(message);
    }
    AppendToLog(QString::fromLatin1(text) + QLatin1Char('\n'));
}

bool CCrystal::MouseDown(QMouseEvent* event, int tool)
{
    if (fMouseDownCallback)
        return fMouseDownCallback(this, event, tool);
    // No work is done here; the result just tells whether the tool is 0 or 1.
    return tool == 0 || tool == 1;
}

bool CCrystal::MouseDoubleClick(QMouseEvent* event, int tool)
{
    if (fDoubleClickCallback)
        return fDoubleClickCallback(this, event, tool);
    // The orientation is the one the direction gives, so later rotations start from it.
    CalculateViewMatrix(mViewDirection);
    fZoom = 1.0f;
    mPanX = mPanY = 0.0f;
    FitToView();
    // Comes last so that the projected atoms follow the new matrix, zoom and pan.
    UpdateProjection();
    return true;
}

void CCrystal::MouseWheel(QWheelEvent* event)
{
    if (!event)
        return;
    const int dy = event->angleDelta().y();
    // Also drops purely horizontal scrolling, where dy is 0.
    if (std::abs(dy) < 6)
        return;
    // The exponent makes opposite turns cancel: 120 gives about 1.095 and -120 about 0.913, whose
    // product is 1.
    const float factor = float(std::pow(1.2, dy / 240.0));
    // Turns below about 14 change the scale by less than 1 percent and are dropped, so tiny steps
    // cause no zoom.
    if (std::fabs(1.0f - factor) < 0.01f)
        return;
    Zoom(factor);
    event->accept();
}
