/*
 * Asks for the zone axis along which a cell is sliced, the number of equal slabs and whether to
 * compute their potentials. The slab count in the options passed in becomes both the limit and the
 * starting value of the spin box. Typing a new zone builds a throwaway specimen for it, whose atom
 * heights and cell length give a new limit and thickness. OK reads the fields again into a private
 * copy of the options, and the run function hands that copy to the caller only when the dialog was
 * accepted.
 */
#include "simulation/dialogs/SliceUnitCellDialog.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TAtom.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

using namespace SimulationDialogFields;

namespace SliceUnitCellRule {

// The largest gap between successive heights (fractional z, each gap in
// single precision) sets the slab: floor(c / (gap c) + 0.001) slabs. The gap
// across the cell boundary does not count. Fewer than two heights, or gaps
// below 1e-4 A (the slab tolerance), leave one slab.
int CountFromLargestGap(const TAtom* atoms, int count, double c)
{
    // Heights 0, 0.25 and 0.5 with c = 4 give a largest gap of 0.25, a span of 1 A and floor(4 / 1
    // + 0.001) = 4 slabs. A null atom array leaves the list empty and so ends in one slab.
    std::vector<double> z;
    for (int i = 0; atoms && i < count; ++i)
        z.push_back(atoms[i].z);
    std::sort(z.begin(), z.end());
    float gap = 0.0f;
    for (std::size_t i = 1; i < z.size(); ++i)
        gap = std::max(gap, float(z[i] - z[i - 1]));
    const float length = float(c);
    const float span = gap * length;
    // The negated comparison also sends a NaN span, as from a NaN cell length, to one slab.
    if (!(span >= 1e-4f))
        return 1;
    // The 0.001 keeps a quotient that single precision leaves just under a whole number, such as
    // 2.9999998, from losing a slab.
    const double n = std::floor(double(length / span) + 0.001);
    // A gap wider than the cell, as with heights 0 and 1.5, floors to 0 and is raised to 1. The
    // cap keeps the conversion to int in range.
    return n >= 1.0 ? int(std::min(n, 1e9)) : 1;
}

} // namespace SliceUnitCellRule

int SliceUnitCellCount(const TSpecimen& s)
{
    return SliceUnitCellRule::CountFromLargestGap(s.atoms, s.atomCount, s.c);
}

// The specimen is held by reference and must outlive the dialog; the options are copied.
TSliceUnitCellDialog::TSliceUnitCellDialog(const TSpecimen& specimen, const TSliceUnitCellOptions& options,
                                           QWidget* parent)
    : QDialog(parent), fSpecimen(specimen), fOptions(options), fZone(options.zoneAxis), fC(float(specimen.c))
{
    setObjectName(QStringLiteral("TSliceUnitCellDialog"));
    setWindowTitle(QStringLiteral("Slice Unit Cell Options"));
    setFixedSize(380, 222);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Slicing Options"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* g = new QGridLayout(group);
    AddLabel(g, QStringLiteral("Zone axis for slicing"), 0, 0, group);
    AddLabel(g, QStringLiteral("u"), 0, 1, group);
    AddLabel(g, QStringLiteral("v"), 0, 2, group);
    AddLabel(g, QStringLiteral("w"), 0, 3, group);
    AddEdit(g, "zoneAxisU", 1, 1, group)->setText(General(fZone.x));
    AddEdit(g, "zoneAxisV", 1, 2, group)->setText(General(fZone.y));
    AddEdit(g, "zoneAxisW", 1, 3, group)->setText(General(fZone.z));
    AddLabel(g, QStringLiteral("The slices are of equal thickness with no empty slices"), 2, 0, group)
        ->setObjectName(QStringLiteral("label_8"));
    AddLabel(g, QStringLiteral("Set the number of Slices"), 3, 0, group);
    fSlices = new QSpinBox(group);
    fSlices->setObjectName(QStringLiteral("numSlices"));
    fSlices->setMinimumWidth(50);
    g->addWidget(fSlices, 3, 1);
    fThickness = AddLabel(g, QStringLiteral("2.0"), 3, 2, group);
    fThickness->setObjectName(QStringLiteral("sliceThickness"));
    AddLabel(g, QStringLiteral("\u00c5"), 3, 3, group);
    auto* potential = new QCheckBox(QStringLiteral("Calculate each Projected Potential"), group);
    potential->setObjectName(QStringLiteral("calculatePotential"));
    potential->setChecked(options.calculatePotential);
    g->addWidget(potential, 4, 0, 1, 4);
    outer->addWidget(group);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TSliceUnitCellDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);

    const int n = std::max(1, options.numSlices);
    fSlices->setRange(1, n);
    fSlices->setValue(n);
    // Called directly because the spin box is not connected yet; it replaces the placeholder text
    // of the thickness label.
    numSlicesChanged(n);
    for (const char* name : {"zoneAxisU", "zoneAxisV", "zoneAxisW"})
        connect(Find<QLineEdit>(this, name), &QLineEdit::textEdited, this, &TSliceUnitCellDialog::zoneAxisEdited);
    connect(fSlices, &QSpinBox::valueChanged, this, &TSliceUnitCellDialog::numSlicesChanged);
}

// Sets the limit and the value together, so a slab count chosen earlier is replaced whenever an
// axis field is edited. While the fields read as 0 0 0 the previous limit and cell length stay in
// force.
void TSliceUnitCellDialog::zoneAxisEdited(const QString&)
{
    fZone.x = WholeInt(Find<QLineEdit>(this, "zoneAxisU")->text());
    fZone.y = WholeInt(Find<QLineEdit>(this, "zoneAxisV")->text());
    fZone.z = WholeInt(Find<QLineEdit>(this, "zoneAxisW")->text());
    if (fZone.x == 0 && fZone.y == 0 && fZone.z == 0)
        return;
    // A bounded specimen keeps its box whatever the zone; otherwise the cell is cut
    // from the source crystal for the typed zone.
    std::unique_ptr<TSpecimen> probe;
    if (fSpecimen.bounded || !fSpecimen.sourceCrystal)
        probe = std::make_unique<TSpecimen>(fSpecimen);
    else
        probe = std::make_unique<TSpecimen>(fSpecimen.sourceCrystal, TVector{fZone.x, fZone.y, fZone.z, 0}, false);
    // Must be set before the spin box changes, since the thickness shown is computed from it.
    fC = float(probe->c);
    const int n = SliceUnitCellCount(*probe);
    fSlices->setRange(1, n);
    fSlices->setValue(n);
    // The spin box signals only a changed value. If the new zone has the same count but another
    // cell length, this call is what refreshes the thickness.
    numSlicesChanged(n);
}

void TSliceUnitCellDialog::numSlicesChanged(int count)
{
    fThickness->setText(General(fC / float(std::max(1, count))));
}

void TSliceUnitCellDialog::accept()
{
    if (!NumberFieldsAccepted(this))
        return;
    const double u = WholeInt(Find<QLineEdit>(this, "zoneAxisU")->text());
    const double v = WholeInt(Find<QLineEdit>(this, "zoneAxisV")->text());
    const double w = WholeInt(Find<QLineEdit>(this, "zoneAxisW")->text());
    if (u == 0 && v == 0 && w == 0) {
        ShowAlert("The Zone Axis [000] is not allowed");
        return;
    }
    // Set one by one so that the fourth value of the vector stays as the caller gave it.
    fOptions.zoneAxis.x = u;
    fOptions.zoneAxis.y = v;
    fOptions.zoneAxis.z = w;
    fOptions.numSlices = fSlices->value();
    fOptions.calculatePotential = Find<QCheckBox>(this, "calculatePotential")->isChecked();
    QDialog::accept();
}

// On false the options are untouched. After an accepted run numSlices holds the choice, so put the
// limit back into it before running the dialog again.
bool RunSliceUnitCellDialog(TSimulationDocument& doc, TSliceUnitCellOptions& options, QWidget* parent)
{
    const TSpecimen* specimen = doc.Specimen();
    if (!specimen || doc.layered)
        return false;
    TSliceUnitCellDialog dialog(*specimen, options, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    options = dialog.Result();
    return true;
}
