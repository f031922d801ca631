// Image > Average / Extract Motif... as a user runs it: the item is reached
// through the menus of a window with peaks (and a lattice), the dialog is
// answered through the modal-dialog hook, and the averaged images open in
// windows of their own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "app/services/RecentFiles.h"
#include "core/ui/DialogRunner.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "core/TDisplayObjectList.h"
#include "imagewindow/ExtractMotifRecord.h"
#include "imagewindow/MotifExtraction.h"
#include "imagewindow/TImageWindow.h"
#include <memory>
#include "peaks/TLattice.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace {

// Period 16 along x and y, a distinct value in every pixel of the cell.
float MotifCrystal(int x, int y) { return float((x % 16) + 16 * (y % 16)); }

class MotifCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        InstallImageWindows();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        SetSettingsFileForTests(QString());
    }

    // The crystal with peaks at the cell centres (8 + 16 i, 8 + 16 j),
    // and optionally the lattice through them.
    static TImageWindow* OpenCrystal(bool withLattice, bool complex = false)
    {
        const int n = 128;
        std::vector<float> v(std::size_t(n) * n * (complex ? 2 : 1));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t i = std::size_t(y) * n + x;
                if (complex) {
                    // Phase (x % 16) / 16 of unit modulus.
                    const double phase = double(x % 16) / 16.0;
                    v[2 * i] = float(std::cos(phase));
                    v[2 * i + 1] = float(std::sin(phase));
                } else {
                    v[i] = MotifCrystal(x, y);
                }
            }
        auto* image = new TImage(n, n, complex ? kPixelComplex32 : kPixelFloat32, v.data());
        image->SetName(QStringLiteral("crystal"));
        image->Display();
        auto* w = image->GetWindowAs<TImageWindow>();
        if (!w)
            return nullptr;
        auto* peaks = new TPeakList;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const TPeak p(8.0 + 16.0 * i, 8.0 + 16.0 * j, 1.0f);
                peaks->AddPeak(&p);
            }
        w->AddDisplayObject(peaks);
        if (withLattice)
            w->AddDisplayObject(new TLattice(FPoint{8.0, 8.0}, FPoint{16.0, 0.0}, FPoint{0.0, 16.0}));
        return w;
    }

    static bool Reachable(TImageWindow* w, const char* action) { return testsupport::ItemReachable(w, action); }
    static bool Trigger(TImageWindow* w) { return testsupport::TriggerReachableItem(w, "actionAverage_Extract_Motif"); }

    static TImage* Shown(const QString& name)
    {
        for (TImageWindow* w : ImageWindowList())
            if (w->Image() && w->Image()->GetName() == name)
                return w->Image();
        return nullptr;
    }

    QTemporaryDir fDir;
};

TEST_F(MotifCommandTest, ItemNeedsAPlainImageWithPeaks)
{
    auto* image = new TImage(32, 32, kPixelFloat32);
    image->Display();
    EXPECT_FALSE(Reachable(image->GetWindowAs<TImageWindow>(), "actionAverage_Extract_Motif"));
    EXPECT_TRUE(Reachable(OpenCrystal(false), "actionAverage_Extract_Motif"));
}

TEST_F(MotifCommandTest, LatticeCellsAverageToTheCrystalsCell)
{
    TImageWindow* w = OpenCrystal(true);
    ASSERT_NE(w, nullptr);
    SetModalDialogHook([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Average Lattice Motif"));
        EXPECT_TRUE(d->findChild<QRadioButton*>("averageUnitCells")->isChecked());
        EXPECT_FALSE(d->findChild<QGroupBox*>("averageTemplateGroup")->isEnabled());
        EXPECT_EQ(d->findChild<QLabel*>("latticeA")->text(), QStringLiteral("16.00"));
        EXPECT_EQ(d->findChild<QLineEdit*>("widthMotif")->text(), QStringLiteral("16"));
        EXPECT_FALSE(d->findChild<QCheckBox*>("complex")->isEnabled());
        // The five group boxes keep the default font; every control is at 8 points.
        const int plain = QApplication::font().pointSize();
        EXPECT_NE(plain, 8);
        for (const char* box :
             {"groupBox_6", "averageTemplateGroup", "templateImageoptionsGroup", "averageMotifGroup", "groupBox_5"})
            EXPECT_EQ(d->findChild<QGroupBox*>(box)->font().pointSize(), plain) << box;
        for (const char* control :
             {"label", "motifImage", "useAllPeaks", "averageTemplate", "templateImage", "calculateSigmaTemplate",
              "overrideTemplateDimensions", "widthTemplate", "label_7", "latticeA", "calculateSigmaMotif",
              "resampleMotif", "widthMotif", "widthImage", "label_16", "complex"})
            EXPECT_EQ(d->findChild<QWidget*>(control)->font().pointSize(), 8) << control;
        d->findChild<QCheckBox*>("calculateSigmaMotif")->setChecked(true);
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(Trigger(w));
    TImage* cell = Shown(QStringLiteral("Resampled Average Unit Cell"));
    TImage* sigma = Shown(QStringLiteral("Resampled Sigma Unit Cell"));
    ASSERT_TRUE(cell && sigma);
    ASSERT_EQ(cell->Width(), 16);
    // The peak at the cell's centre: sample (l, k) is pixel (l, k) of a cell.
    for (int k = 0; k < 16; ++k)
        for (int l = 0; l < 16; ++l) {
            EXPECT_NEAR(cell->GetPixelValue(l, k), MotifCrystal(l, k), 1e-3f) << l << "," << k;
            EXPECT_NEAR(sigma->GetPixelValue(l, k), 0.0f, 1e-3f);
        }
}

TEST_F(MotifCommandTest, TemplateModeWithoutLatticeRefusesSizesOfNothing)
{
    TImageWindow* w = OpenCrystal(false);
    ASSERT_NE(w, nullptr);
    testsupport::AlertRecorder alerts;
    int runs = 0;
    SetModalDialogHook([&runs](QDialog* d) {
        ++runs;
        EXPECT_TRUE(d->findChild<QRadioButton*>("averageTemplate")->isChecked());
        EXPECT_FALSE(d->findChild<QRadioButton*>("averageUnitCells")->isEnabled());
        EXPECT_FALSE(d->findChild<QRadioButton*>("useLatticePeaks")->isEnabled());
        EXPECT_EQ(d->findChild<QLabel*>("latticeA")->text(), QStringLiteral("20..00"));
        // No selection and no "template" image: the template is the image.
        EXPECT_EQ(d->findChild<QLineEdit*>("widthTemplate")->text(), QStringLiteral("128"));
        d->findChild<QLineEdit*>("widthTemplate")->setText("0");
        d->accept();
        const bool refused = d->result() != QDialog::Accepted;
        EXPECT_TRUE(refused);
        d->findChild<QLineEdit*>("widthTemplate")->setText("16");
        d->findChild<QLineEdit*>("heightTemplate")->setText("16");
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(Trigger(w));
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().front(), QStringLiteral("Sizes must be whole numbers from 1 to 32767"));
    TImage* average = Shown(QStringLiteral("Average Template"));
    ASSERT_TRUE(average);
    // The template starts 8 pixels before each peak at 8 + 16 i, so its
    // pixel (c, r) is pixel (c, r) of a cell; the peaks of the last row
    // and column reach the edge and are left out.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            EXPECT_NEAR(average->GetPixelValue(c, r), MotifCrystal(c, r), 1e-3f) << c << "," << r;
}

TEST_F(MotifCommandTest, ComplexImagesAverageWhatTheWindowShows)
{
    TImageWindow* w = OpenCrystal(true, true);
    ASSERT_NE(w, nullptr);
    w->Image()->SetComplexDisplayMode(2); // phase
    SetModalDialogHook([](QDialog* d) {
        auto* complex = d->findChild<QCheckBox*>("complex");
        EXPECT_TRUE(complex->isEnabled());
        EXPECT_TRUE(complex->isChecked());
        complex->setChecked(false);
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(Trigger(w));
    TImage* cell = Shown(QStringLiteral("Resampled Average Unit Cell"));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->IsComplex());
    EXPECT_NEAR(cell->GetPixelValue(5, 3), 5.0f / 16.0f, 1e-4f);
    EXPECT_TRUE(w->Image()->IsComplex());
}

TEST_F(MotifCommandTest, AverageWithATemplateKeepsTheTemplatesFormAndUsesLatticePeaks)
{
    TImageWindow* w = OpenCrystal(true);
    ASSERT_NE(w, nullptr);
    // One peak off the lattice by half a cell: with the window's lattice it
    // is left out, so the average stays the crystal's cell.
    auto* peaks = dynamic_cast<TPeakList*>(w->DisplayObjects()->FindOfType(TPeakList::kPeakListKind, 0));
    ASSERT_NE(peaks, nullptr);
    const TPeak off(8.0 + 16.0 * 3 + 8.0, 8.0 + 16.0 * 3, 1.0f);
    peaks->AddPeak(&off);
    std::vector<float> zeros(16 * 16, 0.0f);
    TImage motif(16, 16, kPixelFloat32, zeros.data(), 75.0f);
    motif.SetName(QStringLiteral("Average Motif from crystal"));
    TExtractMotifRecord record;
    std::unique_ptr<TImage> average(AverageMotifWithTemplate(w, &record, motif));
    ASSERT_TRUE(average);
    EXPECT_EQ(average->GetName(), QStringLiteral("Average Template"));
    EXPECT_FLOAT_EQ(average->CellAngle(), 75.0f);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            EXPECT_NEAR(average->GetPixelValue(c, r), MotifCrystal(c, r), 1e-3f) << c << "," << r;
}

} // namespace
