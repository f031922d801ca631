// The STEM output window as a user drives it: paging through the rings of
// each thickness, typed angles, repetitions and blur widths refused outside
// their ranges, the saved ring image, and the form's own texts.
#include "WindowFixtures.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numeric>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "fileformats/open/OpenImageFile.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "overlays/detector/TAnnularDetector.h"
#include "simulation/stemcbed/STEMSlices.h"
#include "simulation/windows/STEMOutputWindow.h"
#include "simulation/windows/SimulationProgressDialog.h"

namespace stem_output_window_test {

constexpr double kLambda = 0.0197;  // A, 300 kV
constexpr double kRingWidth = 0.25; // 1/A

// An 8 x 8 scan over 16 x 16 A, four rings, two thicknesses; pixel i of ring
// k at thickness t holds 100 t + 10 k + i % 7, so every sum says what it spans.
std::shared_ptr<TSTEMRingVolumes> PagedRings()
{
    auto v = std::make_shared<TSTEMRingVolumes>();
    v->nX = v->nY = 8;
    v->rings = 4;
    v->width = v->height = 16.0;
    v->ringWidth = kRingWidth;
    v->wavelength = kLambda;
    v->innerAperture = 5.0f;   // nearest ring edge: 1
    v->outerAperture = 15.0f;  // nearest ring edge: 3
    v->thicknesses = {10.0f, 20.0f};
    for (int t = 0; t < 2; ++t) {
        std::vector<float> volume(64 * 4);
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 64; ++i)
                volume[size_t(k) * 64 + i] = float(100 * t + 10 * k + i % 7);
        v->volumes.push_back(std::move(volume));
    }
    return v;
}

float RingValue(int t, int k, int i) { return float(100 * t + 10 * k + i % 7); }

double RingEdge(int k) { return 1000.0 * std::atan(kLambda * kRingWidth * k); }

// What a user pasting into a box does: the whole text replaced at once.
void PasteInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
}

template <class T>
T* Control(QWidget& window, const char* name)
{
    T* control = window.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(control) << name;
    return control;
}

QString LabelText(QWidget& window, const char* name) { return Control<QLabel>(window, name)->text(); }

class STEMOutputWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallImageWindows(); }
    void TearDown() override { SetModalDialogHook({}); }
};

} // namespace stem_output_window_test

using namespace stem_output_window_test;

TEST_F(STEMOutputWindowTest, PagesTheRingsOfEachThicknessThroughTheStackControls)
{
    TSTEMOutputWindow window(PagedRings(), QStringLiteral("paged"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* forward = Control<QPushButton>(window, "forward");
    auto* backward = Control<QPushButton>(window, "backward");
    auto* group = Control<QGroupBox>(window, "imageStack");
    auto* inner = Control<QSlider>(window, "innerApertureSlider");
    auto* stackView = Control<QRadioButton>(window, "displayImageStack");
    // STEM-image mode at the start: paging off, the detector controls on.
    EXPECT_FALSE(forward->isEnabled() || backward->isEnabled() || group->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_EQ(LabelText(window, "imageNumber"), QStringLiteral("-"));
    EXPECT_EQ(window.InnerRing(), 1);
    EXPECT_EQ(window.OuterRing(), 3);
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[5], RingValue(0, 1, 5) + RingValue(0, 2, 5));

    ASSERT_TRUE(stackView->isEnabled());
    QTest::mouseClick(stackView, Qt::LeftButton);
    EXPECT_EQ(window.Mode(), TSTEMOutputWindow::kImageStack);
    EXPECT_TRUE(forward->isEnabled() && backward->isEnabled() && group->isEnabled());
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(window, "outerApertureAngle")->isEnabled());
    EXPECT_FALSE(Control<TImageWidget>(window, "fourierDisplay")->isEnabled());

    // Number, count and angle range of the ring shown, and its pixels.
    struct Page {
        QPushButton* button;
        int ring;
    };
    const Page pages[] = {{nullptr, 0}, {forward, 1}, {forward, 2}, {forward, 3},
                          {forward, 0},  // past the last ring: the first again
                          {backward, 3}, // before the first: the last
                          {backward, 2}};
    for (const Page& p : pages) {
        if (p.button)
            QTest::mouseClick(p.button, Qt::LeftButton);
        SCOPED_TRACE(p.ring);
        EXPECT_EQ(window.CurrentSection(), p.ring);
        EXPECT_EQ(LabelText(window, "imageNumber"), QString::number(p.ring + 1));
        EXPECT_EQ(LabelText(window, "numberOfImages"), QStringLiteral("4"));
        EXPECT_EQ(LabelText(window, "innerApertureLabel"), QString::asprintf("%0.1f", RingEdge(p.ring)));
        EXPECT_EQ(LabelText(window, "outerApertureLabel"), QString::asprintf("%0.1f", RingEdge(p.ring + 1)));
        EXPECT_FLOAT_EQ(window.CurrentImage().Data()[12], RingValue(0, p.ring, 12));
    }

    // The other thickness shows its own volume's ring and says so; coming
    // back finds the ring paged to before.
    auto* list = Control<QListWidget>(window, "thicknessDisplay");
    auto clickRow = [list](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    };
    clickRow(1);
    EXPECT_EQ(window.CurrentThickness(), 1);
    EXPECT_EQ(LabelText(window, "imageNumber"), QStringLiteral("1"));
    EXPECT_EQ(LabelText(window, "outerApertureLabel"), QString::asprintf("%0.1f", RingEdge(1)));
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[3], RingValue(1, 0, 3));
    clickRow(0);
    EXPECT_EQ(LabelText(window, "imageNumber"), QStringLiteral("3"));
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[3], RingValue(0, 2, 3));

    // Back to the detector image: the rings between the sliders again.
    QTest::mouseClick(Control<QRadioButton>(window, "displaySTEMImage"), Qt::LeftButton);
    EXPECT_EQ(window.Mode(), TSTEMOutputWindow::kSTEMImage);
    EXPECT_FALSE(forward->isEnabled() || group->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
    for (const char* label : {"imageNumber", "numberOfImages", "innerApertureLabel", "outerApertureLabel"})
        EXPECT_EQ(LabelText(window, label), QStringLiteral("-")) << label;
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[5], RingValue(0, 1, 5) + RingValue(0, 2, 5));
}

TEST_F(STEMOutputWindowTest, TypedAnglesOutsideTheirRangesChangeNothing)
{
    // At the start: inner 5 mrad on ring 1, outer 15 mrad on ring 3; the
    // largest angle is the edge of ring 4 (19.70 mrad).
    struct Case {
        const char* box;
        const char* text;
        float inner, outer;  // angles after typing
        int innerRing, outerRing;
    };
    const Case cases[] = {
        {"innerApertureAngle", "-1", 5, 15, 1, 3},
        {"innerApertureAngle", "15", 5, 15, 1, 3},   // at the outer angle
        {"innerApertureAngle", "abc", 0, 15, 0, 3},  // unreadable reads 0
        {"innerApertureAngle", "10", 10, 15, 2, 3},
        {"innerApertureAngle", "14.9", 14.9f, 15, 2, 3},  // nearest ring 3 is the outer slider's
        {"outerApertureAngle", "19.7", 5, 15, 1, 3},  // at the largest angle
        {"outerApertureAngle", "5", 5, 15, 1, 3},     // at the inner angle
        {"outerApertureAngle", "12", 5, 12, 1, 2},
        {"outerApertureAngle", "6", 5, 6, 1, 2},      // nearest ring 1 is the inner slider's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text);
        TSTEMOutputWindow window(PagedRings(), QStringLiteral("angles"));
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NEAR(window.MaximumAngle(), RingEdge(4), 1e-4);
        PasteInto(Control<QLineEdit>(window, c.box), QString::fromLatin1(c.text));
        EXPECT_NEAR(window.InnerAngle(), c.inner, 1e-5);
        EXPECT_NEAR(window.OuterAngle(), c.outer, 1e-5);
        EXPECT_EQ(window.InnerRing(), c.innerRing);
        EXPECT_EQ(window.OuterRing(), c.outerRing);
        float sum = 0;
        for (int k = c.innerRing; k < c.outerRing; ++k)
            sum += RingValue(0, k, 4);
        EXPECT_FLOAT_EQ(window.CurrentImage().Data()[4], sum);
    }

    // The sliders cannot cross: inner onto the outer stops a ring below it.
    TSTEMOutputWindow window(PagedRings(), QStringLiteral("sliders"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    Control<QSlider>(window, "innerApertureSlider")->setValue(4);
    EXPECT_EQ(window.InnerRing(), 2);
    EXPECT_EQ(Control<QLineEdit>(window, "innerApertureAngle")->text(), QString::number(std::lround(RingEdge(2))));
    Control<QSlider>(window, "outerApertureSlider")->setValue(0);
    EXPECT_EQ(window.OuterRing(), 3);
}

TEST_F(STEMOutputWindowTest, RepetitionsAndBlurWidthTakeEffectAtOnce)
{
    auto rings = PagedRings();
    rings->pointSpreadFunction = 1.5f;
    rings->innerAperture = 0;
    rings->outerAperture = 25;  // beyond the largest angle: starts there
    TSTEMOutputWindow window(rings, QStringLiteral("cells"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_NEAR(window.OuterAngle(), RingEdge(4), 1e-4);
    EXPECT_EQ(window.OuterRing(), 4);
    auto* sigma = Control<QLineEdit>(window, "sigma");
    EXPECT_EQ(sigma->text(), QStringLiteral("0.7")) << "the box keeps its own text";
    auto* numX = Control<QLineEdit>(window, "numX");
    EXPECT_EQ(numX->text(), QStringLiteral("1"));

    const TArray plain = rings->Sum(0, 0, 4);
    auto pixels = [](const TArray& a) { return std::vector<float>(a.Data(), a.Data() + a.Count()); };
    auto total = [&pixels](const TArray& a) {
        const std::vector<float> v = pixels(a);
        return std::accumulate(v.begin(), v.end(), 0.0);
    };
    // A blur moves intensity between pixels and keeps the total.
    EXPECT_NE(pixels(window.CurrentImage()), pixels(plain));
    EXPECT_NEAR(total(window.CurrentImage()), total(plain), 1e-4 * total(plain));
    for (const char* off : {"0", "-2"}) {
        PasteInto(sigma, QString::fromLatin1(off));
        EXPECT_EQ(pixels(window.CurrentImage()), pixels(plain)) << off;
    }
    PasteInto(sigma, QStringLiteral("1.5"));
    EXPECT_NE(pixels(window.CurrentImage()), pixels(plain));

    // 1 to 999 copies of the cell; anything else changes nothing.
    ASSERT_TRUE(window.ShownImage());
    const int width = window.ShownImage()->Width();
    EXPECT_EQ(width, 8);
    const struct {
        const char* text;
        int copies;
    } counts[] = {{"0", 1}, {"1000", 1}, {"two", 1}, {"3", 3}, {"999", 999}};
    for (const auto& c : counts) {
        PasteInto(numX, QString::fromLatin1(c.text));
        ASSERT_TRUE(window.ShownImage());
        EXPECT_EQ(window.ShownImage()->Width(), width * c.copies) << c.text;
        EXPECT_EQ(window.ShownImage()->Height(), 8) << c.text;
        if (c.copies == 999)
            continue;
        PasteInto(numX, QStringLiteral("1"));
    }
    PasteInto(numX, QStringLiteral("1"));
    PasteInto(Control<QLineEdit>(window, "numY"), QStringLiteral("2"));
    EXPECT_EQ(window.ShownImage()->Height(), 16);
    EXPECT_NEAR(window.ShownImage()->PhysicalHeight(), 32.0, 1e-3);
}

TEST_F(STEMOutputWindowTest, SavesTheRingAsRecordedAndAsksBeforeClosing)
{
    QTemporaryDir dir;
    auto rings = PagedRings();
    rings->pointSpreadFunction = 1.0f;  // shown blurred; saved as recorded
    auto* window = new TSTEMOutputWindow(rings, QStringLiteral("save"));
    window->show();
    QTest::mouseClick(Control<QRadioButton>(*window, "displayImageStack"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(*window, "forward"), Qt::LeftButton);
    const QString path = dir.filePath(QStringLiteral("ring.tif"));
    SetModalDialogHook([&path](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectFile(path);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    auto* save = Control<QPushButton>(*window, "saveCurrentImage");
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    std::unique_ptr<TImage> saved(OpenImageFile(path));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->Width(), 8);
    for (int i : {0, 9, 63})
        EXPECT_FLOAT_EQ(saved->GetPixelValue(i % 8, i / 8), RingValue(0, 1, i)) << i;

    // Closing asks; Cancel keeps the window, Discard lets it go.
    QString asked;
    int answer = QMessageBox::Cancel;
    SetModalDialogHook([&asked, &answer](QDialog* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
            asked = box->text();
            return answer;
        }
        return int(QDialog::Rejected);
    });
    QPointer<TSTEMOutputWindow> guard(window);
    window->close();
    EXPECT_EQ(asked, QStringLiteral("Do you want to save the current Image Set as an ImageStack before closing the Window?"));
    ASSERT_TRUE(guard && window->isVisible());
    answer = QMessageBox::Discard;
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

// Alt held while closing: no question; the front window closes, another stays.
TEST_F(STEMOutputWindowTest, AltClosesTheFrontWindowWithoutAsking)
{
    int questions = 0;
    SetModalDialogHook([&questions](QDialog*) {
        ++questions;
        return int(QMessageBox::Cancel);
    });
    auto* back = new TSTEMOutputWindow(PagedRings(), QStringLiteral("back"));
    auto* front = new TSTEMOutputWindow(PagedRings(), QStringLiteral("front"));
    QPointer<TSTEMOutputWindow> backGuard(back), frontGuard(front);
    back->show();
    front->show();
    front->MakeFront();
    for (TSTEMOutputWindow* w : {back, front})
        QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
    back->close();
    EXPECT_TRUE(backGuard && back->isVisible()) << "not the front window";
    front->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frontGuard);
    EXPECT_EQ(questions, 0);
    SetModalDialogHook({});
    if (backGuard) {
        QTest::keyRelease(back, Qt::Key_Alt, Qt::NoModifier);
        SetModalDialogHook([](QDialog*) { return int(QMessageBox::Discard); });
        back->close();
        SetModalDialogHook({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(STEMOutputWindowTest, FormShowsItsOwnTexts)
{
    TSTEMOutputWindow window(PagedRings(), QStringLiteral("SrTiO3"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("STEM Output Window - SrTiO3"));
    EXPECT_EQ(window.minimumSize(), QSize(970, 684));
    EXPECT_EQ(window.maximumSize(), QSize(970, 684));
    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"label", "Inner Aperture [mrad]"},
        {"label_2", "Outer Aperture [mrad]"},
        {"label_7", "Double click in image to make it display in separate image window"},
        {"label_8", "Thickness [Å]"},
        {"label_9", "Number of Unit Cells X:"},
        {"label_10", "Y:"},
        {"label_12", "Sigma FWHM point spread Function"},
        {"label_11", "Å"},
        {"imageLabel", "Image #"},
        {"ofLabel", "of"},
        {"fromLabel", "From:"},
        {"toLabel", "To:"},
        {"mradLabel", "mrad"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(LabelText(window, t.name), QString::fromUtf8(t.text)) << t.name;
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {
        {"saveCurrentImage", "Save Current Image..."},
        {"saveCurrentStack", "Save Current Image Stack as MRC file..."},
        {"backward", "<"},
        {"forward", ">"},
        {"rectangularImage", "Rectangular Image (oblique unit cell)"},
        {"displaySTEMImage", "Current STEM Image as a function of Inner and Outer Detector Radii"},
        {"displayImageStack", "ImageStack: Images as a function of reciprocal scattering angle"},
    };
    for (const auto& b : buttons)
        EXPECT_EQ(Control<QAbstractButton>(window, b.name)->text(), QString::fromUtf8(b.text)) << b.name;
    EXPECT_EQ(Control<QGroupBox>(window, "imageStack")->title(), QStringLiteral("Image Stack"));
    auto* list = Control<QListWidget>(window, "thicknessDisplay");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("20.00 A"));
    // The angle boxes and distances show the starting detector: 5 and 15 mrad.
    EXPECT_EQ(Control<QLineEdit>(window, "innerApertureAngle")->text(), QStringLiteral("5"));
    EXPECT_EQ(Control<QLineEdit>(window, "outerApertureAngle")->text(), QStringLiteral("15"));
    EXPECT_EQ(LabelText(window, "outerApertureDistance"),
              QString::asprintf("%.2f", kLambda / std::tan(0.015)));
}

namespace stem_output_window_test {
// What the set-up progress showed, step by step (the dialog processes events
// as each step starts).
QStringList gSetupTexts;
void NoteSetupText()
{
    if (TProgressDialog* d = SimulationProgressDialog()) {
        const QString shown = d->windowTitle() + QStringLiteral(" | ") + d->MessageText();
        if (gSetupTexts.isEmpty() || gSetupTexts.last() != shown)
            gSetupTexts << shown;
    }
}
} // namespace stem_output_window_test

// The set-up shows its steps under "Setting up Output Window" as they run:
// the blur only with a point spread, the angle and sampling steps only for a
// rectangular image of an oblique cell; the dialog is gone once the window is up.
TEST_F(STEMOutputWindowTest, SetUpShowsEachStepAsItRuns)
{
    const TProcessEventsHandler previous = InstalledProcessEventsHandler();
    SetProcessEventsHandler(NoteSetupText);
    const QString title = QStringLiteral("Setting up Output Window | ");
    struct Case {
        float pointSpread;
        bool adjustAngle;
        QStringList texts;
    };
    const Case cases[] = {
        {0.7f, true,
         {"Preparing Images..", "Applying Point Spread Function....", "Repeating the Image ...",
          "Adjusting Image Angle...", "Adjusting Image Sampling...", "Creating Power Spectrum..."}},
        {0.0f, false, {"Preparing Images..", "Repeating the Image ...", "Creating Power Spectrum..."}},
    };
    for (const Case& c : cases) {
        auto rings = PagedRings();
        rings->cellAngle = 75.0;
        rings->pointSpreadFunction = c.pointSpread;
        rings->adjustAngle = c.adjustAngle;
        gSetupTexts.clear();
        {
            TSTEMOutputWindow window(rings, QStringLiteral("SrTiO3"));
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            EXPECT_FALSE(SimulationProgressDialog());
            EXPECT_TRUE(window.ShownImage());
        }
        QStringList seen;
        for (const QString& t : gSetupTexts) {
            EXPECT_TRUE(t.startsWith(title)) << t.toStdString();
            seen << t.mid(title.size()).section(QStringLiteral(" Estimated"), 0, 0);
        }
        EXPECT_EQ(seen, c.texts) << seen.join(" / ").toStdString();
    }
    SetProcessEventsHandler(previous);
}

TEST_F(STEMOutputWindowTest, RingsOverTheSpectrumOfAnObliqueCellMeetItsReflectionsInEveryDirection)
{
    // A 10 x 14 A cell at gamma = 70 degrees on a 40 x 56 grid whose potential
    // is one cosine of Fourier index (u, v): its spectrum has a peak at
    // g = u a* + v b*. A detector angle typed for |g| must put the ring
    // through that peak, along a*, along b* and between them.
    constexpr double a = 10.0, b = 14.0, gamma = 70.0 * M_PI / 180.0;
    constexpr int Nx = 40, Ny = 56;
    // Reciprocal vectors of a = (a, 0), b = (b cos gamma, b sin gamma).
    const double as[2] = {1.0 / a, -std::cos(gamma) / (a * std::sin(gamma))};
    const double bs[2] = {0.0, 1.0 / (b * std::sin(gamma))};
    struct Case {
        int u, v;
    } cases[] = {{16, 0}, {0, 20}, {8, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
        auto slice = std::make_shared<TArray>(Nx, Ny, TArray::kComplex);
        for (int y = 0; y < Ny; ++y)
            for (int x = 0; x < Nx; ++x)
                slice->At(x, y)[0] = float(std::cos(2.0 * M_PI * (double(c.u * x) / Nx + double(c.v * y) / Ny)));
        auto rings = PagedRings();
        rings->cellAngle = float(180.0 - 70.0);  // the scan's images carry the supplement
        rings->ringWidth = 0.05;
        rings->rings = 40;
        for (auto& volume : rings->volumes)
            volume.assign(size_t(rings->nX) * rings->nY * 40, 1.0f);
        ASSERT_TRUE(STEMPotentialSpectrum({slice}, Nx, Ny, 1, rings->spectrum));
        rings->spectrumDk = 1.0 / a;
        rings->spectrumDkB = 1.0 / b;
        const double gx = c.u * as[0] + c.v * bs[0], gy = c.u * as[1] + c.v * bs[1];
        const double mrad = 1000.0 * std::atan(kLambda * std::hypot(gx, gy));

        TSTEMOutputWindow window(rings, QStringLiteral("oblique spectrum"));
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* fourier = Control<TImageWidget>(window, "fourierDisplay");
        TAnnularDetector* ring = window.DetectorRings();
        ASSERT_TRUE(fourier && ring && fourier->ShownImage());
        ASSERT_LT(mrad, window.MaximumAngle());
        PasteInto(Control<QLineEdit>(window, "outerApertureAngle"), QString::number(mrad, 'f', 3));
        ASSERT_NEAR(window.OuterAngle(), mrad, 1e-3);

        // The peak where the spectrum is drawn: the brightest pixel, refined
        // to the weighted centre of its neighbourhood.
        const TImage& shown = *fourier->ShownImage();
        int px = 0, py = 0;
        for (int y = 0; y < shown.Height(); ++y)
            for (int x = 0; x < shown.Width(); ++x)
                if (shown.GetPixelValue(x, y) > shown.GetPixelValue(px, py))
                    px = x, py = y;
        double sx = 0, sy = 0, sw = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const double w = shown.GetPixelValue(px + dx, py + dy);
                sx += w * (px + dx);
                sy += w * (py + dy);
                sw += w;
            }
        QPointF peak(sx / sw, sy / sw);
        fourier->ImageToScreen(peak);
        const auto handles = ring->ScreenHandles();
        const QPointF centre = (handles[4] + handles[5]) / 2.0;
        const double radius = (handles[5].x() - handles[4].x()) / 2.0;
        ASSERT_GT(ring->OuterRadius(), 5.0f);
        // The resampled spectrum places a peak to within half a pixel.
        const double pixel = radius / ring->OuterRadius();
        EXPECT_NEAR(std::hypot(peak.x() - centre.x(), peak.y() - centre.y()), radius, 0.5 * pixel);
    }
}
