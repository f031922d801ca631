// Calculate > CBED Pattern as a user reaches it: the dialog opens on the
// simulation's zone and voltage, refuses fields the calculation cannot use
// by name with nothing run, runs the Bloch-wave and the multislice patterns
// on the worker and shows them, and keeps the edits for the next command.
#include "WindowFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include "core/ui/DialogRunner.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/TMicroscope.h"
#include "simulation/stemcbed/TCBEDParameters.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace cbed_command_test {

class CBEDCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallImageWindows(); }
    void TearDown() override { SetModalDialogHook({}); }
};

// Answers the CBED dialog: fields by object name, boxes to tick, then OK;
// what it showed at opening is kept.
struct TCBEDAnswer {
    std::vector<std::pair<const char*, QString>> edits;
    std::vector<const char*> ticks;
    int asked = 0;
    bool accepted = false;
    QString zone, normal, voltage, diskRadius, xAxis;
    explicit TCBEDAnswer(std::vector<std::pair<const char*, QString>> values, std::vector<const char*> boxes = {})
        : edits(std::move(values)), ticks(std::move(boxes))
    {
        SetModalDialogHook([this](QDialog* d) {
            if (d->objectName() != QLatin1String("TCBEDParameterDialog"))
                return int(QDialog::Rejected);
            ++asked;
            auto text = [d](const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name))->text(); };
            zone = text("zoneAxisH") + ' ' + text("zoneAxisK") + ' ' + text("zoneAxisL");
            normal = text("surfaceNormalU") + ' ' + text("surfaceNormalV") + ' ' + text("surfaceNormalW");
            xAxis = text("xAxisReflectionH") + ' ' + text("xAxisReflectionK") + ' ' + text("xAxisReflectionL");
            voltage = text("microscopeVoltage");
            diskRadius = text("diskRadius");
            for (auto& [field, value] : edits)
                d->findChild<QLineEdit*>(QLatin1String(field))->setText(value);
            for (const char* box : ticks)
                d->findChild<QCheckBox*>(QLatin1String(box))->setChecked(true);
            d->accept();
            accepted = d->result() == QDialog::Accepted;
            return accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
};

const std::vector<std::pair<const char*, QString>> kSmallRun = {
    {"diskRadius", QStringLiteral("3")},          {"diskRadiusInverseAngstrom", QStringLiteral("0.1")},
    {"gMaxCalculation", QStringLiteral("1.2")},   {"areaHalfWidth", QStringLiteral("0.6")},
    {"specimenThickness", QStringLiteral("100")},
};

} // namespace cbed_command_test

using namespace cbed_command_test;

TEST_F(CBEDCommandTest, OpensOnTheSimulationRunsBothMethodsAndKeepsTheEdits)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    testsupport::AlertRecorder alerts;
    {
        TCBEDAnswer answer(kSmallRun);
        ASSERT_TRUE(ItemReachable(w, "actionCalculate_CBED_Pattern"));
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        EXPECT_EQ(answer.asked, 1);
        ASSERT_TRUE(answer.accepted);
        EXPECT_EQ(answer.zone, QStringLiteral("0 0 1"));
        EXPECT_EQ(answer.normal, QStringLiteral("0 0 1"));
        EXPECT_EQ(answer.voltage, QString::number(sim->mMicroscope->voltage, 'g', 6));
        const QStringList x = answer.xAxis.split(' ');
        EXPECT_EQ(x.at(2), QStringLiteral("0")) << "the x axis starts in the zone";
        ASSERT_TRUE(WaitForCalculation(w));
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseResultWindowsTitled(QStringLiteral("Calculated CBED Pattern")), 1);

    {
        // The edits outlast the command; the multislice box runs the other method.
        TCBEDAnswer again({{"specimenThickness", QStringLiteral("40")}}, {"useMultislice"});
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        EXPECT_EQ(again.diskRadius, QStringLiteral("3"));
        ASSERT_TRUE(again.accepted);
        ASSERT_TRUE(WaitForCalculation(w));
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseResultWindowsTitled(QStringLiteral("Calculated CBED Pattern (multislice)")), 1);
    ASSERT_TRUE(sim->mCBEDParameters);
    EXPECT_FALSE(sim->mCBEDParameters->useBlochWaves);
    EXPECT_EQ(sim->mCBEDParameters->diskRadius, 3);
    delete w;
}

TEST_F(CBEDCommandTest, FieldsTheCalculationCannotUseAreRefusedByName)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    struct Case {
        std::vector<std::pair<const char*, QString>> edits;
        const char* named;
    };
    const Case cases[] = {
        {{{"diskRadius", "0"}}, "Radius of disk in pixels"},
        {{{"diskRadius", "-3.7"}}, "Radius of disk in pixels"},
        {{{"diskRadiusInverseAngstrom", "-0.1"}}, "Disk radius"},
        {{{"gMaxCalculation", "0"}}, "g-max for calculation"},
        {{{"gMaxDisplay", "-0.01"}}, "g-max for display"},
        {{{"zoneAxisH", "0"}, {"zoneAxisK", "0"}, {"zoneAxisL", "0"}}, "Zone Axis"},
        {{{"zoneAxisL", "x"}}, "Zone Axis"},
        {{{"xAxisReflectionH", "0"}, {"xAxisReflectionK", "0"}, {"xAxisReflectionL", "0"}}, "X-axis reflection"},
        {{{"areaHalfWidth", "0"}}, "Area to include in Image"},
    };
    for (const Case& c : cases) {
        alerts.Clear();
        TCBEDAnswer answer(c.edits);
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_CBED_Pattern"));
        EXPECT_EQ(answer.asked, 1);
        EXPECT_FALSE(answer.accepted) << c.named;
        EXPECT_FALSE(w->IsCalculating());
        ASSERT_FALSE(alerts.Alerts().isEmpty()) << c.named;
        EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String(c.named))) << alerts.Alerts().first().toStdString();
    }
    // A refused OK leaves the settings as they were.
    ASSERT_TRUE(w->Simulation()->mCBEDParameters);
    EXPECT_EQ(w->Simulation()->mCBEDParameters->diskRadius, 64);
    delete w;
}
