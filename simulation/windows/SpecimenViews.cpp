/*
 * Turns viewing options into a separate copy of the document's crystal or specimen, turned and
 * captioned for display. ShowSpecimenViewingOptions fills the options from the current specimen,
 * lets the dialog change them and passes them to MakeSpecimenView, which chooses the object by
 * viewKind. ViewDirectionFor supplies its axis and Name its caption, and the front display window
 * then takes the object over. The document itself is only read.
 */
#include "simulation/windows/SpecimenViews.h"

#include <QFileInfo>
#include <QRect>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "crystal/model/TCrystal.h"
#include "simulation/dialogs/ViewingOptionsDialog.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/TDisplayWindow.h"

namespace specimen_views {

// The direction the object is turned to: a plane normal becomes a direction in
// the object's own metric, the exact normal for a view, the nearest lattice
// direction for a cross-section (its box repeats along a whole zone).
void ViewDirectionFor(const TCrystal& object, const TViewingOptions& o, double d[4], bool latticeDirection = false)
{
    d[0] = o.direction.x;
    d[1] = o.direction.y;
    d[2] = o.direction.z;
    d[3] = 0.0;
    if (!o.planeNormal)
        return;
    // A plane normal has the same indices as its direction in a cubic cell, but not in general. In
    // a tetragonal cell with c twice a, the normal of (1,0,1) runs along [4,0,1], because each
    // index is divided by the square of its edge. Both calls rewrite d in place.
    if (latticeDirection)
        object.LatticeDirectionNearHKLNormal(d);
    else
        object.ConvertHKLToUVW(d);
}

// The caption carries the indices the user chose, cut toward zero, not the converted direction:
// 1.9 shows as 1. The format must take exactly three ints.
void Name(TObject& object, const char* format, const TViewingOptions& o)
{
    char text[128];
    std::snprintf(text, sizeof text, format, int(std::trunc(o.direction.x)), int(std::trunc(o.direction.y)),
                  int(std::trunc(o.direction.z)));
    object.SetInfo(object.CreateInfo(text));
}

} // namespace specimen_views

using namespace specimen_views;

// The caller owns the result. Plane indices are converted in the cell of the copy itself, so for
// kSpecimenCell they refer to the specimen's cell and not to the crystal's.
TObject* MakeSpecimenView(const TSimulationDocument& doc, const TViewingOptions& o, const QRect& rect)
{
    double d[4];
    switch (o.viewKind) {
    case TViewingOptions::kCrystalCell: {
        if (!doc.Crystal())
            return nullptr;
        auto* x = new TCrystal(*doc.Crystal());
        x->SetDisplayRect(rect);
        x->magnification = o.magnification;
        x->atomRadiusFactor = o.drawingValue;  // the specimen's model size
        ViewDirectionFor(*x, o, d);
        x->SetZoneAxis(d);
        Name(*x, "Crystal Unit Cell [%d,%d,%d]", o);
        return x;
    }
    case TViewingOptions::kCrossSection: {
        if (!doc.Crystal())
            return nullptr;
        auto* x = new TCrystal(*doc.Crystal());
        x->SetDisplayRect(rect);
        x->magnification = o.magnification;
        ViewDirectionFor(*x, o, d, true);
        x->BuildCrossSection(d, o.width, o.height);
        Name(*x, o.planeNormal ? "Cross Section View HKL = [%d,%d,%d]" : "Cross Section View UVW = [%d,%d,%d]", o);
        return x;
    }
    case TViewingOptions::kSpecimenCell: {
        if (!doc.Specimen())
            return nullptr;
        auto* s = new TSpecimen(*doc.Specimen());
        s->viewKind = TViewingOptions::kSpecimenCell;
        s->SetDisplayRect(rect);
        s->magnification = o.magnification;
        ViewDirectionFor(*s, o, d);
        s->SetZoneAxis(d);
        Name(*s, o.planeNormal ? "Specimen HKL = [%d,%d,%d]" : "Specimen UVW = [%d,%d,%d]", o);
        return s;
    }
    default: return nullptr;
    }
}

bool ShowSpecimenViewingOptions(const TSimulationDocument& doc, QWidget* parent)
{
    const TSpecimen* specimen = doc.Specimen();
    if (!specimen)
        return false;
    TViewingOptions o;
    // The dialog opens on the settings of the document's specimen, not on those of the view now
    // displayed, which is a separate copy.
    o.viewKind = specimen->viewKind;
    o.direction = TVector{specimen->viewDirection[0], specimen->viewDirection[1], specimen->viewDirection[2], 0.0};
    o.magnification = specimen->magnification;
    o.drawingValue = specimen->atomRadiusFactor;
    const QString title = QStringLiteral("Specimen Viewing Options -  ") + QFileInfo(doc.path).completeBaseName();
    if (!RunViewingOptionsDialog(o, title, parent))
        return false;
    TDisplayWindow* front = FrontDisplayWindow();
    const QRect rect = front ? front->GetDrawingRect() : QRect(0, 0, 900, 700);
    ShowInFrontDisplayWindow(MakeSpecimenView(doc, o, rect));
    if (front)
        front->update();
    return true;
}
