/*
 * Lets the user choose between electron and X-ray scattering factors for a simulation document,
 * and builds tables of the matching fit parameters. The dialog works on copies of the document's
 * two flags, and only an accepted, changed choice is written back, pushed into the specimen and
 * crystal, and followed by a full invalidation. The table functions are separate from the dialog:
 * they read the document's flags and the specimen's atom types and return plain data, which the
 * table windows turn into cells. A null document is valid for the tables and means every element
 * from 1 to 92.
 */
#include "simulation/dialogs/ScatteringFactorDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>
#include <cstring>

#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/ScatteringFactors.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/XRayScattering.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/ScatteringTableWindows.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

// The document's flags are copied into members, so Cancel has nothing to undo. The object names
// set below matter: the slots and accept() find the widgets by them, and renaming one makes
// findChild return null there.
TScatteringFactorOptionDialog::TScatteringFactorOptionDialog(TSimulationDocument& doc, QWidget* parent)
    : QDialog(parent), fDoc(doc), fElectron(doc.useElectronScatteringParameters),
      fFiveGaussians(doc.use5ParameterXRayFit)
{
    setObjectName(QStringLiteral("TScatteringFactorOptionDialog"));
    setWindowTitle(QStringLiteral("Scattering Factors Options"));
    resize(346, 167);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Choose the type of fit for the scattering factors"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* v = new QVBoxLayout(group);
    auto* electron = new QRadioButton(QStringLiteral("Use Electron Scattering Factors"), group);
    electron->setObjectName(QStringLiteral("electron"));
    auto* xray = new QRadioButton(QStringLiteral("Use X-Ray Scattering Factors"), group);
    xray->setObjectName(QStringLiteral("xray"));
    auto* eleven = new QCheckBox(QStringLiteral("Use 11 parameter fit instead of 9"), group);
    eleven->setObjectName(QStringLiteral("eleven"));
    SetPointSize(eleven, 8);
    v->addWidget(electron);
    v->addWidget(xray);
    v->addWidget(eleven);
    outer->addWidget(group);
    auto* setAsDefault = new QCheckBox(QStringLiteral("Set as Default"), this);
    setAsDefault->setObjectName(QStringLiteral("setAsDefault"));
    SetPointSize(setAsDefault, 8);
    outer->addWidget(setAsDefault);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TScatteringFactorOptionDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);

    // The tick shows the document's X-ray fit even when electron factors are active and the box is
    // disabled, so switching to X-ray starts from the stored fit.
    eleven->setChecked(fFiveGaussians);
    if (fElectron) {
        electron->setChecked(true);
        eleven->setEnabled(false);
    } else {
        xray->setChecked(true);
    }
    // The clicked signal comes from user action and not from setChecked, so the initial selection
    // above does not run these slots. The enabled state is therefore set by hand for the electron
    // case.
    connect(electron, &QRadioButton::clicked, this, &TScatteringFactorOptionDialog::selectElectronFit);
    connect(xray, &QRadioButton::clicked, this, &TScatteringFactorOptionDialog::selectXRayFit);
}

// Disables the fit box but leaves its tick alone, so going back to X-ray factors brings the
// earlier selection back.
void TScatteringFactorOptionDialog::selectElectronFit(bool on)
{
    if (!on)
        return;
    findChild<QCheckBox*>(QStringLiteral("eleven"))->setEnabled(false);
    fElectron = true;
}

void TScatteringFactorOptionDialog::selectXRayFit(bool on)
{
    if (!on)
        return;
    findChild<QCheckBox*>(QStringLiteral("eleven"))->setEnabled(true);
    fElectron = false;
}

// Reads the final state from the widgets, compares it with the document, optionally saves it as
// the default, and only then applies it. The base accept() comes last, so Changed() is already
// valid when the modal loop ends.
void TScatteringFactorOptionDialog::accept()
{
    fElectron = findChild<QRadioButton*>(QStringLiteral("electron"))->isChecked();
    // With electron factors chosen the tick is ignored and the member keeps the value copied from
    // the document. That value is also what "Set as Default" then saves for the X-ray fit.
    if (!fElectron)
        fFiveGaussians = findChild<QCheckBox*>(QStringLiteral("eleven"))->isChecked();
    // A different X-ray fit counts only while X-ray factors are chosen. Someone who selects X-ray,
    // flips the tick and returns to electron factors has changed nothing, and no recalculation is
    // triggered.
    fChanged = fElectron != fDoc.useElectronScatteringParameters ||
               (!fElectron && fFiveGaussians != fDoc.use5ParameterXRayFit);
    const bool asDefault = findChild<QCheckBox*>(QStringLiteral("setAsDefault"))->isChecked();
    if (asDefault) {
        QSettings settings;
        settings.beginGroup(QStringLiteral("scatteringFactorParameterFit"));
        settings.setValue(QStringLiteral("UseElectronScatteringParameters"), fElectron);
        settings.setValue(QStringLiteral("Use5ParameterXRayFit"), fFiveGaussians);
        settings.endGroup();
        settings.sync();
    }
    // Only a changed choice touches the document: the default alone is a setting.
    if (fChanged) {
        // The document is updated first because the loop below copies its flags into the crystals.
        fDoc.useElectronScatteringParameters = fElectron;
        if (!fElectron)
            fDoc.use5ParameterXRayFit = fFiveGaussians;
        // Specimen and crystal carry their own copies of the flags, so both need the update, and
        // either may be null. The cast gives the two list entries one pointer type. The flags are
        // set before the factors are loaded, so the reload runs under the new choice.
        for (TCrystal* x : {static_cast<TCrystal*>(fDoc.Specimen()), fDoc.Crystal()}) {
            if (!x)
                continue;
            x->useElectronScatteringParameters = fDoc.useElectronScatteringParameters;
            x->use5ParameterXRayFit = fDoc.use5ParameterXRayFit;
            x->LoadScatteringFactors();
        }
        Invalidate(fDoc, TInvalidation::kAll);
    }
    QDialog::accept();
}

bool RunScatteringFactorsDialog(TSimulationDocument& doc, QWidget* parent)
{
    TScatteringFactorOptionDialog dialog(doc, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted && dialog.Changed();
}

// ---- tables ----

namespace ScatteringFactorTables {

// Atomic numbers start at 1 and the symbol array at 0, so Z = 1 reads entry 0. A number outside
// the array yields "?" instead of an invalid read.
QString SymbolOf(int Z)
{
    return Z >= 1 && Z <= kElementSymbolCount ? QString::fromLatin1(ElementSymbols[Z - 1]) : QStringLiteral("?");
}

// The atomic numbers of the document's atom types, or 1..92 without a document.
std::vector<int> Elements(const TSimulationDocument* doc)
{
    // A document without a specimen, or whose specimen has no atom type list, gives an empty
    // result, and its table then has columns but no rows. The order follows the atom types, which
    // XRayScatteringTable relies on.
    std::vector<int> z;
    const TSpecimen* s = doc ? doc->Specimen() : nullptr;
    if (s && s->atomTypeNumbers) {
        for (int j = 0; j < s->atomTypeCount; ++j)
            z.push_back(s->atomTypeNumbers[j]);
    } else if (!doc) {
        for (int j = 1; j <= 92; ++j)
            z.push_back(j);
    }
    return z;
}

} // namespace ScatteringFactorTables

TScatteringTable ElectronScatteringTable(const TSimulationDocument* doc)
{
    TScatteringTable t;
    t.title = QStringLiteral("Electron Scattering Factors Parameter Fit");
    for (int i = 1; i <= 4; ++i)
        t.columns << QStringLiteral("a[%1]").arg(i) << QStringLiteral("b[%1]").arg(i);
    for (int Z : ScatteringFactorTables::Elements(doc)) {
        TElectronScatteringParameters p;
        ReadElectronScatteringParameters(Z, p);
        // Without a document the label is the symbol delivered with the parameters; with one it
        // comes from the atomic number.
        t.rows << (doc ? ScatteringFactorTables::SymbolOf(Z) : QString::fromLatin1(p.symbol));
        std::vector<double> row;
        for (int i = 0; i < 4; ++i) {
            row.push_back(p.a[i]);
            row.push_back(p.b[i]);
        }
        t.values.push_back(row);
    }
    return t;
}

TScatteringTable XRayScatteringTable(const TSimulationDocument* doc)
{
    TScatteringTable t;
    t.title = QStringLiteral("XRay Scattering Factors Parameter Fit");
    // Five Gaussians give 2 * 5 + 1 = 11 columns, four give 2 * 4 + 1 = 9. Each row below must
    // push the same number of values in the same a, b order, with c last.
    const bool five = !doc || doc->use5ParameterXRayFit;
    const int gaussians = five ? 5 : 4;
    for (int i = 1; i <= gaussians; ++i)
        t.columns << QStringLiteral("a[%1]").arg(i) << QStringLiteral("b[%1]").arg(i);
    t.columns << QStringLiteral("c");
    // The five-Gaussian rows are looked up by the atom type's own symbol, as
    // the calculation does, so an ion shows the ion's row.
    const TSpecimen* specimen = doc ? doc->Specimen() : nullptr;
    const std::vector<int> elements = ScatteringFactorTables::Elements(doc);
    // The index is needed besides the atomic number: entry j of the list came from atom type j, so
    // it also selects that type's symbol.
    for (std::size_t j = 0; j < elements.size(); ++j) {
        const int Z = elements[j];
        // The length is capped at 8 characters, so a symbol that fills its field without a
        // terminating zero is not read past its end.
        const QString symbol = five && specimen && specimen->atomTypeSymbols
                                   ? QString::fromLatin1(specimen->atomTypeSymbols[j],
                                                         int(strnlen(specimen->atomTypeSymbols[j], 8)))
                                   : ScatteringFactorTables::SymbolOf(Z);
        t.rows << symbol;
        std::vector<double> row;
        if (five) {
            float a[5] = {}, b[5] = {}, c = 0;
            GetXRayScatteringParameters(a, b, c, symbol.toLatin1().constData());
            for (int i = 0; i < 5; ++i) {
                row.push_back(a[i]);
                row.push_back(b[i]);
            }
            row.push_back(c);
        } else {
            // The four-Gaussian fit is read by atomic number alone, so two ions of one element get
            // equal rows.
            TXRayScatteringParameters p;
            ReadXRayScatteringParameters(Z, p);
            for (int i = 0; i < 4; ++i) {
                row.push_back(p.a[i]);
                row.push_back(p.b[i]);
            }
            row.push_back(p.c);
        }
        t.values.push_back(row);
    }
    return t;
}

void ShowScatteringFactorTables(TSimulationDocument* doc, TCommander* window)
{
    auto show = [](TTable* table) {
        table->show();
        table->raise();
        table->activateWindow();
    };
    if (doc) {
        // The table of the document's choice; an open one of that kind is
        // brought up, a new one listens to the window that asked for it.
        TTable* table = doc->useElectronScatteringParameters
                            ? static_cast<TTable*>(TElectronTable::Current())
                            : static_cast<TTable*>(TXRayTable::Current());
        // A reused table is only brought to the front and keeps its contents. The listener is
        // added just for a new table, so repeated commands do not register the same one twice.
        if (!table) {
            if (doc->useElectronScatteringParameters)
                table = new TElectronTable(doc);
            else
                table = new TXRayTable(doc);
            if (window)
                window->AddListener(table);
        }
        show(table);
        return;
    }
    show(new TElectronTable(nullptr));
    auto* xray = new TXRayTable(nullptr);
    xray->SetTitle(QStringLiteral("X-Ray Scattering Factors Parameter Fit"));
    show(xray);
}
