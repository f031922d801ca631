// The geometric phase analysis window as a user works it: opened from an
// image window's menu, the reflections marked with presses on the power
// spectrum, the buttons pressed, the selection drawn on a phase image, and
// the strain of a lattice expanded by 2 % in its right half read off the
// result images; the real SrTiO3 image analysed the same way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QGroupBox>
#include <QMap>
#include <cmath>
#include <limits>

#include "analysis/ui/gpa/GeometricPhaseDialogs.h"
#include "analysis/ui/gpa/InstallGeometricPhaseAnalysis.h"
#include "analysis/ui/gpa/TGPImageWidget.h"
#include "analysis/ui/gpa/TGSelectionCircle.h"
#include "analysis/ui/gpa/TGeometricPhaseAnalysisWindow.h"
#include "analysis/ui/gpa/TGeometricPhaseImage.h"
#include "app/QuorelApplication.h"
#include "app/floating/ToolWindow.h"
#include "app/floating/widgets/TColorTableFrame.h"
#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "core/ui/DialogRunner.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"
#include "support/ViewInput.h"

namespace gpa_window_test {

QStringList gGpaAlerts;
void RecordGpaAlert(const QString& text) { gGpaAlerts << text; }

// 512 x 512, a square lattice of 8 pixels whose right half is stretched
// along x by 2 %.
TImage* ExpandedLatticeImage()
{
    auto* image = new TImage(512, 512, kPixelFloat32);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const double X = x < 256 ? x : 256 + (x - 256) / 1.02;
            image->SetPixel(x, y, float(std::cos(2 * M_PI * X / 8) + std::cos(2 * M_PI * y / 8)));
        }
    image->GetArray()->ResetCaches();
    image->SetName(QStringLiteral("expanded lattice"));
    return image;
}

double MeanOver(const TImage& image, int x0, int x1, int y0, int y1)
{
    double s = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            s += image.GetPixelValue(x, y);
    return s / (double(x1 - x0) * (y1 - y0));
}

class GeometricPhaseWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallGeometricPhaseAnalysis();
        fSavedTools = gToolWindow;
        gToolWindow = &fTools;
        gGpaAlerts.clear();
        fPreviousAlerts = CurrentAlertHandler();
        SetAlertHandler(&RecordGpaAlert);
        AcceptDialogs();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetAlertHandler(fPreviousAlerts);
        testsupport::CloseTestWindows();
        SetCurrentTool(0);
        gToolWindow = fSavedTools;
    }

    // Every dialog accepted as it opens (the records keep their defaults).
    static void AcceptDialogs()
    {
        SetModalDialogHook([](QDialog* d) {
            d->accept();
            return int(QDialog::Accepted);
        });
    }

    // Opens the image in an image window and the analysis through its menu.
    TGeometricPhaseAnalysisWindow* Open(TImage* image)
    {
        image->Display();
        auto* iw = image->GetWindowAs<TImageWindow>();
        EXPECT_NE(iw, nullptr);
        return iw ? OpenFrom(iw) : nullptr;
    }
    TGeometricPhaseAnalysisWindow* OpenFrom(TImageWindow* iw)
    {
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            before.insert(t);
        if (!testsupport::TriggerReachableItem(iw, "actionGeometric_Phase_Analysis"))
            return nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<TGeometricPhaseAnalysisWindow*>(t); g && !before.contains(t)) {
                g->resize(1146, 796);
                QCoreApplication::processEvents();
                return g;
            }
        return nullptr;
    }

    template <class W>
    static W* Control(QWidget* window, const char* name)
    {
        W* w = window->findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static void Press(QWidget* window, const char* name)
    {
        auto* b = Control<QAbstractButton>(window, name);
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // A press of the view at an image pixel.
    static void PressPixel(TGeometricPhaseAnalysisWindow* w, QPointF pixel)
    {
        TGPImageWidget* view = w->View();
        QPointF p(pixel.x() + 0.5, pixel.y() + 0.5);
        view->ImageToScreen(p);
        QTest::mousePress(view, Qt::LeftButton, {}, p.toPoint());
        QTest::mouseRelease(view, Qt::LeftButton, {}, p.toPoint());
    }

    // A rectangle drawn with the rectangle tool from one pixel to another.
    static void DrawRectangle(TGeometricPhaseAnalysisWindow* w, QPointF from, QPointF to)
    {
        SetCurrentTool(2);
        testsupport::DragAcrossPixels(w->View(), from, to);
    }

    static TImage* Result(TGeometricPhaseAnalysisWindow* w, const char* name)
    {
        TGeometricPhaseImage* r = w->FindResultImage(QLatin1String(name));
        return r ? r->mImage : nullptr;
    }

    // Marks g1 and g2 on the spectrum as a user does: G1 is the tool at opening.
    static void MarkReflections(TGeometricPhaseAnalysisWindow* w, QPointF g1, QPointF g2)
    {
        PressPixel(w, g1);
        Press(w, "g2Tool");
        PressPixel(w, g2);
    }

    TAlertHandler fPreviousAlerts = nullptr;
    TToolWindow fTools;
    TToolWindow* fSavedTools = nullptr;
};

TEST_F(GeometricPhaseWindow, OpensOnTheSpectrumAndMarksTheReflections)
{
    TGeometricPhaseAnalysisWindow* w = Open(ExpandedLatticeImage());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Kind(), TWindow::kKind) << "a plain document window by kind";
    EXPECT_EQ(w->windowTitle().section(QStringLiteral(" : "), -1).endsWith(QStringLiteral("PowerSpectrum")), true)
        << w->windowTitle().toStdString();
    auto* selector = Control<QComboBox>(w, "imageSelector");
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(0), QStringLiteral("HRTEM Image"));
    EXPECT_EQ(selector->currentIndex(), 1);
    EXPECT_TRUE(Control<QPushButton>(w, "addPhase")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(w, "createImage")->isEnabled());
    for (const char* name : {"calculatePhase", "refineGVector", "createMoire", "calculateDisplacements",
                             "calculateStrain", "calculateLattice", "createMap", "setAsPhaseImage", "unwrapXY",
                             "unwrapYX", "g1Set", "g2Set"})
        EXPECT_FALSE(Control<QPushButton>(w, name)->isEnabled()) << name;
    EXPECT_TRUE(Control<QToolButton>(w, "g1Tool")->isChecked());

    // The spot of g1 is 64 pixels right of the centre: its circle has half that radius.
    PressPixel(w, QPointF(256 + 63, 256 + 1));
    ASSERT_NE(w->mG1Circle, nullptr);
    EXPECT_NEAR(w->mG1Circle->mG.x, 64.0, 1.0);
    EXPECT_NEAR(w->mG1Circle->mG.y, 0.0, 0.2);
    EXPECT_NEAR(w->mG1Circle->Radius(), 32.0, 0.6);
    EXPECT_NEAR(Control<QLabel>(w, "g1X")->text().toDouble(), 64.0, 1.0);
    EXPECT_EQ(Control<QPushButton>(w, "calculatePhase")->text(), QStringLiteral("Calculate Phase Image 1"));
    EXPECT_TRUE(Control<QPushButton>(w, "calculatePhase")->isEnabled());
    EXPECT_EQ(w->mPickMode, 0);
    // g2 below the centre takes g1's radius; its y label points up.
    Press(w, "g2Tool");
    EXPECT_EQ(w->mPickMode, 2);
    PressPixel(w, QPointF(256, 256 + 64));
    ASSERT_NE(w->mG2Circle, nullptr);
    EXPECT_FLOAT_EQ(w->mG2Circle->Radius(), w->mG1Circle->Radius());
    EXPECT_NEAR(Control<QLabel>(w, "g2Y")->text().toDouble(), -64.0, 0.5);
    EXPECT_TRUE(Control<QRadioButton>(w, "g2RadioButton")->isChecked());
    // Placing g1 again replaces its circle.
    Press(w, "g1Tool");
    PressPixel(w, QPointF(256 + 64, 256));
    int circles = 0;
    for (auto* n = w->View()->DisplayObjects()->GetTailNode(); n; n = n->newer)
        circles += dynamic_cast<TGSelectionCircle*>(n->object) != nullptr;
    EXPECT_EQ(circles, 2);
    // The radius edit and Set change the circle.
    Control<QLineEdit>(w, "g1Radius")->setText(QStringLiteral("12.5"));
    Press(w, "g1Set");
    EXPECT_FLOAT_EQ(w->mG1Circle->Radius(), 12.5f);
}

// The menu item on a 32 x 32 lattice with one pixel that is not a number:
// the alert names the pixel and no analysis window opens.
// The result list, the selector, the colour bar and the messages as a user
// meets them: names found whatever their case (the first of two), picking
// the entry shown changes nothing, the bar follows a palette change of the
// shown result only, a circle message about another object is taken and
// changes nothing, and a radius that is no number gives the circle 0.
TEST_F(GeometricPhaseWindow, ResultsSelectorColourBarAndMessages)
{
    auto* lattice = new TImage(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            lattice->SetPixel(x, y, float(std::cos(2 * M_PI * x / 8) + std::cos(2 * M_PI * y / 8)));
    lattice->GetArray()->ResetCaches();
    lattice->SetName(QStringLiteral("lattice"));
    TGeometricPhaseAnalysisWindow* w = Open(lattice);
    ASSERT_NE(w, nullptr);
    int index = -1;
    ASSERT_EQ(w->FindResultImage(QStringLiteral("powerspectrum"), &index), w->ResultAt(1));
    EXPECT_EQ(index, 1);
    auto twin = std::make_unique<TImage>(4, 4, kPixelFloat32);
    twin->SetName(QStringLiteral("POWERSPECTRUM"));
    w->PublishAdding(std::move(twin));
    EXPECT_EQ(w->FindResultImage(QStringLiteral("PowerSpectrum")), w->ResultAt(1)) << "the first added";

    auto* selector = Control<QComboBox>(w, "imageSelector");
    emit selector->activated(0);
    ASSERT_EQ(w->mCurrentResult, w->ResultAt(0));
    emit selector->activated(0);  // already shown: nothing changes
    EXPECT_EQ(w->mCurrentIndex, 0);
    EXPECT_EQ(w->View()->mResult, w->ResultAt(0));

    auto* bar = Control<TColorTableFrame>(w, "colorBar");
    TImage* shown = w->ResultAt(0)->mImage;
    shown->SetBlackBodyPalette();
    ASSERT_NE(bar->ColorTable(), nullptr);
    EXPECT_EQ(*bar->ColorTable(), shown->GetColorTable()->Colors());
    const QList<QRgb> lava = *bar->ColorTable();
    w->ResultAt(1)->mImage->SetGrayScalePalette();  // not the shown result
    EXPECT_EQ(*bar->ColorTable(), lava);

    emit selector->activated(1);
    PressPixel(w, QPointF(32 + 8, 32));
    ASSERT_NE(w->mG1Circle, nullptr);
    const QString radius = Control<QLineEdit>(w, "g1Radius")->text();
    TImage other(2, 2, kPixelFloat32);
    TMessage update(TGSelectionCircle::kUpdateMessage, static_cast<TObject*>(&other));
    EXPECT_TRUE(w->HandleMessage(&update));
    EXPECT_EQ(Control<QLineEdit>(w, "g1Radius")->text(), radius);
    Control<QLineEdit>(w, "g1Radius")->setText(QStringLiteral("wide"));
    Press(w, "g1Set");
    EXPECT_EQ(w->mG1Circle->Radius(), 0.0f);
}

TEST_F(GeometricPhaseWindow, AnImageWithAPixelThatIsNoNumberIsRefused)
{
    auto* image = new TImage(32, 32, kPixelFloat32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image->SetPixel(x, y, float(std::cos(2 * M_PI * x / 8) + std::cos(2 * M_PI * y / 8)));
    image->SetPixel(7, 3, std::numeric_limits<float>::quiet_NaN());
    image->GetArray()->ResetCaches();
    image->SetName(QStringLiteral("lattice with a hole"));
    image->Display();
    auto* iw = image->GetWindowAs<TImageWindow>();
    ASSERT_NE(iw, nullptr);
    ASSERT_TRUE(testsupport::TriggerReachableItem(iw, "actionGeometric_Phase_Analysis"));
    ASSERT_EQ(gGpaAlerts.size(), 1);
    EXPECT_EQ(gGpaAlerts[0].toStdString(),
              "The image holds values that are not finite numbers (the first at x = 7, y = 3)");
    for (QWidget* t : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TGeometricPhaseAnalysisWindow*>(t), nullptr);
}

// The smallest and largest value over the central 60 % of an image, the
// columns and rows from 0.2 to 0.8 of its size (the far ones left out).
std::pair<float, float> CentralRange(const TImage& image)
{
    const int x0 = int(0.2 * image.Width()), x1 = int(0.8 * image.Width());
    const int y0 = int(0.2 * image.Height()), y1 = int(0.8 * image.Height());
    float low = image.GetPixelValue(x0, y0), high = low;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            low = std::min(low, image.GetPixelValue(x, y));
            high = std::max(high, image.GetPixelValue(x, y));
        }
    return {low, high};
}

TEST_F(GeometricPhaseWindow, StrainOfTheExpandedLatticeThroughTheButtons)
{
    TGeometricPhaseAnalysisWindow* w = Open(ExpandedLatticeImage());
    ASSERT_NE(w, nullptr);
    // The controls stay where they are whatever result is shown.
    const QSize opened = w->size();
    const QRect view = Control<QWidget>(w, "imageWidget")->geometry();
    MarkReflections(w, QPointF(256 + 64, 256), QPointF(256, 256 + 64));
    Control<QLineEdit>(w, "g1Radius")->setText(QStringLiteral("12"));
    Press(w, "g1Set");
    Control<QLineEdit>(w, "g2Radius")->setText(QStringLiteral("12"));
    Press(w, "g2Set");
    // Phase image 2 (g2 is active after its placement), then phase image 1.
    Press(w, "calculatePhase");
    ASSERT_NE(Result(w, "Phase Image 2"), nullptr);
    EXPECT_EQ(w->mCurrentImage, Result(w, "Phase Image 2"));
    EXPECT_TRUE(Control<QPushButton>(w, "createMoire")->isEnabled());
    Press(w, "g1RadioButton");
    EXPECT_EQ(w->mCurrentImage->GetName(), QStringLiteral("PowerSpectrum"));
    // The moire button follows the chosen reflection: g1 has no phase image yet.
    EXPECT_FALSE(Control<QPushButton>(w, "createMoire")->isEnabled());
    Press(w, "calculatePhase");
    ASSERT_NE(Result(w, "Phase Image 1"), nullptr);
    for (const char* radio : {"g2RadioButton", "g1RadioButton"}) {
        Press(w, radio);
        auto* moire = Control<QPushButton>(w, "createMoire");
        EXPECT_TRUE(moire->isEnabled()) << radio;
        EXPECT_EQ(moire->text(), QStringLiteral("Calculate Moire Image %1").arg(radio[1])) << radio;
    }
    for (const char* name : {"calculateDisplacements", "calculateStrain", "calculateLattice", "unwrapXY", "addPhase"})
        EXPECT_TRUE(Control<QPushButton>(w, name)->isEnabled()) << name;

    // The reference lattice: refined over the unstrained left half.
    DrawRectangle(w, QPointF(60, 100), QPointF(200, 400));
    ASSERT_NE(w->mRefinementSelection, nullptr);
    Press(w, "refineGVector");
    EXPECT_NEAR(w->mState.g1Center.x, 256 + 64, 0.05);
    EXPECT_NEAR(w->mState.g2Center.y, 256 + 64, 0.05);
    // Refinement keeps the radio buttons as they were.
    EXPECT_TRUE(Control<QRadioButton>(w, "g1RadioButton")->isChecked());

    Press(w, "calculateDisplacements");
    EXPECT_EQ(w->mCurrentImage, Result(w, "ux"));
    EXPECT_TRUE(Control<QPushButton>(w, "createMap")->isEnabled());
    // Displacements again: the replaced map is measured anew over the centre.
    Result(w, "ux")->SetBlackWhite(-100.0f, 100.0f);
    Press(w, "calculateDisplacements");
    ASSERT_EQ(w->mCurrentImage, Result(w, "ux"));
    const auto [uxLow, uxHigh] = CentralRange(*Result(w, "ux"));
    EXPECT_FLOAT_EQ(Result(w, "ux")->BlackLevel(), uxLow);
    EXPECT_FLOAT_EQ(Result(w, "ux")->WhiteLevel(), uxHigh);
    Press(w, "calculateStrain");
    TImage* exx = Result(w, "exx'");
    ASSERT_NE(exx, nullptr);
    // Against the left half's lattice a period of 1.02 a strains by 1 - 1/1.02.
    EXPECT_NEAR(MeanOver(*exx, 330, 450, 100, 400), 1 - 1 / 1.02, 0.002);
    EXPECT_NEAR(MeanOver(*exx, 60, 190, 100, 400), 0.0, 0.002);
    EXPECT_NEAR(MeanOver(*Result(w, "exy'"), 330, 450, 100, 400), 0.0, 0.002);
    EXPECT_NE(Result(w, "e1"), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->size(), opened);
    EXPECT_EQ(Control<QWidget>(w, "imageWidget")->geometry(), view);
    Press(w, "calculateLattice");
    EXPECT_EQ(w->mCurrentImage->GetName(), QStringLiteral("ax"));
    EXPECT_NEAR(MeanOver(*w->mCurrentImage, 330, 450, 100, 400), 8 * 1.02, 0.02);

    // The vector map opens in an image window of its own with its arrows.
    const int before = ImageWindowList().size();
    Control<QCheckBox>(w, "overlayOnImage")->setChecked(true);
    Press(w, "createMap");
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageWindow* map = ImageWindowList().last();
    EXPECT_EQ(map->windowTitle().endsWith(QStringLiteral("VectorMap")), true) << map->windowTitle().toStdString();
    ASSERT_NE(map->DisplayObjects(), nullptr);
    EXPECT_EQ(map->DisplayObjects()->GetCount(), 15 * 15); // every 32 pixels from 32 below 496
}

// The colour of the bar at a height from its bottom (0) to its top (1).
QColor GpaBarColour(TGeometricPhaseAnalysisWindow* w, double at)
{
    const QList<QRgb>& table = w->mCurrentImage->GetColorTable()->Colors();
    return QColor(table[int(std::lround(at * double(table.size() - 1)))]);
}

// The log's text from the call on, for the window's reports.
QString gGpaLog;
void RecordGpaLog(const QString& text) { gGpaLog += text; }

TEST_F(GeometricPhaseWindow, ResultsRangeOverTheCentreAndLabelsPointUp)
{
    TGeometricPhaseAnalysisWindow* w = Open(ExpandedLatticeImage());
    ASSERT_NE(w, nullptr);
    gGpaLog.clear();
    const TLogHandler previousLog = CurrentLogHandler();
    SetLogHandler(&RecordGpaLog);
    // g2 above the centre: 64 rows up.
    MarkReflections(w, QPointF(256 + 64, 256), QPointF(256, 256 - 64));
    EXPECT_NEAR(Control<QLabel>(w, "g2Y")->text().toDouble(), 64.0, 0.5);
    Control<QLineEdit>(w, "g1Radius")->setText(QStringLiteral("12"));
    Press(w, "g1Set");
    Control<QLineEdit>(w, "g2Radius")->setText(QStringLiteral("12"));
    Press(w, "g2Set");
    Press(w, "calculatePhase");
    Press(w, "g1RadioButton");
    Press(w, "calculatePhase");
    SetLogHandler(previousLog);
    // The log counts rows down; the label points up, like the G2y image.
    const QRegularExpression used(QStringLiteral(R"(G \(Gx,Gy\) : \(([-0-9.]+),([-0-9.]+)\))"));
    QRegularExpressionMatchIterator it = used.globalMatch(gGpaLog);
    ASSERT_TRUE(it.hasNext()) << gGpaLog.toStdString();
    const double loggedGy = it.next().captured(2).toDouble(); // g2's phase image came first
    EXPECT_NEAR(loggedGy, -64.0, 0.5);
    EXPECT_NEAR(Control<QLabel>(w, "g2Y")->text().toDouble(), -loggedGy, 0.01);

    // The strain of the lattice expanded by 2 % in its right half: 0 on the
    // left, 1 - 1/1.02 on the right, a signed map.
    DrawRectangle(w, QPointF(60, 100), QPointF(200, 400));
    Press(w, "refineGVector");
    // Refining g1 (tool G1 not checked: the label of g2 is rewritten, y up).
    EXPECT_NEAR(Control<QLabel>(w, "g2Y")->text().toDouble(), 256 - w->mState.g2Center.y, 0.01);
    Press(w, "calculateStrain");
    auto* selector = Control<QComboBox>(w, "imageSelector");
    const int exx = selector->findText(QStringLiteral("exx'"));
    ASSERT_GE(exx, 0);
    selector->setCurrentIndex(exx);
    emit selector->activated(exx);
    ASSERT_EQ(w->mCurrentImage->GetName(), QStringLiteral("exx'"));
    // Black at the smallest and white at the largest strain of the centre, on
    // the grey scale, whatever the sign.
    EXPECT_TRUE(Control<QRadioButton>(w, "grayscale")->isChecked());
    const auto [low, high] = CentralRange(*w->mCurrentImage);
    const float black = w->mCurrentImage->BlackLevel(), white = w->mCurrentImage->WhiteLevel();
    EXPECT_FLOAT_EQ(black, low);
    EXPECT_FLOAT_EQ(white, high);
    EXPECT_NEAR(Control<QLabel>(w, "value0")->text().toDouble(), black, 1e-5);
    EXPECT_NEAR(Control<QLabel>(w, "value4")->text().toDouble(), white, 1e-5);
    EXPECT_TRUE(Control<QLabel>(w, "rangeNote")->text().contains(QStringLiteral("minimum")));

    // Rainbow: its ends differ (the image's own rainbow is red at both).
    Press(w, "rainbow");
    EXPECT_TRUE(Control<QRadioButton>(w, "rainbow")->isChecked());
    const QColor bottom = GpaBarColour(w, 0.0), top = GpaBarColour(w, 1.0);
    EXPECT_GT(std::abs(bottom.hue() - top.hue()), 120) << bottom.hue() << " " << top.hue();
    EXPECT_FLOAT_EQ(w->mCurrentImage->BlackLevel(), black) << "the range stays";
    // Another result and back: each keeps its scale.
    const int phase = selector->findText(QStringLiteral("Phase Image 1"));
    selector->setCurrentIndex(phase);
    emit selector->activated(phase);
    selector->setCurrentIndex(exx);
    emit selector->activated(exx);
    EXPECT_TRUE(Control<QRadioButton>(w, "rainbow")->isChecked());
    // The diverging scale on demand: blue below the middle, red above it.
    Press(w, "diverging");
    const QColor blueEnd = GpaBarColour(w, 0.0), redEnd = GpaBarColour(w, 1.0);
    EXPECT_GT(blueEnd.blue(), blueEnd.red() + 80);
    EXPECT_GT(redEnd.red(), redEnd.blue() + 80);
    EXPECT_FLOAT_EQ(w->mCurrentImage->BlackLevel(), black) << "the range stays";
    // Levels set by hand are no longer the measured ones: the note says so.
    w->mCurrentImage->SetBlackWhite(-1.0f, 1.0f);
    w->updateColorBar();
    EXPECT_EQ(Control<QLabel>(w, "rangeNote")->text(), QStringLiteral("Range set by hand"));
}

TEST_F(GeometricPhaseWindow, AlertsAndCancelledDialogsChangeNothing)
{
    TGeometricPhaseAnalysisWindow* w = Open(ExpandedLatticeImage());
    ASSERT_NE(w, nullptr);
    // Selections belong on phase images.
    Press(w, "g1Tool"); // off: no reflection is being placed
    SetCurrentTool(2);
    PressPixel(w, QPointF(100, 100));
    ASSERT_EQ(gGpaAlerts.size(), 1);
    EXPECT_EQ(gGpaAlerts[0], QLatin1String(kGeometricPhaseSelectionAlert));
    EXPECT_EQ(w->View()->Selection(), nullptr);
    SetCurrentTool(0);
    Press(w, "g1Tool");
    MarkReflections(w, QPointF(256 + 64, 256), QPointF(256, 256 + 64));
    // A cancelled phase dialog computes nothing.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    Press(w, "calculatePhase");
    EXPECT_EQ(Result(w, "Phase Image 2"), nullptr);
    EXPECT_EQ(w->ResultCount(), 2);
    // A mask radius of 0 is refused.
    SetModalDialogHook([](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("maskRadius"))->setText(QString());
        d->accept();
        return int(QDialog::Accepted);
    });
    Press(w, "calculatePhase");
    EXPECT_EQ(Result(w, "Phase Image 2"), nullptr);
    EXPECT_TRUE(gGpaAlerts.last().contains(QStringLiteral("radius")));
    AcceptDialogs();
    Press(w, "calculatePhase");
    Press(w, "g1RadioButton");
    Press(w, "calculatePhase");
    ASSERT_NE(Result(w, "Phase Image 1"), nullptr);
    // Refinement without a selection says so.
    w->SelectResultImageByName(QStringLiteral("Phase Image 1"));
    Press(w, "createMoire");
    ASSERT_NE(Result(w, "Moire Image-G1"), nullptr);
    // A cancelled displacement dialog leaves Create disabled: there is no ux.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    Press(w, "calculateDisplacements");
    EXPECT_EQ(Result(w, "ux"), nullptr);
    EXPECT_FALSE(Control<QPushButton>(w, "createMap")->isEnabled());
}

TEST_F(GeometricPhaseWindow, AddPhaseUnwrapAndSetAsPhaseImage)
{
    TGeometricPhaseAnalysisWindow* w = Open(ExpandedLatticeImage());
    ASSERT_NE(w, nullptr);
    MarkReflections(w, QPointF(256 + 64, 256), QPointF(256, 256 + 64));
    Press(w, "g1RadioButton");
    Press(w, "calculatePhase");
    TImage* p1 = Result(w, "Phase Image 1");
    ASSERT_NE(p1, nullptr);
    ASSERT_EQ(w->mCurrentImage, p1);
    // A phase that brings a point of the left half to pi: the ramp towards the
    // halves then wraps.
    const float before = p1->GetPixelValue(100, 100);
    const double added = M_PI - p1->GetPixelValue(120, 256);
    Control<QLineEdit>(w, "addPhaseValue")->setText(QString::number(added, 'g', 8));
    Press(w, "addPhase");
    const double expected = std::remainder(double(before) + added, 2 * M_PI);
    EXPECT_NEAR(p1->GetPixelValue(100, 100), expected, 1e-5);
    // The phase varies across the halves (the reference lies between their
    // lattices): about pi it wraps. (The filtering makes the outer edges, where the lattice ends,
    // ragged: they are left out.)
    auto largestStep = [](const TImage& image) {
        double largest = 0.0;
        for (int x = 33; x < 480; ++x)
            largest = std::max(largest, double(std::fabs(image.GetPixelValue(x, 256) - image.GetPixelValue(x - 1, 256))));
        return largest;
    };
    ASSERT_GT(largestStep(*p1), M_PI);
    // Unwrapping from the centre with the default tolerance.
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return int(QDialog::Accepted);
    });
    Press(w, "unwrapXY");
    TImage* unwrapped = Result(w, "Unwrapped Phase Image 1");
    ASSERT_NE(unwrapped, nullptr);
    EXPECT_EQ(w->mCurrentImage, unwrapped);
    EXPECT_LT(largestStep(*unwrapped), 1.0);
    const auto [low, high] = CentralRange(*unwrapped);
    EXPECT_FLOAT_EQ(unwrapped->BlackLevel(), low);
    EXPECT_FLOAT_EQ(unwrapped->WhiteLevel(), high);
    ASSERT_TRUE(Control<QPushButton>(w, "setAsPhaseImage")->isEnabled());
    EXPECT_EQ(Control<QPushButton>(w, "setAsPhaseImage")->text(), QStringLiteral("Set As Phase Image 1"));
    Press(w, "setAsPhaseImage");
    EXPECT_EQ(w->mCurrentImage, p1);
    EXPECT_FLOAT_EQ(p1->GetPixelValue(500, 256), unwrapped->GetPixelValue(500, 256));
}

TEST_F(GeometricPhaseWindow, RealStrontiumTitanateImage)
{
    // The real 1024 x 1024 image (0.10013 A per pixel): the {100} spots lie
    // about 26 Fourier pixels from the centre along x and y.
    OpenImageFromPath(testsupport::RealDataPath(QStringLiteral("tia/16_STOimage_1.ser")));
    ASSERT_FALSE(ImageWindowList().isEmpty());
    TGeometricPhaseAnalysisWindow* w = OpenFrom(ImageWindowList().last());
    ASSERT_NE(w, nullptr);
    TImage* spectrum = Result(w, "PowerSpectrum");
    ASSERT_NE(spectrum, nullptr);
    // The strongest spots near the {100} positions, found here in the spectrum.
    auto strongest = [&](int cx, int cy) {
        QPointF best(cx, cy);
        float value = -1.0f;
        for (int y = cy - 8; y <= cy + 8; ++y)
            for (int x = cx - 8; x <= cx + 8; ++x)
                if (const float v = spectrum->GetArray()->ValueAt(float(x), float(y)); v > value) {
                    value = v;
                    best = QPointF(x, y);
                }
        return best;
    };
    MarkReflections(w, strongest(512 + 26, 512), strongest(512, 512 + 26));
    ASSERT_TRUE(w->mG1Circle && w->mG2Circle);
    Press(w, "calculatePhase");
    Press(w, "g1RadioButton");
    Press(w, "calculatePhase");
    ASSERT_TRUE(Result(w, "Phase Image 1") && Result(w, "Phase Image 2"));
    Press(w, "calculateStrain");
    TImage* exx = Result(w, "exx'");
    ASSERT_NE(exx, nullptr);
    EXPECT_EQ(w->mCurrentImage->GetName(), QStringLiteral("e2"));
    // A crystal without defects: the strain in the middle is a small fraction.
    EXPECT_LT(std::fabs(MeanOver(*exx, 300, 724, 300, 724)), 0.01);
    EXPECT_LT(std::fabs(MeanOver(*Result(w, "eyy'"), 300, 724, 300, 724)), 0.01);
}




// Marks every text of the option dialogs with the context it was translated in.
class ContextMarker : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (!context || !QByteArray(context).startsWith("TCalculateGeometricPhase"))
            return QString();
        return QStringLiteral("[%1]%2").arg(QLatin1String(context), QString::fromUtf8(source));
    }
};

// What a dialog shows as it opens: its title, every label, and the names of
// the checked buttons and the texts of the edits.
struct Shown {
    QString title;
    QStringList texts, checked;
    QMap<QString, QString> edits;
};
Shown gShown;

Shown Capture(QDialog* d)
{
    Shown s;
    s.title = d->windowTitle();
    for (auto* l : d->findChildren<QLabel*>())
        s.texts << l->text();
    for (auto* g : d->findChildren<QGroupBox*>())
        s.texts << g->title();
    for (auto* b : d->findChildren<QAbstractButton*>()) {
        if (b->isCheckable())
            s.texts << b->text();
        if (b->isChecked())
            s.checked << b->objectName();
    }
    for (auto* e : d->findChildren<QLineEdit*>())
        s.edits[e->objectName()] = e->text();
    return s;
}


TEST_F(GeometricPhaseWindow, DialogsOpenOnTheirDefaultsWithTextsInTheirOwnContext)
{
    ContextMarker marker;
    QCoreApplication::installTranslator(&marker);
    struct Remove {
        QTranslator* t;
        ~Remove() { QCoreApplication::removeTranslator(t); }
    } remove{&marker};
    TGeometricPhaseAnalysisWindow* w = Open(ExpandedLatticeImage());
    ASSERT_NE(w, nullptr);
    MarkReflections(w, QPointF(256 + 64, 256), QPointF(256, 256 + 64));
    Control<QLineEdit>(w, "g2Radius")->setText(QStringLiteral("12.5"));
    Press(w, "g2Set");
    SetModalDialogHook([](QDialog* d) {
        gShown = Capture(d);
        d->accept();
        return int(QDialog::Accepted);
    });
    // The phase dialog: Gaussian mask, the circle's radius, only the phase image.
    Press(w, "calculatePhase");
    const QString phase = QStringLiteral("[TCalculateGeometricPhaseDialog]");
    EXPECT_EQ(gShown.title, phase + QStringLiteral("Calculate Phase Image"));
    for (const char* text : {"Type of Mask", "Radius / Sigma", "Px", "Gaussian Mask", "Geometric Phase Image",
                             "x and y components of local g-vector", "Calculate and show the following images"})
        EXPECT_TRUE(gShown.texts.contains(phase + QLatin1String(text))) << text;
    EXPECT_EQ(gShown.checked, (QStringList{"gaussianMask", "phaseImage"}));
    EXPECT_EQ(gShown.edits.value(QStringLiteral("maskRadius")), QStringLiteral("12.5"));
    ASSERT_NE(Result(w, "Phase Image 2"), nullptr);
    Press(w, "g1RadioButton");
    Press(w, "calculatePhase");
    ASSERT_NE(Result(w, "Phase Image 1"), nullptr);

    const QString displacement = QStringLiteral("[TCalculateGeometricPhaseDisplacementDialog]");
    Press(w, "calculateDisplacements");
    EXPECT_EQ(gShown.title, displacement + QStringLiteral("Calculate Displacements Options"));
    for (const char* text : {"Picture coordinates (x,y)", "Miller indices", "g1", "g2", "h:", "k:"})
        EXPECT_TRUE(gShown.texts.contains(displacement + QLatin1String(text))) << text;
    EXPECT_EQ(gShown.checked, QStringList{"pictureCoordinates"});
    const QMap<QString, QString> indices{{"g1H", "1"}, {"g1K", "0"}, {"g2H", "0"}, {"g2K", "1"}};
    EXPECT_EQ(gShown.edits, indices);

    const QString lattice = QStringLiteral("[TCalculateGeometricPhaseLatticeDialog]");
    Press(w, "calculateLattice");
    EXPECT_EQ(gShown.title, lattice + QStringLiteral("Lattice Parameter Options"));
    for (const char* text : {"Calculate local lattice parameters", "Miller indices of the reciprocal vectors :", "g2", "k:"})
        EXPECT_TRUE(gShown.texts.contains(lattice + QLatin1String(text))) << text;
    EXPECT_EQ(gShown.edits, indices);

    // The strain dialog: exactly the symmetric strain and the principal strains.
    const QString strain = QStringLiteral("[TCalculateGeometricPhaseStrainDialog]");
    Press(w, "calculateStrain");
    EXPECT_EQ(gShown.title, strain + QStringLiteral("Calculate Strain Options"));
    EXPECT_TRUE(gShown.texts.contains(strain + QString::fromUtf8("Rigid Rotation Angle \u03A9 (Asymmetric Matrix)")));
    EXPECT_EQ(gShown.checked, (QStringList{"symmetricStrain", "principalStrains"}));
}

// Texts read back as the user typed them: integers only for the indices, six
// significant digits for the radius; units 1 opens on the lattice parameters.
TEST(GeometricPhaseDialogs, TypedTextsAreReadBackAsTheRecordHoldsThem)
{
    TGeometricPhaseDisplacementOptions d;
    d.units = TGeometricPhaseDisplacementOptions::kLatticeCoordinates;
    d.g1H = 2;
    d.g1K = -1;
    {
        TCalculateGeometricPhaseDisplacementDialog dialog(&d);
        EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("latticeCoordinates"))->isChecked());
        dialog.accept();
    }
    EXPECT_EQ(d.units, TGeometricPhaseDisplacementOptions::kLatticeCoordinates);
    EXPECT_EQ(d.g1H, 2.0);
    EXPECT_EQ(d.g1K, -1.0);
    const struct {
        const char* typed;
        double read;
    } indices[] = {{"-1", -1.0}, {"1.5", 0.0}, {"", 0.0}, {"x", 0.0}, {"3", 3.0}};
    for (const auto& c : indices) {
        TCalculateGeometricPhaseDisplacementDialog dialog(&d);
        dialog.findChild<QLineEdit*>(QStringLiteral("g2K"))->setText(QLatin1String(c.typed));
        dialog.accept();
        EXPECT_EQ(d.g2K, c.read) << c.typed;
    }
    const struct {
        float radius;
        const char* shown;
        float read;
    } radii[] = {{12.5f, "12.5", 12.5f}, {1234567.0f, "1.23457e+06", 1234570.0f}, {1.0f, "1", 1.0f}};
    for (const auto& c : radii) {
        TGeometricPhaseOptions o;
        o.maskRadius = c.radius;
        TCalculateGeometricPhaseDialog dialog(&o);
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("maskRadius"))->text(), QLatin1String(c.shown));
        dialog.accept();
        EXPECT_EQ(o.maskRadius, c.read) << c.shown;
    }
}

} // namespace gpa_window_test
