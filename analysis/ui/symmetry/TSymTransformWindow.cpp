/*
 * Shows a crystal's operators and atoms in two columns, original on the left and converted on the
 * right, and leaves the mathematics to the TSpaceGroupTransform it owns. The constructor builds
 * the form first, then fills the lists and fields from that object. Convert reads the matrix and
 * shift fields, passes them to the transform and refills the right column; choosing a crystal
 * system opens the space group dialog and refills operators and cell atoms on the left. Export
 * takes its text from the transform's current state, not from the lists or from matrix fields
 * edited since the last conversion.
 */
#include "analysis/ui/symmetry/TSymTransformWindow.h"

#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/ui/SaveFileDialog.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/CrystalDataRules.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"

namespace sym_transform_window {

// The export's microscope line and start folder come from the simulation that
// is current when the set is exported: its microscope (else the defaults) and
// its document's folder (else the default image folder).
QString ExportSourceOfCurrentSimulation(TTransformExportSettings& settings)
{
    // With no current simulation the settings keep the values they were constructed with, and only
    // the folder is supplied.
    const TSimulation* sim = CurrentSimulation();
    if (!sim)
        return gDefaultImageFolder;
    if (const TMicroscope* m = sim->mMicroscope) {
        settings.microscopeName = QString::fromStdString(m->name);
        // The factor turns angstrom into millimetres, so a cs3 of 1.2e7 is exported as 1.2. The
        // divergence below goes from radians to milliradians: 0.0005 becomes 0.5.
        settings.csMillimetres = double(m->cs3) * 1e-7;
        settings.focusSpread = m->focusSpread;
        settings.divergenceMrad = double(m->divergence) * 1000.0;
        settings.voltage = m->voltage;
    }
    // The document's path wins when there is a document; otherwise the path kept in the simulation
    // itself is used. An empty path, as for something never saved, falls back to the default
    // folder.
    const QString document = sim->mDocument ? sim->mDocument->path : sim->mDocumentPath;
    // absolutePath drops the file name and leaves no closing slash: "/data/film.at" gives "/data".
    // ExportTransformedSet adds the separator itself.
    return document.isEmpty() ? gDefaultImageFolder : QFileInfo(document).absolutePath();
}

} // namespace sym_transform_window

using namespace sym_transform_window;

TSymTransformWindow::TSymTransformWindow(const TCrystal& crystal)
    : fTransform(std::make_unique<TSpaceGroupTransform>(crystal))
{
    SetKind(kKind);
    setAttribute(Qt::WA_DeleteOnClose);
    // Its own form's name, over the plain window's one the base form gave it.
    setObjectName(QStringLiteral("TSymTransformWindow"));
    // Must come before the filling below, which writes into the widgets created here.
    BuildForm();
    FillOperators(fOriginalOperators, fTransform->oldOperators);
    FillOperators(fNewOperators, fTransform->newOperators);
    FillAtoms(fOriginalBasis, fTransform->oldBasis);
    FillAtoms(fNewBasis, fTransform->newBasis);
    FillAtoms(fOriginalAtoms, fTransform->oldCellAtoms);
    FillAtoms(fNewAtoms, fTransform->newCellAtoms);
    // The fields start as the identity matrix and a zero shift, so pressing Convert without typing
    // anything asks for unchanged axes and origin.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            fMatrix[i][j]->setText(QString::asprintf("%.3f", i == j ? 1.0 : 0.0));
        fOrigin[i]->setText(QString::asprintf("%.3f", 0.0));
    }
    // The combo box index doubles as the crystal system number, here and in setNewSpacegroup, so
    // the order of the entries added in BuildForm has to agree with CrystalSystemOfSpaceGroup.
    fChooser->setCurrentIndex(CrystalSystemOfSpaceGroup(fTransform->crystalSpaceGroup));
    // activated is emitted for a choice by the user, not for an index set from code, and also when
    // the same entry is picked again. The dialog can therefore be reopened for the system already
    // shown.
    connect(fChooser, &QComboBox::activated, this, &TSymTransformWindow::setNewSpacegroup);
    fNumber->setText(QString::number(fTransform->crystalSpaceGroup));
    fNumber->setEnabled(false);
    connect(fExport, &QPushButton::clicked, this, &TSymTransformWindow::ExportTransformedSet);
    connect(fConvert, &QPushButton::clicked, this, &TSymTransformWindow::convertSymmetries);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Crystal Symmetry Transform Window - ") + fTransform->crystalName);
}

void TSymTransformWindow::BuildForm()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    // The menu bar may take its height from inside the window, so that height is added to the
    // fixed size; otherwise the lowest controls could be cut off.
    const int menu = menuBar() ? menuBar()->sizeHint().height() : 0;
    setFixedSize(678, 556 + menu);
    // The lists are children of central and are deleted with it; the members are plain pointers
    // that own nothing. The label helper below works the same way.
    auto list = [central](const char* name, QRect at) {
        auto* l = new QListWidget(central);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        return l;
    };
    fOriginalOperators = list("originalOperators", QRect(16, 34, 220, 163));
    fNewOperators = list("newOperators", QRect(256, 34, 220, 163));
    fOriginalBasis = list("originalBasis", QRect(16, 232, 220, 113));
    fNewBasis = list("newBasis", QRect(256, 232, 220, 113));
    fOriginalAtoms = list("originalAtoms", QRect(16, 378, 220, 163));
    fNewAtoms = list("newAtoms", QRect(256, 378, 220, 163));
    auto label = [central](const char* name, const char* text, QRect at, bool wrap) {
        auto* l = new QLabel(QString::fromLatin1(text), central);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        l->setWordWrap(wrap);
        return l;
    };
    label("label", "Original Operators", QRect(16, 12, 123, 16), false);
    label("label_2", "New Operators", QRect(256, 12, 123, 16), false);
    label("label_3", "Original Basis", QRect(16, 208, 123, 16), false);
    label("label_4", "New Basis", QRect(256, 208, 123, 16), false);
    label("label_5", "Original Unit Cell Atoms", QRect(16, 358, 157, 16), false);
    label("label_6", "New Unit Cell Atoms", QRect(256, 358, 187, 16), false);
    label("label_7", "Transformation that takes the old axes into the new axes", QRect(490, 20, 175, 57), true);
    label("label_8", "Transformation matrix", QRect(488, 78, 169, 25), true);
    label("label_9", "X' = TX", QRect(490, 100, 203, 23), true);
    label("label_10", "Translation of Origin", QRect(490, 214, 137, 23), true);
    label("label_11", "Note that an arbitrary translation of the origin cannot generally be represented by the same spacegroup",
          QRect(488, 262, 177, 97), true);
    label("label_12", "Switch Spacegroup:", QRect(490, 364, 169, 23), true);
    fExport = new QPushButton(QStringLiteral("Export New Set..."), central);
    fExport->setObjectName(QStringLiteral("exportSet"));
    fExport->setGeometry(484, 458, 185, 39);
    fConvert = new QPushButton(QStringLiteral("Convert"), central);
    fConvert->setObjectName(QStringLiteral("convert"));
    fConvert->setGeometry(484, 508, 185, 39);
    auto* matrix = new QWidget(central);
    matrix->setObjectName(QStringLiteral("layoutWidget"));
    matrix->setGeometry(488, 124, 173, 79);
    auto* grid = new QGridLayout(matrix);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            fMatrix[i][j] = new QLineEdit(matrix);
            // Names count from 1, row first: i = 0 and j = 2 gives "m13".
            fMatrix[i][j]->setObjectName(QString::asprintf("m%d%d", i + 1, j + 1));
            grid->addWidget(fMatrix[i][j], i, j);
        }
    auto* originRow = new QWidget(central);
    originRow->setObjectName(QStringLiteral("layoutWidget1"));
    originRow->setGeometry(488, 234, 173, 23);
    auto* row = new QHBoxLayout(originRow);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        fOrigin[i] = new QLineEdit(QStringLiteral("0"), originRow);
        fOrigin[i]->setObjectName(QString::asprintf("o%d", i + 1));
        row->addWidget(fOrigin[i]);
    }
    auto* chooserBox = new QWidget(central);
    chooserBox->setObjectName(QStringLiteral("widget"));
    chooserBox->setGeometry(488, 388, 143, 64);
    auto* column = new QVBoxLayout(chooserBox);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto* numberRow = new QHBoxLayout;
    auto* numberLabel = new QLabel(QStringLiteral("Spacegroup #"), chooserBox);
    numberLabel->setObjectName(QStringLiteral("label_13"));
    fNumber = new QLineEdit(QStringLiteral("1"), chooserBox);
    fNumber->setObjectName(QStringLiteral("spacegroupNumber"));
    fNumber->setReadOnly(true);
    numberRow->addWidget(numberLabel);
    numberRow->addWidget(fNumber);
    column->addLayout(numberRow);
    fChooser = new QComboBox(chooserBox);
    fChooser->setObjectName(QStringLiteral("spacegroupChooser"));
    // These entries are chosen by position, so inserting or reordering one changes the system
    // passed to the dialog.
    fChooser->addItems({QStringLiteral("Monoclinic...      "), QStringLiteral("Orthorhombic..."),
                        QStringLiteral("Tetragonal..."), QStringLiteral("Trigonal..."), QStringLiteral("Hexagonal..."),
                        QStringLiteral("Cubic...")});
    column->addWidget(fChooser);
}

void TSymTransformWindow::FillOperators(QListWidget* list, const TOperatorList& operators)
{
    list->clear();
    for (int i = 0; i < operators.count; ++i)
        list->addItem(QString::fromLatin1(operators.texts[i]));
}

void TSymTransformWindow::FillAtoms(QListWidget* list, const std::vector<TAtom>& atoms)
{
    list->clear();
    // An atom with a null element name is listed as "?", since a null pointer must not reach the
    // %s format. A typical row reads "Si 0.250,0.250,0.250".
    for (const TAtom& a : atoms)
        list->addItem(QString::asprintf("%s %.3f,%.3f,%.3f", a.element ? a.element : "?", a.x, a.y, a.z));
}

void TSymTransformWindow::convertSymmetries()
{
    double T[3][3], o[3];
    for (int i = 0; i < 3; ++i) {
        // Text that does not parse as a number reads as 0, an emptied field included. toFloat
        // expects a decimal point whatever the user's locale.
        for (int j = 0; j < 3; ++j)
            T[i][j] = double(fMatrix[i][j]->text().trimmed().toFloat());
        o[i] = double(fOrigin[i]->text().trimmed().toFloat());
    }
    QString error;
    // On failure the function returns before any list is touched, so the right column still shows
    // the last successful conversion.
    if (!fTransform->Convert(T, o, &error)) {
        ShowAlert(error);
        return;
    }
    FillOperators(fNewOperators, fTransform->newOperators);
    FillAtoms(fNewBasis, fTransform->newBasis);
    FillAtoms(fNewAtoms, fTransform->newCellAtoms);
    // Tested after the lists are filled, so the operators stay visible behind the alert. The
    // comparison includes equality: a set that exactly reaches the limit also raises it.
    if (fTransform->newOperators.count >= kMaxSymmetryOperators)
        ShowAlert("Error in converting set! Number of symmetry operators exceeds the limit.");
}

void TSymTransformWindow::setNewSpacegroup(int system)
{
    // number and setting are local copies that the dialog changes by reference. If the user
    // cancels they are dropped, and neither the transform nor the number field changes.
    int number = fTransform->crystalSpaceGroup;
    std::uint8_t setting = fTransform->crystalSetting;
    if (!RunSpaceGroupDialog(this, QCursor::pos(), number, setting, system))
        return;
    fNumber->setText(QString::number(number));
    QString alert;
    fTransform->SwitchSpaceGroup(number, setting != 0, &alert);
    // A message does not stop the update: the lists below are refilled from the transform's state
    // either way.
    if (!alert.isEmpty())
        ShowAlert(alert);
    // The right column is not refilled here; it keeps showing the earlier conversion until Convert
    // is pressed.
    FillOperators(fOriginalOperators, fTransform->oldOperators);
    FillAtoms(fOriginalAtoms, fTransform->oldCellAtoms);
}

void TSymTransformWindow::ExportTransformedSet()
{
    TTransformExportSettings settings;
    const QString folder = ExportSourceOfCurrentSimulation(settings);
    // An empty folder gives the bare name "untitled.at", because a slash alone would point to the
    // root directory. The folder "/data" gives "/data/untitled.at".
    const QString start = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("untitled.at");
    QString path;
    // The temporary byte array from toUtf8 lives until the call has returned, so the pointer stays
    // valid for the whole dialog. Cancelling writes nothing.
    if (!AskSaveStructureFileName("Save transformed set in:", start.toUtf8().constData(), &path))
        return;
    // The path is used as chosen (any characters); WriteStructureBytes puts the
    // ".at" suffix on another name and tells when the file cannot be written.
    WriteStructureBytes(path, "at", fTransform->ExportText(settings));
}
