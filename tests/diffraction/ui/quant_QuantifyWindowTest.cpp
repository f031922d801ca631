// The quantification window as a user works it: opened from an image window's
// menu, three spots marked with the G tools on the view, the lattice found, the
// spots searched, symmetry tested, reflections listed and a pattern painted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "app/floating/ToolWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "diffraction/ui/QuantifyDiffractionWindows.h"
#include "diffraction/ui/TAmplitudeResidualTable.h"
#include "diffraction/ui/TDiffractionDataTable.h"
#include "diffraction/ui/TDiffractionImageWidget.h"
#include "diffraction/ui/TPeakMotifDialog.h"
#include "diffraction/ui/TQuantifyDiffractionPatternWindow.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/TPeakAnnotationSet.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace quantify_window_test {

QString gQuantifyLog;
void RecordQuantifyLog(const QString& text) { gQuantifyLog += text; }

// A 512 x 512 pattern of Gaussian spots on a square lattice |a*| = |b*| = 20 px,
// turned by 7 degrees, origin (256.3, 255.6), with p4mm intensities.
const double kTurn = 7.0 * M_PI / 180.0;
const QPointF kOrigin(256.3, 255.6), kA(20 * std::cos(kTurn), 20 * std::sin(kTurn)), kB(-kA.y(), kA.x());

QPointF SpotAt(int h, int k) { return kOrigin + h * kA + k * kB; }

double SquareHeight(int h, int k)
{
    const int r2 = h * h + k * k;
    return (h == 0 && k == 0) ? 250.0 : 60.0 + 90.0 * std::exp(-r2 / 60.0) + 10.0 * (r2 % 3);
}

TImage* SquarePattern(double (*heightOf)(int h, int k) = SquareHeight)
{
    auto* image = new TImage(512, 512, kPixelFloat32);
    TArray* a = image->GetArray();
    *a = 3.0f;
    for (int k = -16; k <= 16; ++k)
        for (int h = -16; h <= 16; ++h) {
            const QPointF c = SpotAt(h, k);
            const double height = heightOf(h, k);
            for (int y = std::max(0, int(c.y()) - 7); y <= std::min(511, int(c.y()) + 8); ++y)
                for (int x = std::max(0, int(c.x()) - 7); x <= std::min(511, int(c.x()) + 8); ++x)
                    *a->At(x, y) += float(height * std::exp(-(std::pow(x - c.x(), 2) + std::pow(y - c.y(), 2)) / 5.0));
        }
    a->ResetCaches();
    image->SetName(QStringLiteral("square pattern"));
    return image;
}

template <class W>
W* Newest()
{
    W* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible())
            found = t;
    return found;
}

class QuantifyWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallQuantifyDiffractionWindows();
        SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        // Closing one window may take others with it.
        QList<QPointer<TWindow>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TWindow*>(w))
                windows << t;
        for (const QPointer<TWindow>& w : windows) {
            if (auto* iw = qobject_cast<TImageWindow*>(w.data()))
                iw->SetModified(false);
            delete w.data();
        }
        QCoreApplication::processEvents();
        PeakPositionMode = 1;
    }

    // Opens the pattern in an image window and the quantification through its menu.
    TQuantifyDiffractionPatternWindow* Open(TImage* image = SquarePattern())
    {
        image->Display();
        auto* iw = image->GetWindowAs<TImageWindow>();
        EXPECT_NE(iw, nullptr);
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            before.insert(t);
        if (!iw || !testsupport::TriggerReachableItem(iw, "actionDiffraction_Pattern_Quantification"))
            return nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* q = qobject_cast<TQuantifyDiffractionPatternWindow*>(t); q && !before.contains(t))
                return q;
        return nullptr;
    }

    template <class T>
    static T* Child(QWidget* w, const char* name)
    {
        return w->findChild<T*>(QLatin1String(name));
    }

    // A click on the view at an image point.
    static void ClickImage(TQuantifyDiffractionPatternWindow* w, QPointF imagePoint)
    {
        QPointF p = imagePoint;
        w->View()->ImageToScreen(p);
        QTest::mouseClick(w->View(), Qt::LeftButton, {}, p.toPoint());
    }

    static void Press(QWidget* w, const char* name)
    {
        QAbstractButton* b = Child<QAbstractButton>(w, name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Marks (4, 0), (0, 4), (-4, -4) with G1 (the tool moves on by itself) and
    // finds the lattice.
    static void FindLattice(TQuantifyDiffractionPatternWindow* w)
    {
        Press(w, "g1");
        ClickImage(w, SpotAt(4, 0) + QPointF(1.2, -0.8));
        EXPECT_EQ(w->CurrentTool(), 2);
        ClickImage(w, SpotAt(0, 4) + QPointF(-0.6, 1.1));
        ClickImage(w, SpotAt(-4, -4) + QPointF(0.9, 0.4));
        EXPECT_EQ(w->CurrentTool(), 0);
        Press(w, "findLattice");
    }

    // Open, with the lattice found and, with search, the spots searched.
    TQuantifyDiffractionPatternWindow* OpenWithLattice(bool search, TImage* image = SquarePattern())
    {
        TQuantifyDiffractionPatternWindow* w = Open(image);
        if (!w)
            return nullptr;
        FindLattice(w);
        if (search)
            Press(w, "findPeaks");
        return w;
    }
};

TEST_F(QuantifyWindow, OpensFromTheImageMenuInItsFirstStage)
{
    PeakPositionMode = 4; // as a lattice analysis leaves it
    TQuantifyDiffractionPatternWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(PeakPositionMode, 1) << "spots are marked at their brightest pixel";
    EXPECT_EQ(w->windowTitle().contains("Quantify Diffraction Pattern - square pattern"), true);
    EXPECT_EQ(w->size(), QSize(1024, 864));
    EXPECT_EQ(Child<QLineEdit>(w, "threshold")->text(), "0.75");
    EXPECT_EQ(Child<QLineEdit>(w, "g3h")->text(), "-4");
    for (const char* name : {"findLattice", "extractCenteredPattern", "deleteLattice", "addPeak", "deletePeak"})
        EXPECT_FALSE(Child<QWidget>(w, name)->isEnabled()) << name;
    EXPECT_FALSE(Child<QGroupBox>(w, "quantifyGroup")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "expertSettings")->isEnabled());
    QComboBox* groups = Child<QComboBox>(w, "symmetry");
    ASSERT_EQ(groups->count(), 22);
    EXPECT_EQ(groups->itemText(15), "p4g (p4gm)");
    EXPECT_EQ(groups->itemText(6), "cm (c1m1)");
    EXPECT_EQ(Child<QGroupBox>(w, "groupBox")->title(), "Set Reciprocal Lattice");
    EXPECT_EQ(Child<QComboBox>(w, "measurementMethod")->currentText(), "XCF+Mask");
    EXPECT_EQ(Child<QComboBox>(w, "measurementCriteria")->currentText(), "Local Mean");
    // The window works on a copy: the image window's image is another object.
    EXPECT_NE(w->PatternImage(), nullptr);
    EXPECT_NE(w->PatternImage(), ImageWindowList().last()->Image());

    // Clicking the current tool's button again puts the tool down.
    Press(w, "g2");
    EXPECT_EQ(w->CurrentTool(), 2);
    Press(w, "g2");
    EXPECT_EQ(w->CurrentTool(), 0);
    EXPECT_FALSE(Child<QToolButton>(w, "g2")->isChecked());
}

TEST_F(QuantifyWindow, MarkedSpotsGiveTheLatticeAndTheSquareGroups)
{
    TQuantifyDiffractionPatternWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // A click on empty background marks nothing and keeps the tool.
    Press(w, "g1");
    ClickImage(w, SpotAt(2, 0) + 0.5 * (kA + kB));
    EXPECT_EQ(w->CurrentTool(), 1);
    EXPECT_FALSE(w->View()->Marks() && w->View()->Marks()->set[0]);
    Press(w, "g1");
    EXPECT_EQ(w->CurrentTool(), 0);

    FindLattice(w);
    const TLattice* l = w->View()->Lattice();
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(std::hypot(l->u.x, l->u.y), 20.0, 0.05);
    EXPECT_NEAR(std::hypot(l->v.x, l->v.y), 20.0, 0.05);
    EXPECT_NEAR(Child<QLabel>(w, "aStar")->text().toDouble(), 20.0, 0.05);
    EXPECT_NEAR(Child<QLabel>(w, "gammaStar")->text().toDouble(), 90.0, 0.1);
    EXPECT_TRUE(Child<QGroupBox>(w, "quantifyGroup")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "findPeaks")->isEnabled());
    auto* model = qobject_cast<QStandardItemModel*>(Child<QComboBox>(w, "symmetry")->model());
    for (int n = 1; n <= 22; ++n)
        EXPECT_EQ(model->item(n - 1)->isEnabled(), n <= 17) << n;

    // Marking G2 again on the background takes the old mark away and finds none.
    ASSERT_NE(w->View()->Marks(), nullptr);
    const int objects = w->View()->DisplayObjects()->GetCount();
    Press(w, "g2");
    ClickImage(w, SpotAt(1, 1) + 0.5 * (kA + kB));
    EXPECT_FALSE(w->View()->Marks()->set[1]);
    EXPECT_EQ(w->View()->DisplayObjects()->GetCount(), objects - 1);
    EXPECT_TRUE(Child<QPushButton>(w, "findLattice")->isEnabled());
    Press(w, "g2");

    // Deleting the lattice returns to marking.
    Press(w, "deleteLattice");
    EXPECT_EQ(w->View()->Lattice(), nullptr);
    EXPECT_EQ(Child<QLabel>(w, "aStar")->text(), "-");
    EXPECT_FALSE(Child<QGroupBox>(w, "quantifyGroup")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "findLattice")->isEnabled());
}

TEST_F(QuantifyWindow, SpotSearchSymmetryTestAndTables)
{
    TQuantifyDiffractionPatternWindow* w = OpenWithLattice(true);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->PeakList(), nullptr);
    EXPECT_GT(w->PeakList()->GetCount(), 100);
    ASSERT_NE(w->AverageMotif(), nullptr);
    for (const char* name : {"testSymmetry", "quantifyPattern", "createPattern", "deleteSpots", "addPeak", "deletePeak"})
        EXPECT_TRUE(Child<QWidget>(w, name)->isEnabled()) << name;
    const TLattice* l = w->View()->Lattice();
    EXPECT_NEAR(l->origin.x, kOrigin.x(), 0.1);
    EXPECT_NEAR(l->origin.y, kOrigin.y(), 0.1);

    Press(w, "testSymmetry");
    auto* residuals = Newest<TAmplitudeResidualTable>();
    ASSERT_NE(residuals, nullptr);
    EXPECT_EQ(residuals->GetRowTitle(15), "p4mm");
    EXPECT_EQ(residuals->GetRowTitle(16), "p4mg");
    EXPECT_EQ(residuals->GetCellText(0, 0), "0.000000");
    EXPECT_LT(residuals->Residual(15), 0.02f); // p4mm
    // The hexagonal groups p3 to p6mm need a hexagonal cell: no residual.
    for (int row = 17; row <= 21; ++row)
        EXPECT_EQ(residuals->GetCellText(row, 0), "-") << residuals->GetRowTitle(row).toStdString();
    // Every group the square cell allows has one.
    for (int row = 0; row < 17; ++row)
        EXPECT_NE(residuals->GetCellText(row, 0), "-") << residuals->GetRowTitle(row).toStdString();

    // p4mm listed: the four first-order reflections are one class.
    Child<QComboBox>(w, "symmetry")->setCurrentIndex(14);
    Press(w, "quantifyPattern");
    auto* table = Newest<TDiffractionDataTable>();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->windowTitle().contains("Symmetrized reflections [p4mm] for square pattern"))
        << table->windowTitle().toStdString();
    const TDiffractionDataRows& rows = table->Rows();
    ASSERT_GE(rows.Count(), 2);
    EXPECT_EQ(rows.classes[0], 1);
    EXPECT_EQ(rows.classes[1], 1); // (1,0) and (0,1)
    EXPECT_NEAR(rows.dStar[0], 20.0f, 0.05f);
    // The texts stand in the middle of their cells.
    const QVariant alignment = table->View()->model()->index(0, 1).data(Qt::TextAlignmentRole);
    EXPECT_EQ(Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // A click on the "Amplitude" title sorts by amplitude.
    QHeaderView* header = table->View()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(rows.SortMode(), 1);
    for (int i = 1; i < rows.Count(); ++i)
        EXPECT_GE(rows.amplitude[i - 1], rows.amplitude[i]);

    // The painted pattern opens in an image window of its own.
    const int before = ImageWindowList().size();
    Press(w, "createPattern");
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    EXPECT_TRUE(ImageWindowList().last()->Image()->GetName().startsWith("Symmetrized [p4mm] Pattern of"));

    if (const QByteArray dir = qgetenv("QUOREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        w->View()->grab().save(QString::fromLocal8Bit(dir) + "/quantify-view.png");
        w->grab().save(QString::fromLocal8Bit(dir) + "/quantify-window.png");
    }
}

// A pattern whose Friedel mates differ (the upper half brighter), listed
// for pm with "Use Friedel Symmetry" off: each reflection takes the mean of
// its mirror mate and both Friedel mates as measured (the p1 listing, which
// leaves the values as they are; the tables list square roots).
TEST_F(QuantifyWindow, SymmetrizedAmplitudesAverageTheFriedelMatesToo)
{
    auto brighterAbove = [](int h, int k) { return SquareHeight(h, k) + (k > 0 ? 40.0 : 0.0); };
    TQuantifyDiffractionPatternWindow* w = OpenWithLattice(true, SquarePattern(brighterAbove));
    ASSERT_NE(w, nullptr);
    auto* friedel = Child<QCheckBox>(w, "useFriedelSymmetry");
    ASSERT_NE(friedel, nullptr);
    EXPECT_TRUE(friedel->isChecked());
    friedel->setChecked(false);
    auto listed = [&](int group) {
        Child<QComboBox>(w, "symmetry")->setCurrentIndex(group - 1);
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            before.insert(t);
        Press(w, "quantifyPattern");
        // The table just made (the list of windows is in no order).
        std::map<std::pair<int, int>, float> values;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* table = qobject_cast<TDiffractionDataTable*>(t); table && !before.contains(t)) {
                const TDiffractionDataRows& rows = table->Rows();
                for (int i = 0; i < rows.Count(); ++i)
                    values[{rows.h[std::size_t(i)], rows.k[std::size_t(i)]}] = rows.amplitude[std::size_t(i)];
            }
        return values;
    };
    const std::map<std::pair<int, int>, float> measured = listed(1);
    ASSERT_GT(measured.size(), 100u);
    const std::map<std::pair<int, int>, float> pm = listed(3);
    for (const auto& [h, k] : std::vector<std::pair<int, int>>{{2, 1}, {3, 2}, {1, 4}}) {
        float mean = 0.0f;
        for (const std::pair<int, int>& m : {std::pair{h, k}, std::pair{-h, -k}, std::pair{-h, k}, std::pair{h, -k}}) {
            ASSERT_EQ(measured.count(m), 1u) << m.first << "," << m.second;
            mean += 0.25f * measured.at(m) * measured.at(m); // the table lists sqrt of the intensity
        }
        ASSERT_EQ(pm.count({h, k}), 1u) << h << "," << k;
        EXPECT_NEAR(pm.at({h, k}), std::sqrt(mean), 1e-3f * std::sqrt(mean)) << h << "," << k;
        // The upper and the lower half are told apart by the measurement.
        EXPECT_GT(measured.at({h, k}), 1.1f * measured.at({h, -k}));
    }
}

// On the plain lattice each spot is matched to the motif by the plain
// correlation sum, so its value follows the spot's height (the pattern's own
// heights); a normalised coefficient would give every spot about 1.
TEST_F(QuantifyWindow, SpotValuesOnThePlainLatticeFollowTheSpotHeights)
{
    TQuantifyDiffractionPatternWindow* w = OpenWithLattice(true);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->PeakList(), nullptr);
    std::vector<double> ratios;
    for (int n = 0; n < w->PeakList()->GetCount(); ++n) {
        const TPeak* p = w->PeakList()->GetPeak(n);
        ratios.push_back(p->value / SquareHeight(p->h, p->k));
    }
    ASSERT_GT(ratios.size(), 100u);
    std::vector<double> sorted = ratios;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GT(median, 0.0);
    // Whole-pixel patches of sub-pixel spots lose up to a few per cent.
    for (double r : ratios)
        EXPECT_NEAR(r / median, 1.0, 0.1);
}

TEST_F(QuantifyWindow, ExcludeAndAddToolsChangeThePeakState)
{
    TQuantifyDiffractionPatternWindow* w = OpenWithLattice(true);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->PeakList(), nullptr);
    TPeakList* peaks = w->PeakList();
    const QPointF spot = SpotAt(2, 1);
    const int at[2] = {int(spot.x()), int(spot.y())};
    TPeak* peak = peaks->FindPeakNear(at);
    ASSERT_NE(peak, nullptr);
    const int count = peaks->GetCount();

    Press(w, "deletePeak");
    EXPECT_EQ(w->CurrentTool(), 5);
    ClickImage(w, spot);
    EXPECT_EQ(peak->state, 2);
    // Far from every spot the exclude tool does nothing.
    ClickImage(w, SpotAt(2, 1) + 0.5 * (kA + kB));
    EXPECT_EQ(peaks->GetCount(), count);

    Press(w, "addPeak");
    EXPECT_EQ(w->CurrentTool(), 4);
    EXPECT_FALSE(Child<QToolButton>(w, "deletePeak")->isChecked());
    ClickImage(w, spot + QPointF(2, -2));
    EXPECT_EQ(peak->state, 1); // put back, not measured again
    EXPECT_EQ(peaks->GetCount(), count);

    Press(w, "deleteSpots");
    EXPECT_EQ(w->PeakList(), nullptr);
    EXPECT_FALSE(Child<QWidget>(w, "testSymmetry")->isEnabled());
    EXPECT_TRUE(Child<QWidget>(w, "findPeaks")->isEnabled());
}

// With the pointer, a press on a spot's marker selects it and names its spot
// in the log; a press away from the markers deselects it. Hidden markers do
// not answer.
TEST_F(QuantifyWindow, APressOnASpotMarkerNamesTheSpot)
{
    TQuantifyDiffractionPatternWindow* w = OpenWithLattice(true);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->PeakList(), nullptr);
    ASSERT_EQ(w->CurrentTool(), 0);
    ASSERT_EQ(GetCurrentTool(), 0);
    TDiffractionImageWidget* view = w->View();
    ASSERT_TRUE(view->showPeaks);
    const TPeakAnnotationSet* markers = view->PeakMarkers();
    ASSERT_NE(markers, nullptr);

    // The marker standing on spot (2, 1), none of the three marked spots.
    const QPointF spot = SpotAt(2, 1);
    TPeakAnnotationRect* marker = nullptr;
    for (int i = 0; i < markers->Count() && !marker; ++i) {
        const QPointF c = (markers->Marker(i)->PointA() + markers->Marker(i)->PointB()) / 2;
        if (std::hypot(c.x() - spot.x(), c.y() - spot.y()) < 2)
            marker = markers->Marker(i);
    }
    ASSERT_NE(marker, nullptr);
    const int near[2] = {int(spot.x()), int(spot.y())};
    const TPeak* peak = w->PeakList()->FindPeakNear(near);
    ASSERT_NE(peak, nullptr);
    const QString named = QString::asprintf("Peak at %.2f, %.2f\n", peak->x, peak->y);
    // On the marker's outline, where a box of any drawn size is hit.
    const QPointF edge(marker->PointA().x(), (marker->PointA().y() + marker->PointB().y()) / 2);

    const TLogHandler before = CurrentLogHandler();
    gQuantifyLog.clear();
    SetLogHandler(&RecordQuantifyLog);
    ClickImage(w, edge);
    EXPECT_TRUE(marker->IsSelected());
    EXPECT_EQ(gQuantifyLog, named);

    gQuantifyLog.clear();
    ClickImage(w, spot + 0.5 * (kA + kB));
    EXPECT_FALSE(marker->IsSelected());
    EXPECT_EQ(gQuantifyLog, QString());

    auto* show = Child<QCheckBox>(w, "showPeaks");
    ASSERT_TRUE(show->isEnabled() && show->isChecked());
    show->click();
    ASSERT_FALSE(view->showPeaks);
    ClickImage(w, edge);
    SetLogHandler(before);
    EXPECT_FALSE(marker->IsSelected());
    EXPECT_EQ(gQuantifyLog, QString());
}

TEST_F(QuantifyWindow, ExpertSettingsEditTheOptionsOnOkOnly)
{
    TQuantifyDiffractionPatternWindow* w = OpenWithLattice(false);
    ASSERT_NE(w, nullptr);
    QStringList shown;
    SetModalDialogHook([&](QDialog* d) {
        auto* dialog = qobject_cast<TPeakMotifDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        for (const char* name : {"displacementTolerance", "motifSize", "censorValue", "iterations"})
            shown << dialog->findChild<QLineEdit*>(name)->text();
        shown << QString::number(dialog->findChild<QCheckBox*>("biWeights")->isChecked())
              << QString::number(dialog->findChild<QCheckBox*>("cubicLattice")->isChecked());
        dialog->findChild<QLineEdit*>("peakSaturation")->setText("abc");
        dialog->findChild<QCheckBox*>("quadraticLattice")->setChecked(true);
        dialog->accept();
        return int(QDialog::Accepted);
    });
    Press(w, "expertSettings");
    EXPECT_EQ(shown, QStringList({"20", "0.75", "4.685", "15", "1", "0"}));
    EXPECT_EQ(w->Options().peakSaturation, 0.0f);
    EXPECT_TRUE(w->Options().quadraticLattice);

    SetModalDialogHook([&](QDialog* d) {
        if (auto* e = d->findChild<QLineEdit*>("motifSize"))
            e->setText("0.5");
        return int(QDialog::Rejected);
    });
    Press(w, "expertSettings");
    EXPECT_FLOAT_EQ(w->Options().motifSize, 0.75f);
}

TEST_F(QuantifyWindow, TheNextWindowStartsWithTheLastSearchsMethod)
{
    const TSpotMeasurementSettings saved = SpotMeasurementSettings();
    TQuantifyDiffractionPatternWindow* w = OpenWithLattice(false);
    ASSERT_NE(w, nullptr);
    Child<QComboBox>(w, "measurementMethod")->setCurrentIndex(3);
    Child<QComboBox>(w, "measurementCriteria")->setCurrentIndex(0);
    Press(w, "findPeaks");
    TQuantifyDiffractionPatternWindow* next = Open();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, w);
    EXPECT_EQ(Child<QComboBox>(next, "measurementMethod")->currentText(), "Integration");
    EXPECT_EQ(Child<QComboBox>(next, "measurementCriteria")->currentText(), "Mean");
    SetSpotMeasurementSettings(saved);
}

} // namespace quantify_window_test
