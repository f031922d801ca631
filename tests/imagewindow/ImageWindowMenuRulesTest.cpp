// Menu rules of the image window that a user meets first: Save and Save As
// from the File menu and their shortcuts, shortcuts that work before any menu
// was opened, one command per shortcut, and the spatial filters reached
// through their items on an image that is not flat.
#include "app/QuorelApplication.h"
#include "app/floating/ToolWindow.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "app/services/RecentFiles.h"
#include "core/ui/DialogRunner.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/AberrationWindowOpener.h"
#include "imagewindow/AnalysisWindowOpeners.h"
#include "imagewindow/ImageFocusCommand.h"
#include "imagewindow/MaxEntCommandSeam.h"
#include "overlays/selections/TSelection.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMap>
#include <QSettings>
#include <QHash>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>

namespace {

class ImageWindowMenuRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallImageWindows();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
    }
    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }

    // A smooth, non-constant pattern: every 3 x 3 kernel changes it.
    static float Value(int x, int y) { return float(std::sin(0.41 * x) * std::cos(0.23 * y) + 0.02 * x * y); }
    static TImageWindow* OpenPattern(int w, int h)
    {
        auto* image = new TImage(w, h, kPixelFloat32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, Value(x, y));
        image->SetName(QStringLiteral("pattern"));
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }
    static QAction* Reachable(TImageWindow* w, const char* action)
    {
        for (const testsupport::TMenuItem& i : testsupport::MenuItems(w))
            if (i.action == QLatin1String(action))
                return i.reachable ? w->FindAction(action) : nullptr;
        return nullptr;
    }
    // A key press as the user makes it: to the active window.
    static void Press(TImageWindow* w, Qt::Key key, Qt::KeyboardModifiers mods)
    {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, key, mods);
        QCoreApplication::processEvents();
    }
    QTemporaryDir fDir;
};

TEST_F(ImageWindowMenuRules, SaveAndSaveAsWorkFromTheFileMenuAndTheirShortcuts)
{
    OpenImageFromPath(testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"));
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    // Read from a file and unchanged: Save As only.
    EXPECT_EQ(Reachable(w, "actionSave"), nullptr);
    QAction* saveAs = Reachable(w, "actionSave_As");
    ASSERT_NE(saveAs, nullptr);
    EXPECT_EQ(saveAs->text(), QString("Save Image As..."));
    int dialogs = 0;
    SetModalDialogHook([&](QDialog* d) {
        ++dialogs;
        if (auto* fd = dynamic_cast<QFileDialog*>(d))
            fd->selectFile(fDir.filePath("copy.tif"));
        return int(QDialog::Accepted);
    });
    Press(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(QFile::exists(fDir.filePath("copy.tif")));
    EXPECT_TRUE(w->windowTitle().endsWith(" : copy")) << w->windowTitle().toStdString();

    // A change enables Save at once (no menu opened), titled with the name.
    w->Image()->SetPixel(3, 3, 1234.0f);
    w->ImageChanged(true);
    QAction* save = Reachable(w, "actionSave");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QString("Save Image \"copy\""));
    QFile::remove(fDir.filePath("copy.tif"));
    dialogs = 0;
    save->trigger();
    EXPECT_EQ(dialogs, 0); // its own file: no question
    EXPECT_TRUE(QFile::exists(fDir.filePath("copy.tif")));
    EXPECT_FALSE(w->IsModified());
    EXPECT_EQ(Reachable(w, "actionSave"), nullptr);
}

// Save As shows the files of the chosen format in the folder it opens on,
// so a user can pick one to replace or see which names are taken.
TEST_F(ImageWindowMenuRules, SaveAsListsTheFilesOfTheChosenFormat)
{
    OpenImageFromPath(testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"));
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    for (const char* name : {"kept.tif", "older.tiff", "volume.mrc", "notes.txt"}) {
        QFile f(fDir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        std::unique_ptr<QSettings> settings(NewSettings());
        settings->setValue("images/opendirectory", fDir.path());
    }
    QAction* saveAs = Reachable(w, "actionSave_As");
    ASSERT_NE(saveAs, nullptr);
    QMap<QString, QStringList> listed;
    SetModalDialogHook([&](QDialog* d) {
        auto* fd = dynamic_cast<QFileDialog*>(d);
        auto* model = fd ? fd->findChild<QFileSystemModel*>("qt_filesystem_model") : nullptr;
        if (!model)
            return int(QDialog::Rejected);
        auto files = [&] {
            QStringList names;
            const QModelIndex root = model->index(fDir.path());
            for (int r = 0; r < model->rowCount(root); ++r)
                names << model->fileName(model->index(r, 0, root));
            names.sort();
            return names;
        };
        // The model reads the folder on a thread of its own, then filters it
        // on the next turn of the event loop.
        bool loaded = false;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, fd, [&](const QString& folder) {
            loaded = loaded || QFileInfo(folder) == QFileInfo(fDir.path());
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 10000));
        for (const QString& filter : fd->nameFilters()) {
            fd->selectNameFilter(filter);
            QCoreApplication::processEvents();
            listed[filter.left(filter.indexOf(" ("))] = files();
        }
        return int(QDialog::Rejected);
    });
    saveAs->trigger();
    EXPECT_EQ(listed.value("Floating Point TIFF"), QStringList({"kept.tif", "older.tiff"}));
    EXPECT_EQ(listed.value("16 Bit GrayScale TIFF"), QStringList({"kept.tif", "older.tiff"}));
    EXPECT_EQ(listed.value("MRC File"), QStringList({"volume.mrc"}));
    EXPECT_EQ(listed.value("ASCII"), QStringList({"notes.txt"}));
    EXPECT_EQ(listed.size(), 8);
}

TEST_F(ImageWindowMenuRules, ATransformWithoutAFileIsSavedThroughSaveAs)
{
    TImageWindow* source = OpenPattern(32, 32);
    ASSERT_NE(source, nullptr);
    Press(source, Qt::Key_F, Qt::ControlModifier);
    TImageWindow* t = Newest();
    ASSERT_NE(t, source);
    ASSERT_TRUE(t->Image()->IsComplex());
    QAction* item = t->IsModified() ? Reachable(t, "actionSave") : Reachable(t, "actionSave_As");
    ASSERT_NE(item, nullptr);
    if (t->IsModified())
        EXPECT_TRUE(item->text().endsWith("\"...")) << item->text().toStdString();
    SetModalDialogHook([&](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
            fd->selectNameFilter("MRC File (*.mrc)");
            fd->selectFile(fDir.filePath("ft.mrc"));
        }
        return int(QDialog::Accepted);
    });
    item->trigger();
    EXPECT_TRUE(QFile::exists(fDir.filePath("ft.mrc")));
    EXPECT_FALSE(t->IsModified());
}

// A Fourier transform and a power spectrum in 1/A saved as floating-point
// TIFF (resolution unit 5) read back as what they were: the transform in its
// FFT order, whose inverse gives the original image again, and the spectrum
// as the transform of a real image too, its values brought into that order.
TEST_F(ImageWindowMenuRules, SavedTransformsReadBackAsTransforms)
{
    TImageWindow* source = OpenPattern(32, 32);
    ASSERT_NE(source, nullptr);
    source->Image()->SetScale(0.5f, 0.5f);
    source->Image()->SetCalibrationUnit(kUnitAngstrom);
    source->Image()->UpdateUnitStrings();
    // Saved as floating-point TIFF through the window's Save (As) item, then
    // opened as a user opens a file: the window that shows it.
    auto savedAndReopened = [&](TImageWindow* w, const QString& name) -> TImageWindow* {
        SetModalDialogHook([&](QDialog* d) {
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                fd->selectNameFilter("Floating Point TIFF (*.tif *.tiff)");
                fd->selectFile(fDir.filePath(name));
            }
            return int(QDialog::Accepted);
        });
        QAction* item = w->IsModified() ? Reachable(w, "actionSave") : Reachable(w, "actionSave_As");
        EXPECT_NE(item, nullptr);
        if (item)
            item->trigger();
        SetModalDialogHook({});
        if (!QFile::exists(fDir.filePath(name)))
            return nullptr;
        OpenImageFromPath(fDir.filePath(name));
        return Newest() != w ? Newest() : nullptr;
    };

    ASSERT_TRUE(testsupport::TriggerReachableItem(source, "actionFFT"));
    TImageWindow* transform = Newest();
    ASSERT_NE(transform, source);
    ASSERT_EQ(transform->Image()->GetCalibrationUnit(), kUnitReciprocalAngstrom);
    TImageWindow* reopened = savedAndReopened(transform, "ft.tif");
    ASSERT_NE(reopened, nullptr);
    const TImage& back = *reopened->Image();
    ASSERT_TRUE(back.IsComplex());
    EXPECT_FALSE(back.IsRealSpace());
    EXPECT_EQ(back.GetArray()->Storage(), transform->Image()->GetArray()->Storage());
    EXPECT_TRUE(back.IsTransformOfReal());
    EXPECT_TRUE(back.IsFourier());
    ASSERT_TRUE(testsupport::TriggerReachableItem(reopened, "actionIFFT"));
    TImageWindow* inverse = Newest();
    ASSERT_NE(inverse, reopened);
    ASSERT_FALSE(inverse->Image()->IsComplex());
    float worst = 0.0f;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            worst = std::max(worst, std::fabs(inverse->Image()->GetPixelValue(x, y) - Value(x, y)));
    EXPECT_LT(worst, 1e-4f);

    ASSERT_TRUE(testsupport::TriggerReachableItem(source, "actionPower_Spectrum"));
    TImageWindow* spectrum = Newest();
    ASSERT_TRUE(spectrum->Image()->IsFourier());
    TImageWindow* spectrumBack = savedAndReopened(spectrum, "ps.tif");
    ASSERT_NE(spectrumBack, nullptr);
    // It reads back as the transform of a real image, in the transform's
    // order, holding the values written.
    const TImage& ps = *spectrumBack->Image();
    EXPECT_TRUE(ps.IsFourier());
    EXPECT_FALSE(ps.IsRealSpace());
    EXPECT_TRUE(ps.IsTransformOfReal());
    ASSERT_EQ(ps.GetArray()->Storage(), 1);
    TArray centred(*ps.GetArray());
    centred.ConvertToRealSpaceStorage();
    int differ = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            differ += centred.Data()[y * 32 + x] != spectrum->Image()->GetPixelValue(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_FALSE(testsupport::ItemReachable(spectrumBack, "actionFFT"));
}

TEST_F(ImageWindowMenuRules, ShortcutsActInAFreshWindowBeforeAnyMenuOpened)
{
    OpenImageFromPath(testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"));
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    // Enabled by the window's own refresh, before any activation or menu.
    EXPECT_TRUE(w->FindAction("actionFFT")->isEnabled());
    EXPECT_TRUE(w->FindAction("actionLinked_Fourier_Transform")->isEnabled());
    const int before = ImageWindowList().size();
    Press(w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    EXPECT_TRUE(Newest()->Image()->IsComplex());
    // Ctrl+L is the linked transform's in an image window.
    Press(w, Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(ImageWindowList().size(), before + 2);
    EXPECT_TRUE(Newest()->Image()->IsComplex());
}

// A selection drawn with the rectangle tool, or resized with the pointer,
// sets the transforms' items at once: their shortcuts follow the region
// without a menu being opened first.
TEST_F(ImageWindowMenuRules, ShortcutsFollowASelectionDrawnOrResizedWithTheMouse)
{
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    TImageWindow* w = OpenPattern(48, 32);
    ASSERT_NE(w, nullptr);
    w->UpdateAllMenus();
    QAction* fft = w->FindAction("actionFFT");
    QAction* linked = w->FindAction("actionLinked_Fourier_Transform");
    ASSERT_FALSE(fft->isEnabled()) << "a wide image has no square region";
    ASSERT_FALSE(linked->isEnabled());
    auto send = [w](QEvent::Type type, QPointF content, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
        const QPointF at = content + w->centralWidget()->geometry().topLeft();
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(w, &e);
    };
    auto drag = [&](QPointF from, QPointF to, Qt::KeyboardModifiers mods) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, mods);
        send(QEvent::MouseMove, to, Qt::LeftButton, mods);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
    };
    // A square drawn.
    QPointF from(4, 4), to(20, 20);
    w->ObjectToScreen(from);
    w->ObjectToScreen(to);
    SetCurrentTool(2);
    drag(from, to, Qt::NoModifier);
    auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->IsFinished());
    EXPECT_TRUE(fft->isEnabled());
    EXPECT_TRUE(linked->isEnabled());
    const int before = ImageWindowList().size();
    Press(w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    EXPECT_TRUE(Newest()->Image()->IsComplex());
    EXPECT_EQ(Newest()->Image()->Width(), 16);
    Press(w, Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(ImageWindowList().size(), before + 2);

    // The pointer widens it by its right side: no square region, Ctrl+F
    // does nothing.
    ASSERT_EQ(GetCurrentTool(), 0);
    const TDoubleRect r = s->ScreenRect();
    const double middle = (r.top + r.bottom) / 2;
    drag(QPointF(r.right, middle), QPointF(r.right + 8 * w->Zoom(), middle), Qt::NoModifier);
    ASSERT_NEAR(s->ObjectRect().right - s->ObjectRect().left, 24.0, 0.5);
    EXPECT_FALSE(fft->isEnabled());
    Press(w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(ImageWindowList().size(), before + 2);

    // A ruler drawn is the selected object: Calibrate is offered at once.
    QAction* calibrate = w->FindAction("actionCalibrate");
    ASSERT_FALSE(calibrate->isEnabled());
    QPointF a(30, 26), b(44, 26);
    w->ObjectToScreen(a);
    w->ObjectToScreen(b);
    SetCurrentTool(5);
    drag(a, b, Qt::NoModifier);
    EXPECT_TRUE(calibrate->isEnabled());
    gToolWindow = savedTools;
}

// A polygon closed by a click of the polygon tool sets the transforms'
// items at once too, though that press already handed the palette back to
// the pointer.
TEST_F(ImageWindowMenuRules, ShortcutsFollowAPolygonClosedByAClick)
{
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    TImageWindow* w = OpenPattern(48, 32);
    ASSERT_NE(w, nullptr);
    w->UpdateAllMenus();
    QAction* fft = w->FindAction("actionFFT");
    ASSERT_FALSE(fft->isEnabled()) << "a wide image has no square region";
    auto click = [w](QPointF objectPoint) {
        w->ObjectToScreen(objectPoint);
        const QPointF at = objectPoint + w->centralWidget()->geometry().topLeft();
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    };
    SetCurrentTool(4);
    for (QPointF p : {QPointF(4, 4), QPointF(20, 4), QPointF(20, 20), QPointF(4, 20)})
        click(p);
    // The open polygon already spans the square; the item is turned off as
    // a state left from before would leave it, so only the closing click's
    // refresh turns it on.
    ASSERT_TRUE(fft->isEnabled());
    fft->setEnabled(false);
    click(QPointF(4, 4));
    auto* polygon = dynamic_cast<TPolygonSelection*>(w->CurrentSelection());
    ASSERT_NE(polygon, nullptr);
    ASSERT_TRUE(polygon->IsFinished());
    ASSERT_EQ(GetCurrentTool(), 0);
    EXPECT_TRUE(fft->isEnabled());
    const int before = ImageWindowList().size();
    Press(w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    EXPECT_TRUE(Newest()->Image()->IsComplex());
    EXPECT_EQ(Newest()->Image()->Width(), 16);
    gToolWindow = savedTools;
}

// A key reaches one item: of the items sharing a shortcut, the window
// enables one at most.
TEST_F(ImageWindowMenuRules, NoTwoEnabledItemsShareAShortcut)
{
    TImageWindow* w = OpenPattern(16, 16);
    ASSERT_NE(w, nullptr);
    w->UpdateAllMenus();
    QHash<QString, QString> owner;
    QStringList shared;
    for (QAction* a : w->findChildren<QAction*>()) {
        const QString key = a->shortcut().toString();
        if (key.isEmpty() || !a->isEnabled())
            continue;
        if (owner.contains(key))
            shared << key + ": " + owner[key] + ", " + a->objectName();
        owner[key] = a->objectName();
    }
    EXPECT_TRUE(shared.isEmpty()) << shared.join("; ").toStdString();
    EXPECT_EQ(w->FindAction("actionLinked_Fourier_Transform")->shortcut(), QKeySequence("Ctrl+L"));
    EXPECT_EQ(w->FindAction("actionAtom_Overlay")->shortcut(), QKeySequence("Ctrl+L"));
    EXPECT_FALSE(w->FindAction("actionAtom_Overlay")->isEnabled());
    EXPECT_TRUE(w->FindAction("actionSave")->shortcut().isEmpty());
}

// Answering Save when closing a modified window: a failed write keeps the
// window open and its changes.
TEST_F(ImageWindowMenuRules, ClosingWithAFailedSaveKeepsTheWindow)
{
    TImageWindow* w = OpenPattern(16, 16);
    ASSERT_NE(w, nullptr);
    w->Image()->SetFilePath(fDir.filePath("missing/folder/p.tif"));
    w->Image()->SetSaveFormat(5);
    w->SetModified(true);
    SetModalDialogHook([](QDialog*) { return int(QMessageBox::Save); });
    testsupport::AlertRecorder alerts;
    EXPECT_FALSE(w->ConfirmClose());
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(w->IsModified());
    // Written this time: the window may close.
    w->Image()->SetFilePath(fDir.filePath("p.tif"));
    EXPECT_TRUE(w->ConfirmClose());
    EXPECT_TRUE(QFile::exists(fDir.filePath("p.tif")));
    EXPECT_FALSE(w->IsModified());
}

// A real-space image whose values span more than a million is drawn like a
// spectrum, but its changes are still the user's: closing asks.
TEST_F(ImageWindowMenuRules, AModifiedImageOfWideRangeAsksBeforeClosing)
{
    TImageWindow* w = OpenPattern(16, 16);
    ASSERT_NE(w, nullptr);
    w->Image()->SetPixel(3, 3, 5.0e6f);
    w->UpdateDisplay();
    ASSERT_TRUE(w->Image()->IsRealSpace());
    w->SetModified(true);
    int asked = 0;
    SetModalDialogHook([&asked](QDialog*) {
        ++asked;
        return int(QMessageBox::Cancel);
    });
    EXPECT_FALSE(w->ConfirmClose());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w->IsModified());
    SetModalDialogHook({});
}

// The filtered copy at an interior pixel equals the 3 x 3 kernel applied to
// the source values, and differs from the source: a filter that returned its
// input would fail.
TEST_F(ImageWindowMenuRules, SharpenAndLaplacianThroughTheirItemsChangeANonConstantImage)
{
    struct Case {
        const char* action;
        float centre;
    };
    for (const Case c : {Case{"actionSharpen", 9.0f}, Case{"actionLaplacian", 8.0f}}) {
        SCOPED_TRACE(c.action);
        TImageWindow* w = OpenPattern(40, 30);
        ASSERT_NE(w, nullptr);
        QAction* a = Reachable(w, c.action);
        ASSERT_NE(a, nullptr);
        a->trigger();
        TImageWindow* result = Newest();
        ASSERT_NE(result, w);
        const TImage* out = result->Image();
        ASSERT_EQ(out->Width(), 40);
        ASSERT_EQ(out->Height(), 30);
        double largestChange = 0.0;
        for (int y = 1; y < 29; y += 3)
            for (int x = 1; x < 39; x += 4) {
                double expected = c.centre * Value(x, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy)
                            expected -= Value(x + dx, y + dy);
                EXPECT_NEAR(out->GetPixelValue(x, y), expected, 1e-4) << x << "," << y;
                largestChange = std::max(largestChange, double(std::fabs(out->GetPixelValue(x, y) - Value(x, y))));
            }
        EXPECT_GT(largestChange, 0.05);
        // The source is left as it was.
        EXPECT_FLOAT_EQ(w->Image()->GetPixelValue(5, 5), Value(5, 5));
        for (TWindow* x : QList<TWindow*>(gWindowList)) {
            x->SetModified(false);
            delete x;
        }
    }
}

// The analysis and reconstruction items follow the kind of image: what is
// complex, in real space, a section, calibrated, and the shape of the region.
TEST_F(ImageWindowMenuRules, AnalysisItemsFollowTheImageAndItsRegion)
{
    SetMaxEntCommands([](TImageWindow*) {}, [](TImageWindow*) {});
    SetAberrationWindowOpener({[](TImageWindow&) {}, [](TImageWindow&) {}});
    SetPropagationWindowOpener([](TImageWindow&) {});
    SetGeometricPhaseOpener([](const TImage&) {});
    SetFindFocusHandler([](std::unique_ptr<TImage>, QWidget*) {});
    enum { kReal, kWide, kWave, kWaveInReciprocal, kTransform };
    auto open = [](int what) {
        const bool complex = what == kWave || what == kWaveInReciprocal;
        auto* image = new TImage(what == kWide ? 64 : 32, 32, complex ? kPixelComplex32 : kPixelFloat32);
        image->SetPixel(3, 4, 1.0f);
        image->SetCalibrationUnit(what == kWaveInReciprocal ? 4 : 1);
        if (what == kTransform)
            image->FFT();
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    };
    struct Row {
        const char* action;
        bool enabled[5]; // real, wide, wave, wave in 1/A, transform
    };
    const Row rows[] = {
        {"actionMax_Entropy_Deconvolution", {true, false, true, true, false}},
        {"actionWPO_MEM_Deconvolution", {true, false, false, false, false}},
        {"actionAberration_Correction", {false, false, true, false, false}},
        {"actionAnalyze_Aberrations", {false, false, true, true, false}},
        {"actionAnalyze_Wave_Propagation_at_Peaks", {false, false, true, true, false}},
        {"actionGeometric_Phase_Analysis", {true, false, false, false, false}},
        {"actionFindFocusFromImage", {true, true, false, false, true}},
    };
    for (int what : {kReal, kWide, kWave, kWaveInReciprocal, kTransform}) {
        TImageWindow* w = open(what);
        ASSERT_NE(w, nullptr);
        w->UpdateAllMenus();
        for (const Row& r : rows) {
            QAction* a = w->FindAction(r.action);
            ASSERT_NE(a, nullptr) << r.action;
            EXPECT_EQ(a->isEnabled(), r.enabled[what]) << r.action << " for case " << what;
        }
        // A square selection on the wide image makes it square.
        if (what == kWide) {
            w->SetCurrentSelection(new TSelection(TDoubleRect{0.0, 0.0, 20.0, 20.0}));
            w->UpdateAllMenus();
            EXPECT_TRUE(w->FindAction("actionMax_Entropy_Deconvolution")->isEnabled());
            EXPECT_TRUE(w->FindAction("actionGeometric_Phase_Analysis")->isEnabled());
        }
        w->SetModified(false);
        delete w;
    }
    SetMaxEntCommands(nullptr, nullptr);
    SetAberrationWindowOpener({});
    SetPropagationWindowOpener({});
    SetGeometricPhaseOpener({});
    SetFindFocusHandler({});
}

// Calculate, Commands and Parameters refresh only in the front window.
TEST_F(ImageWindowMenuRules, ProgramMenusKeepTheirStatesInAWindowBehind)
{
    TImageWindow* a = OpenPattern(16, 16);
    TImageWindow* b = OpenPattern(16, 16);
    ASSERT_TRUE(a && b);
    for (const char* menuName : {"menuCalculate", "menuCommands", "menuParameters"}) {
        SCOPED_TRACE(menuName);
        QMenu* menu = a->FindMenu(menuName);
        ASSERT_NE(menu, nullptr);
        QAction* item = nullptr;
        for (QAction* x : menu->actions())
            if (!x->isSeparator() && !x->menu() && !x->objectName().isEmpty()
                && x->objectName() != QLatin1String("actionDraw_2D_CTF")) {
                item = x;
                break;
            }
        ASSERT_NE(item, nullptr);
        item->setEnabled(true);
        gFrontWindow = b;
        emit menu->aboutToShow();
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        gFrontWindow = a;
        emit menu->aboutToShow();
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    }
}

// The developer pictures: no item of the menu bar reaches them, so they run
// by slot name (as an action of that name would connect).
TEST_F(ImageWindowMenuRules, DeveloperSlotsShowTheTestImageAndTheTestingGraph)
{
    TImageWindow* w = OpenPattern(16, 16);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FindAction("actionCreate_Image"), nullptr);
    EXPECT_EQ(w->FindAction("actionTest_Graph"), nullptr);

    ASSERT_TRUE(QMetaObject::invokeMethod(w, "on_actionCreate_Image_triggered"));
    TImageWindow* made = Newest();
    ASSERT_NE(made, w);
    TImage* image = made->Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), QStringLiteral("Test Image"));
    ASSERT_EQ(image->Width(), 256);
    ASSERT_EQ(image->Height(), 256);
    EXPECT_FALSE(image->IsComplex());
    EXPECT_FLOAT_EQ(image->CellAngle(), 90.0f);
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {17, 200}, {255, 255}})
        EXPECT_FLOAT_EQ(image->GetPixelValue(x, y), float(x)) << x << "," << y;

    ASSERT_TRUE(QMetaObject::invokeMethod(w, "on_actionTest_Graph_triggered"));
    TImageWindow* graph = Newest();
    ASSERT_NE(graph, made);
    image = graph->Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), QStringLiteral("Testing Graph"));
    ASSERT_EQ(image->Width(), 400);
    ASSERT_EQ(image->Height(), 1);
    EXPECT_FLOAT_EQ(image->CellAngle(), 90.0f);
    // A quarter period is the top of the sine, half a period its zero.
    EXPECT_NEAR(image->GetPixelValue(16, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(image->GetPixelValue(32, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(image->GetPixelValue(48, 0), -1.0f, 1e-6f);
    EXPECT_NEAR(image->GetPixelValue(399, 0), float(std::sin(2.0 * 3.14159265358979 * 399 / 64.0)), 1e-6f);
}

} // namespace
