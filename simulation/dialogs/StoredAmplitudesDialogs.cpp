/*
 * Carries a specimen's list of recorded reflections through two nested dialogs and back.
 * StoredBeamsOf copies the specimen's flag, count and arrays into a TStoredBeams, EditStoredBeams
 * runs the list dialog on that copy, and SetStoredBeams writes it back. The list dialog works on
 * its own vector and opens the index dialog for one triple at a time. A triple is tested against
 * the zone when it is entered, and the whole list is tested again on OK. RunStoredAmplitudesDialog
 * joins these steps for a document and marks the exit waves out of date after a real change.
 */
#include "simulation/dialogs/StoredAmplitudesDialogs.h"

#include <algorithm>
#include <cmath>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

namespace StoredAmplitudesDialogs {

QString LineText(int number, const TVector& v)
{
    // The widths are minimums, so indices of up to eight characters line up in columns. Four ints
    // of at most 11 characters with three spaces need 47, well inside the buffer.
    char text[96];
    std::snprintf(text, sizeof text, "%d %8d %8d %8d", number, RoundToInt(v.x), RoundToInt(v.y), RoundToInt(v.z));
    return QString::fromLatin1(text);
}

bool SameIndices(const TVector& a, const TVector& b)
{
    // Indices are whole numbers held as doubles, so a tolerance far below 1 amounts to equality.
    // The fourth component of the vector is not compared.
    return std::abs(a.x - b.x) < 1e-5 && std::abs(a.y - b.y) < 1e-5 && std::abs(a.z - b.z) < 1e-5;
}

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    // accept is virtual, so connecting to the QDialog slot still runs the override of the dialog
    // passed in, and its checks come before closing.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace StoredAmplitudesDialogs

TStoredBeams StoredBeamsOf(const TSpecimen& s)
{
    TStoredBeams beams;
    beams.store = s.storeAmplitudes;
    // With the flag off the list stays empty even if the arrays still hold entries.
    if (!s.storeAmplitudes)
        return beams;
    // The count and the three arrays are separate members and may disagree, so the smallest bounds
    // the loop. A count of 5 with arrays of 5, 5 and 4 gives four triples; a negative count gives
    // none.
    const int n = std::min<int>({int(s.numStoredBeams), int(s.storedBeamH.size()), int(s.storedBeamK.size()),
                                 int(s.storedBeamL.size())});
    for (int i = 0; i < n; ++i)
        beams.hkl.push_back({s.storedBeamH[i], s.storedBeamK[i], s.storedBeamL[i]});
    return beams;
}

void SetStoredBeams(TSpecimen& s, const TStoredBeams& beams)
{
    // An empty list is stored as "off", so the flag is not set with a count of 0. The arrays are
    // cleared in both cases, which leaves no old indices behind a cleared flag.
    const bool store = beams.store && !beams.hkl.empty();
    s.storeAmplitudes = store;
    // The cast relies on the list holding at most kMaxReflections entries, the limit that the list
    // dialog keeps.
    s.numStoredBeams = store ? std::int16_t(beams.hkl.size()) : 0;
    s.storedBeamH.clear();
    s.storedBeamK.clear();
    s.storedBeamL.clear();
    if (!store)
        return;
    for (const auto& r : beams.hkl) {
        s.storedBeamH.push_back(r[0]);
        s.storedBeamK.push_back(r[1]);
        s.storedBeamL.push_back(r[2]);
    }
}

bool EditStoredBeams(TStoredBeams& beams, const TVector& zone, QWidget* parent)
{
    std::vector<TVector> entries;
    if (beams.store)
        for (const auto& r : beams.hkl)
            entries.push_back(TVector{double(r[0]), double(r[1]), double(r[2]), 0.0});
    THKLDialog dialog(zone, entries, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    // The result is built aside and compared before beams is touched. The comparison ignores the
    // lists when both flags are off, but otherwise order counts: the same reflections in another
    // sequence are a change.
    TStoredBeams edited;
    for (const TVector& v : dialog.GetReflections())
        edited.hkl.push_back({std::int16_t(RoundToInt(v.x)), std::int16_t(RoundToInt(v.y)),
                              std::int16_t(RoundToInt(v.z))});
    // Emptying the list and pressing OK is how recording is switched off.
    edited.store = !edited.hkl.empty();
    if (edited == beams)
        return false;
    beams = edited;
    return true;
}

// ---- index dialog ----

TSetHKLDialog::TSetHKLDialog(const TVector& zone, const TVector& initial, QWidget* parent)
    : QDialog(parent), fZone(zone), fIndices(initial)
{
    setObjectName(QStringLiteral("TSetHKLDialog"));
    setWindowTitle(QStringLiteral("Set Reflection Indices"));
    resize(189, 96);
    auto* grid = new QGridLayout(this);
    using namespace SimulationDialogFields;
    const char* names[3] = {"hValue", "kValue", "lValue"};
    const char* labels[3] = {"h", "k", "l"};
    const double values[3] = {initial.x, initial.y, initial.z};
    QLineEdit* edits[3];
    for (int i = 0; i < 3; ++i) {
        AddLabel(grid, QLatin1String(labels[i]), 0, i, this);
        edits[i] = AddEdit(grid, names[i], 1, i, this);
        // The fields take whole indices, so the initial values are rounded for display. fIndices
        // keeps the vector passed in until OK replaces it.
        edits[i]->setText(QString::number(RoundToInt(values[i])));
        SetPointSize(edits[i], 8);
    }
    fH = edits[0];
    fK = edits[1];
    fL = edits[2];
    grid->addWidget(StoredAmplitudesDialogs::OkCancel(this), 2, 0, 1, 3);
}

void TSetHKLDialog::accept()
{
    if (!NumberFieldsAccepted(this))
        return;
    using namespace SimulationDialogFields;
    const int h = WholeInt(fH->text()), k = WholeInt(fK->text()), l = WholeInt(fL->text());
    // The specimen keeps indices in 16 bits; larger ones would come back as others.
    for (int v : {h, k, l}) {
        // The check must come before the indices are handed on, because EditStoredBeams narrows
        // them to 16 bits without a test of its own.
        if (v < -32767 || v > 32767) {
            ShowAlert("Reflection indices must lie between -32767 and 32767");
            return;
        }
    }
    const double d = h * fZone.x + k * fZone.y + l * fZone.z;
    // In zone [1,1,0] the triple (1,-1,0) sums to 0 and passes, while (1,0,0) sums to 1 and is
    // refused. The negated comparison also refuses a sum that is not a number.
    if (!(std::abs(float(d)) < 0.0001f)) {
        ShowAlert("Reflection is not in the zone");
        return;
    }
    fIndices = TVector{double(h), double(k), double(l), 0.0};
    QDialog::accept();
}

// ---- list dialog ----

THKLDialog::THKLDialog(const TVector& zone, const std::vector<TVector>& entries, QWidget* parent)
    : QDialog(parent), fZone(zone)
{
    setObjectName(QStringLiteral("THKLDialog"));
    setWindowTitle(QStringLiteral("Set Reflections"));
    resize(295, 206);
    auto* outer = new QHBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Store Amplitudes and Phases for:"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* v = new QVBoxLayout(group);
    auto* heads = new QHBoxLayout();
    for (const char* head : {"#", "h", "k", "l"})
        heads->addWidget(new QLabel(QLatin1String(head), group));
    v->addLayout(heads);
    fList = new QListWidget(group);
    fList->setObjectName(QStringLiteral("hklList"));
    SetPointSize(fList, 8);
    v->addWidget(fList);
    outer->addWidget(group);
    auto* buttons = new QVBoxLayout();
    auto makeButton = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    fAdd = makeButton("addButton", "Add...");
    fDelete = makeButton("deleteButton", "Delete");
    fClear = makeButton("clearButton", "Clear");
    fEdit = makeButton("editButton", "Edit...");
    buttons->addStretch();
    buttons->addWidget(StoredAmplitudesDialogs::OkCancel(this));
    outer->addLayout(buttons);

    fDelete->setEnabled(false);
    fEdit->setEnabled(false);
    // Row i of fList shows fEntries[i]; the other methods index both with the same row, so they
    // must grow and shrink together. Entries beyond the limit are dropped here. The number shown
    // is the size after the push, so it starts at 1.
    for (const TVector& e : entries) {
        if (int(fEntries.size()) >= TStoredBeams::kMaxReflections)
            break;
        fEntries.push_back(e);
        fList->addItem(StoredAmplitudesDialogs::LineText(int(fEntries.size()), e));
    }
    fClear->setEnabled(!fEntries.empty());
    connect(fAdd, &QPushButton::clicked, this, &THKLDialog::addReflection);
    connect(fDelete, &QPushButton::clicked, this, &THKLDialog::deleteReflection);
    connect(fClear, &QPushButton::clicked, this, &THKLDialog::clearList);
    connect(fEdit, &QPushButton::clicked, this, &THKLDialog::editReflection);
    connect(fList, &QListWidget::itemClicked, this, &THKLDialog::clickedReflection);
    connect(fList, &QListWidget::itemDoubleClicked, this, &THKLDialog::doubleClickedReflection);
}

void THKLDialog::addReflection()
{
    if (int(fEntries.size()) >= TStoredBeams::kMaxReflections) {
        ShowAlert("The list holds at most 32767 reflections");
        return;
    }
    auto* dialog = new TSetHKLDialog(fZone, TVector{}, this); // goes with this dialog
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return;
    // The index dialog is a child of this one and still exists after its modal run, so its result
    // can be read here.
    const TVector v = dialog->GetIndices();
    for (const TVector& e : fEntries) {
        if (StoredAmplitudesDialogs::SameIndices(e, v)) {
            char text[128];
            std::snprintf(text, sizeof text, "Reflection [%d,%d,%d] is already in the list", RoundToInt(v.x),
                          RoundToInt(v.y), RoundToInt(v.z));
            ShowAlert(text);
            return;
        }
    }
    fEntries.push_back(v);
    fList->addItem(StoredAmplitudesDialogs::LineText(int(fEntries.size()), v));
    if (fEntries.size() == 1)
        fClear->setEnabled(true);
}

void THKLDialog::clickedReflection(QListWidgetItem*)
{
    const int row = fList->currentRow();
    if (row >= 0 && row < int(fEntries.size())) {
        fDelete->setEnabled(true);
        fEdit->setEnabled(true);
    }
}

void THKLDialog::deleteReflection()
{
    const int row = fList->currentRow();
    if (!fEntries.empty() && row >= 0 && row < int(fEntries.size())) {
        // takeItem gives up ownership of the item, so it has to be deleted here.
        delete fList->takeItem(row);
        fEntries.erase(fEntries.begin() + row);
        // Without a current row, a further press of Delete or Edit fails the row test and does
        // nothing until another line is picked.
        fList->setCurrentRow(-1);
    }
    if (fEntries.empty()) {
        fDelete->setEnabled(false);
        fEdit->setEnabled(false);
        fClear->setEnabled(false);
    }
}

void THKLDialog::clearList()
{
    fEntries.clear();
    fList->clear();
    fDelete->setEnabled(false);
    fEdit->setEnabled(false);
    fClear->setEnabled(false);
}

void THKLDialog::editReflection()
{
    const int row = fList->currentRow();
    if (row >= 0 && row < int(fEntries.size()))
        EditRow(row);
}

void THKLDialog::doubleClickedReflection(QListWidgetItem* item)
{
    // The row comes from the item that was hit, not from the list's current row.
    const int row = item ? fList->row(item) : -1;
    if (row >= 0 && row < int(fEntries.size()))
        EditRow(row);
}

void THKLDialog::EditRow(int row)
{
    auto* dialog = new TSetHKLDialog(fZone, fEntries[size_t(row)], this);
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return;
    const TVector v = dialog->GetIndices();
    if (StoredAmplitudesDialogs::SameIndices(v, fEntries[size_t(row)]))
        return;
    fEntries[size_t(row)] = v;
    fList->item(row)->setText(StoredAmplitudesDialogs::LineText(row + 1, v));
}

void THKLDialog::accept()
{
    // The entries given to the constructor have not been tested against this zone, which may be
    // newer than the list, so all are checked here. The products are 64-bit because 32767 times a
    // zone index of 70000 is already beyond a 32-bit int. The first reflection outside the zone
    // stops the OK and keeps the dialog open.
    const int u = RoundToInt(fZone.x), v = RoundToInt(fZone.y), w = RoundToInt(fZone.z);
    for (const TVector& e : fEntries) {
        const int h = RoundToInt(e.x), k = RoundToInt(e.y), l = RoundToInt(e.z);
        if (static_cast<long long>(h) * u + static_cast<long long>(k) * v + static_cast<long long>(l) * w != 0) {
            char text[160];
            std::snprintf(text, sizeof text, "Reflection [%d,%d,%d] is not in the zone [%d,%d,%d]", h, k, l, u, v, w);
            ShowAlert(text);
            return;
        }
    }
    QDialog::accept();
}

bool RunStoredAmplitudesDialog(TSimulationDocument& doc, QWidget* parent)
{
    TSpecimen* specimen = doc.Specimen();
    if (!specimen)
        return false;
    TStoredBeams beams = StoredBeamsOf(*specimen);
    if (!EditStoredBeams(beams, specimen->zoneAxis, parent))
        return false;
    // Reached only when the list really changed; Cancel or an OK without changes returns above and
    // leaves the specimen and the exit waves alone.
    SetStoredBeams(*specimen, beams);
    Invalidate(doc, TInvalidation::kExitWaves);
    if (TSimulation* sim = doc.Simulation())
        RefreshSimulationParameters(*sim);
    return true;
}
