// Back Propagation Tomography as a user runs it: the image window's command
// on a complex exit wave opens the window, "Back Propagate Wave" fills the
// volume and "Find Maxima" finds the 3D peak of a single column at the
// column's depth; a real image does not offer the command.
#include "app/services/RecentFiles.h"
#include "core/platform/ModifierKeys.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "reconstruction/aberration/WaveFocus.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "support/BlobVolumes.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"
#include "tomography/BackPropagation.h"
#include "tomography/ui/TBackPropagateTomographyWidget.h"
#include "tomography/ui/TBackPropagateTomographyWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace backpropagation_window_test {

// The exit wave of one column (amplitude 1.5 at its centre, 0.4 A wide) at
// depth D below the exit face, 128 x 128 at 0.2 A.
TImage* ColumnExitWave(double depth, int n = 128)
{
    const double sampling = 0.2;
    auto* wave = new TImage(n, n, kPixelComplex32);
    wave->SetCalibrationUnit(kUnitAngstrom);
    wave->SetScale(float(sampling), float(sampling));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r2 = ((x - n / 2) * (x - n / 2) + (y - n / 2) * (y - n / 2)) * sampling * sampling;
            float* p = wave->GetArray()->At(x, y);
            p[0] = float(1.0 + 0.5 * std::exp(-r2 / (2 * 0.4 * 0.4)));
            p[1] = 0.0f;
        }
    wave->SyncWithArray();
    TWaveOptics optics;
    optics.samplingX = optics.samplingY = float(sampling);
    QString message;
    EXPECT_TRUE(ShiftWaveFocus(*wave, float(depth), optics, &message)) << message.toStdString();
    wave->SetName(QStringLiteral("column wave"));
    return wave;
}

class BackPropagationWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        InstallImageWindows();
        InstallTomographyWindows();
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TBackPropagateTomographyWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        SetSettingsFileForTests(QString());
    }
    static TImageWindow* Show(TImage* image)
    {
        image->Display();
        auto* w = image->GetWindow() ? dynamic_cast<TImageWindow*>(image->GetWindow()->HostWidget()) : nullptr;
        if (w)
            w->show();
        return w;
    }
    static TBackPropagateTomographyWindow* Opened()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TBackPropagateTomographyWindow*>(w))
                return t;
        return nullptr;
    }
    static bool Click(QWidget* window, const char* name)
    {
        auto* b = window->findChild<QPushButton*>(QLatin1String(name));
        if (!b || !b->isEnabled())
            return false;
        b->click();
        return true;
    }
    // The wave's window opens the tomography window, which propagates and finds maxima.
    static TBackPropagateTomographyWindow* PropagatedAndSearched(TImage* wave)
    {
        TImageWindow* w = Show(wave);
        if (!w || !testsupport::TriggerReachableItem(w, "actionBack_Propagation_Tomography"))
            return nullptr;
        TBackPropagateTomographyWindow* t = Opened();
        return t && Click(t, "propagatePhase") && Click(t, "findPeaks") ? t : nullptr;
    }
    // A blob volume shown in its window, which opens the tomography window on it
    // from its menu; the two peak-limit fields of that window.
    static void OpenOnABlobVolume(TBackPropagateTomographyWindow** t, QLineEdit** lowest, QLineEdit** highest)
    {
        TImage3D* volume = GaussianBlobVolume(24, 20, 8, {{10, 9, 4}});
        volume->SetName(QStringLiteral("blob"));
        TSectionImage* section = volume->Display();
        ASSERT_NE(section, nullptr);
        auto* w = section->GetWindowAs<TImageWindow>();
        ASSERT_NE(w, nullptr);
        w->show();
        ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionBack_Propagation_Tomography"));
        *t = Opened();
        ASSERT_NE(*t, nullptr);
        (*t)->show();
        *lowest = (*t)->findChild<QLineEdit*>(QStringLiteral("minPeakValue"));
        *highest = (*t)->findChild<QLineEdit*>(QStringLiteral("maxPeakValue"));
        ASSERT_TRUE(*lowest && *highest);
    }
    QTemporaryDir fDir;
};

TEST_F(BackPropagationWindowTest, AColumnsWaveFocusesAtItsDepthAndItsPeakIsFound)
{
    testsupport::AlertRecorder alerts;
    TImageWindow* w = Show(ColumnExitWave(12.0));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionBack_Propagation_Tomography"));
    TBackPropagateTomographyWindow* t = Opened();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(Click(t, "propagatePhase"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    const TImage3D* volume = t->Model()->Volume();
    ASSERT_TRUE(volume);
    ASSERT_GT(volume->Nz(), 13);
    // Planes 1 A apart from 0: the modulus at the column peaks in plane 12.
    int best = -1;
    double top = 0;
    for (int z = 0; z < volume->Nz(); ++z) {
        const float* p = volume->GetData()->At(64, 64, z);
        const double m = std::abs(std::complex<double>(p[0], p[1]));
        if (m > top) {
            top = m;
            best = z;
        }
    }
    EXPECT_EQ(best, 12);

    ASSERT_TRUE(Click(t, "findPeaks"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    const TListArray<TPeak3D>* peaks = t->Model()->Volume()->GetPeakList();
    ASSERT_TRUE(peaks);
    ASSERT_GT(peaks->GetCount(), 0);
    const TPeak3D* highest = nullptr;
    peaks->ForEach([&](const TPeak3D* p) {
        if (!highest || p->value > highest->value)
            highest = p;
    });
    EXPECT_NEAR(highest->x, 64, 1.0);
    EXPECT_NEAR(highest->y, 64, 1.0);
    EXPECT_NEAR(highest->z, 12, 1.0);

}

TEST_F(BackPropagationWindowTest, AClickOnAPeaksCrossSelectsIt)
{
    // A small wave, so that the fitted view shows each voxel many screen pixels wide.
    TBackPropagateTomographyWindow* t = PropagatedAndSearched(ColumnExitWave(4.0, 24));
    ASSERT_NE(t, nullptr);
    const TListArray<TPeak3D>* peaks = t->Model()->Volume()->GetPeakList();
    ASSERT_TRUE(peaks && peaks->GetCount() > 0);
    const TPeak3D* highest = nullptr;
    peaks->ForEach([&](const TPeak3D* p) {
        if (!highest || p->value > highest->value)
            highest = p;
    });
    // A click on the drawn cross selects its peak, also for a peak between
    // voxels seen at a zoom where the fraction spans several screen pixels.
    TPeak3D* peak = const_cast<TPeak3D*>(highest);
    ASSERT_TRUE(peak);
    peak->x = float(std::round(peak->x) + 0.45);
    peak->y = float(std::round(peak->y) + 0.45);
    TBackPropagateTomographyWidget* view = t->View();
    ASSERT_TRUE(view);
    t->show();
    view->resize(480, 480);
    QApplication::processEvents();
    ASSERT_GT(view->ImageRect().width(), 24 * 14) << "voxels of 14 screen pixels or more";
    const QImage picture = view->grab().toImage();
    const TRGBAColor& c = t->Model()->Volume()->PeakColor();
    const QRgb red = QColor::fromRgbF(c.red, c.green, c.blue).rgb();
    // The cross's pixels near the peak's voxel (other peaks' crosses lie further away).
    const QRect area = view->ImageRect();
    const double voxel = double(area.width()) / 24.0 * picture.devicePixelRatio();
    const double ex = (area.left() + (std::round(peak->x) + 0.5) * voxel / picture.devicePixelRatio()) * picture.devicePixelRatio();
    const double ey = (area.top() + (std::round(peak->y) + 0.5) * voxel / picture.devicePixelRatio()) * picture.devicePixelRatio();
    double sx = 0, sy = 0;
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xffffff) == (red & 0xffffff) && std::fabs(x - ex) < 1.5 * voxel &&
                std::fabs(y - ey) < 1.5 * voxel) {
                sx += x;
                sy += y;
                ++count;
            }
    ASSERT_GT(count, 0) << "the cross is drawn";
    const QPoint cross(int(std::lround(sx / count / picture.devicePixelRatio())),
                       int(std::lround(sy / count / picture.devicePixelRatio())));
    TPeak3D* chosen = nullptr;
    QObject::connect(view, &TBackPropagateTomographyWidget::selectedPeak, [&](TPeak3D* p) { chosen = p; });
    QTest::mouseClick(view, Qt::LeftButton, {}, cross);
    EXPECT_EQ(chosen, peak);
    EXPECT_TRUE(peak->selected);
    // The hint names the key that deletes as this platform's keyboard labels
    // it (never a Mac key elsewhere), and that key deletes.
    bool hinted = false;
    for (const QLabel* l : t->findChildren<QLabel*>())
        hinted |= l->text() == QStringLiteral("Click Selects Nearest Peak (%1 Click Deletes)").arg(AltKeyName());
    EXPECT_TRUE(hinted);
#if !defined(Q_OS_MACOS)
    EXPECT_EQ(AltKeyName(), QStringLiteral("Alt"));
#endif
    const int peakCount = peaks->GetCount();
    QTest::mouseClick(view, Qt::LeftButton, Qt::AltModifier, cross);
    EXPECT_EQ(peaks->GetCount(), peakCount - 1);
}

// The 3D motif of "Threshold" averages only the peaks inside the view's
// selection: with one peak on the column inside it and one on empty space
// outside, the motif is the column's own box and the column correlates fully.
TEST_F(BackPropagationWindowTest, TheMotifAveragesOnlyThePeaksInsideTheSelection)
{
    TBackPropagateTomographyWindow* t = PropagatedAndSearched(ColumnExitWave(4.0, 64));
    ASSERT_NE(t, nullptr);
    TImage3D* volume = t->Model()->Volume();
    ASSERT_TRUE(volume && volume->GetPeakList());
    // The peaks the user kept: one on the column at its depth, one far off it.
    auto* peaks = new TListArray<TPeak3D>();
    for (const int xy : {32, 10}) {
        auto* p = new TPeak3D;
        p->x = p->y = xy;
        p->z = 4;
        peaks->AppendNode(p);
    }
    volume->SetPeakList(peaks);
    TIntRect around{27, 27, 37, 37};
    t->View()->SetSelectionRect(around);
    auto* box = t->findChild<QCheckBox*>(QStringLiteral("crossCorrelationThreshold3D"));
    ASSERT_TRUE(box && box->isEnabled());
    box->setChecked(true);
    ASSERT_TRUE(Click(t, "crossCorrelationThreshold"));

    // 0.2 A pixels and 1 A planes: a 5 x 5 x 1 motif centred on the peak.
    const TImage3D* motif = t->Model()->PeakMotif();
    ASSERT_TRUE(motif);
    ASSERT_EQ(motif->Nx(), 5);
    ASSERT_EQ(motif->Nz(), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 2; ++k)
                EXPECT_FLOAT_EQ(motif->GetData()->At(x, y, 0)[k], volume->GetData()->At(30 + x, 30 + y, 4)[k]);
    const TListArray<TPeak3D>* kept = volume->GetPeakList();
    ASSERT_TRUE(kept);
    bool columnKept = false;
    kept->ForEach([&](const TPeak3D* p) { columnKept |= p->x == 32 && p->y == 32; });
    EXPECT_TRUE(columnKept);
}

// A search between limits no voxel reaches says so, and the peak controls are
// offered all the same (the old crosses go with the redraw).
TEST_F(BackPropagationWindowTest, ASearchThatFindsNothingSaysSoAndStillOffersThePeakControls)
{
    TBackPropagateTomographyWindow* t = nullptr;
    QLineEdit *lowest = nullptr, *highest = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOnABlobVolume(&t, &lowest, &highest));
    lowest->selectAll();
    QTest::keyClicks(lowest, QStringLiteral("500"));
    highest->selectAll();
    QTest::keyClicks(highest, QStringLiteral("600"));
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(Click(t, "findPeaks"));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().first(), QStringLiteral("no maxima found between 500.0000 and 600.0000"));
    EXPECT_FALSE(t->Model()->Volume()->GetPeakList());
    for (const char* name : {"showPeaks", "showPeaksAtCurrentDepth"}) {
        auto* box = t->findChild<QCheckBox*>(QLatin1String(name));
        ASSERT_TRUE(box) << name;
        EXPECT_TRUE(box->isEnabled()) << name;
    }
    auto* model = t->findChild<QPushButton*>(QStringLiteral("createModel"));
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->isEnabled());
}

// A window opened on a volume keeps the peak limits the user typed: Find
// Maxima, a palette and paging the sections with the arrow keys leave them.
TEST_F(BackPropagationWindowTest, AVolumesWindowKeepsTheTypedPeakLimits)
{
    TBackPropagateTomographyWindow* t = nullptr;
    QLineEdit *lowest = nullptr, *highest = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOnABlobVolume(&t, &lowest, &highest));
    lowest->selectAll();
    QTest::keyClicks(lowest, QStringLiteral("50"));
    highest->selectAll();
    QTest::keyClicks(highest, QStringLiteral("150"));
    auto kept = [&] { return lowest->text() == QStringLiteral("50") && highest->text() == QStringLiteral("150"); };

    ASSERT_TRUE(Click(t, "findPeaks"));
    const TListArray<TPeak3D>* peaks = t->Model()->Volume()->GetPeakList();
    ASSERT_TRUE(peaks);
    ASSERT_EQ(peaks->GetCount(), 1) << "only the blob lies between the typed limits";
    EXPECT_TRUE(kept()) << lowest->text().toStdString() << " " << highest->text().toStdString();
    auto* rainbow = t->findChild<QRadioButton*>(QStringLiteral("rainbowImagePalette"));
    ASSERT_TRUE(rainbow && rainbow->isEnabled());
    rainbow->click();
    EXPECT_TRUE(kept()) << lowest->text().toStdString() << " " << highest->text().toStdString();
    const int before = t->Model()->Volume()->CurrentSection();
    QTest::keyClick(t->View(), Qt::Key_Up);
    ASSERT_NE(t->Model()->Volume()->CurrentSection(), before) << "the arrow key paged";
    EXPECT_TRUE(kept()) << lowest->text().toStdString() << " " << highest->text().toStdString();
}

// One pixel that is not a number would make the whole volume of them: "Back
// Propagate Wave" says where it is and propagates nothing.
TEST_F(BackPropagationWindowTest, AWaveWithAValueThatIsNotANumberIsRefused)
{
    testsupport::AlertRecorder alerts;
    TImage* wave = ColumnExitWave(12.0, 64);
    wave->GetArray()->At(9, 4)[1] = std::nanf("");
    wave->SyncWithArray();
    TImageWindow* w = Show(wave);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionBack_Propagation_Tomography"));
    TBackPropagateTomographyWindow* t = Opened();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(Click(t, "propagatePhase"));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0],
              QStringLiteral("The image holds values that are not finite numbers (the first at x = 9, y = 4)"));
    EXPECT_EQ(t->Model()->Volume(), nullptr);
}

TEST_F(BackPropagationWindowTest, RealImagesDoNotOfferTheCommand)
{
    auto* image = new TImage(16, 16, kPixelFloat32);
    TImageWindow* w = Show(image);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(testsupport::ItemReachable(w, "actionBack_Propagation_Tomography"));
    EXPECT_EQ(Opened(), nullptr);
}

} // namespace backpropagation_window_test
