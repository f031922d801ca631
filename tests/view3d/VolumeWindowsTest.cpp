// The 3D views of a volume as a user reaches them: the section window's and
// the stack window's pop-up menus open the volume display and the iso-surface
// window, the Image Stack menu the threshold surface; where OpenGL is there
// the views draw the blob, where it is missing the windows say so.
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "core/ui/SmallWidgets.h"
#include "image/ImageSeams.h"
#include "imagewindow/TImageWindow.h"
#include "stack/StackSeams.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"
#include "view3d/IsoSurfaceViews.h"
#include "view3d/LeftDragRotation.h"
#include "view3d/TCreate3DSurfaceDialog.h"
#include "view3d/TColorPushButton.h"
#include "view3d/TImage3DSurfaceDisplayWindow.h"
#include "view3d/TImage3DVolumeDisplayWindow.h"
#include "view3d/TSurfaceWindow.h"
#include "view3d/ThresholdSurfaceWindows.h"
#include "view3d/VolumeWindows.h"
#include "view3d/TBigBangWindow.h"
#include "tomography/BigBangObject.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/TCrystalWindow.h"
#include "crystal/model/TCrystal.h"
#include "core/TListArray.h"

#include <QApplication>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScatter>
#include <QtDataVisualization/QValue3DAxis>
#include <QCheckBox>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace volume_windows_test {

// A Gaussian blob of height 1 and sigma n/8 in the middle of an n x n x nz volume.
TImage3D* BlobVolume(int n, int nz)
{
    auto* v = new TImage3D(n, n, nz, TArray3D::kReal);
    const double s = n / 8.0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double r2 = (x - n / 2.0) * (x - n / 2.0) + (y - n / 2.0) * (y - n / 2.0)
                                  + (z - nz / 2.0) * (z - nz / 2.0) * double(n * n) / (double(nz) * nz);
                *v->GetData()->At(x, y, z) = float(std::exp(-r2 / (2 * s * s)));
            }
    v->SetName(QStringLiteral("blob"));
    return v;
}

template <class T> std::vector<T*> TopLevels()
{
    std::vector<T*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w))
            out.push_back(t);
    return out;
}

// Pixels of the picture that differ from its corner (the background).
int DrawnPixels(const QImage& picture)
{
    if (picture.isNull())
        return 0;
    const QRgb background = picture.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixel(x, y) != background;
    return count;
}

bool HasNotice(QWidget* window)
{
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->text().contains(QLatin1String("needs OpenGL")))
            return true;
    return false;
}

class VolumeWindowsMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        fOldHooks = ImageWindowHooks();
        fOldHandlers = StackMenuHandlers();
        InstallImageWindows();
        InstallVolumeWindows();
    }
    void TearDown() override
    {
        SetPopupMenuHook({});
        SetModalDialogHook({});
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TImage3DVolumeDisplayWindow*>(w) || qobject_cast<TImage3DSurfaceDisplayWindow*>(w)
                || qobject_cast<T3DSurfaceWindow*>(w) || qobject_cast<TIsoSurfaceWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        SetStackMenuHandlers(fOldHandlers);
        SetImageWindowHooks(fOldHooks);
        SetSettingsFileForTests(QString());
    }

    static TImageWindow* Show(TImage3D* volume)
    {
        TSectionImage* section = volume->Display();
        auto* window = section ? section->GetWindowAs<TImageWindow>() : nullptr;
        if (window) {
            window->show();
            window->ResetView();
        }
        return window;
    }

    // A right click in the window; the item named is chosen when it is there
    // and enabled. False when it was not.
    static bool Choose(TImageWindow* w, const QString& item)
    {
        bool chosen = false;
        SetPopupMenuHook([&](QMenu* menu) -> QAction* {
            for (QAction* a : menu->findChildren<QAction*>())
                if (!a->menu() && a->text() == item && a->isEnabled()) {
                    chosen = true;
                    a->trigger();
                    return a;
                }
            return nullptr;
        });
        const QPoint p(w->width() / 2, w->height() / 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
        QApplication::sendEvent(w, &e);
        SetPopupMenuHook({});
        return chosen;
    }

    QTemporaryDir fDir;
    TImageWindowHooks fOldHooks;
    TStackMenuHandlers fOldHandlers;
};

TEST_F(VolumeWindowsMenus, SectionMenuOpensTheVolumeDisplayAndTheIsoSurface)
{
    TImageWindow* w = Show(BlobVolume(64, 64));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Choose(w, QStringLiteral("Show 3D Volume representation of Image")));
    const auto displays = TopLevels<TImage3DVolumeDisplayWindow>();
    ASSERT_EQ(displays.size(), 1u);
    TImage3DVolumeDisplayWindow* display = displays.front();
    // Its own copy of the volume and its range.
    ASSERT_TRUE(display->Volume());
    EXPECT_NE(display->Volume(), dynamic_cast<TSectionImage*>(w->Image())->GetVolume());
    EXPECT_EQ(display->Volume()->Nz(), 64);
    EXPECT_NEAR(display->Maximum(), 1.0, 0.05);
    EXPECT_GE(display->Minimum(), 0.0);
    if (!CanShowSurfaceGraph())
        EXPECT_TRUE(HasNotice(display));
    // The display limits' labels, fields and sliders, laid out, never cover each other.
    display->show();
    QApplication::processEvents();
    std::vector<QWidget*> limits;
    for (const char* name : {"label", "minValueLabel", "MinDisplayIntensityValue", "minIntensitySlider", "label_2",
                             "maxValueLabel", "MaxDisplayIntensityValue", "maxIntensitySlider", "rescaleColorTable"}) {
        auto* part = display->findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(part) << name;
        limits.push_back(part);
    }
    for (size_t i = 0; i < limits.size(); ++i) {
        const QRect a(limits[i]->mapTo(display, QPoint(0, 0)), limits[i]->size());
        EXPECT_GE(a.width(), limits[i]->minimumSizeHint().width()) << limits[i]->objectName().toStdString();
        for (size_t j = i + 1; j < limits.size(); ++j) {
            const QRect b(limits[j]->mapTo(display, QPoint(0, 0)), limits[j]->size());
            EXPECT_FALSE(a.intersects(b)) << limits[i]->objectName().toStdString() << " overlaps "
                                          << limits[j]->objectName().toStdString();
        }
    }
    // The brightness and contrast sliders carry their pictures at their left.
    for (const auto& [icon, slider, picture] :
         {std::tuple{"brightnessIcon", "brightnessSlider", ":/Images/brightness.png"},
          std::tuple{"contrastIcon", "contrastSlider", ":/Images/contrast.png"}}) {
        auto* mark = display->findChild<QLabel*>(QLatin1String(icon));
        auto* bar = display->findChild<QWidget*>(QLatin1String(slider));
        ASSERT_TRUE(mark && bar) << icon;
        ASSERT_FALSE(QImage(QLatin1String(picture)).isNull()) << picture;
        EXPECT_FALSE(mark->pixmap().isNull());
        EXPECT_LT(mark->mapTo(display, QPoint(0, 0)).x(), bar->mapTo(display, QPoint(0, 0)).x());
        EXPECT_GE(mark->mapTo(display, QPoint(0, 0)).y() + mark->height() / 2, bar->mapTo(display, QPoint(0, 0)).y());
    }
    if (Q3DScatter* graph = display->Graph()) {
        // Its tick labels face the viewer; it turns by a left drag and says so.
        for (QValue3DAxis* axis : {graph->axisX(), graph->axisY(), graph->axisZ()})
            EXPECT_FLOAT_EQ(axis->labelAutoRotation(), 90.0f);
        EXPECT_NE(qobject_cast<TLeftDragRotation*>(graph->activeInputHandler()), nullptr);
        auto* hint = display->findChild<QLabel*>(QStringLiteral("viewHint"));
        ASSERT_TRUE(hint);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_TRUE(hint->text().startsWith(QStringLiteral("Drag to turn")));
        // The view opens turned from the front: one voxel along the depth axis
        // spans a third of a voxel across or more on the screen (straight from
        // the front, none: its tick labels would fall on one spot), while x and
        // y keep nine tenths of theirs.
        {
            const Q3DCamera* camera = graph->scene()->activeCamera();
            const double h = qDegreesToRadians(double(camera->xRotation()));
            const double v = qDegreesToRadians(double(camera->yRotation()));
            const double depth = std::hypot(std::sin(h), std::cos(h) * std::sin(v));
            const double across = std::hypot(std::cos(h), std::sin(h) * std::sin(v));
            EXPECT_GT(depth, 0.33) << camera->xRotation() << ", " << camera->yRotation();
            EXPECT_GT(across, 0.9);
            EXPECT_GT(std::cos(v), 0.9);
        }
        if (QTest::qWaitForWindowExposed(graph)) {
            Q3DCamera* camera = graph->scene()->activeCamera();
            const float before = camera->xRotation();
            QTest::mousePress(graph, Qt::LeftButton, {}, QPoint(100, 100));
            QTest::mouseMove(graph, QPoint(160, 120));
            QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(160, 120));
            EXPECT_NE(camera->xRotation(), before);
        }
    }

    ASSERT_TRUE(Choose(w, QStringLiteral("Create Iso-Surface of Image Volume...")));
    const auto isos = TopLevels<TImage3DSurfaceDisplayWindow>();
    ASSERT_EQ(isos.size(), 1u);
    TImage3DSurfaceDisplayWindow* iso = isos.front();
    ASSERT_TRUE(iso->Volume());
    iso->show();
    QApplication::processEvents();
    for (const char* name : {"samplingLabel", "samplingInterval"}) {
        auto* part = iso->findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(part) << name;
        EXPECT_GE(part->width(), part->minimumSizeHint().width()) << name << " is cut short";
    }
    // A 64-voxel volume opens at step 1 (64 cells), not the 16 cells of step 4.
    EXPECT_EQ(iso->findChild<QLineEdit*>(QStringLiteral("samplingInterval"))->text(), QStringLiteral("1"));
    if (iso->View()) {
        EXPECT_EQ(iso->View()->SamplingStep(), 1);
        // The colour button starts at the surface's own gray.
        EXPECT_EQ(iso->findChild<TColorButton*>(QStringLiteral("color"))->swatchColor(), QColor(Qt::gray));
        EXPECT_EQ(iso->View()->SurfaceColor(), QColor(Qt::gray));
    }
    EXPECT_GT(iso->CurrentIsoValue(), iso->RangeMinimum());
    EXPECT_LT(iso->CurrentIsoValue(), iso->RangeMaximum());
    if (!CanShowSurfaceGraph()) {
        EXPECT_TRUE(HasNotice(iso));
        return;
    }
    // With OpenGL: a closed surface of the blob, drawn; turning it keeps it drawn.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(iso));
    TImage3DSurfaceWidget* view = iso->View();
    ASSERT_TRUE(view);
    iso->generateIsoSurface();
    EXPECT_GT(view->SurfaceTriangles(), 100) << view->LastError().toStdString();
    const int drawn = DrawnPixels(view->grabFramebuffer());
    EXPECT_GT(drawn, 100);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(view, QPoint(60, 50));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_TRUE(view->XAngle() != 0.0f || view->YAngle() != 0.0f);
    EXPECT_GT(DrawnPixels(view->grabFramebuffer()), 100);
}

// A volume of one value has no surface: Generate says why instead of
// drawing nothing.
QStringList gVolumeWindowAlerts;

TEST_F(VolumeWindowsMenus, IsoSurfaceOfAConstantVolumeSaysWhyThereIsNone)
{
    auto* flat = new TImage3D(32, 32, 32, TArray3D::kReal);
    *flat->GetData() = 3.0f;
    flat->SetName(QStringLiteral("flat"));
    TImageWindow* w = Show(flat);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Choose(w, QStringLiteral("Create Iso-Surface of Image Volume...")));
    const auto isos = TopLevels<TImage3DSurfaceDisplayWindow>();
    ASSERT_EQ(isos.size(), 1u);
    auto* generate = isos.front()->findChild<QPushButton*>(QStringLiteral("generateIsoSurface"));
    ASSERT_TRUE(generate);
    ASSERT_TRUE(generate->isEnabled());
    gVolumeWindowAlerts.clear();
    const TAlertHandler before = CurrentAlertHandler();
    SetAlertHandler([](const QString& text) { gVolumeWindowAlerts << text; });
    generate->click();
    SetAlertHandler(before);
    ASSERT_EQ(gVolumeWindowAlerts.size(), 1);
    EXPECT_TRUE(gVolumeWindowAlerts.front().contains(QLatin1String("has the value 3 everywhere")))
        << gVolumeWindowAlerts.front().toStdString();
    ASSERT_TRUE(isos.front()->View());
    EXPECT_EQ(isos.front()->View()->LastError(), gVolumeWindowAlerts.front());
}

TEST_F(VolumeWindowsMenus, StackMenuOpensTheViewsOfItsImages)
{
    auto* stack = new TImageStack();
    stack->SetName(QStringLiteral("slices"));
    const std::unique_ptr<TImage3D> blob(BlobVolume(32, 16));
    for (int z = 0; z < 16; ++z)
        stack->Add(new TStackImage(stack, 32, 32, blob->GetData()->At(0, 0, z), kPixelFloat32));
    stack->SetCurrentImage(0);
    stack->Display();
    auto* w = stack->GetWindow() ? dynamic_cast<TImageWindow*>(stack->GetWindow()->HostWidget()) : nullptr;
    ASSERT_NE(w, nullptr);
    w->show();
    ASSERT_TRUE(Choose(w, QStringLiteral("Show 3D Volume representation of Image")));
    ASSERT_EQ(TopLevels<TImage3DVolumeDisplayWindow>().size(), 1u);
    const TImage3D* copy = TopLevels<TImage3DVolumeDisplayWindow>().front()->Volume();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Nz(), 16);
    // Section z of the copy is image z of the stack.
    EXPECT_FLOAT_EQ(*copy->GetData()->At(16, 16, 8), *blob->GetData()->At(16, 16, 8));
    EXPECT_FLOAT_EQ(*copy->GetData()->At(3, 5, 2), *blob->GetData()->At(3, 5, 2));
    ASSERT_TRUE(Choose(w, QStringLiteral("Create Iso-Surface of Image Volume...")));
    EXPECT_EQ(TopLevels<TImage3DSurfaceDisplayWindow>().size(), 1u);

    // The Image Stack menu's threshold surface, on its rule: it asks for the
    // surface's colour ("Create 3D Surface", its colour button), then for the
    // threshold percentage and the sampling step. Cancelling the colour makes
    // no surface.
    QStringList asked;
    const QColor chosen(40, 160, 90);
    bool cancel = true;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* create = qobject_cast<TCreate3DSurfaceDialog*>(d)) {
            asked << create->windowTitle();
            if (cancel) {
                create->reject();
                return int(QDialog::Rejected);
            }
            // Colour by direction until a colour is chosen with the button.
            auto* byDirection = create->findChild<QCheckBox*>(QStringLiteral("colorByDirection"));
            EXPECT_TRUE(byDirection && byDirection->isChecked());
            EXPECT_FALSE(create->SurfaceColor().isValid());
            create->ColorButton()->click();
            EXPECT_FALSE(byDirection && byDirection->isChecked());
            create->accept();
            return create->result();
        }
        if (auto* colours = qobject_cast<QColorDialog*>(d)) {
            colours->setCurrentColor(chosen);
            colours->accept();
            return colours->result();
        }
        auto* input = qobject_cast<QInputDialog*>(d);
        if (!input)
            return int(QDialog::Rejected);
        asked << input->labelText();
        input->setIntValue(asked.size() == 2 ? 25 : 2);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionThreshold_Surface"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Create 3D Surface")});
    EXPECT_TRUE(TopLevels<T3DSurfaceWindow>().empty());
    asked.clear();
    cancel = false;
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionThreshold_Surface"));
    SetModalDialogHook({});
    EXPECT_EQ(asked, QStringList({QStringLiteral("Create 3D Surface"), QStringLiteral("Enter Thresholding Percentage:"),
                                  QStringLiteral("Enter Sampling Step:")}));
    const auto surfaces = TopLevels<T3DSurfaceWindow>();
    ASSERT_EQ(surfaces.size(), 1u);
    ASSERT_TRUE(surfaces.front()->View());
    // The chosen colour shades the surface.
    EXPECT_TRUE(surfaces.front()->View()->Shaded());
    EXPECT_EQ(surfaces.front()->View()->SolidColor(), chosen);
    ASSERT_TRUE(surfaces.front()->Volume());
    EXPECT_EQ(surfaces.front()->Volume()->Nz(), 16);
    ASSERT_TRUE(surfaces.front()->View());
    float lo = 1e30f, hi = -1e30f;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                lo = std::min(lo, *blob->GetData()->At(x, y, z));
                hi = std::max(hi, *blob->GetData()->At(x, y, z));
            }
    EXPECT_NEAR(surfaces.front()->View()->IsoValue(), lo + 0.25f * (hi - lo), 1e-5f);
    EXPECT_EQ(surfaces.front()->View()->CellsPerAxis(), 16); // 32 voxels, step 2
    if (!CanShowSurfaceGraph()) {
        EXPECT_TRUE(HasNotice(surfaces.front()));
        return;
    }
    // With OpenGL the surface is drawn in shades of the chosen green: green
    // is the strongest channel of nearly every drawn pixel (coloured by
    // direction, a third of them at most).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(surfaces.front()->View()));
    const QImage picture = surfaces.front()->View()->grabFramebuffer();
    const QRgb background = picture.pixel(0, 0);
    int drawn = 0, green = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (p == background)
                continue;
            ++drawn;
            green += qGreen(p) > qRed(p) && qGreen(p) > qBlue(p);
        }
    ASSERT_GT(drawn, 100);
    EXPECT_GT(green, 0.9 * drawn);
}

} // namespace volume_windows_test

// The column view's Display Crystal opens the reconstructed atoms in a crystal
// window titled by what it is, without the crystal-object prefix.
TEST(BigBangColumnView, DisplayCrystalOpensAWindowTitledReconstructedStructure)
{
    InstallCrystalWindowSeams();
    TListArray<TPeak3D> maxima;
    maxima.AppendNode(new TPeak3D{1.0, 2.0, 2.0, 1.0});
    TBigBangObject object(maxima, 4.0f, 4.0f, 8.0f);
    TBigBangGLWidget view(nullptr, &object, nullptr);
    view.DisplayCrystal();
    std::vector<TCrystalWindow*> opened;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = dynamic_cast<TCrystalWindow*>(w))
            opened.push_back(c);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->windowTitle(), QStringLiteral("Reconstructed Structure"));
    ASSERT_TRUE(opened[0]->Crystal());
    EXPECT_EQ(opened[0]->Crystal()->basisAtomCount, 1);
    delete opened[0];
}

// The column view's window is the owner window of the object it shows.
TEST(BigBangColumnView, WindowOwnsItsObject)
{
    TListArray<TPeak3D> maxima;
    maxima.AppendNode(new TPeak3D{1.0, 2.0, 2.0, 1.0});
    auto* object = new TBigBangObject(maxima, 4.0f, 4.0f, 8.0f);
    TBigBangWindow window(object);
    EXPECT_EQ(window.Object(), object);
    EXPECT_EQ(object->GetWindow(), static_cast<TObjectHost*>(&window));
}
