// The STEM dialogs: the input dialog's image size and increment rule, the
// tilt-series form reached from the tilt-series dialog, and the detector
// form's ranges.
#include "DialogTestSupport.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "plots/TGraphWidget.h"
#include "microscope/TiltSeriesSettings.h"
#include "simulation/dialogs/STEMDetectorDialog.h"
#include "simulation/dialogs/STEMInputDialog.h"
#include "simulation/dialogs/TiltSeriesDialog.h"
#include "simulation/stemcbed/TSTEMParameters.h"

using namespace dialogtest;

namespace stem_dialogs_test {

QByteArray TenAngstromCell()
{
    return QByteArray(kCubic36).replace("3.600000 3.600000 3.600000", "10.000000 10.000000 10.000000");
}

QString LabelText(const QObject* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// The STEM settings of a simulation of the 10 A cell, ready for a dialog.
struct TTenCellSTEM {
    Documents docs;
    std::unique_ptr<TSimulationDocument> doc = docs.Open(TenAngstromCell().constData(), "ten.at");
    TSimulation* sim = doc ? doc->Simulation() : nullptr;
    TSTEMParameters p{sim};
    TTenCellSTEM() { p.simulation = sim; }
};

} // namespace stem_dialogs_test

using namespace stem_dialogs_test;

TEST(STEMDialogs, ImageSizeFollowsIncrementOversamplingAndExtension)
{
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSimulation* sim = ten.sim;
    TSTEMParameters& p = ten.p;
    TSTEMInputDialog dialog(p, nullptr);
    // 10 A at 0.0625 A: 160 pixels, every 4th scanned: 40, oversampled by 4: 160.
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("160"));
    EXPECT_EQ(LabelText(&dialog, "imageHeight"), QStringLiteral("160"));
    // The preview shows the kind of value picked.
    auto picture = [&dialog] { return dialog.findChild<QLabel*>(QStringLiteral("probeDisplay"))->pixmap().toImage(); };
    const QImage intensity = picture();
    ASSERT_FALSE(intensity.isNull());
    dialog.findChild<QRadioButton*>(QStringLiteral("probePhase"))->click();
    EXPECT_NE(picture(), intensity);
    dialog.findChild<QRadioButton*>(QStringLiteral("probeIntensity"))->click();
    EXPECT_EQ(picture(), intensity);
    // Typing the increment oversamples by it as well.
    Type(&dialog, "scanIncrement", QStringLiteral("8"));
    EXPECT_EQ(Text(&dialog, "oversampleValue"), QStringLiteral("8"));
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("160"));
    dialog.findChild<QCheckBox*>(QStringLiteral("oversampleImage"))->click();
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("20"));
    // Two cells across the extension double the positions.
    dialog.findChild<QGroupBox*>(QStringLiteral("extendSpecimen"))->setChecked(true);
    Type(&dialog, "extendCellsWide", QStringLiteral("2"));
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("40"));
    EXPECT_EQ(LabelText(&dialog, "imageHeight"), QStringLiteral("20"));
    // 256 points: the half window doubles.
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(256);
    EXPECT_EQ(LabelText(&dialog, "probeRadius"), QStringLiteral("8.0"));
    // A 16 A window on a 10 A high cell is refused and the dialog stays.
    EXPECT_FALSE(PressOk(&dialog));
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(128);
    // Batched lines for the next scan, asked for by the box (Shift on OK too).
    EXPECT_FALSE(sim->mSTEMBatchLines);
    dialog.findChild<QCheckBox*>(QStringLiteral("batchLines"))->click();
    ASSERT_TRUE(PressOk(&dialog));
    EXPECT_TRUE(sim->mSTEMBatchLines);
    EXPECT_EQ(p.scanIncrement, 8);
    EXPECT_TRUE(p.extendSpecimen);
    EXPECT_EQ(p.extendCellsWide, 2);
    EXPECT_FALSE(p.adjustAngle);
    EXPECT_EQ(p.numCellsWide, 1);
}

TEST(STEMDialogs, ProbeProfileAndRadialFormFollowThePreview)
{
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSTEMParameters& p = ten.p;
    TSTEMInputDialog dialog(p, nullptr);
    auto* graph = dialog.findChild<TGraphWidget*>(QStringLiteral("probeProfile"));
    ASSERT_TRUE(graph);
    // The row through the centre of the intensity: as wide as the window,
    // brightest in the middle.
    auto profile = [graph] {
        const TImage* row = graph->Image();
        return row ? std::vector<float>(row->GetData(), row->GetData() + row->Width()) : std::vector<float>{};
    };
    std::vector<float> row = profile();
    ASSERT_EQ(int(row.size()), p.samplingPoints);
    const int N = p.samplingPoints;
    EXPECT_EQ(int(std::max_element(row.begin(), row.end()) - row.begin()), N / 2);
    EXPECT_EQ(graph->Image()->Height(), 1);
    // It follows the kind shown and the window size.
    dialog.findChild<QRadioButton*>(QStringLiteral("probePhase"))->click();
    EXPECT_NE(profile(), row);
    dialog.findChild<QRadioButton*>(QStringLiteral("probeIntensity"))->click();
    EXPECT_EQ(profile(), row);
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(2 * N);
    EXPECT_EQ(int(profile().size()), 2 * N);
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(N);

    // The radial form is reached from its check box; it is symmetric about
    // the centre and differs from the probe on the grid.
    auto picture = [&dialog] { return dialog.findChild<QLabel*>(QStringLiteral("probeDisplay"))->pixmap().toImage(); };
    const QImage onGrid = picture();
    auto* radial = dialog.findChild<QCheckBox*>(QStringLiteral("radialProbe"));
    ASSERT_TRUE(radial && radial->isEnabled());
    radial->click();
    const std::vector<float> radialRow = profile();
    ASSERT_EQ(int(radialRow.size()), N);
    EXPECT_NE(radialRow, row);
    EXPECT_EQ(int(std::max_element(radialRow.begin(), radialRow.end()) - radialRow.begin()), N / 2);
    for (int d = 1; d < N / 2; ++d)
        EXPECT_NEAR(radialRow[size_t(N / 2 - d)], radialRow[size_t(N / 2 + d)], 1e-6f * radialRow[size_t(N / 2)]) << d;
    EXPECT_NE(picture(), onGrid);
    radial->click();
    EXPECT_EQ(picture(), onGrid);
}

TEST(STEMDialogs, TiltSeriesReachesTheSTEMFormOnlyForSTEMImages)
{
    Documents docs;
    auto doc = docs.Open(TenAngstromCell().constData(), "ten.at");
    ASSERT_TRUE(doc);
    TSimulation* sim = doc->Simulation();
    TTiltSeriesSettings tilt;
    tilt.owner = sim;
    TCalculateTiltSeriesDialog dialog(tilt, nullptr);
    auto* stem = dialog.findChild<QPushButton*>(QStringLiteral("stemSettings"));
    auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("calculation"));
    ASSERT_TRUE(stem && kind);
    kind->setCurrentIndex(4);
    EXPECT_FALSE(stem->isEnabled());
    kind->setCurrentIndex(5);
    ASSERT_TRUE(stem->isEnabled());
    QString title;
    bool lineShown = true, dynamicOn = true, batchShown = true;
    SetModalDialogHook([&](QDialog* d) {
        title = d->windowTitle();
        lineShown = d->findChild<QWidget*>(QStringLiteral("lineScan"))->isVisibleTo(d);
        batchShown = d->findChild<QWidget*>(QStringLiteral("batchLines"))->isVisibleTo(d);
        dynamicOn = d->findChild<QCheckBox*>(QStringLiteral("dynamicCalculation"))->isChecked();
        Type(d, "scanIncrement", QStringLiteral("16"));
        PressOk(d);
        return d->result();
    });
    stem->click();
    SetModalDialogHook({});
    EXPECT_EQ(title, QStringLiteral("STEM Tilt Series Input Parameters"));
    EXPECT_FALSE(lineShown) << "a tilt series scans an area";
    EXPECT_FALSE(batchShown) << "in its own loop";
    EXPECT_FALSE(dynamicOn) << "and reads one fixed detector";
    ASSERT_TRUE(sim->mSTEMParameters);
    EXPECT_EQ(sim->mSTEMParameters->scanIncrement, 16);
    EXPECT_EQ(sim->mSTEMParameters->scanMode, kSTEMAreaScan);
    EXPECT_FALSE(sim->mSTEMParameters->dynamicCalculation);
}

TEST(STEMDialogs, DetectorFormKeepsItsRanges)
{
    TSTEMDetectorDialog dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TSTEMDetectorDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("STEM Detector Configuration"));
    struct Box {
        const char* name;
        double high;
    };
    for (const Box b : {Box{"innerRadiusInverseAngstrom", 10.0}, Box{"outerRadiusInverseAngstrom", 10.0},
                        Box{"innerRadiusMilliRadians", 99.99}, Box{"outerRadiusMilliRadians", 99.99},
                        Box{"gMaxArms", 99.99}}) {
        auto* box = dialog.findChild<QDoubleSpinBox*>(QLatin1String(b.name));
        ASSERT_TRUE(box) << b.name;
        box->setValue(1000.0);
        EXPECT_DOUBLE_EQ(box->value(), b.high) << b.name;
    }
    auto* segments = dialog.findChild<QSpinBox*>(QStringLiteral("numberSegments"));
    segments->setValue(500);
    EXPECT_EQ(segments->value(), 99);
    dialog.findChild<QPushButton*>(QStringLiteral("rotateArms"))->click();
    EXPECT_EQ(segments->value(), 99) << "rotating changes nothing";
    EXPECT_EQ(Text(&dialog, "rotateAngle"), QStringLiteral("10"));
}
