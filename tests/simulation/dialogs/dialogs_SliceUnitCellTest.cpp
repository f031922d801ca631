// Slicing a specimen into equal slabs, one structure file each: the count from
// the largest gap between atom heights, the live slab thickness, and the
// options written on OK only.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSpinBox>

#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/SliceUnitCellDialog.h"
#include "tests/simulation/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dialogtest;

namespace {

// P1, a = b = 4, c = 8 A, atoms at the given fractional heights.
QByteArray P1Cell(const QList<double>& heights)
{
    QByteArray text = "Slab test\n1\n4.000000 4.000000 8.000000 90.000000 90.000000 90.000000\n2.000000 0\n0 0 1\n"
                      "1 1 0 0 0\n";
    text += QByteArray::number(heights.size()) + " 1\n";
    for (int i = 0; i < heights.size(); ++i)
        text += QByteArray::number(i + 1) + " Si 0.100000 0.200000 " + QByteArray::number(heights[i], 'f', 6) +
                " 0.500000 1.000000\n";
    text += "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
            "300.000000\n0.000000 0.000000\n100.000000\nNO\n-600.000000\n2.000000 0.000000\n"
            " 0.000000 0.000000 0.000000 0.000000\nx,y,z\n";
    return text;
}

class SliceUnitCell : public ::testing::Test {
protected:
    void TearDown() override { SetModalDialogHook({}); }
    std::unique_ptr<TSimulationDocument> Open(const QList<double>& heights)
    {
        const QByteArray text = P1Cell(heights);
        return fDocs.Open(text.constData());
    }
    Documents fDocs;
    testsupport::AlertRecorder fAlerts;
};

TEST_F(SliceUnitCell, CountFollowsTheLargestGapBetweenHeights)
{
    const struct {
        QList<double> heights;
        int count;
    } cases[] = {
        {{0.0, 0.25, 0.5, 0.75}, 4},
        {{0.75, 0.0, 0.5, 0.25}, 4},  // sorted first
        {{0.4, 0.6}, 5},              // the gap across the cell boundary does not count
        {{0.3}, 1},
        {{0.1, 0.1}, 1},
        {{0.0, 0.5, 0.52}, 2},
        {{0.1, 0.100001}, 1},         // 8e-6 A apart: one height, not 125000 slabs
        {{0.0, 0.3334}, 3},           // 2.9994 + 0.001 reaches 3
        {{0.0, 0.334}, 2},
    };
    for (const auto& c : cases) {
        auto doc = Open(c.heights);
        ASSERT_TRUE(doc);
        EXPECT_EQ(SliceUnitCellCount(*doc->Specimen()), c.count) << c.heights.size();
    }
}

TEST_F(SliceUnitCell, DialogShowsTheSlabThicknessAndWritesOnOkOnly)
{
    auto doc = Open({0.0, 0.25, 0.5, 0.75});
    ASSERT_TRUE(doc);
    TSliceUnitCellOptions options;
    options.numSlices = SliceUnitCellCount(*doc->Specimen());
    const TSliceUnitCellOptions before = options;
    SetModalDialogHook([](QDialog* d) {
        EXPECT_EQ(Child<QLabel>(d, "sliceThickness")->text(), QStringLiteral("2"));
        Child<QSpinBox>(d, "numSlices")->setValue(2);
        EXPECT_EQ(Child<QLabel>(d, "sliceThickness")->text(), QStringLiteral("4"));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(RunSliceUnitCellDialog(*doc, options, nullptr));
    EXPECT_EQ(options.numSlices, before.numSlices);

    SetModalDialogHook([](QDialog* d) {
        // Along [1 0 0] the repeat is a = 4 A and every atom lies at one height.
        Type(d, "zoneAxisU", "1");
        Type(d, "zoneAxisW", "0");
        EXPECT_EQ(Child<QSpinBox>(d, "numSlices")->maximum(), 1);
        EXPECT_EQ(Child<QLabel>(d, "sliceThickness")->text(), QStringLiteral("4"));
        // [0 0 0] is refused.
        Type(d, "zoneAxisU", "0");
        EXPECT_FALSE(PressOk(d));
        Type(d, "zoneAxisW", "1");
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    EXPECT_TRUE(RunSliceUnitCellDialog(*doc, options, nullptr));
    EXPECT_EQ(fAlerts.Alerts(), QStringList{QStringLiteral("The Zone Axis [000] is not allowed")});
    // Back along [0 0 1]: four slabs again.
    EXPECT_EQ(options.zoneAxis.x, 0.0);
    EXPECT_EQ(options.zoneAxis.z, 1.0);
    EXPECT_EQ(options.numSlices, 4);
}

} // namespace
