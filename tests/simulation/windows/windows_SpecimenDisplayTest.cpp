// The specimen in the display window: its atoms painted where the projection
// puts them, new views from the viewing options, the microscope dialog's
// invalidation, the slice files and the scattering-factor tables item.
#include "WindowFixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QTest>

#include <cmath>
#include <tuple>
#include <vector>

#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "app/window/TWindow.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "core/TDisplayObjectList.h"
#include "core/TObjectInfo.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "core/Rounding.h"
#include "core/WidgetSeams.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/ui/CCrystalWidget.h"
#include "crystal/ui/CrystalContextMenu.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TCrystalWindow.h"
#include "microscope/MicroscopeList.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "plots/TTable.h"
#include "simulation/dialogs/ScatteringTableWindows.h"
#include "simulation/engine/SpecimenStructureFiles.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "simulation/windows/SimulationWindows.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

class SpecimenDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadCovalentRadii();  // element colours, as the program reads them at start-up
        window = new TDisplayWindow;
        window->SetDocument(OpenSrTiO3(dir));
        ASSERT_TRUE(window->Document());
        doc = window->Document();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        delete window;
        ResetElementTables();
    }
    TObject* Shown() const
    {
        return window->DisplayObjects() ? window->DisplayObjects()->GetHead() : nullptr;
    }
    QString ShownName() const
    {
        TObject* o = Shown();
        return o && o->GetInfo() ? QString::fromLatin1(o->GetInfo()->GetName()) : QString();
    }
    QTemporaryDir dir;
    TDisplayWindow* window = nullptr;
    TSimulationDocument* doc = nullptr;
};

QColor ColourOf(const TAtom& a)
{
    return QColor::fromRgbF(a.color.red / 65535.0f, a.color.green / 65535.0f, a.color.blue / 65535.0f);
}

bool Close(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

TEST_F(SpecimenDisplayTest, AtomsArePaintedInTheWindowWhereTheyProject)
{
    auto* specimen = dynamic_cast<TSpecimen*>(Shown());
    ASSERT_TRUE(specimen);
    ASSERT_GT(specimen->projectedAtomCount, 0);
    specimen->shadedAtoms = false;  // flat discs: the centre pixel is the element colour
    specimen->drawUnitCellOutline = false;
    const QImage picture = window->grab().toImage();
    // Check the atom painted last (nearest) at each distinct screen point.
    int checked = 0;
    bool sawSr = false, sawTi = false;
    std::string checkedNames;
    for (int i = specimen->projectedAtomCount - 1; i >= 0; --i) {
        const TProjectedAtom& p = specimen->projectedAtoms[i];
        bool covered = false;
        for (int k = i + 1; k < specimen->projectedAtomCount; ++k) {
            const TProjectedAtom& q = specimen->projectedAtoms[k];
            covered = covered || std::hypot(q.screenX - p.screenX, q.screenY - p.screenY) < q.screenRadius + 2;
        }
        if (covered || p.screenRadius < 4)
            continue;
        const int x = int(p.screenX), y = int(p.screenY);
        ASSERT_TRUE(picture.rect().contains(x, y));
        EXPECT_TRUE(Close(picture.pixelColor(x, y), ColourOf(p.atom)))
            << p.atom.element << " at " << x << "," << y << ": " << picture.pixelColor(x, y).name().toStdString();
        sawSr = sawSr || p.atom.atomicNumber == 38;
        sawTi = sawTi || p.atom.atomicNumber == 22;
        checkedNames += std::string(p.atom.element) + " ";
        ++checked;
    }
    EXPECT_TRUE(sawSr) << "the Sr corners are visible along [001]; checked " << checkedNames;
    EXPECT_GE(checked, 3);
    // The specimen is drawn in the middle of the window, not in a corner.
    double cx = 0, cy = 0;
    for (int i = 0; i < specimen->projectedAtomCount; ++i) {
        cx += specimen->projectedAtoms[i].screenX / specimen->projectedAtomCount;
        cy += specimen->projectedAtoms[i].screenY / specimen->projectedAtomCount;
    }
    EXPECT_NEAR(cx, window->width() / 2.0, window->width() * 0.1);
    EXPECT_NEAR(cy, window->height() / 2.0, window->height() * 0.1);
}

// Answers the viewing-options dialog with a kind, a direction and uvw or hkl.
TModalDialogHook ViewingAnswer(const char* kindButton, const char* u, const char* v, const char* w, bool hkl,
                               int* opened = nullptr, QString* title = nullptr)
{
    return [=](QDialog* d) {
        if (opened)
            ++*opened;
        if (title)
            *title = d->windowTitle();
        d->findChild<QRadioButton*>(QLatin1String(kindButton))->setChecked(true);
        d->findChild<QRadioButton*>(hkl ? "viewDirectionHKL" : "viewDirectionUVW")->setChecked(true);
        d->findChild<QLineEdit*>("U")->setText(QLatin1String(u));
        d->findChild<QLineEdit*>("V")->setText(QLatin1String(v));
        d->findChild<QLineEdit*>("W")->setText(QLatin1String(w));
        d->accept();
        return d->result();
    };
}

TEST_F(SpecimenDisplayTest, DrawAtomicModelShowsTheChosenView)
{
    struct Row {
        const char* button;
        const char* u;
        const char* v;
        const char* w;
        bool hkl;
        std::uint32_t kind;
        const char* name;
    };
    const Row rows[] = {
        {"viewCrystal", "1", "1", "0", false, 'crys', "Crystal Unit Cell [1,1,0]"},
        {"viewSpecimen", "1", "1", "0", true, 'spec', "Specimen HKL = [1,1,0]"},
        {"viewSpecimen", "0", "0", "1", false, 'spec', "Specimen UVW = [0,0,1]"},
        {"viewCrossSection", "1", "0", "0", false, 'xsec', "Cross Section View UVW = [1,0,0]"},
    };
    for (const Row& r : rows) {
        QString title;
        SetModalDialogHook(ViewingAnswer(r.button, r.u, r.v, r.w, r.hkl, nullptr, &title));
        ASSERT_TRUE(TriggerItem(window, "actionDraw_Atomic_Model"));
        EXPECT_EQ(title, QStringLiteral("Specimen Viewing Options -  SrTiO3"));
        ASSERT_TRUE(Shown());
        EXPECT_EQ(Shown()->GetType(), r.kind) << r.name;
        EXPECT_EQ(ShownName(), QLatin1String(r.name));
        auto* x = dynamic_cast<TCrystal*>(Shown());
        ASSERT_TRUE(x);
        EXPECT_GT(x->projectedAtomCount, 0) << r.name;
    }
    // Along [110] of the cubic cell a and b project onto one line: the view's a and b
    // axes make equal angles with the picture, so the cell edge (1,0,0)-(0,1,0) lies in it.
    // The crystal's copy takes the specimen's model size, not the crystal's own.
    doc->Specimen()->atomRadiusFactor = 0.3f;
    ASSERT_NE(doc->Crystal()->atomRadiusFactor, 0.3f);
    SetModalDialogHook(ViewingAnswer("viewCrystal", "1", "1", "0", false));
    ASSERT_TRUE(TriggerItem(window, "actionDraw_Atomic_Model"));
    auto* x = dynamic_cast<TCrystal*>(Shown());
    ASSERT_TRUE(x);
    EXPECT_EQ(x->atomRadiusFactor, 0.3f);
    EXPECT_NEAR(x->viewMatrix[2][0], x->viewMatrix[2][1], 1e-6) << "a and b equally inclined to the beam";
    EXPECT_NEAR(x->viewMatrix[2][2], 0.0, 1e-6) << "c lies in the picture";

    // Viewing along [000] is refused with a message and changes nothing.
    testsupport::AlertRecorder alerts;
    TObject* before = Shown();
    SetModalDialogHook(ViewingAnswer("viewCrystal", "0", "0", "0", false));
    ASSERT_TRUE(TriggerItem(window, "actionDraw_Atomic_Model"));
    EXPECT_EQ(Shown(), before);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains("not all 0"));
}

// Radio buttons as a user clicks them: a click on the checked one keeps the
// choice, in the kind group and in the direction pair alike.
TEST_F(SpecimenDisplayTest, ClickingTheCheckedViewingOptionKeepsIt)
{
    struct Row {
        std::vector<const char*> clicks;
        std::uint32_t kind;
        const char* name;
    };
    const Row rows[] = {
        // Opens with the specimen cell and uvw checked.
        {{"viewSpecimen", "viewDirectionUVW"}, 'spec', "Specimen UVW = [0,0,1]"},
        {{"viewCrystal", "viewCrystal"}, 'crys', "Crystal Unit Cell [0,0,1]"},
        {{"viewDirectionHKL", "viewDirectionHKL"}, 'spec', "Specimen HKL = [0,0,1]"},
    };
    for (const Row& r : rows) {
        SetModalDialogHook([&](QDialog* d) {
            d->show();
            for (const char* name : r.clicks) {
                auto* b = d->findChild<QRadioButton*>(QLatin1String(name));
                // On the round mark: a wide button takes clicks on its mark and text only.
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
                EXPECT_TRUE(b->isChecked()) << name;
            }
            int kinds = 0;
            for (const char* n : {"viewCrystal", "viewSpecimen", "viewCrossSection"})
                kinds += d->findChild<QRadioButton*>(QLatin1String(n))->isChecked();
            EXPECT_EQ(kinds, 1);
            EXPECT_NE(d->findChild<QRadioButton*>("viewDirectionUVW")->isChecked(),
                      d->findChild<QRadioButton*>("viewDirectionHKL")->isChecked());
            d->findChild<QLineEdit*>("U")->setText("0");
            d->findChild<QLineEdit*>("V")->setText("0");
            d->findChild<QLineEdit*>("W")->setText("1");
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return d->result();
        });
        ASSERT_TRUE(TriggerItem(window, "actionDraw_Atomic_Model"));
        ASSERT_TRUE(Shown());
        EXPECT_EQ(Shown()->GetType(), r.kind) << r.name;
        EXPECT_EQ(ShownName(), QLatin1String(r.name));
    }
}

TEST_F(SpecimenDisplayTest, MicroscopeEditsInvalidateWhatTheyChange)
{
    TSimulation* sim = window->Simulation();
    const std::int16_t everything = kStateParameters | kStatePotentials | kStateExitWaves | kStateImages |
                                    kStateImagePlaneWaves;
    struct Row {
        const char* field;
        const char* text;
        bool accept;
        bool exitWavesValid, imagesValid;
    };
    const Row rows[] = {
        {"voltage", "200", false, true, true},   // Cancel: nothing happened
        {"voltage", "200", true, false, false},  // a new wavelength: exit waves again
        {"cs3", "1.2", true, true, false},        // a lens value: the images only
    };
    for (const Row& r : rows) {
        sim->SetCalculationState(everything);
        doc->calculationState = everything;
        const float voltage = doc->Microscope()->voltage;
        SetModalDialogHook([&](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QLatin1String(r.field));
            if (!edit) {
                ADD_FAILURE() << "no field " << r.field;
                return int(QDialog::Rejected);
            }
            edit->setText(QLatin1String(r.text));
            emit edit->textEdited(edit->text());
            if (!r.accept)
                return int(QDialog::Rejected);
            d->accept();
            return d->result();
        });
        ASSERT_TRUE(ItemReachable(window, "actionEditMicroscope"));
        ASSERT_TRUE(TriggerItem(window, "actionEditMicroscope"));
        const std::int16_t state = sim->CalculationState();
        EXPECT_EQ((state & kStateExitWaves) != 0, r.exitWavesValid) << r.field << " " << r.accept;
        EXPECT_EQ((state & kStateImages) != 0, r.imagesValid) << r.field << " " << r.accept;
        if (!r.accept)
            EXPECT_EQ(doc->Microscope()->voltage, voltage) << "Cancel leaves the microscope as it was";
    }
    EXPECT_FLOAT_EQ(doc->Microscope()->voltage, 200.0f);
    // The wavelength follows the new voltage: 0.02508 A at 200 kV.
    EXPECT_NEAR(sim->mWavelength, 0.025079, 2e-5);
}

// A stored microscope chosen from the list keeps its name even when its
// values lie within 1 % of the current ones; the results stay valid.
TEST_F(SpecimenDisplayTest, AStoredMicroscopeChosenFromTheListKeepsItsName)
{
    TSimulation* sim = window->Simulation();
    TMicroscope* m = doc->Microscope();
    QList<TMicroscopeListEntry> list(1);
    list[0].name = QStringLiteral("Twin300");
    list[0].voltage = m->voltage;
    list[0].cs = float(m->cs3 * 1e-7) * 1.005f;
    list[0].cs5 = float(m->cs5 * 1e-7);
    list[0].focusSpread = m->focusSpread;
    list[0].divergence = float(m->divergence * 1000.0);
    list[0].aperture = m->objectiveApertureOuter;
    const TMicroscopeStore before = MicroscopeStore();
    TMicroscopeStore store = before;
    store.list = &list;
    SetMicroscopeStore(store);
    const std::int16_t everything = kStateParameters | kStatePotentials | kStateExitWaves | kStateImages;
    sim->SetCalculationState(everything);
    doc->calculationState = everything;
    doc->modified = false;
    const float cs = m->cs3;
    SetModalDialogHook([](QDialog* d) {
        auto* names = d->findChild<QComboBox*>(QStringLiteral("microscopeName"));
        if (!names || names->findText(QStringLiteral("Twin300")) < 0)
            return int(QDialog::Rejected);
        names->setCurrentIndex(names->findText(QStringLiteral("Twin300")));
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(ItemReachable(window, "actionEditMicroscope"));
    ASSERT_TRUE(TriggerItem(window, "actionEditMicroscope"));
    SetMicroscopeStore(before);
    EXPECT_EQ(m->name, "Twin300");
    EXPECT_FLOAT_EQ(m->cs3, cs) << "within 1 %: the value stays";
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(sim->CalculationState(), everything) << "a name alone keeps the results";

    // An azimuth typed without a tilt moves no centre: it is kept, and so are the results.
    doc->modified = false;
    SetModalDialogHook([](QDialog* d) {
        auto* azimuth = d->findChild<QLineEdit*>(QStringLiteral("opticAxisAngle"));
        if (!azimuth)
            return int(QDialog::Rejected);
        azimuth->setText(QStringLiteral("30"));
        emit azimuth->textEdited(azimuth->text());
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(window, "actionEditMicroscope"));
    EXPECT_DOUBLE_EQ(m->opticAxisAngle, 30.0);
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(sim->CalculationState(), everything);

    // OK without an edit leaves the document unmodified.
    doc->modified = false;
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(window, "actionEditMicroscope"));
    EXPECT_FALSE(doc->modified);
    EXPECT_EQ(m->name, "Twin300");
}

// A lens edit changes no structure: what the window shows stays on show, while
// a basis edit places a copy of the specimen made anew.
TEST_F(SpecimenDisplayTest, OnlyEditsThatMakeTheSpecimenAnewPlaceACopy)
{
    const QString before = ShownName();
    ASSERT_EQ(before, QStringLiteral("Specimen Unit Cell [0,0,1]"));
    SetModalDialogHook([](QDialog* d) {
        auto* cs = d->findChild<QLineEdit*>(QStringLiteral("cs3"));
        if (!cs)
            return int(QDialog::Rejected);
        cs->setText(QStringLiteral("1.3"));
        emit cs->textEdited(cs->text());
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(ItemReachable(window, "actionEditMicroscope"));
    ASSERT_TRUE(TriggerItem(window, "actionEditMicroscope"));
    EXPECT_FLOAT_EQ(doc->Microscope()->cs3, 1.3e7f);
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(ShownName(), before);
    EXPECT_EQ(window->DisplayObjects()->GetCount(), 1);

    // Basis atoms: an accepted edit rebuilds the crystal and shows the new cell.
    SetModalDialogHook([](QDialog* d) {
        auto* basis = qobject_cast<TBasisAtomsDialog*>(d);
        if (!basis || basis->mTable->rowCount() < 1)
            return int(QDialog::Rejected);
        basis->mTable->item(0, 4)->setText(QStringLiteral("0.9"));
        basis->accept();
        return basis->result();
    });
    ASSERT_TRUE(ItemReachable(window, "actionShow_Atom_Basis"));
    ASSERT_TRUE(TriggerItem(window, "actionShow_Atom_Basis"));
    EXPECT_EQ(ShownName(), QStringLiteral("Specimen UVW = [0,0,1]"));
}

// The Specimen item: an accepted run that changes no zone, plane normal or
// sub-division leaves the picture; a new zone re-derives the specimen and places
// a copy of it at magnification 0.7.
TEST_F(SpecimenDisplayTest, AcceptedSpecimenSettingsWithANewZoneShowTheNewSpecimen)
{
    testsupport::AlertRecorder alerts;
    const TObject* before = Shown();
    ASSERT_EQ(ShownName(), QStringLiteral("Specimen Unit Cell [0,0,1]"));
    auto answer = [](std::initializer_list<std::pair<const char*, const char*>> fields) {
        return [fields](QDialog* d) {
            if (d->objectName() != QLatin1String("TEditSpecimenDialog"))
                return int(QDialog::Rejected);
            for (const auto& [name, text] : fields) {
                auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
                if (!e) {
                    ADD_FAILURE() << "no field " << name;
                    return int(QDialog::Rejected);
                }
                e->setText(QLatin1String(text));
                emit e->textEdited(e->text());
            }
            d->accept();
            return d->result();
        };
    };
    ASSERT_TRUE(ItemReachable(window, "actionEditSpecimen"));
    SetModalDialogHook(answer({{"laueCircleTilt", "2"}}));
    ASSERT_TRUE(TriggerItem(window, "actionEditSpecimen"));
    EXPECT_EQ(Shown(), before) << "a tilt alone makes no new specimen";

    SetModalDialogHook(answer({{"zone4U", "1"}, {"zone4V", "1"}, {"zone4W", "0"}}));
    ASSERT_TRUE(TriggerItem(window, "actionEditSpecimen"));
    SetModalDialogHook({});
    const TSpecimen* specimen = doc->Specimen();
    ASSERT_NE(specimen, nullptr);
    EXPECT_EQ(std::make_tuple(specimen->zoneAxis.x, specimen->zoneAxis.y, specimen->zoneAxis.z),
              std::make_tuple(1.0, 1.0, 0.0));
    // Re-derived along [110]: c is the face diagonal, and the simulation reads it.
    EXPECT_NEAR(specimen->c, 3.905 * std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(doc->Simulation()->GetCellC(), 3.905 * std::sqrt(2.0), 1e-3);
    EXPECT_EQ(doc->Simulation()->CalculationState(), 1);
    EXPECT_TRUE(doc->modified);
    auto* shown = dynamic_cast<TSpecimen*>(Shown());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, specimen) << "a copy, not the document's specimen";
    EXPECT_EQ(ShownName(), QStringLiteral("Specimen UVW = [0,0,1]"));
    EXPECT_FLOAT_EQ(shown->magnification, 0.7f);
    EXPECT_NEAR(shown->c, specimen->c, 1e-9);
    EXPECT_EQ(shown->atomCount, specimen->atomCount);
    EXPECT_EQ(std::make_tuple(shown->zoneAxis.x, shown->zoneAxis.y, shown->zoneAxis.z),
              std::make_tuple(1.0, 1.0, 0.0));
}

TEST_F(SpecimenDisplayTest, MicroscopeEditKeepsTheLoosePhasePlateValuesAndReachesTheScanSettings)
{
    TSimulation* sim = window->Simulation();
    TMicroscope* m = doc->Microscope();
    ASSERT_FALSE(m->phasePlate);
    // Values a structure file gave without making a plate; its writer writes them back.
    m->phaseShift = 0.5f;
    m->phasePlateInnerRadius = 0.0f;
    m->phasePlateOuterRadius = 0.2f;
    sim->mSTEMParameters = std::make_shared<TSTEMParameters>();
    sim->mSTEMParameters->microscope = *m;
    SetModalDialogHook([](QDialog* d) {
        auto* cs = d->findChild<QLineEdit*>(QStringLiteral("cs3"));
        if (!cs)
            return int(QDialog::Rejected);
        cs->setText(QStringLiteral("1.2"));
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(ItemReachable(window, "actionEditMicroscope"));
    ASSERT_TRUE(TriggerItem(window, "actionEditMicroscope"));
    EXPECT_FLOAT_EQ(m->cs3, 1.2e7f);
    EXPECT_FLOAT_EQ(m->phaseShift, 0.5f);
    EXPECT_FLOAT_EQ(m->phasePlateInnerRadius, 0.0f);
    EXPECT_FLOAT_EQ(m->phasePlateOuterRadius, 0.2f);
    // The next scan starts from the edited lens, not the one it held before.
    EXPECT_FLOAT_EQ(sim->mSTEMParameters->microscope.cs3, 1.2e7f);
}

TEST_F(SpecimenDisplayTest, SliceUnitCellWritesOneReadableFilePerSlab)
{
    const QString base = dir.filePath("slab");
    int questions = 0;
    int answer = QDialog::Accepted;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectFile(base);
            return int(QDialog::Accepted);
        }
        if (auto* slices = d->findChild<QSpinBox*>()) {
            slices->setValue(2);
            d->accept();
            return d->result();
        }
        ++questions;
        return answer;
    });
    ASSERT_TRUE(TriggerItem(window, "actionSlice_Unit_Cell"));
    // SrTiO3 along [001]: Sr and one O at z = 0, Ti and two O at z = 1/2.
    const int expected[2] = {2, 3};
    for (int j = 0; j < 2; ++j) {
        QFile f(base + QStringLiteral("_%1.at").arg(j));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        TStructureFileRecord rec(f.readAll(), 0);
        ASSERT_TRUE(rec.readOk) << j;
        EXPECT_NEAR(rec.c, 3.905 / 2, 1e-5);
        EXPECT_NEAR(rec.a, 3.905, 1e-5);
        ASSERT_EQ(rec.numberOfAtoms, expected[j]);
        for (int i = 0; i < rec.numberOfAtoms; ++i)
            EXPECT_NEAR(rec.atoms->atoms[i].z, 0.0, 1e-6) << "each slab starts at its atoms";
        EXPECT_NEAR(rec.voltage, doc->Microscope()->voltage, 1e-3);
    }
    EXPECT_EQ(questions, 0);
    // Again: the existing files are not replaced without consent.
    answer = QDialog::Rejected;
    const QDateTime written = QFileInfo(base + "_0.at").lastModified();
    ASSERT_TRUE(TriggerItem(window, "actionSlice_Unit_Cell"));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(QFileInfo(base + "_0.at").lastModified(), written);
}

TEST_F(SpecimenDisplayTest, UnitCellFileReadsBackAsTheSpecimen)
{
    const TSpecimen& s = *doc->Specimen();
    QString path = dir.filePath("cell");
    QString error;
    ASSERT_TRUE(WriteSpecimenUnitCell(s, *window->Simulation(), path, error)) << error.toStdString();
    EXPECT_TRUE(path.endsWith(".at"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TStructureFileRecord rec(f.readAll(), 0);
    ASSERT_TRUE(rec.readOk);
    EXPECT_EQ(rec.spaceGroup, 1);
    EXPECT_NEAR(rec.a, s.a, 1e-5);
    EXPECT_NEAR(rec.c, s.c, 1e-5);
    ASSERT_EQ(rec.numberOfAtoms, s.atomCount);
    for (int i = 0; i < s.atomCount; ++i) {
        EXPECT_EQ(rec.atoms->atoms[i].atomicNumber, s.atoms[i].atomicNumber);
        EXPECT_NEAR(rec.atoms->atoms[i].x, s.atoms[i].x, 1e-6);
        EXPECT_NEAR(rec.atoms->atoms[i].z, s.atoms[i].z, 1e-6);
    }
    EXPECT_NEAR(rec.cs, doc->Microscope()->cs3 * 1e-7, 1e-6);
    // A folder that does not exist is a message, not a crash.
    QString bad = dir.filePath("missing/cell.at");
    EXPECT_FALSE(WriteSpecimenUnitCell(s, *window->Simulation(), bad, error));
    EXPECT_TRUE(error.contains("missing/cell.at"));
}

TEST_F(SpecimenDisplayTest, BoundsDialogExportsTheBoxedCellAndCancelKeepsTheSpecimen)
{
    ASSERT_TRUE(TriggerItem(window, "actionUnitcell_Is_Entire_Specimen"));
    TSpecimen& s = *doc->Specimen();
    ASSERT_TRUE(s.bounded);
    const float size[3] = {s.boundsSize[0], s.boundsSize[1], s.boundsSize[2]};
    const int atoms = s.atomCount;
    const QString path = dir.filePath("boxed.at");
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectFile(path);
            return int(QDialog::Accepted);
        }
        // A box of 12 A along A, then Export, then Cancel.
        d->findChild<QLineEdit*>("latticeParameterA")->setText("12.0");
        d->findChild<QPushButton*>("exportUnitCell")->click();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(window, "actionModify_Specimen_Bounds"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the boxed cell was written";
    TStructureFileRecord rec(f.readAll(), 0);
    ASSERT_TRUE(rec.readOk);
    EXPECT_NEAR(rec.a, 12.0, 1e-3);
    EXPECT_GT(rec.numberOfAtoms, 0);
    // Cancel: the document's specimen is as it was.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.boundsSize[i], size[i]);
    EXPECT_EQ(s.atomCount, atoms);
}

TEST_F(SpecimenDisplayTest, ClosingTheBoundsDialogGivesTheImageWindowsThePointerBack)
{
    InstallImageWindows(); // the view's tools are the palette's, as at start-up
    std::unique_ptr<TToolWindow> palette;
    if (!gToolWindow)
        palette = std::make_unique<TToolWindow>();
    const int saved = GetCurrentTool();
    ASSERT_TRUE(TriggerItem(window, "actionUnitcell_Is_Entire_Specimen"));
    struct Case {
        const char* button;
        int tool;
        int result;
    };
    for (const Case& c : {Case{"handToolButton", 19, QDialog::Rejected}, Case{"zoomButton", 1, QDialog::Rejected},
                          Case{"rotateButton", 26, QDialog::Accepted}, Case{"measureButton", 5, QDialog::Rejected}}) {
        SCOPED_TRACE(c.button);
        int during = -1;
        SetModalDialogHook([&c, &during](QDialog* d) {
            auto* b = d->findChild<QToolButton*>(c.button);
            EXPECT_NE(b, nullptr);
            if (b)
                b->click();
            during = GetCurrentTool();
            return c.result;
        });
        ASSERT_TRUE(TriggerItem(window, "actionModify_Specimen_Bounds"));
        EXPECT_EQ(during, c.tool) << "the dialog's tool is the application's while it is open";
        EXPECT_EQ(GetCurrentTool(), 0);
    }
    SetModalDialogHook({});
    SetCurrentTool(saved);
}

// A left-button press, a drag to `to` and the release, as the mouse sends them.
void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), w->mapToGlobal(QPointF(from)), Qt::LeftButton,
                      Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    for (int step = 1; step <= 4; ++step) {
        const QPointF p = QPointF(from) + (QPointF(to) - QPointF(from)) * (step / 4.0);
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(w, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

TEST_F(SpecimenDisplayTest, MouseSelectsMovesAndTurnsTheSpecimen)
{
    auto* specimen = dynamic_cast<TSpecimen*>(Shown());
    ASSERT_TRUE(specimen && specimen->projectedAtomCount > 0);
    const TProjectedAtom& top = specimen->projectedAtoms[specimen->projectedAtomCount - 1];
    const QPoint onAtom(int(top.screenX), int(top.screenY));
    const QPoint empty(5, window->height() - 5);
    // The tool palette the program always shows; its buttons choose the tool.
    std::unique_ptr<TToolWindow> palette;
    if (!gToolWindow)
        palette = std::make_unique<TToolWindow>();
    ASSERT_TRUE(gToolWindow);
    auto choose = [](int t) {
        if (QToolButton* b = gToolWindow->ButtonForTool(t))
            b->click();
        gToolWindow->selectTool(t);
    };
    const int tool = GetCurrentTool();

    // A press beside every atom deselects; one on an atom selects the specimen.
    choose(0);
    ASSERT_EQ(GetCurrentTool(), 0);
    Drag(window, empty, empty);
    EXPECT_FALSE(specimen->IsSelected());
    EXPECT_EQ(window->CurrentObject(), nullptr);
    Drag(window, onAtom, onAtom);
    EXPECT_TRUE(specimen->IsSelected());
    EXPECT_EQ(window->CurrentObject(), specimen);

    // The pointer drags it along: its atoms follow the mouse.
    const double x0 = top.screenX, y0 = top.screenY;
    Drag(window, onAtom, onAtom + QPoint(40, 30));
    const TProjectedAtom& moved = specimen->projectedAtoms[specimen->projectedAtomCount - 1];
    EXPECT_NEAR(moved.screenX - x0, 40, 1.5);
    EXPECT_NEAR(moved.screenY - y0, 30, 1.5);

    // With Alt held it stays where it is and a copy follows the mouse.
    const int count = window->DisplayObjects()->GetCount();
    const float panX = specimen->viewOffsetX, panY = specimen->viewOffsetY;
    const QPoint at(int(moved.screenX), int(moved.screenY));
    Drag(window, at, at + QPoint(40, 0), Qt::AltModifier);
    ASSERT_EQ(window->DisplayObjects()->GetCount(), count + 1);
    auto* copy = dynamic_cast<TSpecimen*>(window->DisplayObjects()->GetHead());
    ASSERT_TRUE(copy && copy != specimen);
    EXPECT_EQ(specimen->viewOffsetX, panX);
    EXPECT_EQ(specimen->viewOffsetY, panY);
    EXPECT_NEAR(copy->viewOffsetX - panX, 40, 0.5);
    EXPECT_NEAR(copy->viewOffsetY - panY, 0, 0.5);
    EXPECT_FALSE(specimen->IsSelected());
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_EQ(window->CurrentObject(), copy);
    window->RemoveDisplayObject(copy);
    Drag(window, onAtom, onAtom); // the original again

    // The rotate tool turns it: a sideways drag tilts it about the vertical axis.
    choose(9);  // the rotate and line-trace tools share one button; both turn crystals
    ASSERT_TRUE(GetCurrentTool() == 9 || GetCurrentTool() == 26);
    const float tiltY = specimen->tiltY;
    const QPoint from(int(specimen->projectedAtoms[specimen->projectedAtomCount - 1].screenX),
                      int(specimen->projectedAtoms[specimen->projectedAtomCount - 1].screenY));
    Drag(window, from, from + QPoint(20, 0));
    EXPECT_NEAR(specimen->tiltY - tiltY, 20 * 0.75f, 0.01f);
    EXPECT_NEAR(specimen->tiltX, 0.0f, 1e-6f);
    choose(tool);
}

TEST(ScatteringFactorItem, EnabledInEveryWindowOnceTheTablesAreInstalled)
{
    InstallSimulationWindows();
    QTemporaryDir dir;
    {
        auto* empty = new TDisplayWindow;
        EXPECT_TRUE(ItemReachable(empty, "actionEdit_Scattering_Factors")) << "empty display window";
        delete empty;
    }
    auto* bound = new TDisplayWindow;
    bound->SetDocument(OpenSrTiO3(dir));
    EXPECT_TRUE(ItemReachable(bound, "actionEdit_Scattering_Factors")) << "simulation window";
    std::vector<float> pixels(32 * 32, 1.0f);
    auto* plain = new TImageWindow(new TImage(32, 32, kPixelFloat32, pixels.data()));
    plain->show();
    EXPECT_TRUE(ItemReachable(plain, "actionEdit_Scattering_Factors")) << "an image window";
    // Triggered, it shows the table of the front simulation's choice.
    ASSERT_TRUE(TriggerItem(plain, "actionEdit_Scattering_Factors"));
    bool shown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || (w->isVisible() && w->windowTitle().contains("Scattering"));
    EXPECT_TRUE(shown);
    // Without the tables installed the item stays disabled.
    RegisterApplicationCommand("actionEdit_Scattering_Factors", {});
    EXPECT_FALSE(ItemReachable(plain, "actionEdit_Scattering_Factors"));
    delete plain;
    delete bound;
    RegisterStructureFileOpener({});
    RegisterApplicationCommand("actionNew_Normal_Structure", {});
}

// Edit Scattering Factors in a simulation window: the table of the document's
// choice is a table window, with the fit of every atom type, and asked again
// the open one comes back. The four-Gaussian X-ray fit of oxygen adds up to
// its eight electrons at s = 0.
TEST_F(SpecimenDisplayTest, ScatteringFactorTableIsATableWindowOfTheChoice)
{
    InstallSimulationWindows();  // as the program's start does
    struct Uninstall {
        ~Uninstall()
        {
            RegisterStructureFileOpener({});
            RegisterApplicationCommand("actionNew_Normal_Structure", {});
            RegisterApplicationCommand("actionEdit_Scattering_Factors", {});
        }
    } uninstall;
    doc->useElectronScatteringParameters = false;
    doc->use5ParameterXRayFit = false;
    ASSERT_TRUE(TriggerItem(window, "actionEdit_Scattering_Factors"));
    TXRayTable* table = TXRayTable::Current();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(TableWindowList().contains(table));
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->windowTitle(), QStringLiteral("XRay Scattering Factors Parameter Fit"));
    ASSERT_EQ(table->Columns(), 9);
    ASSERT_EQ(table->Rows(), 3);
    EXPECT_EQ(table->GetColumnTitle(1), QStringLiteral("a[1]"));
    EXPECT_EQ(table->GetColumnTitle(9), QStringLiteral("c"));
    EXPECT_EQ(table->GetRowTitle(1), QStringLiteral("O"));
    double f0 = table->GetCellText(0, 8).toDouble();
    for (int i = 0; i < 4; ++i)
        f0 += table->GetCellText(0, 2 * i).toDouble();
    EXPECT_NEAR(f0, 8.0, 0.05);
    EXPECT_EQ(TElectronTable::Current(), nullptr);

    ASSERT_TRUE(TriggerItem(window, "actionEdit_Scattering_Factors"));
    EXPECT_EQ(TXRayTable::Current(), table);
    delete table;
    EXPECT_EQ(TXRayTable::Current(), nullptr);
}

} // namespace

TEST_F(SpecimenDisplayTest, ExportCrystalAsCifWritesTheChosenFile)
{
    const QString chosen = dir.filePath("export.txt");
    QStringList prompts, filters;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            prompts << files->windowTitle() << files->labelText(QFileDialog::FileName);
            filters = files->nameFilters();
            EXPECT_EQ(files->defaultSuffix(), QStringLiteral("cif"));
            files->selectFile(chosen);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(window, "actionExport_CIF_File"));
    // Only the final suffix changes.
    QFile f(dir.filePath("export.cif"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("data_")) << text.left(80).toStdString();
    // The dialog offers CIF files for a ".cif" name, and the file is a core CIF.
    EXPECT_EQ(filters, QStringList{QStringLiteral("CIF Files (*.cif)")});
    EXPECT_TRUE(text.contains("_cell_length_a 3.9050\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("_symmetry_Int_Tables_number 221\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n_atom_site_label\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("auth_seq_id")) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

// The specimen's context menu extracts its cell as a crystal of space group 1
// in a crystal window of its own; the document's specimen stays as it was.
TEST_F(SpecimenDisplayTest, ContextMenuExtractsTheSpecimenAsACrystal)
{
    const TCrystalContextMenuRunner oldRunner = TCrystal::sContextMenuRunner;
    const TCrystalObjectWindowMaker oldMaker = TCrystal::sObjectWindowMaker;
    TCrystal::sContextMenuRunner = [](TCrystal* crystal, QContextMenuEvent* event) {
        return RunCrystalContextMenu(crystal, crystal->GetParentWidget(), event->globalPos());
    };
    TCrystal::sObjectWindowMaker = [](TCrystal* crystal) { OpenCrystalWindow(crystal); };
    auto* specimen = dynamic_cast<TSpecimen*>(Shown());
    ASSERT_NE(specimen, nullptr);
    const int atomsBefore = doc->Specimen()->atomCount;
    const double cBefore = doc->Specimen()->c;
    bool offered = false;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        QAction* a = menu->findChild<QAction*>(QStringLiteral("actionCrystalExtractCrystal"));
        offered = a && a->isEnabled();
        return offered ? a : nullptr;
    });
    const QPoint at = specimen->GetRect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
    specimen->ContextMenu(&event);
    SetPopupMenuHook({});
    TCrystal::sContextMenuRunner = oldRunner;
    TCrystal::sObjectWindowMaker = oldMaker;
    ASSERT_TRUE(offered);
    TCrystalWindow* opened = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<TCrystalWindow*>(w))
            opened = c;
    ASSERT_NE(opened, nullptr);
    TCrystal& x = *opened->Crystal();
    EXPECT_EQ(x.GetType(), std::uint32_t('crys'));
    EXPECT_EQ(x.spaceGroup, 1);
    EXPECT_EQ(x.operatorCount, 1);
    // SrTiO3 along [001]: the 3.905 A cell with its five atoms, now in P1.
    EXPECT_NEAR(x.a, 3.905, 1e-4);
    EXPECT_NEAR(x.c, 3.905, 1e-4);
    EXPECT_NEAR(x.gamma, 3.14159265358979323846 / 2, 1e-9);
    EXPECT_EQ(x.atomCount, 5);
    EXPECT_EQ(doc->Specimen()->atomCount, atomsBefore);
    EXPECT_EQ(doc->Specimen()->c, cBefore);
    delete opened;
}

// A direction set with "Set View Direction..." on the shown specimen is where
// it is seen from after the specimen is made again from its crystal.
TEST_F(SpecimenDisplayTest, ViewDirectionSurvivesTheSpecimenBeingMadeAgain)
{
    const TCrystalContextMenuRunner oldRunner = TCrystal::sContextMenuRunner;
    TCrystal::sContextMenuRunner = [](TCrystal* crystal, QContextMenuEvent* event) {
        return RunCrystalContextMenu(crystal, crystal->GetParentWidget(), event->globalPos());
    };
    auto* specimen = dynamic_cast<TSpecimen*>(Shown());
    ASSERT_NE(specimen, nullptr);
    ASSERT_NE(specimen->GetWindow(), nullptr);
    bool offered = false;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        QAction* a = menu->findChild<QAction*>(QStringLiteral("actionCrystalSetViewDirection"));
        offered = a && a->isEnabled();
        return offered ? a : nullptr;
    });
    SetModalDialogHook([](QDialog* d) {
        const char* names[3] = {"zoneAxisU", "zoneAxisV", "zoneAxisW"};
        const char* values[3] = {"1", "1", "0"};
        for (int i = 0; i < 3; ++i) {
            auto* e = d->findChild<QLineEdit*>(QLatin1String(names[i]));
            if (!e)
                return int(QDialog::Rejected);
            e->setText(QLatin1String(values[i]));
        }
        d->accept();
        return d->result();
    });
    const QPoint at = specimen->GetRect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
    specimen->ContextMenu(&event);
    SetPopupMenuHook({});
    SetModalDialogHook({});
    TCrystal::sContextMenuRunner = oldRunner;
    ASSERT_TRUE(offered);
    const double along[3] = {1, 1, 0};
    for (int i = 0; i < 3; ++i)
        ASSERT_DOUBLE_EQ(specimen->viewDirection[i], along[i]);
    double turned[4][4];
    std::memcpy(turned, specimen->viewMatrix, sizeof turned);
    auto expectTurned = [&](const char* after) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(specimen->viewDirection[i], along[i]) << after;
            EXPECT_DOUBLE_EQ(specimen->TCrystal::zoneAxis[i], along[i]) << after;
        }
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(specimen->viewMatrix[r][c], turned[r][c], 1e-9) << after << " " << r << c;
    };
    // The specimen's own command makes it anew from the crystal, as a box and back.
    bool handled = false;
    specimen->DoCommand(kSpecimenMonoLayerCommand, &handled);
    ASSERT_TRUE(handled);
    specimen->DoCommand(kSpecimenMonoLayerCommand, &handled);
    ASSERT_FALSE(specimen->bounded);
    expectTurned("made again from the crystal");
    // Cut again along its zone axis, as the script's SetZoneAxis does.
    SetZoneAxisAndRebuild(*specimen, specimen->TSpecimen::zoneAxis);
    expectTurned("cut again along its zone");
}

// Made again from its crystal, the shown specimen takes the window's size as
// it is then.
TEST_F(SpecimenDisplayTest, SpecimenMadeAgainTakesTheWindowsSize)
{
    auto* specimen = dynamic_cast<TSpecimen*>(Shown());
    ASSERT_NE(specimen, nullptr);
    QWidget* host = specimen->GetParentWidget();
    ASSERT_NE(host, nullptr);
    window->show();
    window->resize(window->width() + 120, window->height() + 80);
    QCoreApplication::processEvents();
    const QRect now = WidgetRect(host);
    ASSERT_FALSE(now.isEmpty());
    ASSERT_NE(specimen->drawingRect, now) << "the window's size changed";
    bool handled = false;
    specimen->DoCommand(kSpecimenMonoLayerCommand, &handled);
    ASSERT_TRUE(handled);
    EXPECT_EQ(specimen->drawingRect, now);
}

namespace {

// Monoclinic P 1 (beta = 105 degrees) seen along [001]: the specimen keeps a
// cell whose c is not normal to a.
const char* kMonoclinic = "Monoclinic test\n1\n5.000000 6.000000 7.000000 90.000000 105.000000 90.000000\n"
                          "2.000000 0\n0 0 1\n1 1 0 0 0\n2 2\n"
                          "1 Cu 0.600000 0.300000 0.200000 0.500000 1.000000\n"
                          "2 O 0.100000 0.700000 0.650000 0.500000 1.000000\n"
                          "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 "
                          "0.00 0.010000\n300.000000\n0.000000 0.000000\n100.000000\nNO\n-600.000000\n"
                          "2.000000 0.000000\n 0.000000 0.000000 0.000000 0.000000\nx,y,z\n";

QStringList gSpecimenLog;
void KeepSpecimenLog(const QString& text) { gSpecimenLog << text; }

} // namespace

// A pointer click on a specimen atom reports where it lies in the specimen's
// own frame (c along the beam, a in the x-z plane): its depth along the beam
// is r.c/|c| and its distance from the origin |r|, with r = x a + y b + z c
// from the cell's lengths and angles.
TEST_F(SpecimenDisplayTest, ClickOnASpecimenAtomReportsItsPlaceAlongTheBeam)
{
    QTemporaryDir own;
    window->SetDocument(OpenDocumentText(own, "mono.at", kMonoclinic));
    auto* specimen = dynamic_cast<TSpecimen*>(Shown());
    ASSERT_TRUE(specimen && specimen->projectedAtomCount > 0);
    // An atom off the a axis, drawn on top of whatever lies under it.
    const TProjectedAtom* picked = nullptr;
    for (int i = specimen->projectedAtomCount - 1; i >= 0 && !picked; --i) {
        const TProjectedAtom& p = specimen->projectedAtoms[i];
        bool covered = false;
        for (int k = i + 1; k < specimen->projectedAtomCount; ++k) {
            const TProjectedAtom& q = specimen->projectedAtoms[k];
            covered = covered || std::hypot(q.screenX - p.screenX, q.screenY - p.screenY) < q.screenRadius + p.screenRadius;
        }
        if (!covered && std::fabs(p.atom.y) > 0.25 && p.screenRadius >= 3)
            picked = &p;
    }
    ASSERT_TRUE(picked);
    const double x = picked->atom.x, y = picked->atom.y, z = picked->atom.z;
    const QPoint at(int(picked->screenX), int(picked->screenY));
    std::unique_ptr<TToolWindow> palette;
    if (!gToolWindow)
        palette = std::make_unique<TToolWindow>();
    const int tool = GetCurrentTool();
    gToolWindow->selectTool(0);
    gSpecimenLog.clear();
    const TLogHandler savedLog = CurrentLogHandler();
    SetLogHandler(&KeepSpecimenLog);
    Drag(window, at, at);
    SetLogHandler(savedLog);
    gToolWindow->selectTool(tool);
    const QString line = gSpecimenLog.filter(QStringLiteral("Fractional pos")).value(0);
    const QRegularExpression form(QStringLiteral(
        "Fractional pos:\\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\)\\tx = ([-0-9.]+),\\ty = ([-0-9.]+)\\tz = ([-0-9.]+)"));
    const QRegularExpressionMatch m = form.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), x, 0.0051);
    EXPECT_NEAR(m.captured(2).toDouble(), y, 0.0051);
    EXPECT_NEAR(m.captured(3).toDouble(), z, 0.0051);
    const double rx = m.captured(4).toDouble(), ry = m.captured(5).toDouble(), rz = m.captured(6).toDouble();
    const double a = specimen->a, b = specimen->b, c = specimen->c;
    const double ca = std::cos(specimen->alpha), cb = std::cos(specimen->beta), cg = std::cos(specimen->gamma);
    ASSERT_GT(std::fabs(ca), 0.2) << "the cell leans: its b is not normal to the beam";
    const double depth = x * a * cb + y * b * ca + z * c;
    const double length = std::sqrt(x * x * a * a + y * y * b * b + z * z * c * c + 2 * x * y * a * b * cg +
                                    2 * x * z * a * c * cb + 2 * y * z * b * c * ca);
    EXPECT_NEAR(rz, depth, 0.006);
    EXPECT_NEAR(std::sqrt(rx * rx + ry * ry + rz * rz), length, 0.01);
}

// The bounds dialog's preview turns the atoms as the cut of the specimen
// will: a rotation about X of 30 degrees puts every atom where the cut's own
// turn (RotateAtoms by -30 degrees about x) puts it, its z taken across the
// periodic top and bottom faces, which the cut wraps.
TEST_F(SpecimenDisplayTest, BoundsPreviewTurnsTheAtomsAsTheCutDoes)
{
    ASSERT_TRUE(TriggerItem(window, "actionUnitcell_Is_Entire_Specimen"));
    const TSpecimen& s = *doc->Specimen();
    ASSERT_TRUE(s.bounded);
    TSpecimen cut(s);
    std::vector<TAtom> before, after;
    SetModalDialogHook([&](QDialog* d) {
        auto* view = d->findChild<CCrystalWidget*>(QStringLiteral("viewingArea"));
        CCrystal* preview = view ? view->Crystal() : nullptr;
        if (!preview)
            return int(QDialog::Rejected);
        before.assign(preview->mUnitCellAtoms, preview->mUnitCellAtoms + preview->mNumberOfAtoms);
        d->findChild<QDoubleSpinBox*>(QStringLiteral("rotationX"))->setValue(30.0);
        after.assign(preview->mUnitCellAtoms, preview->mUnitCellAtoms + preview->mNumberOfAtoms);
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(window, "actionModify_Specimen_Bounds"));
    SetModalDialogHook({});
    ASSERT_EQ(int(before.size()), cut.atomCount);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < cut.atomCount; ++i) {
        ASSERT_NEAR(before[size_t(i)].x, cut.atoms[i].x, 1e-12) << i;
        ASSERT_NEAR(before[size_t(i)].z, cut.atoms[i].z, 1e-12) << i;
    }
    RotateAtoms(cut, -30.0f, 0);
    for (int i = 0; i < cut.atomCount; ++i) {
        const TAtom& p = after[size_t(i)];
        EXPECT_NEAR(p.x, cut.atoms[i].x, 1e-9) << i;
        EXPECT_NEAR(p.y, cut.atoms[i].y, 1e-9) << i;
        EXPECT_NEAR(FractionalPart(p.z), cut.atoms[i].z, 1e-9) << i;
    }
}
