// The crystallographic windows as a user works them: a periodic image of known
// plane group (a p4mm cosine sum centred at (5, 3) with a 16-pixel cell) opened
// in an image window, Crystallographic Image Processing taken from its menu
// (with Alt the processing window, without it the Fourier analysis), two spots
// marked with G1 and G2 on the spectrum, the lattice refined, and the plane
// groups tested: p4mm fits, with the origin the shift gives.
#include <gtest/gtest.h>

#include "analysis/comparison/ExperimentalImages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cstdlib>
#include <vector>

#include "analysis/ui/SymmetryWindowTests.h"
#include "analysis/SymmetryTestImages.h"
#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/ui/symmetry/InstallSymmetryWindows.h"
#include "analysis/ui/symmetry/LatticeDefineControls.h"
#include "analysis/ui/symmetry/TLatticeDefineImageWidget.h"
#include "analysis/ui/symmetry/TCreateSymmetrizedImageDialog.h"
#include <QGroupBox>

#include "analysis/ui/symmetry/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/symmetry/TCrystallographicImageProcessingWindow.h"
#include "analysis/ui/symmetry/TFourierImageWidget.h"
#include "analysis/ui/symmetry/TMotifWindow.h"
#include "analysis/ui/symmetry/TSymmetrizedMotifWindow.h"
#include "overlays/annotations/TAnnotationTextRect.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "app/QuorelApplication.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageControlTarget.h"
#include "app/floating/ImageControlWindow.h"
#include "app/services/AppGlobals.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakLocation.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

using namespace symmetry_images;

namespace crystallographic_windows_test {

template <class W>
W* NewestWindow()
{
    W* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible())
            found = t;
    return found;
}

template <class T>
T* Child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// Every visible push button of `window` has room for its whole label
// (a clipped "Create Symmetrized Motifs" once hid its last letters).
void ExpectWholeButtonLabels(QWidget* window)
{
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        const int label = b->fontMetrics().horizontalAdvance(b->text());
        EXPECT_GE(b->contentsRect().width(), label + 6) << b->objectName().toStdString();
    }
}

// The log lines written while it lives (the handler before it comes back).
class LogRecorder {
public:
    LogRecorder() : fBefore(CurrentLogHandler())
    {
        Lines().clear();
        SetLogHandler([](const QString& text) { Lines().append(text); });
    }
    ~LogRecorder() { SetLogHandler(fBefore); }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    int Count(const QString& start) const
    {
        int n = 0;
        for (const QString& l : Lines())
            n += l.startsWith(start) ? 1 : 0;
        return n;
    }

private:
    TLogHandler fBefore;
};

class CrystallographicWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallSymmetryWindows();
        SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    }
    void TearDown() override
    {
        symmetry_window_tests::CloseTestWindows();
        PeakPositionMode = 1;
        LatticeSearchRadius = 1024.0f;
    }

    // The p4mm image in an image window, named "lattice".
    TImageWindow* OpenLatticeImage()
    {
        TImage* image = CosineImage(256, 256, P4mmWaves(16), 5, 3).release();
        image->SetName(QStringLiteral("lattice"));
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    // Crystallographic Image Processing from the image window's menu, Alt
    // held or not; the new window of type W.
    template <class W>
    W* OpenFromMenu(TImageWindow* iw, bool alt)
    {
        if (!iw)
            return nullptr;
        QTest::keyPress(iw, Qt::Key_Alt, alt ? Qt::AltModifier : Qt::NoModifier);
        if (!alt)
            QTest::keyRelease(iw, Qt::Key_Alt, Qt::NoModifier);
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            before.insert(t);
        if (!testsupport::TriggerReachableItem(iw, "actionCrystallographic_Image_Processing"))
            return nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<W*>(t); w && !before.contains(t))
                return w;
        return nullptr;
    }

    static void ClickSpectrum(TImageWidget* view, QPointF pixel)
    {
        view->ImageToScreen(pixel);
        QTest::mouseClick(view, Qt::LeftButton, {}, pixel.toPoint());
    }

    static void Press(QWidget* w, const char* name)
    {
        auto* b = Child<QAbstractButton>(w, name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // G1 on (1, 0), G2 on (0, 1) of the spectrum (a click a pixel off the
    // spot), then Refine Lattice.
    static void DefineLattice(QWidget* window, TLatticeDefineImageWidget* view, TLatticeDefineControls* controls)
    {
        Press(window, "g1");
        EXPECT_EQ(controls->Tool(), 1);
        ClickSpectrum(view, QPointF(128 + 16 + 1, 128 - 1));
        EXPECT_EQ(controls->Tool(), 2);
        // A new record starts cleared: only spot 1 holds anything.
        const TLatticeDefineRecord* r = view->Record();
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->spot1Set);
        EXPECT_NE(r->spot1Marker, nullptr);
        if (!r->spot2Set) {
            EXPECT_EQ(r->spot2Marker, nullptr);
            EXPECT_EQ(r->radiusCircle, nullptr);
            EXPECT_EQ(r->radius, 0.0f);
            for (double v : r->spot2)
                EXPECT_EQ(v, 0.0);
        }
        ClickSpectrum(view, QPointF(128 + 1, 128 + 16));
        EXPECT_EQ(controls->Tool(), 3); // no radius circle yet
        Press(window, "findLattice");
    }
};

} // namespace crystallographic_windows_test

using namespace crystallographic_windows_test;

TEST_F(CrystallographicWindows, ProcessingWindowFindsTheMotifAndP4mm)
{
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicImageProcessingWindow>(iw, true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Crystallographic Processing Window - lattice"));
    // The window keeps its own transformed copy; the image is untouched.
    EXPECT_TRUE(iw->Image()->IsRealSpace());
    EXPECT_FALSE(w->Spectrum()->IsRealSpace());
    EXPECT_NEAR(w->Mean(), 1.0f, 1e-3f);
    for (const char* name : {"findLattice", "deleteLattice", "findMotif", "reset"})
        EXPECT_FALSE(Child<QWidget>(w, name)->isEnabled()) << name;
    // The form's texts are 8-point.
    auto* box = Child<QWidget>(w, "groupBox_2");
    for (QWidget* t : box->findChildren<QWidget*>())
        EXPECT_EQ(t->font().pointSize(), 8) << t->objectName().toStdString();
    EXPECT_EQ(Child<QWidget>(w, "findMotif")->font().pointSize(), 8);

    testsupport::AlertRecorder alerts;
    DefineLattice(w, w->View(), w->Controls());
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("; ").toStdString();
    const TLattice* l = w->View()->Lattice();
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(l->u.x, 16.0, 0.05);
    EXPECT_NEAR(l->u.y, 0.0, 0.05);
    EXPECT_NEAR(l->v.y, 16.0, 0.05);
    // Uncalibrated: a* = 16/256 1/Px, a = 16 Px.
    EXPECT_EQ(Child<QLabel>(w, "aStar")->text(), QStringLiteral("0.063"));
    EXPECT_EQ(Child<QLabel>(w, "a")->text(), QStringLiteral("16.000"));
    EXPECT_EQ(Child<QLabel>(w, "gammaStar")->text(), QStringLiteral("90.000"));
    EXPECT_EQ(Child<QLabel>(w, "aLabel")->text(), QStringLiteral("Px"));
    EXPECT_FALSE(Child<QWidget>(w, "findLattice")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(w, "showLattice")->isChecked());

    Press(w, "findMotif");
    auto* motif = NewestWindow<TMotifWindow>();
    ASSERT_NE(motif, nullptr);
    EXPECT_EQ(motif->windowTitle(), QStringLiteral("Symmetrized Motif - lattice"));
    for (const char* head : {"label", "label_2", "label_3", "label_4"})
        EXPECT_EQ(Child<QLabel>(motif, head)->font().pointSize(), 8) << head;
    EXPECT_FALSE(Child<QWidget>(w, "findMotif")->isEnabled());
    // Find Motif forgets the marks: refining again needs two new spots.
    EXPECT_EQ(w->View()->Record(), nullptr);
    EXPECT_EQ(motif->GroupList()->count(), 17);
    EXPECT_EQ(motif->GroupList()->item(1)->text(), QStringLiteral("p2\t - "));

    {
        LogRecorder log;
        Press(motif, "testPlaneGroups");
        // One line per group that could be tested, nothing else.
        const QString p4mLine =
            QString::asprintf("p4m : min phase residual = %.2f at (%d,%d)\n", double(motif->Residual(11)), 40, 24);
        EXPECT_TRUE(LogRecorder::Lines().contains(p4mLine)) << LogRecorder::Lines().join("").toStdString();
        for (const QString& line : LogRecorder::Lines())
            EXPECT_TRUE(line.contains(QStringLiteral(" : min phase residual = ")) && line.endsWith(')' + QString('\n')))
                << line.toStdString();
    }
    EXPECT_EQ(motif->GroupList()->item(0)->text(), QStringLiteral("p1\t0.00"));
    EXPECT_LT(motif->Residual(11), 5.0f); // p4m
    EXPECT_LT(motif->Residual(6), 5.0f);  // pmm
    EXPECT_EQ(motif->BestPlaneGroup(), 11);
    // The origin: (5, 3) of the 16-pixel cell in 128 table pixels.
    EXPECT_EQ(motif->Origin(11), QPoint(40, 24));
    // The hexagonal groups do not fit the square cell.
    EXPECT_TRUE(motif->GroupList()->item(16)->text().endsWith(QStringLiteral("\t - ")));

    // Choosing p4m shows its residual map with the origin cross.
    QListWidgetItem* p4m = motif->GroupList()->item(10);
    QTest::mouseClick(motif->GroupList()->viewport(), Qt::LeftButton, {},
                      motif->GroupList()->visualItemRect(p4m).center());
    EXPECT_EQ(motif->SelectedGroup(), 11);
    ASSERT_NE(motif->ResidualMapImage(), nullptr);
    EXPECT_EQ(motif->ResidualView()->DisplayObjects()->GetCount(), 2);
    EXPECT_EQ(Child<QLabel>(motif, "origin")->text(), QStringLiteral("Sx=40, Sy=24"));
    // Motif: 2 x 2 cells of the symmetrised unit cell.
    ASSERT_NE(motif->CellImage(), nullptr);
    EXPECT_EQ(motif->CellImage()->Width(), 256);

    // A click near the origin on the map, with Click Defines New Origin on,
    // settles on the least residual within 8 pixels.
    auto* clickBox = Child<QCheckBox>(motif, "clickDefinesOrigin");
    ASSERT_TRUE(clickBox->isEnabled());
    QTest::mouseClick(clickBox, Qt::LeftButton);
    ASSERT_TRUE(clickBox->isChecked());
    ClickSpectrum(motif->ResidualView(), QPointF(44, 21));
    EXPECT_EQ(motif->Origin(11), QPoint(40, 24));

    // Create Image: 3 x 3 cells of 16 pixels, then the image fitted to the original.
    SetModalDialogHook([](QDialog* d) {
        static_cast<TCreateSymmetrizedImageDialog*>(d)->accept();
        return d->result();
    });
    Press(motif, "createImage");
    TImageWindow* tiled = ImageWindowList().last();
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->Image()->GetName(), QStringLiteral("p4m"));
    EXPECT_NEAR(tiled->Image()->PhysicalWidth(), 48.0f, 0.5f);
    // The analysis is uncalibrated: the 16-pixel cells stay in pixels.
    EXPECT_EQ(tiled->Image()->GetCalibrationUnit(), int(kUnitPixels));
    SetModalDialogHook([](QDialog* d) {
        Child<QAbstractButton>(d, "matchOriginal")->click();
        static_cast<TCreateSymmetrizedImageDialog*>(d)->accept();
        return d->result();
    });
    Press(motif, "createImage");
    TImage* fitted = ImageWindowList().last()->Image();
    EXPECT_EQ(fitted->GetName(), QStringLiteral("p4m Fit to Original"));
    ASSERT_EQ(fitted->Width(), 256);
    ASSERT_EQ(fitted->Height(), 256);
    // It lies as the analysed image did: the symmetrised motif equals the original.
    const TImage* original = iw->Image();
    double worst = 0;
    for (int y = 0; y < 256; y += 7)
        for (int x = 0; x < 256; x += 7)
            worst = std::max(worst, double(std::fabs(fitted->GetPixelValue(x, y) - original->GetPixelValue(x, y))));
    EXPECT_LT(worst, 0.05);
}

TEST_F(CrystallographicWindows, CreateImageOfACalibratedAnalysisIsInAngstrom)
{
    // 0.5 A per pixel: the 16-pixel period is a = 16 * 0.5 = 8 A.
    TImageWindow* iw = OpenLatticeImage();
    iw->Image()->SetCalibrationUnit(kUnitAngstrom);
    iw->Image()->SetScale(0.5f, 0.5f);
    auto* w = OpenFromMenu<TCrystallographicImageProcessingWindow>(iw, true);
    ASSERT_NE(w, nullptr);
    DefineLattice(w, w->View(), w->Controls());
    Press(w, "findMotif");
    auto* motif = NewestWindow<TMotifWindow>();
    ASSERT_NE(motif, nullptr);
    SetModalDialogHook([](QDialog* d) {
        static_cast<TCreateSymmetrizedImageDialog*>(d)->accept();
        return d->result();
    });
    Press(motif, "createImage");
    SetModalDialogHook({});
    const TImage* tiled = ImageWindowList().last()->Image();
    ASSERT_NE(tiled, iw->Image());
    const double a = 16 * 0.5;
    EXPECT_EQ(tiled->GetCalibrationUnit(), int(kUnitAngstrom));
    EXPECT_NEAR(tiled->PhysicalWidth(), 3 * a, 0.05);
    // Each tile is one cell of the synthesised motif, sampled a / its width.
    ASSERT_EQ(tiled->Width() % 3, 0);
    EXPECT_NEAR(tiled->XScale(), a / (tiled->Width() / 3), 1e-4);
}

TEST_F(CrystallographicWindows, FourierAnalysisListsP4mmAsTheMostSymmetricFit)
{
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Fourier Spectrum Analysis - lattice"));
    EXPECT_EQ(Child<QGroupBox>(w, "groupBox_2")->title(), QStringLiteral("Set Reciprocal Lattice"));
    ExpectWholeButtonLabels(w);
    for (const char* name : {"quantifyPattern", "testSymmetries", "createSymmetrizedMotif", "resetLattice"})
        EXPECT_FALSE(Child<QWidget>(w, name)->isEnabled()) << name;
    DefineLattice(w, w->View(), w->Controls());
    EXPECT_EQ(Child<QLabel>(w, "a")->text(), QStringLiteral("16.0000"));

    Press(w, "quantifyPattern");
    ASSERT_NE(w->AnalysisData(), nullptr);
    // The p1 table: both Friedel mates, never (0, 0) nor N/2 - 1.
    const std::vector<TFourierReflectionRow>& rows = w->ReflectionRows();
    ASSERT_FALSE(rows.empty());
    for (const TFourierReflectionRow& r : rows) {
        EXPECT_FALSE(r.h == 0 && r.k == 0);
        EXPECT_LT(std::abs(r.h), 63);
    }
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1].g, rows[i].g);
    auto* table = Child<QTableWidget>(w, "fourierCoefficientsTable");
    EXPECT_EQ(table->rowCount(), int(rows.size()));
    // The first rows are the four reflections of the 16-pixel cell: d = 16.
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("16.000"));
    EXPECT_EQ(table->item(3, 3)->text(), QStringLiteral("16.000"));
    {
        // Picking a reflection (no tool) brings the transform into the
        // image-control window and selects its table row.
        TImageControlWindow* saved = gImageControlWindow;
        auto* control = new TImageControlWindow;
        TImage* other = CosineImage(32, 32, P4mmWaves(16), 0, 0).release();
        control->ShowTarget(new TImageControlAdapter(other), true);
        Press(w, "radius"); // the active tool's button again: no tool
        ASSERT_EQ(w->Controls()->Tool(), 0);
        ClickSpectrum(w->View(), QPointF(rows[0].h * 16 + 128, rows[0].k * 16 + 128));
        ASSERT_NE(control->Target(), nullptr);
        EXPECT_EQ(control->Target()->Identity(), w->View()->Image());
        EXPECT_EQ(table->currentRow(), 0);
        delete control;
        delete other;
        gImageControlWindow = saved;
    }

    Press(w, "testSymmetries");
    EXPECT_EQ(w->BestPlaneGroup(), 15); // p4mm
    EXPECT_LT(w->PhaseResidual(15), 5.0f);
    EXPECT_EQ(w->OriginOf(15), QPoint(40, 24));
    auto* list = Child<QListWidget>(w, "planeGroup");
    ASSERT_EQ(list->count(), 22);
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("p1       0.00     0.00")));
    EXPECT_TRUE(list->item(19)->text().contains(QStringLiteral("-"))); // p31m: hexagonal
    EXPECT_FALSE(Child<QWidget>(w, "testSymmetries")->isEnabled());

    // Choosing p4mm: its table and the square cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(14)).center());
    EXPECT_EQ(w->SelectedPlaneGroup(), 15);
    EXPECT_EQ(Child<QLabel>(w, "gammaStar")->text(), QStringLiteral("90.000"));

    Press(w, "createSymmetrizedMotif");
    auto* motif = NewestWindow<TSymmetrizedMotifWindow>();
    ASSERT_NE(motif, nullptr);
    EXPECT_EQ(motif->windowTitle(), QStringLiteral("Symmetrized Motif Window"));
    ExpectWholeButtonLabels(motif);
    EXPECT_EQ(motif->GroupList()->count(), 22);
    EXPECT_TRUE(motif->GroupList()->item(14)->text().startsWith(QStringLiteral("p4mm\t")));
    // The motif window keeps its copies when the analysis closes.
    w->close();
    QCoreApplication::processEvents();
    QListWidgetItem* p4mm = motif->GroupList()->item(14);
    QTest::mouseClick(motif->GroupList()->viewport(), Qt::LeftButton, {},
                      motif->GroupList()->visualItemRect(p4mm).center());
    EXPECT_EQ(motif->SelectedGroup(), 15);
    EXPECT_TRUE(Child<QLabel>(motif, "origin")->text().startsWith(QStringLiteral("Sx=40, Sy=24 : Phase Residual=")));
}

TEST_F(CrystallographicWindows, FourierAnalysisKeepsResetAfterRefineLattice)
{
    // The processing window's refinement disables Reset; the Fourier
    // analysis leaves it, and Reset then forgets the marks but not the lattice.
    for (const bool alt : {true, false}) {
        SCOPED_TRACE(alt ? "processing window" : "Fourier analysis window");
        TImageWindow* iw = OpenLatticeImage();
        QWidget* w = nullptr;
        TLatticeDefineImageWidget* view = nullptr;
        TLatticeDefineControls* controls = nullptr;
        if (alt) {
            auto* p = OpenFromMenu<TCrystallographicImageProcessingWindow>(iw, true);
            ASSERT_NE(p, nullptr);
            w = p, view = p->View(), controls = p->Controls();
        } else {
            auto* f = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
            ASSERT_NE(f, nullptr);
            w = f, view = f->View(), controls = f->Controls();
        }
        const char* reset = alt ? "reset" : "resetLattice";
        DefineLattice(w, view, controls);
        ASSERT_NE(view->Lattice(), nullptr);
        EXPECT_EQ(Child<QWidget>(w, reset)->isEnabled(), !alt);
        if (!alt) {
            Press(w, reset);
            EXPECT_EQ(view->Record(), nullptr);
            EXPECT_NE(view->Lattice(), nullptr);
            EXPECT_FALSE(Child<QWidget>(w, reset)->isEnabled());
        }
        symmetry_window_tests::CloseTestWindows();
    }
}

TEST_F(CrystallographicWindows, FourierAnalysisFormFonts)
{
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
    ASSERT_NE(w, nullptr);
    const struct {
        const char* name;
        int points;
    } fonts[] = {{"g1", 9},          {"g2", 9},          {"radius", 9},           {"threeIndex", 9},
                 {"g1h", 9},         {"g2k", 9},         {"radiusValue", 11},     {"radiusValueLabel", 9},
                 {"resetLattice", 9}, {"findLattice", 9}, {"deleteLattice", 9},   {"showAnnotations", 9},
                 {"showLattice", 9}, {"aStar", 9},       {"showIndicies", 9},     {"label_2", 9},
                 {"fourierCoefficientsTable", 9},        {"planeGroup", 9}};
    for (const auto& f : fonts)
        EXPECT_EQ(Child<QWidget>(w, f.name)->font().pointSize(), f.points) << f.name;
    // The box title and the palette buttons keep the default font.
    const int plain = QApplication::font().pointSize();
    for (const char* name : {"groupBox_2", "grayScale", "blackBody"})
        EXPECT_EQ(Child<QWidget>(w, name)->font().pointSize(), plain) << name;
}

TEST_F(CrystallographicWindows, LatticeViewsLieOnWhiteAndTheFourierViewHasAWhiteFrame)
{
    for (const bool alt : {true, false}) {
        SCOPED_TRACE(alt ? "processing window" : "Fourier analysis window");
        TImageWindow* iw = OpenLatticeImage();
        TImageWidget* view = nullptr;
        if (alt) {
            auto* p = OpenFromMenu<TCrystallographicImageProcessingWindow>(iw, true);
            ASSERT_NE(p, nullptr);
            view = p->View();
        } else {
            auto* f = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
            ASSERT_NE(f, nullptr);
            view = f->View();
        }
        // Zoomed out, the spectrum leaves a margin round it.
        QWheelEvent e(QPointF(view->ImageRect().center()), view->mapToGlobal(QPointF(view->ImageRect().center())),
                      QPoint(), QPoint(0, -960), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        EXPECT_TRUE(view->Switches().zoom) << "wheel and pinch zoom are on from the start";
        QApplication::sendEvent(view, &e);
        const QImage shot = view->grab().toImage();
        const QRect image = view->ImageRect();
        ASSERT_GT(image.left(), 6);
        ASSERT_GT(image.top(), 6);
        const QRgb white = qRgb(255, 255, 255);
        EXPECT_EQ(shot.pixel(image.left() / 2, image.top() / 2) & 0xffffff, white & 0xffffff);
        EXPECT_EQ(shot.pixel(shot.width() - 1 - image.left() / 2, shot.height() / 2) & 0xffffff, white & 0xffffff);
        if (!alt)
            for (const QPoint p : {QPoint(0, 0), QPoint(1, shot.height() / 2), QPoint(shot.width() - 1, 5),
                                   QPoint(shot.width() / 2, shot.height() - 2)})
                EXPECT_EQ(shot.pixel(p) & 0xffffff, white & 0xffffff) << p.x() << "," << p.y();
        symmetry_window_tests::CloseTestWindows();
    }
}

TEST_F(CrystallographicWindows, AnEmptyFourierViewIsFramedWithThePaintersPen)
{
    TFourierImageWidget view;
    view.resize(120, 90);
    const QImage shot = view.grab().toImage();
    const QRgb black = qRgb(0, 0, 0);
    for (const QPoint p : {QPoint(1, 45), QPoint(60, 1), QPoint(118, 45), QPoint(60, 88)})
        EXPECT_EQ(shot.pixel(p) & 0xffffff, black & 0xffffff) << p.x() << "," << p.y();
    EXPECT_EQ(shot.pixel(60, 45) & 0xffffff, qRgb(255, 255, 255) & 0xffffff);
}

TEST_F(CrystallographicWindows, AnOddTransformIsZoomedByItsHalfWidthToTheRange)
{
    // 2 1/A reaches the view's half width: zoom = fit * (W * 0.5 * s) / 2,
    // with W * 0.5 not rounded down for an odd width.
    TFourierImageWidget view;
    view.resize(400, 400);
    auto* transform = new TImage(65, 65, kPixelFloat32);
    transform->SetCalibrationUnit(kUnitReciprocalAngstrom);
    transform->SetScale(0.1f, 0.1f);
    view.SetImage(transform, true);
    view.SetDisplayRange(2.0);
    const double fit = 400.0 / transform->DisplayRect().right;
    EXPECT_NEAR(view.Zoom(), fit * (65 * 0.5 * 0.1) / 2.0, 1e-4);
}

TEST_F(CrystallographicWindows, ObliqueMotifCellKeepsItsMeasuredAngleInTheSymmetrizedMotifWindow)
{
    // b* leans 0.72 degrees: the cell angle 180 - gamma* lies within a degree
    // of 90. The symmetrized motif window shows p1 at that angle; the
    // 17-group motif window squares it up.
    std::unique_ptr<TImage> image = CosineImage(256, 256, P4mmWaves(16), 5, 3);
    std::unique_ptr<TPlaneGroupAnalysisData> record = RecordOfImage(*image, {16, 0}, {0.2, 16});
    ASSERT_NE(record, nullptr);
    const float measured = 180.0f - record->gammaStar;
    ASSERT_GT(std::fabs(measured - 90.0f), 0.5f);
    ASSERT_LT(std::fabs(measured - 90.0f), 1.0f);
    std::array<const TArray*, 22> maps{};
    std::array<float, 22> residuals{};
    residuals.fill(-1.0f);
    residuals[0] = 0.0f;
    // p4mm has a map: it spans origins over the measured cell, so it is
    // shown at the measured angle too, not at the square setting's 90.
    const TArray p4mmMap(16, 16, 1);
    maps[14] = &p4mmMap;
    residuals[14] = 3.0f;
    std::array<QPoint, 22> origins{};
    origins[14] = QPoint(5, 7);
    auto* symmetrized = new TSymmetrizedMotifWindow(*record, maps, residuals, origins, 1.0f);
    symmetrized->show();
    ASSERT_NE(symmetrized->CellImage(), nullptr);
    EXPECT_NEAR(symmetrized->CellImage()->CellAngle(), measured, 1e-4);
    QListWidget* list = symmetrized->GroupList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(14)).center());
    ASSERT_EQ(symmetrized->SelectedGroup(), 15);
    // The square setting's cell image keeps the measured angle as well.
    ASSERT_NE(symmetrized->CellImage(), nullptr);
    EXPECT_NEAR(symmetrized->CellImage()->CellAngle(), measured, 1e-4);
    ASSERT_NE(symmetrized->ResidualMapImage(), nullptr);
    EXPECT_NEAR(symmetrized->ResidualMapImage()->CellAngle(), measured, 1e-4);
    EXPECT_EQ(Child<QLabel>(symmetrized, "origin")->text(), QStringLiteral("Sx=5, Sy=7 : Phase Residual=0.000"));
    auto* motif = new TMotifWindow(*record, 1.0f);
    motif->show();
    ASSERT_NE(motif->CellImage(), nullptr);
    EXPECT_FLOAT_EQ(motif->CellImage()->CellAngle(), 90.0f);
}

TEST_F(CrystallographicWindows, FourierViewZoomsWithTheWheel)
{
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
    ASSERT_NE(w, nullptr);
    TFourierImageWidget* view = w->View();
    const double before = view->Zoom();
    const QPointF at = QPointF(view->ImageRect().center());
    QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &e);
    EXPECT_NEAR(view->Zoom(), before * 1.2, 1e-6);
}

TEST_F(CrystallographicWindows, FourierAnalysisSettingsStayUsableAfterDeleteLattice)
{
    // Delete Lattice stays available once the pattern is quantified; the
    // analysis keeps the lattice it was quantified on, so choosing a setting
    // or picking a reflection afterwards works as before.
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
    ASSERT_NE(w, nullptr);
    DefineLattice(w, w->View(), w->Controls());
    Press(w, "quantifyPattern");
    Press(w, "testSymmetries");
    Press(w, "deleteLattice");
    EXPECT_EQ(w->View()->Lattice(), nullptr);
    EXPECT_FALSE(Child<QCheckBox>(w, "showLattice")->isChecked());
    EXPECT_FALSE(Child<QWidget>(w, "showLattice")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(w, "deleteLattice")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(w, "quantifyPattern")->isEnabled());
    EXPECT_TRUE(Child<QWidget>(w, "findLattice")->isEnabled());
    EXPECT_TRUE(Child<QWidget>(w, "createSymmetrizedMotif")->isEnabled());
    for (const char* name : {"a", "b", "gamma", "aStar", "bStar", "gammaStar"})
        EXPECT_EQ(Child<QLabel>(w, name)->text(), QStringLiteral("-")) << name;

    auto* list = Child<QListWidget>(w, "planeGroup");
    ASSERT_EQ(list->count(), 22);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(14)).center());
    EXPECT_EQ(w->SelectedPlaneGroup(), 15);
    EXPECT_EQ(Child<QLabel>(w, "gammaStar")->text(), QStringLiteral("90.000"));
    // The p4mm reflections sit on the 16-pixel lattice of the transform.
    TPeakList* reflections = w->View()->Reflections();
    ASSERT_NE(reflections, nullptr);
    ASSERT_GT(reflections->GetCount(), 0);
    const std::vector<TFourierReflectionRow>& rows = w->ReflectionRows();
    ASSERT_FALSE(rows.empty());
    const TPeak* first = reflections->GetPeak(0);
    EXPECT_NEAR(first->x, 128 + 16 * first->h, 0.5);
    EXPECT_NEAR(first->y, 128 + 16 * first->k, 0.5);

    // Picking a reflection reports its length and mates from that lattice.
    Press(w, "radius"); // the active tool's button again: no tool
    ASSERT_EQ(w->Controls()->Tool(), 0);
    ClickSpectrum(w->View(), QPointF(first->x, first->y));
    EXPECT_EQ(w->View()->SelectedReflection(), 0);
    EXPECT_TRUE(w->statusBar()->currentMessage().startsWith(
        QString::asprintf("Info: [%d,%d] g = ", first->h, first->k)))
        << w->statusBar()->currentMessage().toStdString();
}

TEST_F(CrystallographicWindows, FourierAnalysisRefinementWithoutPeaksDefinesNothing)
{
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
    ASSERT_NE(w, nullptr);
    testsupport::AlertRecorder alerts;
    LogRecorder log;
    // A radius of 5 pixels first: no reflection of the 16-pixel cell lies inside.
    Press(w, "radius");
    ClickSpectrum(w->View(), QPointF(128 + 3, 128 + 4));
    EXPECT_EQ(Child<QLabel>(w, "radiusValue")->text(), QStringLiteral("5"));
    Press(w, "g1");
    ClickSpectrum(w->View(), QPointF(128 + 16 + 1, 128 - 1));
    ClickSpectrum(w->View(), QPointF(128 + 1, 128 + 16));
    EXPECT_EQ(w->Controls()->Tool(), 0); // the circle exists
    EXPECT_EQ(log.Count(QStringLiteral("\nCenter of spot is ")), 2) << "this view logs both spots";
    Press(w, "findLattice");
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_EQ(alerts.Alerts().last(), QStringLiteral("Found 0 peaks"));
    // Nothing is taken as refined: the cell, Quantify and Refine Lattice stay.
    EXPECT_EQ(Child<QLabel>(w, "a")->text(), QStringLiteral("-"));
    EXPECT_FALSE(Child<QWidget>(w, "quantifyPattern")->isEnabled());
    EXPECT_TRUE(Child<QWidget>(w, "findLattice")->isEnabled());
    ASSERT_NE(w->View()->Lattice(), nullptr);
    EXPECT_FALSE(w->View()->showLattice);
    // A radius that takes the reflections in: the same spots refine.
    Press(w, "radius");
    ClickSpectrum(w->View(), QPointF(128 + 100, 128));
    Press(w, "findLattice");
    EXPECT_EQ(Child<QLabel>(w, "a")->text(), QStringLiteral("16.0000"));
    EXPECT_TRUE(Child<QWidget>(w, "quantifyPattern")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(w, "findLattice")->isEnabled());
}

TEST_F(CrystallographicWindows, RefusalsAreToldAndChangeNothing)
{
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicImageProcessingWindow>(iw, true);
    ASSERT_NE(w, nullptr);
    testsupport::AlertRecorder alerts;
    LogRecorder log;
    // Two spots, then indices that point the same way.
    Press(w, "g1");
    ClickSpectrum(w->View(), QPointF(144, 128));
    ClickSpectrum(w->View(), QPointF(128, 144));
    EXPECT_EQ(log.Count(QStringLiteral("\nCenter of spot is ")), 1) << "the centre of spot 1 only";
    Child<QLineEdit>(w, "g2h")->setText(QStringLiteral("2"));
    Child<QLineEdit>(w, "g2k")->setText(QStringLiteral("0"));
    Press(w, "findLattice");
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("Indices indicate co-linear vectors. Check the indices!"));
    EXPECT_EQ(w->View()->Lattice(), nullptr);
    // (0, 0) is refused too, before any division.
    Child<QLineEdit>(w, "g2h")->setText(QStringLiteral("0"));
    Press(w, "findLattice");
    EXPECT_EQ(alerts.Alerts().size(), 2);
    EXPECT_EQ(w->View()->Lattice(), nullptr);
    // Reset forgets the spots: then refining says so.
    Press(w, "reset");
    EXPECT_EQ(w->View()->Record(), nullptr);
    w->Controls()->doRefineLattice();
    EXPECT_EQ(alerts.Alerts().last(), QStringLiteral("You haven't marked 2 independent diffraction spots yet"));
}

TEST_F(CrystallographicWindows, MenuRuleOffersRealSquareImagesOnly)
{
    TImageWindow* iw = OpenLatticeImage();
    ASSERT_NE(iw, nullptr);
    EXPECT_TRUE(testsupport::ItemReachable(iw, "actionCrystallographic_Image_Processing"));
    EXPECT_TRUE(testsupport::ItemReachable(iw, "actionChange_Image_Origin"));
    TImage* wide = CosineImage(256, 128, P4mmWaves(16), 0, 0).release();
    wide->Display();
    EXPECT_FALSE(testsupport::ItemReachable(wide->GetWindowAs<TImageWindow>(), "actionCrystallographic_Image_Processing"));
    TImage* complex = CosineImage(64, 64, P4mmWaves(4), 0, 0).release();
    complex->FFT();
    complex->Display();
    auto* cw = complex->GetWindowAs<TImageWindow>();
    EXPECT_FALSE(testsupport::ItemReachable(cw, "actionCrystallographic_Image_Processing"));
    EXPECT_FALSE(testsupport::ItemReachable(cw, "actionChange_Image_Origin"));
}

namespace crystallographic_windows_test {

// The strongest spectrum pixel at a radius between r0 and r1 from the centre
// and, with a direction given, within 20 degrees of it.
QPointF BrightestSpot(const TImage& spectrum, double r0, double r1, const QPointF* near = nullptr)
{
    const int w = spectrum.Width(), h = spectrum.Height();
    double best = -1;
    QPointF at;
    for (int y = h / 2 - int(r1) - 1; y <= h / 2 + int(r1) + 1; ++y)
        for (int x = w / 2 - int(r1) - 1; x <= w / 2 + int(r1) + 1; ++x) {
            const double dx = x - w / 2, dy = y - h / 2, r = std::hypot(dx, dy);
            if (r < r0 || r > r1)
                continue;
            if (near) {
                const double c = (dx * near->x() + dy * near->y()) / (r * std::hypot(near->x(), near->y()));
                if (c < std::cos(20.0 * M_PI / 180.0))
                    continue;
            }
            const double v = GetPixelModulus(*spectrum.GetArray(), x, y);
            if (v > best) {
                best = v;
                at = QPointF(x, y);
            }
        }
    return at;
}

// The first-order spots of the real SrTiO3 image (a = 3.905 Å at 0.10013 Å
// per pixel: 26 pixels from the centre of its 1024 transform), a* and b* at
// right angles.
void MarkRealLattice(QWidget* window, TImageWidget* view, const TImage& spectrum)
{
    const QPointF centre(spectrum.Width() / 2, spectrum.Height() / 2);
    const QPointF first = BrightestSpot(spectrum, 22, 31);
    const QPointF d = first - centre;
    const QPointF turned(-d.y(), d.x());
    const QPointF second = BrightestSpot(spectrum, 22, 31, &turned);
    auto click = [view](QPointF p) {
        view->ImageToScreen(p);
        QTest::mouseClick(view, Qt::LeftButton, {}, p.toPoint());
    };
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("g1")), Qt::LeftButton);
    click(first);
    click(second);
    // The radius tool follows the second spot: the reflections out to 4 orders.
    click(centre + QPointF(4.2 * std::hypot(d.x(), d.y()), 0));
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("findLattice")), Qt::LeftButton);
}

} // namespace crystallographic_windows_test

TEST_F(CrystallographicWindows, RealSrTiO3ImageIsP4mm)
{
    OpenImageFromPath(testsupport::RealDataPath(QStringLiteral("tia/16_STOimage_1.ser")));
    TImageWindow* iw = ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last();
    ASSERT_NE(iw, nullptr);
    testsupport::AlertRecorder alerts;

    // Crystallographic Image Processing (Alt): the motif window's test of the 17 groups.
    auto* w = OpenFromMenu<TCrystallographicImageProcessingWindow>(iw, true);
    ASSERT_NE(w, nullptr);
    MarkRealLattice(w, w->View(), *w->Spectrum());
    ASSERT_NE(w->View()->Lattice(), nullptr);
    EXPECT_EQ(Child<QLabel>(w, "aLabel")->text(), QStringLiteral("A"));
    // The file's pixel size makes the cell about 4 Å (3.905 Å for SrTiO3).
    EXPECT_NEAR(Child<QLabel>(w, "a")->text().toDouble(), 4.0, 0.2);
    Press(w, "findMotif");
    auto* motif = NewestWindow<TMotifWindow>();
    ASSERT_NE(motif, nullptr);
    Press(motif, "testPlaneGroups");
    EXPECT_EQ(motif->BestPlaneGroup(), 11); // p4m

    // The Fourier analysis of the same image (no Alt): p4mm among the 22 settings.
    auto* f = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
    ASSERT_NE(f, nullptr);
    MarkRealLattice(f, f->View(), *f->Transform());
    Press(f, "quantifyPattern");
    Press(f, "testSymmetries");
    EXPECT_EQ(f->BestPlaneGroup(), 15); // p4mm
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("; ").toStdString();
}

TEST_F(CrystallographicWindows, MotifExportsTheCellAndServesAsExperimentalImage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicImageProcessingWindow>(iw, true);
    ASSERT_NE(w, nullptr);
    DefineLattice(w, w->View(), w->Controls());
    Press(w, "findMotif");
    auto* motif = NewestWindow<TMotifWindow>();
    ASSERT_NE(motif, nullptr);
    Press(motif, "testPlaneGroups");
    QListWidgetItem* p4m = motif->GroupList()->item(10);
    QTest::mouseClick(motif->GroupList()->viewport(), Qt::LeftButton, {},
                      motif->GroupList()->visualItemRect(p4m).center());
    ASSERT_EQ(motif->SelectedGroup(), 11);

    // Export Unit Cell Image: the symmetrised cell written and shown; it is
    // the original's cell at the origin found, (5, 3).
    const QString path = dir.filePath(QStringLiteral("cell.tif"));
    SetModalDialogHook([&path](QDialog* d) {
        if (auto* fd = qobject_cast<QFileDialog*>(d))
            fd->selectFile(path);
        return int(QDialog::Accepted);
    });
    const int before = ImageWindowList().size();
    Press(motif, "exportUnitCell");
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    const TImage* cell = ImageWindowList().last()->Image();
    // Saved, it takes the file's name.
    EXPECT_EQ(cell->GetName(), QStringLiteral("cell"));
    ASSERT_GT(cell->Width(), 0);
    const double step = 16.0 / cell->Width();
    const TImage* original = iw->Image();
    double worst = 0;
    int compared = 0;
    for (int j = 0; j < cell->Height(); j += cell->Height() / 8)
        for (int i = 0; i < cell->Width(); i += cell->Width() / 8) {
            const double x = 5 + i * step, y = 3 + j * (16.0 / cell->Height());
            if (std::fabs(x - std::round(x)) > 1e-6 || std::fabs(y - std::round(y)) > 1e-6)
                continue;
            ++compared;
            worst = std::max(worst, double(std::fabs(cell->GetPixelValue(i, j)
                                                     - original->GetPixelValue(int(std::lround(x)) % 256,
                                                                               int(std::lround(y)) % 256))));
        }
    EXPECT_GE(compared, 16);
    EXPECT_LT(worst, 0.05);

    // Use As Experimental Image: the cell becomes the comparison's image.
    Press(motif, "useExperimentalImage");
    ASSERT_NE(gExperimentalImage, nullptr);
    EXPECT_EQ(gExperimentalImage->GetName(), QStringLiteral("Experiment-p4m-"));
    EXPECT_EQ(gExperimentalImageName, gExperimentalImage->GetName());
    EXPECT_EQ(gExperimentalImage->Width(), cell->Width());
    // The comparisons scale by its own mean and standard deviation (computed here).
    {
        double sum = 0, sum2 = 0;
        const int n = gExperimentalImage->Width() * gExperimentalImage->Height();
        for (int j = 0; j < gExperimentalImage->Height(); ++j)
            for (int i = 0; i < gExperimentalImage->Width(); ++i) {
                const double v = gExperimentalImage->GetPixelValue(i, j);
                sum += v;
                sum2 += v * v;
            }
        const double mean = sum / n;
        EXPECT_NEAR(ExperimentalImages().mean, mean, 1e-4 * (1 + std::fabs(mean)));
        EXPECT_NEAR(ExperimentalImages().standardDeviation, std::sqrt(std::max(0.0, sum2 / n - mean * mean)),
                    1e-3 * (1 + std::fabs(mean)));
    }
    // A second use replaces the first.
    Press(motif, "useExperimentalImage");
    QCoreApplication::processEvents();
    EXPECT_EQ(ImageWindowList().size(), before + 2);
}

// G1 passes to G2 after its spot, the pair to RO, RO to none: at every step
// exactly the current tool's button is checked, and the checked one is drawn
// unlike the others, so a user pressing the button shown in use leaves that
// tool knowingly. Both windows over a spectrum share the controls.
namespace {

// Mean absolute difference of two renderings of one button, 0..255: the
// style's own checked look differs by about 20, the highlight by over 100.
double LatticeToolRenderingDifference(QToolButton* b)
{
    const bool was = b->isChecked();
    b->setChecked(false);
    const QImage off = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    b->setChecked(true);
    const QImage on = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    b->setChecked(was);
    if (off.size() != on.size() || off.isNull())
        return 0.0;
    double sum = 0.0;
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x) {
            const QRgb a = off.pixel(x, y), c = on.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(c)) + std::abs(qGreen(a) - qGreen(c)) + std::abs(qBlue(a) - qBlue(c));
        }
    return sum / (3.0 * off.width() * off.height());
}

} // namespace

TEST_F(CrystallographicWindows, ToolButtonsShowTheCurrentLatticeTool)
{
    for (const bool alt : {true, false}) {
        SCOPED_TRACE(alt ? "processing window" : "Fourier analysis window");
        TImageWindow* iw = OpenLatticeImage();
        QWidget* w = nullptr;
        TImageWidget* view = nullptr;
        TLatticeDefineControls* controls = nullptr;
        if (alt) {
            auto* p = OpenFromMenu<TCrystallographicImageProcessingWindow>(iw, true);
            ASSERT_NE(p, nullptr);
            w = p, view = p->View(), controls = p->Controls();
        } else {
            auto* f = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
            ASSERT_NE(f, nullptr);
            w = f, view = f->View(), controls = f->Controls();
        }
        QToolButton* buttons[3] = {Child<QToolButton>(w, "g1"), Child<QToolButton>(w, "g2"),
                                   Child<QToolButton>(w, "radius")};
        const auto shown = [&] {
            int checked = 0, count = 0;
            for (int i = 0; i < 3; ++i)
                if (buttons[i]->isChecked())
                    checked = i + 1, ++count;
            return count > 1 ? -1 : checked;
        };
        for (QToolButton* b : buttons)
            EXPECT_GT(LatticeToolRenderingDifference(b), 60.0) << b->objectName().toStdString();

        const struct {
            const char* step;
            const char* button;  // pressed, or null
            QPointF click;       // else a click on the spectrum
            int tool;
        } steps[] = {
            {"G1 taken", "g1", {}, 1},
            {"spot 1 marked", nullptr, {145, 127}, 2},
            {"G2, shown in use, left", "g2", {}, 0},
            {"G2 taken again", "g2", {}, 2},
            {"spot 2 marked", nullptr, {129, 144}, 3},
            {"radius placed", nullptr, {128 + 30, 128 + 40}, 0},
            {"G2 taken", "g2", {}, 2},
            {"G1 instead", "g1", {}, 1},
            {"spot 1 again: the pair and radius exist", nullptr, {145, 127}, 0},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.step);
            if (s.button)
                Press(w, s.button);
            else
                ClickSpectrum(view, s.click);
            EXPECT_EQ(controls->Tool(), s.tool);
            EXPECT_EQ(shown(), s.tool);
        }
        EXPECT_EQ(Child<QLabel>(w, "radiusValue")->text(), QStringLiteral("50"));
        // Reset leaves the tool in use as well.
        Press(w, "g1");
        Press(w, alt ? "reset" : "resetLattice");
        EXPECT_EQ(controls->Tool(), 0);
        EXPECT_EQ(shown(), 0);
        symmetry_window_tests::CloseTestWindows();
    }
}

TEST_F(CrystallographicWindows, IndexLabelsOfAFineLatticeDoNotRunIntoEachOther)
{
    // A 32-pixel cell: the reflections lie 8 transform pixels apart, closer
    // than a label at 4 points per unit of zoom is wide.
    TImage* image = CosineImage(256, 256, P4mmWaves(8), 5, 3).release();
    image->SetName(QStringLiteral("fine"));
    image->Display();
    auto* w = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(image->GetWindowAs<TImageWindow>(), false);
    ASSERT_NE(w, nullptr);
    TFourierImageWidget* view = w->View();
    Press(w, "g1");
    ClickSpectrum(view, QPointF(128 + 8, 128));
    ClickSpectrum(view, QPointF(128, 128 + 8));
    Press(w, "findLattice");
    Press(w, "quantifyPattern");
    auto* indices = Child<QCheckBox>(w, "showIndicies");
    ASSERT_NE(indices, nullptr);
    ASSERT_TRUE(indices->isEnabled());
    QTest::mouseClick(indices, Qt::LeftButton, {}, QPoint(6, indices->height() / 2));
    ASSERT_TRUE(view->ShowIndices());
    ASSERT_TRUE(view->ShowPeaks());
    const TPeakList* reflections = view->Reflections();
    ASSERT_NE(reflections, nullptr);
    ASSERT_GE(reflections->GetCount(), 8);

    // The zoomed size does not fit between reflections 8 pixels apart: the
    // labels get smaller, down to a readable size.
    const QFont font = view->IndexLabelFont();
    EXPECT_GE(font.pointSize(), 6);
    EXPECT_LT(font.pointSize(), RoundToInt(4.0 * view->Zoom()));
    // No two labels written cover each other; the lowest orders, first in
    // the table, keep theirs.
    const auto labels = view->IndexLabels();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().row, 0);
    const QFontMetricsF metrics(font);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const TPeak* p = reflections->GetPeak(labels[i].row);
        EXPECT_EQ(labels[i].text, QString::asprintf("[%d,%d]", p->h, p->k));
        const QRectF box = metrics.tightBoundingRect(labels[i].text).translated(labels[i].at);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(box.intersects(labels[j].box)) << labels[i].text.toStdString() << " over "
                                                        << labels[j].text.toStdString();
    }
    // The view's reflection i is the table's row i: the label, the marker
    // and a click in the table name the same reflection.
    const std::vector<TFourierReflectionRow>& rows = w->ReflectionRows();
    ASSERT_EQ(std::size_t(reflections->GetCount()), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(reflections->GetPeak(int(i))->h, rows[i].h) << i;
        EXPECT_EQ(reflections->GetPeak(int(i))->k, rows[i].k) << i;
    }
    auto* table = Child<QTableWidget>(w, "fourierCoefficientsTable");
    const int last = table->rowCount() - 1;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(last, 0)).center());
    ASSERT_EQ(view->SelectedReflection(), last);
    EXPECT_EQ(table->item(last, 0)->text(),
              QString::asprintf("[%3d,%3d]", reflections->GetPeak(last)->h, reflections->GetPeak(last)->k));
    // The view paints with it.
    view->grab();
}

// A marked spot is framed by a small box in its colour and numbered right
// of the box, the number's base line level with the box's bottom edge.
TEST_F(CrystallographicWindows, AMarkedSpotIsNumberedBesideItsBox)
{
    TImageWindow* iw = OpenLatticeImage();
    auto* w = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(iw, false);
    ASSERT_NE(w, nullptr);
    TLatticeDefineImageWidget* view = w->View();
    Press(w, "g1");
    ClickSpectrum(view, QPointF(128 + 16 + 1, 128 - 1));
    const TLatticeDefineRecord* r = view->Record();
    ASSERT_TRUE(r && r->spot1Set && r->spot1Marker);
    QPointF a = r->spot1Marker->PointA(), b = r->spot1Marker->PointB();
    view->ImageToScreen(a);
    view->ImageToScreen(b);
    const QRectF box = QRectF(a, b).normalized();
    const QImage shot = view->grab().toImage();
    // Red pixels right of the box, above its bottom; none below it there.
    auto reds = [&shot](QRectF region) {
        int n = 0;
        for (int y = int(region.top()); y <= int(region.bottom()); ++y)
            for (int x = int(region.left()); x <= int(region.right()); ++x) {
                if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height())
                    continue;
                const QColor c = shot.pixelColor(x, y);
                n += c.red() > 160 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(reds(QRectF(QPointF(box.right() + 3, box.bottom() - 30), QPointF(box.right() + 40, box.bottom()))), 5);
    EXPECT_EQ(reds(QRectF(QPointF(box.right() + 3, box.bottom() + 6), QPointF(box.right() + 40, box.bottom() + 20))), 0);
}

// The first refinement moves the lattice and the second search then finds
// peaks on one line only: that fit is singular, and the user is told so as
// after the first. The spectrum: a sharp (1, 0) at 24 pixels, a broad (0, 1)
// at 30.4 pixels (just outside the 30-pixel circle) and a spot at (24, 29)
// that, marked as (1, 1), puts the spots' (0, 1) inside the circle.
TEST_F(CrystallographicWindows, FourierAnalysisTellsWhyTheSecondRefinementFailed)
{
    std::vector<float> pixels(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            pixels[std::size_t(y) * 256 + std::size_t(x)] =
                float(1.0 + std::cos(2 * M_PI * 24 * x / 256.0) + std::cos(2 * M_PI * (24 * x + 29 * y) / 256.0) +
                      std::cos(2 * M_PI * 30.4 * y / 256.0));
    auto* image = new TImage(256, 256, kPixelFloat32, pixels.data());
    image->SetName(QStringLiteral("drifting lattice"));
    image->Display();
    auto* w = OpenFromMenu<TCrystallographicFourierAnalysisWindow>(image->GetWindowAs<TImageWindow>(), false);
    ASSERT_NE(w, nullptr);
    const TImage& spectrum = *w->View()->Image();
    testsupport::AlertRecorder alerts;
    Press(w, "radius");
    ClickSpectrum(w->View(), QPointF(128 + 30, 128));
    EXPECT_EQ(Child<QLabel>(w, "radiusValue")->text(), QStringLiteral("30"));
    Press(w, "g1");
    const QPointF alongX(1, 0), up(24, 29), down(24, -29);
    ClickSpectrum(w->View(), BrightestSpot(spectrum, 22, 26, &alongX));
    const QPointF a = BrightestSpot(spectrum, 36, 39, &up), b = BrightestSpot(spectrum, 36, 39, &down);
    const bool upper = GetPixelModulus(*spectrum.GetArray(), int(a.x()), int(a.y())) >
                       GetPixelModulus(*spectrum.GetArray(), int(b.x()), int(b.y()));
    ClickSpectrum(w->View(), upper ? a : b);
    Child<QLineEdit>(w, "g2h")->setText(QStringLiteral("1"));
    Child<QLineEdit>(w, "g2k")->setText(QStringLiteral("1"));
    Press(w, "findLattice");
    // The first fit ran: b* went from the spots' 29 pixels to the broad spot.
    const TLattice* lattice = w->View()->Lattice();
    ASSERT_NE(lattice, nullptr);
    EXPECT_GT(std::hypot(lattice->v.x, lattice->v.y), 29.5);
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("\nDeteminant = 0 in Solve2LinearEquation")});
    EXPECT_EQ(Child<QLabel>(w, "a")->text(), QStringLiteral("-"));
    EXPECT_FALSE(Child<QWidget>(w, "quantifyPattern")->isEnabled());
}
