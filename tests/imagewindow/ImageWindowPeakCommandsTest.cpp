// The peak and lattice commands of the image window reached as a user
// reaches them: the menus above an item are opened (each refreshes its
// rules), the item must be enabled, then it is triggered and its dialogs are
// answered by the modal-dialog hook. The image is a lattice of Gaussian
// peaks with a known basis, so the found peaks and the fitted lattice are
// checked against the values the image was made from.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/lines/TLineArray.h"
#include "overlays/selections/TSelection.h"
#include "peaks/PeakListFits.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "peaks/ui/TRefineLatticeDialog.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "support/BlobVolumes.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"
#include "app/QuorelApplication.h"
#include "app/services/RecentFiles.h"
#include "overlays/lines/TLine.h"

namespace image_window_peak_commands {

// Basis and origin of the test lattice (pixels); a slightly oblique cell.
constexpr double kAx = 12.0, kAy = 0.6, kBx = -0.8, kBy = 13.0, kOx = 6.3, kOy = 7.7;
constexpr int kSize = 128;

std::vector<float> LatticeScene(std::vector<std::pair<double, double>>* centres)
{
    std::vector<float> v(std::size_t(kSize) * kSize, 5.0f);
    for (int i = -2; i < 14; ++i)
        for (int j = -2; j < 14; ++j) {
            const double cx = kOx + i * kAx + j * kBx, cy = kOy + i * kAy + j * kBy;
            if (cx < 6 || cy < 6 || cx > kSize - 7 || cy > kSize - 7)
                continue;
            if (centres)
                centres->push_back({cx, cy});
            for (int y = int(cy) - 6; y <= int(cy) + 6; ++y)
                for (int x = int(cx) - 6; x <= int(cx) + 6; ++x) {
                    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    v[std::size_t(y) * kSize + x] += float(100.0 * std::exp(-r2 / (2 * 1.5 * 1.5)));
                }
        }
    return v;
}

class ImageWindowPeakCommands : public ::testing::Test {
protected:
    void SetUp() override { InstallImageWindows(); }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        QCoreApplication::processEvents();
    }

    TImageWindow* OpenScene()
    {
        const std::vector<float> v = LatticeScene(&fCentres);
        auto* image = new TImage(kSize, kSize, kPixelFloat32, v.data());
        image->SetName(QStringLiteral("lattice"));
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    static bool Reachable(TImageWindow* w, const char* action)
    {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(w))
            if (item.action == QLatin1String(action))
                return testsupport::OpenMenusOf(w, item);
        return false;
    }
    static void Trigger(TImageWindow* w, const char* action)
    {
        ASSERT_TRUE(Reachable(w, action)) << action;
        w->findChild<QAction*>(QLatin1String(action))->trigger();
    }

    // Accepts the peak-find dialog with its defaults (the upper fifth of the
    // range), centre-of-mass refinement of radius 3 and no edge band (the
    // scene keeps its peaks clear of the edges).
    static void AcceptPeakSearch()
    {
        SetModalDialogHook([](QDialog* d) {
            if (auto* find = dynamic_cast<TPeakFindDialog*>(d)) {
                find->findChild<QLineEdit*>(QStringLiteral("cmRadius"))->setText(QStringLiteral("3"));
                find->findChild<QLineEdit*>(QStringLiteral("edgeDistance"))->setText(QStringLiteral("0"));
                find->accept();
                return find->result();
            }
            return int(QDialog::Rejected);
        });
    }

    // The peak search as above, every peak above `lower` and no two closer
    // than `minDistance` pixels.
    static void AcceptPeakSearchAbove(double lower, double minDistance)
    {
        SetModalDialogHook([lower, minDistance](QDialog* d) {
            if (auto* find = dynamic_cast<TPeakFindDialog*>(d)) {
                find->findChild<QLineEdit*>(QStringLiteral("lowerThreshold"))->setText(QString::number(lower));
                find->findChild<QLineEdit*>(QStringLiteral("minDistance"))->setText(QString::number(minDistance));
                find->findChild<QLineEdit*>(QStringLiteral("cmRadius"))->setText(QStringLiteral("3"));
                find->findChild<QLineEdit*>(QStringLiteral("edgeDistance"))->setText(QStringLiteral("0"));
                find->accept();
                return find->result();
            }
            return int(QDialog::Rejected);
        });
    }

    // The peak search between two values typed as they are, other fields as offered.
    static void AnswerPeakSearchBetween(const char* lower, const char* upper)
    {
        SetModalDialogHook([=](QDialog* d) {
            if (auto* find = dynamic_cast<TPeakFindDialog*>(d)) {
                find->findChild<QLineEdit*>(QStringLiteral("lowerThreshold"))->setText(QLatin1String(lower));
                find->findChild<QLineEdit*>(QStringLiteral("upperThreshold"))->setText(QLatin1String(upper));
                find->accept();
                return find->result();
            }
            return int(QDialog::Rejected);
        });
    }

    // Save dialogs choose `path`; their title and first proposed file are kept.
    static void AnswerSaveDialog(const QString& path, QString* title, QString* proposed)
    {
        SetModalDialogHook([=](QDialog* d) {
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                *title = fd->windowTitle();
                *proposed = fd->selectedFiles().value(0);
                fd->selectFile(path);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }

    std::vector<std::pair<double, double>> fCentres;
};

TEST_F(ImageWindowPeakCommands, FindPeaksFindsEveryGaussianAndReplacesTheFormerList)
{
    TImageWindow* w = OpenScene();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(Reachable(w, "actionFit_Lattice")) << "no lattice and no peaks yet";
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    TPeakList* list = w->PeakList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), int(fCentres.size()));
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* p = list->GetPeak(i);
        double best = 1e9;
        for (const auto& c : fCentres)
            best = std::min(best, std::hypot(p->x - c.first, p->y - c.second));
        EXPECT_LT(best, 0.25) << "peak " << i << " at " << p->x << ", " << p->y;
    }
    Trigger(w, "actionFind_Peaks");
    EXPECT_EQ(w->DisplayObjects()->FindOfType(TPeakList::kPeakListKind, 1), nullptr) << "the new list replaces the old";
    EXPECT_NE(w->PeakList(), list);
}

// A search that finds nothing changes nothing: the peaks of the earlier
// search stay, and the log says none were found.
TEST_F(ImageWindowPeakCommands, ASearchThatFindsNothingKeepsThePeakList)
{
    TImageWindow* w = OpenScene();
    ASSERT_NE(w, nullptr);
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    TPeakList* found = w->PeakList();
    ASSERT_NE(found, nullptr);
    const int count = found->GetCount();
    ASSERT_GT(count, 0);
    AnswerPeakSearchBetween("1000", "2000");
    static QString sLog;
    sLog.clear();
    const TLogHandler installedLog = CurrentLogHandler();
    SetLogHandler([](const QString& text) { sLog += text; });
    Trigger(w, "actionFind_Peaks");
    SetLogHandler(installedLog);
    EXPECT_TRUE(sLog.contains(QStringLiteral("No peaks found"))) << sLog.toStdString();
    EXPECT_EQ(w->PeakList(), found);
    EXPECT_EQ(w->PeakList()->GetCount(), count);
    EXPECT_EQ(w->DisplayObjects()->FindOfType(TPeakList::kPeakListKind, 1), nullptr);
    // Cancel still leaves the list as it is.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    TPeakList* kept = w->PeakList();
    Trigger(w, "actionFind_Peaks");
    EXPECT_EQ(w->PeakList(), kept);
}

TEST_F(ImageWindowPeakCommands, CancelledPeakSearchChangesNothing)
{
    TImageWindow* w = OpenScene();
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    Trigger(w, "actionFind_Peaks");
    EXPECT_EQ(w->PeakList(), nullptr);
}

// "Create Binary Peak Image" shows the pixels that stayed peaks, one per
// Gaussian of the scene; thresholds above every pixel give no candidate, and
// then neither a peak list nor an image.
TEST_F(ImageWindowPeakCommands, BinaryPeakImageShowsTheKeptPeaksAndOnlyWhenThereAreCandidates)
{
    struct Case {
        const char* lower;
        const char* upper;
        int peaks; // -1: the scene's Gaussians
    } cases[] = {{"50", "200", -1}, {"1000", "2000", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        TImageWindow* w = OpenScene();
        SetModalDialogHook([&](QDialog* d) {
            if (auto* find = dynamic_cast<TPeakFindDialog*>(d)) {
                find->findChild<QLineEdit*>(QStringLiteral("lowerThreshold"))->setText(QLatin1String(c.lower));
                find->findChild<QLineEdit*>(QStringLiteral("upperThreshold"))->setText(QLatin1String(c.upper));
                find->findChild<QLineEdit*>(QStringLiteral("cmRadius"))->setText(QStringLiteral("3"));
                find->findChild<QLineEdit*>(QStringLiteral("edgeDistance"))->setText(QStringLiteral("0"));
                find->findChild<QCheckBox*>(QStringLiteral("createBinaryPeakImage"))->setChecked(true);
                find->accept();
                return find->result();
            }
            return int(QDialog::Rejected);
        });
        Trigger(w, "actionFind_Peaks");
        const int expected = c.peaks < 0 ? int(fCentres.size()) : c.peaks;
        EXPECT_EQ(w->PeakList() ? w->PeakList()->GetCount() : 0, expected);
        TImage* binary = nullptr;
        for (TImageWindow* other : ImageWindowList())
            if (other->Image() && other->Image()->GetName() == QStringLiteral("Binary Peak Image"))
                binary = other->Image();
        if (expected == 0) {
            EXPECT_EQ(binary, nullptr);
        } else {
            ASSERT_NE(binary, nullptr);
            double ones = 0.0;
            for (int y = 0; y < binary->Height(); ++y)
                for (int x = 0; x < binary->Width(); ++x)
                    ones += binary->GetPixelValue(x, y);
            EXPECT_EQ(ones, expected);
        }
        TearDown();
        fCentres.clear();
    }
}

TEST_F(ImageWindowPeakCommands, FitLatticeRecoversTheBasisTheImageWasMadeFrom)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    EXPECT_FALSE(w->HasLattice());
    Trigger(w, "actionAdd_Lattice");
    EXPECT_TRUE(w->HasLattice());
    TLattice* lattice = w->Lattice();
    ASSERT_NE(lattice, nullptr);
    EXPECT_DOUBLE_EQ(lattice->origin.x, kSize * 7 / 16);
    EXPECT_DOUBLE_EQ(lattice->origin.y, kSize / 2);

    // Cancel leaves the lattice as it was.
    const FPoint before = lattice->u;
    SetModalDialogHook([](QDialog* d) {
        if (auto* refine = dynamic_cast<TRefineLatticeDialog*>(d))
            refine->findChild<QLineEdit*>(QStringLiteral("ux"))->setText(QStringLiteral("99"));
        return int(QDialog::Rejected);
    });
    Trigger(w, "actionFit_Lattice");
    EXPECT_EQ(lattice->u.x, before.x);

    // A start a few per cent off, near a lattice point.
    QString title;
    SetModalDialogHook([&](QDialog* d) {
        auto* refine = dynamic_cast<TRefineLatticeDialog*>(d);
        if (!refine)
            return int(QDialog::Rejected);
        title = refine->windowTitle();
        const char* names[] = {"ux", "uy", "vx", "vy", "ox", "oy"};
        const double values[] = {12.3, 0.0, 0.0, 12.7, kOx + 3 * kAx + 4 * kBx + 0.4, kOy + 3 * kAy + 4 * kBy - 0.3};
        for (int i = 0; i < 6; ++i)
            refine->findChild<QLineEdit*>(QLatin1String(names[i]))->setText(QString::number(values[i]));
        refine->findChild<QLineEdit*>(QStringLiteral("tolerance"))->setText(QStringLiteral("0.2"));
        refine->accept();
        return refine->result();
    });
    static QString sFitLog;
    sFitLog.clear();
    const TLogHandler installedLog = CurrentLogHandler();
    SetLogHandler([](const QString& text) { sFitLog += text; });
    Trigger(w, "actionFit_Lattice");
    SetLogHandler(installedLog);
    EXPECT_EQ(title, "Fit Lattice");
    // The log says how well the lattice fits and over how many peaks: every
    // peak found lies on the lattice, within a small fraction of a pixel.
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("Lattice fit: RMS residual ([0-9.]+) pixels over (\\d+) of (\\d+) peaks"))
            .match(sFitLog);
    ASSERT_TRUE(said.hasMatch()) << sFitLog.toStdString();
    EXPECT_LT(said.captured(1).toDouble(), 0.1);
    EXPECT_EQ(said.captured(2).toInt(), w->PeakList()->GetCount());
    EXPECT_EQ(said.captured(3).toInt(), w->PeakList()->GetCount());
    EXPECT_NEAR(lattice->u.x, kAx, 1e-3 * kAx);
    EXPECT_NEAR(lattice->u.y, kAy, 1e-3 * kAx);
    EXPECT_NEAR(lattice->v.x, kBx, 1e-3 * kBy);
    EXPECT_NEAR(lattice->v.y, kBy, 1e-3 * kBy);
    // The origin lands on a lattice point of the image.
    const double det = kAx * kBy - kAy * kBx;
    const double dx = lattice->origin.x - kOx, dy = lattice->origin.y - kOy;
    const double fi = (dx * kBy - dy * kBx) / det, fj = (kAx * dy - kAy * dx) / det;
    EXPECT_NEAR(fi, std::round(fi), 0.01);
    EXPECT_NEAR(fj, std::round(fj), 0.01);
}

TEST_F(ImageWindowPeakCommands, LatticeFiltersOfferTheirToleranceAfreshAndCancelKeepsThePeaks)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    const int found = w->PeakList()->GetCount();
    Trigger(w, "actionAdd_Lattice");
    TLattice* lattice = w->Lattice();
    lattice->origin = FPoint{kOx, kOy};
    lattice->u = FPoint{kAx, kAy};
    lattice->v = FPoint{kBx, kBy};

    QStringList offered;
    auto answer = [&](const char* text, bool ok) {
        SetModalDialogHook([&offered, text, ok](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
            if (!edit)
                return int(QDialog::Rejected);
            offered << edit->text();
            edit->setText(QLatin1String(text));
            return int(ok ? QDialog::Accepted : QDialog::Rejected);
        });
    };
    answer("0.3", false);
    Trigger(w, "actionRemove_Peaks_at_Lattice_Points");
    EXPECT_EQ(w->PeakList()->GetCount(), found) << "Cancel";
    answer("0.3", true);
    Trigger(w, "actionKeep_Only_Peak_at_Lattice_Points");
    EXPECT_EQ(w->PeakList()->GetCount(), found) << "every peak sits on a lattice point";
    answer("0.3", true);
    Trigger(w, "actionRemove_Peaks_at_Lattice_Points");
    EXPECT_EQ(w->PeakList()->GetCount(), 0);
    EXPECT_EQ(offered, QStringList({"0.15", "0.15", "0.15"}));
}

TEST_F(ImageWindowPeakCommands, AnOvalSelectionKeepsThePeaksInsideItsOutline)
{
    TImageWindow* w = OpenScene();
    // An oval inscribed in the image's central square.
    const TDoubleRect r{24.0, 24.0, 104.0, 104.0};
    w->SetCurrentSelection(new TOvalSelection(r));
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    TPeakList* list = w->PeakList();
    ASSERT_NE(list, nullptr);
    int expected = 0;
    for (const auto& c : fCentres) {
        const double u = (c.first - 64.0) / 40.0, v = (c.second - 64.0) / 40.0;
        if (u * u + v * v < 0.9) // clear of the outline's rounding
            ++expected;
    }
    EXPECT_GE(list->GetCount(), expected);
    for (int i = 0; i < list->GetCount(); ++i) {
        const double u = (list->GetPeak(i)->x - 64.0) / 40.0, v = (list->GetPeak(i)->y - 64.0) / 40.0;
        EXPECT_LE(u * u + v * v, 1.1);
    }
}

TEST_F(ImageWindowPeakCommands, TheSrTiO3ImageGivesItsCell)
{
    // The real image (1024 x 1024, 0.10013 A per pixel, a cell of about
    // 40 pixels). The fitted lattice is compared with the mean vectors from
    // each found peak to its neighbours along the two directions, measured
    // here without the lattice code.
    OpenImageFromPath(testsupport::RealDataPath(QStringLiteral("tia/16_STOimage_1.ser")));
    ASSERT_FALSE(ImageWindowList().isEmpty());
    TImageWindow* w = ImageWindowList().last();
    SetModalDialogHook([](QDialog* d) {
        if (auto* find = dynamic_cast<TPeakFindDialog*>(d)) {
            find->findChild<QCheckBox*>(QStringLiteral("useCMRefinement"))->setChecked(true);
            find->accept();
            return find->result();
        }
        return int(QDialog::Rejected);
    });
    Trigger(w, "actionFind_Peaks");
    TPeakList* list = w->PeakList();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->GetCount(), 500);
    Trigger(w, "actionAdd_Lattice");
    // The start: rough vectors from a look at the image, the origin on the
    // peak nearest the middle.
    const TPeak* start = list->GetPeak(0);
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* p = list->GetPeak(i);
        if (std::hypot(p->x - 512, p->y - 512) < std::hypot(start->x - 512, start->y - 512))
            start = p;
    }
    SetModalDialogHook([start](QDialog* d) {
        auto* refine = dynamic_cast<TRefineLatticeDialog*>(d);
        if (!refine)
            return int(QDialog::Rejected);
        const char* names[] = {"ux", "uy", "vx", "vy", "ox", "oy", "tolerance"};
        const double values[] = {40, 0, 0, 40, start->x, start->y, 0.3};
        for (int i = 0; i < 7; ++i)
            refine->findChild<QLineEdit*>(QLatin1String(names[i]))->setText(QString::number(values[i]));
        refine->accept();
        return refine->result();
    });
    Trigger(w, "actionFit_Lattice");
    auto meanStep = [list](double ex, double ey) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int i = 0; i < list->GetCount(); ++i)
            for (int j = 0; j < list->GetCount(); ++j) {
                const double dx = list->GetPeak(j)->x - list->GetPeak(i)->x;
                const double dy = list->GetPeak(j)->y - list->GetPeak(i)->y;
                if (std::hypot(dx - ex, dy - ey) < 8.0) {
                    sx += dx;
                    sy += dy;
                    ++n;
                }
            }
        return FPoint{sx / n, sy / n};
    };
    const FPoint u = meanStep(40, 0), v = meanStep(0, 40);
    auto gammaOf = [](FPoint a, FPoint b) {
        return std::acos((a.x * b.x + a.y * b.y) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y))) * 180.0 / M_PI;
    };
    const TLattice* l = w->Lattice();
    EXPECT_NEAR(std::hypot(l->u.x, l->u.y), std::hypot(u.x, u.y), 0.005 * 40);
    EXPECT_NEAR(std::hypot(l->v.x, l->v.y), std::hypot(v.x, v.y), 0.005 * 40);
    EXPECT_NEAR(gammaOf(l->u, l->v), gammaOf(u, v), 0.2);
    EXPECT_NEAR(std::hypot(u.x, u.y), 40.2, 0.5) << "the cell of the file";
    EXPECT_NEAR(std::hypot(v.x, v.y), 40.6, 0.5);
}

TEST_F(ImageWindowPeakCommands, DisplacementAnalysisDrawsOneVectorPerMatchedPeak)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    const int found = w->PeakList()->GetCount();
    Trigger(w, "actionAdd_Lattice");
    TLattice* lattice = w->Lattice();
    lattice->origin = FPoint{kOx, kOy};
    lattice->u = FPoint{kAx, kAy};
    lattice->v = FPoint{kBx, kBy};

    const int windows = ImageWindowList().size();
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    Trigger(w, "actionAnalyze_Displacements_from_Lattice");
    EXPECT_EQ(ImageWindowList().size(), windows) << "Cancel shows nothing";

    QString shownU;
    SetModalDialogHook([&shownU](QDialog* d) {
        shownU = d->findChild<QLineEdit*>(QStringLiteral("ux"))->text();
        d->accept();
        return d->result();
    });
    Trigger(w, "actionAnalyze_Displacements_from_Lattice");
    EXPECT_EQ(shownU, "12.00");
    ASSERT_EQ(ImageWindowList().size(), windows + 1);
    TImageWindow* vectors = ImageWindowList().last();
    EXPECT_TRUE(vectors->windowTitle().contains(QStringLiteral("Displacement Vectors for lattice")));
    auto* arrows = dynamic_cast<TLineArray*>(vectors->DisplayObjects()->GetHead());
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(arrows->Count(), found) << "every peak lies near its lattice point";
}

// The vector map's arrows are lines: they take the width and colours the
// user keeps for lines.
TEST_F(ImageWindowPeakCommands, DisplacementArrowsTakeTheLineLookFromTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    {
        std::unique_ptr<QSettings> s(NewSettings());
        s->setValue(QStringLiteral("LineWidth"), 3.5f);
        s->setValue(QStringLiteral("LineColorRed"), 0.0f);
        s->setValue(QStringLiteral("LineColorGreen"), 0.0f);
        s->setValue(QStringLiteral("LineColorBlue"), 1.0f);
    }
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    Trigger(w, "actionAdd_Lattice");
    TLattice* lattice = w->Lattice();
    lattice->origin = FPoint{kOx, kOy};
    lattice->u = FPoint{kAx, kAy};
    lattice->v = FPoint{kBx, kBy};
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return d->result();
    });
    Trigger(w, "actionAnalyze_Displacements_from_Lattice");
    SetSettingsFileForTests(QString());
    auto* arrows = dynamic_cast<TLineArray*>(ImageWindowList().last()->DisplayObjects()->GetHead());
    ASSERT_NE(arrows, nullptr);
    ASSERT_GT(arrows->Count(), 0);
    for (int i = 0; i < arrows->Count(); ++i) {
        EXPECT_FLOAT_EQ(arrows->At(i)->LineWidth(), 3.5f);
        EXPECT_EQ(arrows->At(i)->LineColor(), QColor(Qt::blue));
    }
}

TEST_F(ImageWindowPeakCommands, SingleGaussianFitMovesThePeaksOntoTheCentres)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    const int found = w->PeakList()->GetCount();
    // Cancel keeps the list; OK with the record's defaults (no output) fits.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    TPeakList* before = w->PeakList();
    Trigger(w, "actionFit_Peaks_as_Single_Gaussians");
    EXPECT_EQ(w->PeakList(), before);
    QString output;
    SetModalDialogHook([&output](QDialog* d) {
        for (const char* name : {"noOutput", "outputToTable", "outputToFile"})
            if (d->findChild<QRadioButton*>(QLatin1String(name))->isChecked())
                output = QLatin1String(name);
        d->findChild<QLineEdit*>(QStringLiteral("estimateNumPixelsAcross"))->setText(QStringLiteral("9"));
        d->findChild<QLineEdit*>(QStringLiteral("minNumberOfPixelsInPeak"))->setText(QStringLiteral("40"));
        d->accept();
        return d->result();
    });
    Trigger(w, "actionFit_Peaks_as_Single_Gaussians");
    EXPECT_EQ(output, "noOutput") << "the first single fit of a run writes nothing";
    TPeakList* list = w->PeakList();
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list, before) << "the fitted list replaces the found one";
    EXPECT_EQ(list->GetCount(), found);
    for (int i = 0; i < list->GetCount(); ++i) {
        double best = 1e9;
        for (const auto& c : fCentres)
            best = std::min(best, std::hypot(list->GetPeak(i)->x - c.first, list->GetPeak(i)->y - c.second));
        EXPECT_LT(best, 0.02) << i;
    }
}

QStringList gFitLog;
void RecordFitLog(const QString& text) { gFitLog << text; }

// With a fit box of 25 pixels a peak is fitted only more than 12 pixels
// from every edge; the others stay unfitted, and the log says how many.
TEST_F(ImageWindowPeakCommands, SingleGaussianFitLogsThePeaksLeftAtTheBorder)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    const TPeakList* found = w->PeakList();
    ASSERT_NE(found, nullptr);
    const int h = 25 / 2;
    int atBorder = 0;
    for (int i = 0; i < found->GetCount(); ++i) {
        const long x = std::lround(found->GetPeak(i)->x), y = std::lround(found->GetPeak(i)->y);
        if (!(h < x && x < kSize - h && h < y && y < kSize - h))
            ++atBorder;
    }
    ASSERT_GT(atBorder, 0);
    ASSERT_LT(atBorder, found->GetCount());
    const int offered = found->GetCount();
    SetModalDialogHook([](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("estimateNumPixelsAcross"))->setText(QStringLiteral("25"));
        d->findChild<QLineEdit*>(QStringLiteral("minNumberOfPixelsInPeak"))->setText(QStringLiteral("40"));
        d->accept();
        return d->result();
    });
    gFitLog.clear();
    SetLogHandler(&RecordFitLog);
    Trigger(w, "actionFit_Peaks_as_Single_Gaussians");
    SetLogHandler(nullptr);
    const QString expected = QStringLiteral("%1 of %2 peaks were not fitted: they lie within 12 pixels of the image "
                                            "border, where the fit box would reach past it")
                                 .arg(atBorder)
                                 .arg(offered);
    EXPECT_TRUE(gFitLog.join(QString()).contains(expected)) << gFitLog.join(QString()).right(400).toStdString();
    ASSERT_NE(w->PeakList(), nullptr);
    EXPECT_LE(w->PeakList()->GetCount(), offered - atBorder);
}

// The pair fit with the dialog's defaults (a box of 26 pixels): a pair
// within 13 pixels of the border is left unfitted and counted in the log;
// the other pair's fit, which fails on flat data, is logged as every fit is.
TEST_F(ImageWindowPeakCommands, PairFitLogsEveryFitAndThePairsLeftAtTheBorder)
{
    std::vector<float> flat(64 * 64, 10.0f);
    auto* image = new TImage(64, 64, kPixelFloat32, flat.data());
    image->Display();
    TImageWindow* w = image->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    auto* list = new TPeakList;
    for (const TPeak& p : {TPeak(30, 32, 10.0f), TPeak(35, 32, 10.0f), TPeak(3, 3, 10.0f), TPeak(6, 3, 10.0f)})
        list->AddPeak(&p);
    w->AddDisplayObject(list);
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return d->result();
    });
    gFitLog.clear();
    SetLogHandler(&RecordFitLog);
    Trigger(w, "actionFit_Peaks_as_Pairs_of_Gaussians");
    SetLogHandler(nullptr);
    const QString log = gFitLog.join(QString());
    EXPECT_TRUE(log.contains(QStringLiteral("Fitted Pair #1 (chisq="))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("1 of 2 pairs of peaks were not fitted: they lie within 13 pixels of "
                                            "the image border, where the fit box would reach past it")))
        << log.toStdString();
}

// The fits' own reasons reach the user: a box of 3 pixels typed into the
// single fit's dialog is refused and the peaks come back as they were; the
// pair fit of peaks too far apart to pair says none were found.
TEST_F(ImageWindowPeakCommands, FitCommandsTellTheFitsReasons)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    ASSERT_NE(w->PeakList(), nullptr);
    const int found = w->PeakList()->GetCount();
    ASSERT_GT(found, 1);
    const TFitSingleGaussianPeaksRecord savedSingle = FitSingleGaussianPeaksSettings();
    const TFitDoubleGaussianPeaksRecord savedDouble = FitDoubleGaussianPeaksSettings();
    struct Case {
        const char* action;
        const char* field;
        const char* typed;
        const char* alert;
    };
    const Case cases[] = {
        {"actionFit_Peaks_as_Single_Gaussians", "estimateNumPixelsAcross", "3", "Peak Size is too small"},
        {"actionFit_Peaks_as_Pairs_of_Gaussians", "maxSeparation", "1", "No double peaks were found"},
    };
    for (const Case& c : cases) {
        SetModalDialogHook([&c](QDialog* d) {
            if (auto* e = d->findChild<QLineEdit*>(QLatin1String(c.field)))
                e->setText(QLatin1String(c.typed));
            d->accept();
            return d->result();
        });
        testsupport::AlertRecorder alerts;
        Trigger(w, c.action);
        EXPECT_EQ(alerts.Alerts(), QStringList{QLatin1String(c.alert)}) << c.action;
        ASSERT_NE(w->PeakList(), nullptr);
        EXPECT_EQ(w->PeakList()->GetCount(), found) << c.action;
    }
    SetModalDialogHook({});
    FitSingleGaussianPeaksSettings() = savedSingle;
    FitDoubleGaussianPeaksSettings() = savedDouble;
}

// With "Output the fits to a file" the single fit asks for a file and writes
// one line per fitted peak at the Gaussians' centres.
TEST_F(ImageWindowPeakCommands, SingleGaussianFitWritesItsFitsToAFile)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    const int found = w->PeakList()->GetCount();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fits.txt"));
    QString title, proposed;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
            title = fd->windowTitle();
            proposed = QFileInfo(fd->selectedFiles().value(0)).fileName();
            fd->selectFile(path);
            return int(QDialog::Accepted);
        }
        d->findChild<QRadioButton*>(QStringLiteral("outputToFile"))->setChecked(true);
        d->findChild<QLineEdit*>(QStringLiteral("estimateNumPixelsAcross"))->setText(QStringLiteral("9"));
        d->findChild<QLineEdit*>(QStringLiteral("minNumberOfPixelsInPeak"))->setText(QStringLiteral("40"));
        d->accept();
        return d->result();
    });
    Trigger(w, "actionFit_Peaks_as_Single_Gaussians");
    FitSingleGaussianPeaksSettings().output = noOutput; // the record lasts the whole run
    EXPECT_EQ(title, QStringLiteral("Save Fitted Peaks as"));
    EXPECT_EQ(proposed, QStringLiteral("Peaks.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), found + 1);
    EXPECT_EQ(lines[0], QStringLiteral("X\tY\tAmplitude\tSigma\tBaseline\tChi-Square"));
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 6) << i;
        double best = 1e9;
        for (const auto& c : fCentres)
            best = std::min(best, std::hypot(f[0].toDouble() - c.first, f[1].toDouble() - c.second));
        EXPECT_LT(best, 0.02) << i;
        EXPECT_NEAR(f[2].toDouble(), 100.0, 2.0) << "amplitude of the Gaussians";
        // The width column is w of exp(-r^2 / w^2): sqrt(2) times the standard deviation.
        EXPECT_NEAR(f[3].toDouble(), 1.5 * std::sqrt(2.0), 0.05) << "their width";
    }
}

TEST_F(ImageWindowPeakCommands, PeaksSavedAsTextLoadBackTheSame)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    std::vector<std::pair<double, double>> saved;
    for (int i = 0; i < w->PeakList()->GetCount(); ++i)
        saved.push_back({w->PeakList()->GetPeak(i)->x, w->PeakList()->GetPeak(i)->y});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("peaks.txt"));
    SetModalDialogHook([path](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
            fd->selectFile(path);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    Trigger(w, "actionTab_Delimited_Text_File");
    ASSERT_TRUE(QFile::exists(path));
    Trigger(w, "actionLoad_Peaks");
    TPeakList* loaded = w->PeakList();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetCount(), int(saved.size()));
    for (const auto& p : saved) {
        double best = 1e9;
        for (int i = 0; i < loaded->GetCount(); ++i)
            best = std::min(best, std::hypot(loaded->GetPeak(i)->x - p.first, loaded->GetPeak(i)->y - p.second));
        EXPECT_LT(best, 1e-3);
    }
    EXPECT_EQ(w->DisplayObjects()->FindOfType(TPeakList::kPeakListKind, 1), nullptr);
}

// A peak file that cannot be opened is told in a box titled "Unable to open
// file" with the system's reason; one holding a header and no peak is passed
// over without a word. The window's peaks stay as they were.
TEST_F(ImageWindowPeakCommands, PeakFilesThatGiveNoPeaksKeepTheList)
{
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    ASSERT_NE(w->PeakList(), nullptr);
    const int before = w->PeakList()->GetCount();
    QTemporaryDir dir;
    const QString headerOnly = dir.filePath(QStringLiteral("header.txt"));
    {
        QFile f(headerOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("X\tY\tIntensity\n");
    }
    testsupport::AlertRecorder alerts;
    static QStringList boxes;
    boxes.clear();
    SetInformationHandler([](const QString& title, const QString& text) { boxes << title << text; });
    for (const QString& path : {dir.filePath(QStringLiteral("missing.txt")), headerOnly}) {
        SetModalDialogHook([path](QDialog* d) {
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                fd->selectFile(path);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        Trigger(w, "actionLoad_Peaks");
    }
    SetInformationHandler(nullptr);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], QStringLiteral("Unable to open file"));
    EXPECT_FALSE(boxes[1].isEmpty());
    EXPECT_FALSE(boxes[1].contains(QStringLiteral("missing.txt"))) << "the system's reason alone";
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    ASSERT_NE(w->PeakList(), nullptr);
    EXPECT_EQ(w->PeakList()->GetCount(), before);
}

TEST_F(ImageWindowPeakCommands, PeaksSavedAsAStructureFileSpanTheWindowsImage)
{
    // The cell is the image's size and each peak's fractional position is
    // its pixel position over that size (y counted upwards).
    TImageWindow* w = OpenScene();
    AcceptPeakSearch();
    Trigger(w, "actionFind_Peaks");
    QTemporaryDir dir;
    // The dialog starts at untitled.at in the folder of simulation files.
    QSettings().setValue(QStringLiteral("simulation/opendirectory"), dir.path());
    const QString path = dir.filePath(QStringLiteral("peaks.at"));
    QString title, proposed;
    AnswerSaveDialog(path, &title, &proposed);
    Trigger(w, "actionMacQuorel_Structure_File");
    EXPECT_EQ(title, QStringLiteral("Save File As"));
    EXPECT_EQ(QFileInfo(proposed).absoluteFilePath(), QDir(dir.path()).absoluteFilePath(QStringLiteral("untitled.at")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 7);
    const QStringList cell = lines[2].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(cell.size(), 2);
    EXPECT_DOUBLE_EQ(cell[0].toDouble(), kSize * double(w->Image()->XScale()));
    EXPECT_DOUBLE_EQ(cell[1].toDouble(), kSize * double(w->Image()->YScale()));
    const QStringList atom = lines[7].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(atom.size(), 4);
    const TPeak* p = w->PeakList()->GetPeak(0); // the file starts at the list's head
    EXPECT_NEAR(atom[2].toDouble(), p->x / kSize, 1e-5);
    EXPECT_NEAR(atom[3].toDouble(), 1.0 - p->y / kSize, 1e-5);
}

TEST_F(ImageWindowPeakCommands, ItemsFollowTheObjectsTheyNeed)
{
    TImageWindow* w = OpenScene();
    const char* items[] = {"actionFind_Peaks", "actionAdd_Lattice", "actionLoad_Peaks", "actionEdit_Lattice",
                           "actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                           "actionAnalyze_Displacements_from_Lattice", "actionRemove_Peaks_Outside_Selection",
                           "actionFit_Peaks_as_Single_Gaussians", "actionTab_Delimited_Text_File"};
    auto reachable = [&] {
        QString bits;
        for (const char* a : items)
            bits += Reachable(w, a) ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    };
    EXPECT_EQ(reachable(), "1110000000") << "a bare image";
    w->AddDisplayObject(new TLattice(FPoint{kOx, kOy}, FPoint{kAx, kAy}, FPoint{kBx, kBy}));
    EXPECT_EQ(reachable(), "1111000000") << "a lattice";
    auto* list = new TPeakList;
    TPeak p(kOx, kOy, 100.0f);
    list->AddPeak(&p);
    w->AddDisplayObject(list);
    EXPECT_EQ(reachable(), "1111111011") << "a lattice and peaks";
    w->SetCurrentSelection(new TSelection(TDoubleRect{0, 0, 64, 64}));
    EXPECT_EQ(reachable(), "1111111111") << "and a selection";
}

TEST_F(ImageWindowPeakCommands, CodesWithoutTheirObjectsDoNothing)
{
    TImageWindow* w = OpenScene();
    SetModalDialogHook([](QDialog*) -> int {
        ADD_FAILURE() << "no dialog expected";
        return QDialog::Rejected;
    });
    for (int code : {'ELtc', 'FLtc', 'RmPL', 'KPLa', 'RPSe', 'KPSe', 'sPkA', 'sPkT', 'adsp', 'FPGa', 'FP2F'})
        EXPECT_TRUE(w->handleCommand(code));
    EXPECT_EQ(w->PeakList(), nullptr);
    EXPECT_EQ(w->Lattice(), nullptr);
}

// A large oblique lattice of Gaussians (about 14 000 peaks, 8 pixels apart)
// and a start whose vectors are 1 % too long: 60 lattice points from the
// origin that is more than half a spacing, so a fit over all peaks at once
// indexes the outer peaks to their neighbours. The fit grows from the peaks
// near the origin and must find the basis the image was made from; a start
// nothing like the lattice is reported as failed and the lattice stays.
TEST_F(ImageWindowPeakCommands, FitLatticeFromAStartOnePercentOffAndAFailedFit)
{
    constexpr int kBig = 960;
    constexpr double ax = 8.0, ay = 0.3, bx = -0.25, by = 8.2, ox = 421.4, oy = 479.6;
    std::vector<float> v(std::size_t(kBig) * kBig, 5.0f);
    int placed = 0;
    for (int i = -70; i <= 70; ++i)
        for (int j = -70; j <= 70; ++j) {
            const double cx = ox + i * ax + j * bx, cy = oy + i * ay + j * by;
            if (cx < 6 || cy < 6 || cx > kBig - 7 || cy > kBig - 7)
                continue;
            ++placed;
            for (int y = int(cy) - 5; y <= int(cy) + 5; ++y)
                for (int x = int(cx) - 5; x <= int(cx) + 5; ++x) {
                    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    v[std::size_t(y) * kBig + x] += float(100.0 * std::exp(-r2 / (2 * 1.3 * 1.3)));
                }
        }
    auto* image = new TImage(kBig, kBig, kPixelFloat32, v.data());
    image->SetName(QStringLiteral("large lattice"));
    image->Display();
    auto* w = image->GetWindowAs<TImageWindow>();
    AcceptPeakSearchAbove(50, 5);
    Trigger(w, "actionFind_Peaks");
    ASSERT_NE(w->PeakList(), nullptr);
    EXPECT_GT(w->PeakList()->GetCount(), placed * 99 / 100);
    Trigger(w, "actionAdd_Lattice");

    static QString sLargeFitLog;
    sLargeFitLog.clear();
    const TLogHandler installedLog = CurrentLogHandler();
    SetLogHandler([](const QString& text) { sLargeFitLog += text; });
    auto typeStart = [](const std::array<double, 6>& start) {
        SetModalDialogHook([start](QDialog* d) {
            auto* refine = dynamic_cast<TRefineLatticeDialog*>(d);
            if (!refine)
                return int(QDialog::Rejected);
            const char* names[] = {"ux", "uy", "vx", "vy", "ox", "oy"};
            for (int i = 0; i < 6; ++i)
                refine->findChild<QLineEdit*>(QLatin1String(names[i]))->setText(QString::number(start[i], 'g', 10));
            refine->accept(); // the offered tolerance, 0.1 of a spacing
            return refine->result();
        });
    };
    typeStart({1.01 * ax, 1.01 * ay, 1.01 * bx, 1.01 * by, ox + 0.3, oy - 0.2});
    testsupport::AlertRecorder alerts;
    Trigger(w, "actionFit_Lattice");
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(QLatin1Char('\n')).toStdString();
    const TLattice* l = w->Lattice();
    EXPECT_NEAR(l->u.x, ax, 1e-4 * ax);
    EXPECT_NEAR(l->u.y, ay, 1e-4 * ax);
    EXPECT_NEAR(l->v.x, bx, 1e-4 * by);
    EXPECT_NEAR(l->v.y, by, 1e-4 * by);
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("Lattice fit: RMS residual ([0-9.]+) pixels over (\\d+) of (\\d+) peaks"))
            .match(sLargeFitLog);
    ASSERT_TRUE(said.hasMatch()) << sLargeFitLog.toStdString();
    EXPECT_LT(said.captured(1).toDouble(), 0.1);
    EXPECT_EQ(said.captured(2).toInt(), w->PeakList()->GetCount()) << "every peak lies on the fitted lattice";

    // Vectors at 30 degrees and shorter than any of the lattice: neither the
    // lattice nor one of its supercells.
    sLargeFitLog.clear();
    const std::array<double, 6> wrong{5.0, 2.9, -2.9, 5.0, ox, oy};
    typeStart(wrong);
    Trigger(w, "actionFit_Lattice");
    SetLogHandler(installedLog);
    ASSERT_EQ(alerts.Alerts().size(), 1) << sLargeFitLog.toStdString() << " u " << l->u.x << ", " << l->u.y;
    // Either no pass finds enough peaks near its points, or the last one's
    // peaks lie there no more often than at random.
    EXPECT_TRUE(alerts.Alerts().front().startsWith(QStringLiteral("Too few peaks lie near lattice points"))
                || alerts.Alerts().front().startsWith(QStringLiteral("The lattice fit failed")))
        << alerts.Alerts().front().toStdString();
    EXPECT_FALSE(sLargeFitLog.contains(QStringLiteral("Lattice fit:"))) << "a failed fit is not logged as a fit";
    // The dialog reads its fields as floats.
    EXPECT_FLOAT_EQ(float(l->u.x), float(wrong[0]));
    EXPECT_FLOAT_EQ(float(l->u.y), float(wrong[1]));
    EXPECT_FLOAT_EQ(float(l->v.x), float(wrong[2]));
    EXPECT_FLOAT_EQ(float(l->origin.x), float(wrong[4])) << "the lattice stays where the user put it";
}

// Fit Peaks as Single Gaussians with the dialog's own settings on noisy
// peaks (signal-to-noise 20), the outer ones 4 pixels from the border: every
// peak whose box of 26 lies inside the image is fitted, the outer ring is
// not, and every centre lands within 0.2 pixel of the true one (a plain
// least-squares fit does so at this noise).
TEST_F(ImageWindowPeakCommands, SingleGaussianFitOfEveryPeakClearOfTheBorderUnderNoise)
{
    constexpr int kPerSide = 15;
    constexpr double kStep = 10.0, kMargin = 4.0, kWidth = 2.2;
    const int side = int(2 * kMargin + kStep * (kPerSide - 1)) + 1;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    std::normal_distribution<double> noise(0.0, 5.0);
    std::vector<std::pair<double, double>> truth;
    std::vector<double> v(std::size_t(side) * side, 20.0);
    for (int j = 0; j < kPerSide; ++j)
        for (int i = 0; i < kPerSide; ++i) {
            const double cx = kMargin + kStep * i + offset(rng), cy = kMargin + kStep * j + offset(rng);
            truth.push_back({cx, cy});
            for (int y = std::max(0, int(cy) - 9); y <= std::min(side - 1, int(cy) + 9); ++y)
                for (int x = std::max(0, int(cx) - 9); x <= std::min(side - 1, int(cx) + 9); ++x)
                    v[std::size_t(y) * side + x] +=
                        100.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (kWidth * kWidth));
        }
    std::vector<float> pixels(v.size());
    for (std::size_t k = 0; k < v.size(); ++k)
        pixels[k] = float(v[k] + noise(rng));
    auto* image = new TImage(side, side, kPixelFloat32, pixels.data());
    image->SetName(QStringLiteral("noisy peaks"));
    image->Display();
    auto* w = image->GetWindowAs<TImageWindow>();
    AcceptPeakSearchAbove(70, 6);
    Trigger(w, "actionFind_Peaks");
    ASSERT_NE(w->PeakList(), nullptr);
    ASSERT_EQ(w->PeakList()->GetCount(), int(truth.size()));
    // The box of 26 (half 13) lies inside for 13 < x < side - 13 at the found pixel.
    int clear = 0;
    for (int i = 0; i < w->PeakList()->GetCount(); ++i) {
        const long x = std::lround(w->PeakList()->GetPeak(i)->x), y = std::lround(w->PeakList()->GetPeak(i)->y);
        clear += 13 < x && x < side - 13 && 13 < y && y < side - 13 ? 1 : 0;
    }
    ASSERT_GE(clear, (kPerSide - 4) * (kPerSide - 4));

    SetModalDialogHook([](QDialog* d) {
        d->findChild<QRadioButton*>(QStringLiteral("noOutput"))->setChecked(true);
        // The first offer's box of 26 (another test may have left another).
        d->findChild<QLineEdit*>(QStringLiteral("estimateNumPixelsAcross"))->setText(QStringLiteral("26"));
        d->accept();
        return d->result();
    });
    const TLogHandler installedLog = CurrentLogHandler();
    SetLogHandler([](const QString&) {});
    Trigger(w, "actionFit_Peaks_as_Single_Gaussians");
    SetLogHandler(installedLog);
    TPeakList* list = w->PeakList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), clear) << "every peak clear of the border is fitted";
    std::vector<int> hits(truth.size(), 0);
    int border = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        std::size_t nearest = 0;
        double best = 1e9;
        for (std::size_t k = 0; k < truth.size(); ++k) {
            const double d = std::hypot(list->GetPeak(i)->x - truth[k].first, list->GetPeak(i)->y - truth[k].second);
            if (d < best) {
                best = d;
                nearest = k;
            }
        }
        ++hits[nearest];
        const auto& t = truth[nearest];
        border += (t.first < 9 || t.second < 9 || t.first > side - 10 || t.second > side - 10) ? 1 : 0;
        EXPECT_LT(best, 0.2) << "peak at " << truth[nearest].first << ", " << truth[nearest].second;
    }
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), std::ptrdiff_t(clear)) << "one fit per peak";
    EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](int n) { return n > 1; }), 0);
    EXPECT_EQ(border, 0) << "the outer ring of peaks is left out";
}

// A volume section searched twice: the first search finds the one blob of
// the volume and gives the volume its list; a second search whose value
// window lies above every voxel finds nothing, and the volume is left
// without peaks (a search replaces the former ones).
TEST_F(ImageWindowPeakCommands, AVolumeSearchThatFindsNothingLeavesTheVolumeWithoutPeaks)
{
    TImage3D* volume = GaussianBlobVolume(24, 20, 16, {{10, 9, 7}});
    volume->SetName(QStringLiteral("blob"));
    TSectionImage* section = volume->Display();
    ASSERT_NE(section, nullptr);
    auto* w = section->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    AnswerPeakSearchBetween("50", "200");
    Trigger(w, "actionFind_Peaks");
    TListArray<TPeak3D>* found = volume->GetPeakList();
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->GetCount(), 1);
    EXPECT_NEAR(found->GetItem(0)->x, 10.0, 0.3);
    EXPECT_NEAR(found->GetItem(0)->y, 9.0, 0.3);
    EXPECT_NEAR(found->GetItem(0)->z, 7.0, 0.3);

    AnswerPeakSearchBetween("500", "1000");
    Trigger(w, "actionFind_Peaks");
    EXPECT_EQ(volume->GetPeakList(), nullptr) << "nothing found: the former list is gone too";
}

// Find Peaks on a volume with two blobs at depths 3 and 8: with the peaks
// of the current depth only, each section shows the cross of its own blob
// in the window's picture, and paging with the arrow keys carries the
// crosses along.
TEST_F(ImageWindowPeakCommands, VolumePeaksAreDrawnOnTheirSectionsAndFollowTheArrowKeys)
{
    const TBlobCentre blobs[2] = {{6, 5, 3}, {17, 14, 8}};
    TImage3D* volume = GaussianBlobVolume(24, 20, 12, {blobs[0], blobs[1]});
    volume->SetName(QStringLiteral("two blobs"));
    TSectionImage* section = volume->Display();
    ASSERT_NE(section, nullptr);
    auto* w = section->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    w->show();
    AnswerPeakSearchBetween("50", "200");
    Trigger(w, "actionFind_Peaks");
    ASSERT_NE(volume->GetPeakList(), nullptr);
    ASSERT_EQ(volume->GetPeakList()->GetCount(), 2);
    ASSERT_TRUE(volume->ShowsPeaks());

    // Only the peaks at the current depth, chosen from the section's pop-up menu.
    bool picked = false;
    SetPopupMenuHook([&picked](QMenu* menu) -> QAction* {
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->text() == QStringLiteral("Show Peaks Only At Current Depth") && a->isEnabled()) {
                picked = true;
                a->trigger();
                return a;
            }
        return nullptr;
    });
    const QPoint middle(w->width() / 2, w->height() / 2);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, middle, w->mapToGlobal(middle));
    QApplication::sendEvent(w, &menuEvent);
    SetPopupMenuHook({});
    ASSERT_TRUE(picked);
    ASSERT_TRUE(volume->CurrentSectionPeaksOnly());

    // Whether the window, as it paints itself, has the peak colour at the blob's place.
    auto crossAt = [w](const TBlobCentre& b) {
        const QImage picture = w->grab().toImage();
        QPointF p(b.x, b.y);
        w->Image()->ObjectToScreen(p);
        const QPoint content = w->centralWidget() ? w->centralWidget()->geometry().topLeft() : QPoint();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint q = content + QPoint(int(std::lround(p.x())) + dx, int(std::lround(p.y())) + dy);
                if (!picture.rect().contains(q))
                    continue;
                const QColor c = picture.pixelColor(q);
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    };
    auto pageTo = [&](int z) {
        for (int i = 0; i < 12 && volume->CurrentSection() != z; ++i)
            QTest::keyClick(w, Qt::Key_Up);
        ASSERT_EQ(volume->CurrentSection(), z);
    };
    pageTo(blobs[0].z);
    EXPECT_TRUE(crossAt(blobs[0]));
    EXPECT_FALSE(crossAt(blobs[1]));
    pageTo(blobs[1].z);
    EXPECT_FALSE(crossAt(blobs[0]));
    EXPECT_TRUE(crossAt(blobs[1]));
    // On a section without a peak: no cross at all.
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_FALSE(crossAt(blobs[0]));
    EXPECT_FALSE(crossAt(blobs[1]));
}

// A volume's 3D peaks saved as text are first offered beside the volume's
// own file, and what is written reads back as the same peaks.
TEST_F(ImageWindowPeakCommands, VolumePeakTextIsOfferedBesideTheVolumesFileAndReadsBack)
{
    QTemporaryDir dir;
    auto* volume = new TImage3D(8, 6, 4, TArray3D::kReal);
    volume->SetName(QStringLiteral("stack"));
    volume->SetFilePath(dir.filePath(QStringLiteral("tomo.mrc")));
    auto* peaks = new TListArray<TPeak3D>;
    for (int i = 0; i < 2; ++i) {
        auto* p = new TPeak3D;
        p->x = 1.5 + i;
        p->y = 2.25;
        p->z = 3.0 - i;
        p->value = 7.0f + float(i);
        peaks->Append(p);
    }
    volume->SetPeakList(peaks);
    TSectionImage* section = volume->Display();
    ASSERT_NE(section, nullptr);
    auto* w = section->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    const QString path = dir.filePath(QStringLiteral("saved"));
    QString title, proposed;
    AnswerSaveDialog(path, &title, &proposed);
    Trigger(w, "actionTab_Delimited_Text_File");
    EXPECT_EQ(title, QStringLiteral("Save Peaks As"));
    EXPECT_EQ(QFileInfo(proposed).absoluteFilePath(),
              QDir(dir.path()).absoluteFilePath(QStringLiteral("tomo-Peaks3D.txt")));
    QFile file(path + QStringLiteral(".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("X\tY\tZ\tPeakValue"));
    EXPECT_EQ(lines[1], QStringLiteral("1.500000\t2.250000\t3.000000\t7.000000"));
    EXPECT_EQ(lines[2], QStringLiteral("2.500000\t2.250000\t2.000000\t8.000000"));
}

} // namespace image_window_peak_commands
