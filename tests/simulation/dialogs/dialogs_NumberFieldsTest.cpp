// Text typed into the number fields of the parameter dialogs: a text with no
// number is refused with the text quoted and nothing stored (it never reads as
// 0); thicknesses snap to the exact repeat distance, not the two decimals the
// label shows; a thickness range needing more slices than a result file can
// count is refused in the dialog, naming the limit.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <functional>

#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/LayeredSpecimenDialog.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/SimulationResultFile.h"
#include "tests/simulation/LayeredFixtures.h"
#include "tests/simulation/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dialogtest;

namespace number_fields_test {

using TRunner = std::function<bool(TSimulationDocument&)>;

struct TDialogCase {
    const char* dialog;  // object name of the dialog the runner shows
    TRunner run;
};

const TDialogCase kDialogs[] = {
    {"TSimulationParametersDialog", [](TSimulationDocument& d) { return RunSimulationParametersDialog(d, nullptr); }},
    {"TEditSpecimenDialog",
     [](TSimulationDocument& d) { return RunSpecimenParametersDialog(d, nullptr, d.baseName); }},
};

class NumberFields : public ::testing::Test {
protected:
    void TearDown() override { SetModalDialogHook({}); }
    // Runs the dialog; answer gets the dialog itself, others are cancelled.
    bool Run(const TDialogCase& c, TSimulationDocument& doc, const std::function<int(QDialog*)>& answer)
    {
        SetModalDialogHook([&](QDialog* d) {
            return d->objectName() == QLatin1String(c.dialog) ? answer(d) : int(QDialog::Rejected);
        });
        const bool changed = c.run(doc);
        SetModalDialogHook({});
        return changed;
    }
    Documents fDocs;
    testsupport::AlertRecorder fAlerts;
};

// The fields a user can type into.
QStringList TypableFields(QDialog* d)
{
    QStringList names;
    for (QLineEdit* e : d->findChildren<QLineEdit*>())
        if (!e->objectName().isEmpty() && e->isEnabled() && !e->isReadOnly())
            names << e->objectName();
    return names;
}

TEST_F(NumberFields, TextWithoutANumberIsRefusedInEveryFieldAndNothingIsStored)
{
    for (const TDialogCase& c : kDialogs) {
        SCOPED_TRACE(c.dialog);
        QStringList fields;
        {
            auto doc = fDocs.Open(kSrTiO3);
            ASSERT_TRUE(doc);
            Run(c, *doc, [&](QDialog* d) {
                fields = TypableFields(d);
                return int(QDialog::Rejected);
            });
        }
        // The table is the dialog's own list; these must be in it.
        for (const char* expected : {"gMax", "thicknessStart", "thicknessIncrement", "thicknessEnd", "laueCircleTilt"})
            EXPECT_TRUE(fields.contains(QLatin1String(expected))) << expected;
        if (QLatin1String(c.dialog) == QLatin1String("TSimulationParametersDialog"))
            for (const char* expected : {"aAxis", "cs3", "voltage", "focusStart", "minimumLensIntensity"})
                EXPECT_TRUE(fields.contains(QLatin1String(expected))) << expected;

        for (const QString& field : fields) {
            SCOPED_TRACE(field.toStdString());
            auto doc = fDocs.Open(kSrTiO3);
            ASSERT_TRUE(doc);
            doc->SetCalculationState(15);
            const Snapshot before = Snapshot::Of(*doc);
            bool accepted = true;
            const bool changed = Run(c, *doc, [&](QDialog* d) {
                Type(d, "gMax", field == QLatin1String("gMax") ? QStringLiteral("abc") : QStringLiteral("3"));
                Type(d, field.toLatin1().constData(), QStringLiteral("abc"));
                accepted = PressOk(d);
                return int(QDialog::Rejected);
            });
            EXPECT_FALSE(accepted);
            EXPECT_FALSE(changed);
            EXPECT_EQ(fAlerts.Alerts(), QStringList{QStringLiteral("Improper Value - \"abc\" - is not a number")});
            fAlerts.Clear();
            ExpectSame(before, Snapshot::Of(*doc));
        }
    }
}

TEST_F(NumberFields, LayeredSpecimenFieldsRefuseTextWithoutANumberBeforeStoringAny)
{
    QTemporaryDir dir;
    auto doc = layered_fixtures::OpenStack(dir, 3.6147f, {}, {});
    ASSERT_TRUE(doc);
    QStringList fields;
    {
        TEditLayeredSpecimenDialog d(*doc, nullptr);
        fields = TypableFields(&d);
    }
    fields.removeAll(QStringLiteral("storeAmplitudes"));  // shows "Yes" or "No"
    ASSERT_TRUE(fields.contains(QStringLiteral("thicknessEnd")));
    for (const QString& field : fields) {
        SCOPED_TRACE(field.toStdString());
        const Snapshot before = Snapshot::Of(*doc);
        const double a = doc->Crystal()->a;
        TEditLayeredSpecimenDialog d(*doc, nullptr);
        Type(&d, "aAxis", QStringLiteral("3.7"));  // read and stored first when the fields pass
        Type(&d, field.toLatin1().constData(), QStringLiteral("abc"));
        EXPECT_FALSE(PressOk(&d));
        EXPECT_EQ(fAlerts.Alerts(), QStringList{QStringLiteral("Improper Value - \"abc\" - is not a number")});
        fAlerts.Clear();
        ExpectSame(before, Snapshot::Of(*doc));
        EXPECT_EQ(doc->Crystal()->a, a);
    }
}

TEST_F(NumberFields, ANumberFollowedByTextStillReadsAsItsNumber)
{
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    Run(kDialogs[0], *doc, [](QDialog* d) {
        Type(d, "cs3", QStringLiteral("1.5 mm"));
        EXPECT_TRUE(PressOk(d));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('\n').toStdString();
    EXPECT_FLOAT_EQ(doc->Microscope()->cs3, 1.5e7f);
}

TEST_F(NumberFields, ThicknessesSnapToTheExactRepeatDistance)
{
    // SrTiO3 along [001]: the repeat is 3.905 A, which the label shows as "3.90".
    const double repeat = double(3.905f);
    char start[32], step[32], end[32];
    std::snprintf(start, sizeof start, "%.2f", 5 * repeat);   // 20 A -> 5 cells
    std::snprintf(step, sizeof step, "%.2f", 15 * repeat);    // 60 A -> 15 cells
    std::snprintf(end, sizeof end, "%.2f", 50 * repeat);      // 200 A -> 50 cells
    ASSERT_STREQ(start, "19.52");
    for (const TDialogCase& c : kDialogs) {
        SCOPED_TRACE(c.dialog);
        auto doc = fDocs.Open(kSrTiO3);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->Specimen()->slicesPerCell, 1);
        Run(c, *doc, [&](QDialog* d) {
            Type(d, "thicknessStart", QStringLiteral("20"));
            Type(d, "thicknessIncrement", QStringLiteral("60"));
            Type(d, "thicknessEnd", QStringLiteral("200"));
            // Choosing the view direction again snaps the thicknesses while typing.
            Child<QRadioButton>(d, "viewDirectionHKL")->click();
            Child<QRadioButton>(d, "viewDirectionUVW")->click();
            EXPECT_EQ(Text(d, "thicknessStart"), QLatin1String(start));
            EXPECT_EQ(Text(d, "thicknessIncrement"), QLatin1String(step));
            EXPECT_EQ(Text(d, "thicknessEnd"), QLatin1String(end));
            EXPECT_TRUE(PressOk(d));
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('\n').toStdString();
        EXPECT_NEAR(doc->Specimen()->thicknessStart, 5 * repeat, 1e-4);
        EXPECT_NEAR(doc->Specimen()->thicknessIncrement, 15 * repeat, 1e-4);
        EXPECT_NEAR(doc->Specimen()->thicknessEnd, 50 * repeat, 1e-4);
        fAlerts.Clear();
    }
}

TEST_F(NumberFields, ARangeNeedingMoreSlicesThanAFileCountsIsRefused)
{
    for (const TDialogCase& c : kDialogs) {
        SCOPED_TRACE(c.dialog);
        auto doc = fDocs.Open(kSrTiO3);
        ASSERT_TRUE(doc);
        const Snapshot before = Snapshot::Of(*doc);
        bool accepted = true;
        Run(c, *doc, [&](QDialog* d) {
            // A step of 4 A is one 3.905 A cell: 256000 slices to the end.
            Type(d, "thicknessStart", QStringLiteral("20"));
            Type(d, "thicknessIncrement", QStringLiteral("4"));
            Type(d, "thicknessEnd", QStringLiteral("1000000"));
            accepted = PressOk(d);
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(accepted);
        ASSERT_EQ(fAlerts.Alerts().size(), 1);
        EXPECT_TRUE(fAlerts.Alerts().first().contains(QStringLiteral("at most %1").arg(kMaxResultSlices)))
            << fAlerts.Alerts().first().toStdString();
        fAlerts.Clear();
        ExpectSame(before, Snapshot::Of(*doc));
    }
    // The largest range that fits is taken.
    auto doc = fDocs.Open(kSrTiO3);
    ASSERT_TRUE(doc);
    Run(kDialogs[0], *doc, [](QDialog* d) {
        Type(d, "thicknessStart", QStringLiteral("3.905"));
        Type(d, "thicknessIncrement", QStringLiteral("3.905"));
        Type(d, "thicknessEnd", QString::number(3.905 * 30000));
        EXPECT_TRUE(PressOk(d));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('\n').toStdString();
}

} // namespace number_fields_test
