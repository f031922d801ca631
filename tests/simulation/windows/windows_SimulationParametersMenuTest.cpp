// Parameters > Show All Simulation Parameters... and the specimen settings as
// a user opens them: the basis count is the crystal's own (not the zone
// cell's atoms), and the thickness series end where the dialogs' rules put
// them: while typing, the end goes to the whole step nearest it; on OK, first
// to whole repeats and then to whole steps from the start. The series is
// shown beside the fields before OK.
#include "WindowFixtures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/Rounding.h"
#include "core/ui/DialogRunner.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSpecimen.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace parameters_menu_test {

// A cubic cell of edge a with one Cu atom, `slices` slices per cell and the
// output thicknesses (start, end, step) of its file.
QByteArray CubicText(double a, int slices, const char* thicknesses)
{
    const QByteArray edge = QByteArray::number(a, 'f', 6);
    return "Cubic\n221\n" + edge + " " + edge + " " + edge + " 90.000000 90.000000 90.000000\n0.500000 0\n0 0 1\n1 " +
           QByteArray::number(slices) +
           " 0 0 0\n1 1\n1 Cu 0.000000 0.000000 0.000000 0.500000 1.000000\n"
           "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
           "300.000000\n0.000000 0.000000\n" +
           QByteArray(thicknesses) + "\nNO\n-600.000000\n2.000000 0.000000\n 0.000000 0.000000 0.000000 0.000000\nx,y,z\n";
}

// The series OK stores in both parameter dialogs, in single precision: the
// step to whole units u (the repeat D, or the slice D / n), the start to
// whole repeats (at least one), the end to whole repeats and then to whole
// steps from the start.
std::vector<float> CommittedSeries(float D, float u, float start, float step, float end)
{
    const float F = u * float(RoundFloatToInt(step / u));
    const float S = D * float(std::max(1, RoundFloatToInt(start / D)));
    const int k = F > 0 ? RoundFloatToInt((D * float(RoundFloatToInt(end / D)) - S) / F) : 0;
    std::vector<float> t;
    for (int j = 0; j <= k; ++j)
        t.push_back(S + float(j) * F);
    return t;
}

// The end the thickness fields show once snapped while typing: start and step
// to whole units u, the end to the whole step from the start nearest it.
double SnappedEnd(double u, double start, double step, double end)
{
    const double S = u * std::max(1, RoundToInt(start / u)), F = u * RoundToInt(step / u);
    return F > 0 ? S + F * RoundToInt((end - S) / F) : S;
}

QString SeriesText(const std::vector<float>& t)
{
    QStringList shown;
    for (float v : t)
        shown << QString::number(v, 'f', 2);
    return QStringLiteral("Output thicknesses: ") + shown.join(QStringLiteral(", ")) + QStringLiteral(" \u00c5");
}

void TypeInto(QDialog* d, const char* name, const char* text)
{
    auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
    ASSERT_TRUE(e) << name;
    e->setText(QLatin1String(text));
    emit e->textEdited(e->text());
}

class ParametersMenuTest : public ::testing::Test {
protected:
    void TearDown() override { SetModalDialogHook({}); }
};

} // namespace parameters_menu_test

using namespace parameters_menu_test;

TEST_F(ParametersMenuTest, ShowAllSimulationParametersCountsTheCrystalsBasis)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    QString basis, cell;
    SetModalDialogHook([&](QDialog* d) {
        basis = d->findChild<QLabel*>(QStringLiteral("numBasisAtoms"))->text();
        cell = d->findChild<QLabel*>(QStringLiteral("numAtoms"))->text();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(w, "actionShow_Main_Parameters"));
    // Sr, Ti and one O in the file; Pm-3m puts 5 atoms in the cell.
    EXPECT_EQ(basis, QStringLiteral("3"));
    EXPECT_EQ(cell, QStringLiteral("5"));
    delete w;
}

// OK in either dialog: each typed series is stored as the rule above gives it,
// and the parameters dialog shows it beside the fields first. Steps of 3
// slices of 1 A up to 24 end at 19 (24 goes to 2 repeats, 20, then 3 steps
// from 10), not at 25; a whole repeat step up to 10 on a 4 A repeat ends at
// 12 (10 is 2.5 repeats, rounded up); two repeats a step up to 100 on an
// 11.12 A repeat end at 111.2 (9 repeats, 100.08, are 3.5 steps).
TEST_F(ParametersMenuTest, ThicknessSeriesEndsAsTheDialogsRulesGiveOnOK)
{
    struct Case {
        const char* action;
        double a;
        int slices;
        const char *start, *step, *end;
    };
    const Case cases[] = {
        {"actionShow_Main_Parameters", 10.0, 10, "10", "3", "24"},
        {"actionShow_Main_Parameters", 11.12, 1, "20", "20", "100"},
        {"actionShow_Main_Parameters", 4.0, 2, "4", "2", "10"},
        {"actionEditSpecimen", 4.0, 2, "4", "2", "10"},
        {"actionEditSpecimen", 10.0, 10, "10", "3", "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " a = " + std::to_string(c.a) + " end " + c.end);
        QTemporaryDir dir;
        auto doc = OpenDocumentText(dir, "cubic.at", CubicText(c.a, c.slices, "100.000000"));
        ASSERT_TRUE(doc);
        auto* w = new TDisplayWindow;
        w->SetDocument(std::move(doc));
        TSimulation* sim = w->Simulation();
        sim->mSaveAfterCommands = false;
        QString shown;
        bool opened = false;
        SetModalDialogHook([&](QDialog* d) {
            const QString name = d->objectName();
            if (name != QLatin1String("TSimulationParametersDialog") && name != QLatin1String("TEditSpecimenDialog"))
                return int(QDialog::Accepted);  // notes about the slices
            opened = true;
            EXPECT_FALSE(d->findChild<QCheckBox*>(QStringLiteral("completeCell"))->isChecked());
            TypeInto(d, "thicknessStart", c.start);
            TypeInto(d, "thicknessIncrement", c.step);
            TypeInto(d, "thicknessEnd", c.end);
            if (auto* label = d->findChild<QLabel*>(QStringLiteral("outputThicknesses")))
                shown = label->text();
            d->accept();
            return d->result();
        });
        ASSERT_TRUE(TriggerItem(w, c.action));
        SetModalDialogHook({});
        EXPECT_TRUE(opened);
        const float D = float(c.a);
        const std::vector<float> expected =
            CommittedSeries(D, D / float(c.slices), std::stof(c.start), std::stof(c.step), std::stof(c.end));
        EXPECT_EQ(shown, SeriesText(expected)) << shown.toStdString();
        const TSpecimen& s = *w->Document()->Specimen();
        EXPECT_NEAR(s.thicknessStart, expected.front(), 1e-4);
        EXPECT_NEAR(s.thicknessEnd, expected.back(), 1e-4);
        const std::vector<float> t = sim->OutputThicknesses();
        ASSERT_EQ(t.size(), expected.size());
        for (size_t k = 0; k < t.size(); ++k)
            EXPECT_NEAR(t[k], expected[k], 1e-4) << k;
        delete w;
    }
}

// While the fields follow the repeat (the parameters dialog as it opens, the
// specimen settings on a zone edit), the end goes to the whole step nearest
// it: 2, 4, 8 on a 4 A repeat of 2 slices is 2, 4, 10 (8 is 1.5 steps from 2).
TEST_F(ParametersMenuTest, ThicknessFieldsSnapTheEndToTheNearestStep)
{
    for (const char* action : {"actionShow_Main_Parameters", "actionEditSpecimen"}) {
        SCOPED_TRACE(action);
        QTemporaryDir dir;
        auto doc = OpenDocumentText(dir, "cubic.at", CubicText(4.0, 2, "2.000000,8.000000,4.000000"));
        ASSERT_TRUE(doc);
        auto* w = new TDisplayWindow;
        w->SetDocument(std::move(doc));
        w->Simulation()->mSaveAfterCommands = false;
        QString start, step, end;
        SetModalDialogHook([&](QDialog* d) {
            if (d->objectName() == QLatin1String("TEditSpecimenDialog"))
                TypeInto(d, "zone4W", "1");
            start = d->findChild<QLineEdit*>(QStringLiteral("thicknessStart"))->text();
            step = d->findChild<QLineEdit*>(QStringLiteral("thicknessIncrement"))->text();
            end = d->findChild<QLineEdit*>(QStringLiteral("thicknessEnd"))->text();
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(TriggerItem(w, action));
        SetModalDialogHook({});
        EXPECT_EQ(start, QStringLiteral("2.00"));
        EXPECT_EQ(step, QStringLiteral("4.00"));
        EXPECT_EQ(end, QString::number(SnappedEnd(2.0, 2.0, 4.0, 8.0), 'f', 2));
        EXPECT_EQ(end, QStringLiteral("10.00"));
        delete w;
    }
}

namespace parameters_menu_test {

// Parameters > Show All Simulation Parameters... answered by `edit`, then OK;
// the text beside the thickness fields as OK found it.
QString OkParameters(TDisplayWindow* w, const std::function<void(QDialog*)>& edit = nullptr)
{
    QString shown;
    bool opened = false;
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() != QLatin1String("TSimulationParametersDialog"))
            return int(QDialog::Accepted);
        opened = true;
        if (edit)
            edit(d);
        shown = d->findChild<QLabel*>(QStringLiteral("outputThicknesses"))->text();
        d->accept();
        return d->result();
    });
    EXPECT_TRUE(TriggerItem(w, "actionShow_Main_Parameters"));
    SetModalDialogHook({});
    EXPECT_TRUE(opened);
    return shown;
}

std::vector<TObject*> ShownObjects(TDisplayWindow* w)
{
    std::vector<TObject*> shown;
    if (w->DisplayObjects())
        for (auto* n = w->DisplayObjects()->GetTailNode(); n; n = n->newer)
            shown.push_back(n->object);
    return shown;
}

} // namespace parameters_menu_test

// OK with the thickness fields as they opened stores the series they show, as
// the text beside them says, so the run computes what the dialog showed: the
// file's 2 to 8 by 4 on a 4 A repeat of 2 slices opens as 2, 4, 10 and is
// stored as 4, 8, 12 (the start to whole repeats, the end to 3 repeats). The
// exit waves are then out of date; the title line becomes the program's own.
// A second OK finds nothing to change.
TEST_F(ParametersMenuTest, OkStoresTheThicknessSeriesTheFieldsShow)
{
    QTemporaryDir dir;
    auto doc = OpenDocumentText(dir, "cubic.at", CubicText(4.0, 2, "2.000000,8.000000,4.000000"));
    ASSERT_TRUE(doc);
    auto* w = new TDisplayWindow;
    w->SetDocument(std::move(doc));
    TSimulation* sim = w->Simulation();
    sim->mSaveAfterCommands = false;
    TSimulationDocument* d = w->Document();
    d->SetCalculationState(1 | 2 | 4 | 8 | 16);
    EXPECT_NE(d->title, QStringLiteral("Quorel Structure File"));

    const std::vector<float> expected = CommittedSeries(4.0f, 2.0f, 2.0f, 4.0f, 10.0f);
    ASSERT_EQ(expected, (std::vector<float>{4.0f, 8.0f, 12.0f}));
    EXPECT_EQ(OkParameters(w), SeriesText(expected));
    const TSpecimen& s = *d->Specimen();
    EXPECT_NEAR(s.thicknessStart, 4.0, 1e-4);
    EXPECT_NEAR(s.thicknessIncrement, 4.0, 1e-4);
    EXPECT_NEAR(s.thicknessEnd, 12.0, 1e-4);
    const std::vector<float> t = sim->OutputThicknesses();
    ASSERT_EQ(t.size(), expected.size());
    for (size_t k = 0; k < t.size(); ++k)
        EXPECT_NEAR(t[k], expected[k], 1e-4) << k;
    EXPECT_EQ(d->calculationState, 1 | 2);
    EXPECT_TRUE(d->modified);
    EXPECT_EQ(d->title, QStringLiteral("Quorel Structure File"));

    d->SetCalculationState(1 | 2 | 4 | 8 | 16);
    d->modified = false;
    const QByteArray text = d->FormatText(false);
    EXPECT_EQ(OkParameters(w), SeriesText(expected));
    EXPECT_EQ(d->calculationState, 1 | 2 | 4 | 8 | 16);
    EXPECT_FALSE(d->modified);
    EXPECT_EQ(d->FormatText(false), text);
    delete w;
}

// OK shows the specimen anew only when it was made anew: a lens edit leaves
// what the window shows (with automatic erase on, a new specimen would clear
// it); a zone edit shows the new specimen.
TEST_F(ParametersMenuTest, OnlyASpecimenMadeAnewIsShownAgain)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    w->Simulation()->mSaveAfterCommands = false;
    ASSERT_TRUE(w->AutomaticErase());
    const std::vector<TObject*> before = ShownObjects(w);
    ASSERT_FALSE(before.empty());

    OkParameters(w, [](QDialog* d) { TypeInto(d, "cs3", "1.5"); });
    EXPECT_NEAR(w->Document()->Microscope()->cs3, 1.5e7, 1.0);
    EXPECT_TRUE(w->Document()->modified);
    EXPECT_EQ(ShownObjects(w), before);

    OkParameters(w, [](QDialog* d) { TypeInto(d, "zone4U", "1"); });
    EXPECT_EQ(w->Document()->Specimen()->zoneAxis.x, 1.0);
    const std::vector<TObject*> after = ShownObjects(w);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front(), before.front());
    EXPECT_EQ(after.front()->GetType(), TSpecimen::kKind);
    delete w;
}

// Thickness fields left alone never refuse OK: a stored step beyond the end
// (4 to 4 by 40 on a 4 A repeat), which a typed series would be refused for,
// stays as it is while a lens edit is stored.
TEST_F(ParametersMenuTest, AnUntouchedSeriesTheRulesRefuseIsKept)
{
    QTemporaryDir dir;
    auto doc = OpenDocumentText(dir, "cubic.at", CubicText(4.0, 1, "4.000000,4.000000,40.000000"));
    ASSERT_TRUE(doc);
    auto* w = new TDisplayWindow;
    w->SetDocument(std::move(doc));
    w->Simulation()->mSaveAfterCommands = false;
    testsupport::AlertRecorder alerts;
    const QString shown = OkParameters(w, [](QDialog* d) { TypeInto(d, "cs3", "1.5"); });
    EXPECT_TRUE(shown.contains(QStringLiteral("Incremental Thickness"))) << shown.toStdString();
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    const TSimulationDocument& d = *w->Document();
    EXPECT_NEAR(d.Microscope()->cs3, 1.5e7, 1.0);
    EXPECT_NEAR(d.Specimen()->thicknessStart, 4.0, 1e-4);
    EXPECT_NEAR(d.Specimen()->thicknessEnd, 4.0, 1e-4);
    EXPECT_NEAR(d.Specimen()->thicknessIncrement, 40.0, 1e-4);
    delete w;
}

// Slice Method... shows the specimen anew when the method changed, as the
// other edits that re-derive it do: the copy on show is the new specimen (3D
// potentials, one slice per cell made two). Cancel, or OK on the method
// already set, leaves what is on show.
TEST_F(ParametersMenuTest, ANewSliceMethodShowsTheReDerivedSpecimen)
{
    QTemporaryDir dir;
    auto doc = OpenDocumentText(dir, "cubic.at", CubicText(4.0, 1, "4.000000,8.000000,4.000000"));
    ASSERT_TRUE(doc);
    auto* w = new TDisplayWindow;
    w->SetDocument(std::move(doc));
    w->Simulation()->mSaveAfterCommands = false;
    ASSERT_TRUE(w->AutomaticErase());
    const std::vector<TObject*> before = ShownObjects(w);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(w->Document()->Specimen()->completeCell);

    const auto runSliceMethod = [&](bool threeD, bool ok) {
        bool opened = false;
        SetModalDialogHook([&](QDialog* d) {
            if (d->objectName() != QLatin1String("TSliceMethodDialog"))
                return int(QDialog::Rejected);
            opened = true;
            d->findChild<QRadioButton*>(QLatin1String(threeD ? "threeD" : "twoD"))->setChecked(true);
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        });
        EXPECT_TRUE(TriggerItem(w, "actionSlice_Method"));
        SetModalDialogHook({});
        EXPECT_TRUE(opened);
    };

    runSliceMethod(true, false);
    EXPECT_FALSE(w->Document()->Specimen()->completeCell);
    runSliceMethod(false, true);
    EXPECT_EQ(ShownObjects(w), before);
    EXPECT_FALSE(w->Document()->modified);

    runSliceMethod(true, true);
    const TSpecimen& specimen = *w->Document()->Specimen();
    EXPECT_TRUE(specimen.completeCell);
    EXPECT_EQ(specimen.slicesPerCell, 2);
    EXPECT_TRUE(w->Document()->modified);
    const std::vector<TObject*> after = ShownObjects(w);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front(), before.front());
    ASSERT_EQ(after.front()->GetType(), TSpecimen::kKind);
    const auto* shown = static_cast<const TSpecimen*>(after.front());
    EXPECT_NE(shown, &specimen);
    EXPECT_TRUE(shown->completeCell);
    EXPECT_EQ(shown->slicesPerCell, 2);
    EXPECT_STREQ(shown->GetInfo()->GetName(), "Specimen UVW = [0,0,1]");
    delete w;
}
