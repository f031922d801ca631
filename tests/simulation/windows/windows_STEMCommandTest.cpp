// Calculate > STEM Image(s) as a user reaches it: the input dialog opens on
// the simulation's settings with its defaults from the microscope, a bad
// field is refused naming it and nothing runs, a small scan runs on the
// worker with progress and shows its image, and Stop ends a scan cleanly.
#include "WindowFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QScrollArea>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <cmath>

#include "app/floating/InfoWindow.h"
#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/platform/PhysicalMemory.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/TDrawingArea.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/detector/TAnnularDetector.h"
#include "microscope/TMicroscope.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "core/ui/ProgressDialogs.h"
#include "simulation/windows/SimulationProgressDialog.h"
#include "simulation/windows/STEMOutputWindow.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace stem_command_test {

// Rings for the output window alone: one thickness (10 A), lambda of
// 300 kV, the detector asking for 0 to 200 mrad, every value 0.
std::shared_ptr<TSTEMRingVolumes> FewRings(int nX, int nY, int rings, double width, double height, double ringWidth)
{
    auto v = std::make_shared<TSTEMRingVolumes>();
    v->nX = nX;
    v->nY = nY;
    v->rings = rings;
    v->width = width;
    v->height = height;
    v->ringWidth = ringWidth;
    v->wavelength = 0.0197;
    v->innerAperture = 0;
    v->outerAperture = 200;
    v->thicknesses = {10.0f};
    v->volumes.assign(1, std::vector<float>(size_t(nX) * nY * rings));
    return v;
}

class STEMCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallImageWindows(); }
    void TearDown() override { SetModalDialogHook({}); }
};

// Answers the STEM dialog: fields by object name, then OK; what it showed is kept.
struct TSTEMAnswer {
    std::vector<std::pair<const char*, QString>> edits;
    std::vector<const char*> checks;    // checkable groups to check
    std::vector<const char*> unchecks;  // check boxes to clear
    int points = 32;
    int asked = 0;
    bool accepted = false;
    QString title, focus, maxAngle, radius, inner;
    double probeAngle = 0;
    explicit TSTEMAnswer(std::vector<std::pair<const char*, QString>> values, int samplingPoints = 32)
        : edits(std::move(values)), points(samplingPoints)
    {
        SetModalDialogHook([this](QDialog* d) { return Answer(d); });
    }
    int Answer(QDialog* d)
    {
        {
            if (d->objectName() != QLatin1String("TSTEMInputDialog"))
                return int(QDialog::Rejected);
            ++asked;
            title = d->windowTitle();
            focus = d->findChild<QSpinBox*>(QStringLiteral("focus"))->text();
            probeAngle = d->findChild<QDoubleSpinBox*>(QStringLiteral("probeAngle"))->value();
            maxAngle = d->findChild<QLabel*>(QStringLiteral("maxAngle"))->text();
            radius = d->findChild<QLabel*>(QStringLiteral("probeRadius"))->text();
            inner = d->findChild<QLineEdit*>(QStringLiteral("innerAperture"))->text();
            d->findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(points);
            for (const char* name : checks)
                if (auto* box = d->findChild<QGroupBox*>(QLatin1String(name)))
                    box->setChecked(true);
            for (const char* name : unchecks)
                if (auto* box = d->findChild<QCheckBox*>(QLatin1String(name)))
                    box->setChecked(false);
            for (auto& [field, text] : edits)
                if (auto* edit = d->findChild<QLineEdit*>(QLatin1String(field)))
                    edit->setText(text);
            d->accept();
            accepted = d->result() == QDialog::Accepted;
            return d->result();
        }
    }
};

} // namespace stem_command_test

using namespace stem_command_test;

TEST_F(STEMCommandTest, OpensWithMicroscopeDefaultsRunsAScanAndShowsItsImage)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    testsupport::AlertRecorder alerts;
    TSTEMAnswer answer({{"scanIncrement", QStringLiteral("8")}, {"oversampleValue", QStringLiteral("1")}});
    ASSERT_TRUE(ItemReachable(w, "actionCalculate_STEM_Images"));
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
    EXPECT_EQ(answer.asked, 1);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.title, QStringLiteral("Calculate STEM Images for SrTiO3"));
    // Cs 0.6 mm at 300 kV: focus -sqrt(Cs lambda), angle 1.41 (lambda/Cs)^(1/4), inner 1000 lambda/0.45.
    EXPECT_EQ(answer.focus, QStringLiteral("-343"));
    EXPECT_NEAR(answer.probeAngle, 10.7, 0.051);
    EXPECT_EQ(answer.inner, QStringLiteral("43.7"));
    EXPECT_EQ(answer.maxAngle, QStringLiteral("105"));
    EXPECT_EQ(answer.radius, QStringLiteral("4.0")) << "128 points opened, 32 chosen after reading";
    QPointer<TProgressDialog> progress = SimulationProgressDialog();
    ASSERT_TRUE(progress);
    QStringList titles;
    QObject::connect(progress, &QWidget::windowTitleChanged, [&titles](const QString& t) { titles << t; });
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // The dialog named the spectrum under the rings while it was made.
    EXPECT_TRUE(titles.contains(QStringLiteral("Preparing the Power spectrum of the potential....")))
        << titles.join('|').toStdString();
    // Angle-resolved by default: the rings go to the output window.
    TSTEMOutputWindow* output = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* o = qobject_cast<TSTEMOutputWindow*>(top); o && o->isVisible())
            output = o;
    ASSERT_TRUE(output);
    EXPECT_EQ(output->windowTitle(), QStringLiteral("STEM Output Window - SrTiO3"));
    // The detector opened at the dialog's angles; widening it to all rings adds intensity.
    auto* inner = output->findChild<QSlider*>(QStringLiteral("innerApertureSlider"));
    ASSERT_TRUE(inner);
    const double annular = output->CurrentImage().Data()[0];
    inner->setValue(0);
    EXPECT_GT(output->CurrentImage().Data()[0], annular);
    EXPECT_EQ(output->InnerRing(), 0);
    // Closing offers to save: Cancel, and Save with the file dialog cancelled, keep the window.
    int questions = 0;
    SetModalDialogHook([&questions](QDialog* d) {
        if (d->objectName() == QLatin1String("closeSTEMOutputQuestion"))
            return ++questions == 1 ? int(QMessageBox::Cancel) : int(QMessageBox::Save);
        return int(QDialog::Rejected);
    });
    output->close();
    EXPECT_TRUE(output->isVisible());
    output->close();
    EXPECT_TRUE(output->isVisible()) << "the save was cancelled";
    EXPECT_EQ(questions, 2);
    // Saving writes the ring volume of the thickness as MRC; then the window may go.
    const QString mrc = dir.filePath(QStringLiteral("rings.mrc"));
    SetModalDialogHook([&mrc](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            files->selectFile(mrc);
            return int(QDialog::Accepted);
        }
        return int(QMessageBox::Save);
    });
    QPointer<TSTEMOutputWindow> guard(output);
    output->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(mrc));
    EXPECT_GT(QFileInfo(mrc).size(), 1024);
    SetModalDialogHook({});
    // The settings stay with the simulation; the focus used is the simulation's now.
    ASSERT_TRUE(sim->mSTEMParameters);
    EXPECT_EQ(sim->mSTEMParameters->scanIncrement, 8);
    EXPECT_FLOAT_EQ(sim->mMicroscope->focus, -343.0f);
    EXPECT_TRUE(ItemReachable(w, "actionCalculate_STEM_Images"));
    CloseWindowsTitled(QStringLiteral("STEM"));
    delete w;
}

// The form as the menu opens it: the profile display is named, the controls
// are in 8 points and the hint under the drawing in 10; a line scan, never
// dynamic, opens the detector angles together with their spacings.
TEST_F(STEMCommandTest, FormNamesItsDisplaysAndALineScanOpensTheDetectorAngles)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    QStringList labels;
    int fieldPoints = 0, hintPoints = 0;
    bool dynamicInLine = true;
    QStringList enabledInLine, enabledInArea;
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() != QLatin1String("TSTEMInputDialog"))
            return int(QDialog::Rejected);
        for (const QLabel* l : d->findChildren<QLabel*>())
            labels << l->text();
        fieldPoints = d->findChild<QLineEdit*>(QStringLiteral("innerAperture"))->font().pointSize();
        hintPoints = d->findChild<QLabel*>(QStringLiteral("crystalDisplayHint"))->font().pointSize();
        const auto enabled = [d] {
            QStringList on;
            for (const char* name : {"innerAperture", "outerAperture", "innerApertureSpacing", "outerApertureSpacing"})
                if (d->findChild<QWidget*>(QLatin1String(name))->isEnabled())
                    on << QLatin1String(name);
            return on;
        };
        enabledInArea = enabled();
        d->findChild<QRadioButton*>(QStringLiteral("lineScan"))->click();
        dynamicInLine = d->findChild<QCheckBox*>(QStringLiteral("dynamicCalculation"))->isChecked();
        enabledInLine = enabled();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(ItemReachable(w, "actionCalculate_STEM_Images"));
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
    SetModalDialogHook({});
    for (const char* label : {"Probe", "Probe Profile", "Specimen / Scan Area"})
        EXPECT_TRUE(labels.contains(QLatin1String(label))) << label;
    EXPECT_EQ(fieldPoints, 8);
    EXPECT_EQ(hintPoints, 10);
    EXPECT_TRUE(enabledInArea.isEmpty()) << "dynamic at opening: " << enabledInArea.join(' ').toStdString();
    EXPECT_FALSE(dynamicInLine);
    EXPECT_EQ(enabledInLine.size(), 4) << enabledInLine.join(' ').toStdString();
    delete w;
}

TEST_F(STEMCommandTest, BadFieldsAreRefusedByNameAndNothingRuns)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    struct Case {
        const char* field;
        const char* text;
        const char* named;
    };
    const Case cases[] = {
        {"scanIncrement", "0", "Scan Increment"},
        {"numSlices", "0", "Number of Slices"},
        {"numSlices", "two", "Number of Slices"},
        {"scanRight", "0", "Scan Area"},
    };
    for (const Case& c : cases) {
        alerts.Clear();
        TSTEMAnswer answer({{c.field, QString::fromLatin1(c.text)}});
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
        EXPECT_FALSE(answer.accepted) << c.field;
        EXPECT_FALSE(w->IsCalculating());
        ASSERT_FALSE(alerts.Alerts().isEmpty()) << c.field;
        EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String(c.named))) << alerts.Alerts().first().toStdString();
    }
    delete w;
}

namespace stem_command_test {
QString gSTEMLog;
void KeepSTEMLog(const QString& text) { gSTEMLog += text; }
} // namespace stem_command_test

// The defaults on a cell smaller than the probe window (SrTiO3, 3.905 A, and
// 128 x 0.0625 = 8 A): the dialog says the specimen will be extended, the run
// says so in the log and scans one cell of a 3 x 3 supercell, whose HAADF
// image has the cell's contrast (Sr column brightest, then Ti-O, O weakest).
// The dialog fits a screen 768 pixels high and names the modifier keys as the
// platform's keyboard does.
TEST_F(STEMCommandTest, DefaultsOnACellSmallerThanTheProbeWindowScanInsideASupercell)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    gSTEMLog.clear();
    const TLogHandler savedLog = CurrentLogHandler();
    SetLogHandler(&KeepSTEMLog);
    QString note, hint, segments;
    bool noteShown = false;
    QSize form, buttons;
    TSTEMAnswer answer({{"scanIncrement", QStringLiteral("8")}, {"oversampleValue", QStringLiteral("1")}}, 128);
    answer.unchecks = {"dynamicCalculation"};
    const TModalDialogHook fill = [&answer](QDialog* d) { return answer.Answer(d); };
    SetModalDialogHook([&](QDialog* d) {
        if (auto* label = d->findChild<QLabel*>(QStringLiteral("extensionNote"))) {
            note = label->text();
            noteShown = !label->isHidden();
        }
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("Pan the View")))
                hint = l->text();
        segments = d->findChild<QCheckBox*>(QStringLiteral("showDetectorSegments"))->text();
        form = d->findChild<QScrollArea*>(QStringLiteral("formScroll"))->widget()->sizeHint();
        buttons = d->findChild<QDialogButtonBox*>()->sizeHint();
        return fill(d);
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
    EXPECT_TRUE(answer.accepted);
    ASSERT_TRUE(WaitForCalculation(w));
    SetLogHandler(savedLog);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_TRUE(noteShown);
    EXPECT_TRUE(note.contains(QStringLiteral("3 x 3 cells"))) << note.toStdString();
    EXPECT_TRUE(gSTEMLog.contains(QStringLiteral("3 x 3 cells"))) << gSTEMLog.toStdString();
#if defined(Q_OS_MACOS)
    const QString key = QStringLiteral("Option Key");
#else
    const QString key = QStringLiteral("Alt Key");
    EXPECT_FALSE(hint.contains(QStringLiteral("Option")));
#endif
    EXPECT_TRUE(hint.contains(key)) << hint.toStdString();
    EXPECT_TRUE(segments.contains(key)) << segments.toStdString();
    // The whole form and its buttons, with margins and a title bar, on 1024 x 768.
    EXPECT_LE(form.height() + buttons.height() + 70, 768) << form.height();
    EXPECT_LE(form.width() + 30, 1024) << form.width();

    // One cell in steps of 8 of its 62.7 pixels: 8 x 8 positions, (0, 0) on the Sr
    // column, (4, 4) near the Ti-O column at the centre, (4, 0) near an O column.
    TImageWindow* shown = nullptr;
    for (TImageWindow* iw : ImageWindowList())
        if (iw->Image() && iw->Image()->GetName().startsWith(QStringLiteral("STEM Image # 1")))
            shown = iw;
    ASSERT_TRUE(shown);
    const TImage& image = *shown->Image();
    EXPECT_EQ(image.Width(), 8);
    EXPECT_EQ(image.Height(), 8);
    const double sr = image.GetPixelValue(0, 0), tio = image.GetPixelValue(4, 4), o = image.GetPixelValue(4, 0);
    EXPECT_GT(sr, tio);
    EXPECT_GT(tio, o);
    CloseWindowsTitled(QStringLiteral("STEM"));
    delete w;
}

TEST_F(STEMCommandTest, StopEndsTheScanCleanlyAndASecondRunShowsTheImage)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    {
        // Every pixel of 12 x 12 cells: far too long to finish before Stop.
        TSTEMAnswer answer({{"scanIncrement", QStringLiteral("1")},
                            {"oversampleValue", QStringLiteral("1")},
                            {"extendCellsWide", QStringLiteral("12")},
                            {"extendCellsHigh", QStringLiteral("12")}});
        answer.checks = {"extendSpecimen"};
        answer.unchecks = {"dynamicCalculation"};
        ASSERT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
        ASSERT_TRUE(answer.accepted);
    }
    ASSERT_TRUE(w->IsCalculating());
    QPointer<TProgressDialog> progress = SimulationProgressDialog();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(ItemReachable(w, "actionCalculate_STEM_Images")) << "no second run while one is going";
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    progress->findChild<QPushButton*>(QStringLiteral("stop"))->click();
    ASSERT_TRUE(WaitForCalculation(w, 20000)) << "Stop ends the run";
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    const QString said = alerts.Alerts().first();
    EXPECT_TRUE(said.contains(QStringLiteral("Canceled")) || said.contains(QStringLiteral("stopped")))
        << said.toStdString();
    CloseWindowsTitled(QStringLiteral("STEM"));

    alerts.Clear();
    TSTEMAnswer again({{"scanIncrement", QStringLiteral("8")}, {"oversampleValue", QStringLiteral("1")}});
    again.unchecks = {"dynamicCalculation"};
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
    ASSERT_TRUE(again.accepted);
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("STEM Image # 1")), 1);
    CloseWindowsTitled(QStringLiteral("STEM"));
    delete w;
}

TEST_F(STEMCommandTest, OutputWindowWithOneRingShowsIt)
{
    auto rings = FewRings(2, 2, 1, 4.0, 4.0, 0.25);
    rings->volumes = {{1.0f, 2.0f, 3.0f, 4.0f}};
    // The window starts the user on the pointer, whatever tool was current.
    static int tool = 0;
    tool = 2;
    const TDrawingAreaHooks saved = DrawingAreaHooks();
    TDrawingAreaHooks hooks = saved;
    hooks.currentTool = [] { return tool; };
    hooks.setCurrentTool = [](int t) { tool = t; };
    SetDrawingAreaHooks(hooks);
    TSTEMOutputWindow window(rings, QStringLiteral("one ring"));
    SetDrawingAreaHooks(saved);
    EXPECT_EQ(tool, 0);
    EXPECT_EQ(window.InnerRing(), 0);
    EXPECT_EQ(window.OuterRing(), 1);
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[3], 4.0f);
    // The outer edge cannot pass the inner one.
    window.findChild<QSlider*>(QStringLiteral("outerApertureSlider"))->setValue(0);
    EXPECT_EQ(window.OuterRing(), 1);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
}

TEST_F(STEMCommandTest, OutputWindowOfAnObliqueCellTurnsRectangularOnRequest)
{
    // One ring of an 8 x 4 scan over a 120 degree cell, 1 A per pixel,
    // each pixel holding its column.
    auto rings = FewRings(8, 4, 1, 8.0, 4.0, 0.25);
    rings->cellAngle = 120.0f;
    for (int i = 0; i < 32; ++i)
        rings->volumes[0][size_t(i)] = float(i % 8);
    TSTEMOutputWindow window(rings, QStringLiteral("oblique"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("rectangularImage"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    ASSERT_TRUE(window.ShownImage());
    EXPECT_FLOAT_EQ(window.ShownImage()->CellAngle(), 120.0f);
    EXPECT_EQ(window.ShownImage()->Height(), 4);

    box->click();
    const TImage* shown = window.ShownImage();
    ASSERT_TRUE(shown);
    EXPECT_FLOAT_EQ(shown->CellAngle(), 90.0f);
    // Row i is shifted by -cos(120) = half a pixel per row, then the rows are
    // thinned to the x sampling (b sin 120 = 3.46 A over 3 rows).
    EXPECT_EQ(shown->Height(), 3);
    const float f = float(1.0 / std::sin(120.0 * M_PI / 180.0) - 1.0);
    EXPECT_NEAR(shown->GetPixelValue(2, 1), (1 - f) * 2.5f + f * 3.0f, 1e-4);
    EXPECT_NEAR(shown->PhysicalHeight(), 4.0 * std::sin(120.0 * M_PI / 180.0), 1e-4);
    // The raw ring sum is untouched; unticking shows the oblique image again.
    EXPECT_EQ(window.CurrentImage().Height(), 4);
    box->click();
    EXPECT_FLOAT_EQ(window.ShownImage()->CellAngle(), 120.0f);

    // Within a tenth of a degree of 90 there is nothing to straighten.
    rings->cellAngle = 90.05f;
    TSTEMOutputWindow square(rings, QStringLiteral("nearly square"));
    square.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_FALSE(square.findChild<QCheckBox*>(QStringLiteral("rectangularImage"))->isEnabled());
}

TEST_F(STEMCommandTest, OutputWindowRingsOverTheSpectrumFollowTheSlidersAndSetThemWhenDragged)
{
    // Ten rings of 0.1 1/A over a 2 x 1 scan; ring k holds 2^k, so a sum
    // tells which rings it spans. The spectrum pixel is 0.1 1/A too: ring
    // k's edge lies k pixels from the centre.
    auto rings = FewRings(2, 1, 10, 4.0, 2.0, 0.1);
    rings->innerAperture = float(1000.0 * std::atan(0.0197 * 0.2));  // ring 2
    rings->outerAperture = float(1000.0 * std::atan(0.0197 * 0.5));  // ring 5
    for (int k = 0; k < 10; ++k)
        rings->volumes[0][size_t(2 * k)] = rings->volumes[0][size_t(2 * k + 1)] = float(1 << k);
    TArray spectrum(32, 32, TArray::kReal);
    for (int i = 0; i < 32 * 32; ++i)
        spectrum.Data()[i] = float(i % 7);
    rings->spectrum.Swap(spectrum);
    rings->spectrumDk = rings->spectrumDkB = 0.1;
    auto sumOf = [](int first, int last) { return float((1 << last) - (1 << first)); };

    TSTEMOutputWindow window(rings, QStringLiteral("rings"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TAnnularDetector* ring = window.DetectorRings();
    ASSERT_TRUE(ring);
    auto* fourier = window.findChild<TImageWidget*>(QStringLiteral("fourierDisplay"));
    ASSERT_TRUE(fourier && fourier->isEnabled());
    EXPECT_EQ(window.InnerRing(), 2);
    EXPECT_EQ(window.OuterRing(), 5);
    EXPECT_NEAR(ring->InnerRadius(), 2.0f, 1e-3f);
    EXPECT_NEAR(ring->OuterRadius(), 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(ring->InitialOuterRadius(), ring->OuterRadius()) << "the radius the rings were made with";
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[0], sumOf(2, 5));

    // A slider moves its ring.
    window.findChild<QSlider*>(QStringLiteral("outerApertureSlider"))->setValue(7);
    EXPECT_NEAR(ring->OuterRadius(), 7.0f, 1e-3f);
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[0], sumOf(2, 7));

    // Dragging the outer ring outwards by two rings' worth with the mouse.
    auto drag = [fourier](QPointF from, QPointF to) {
        QTest::mousePress(fourier, Qt::LeftButton, {}, from.toPoint());
        QMouseEvent move(QEvent::MouseMove, to, fourier->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(fourier, &move);
        QTest::mouseRelease(fourier, Qt::LeftButton, {}, to.toPoint());
    };
    const QPointF outerRight = ring->ScreenHandles()[5];
    const double perRing = (ring->ScreenHandles()[5].x() - ring->ScreenHandles()[1].x()) / 5.0;  // rings 2..7
    drag(outerRight, outerRight + QPointF(2 * perRing, 0));
    EXPECT_EQ(window.OuterRing(), 9);
    EXPECT_EQ(window.findChild<QSlider*>(QStringLiteral("outerApertureSlider"))->value(), 9);
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[0], sumOf(2, 9));
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("outerApertureAngle"))->text(),
              QString::number(RoundToInt(rings->AngleOfRing(9))));

    // While the outer ring is held, the information window follows its radius.
    {
        TInfoWindow* saved = gInfoWindow;
        auto info = std::make_unique<TInfoWindow>();
        const QPointF from = ring->ScreenHandles()[5];
        const QPointF to = from - QPointF(3 * perRing, 0);
        QTest::mousePress(fourier, Qt::LeftButton, {}, from.toPoint());
        EXPECT_TRUE(info->ObjectText().contains(QStringLiteral("Outer = 9.0 px"))) << info->ObjectText().toStdString();
        QMouseEvent move(QEvent::MouseMove, to, fourier->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(fourier, &move);
        EXPECT_EQ(window.OuterRing(), 6);
        EXPECT_TRUE(info->ObjectText().contains(QStringLiteral("Outer = 6.0 px"))) << info->ObjectText().toStdString();
        QTest::mouseRelease(fourier, Qt::LeftButton, {}, to.toPoint());
        info.reset();
        gInfoWindow = saved;
        window.findChild<QSlider*>(QStringLiteral("outerApertureSlider"))->setValue(9);
    }

    // Past the last recorded angle the ring stops there.
    const QPointF farRight = ring->ScreenHandles()[5];
    drag(farRight, farRight + QPointF(5 * perRing, 0));
    EXPECT_EQ(window.OuterRing(), 10);
    EXPECT_NEAR(ring->OuterRadius(), 10.0f, 1e-3f);

    // The inner ring dragged onto the outer one stays a ring below it.
    const QPointF innerRight = ring->ScreenHandles()[1];
    drag(innerRight, innerRight + QPointF(12 * perRing, 0));
    EXPECT_EQ(window.InnerRing(), 9);
    EXPECT_EQ(window.OuterRing(), 10);
    EXPECT_FLOAT_EQ(window.CurrentImage().Data()[0], sumOf(9, 10));

    // A scan without a spectrum leaves the pane empty and disabled.
    auto bare = std::make_shared<TSTEMRingVolumes>(*rings);
    TArray none(1, 1, TArray::kReal);
    bare->spectrum.Swap(none);
    TSTEMOutputWindow plain(bare, QStringLiteral("no spectrum"));
    plain.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_FALSE(plain.DetectorRings());
    EXPECT_FALSE(plain.findChild<TImageWidget*>(QStringLiteral("fourierDisplay"))->isEnabled());
}

TEST_F(STEMCommandTest, DetectorSegmentsInsteadOfAScan)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    TSTEMAnswer answer({});
    SetModalDialogHook([](QDialog* d) {
        d->findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(32);
        d->findChild<QCheckBox*>(QStringLiteral("showDetectorSegments"))->setChecked(true);
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Detector Segment")), 4);
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("STEM")), 0) << "nothing scanned";
    EXPECT_FALSE(w->Simulation()->mSTEMDetectorSegments) << "the next run scans again";
    delete w;
}

namespace stem_command_test {

// Calculate > STEM Image(s) with "Probe Propagation" chosen, the probe at the
// middle of the cell, run to its end.
void RunProbePropagation(TDisplayWindow* w)
{
    TSTEMAnswer answer({{"lineStartX", QStringLiteral("0.5")}, {"lineStartY", QStringLiteral("0.5")}});
    SetModalDialogHook([&answer](QDialog* d) {
        if (auto* mode = d->findChild<QAbstractButton*>(QStringLiteral("probePropagation")))
            mode->click();
        return answer.Answer(d);
    });
    EXPECT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
    EXPECT_TRUE(answer.accepted);
    EXPECT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
}

// The shown propagation volume, or null (windows already closed do not count).
const TImage3D* ShownPropagationVolume()
{
    for (TImageWindow* shown : ImageWindowList())
        if (auto* section = shown->isVisible() ? dynamic_cast<TSectionImage*>(shown->Image()) : nullptr)
            if (section->GetVolume() && section->GetVolume()->GetName() == QStringLiteral("Probe Propagation 3D"))
                return section->GetVolume();
    return nullptr;
}

} // namespace stem_command_test

// "Probe Propagation" in the dialog: the probe's complex wave after every
// slice, shown as one volume named "Probe Propagation 3D".
TEST_F(STEMCommandTest, ProbePropagationShowsTheComplexVolume)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    RunProbePropagation(w);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    const TImage3D* volume = ShownPropagationVolume();
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->IsComplex());
    EXPECT_EQ(volume->Nx(), 32);
    EXPECT_EQ(volume->Ny(), 32);
    EXPECT_GT(volume->Nz(), 1);
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Probe Propagation 3D")), 1);
    delete w;
}

// The STEM run's output thicknesses: start and step to whole repeats c, the
// last the whole step nearest the end asked for. 3.905 to 16.4 by 7.81 on
// SrTiO3 (c = 3.905 A) is 1.6 steps: the probe goes through 5 cells, not 3,
// one section per slice.
TEST_F(STEMCommandTest, ProbePropagationRunsToTheNearestWholeStep)
{
    QTemporaryDir dir;
    TDisplayWindow* w = SrTiO3Window(dir, {3.905, 16.4, 7.81}, {-100, 100, 100});
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(sim && sim->mSpecimen);
    const double c = sim->mSpecimen->c;
    const int slicesPerCell = std::max<int>(1, sim->mSpecimen->slicesPerCell);
    const double t0 = sim->mThicknessStart, t1 = sim->mThicknessEnd, s = sim->mThicknessIncrement;
    const double start = c * std::max(1, RoundToInt(t0 / c)), step = c * RoundToInt(s / c);
    const double end = start + step * RoundToInt((t1 - start) / step);
    ASSERT_NEAR(end, 5 * c, 1e-3);
    testsupport::AlertRecorder alerts;
    RunProbePropagation(w);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    const TImage3D* volume = ShownPropagationVolume();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->Nz(), RoundToInt(end / (c / slicesPerCell)));
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Probe Propagation 3D")), 1);
    delete w;
}

// A propagation volume larger than the machine's memory is refused before the
// first slice with a message; the program and the document go on, and the
// same run fits once the memory is there.
TEST_F(STEMCommandTest, ProbePropagationBeyondTheMemoryIsRefusedAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    testsupport::AlertRecorder alerts;
    // Less memory than one 32 x 32 complex section.
    SetPhysicalMemoryOverride(4096);
    RunProbePropagation(w);
    SetPhysicalMemoryOverride(0);
    EXPECT_EQ(alerts.Alerts(), QStringList{QStringLiteral("Unable to allocate sufficient memory")});
    EXPECT_FALSE(ShownPropagationVolume());
    EXPECT_FALSE(w->IsCalculating());
    ASSERT_TRUE(w->Simulation());

    alerts.Clear();
    RunProbePropagation(w);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_TRUE(ShownPropagationVolume());
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("Probe Propagation 3D")), 1);
    delete w;
}

// "Subslice Potential" cuts the scanned specimen again as a cell that
// repeats in three dimensions, shows it and scans it. Along [110] of
// primitive cubic copper (a = 4 A) the cell shown grows from 4 x 2.83 A to
// 4 x 5.66 A (the image twice as high), clearing the box gives the
// projection cell back, and the scan covers the cell that was shown; the
// document's specimen stays as it was.
TEST_F(STEMCommandTest, SubslicePotentialShowsAndScansTheCellCutForIt)
{
    QTemporaryDir dir;
    const QByteArray text = "Cu [110]\n1\n4 4 4 90 90 90\n2.0 0\n1 1 0\n1 1 0 0 0\n1 1\n1 Cu 0 0 0 0.5 1.0\n"
                            "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenDocumentText(dir, "cu110.at", text));
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(sim);
    const double c = 4 * std::sqrt(2.0);
    sim->SetThicknessRange(c, c, 0);
    sim->mRunControl.threads = 2;
    testsupport::AlertRecorder alerts;
    std::vector<int> heights;
    SetModalDialogHook([&heights](QDialog* d) {
        if (d->objectName() != QLatin1String("TSTEMInputDialog"))
            return int(QDialog::Rejected);
        auto height = [d] { return d->findChild<QLabel*>(QStringLiteral("imageHeight"))->text().toInt(); };
        auto* box = d->findChild<QCheckBox*>(QStringLiteral("subslicePotential"));
        d->findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(32);
        d->findChild<QLineEdit*>(QStringLiteral("scanIncrement"))->setText(QStringLiteral("16"));
        d->findChild<QLineEdit*>(QStringLiteral("numSlices"))->setText(QStringLiteral("2"));
        d->findChild<QCheckBox*>(QStringLiteral("dynamicCalculation"))->setChecked(false);
        EXPECT_FALSE(box->isChecked()) << "the document's specimen is not sub-sliced";
        for (int k = 0; k < 3; ++k) {
            box->click();
            heights.push_back(height());
        }
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_STEM_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_NEAR(heights[0], 2 * heights[1], 1);
    EXPECT_EQ(heights[2], heights[0]);
    TImageWindow* shown = nullptr;
    for (TImageWindow* iw : ImageWindowList())
        if (iw->Image() && iw->Image()->GetName().startsWith(QStringLiteral("STEM Image # 1")))
            shown = iw;
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->Image()->PhysicalHeight(), c, 1e-3);
    EXPECT_NEAR(sim->mSpecimen->b, c / 2, 1e-6);
    EXPECT_EQ(sim->mSpecimen->subSlicing, 0);
    EXPECT_FALSE(sim->mSTEMSpecimen);
    CloseWindowsTitled(QStringLiteral("STEM"));
    delete w;
}
