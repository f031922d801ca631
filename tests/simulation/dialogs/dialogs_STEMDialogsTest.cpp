// The STEM dialogs: the input dialog's image size and increment rule, its
// scan region marked with the mouse on the crystal display, the tilt-series
// form reached from the tilt-series dialog, and the detector form's ranges.
#include "DialogTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "core/ui/DialogRunner.h"
#include "core/ui/TDrawingArea.h"
#include "crystal/model/CCrystal.h"
#include "crystal/ui/CCrystalWidget.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "plots/TGraphWidget.h"
#include "microscope/TiltSeriesSettings.h"
#include "simulation/dialogs/STEMDetectorDialog.h"
#include "simulation/dialogs/STEMInputDialog.h"
#include "simulation/dialogs/TiltSeriesDialog.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/TSTEMParameters.h"

using namespace dialogtest;

namespace stem_dialogs_test {

QByteArray TenAngstromCell()
{
    return QByteArray(kCubic36).replace("3.600000 3.600000 3.600000", "10.000000 10.000000 10.000000");
}

QString LabelText(const QObject* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// The STEM settings of a simulation of the 10 A cell, ready for a dialog.
struct TTenCellSTEM {
    Documents docs;
    std::unique_ptr<TSimulationDocument> doc = docs.Open(TenAngstromCell().constData(), "ten.at");
    TSimulation* sim = doc ? doc->Simulation() : nullptr;
    TSTEMParameters p{sim};
    TTenCellSTEM() { p.simulation = sim; }
};

int gSTEMDialogTool = 0;

// The application's current tool, as the tool palette keeps it.
struct TToolHooks {
    TDrawingAreaHooks saved = DrawingAreaHooks();
    TToolHooks()
    {
        TDrawingAreaHooks h = saved;
        h.currentTool = [] { return gSTEMDialogTool; };
        h.setCurrentTool = [](int t) { gSTEMDialogTool = t; };
        SetDrawingAreaHooks(h);
    }
    ~TToolHooks() { SetDrawingAreaHooks(saved); }
};

void DragOn(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) {
        const QPointF at(from.x() + (to.x() - from.x()) * step / 4, from.y() + (to.y() - from.y()) * step / 4);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace stem_dialogs_test

using namespace stem_dialogs_test;

TEST(STEMDialogs, ImageSizeFollowsIncrementOversamplingAndExtension)
{
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSimulation* sim = ten.sim;
    TSTEMParameters& p = ten.p;
    TSTEMInputDialog dialog(p, nullptr);
    // 10 A at 0.0625 A: 160 pixels, every 4th scanned: 40, oversampled by 4: 160.
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("160"));
    EXPECT_EQ(LabelText(&dialog, "imageHeight"), QStringLiteral("160"));
    // The preview shows the kind of value picked.
    auto picture = [&dialog] { return dialog.findChild<QLabel*>(QStringLiteral("probeDisplay"))->pixmap().toImage(); };
    const QImage intensity = picture();
    ASSERT_FALSE(intensity.isNull());
    dialog.findChild<QRadioButton*>(QStringLiteral("probePhase"))->click();
    EXPECT_NE(picture(), intensity);
    dialog.findChild<QRadioButton*>(QStringLiteral("probeIntensity"))->click();
    EXPECT_EQ(picture(), intensity);
    // Typing the increment oversamples by it as well.
    Type(&dialog, "scanIncrement", QStringLiteral("8"));
    EXPECT_EQ(Text(&dialog, "oversampleValue"), QStringLiteral("8"));
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("160"));
    dialog.findChild<QCheckBox*>(QStringLiteral("oversampleImage"))->click();
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("20"));
    // Two cells across the extension double the positions.
    dialog.findChild<QGroupBox*>(QStringLiteral("extendSpecimen"))->setChecked(true);
    Type(&dialog, "extendCellsWide", QStringLiteral("2"));
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("40"));
    EXPECT_EQ(LabelText(&dialog, "imageHeight"), QStringLiteral("20"));
    // 256 points: the half window doubles.
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(256);
    EXPECT_EQ(LabelText(&dialog, "probeRadius"), QStringLiteral("8.0"));
    // A 16 A window on a 10 A high cell: the dialog says the run extends the specimen along b.
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("extensionNote"));
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains(QStringLiteral("1 x 2 cells"))) << note->text().toStdString();
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(128);
    EXPECT_TRUE(note->isHidden());
    // Batched lines for the next scan, asked for by the box (Shift on OK too).
    EXPECT_FALSE(sim->mSTEMBatchLines);
    dialog.findChild<QCheckBox*>(QStringLiteral("batchLines"))->click();
    ASSERT_TRUE(PressOk(&dialog));
    EXPECT_TRUE(sim->mSTEMBatchLines);
    EXPECT_EQ(p.scanIncrement, 8);
    EXPECT_TRUE(p.extendSpecimen);
    EXPECT_EQ(p.extendCellsWide, 2);
    EXPECT_FALSE(p.adjustAngle);
    EXPECT_EQ(p.numCellsWide, 1);
}

TEST(STEMDialogs, ScanRegionIsMarkedWithTheMouseOnTheCrystalDisplay)
{
    TToolHooks tools;
    gSTEMDialogTool = 19; // the user's hand tool
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSTEMParameters& p = ten.p;
    auto owned = std::make_unique<TSTEMInputDialog>(p, nullptr);
    TSTEMInputDialog& dialog = *owned;
    dialog.show();
    auto* display = dialog.findChild<CCrystalWidget*>(QStringLiteral("crystalDisplay"));
    ASSERT_TRUE(display && display->Crystal());
    auto at = [display](double fa, double fb) {
        double s[2];
        display->Crystal()->ModelToScreen({fa, fb, 0}, s);
        return QPoint(int(std::lround(s[0])), int(std::lround(s[1])));
    };
    // Area scan at opening: the whole cell is marked and the area tool is current.
    EXPECT_EQ(gSTEMDialogTool, 2);
    EXPECT_EQ(Text(&dialog, "scanLeft"), QStringLiteral("0"));
    EXPECT_EQ(Text(&dialog, "scanBottom"), QStringLiteral("1"));
    // Dragging the marked cell by half its size leaves its lower-right quarter
    // inside the cell: 80 of the 160 pixels across, every 4th, oversampled by 4.
    // The finished area starts the detector dynamic again, as the record has it.
    auto* dynamic = dialog.findChild<QCheckBox*>(QStringLiteral("dynamicCalculation"));
    auto* inner = dialog.findChild<QLineEdit*>(QStringLiteral("innerAperture"));
    ASSERT_TRUE(dynamic && inner && dynamic->isChecked());
    dynamic->click();
    ASSERT_TRUE(inner->isEnabled());
    const QPoint centre = at(0.5, 0.5);
    DragOn(display, centre, centre + (at(1, 0) - at(0, 1)) / 2);
    EXPECT_TRUE(dynamic->isChecked());
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("outerApertureSpacing"))->isEnabled());
    EXPECT_EQ(Text(&dialog, "scanLeft"), QStringLiteral("0.5"));
    EXPECT_EQ(Text(&dialog, "scanTop"), QStringLiteral("0.5"));
    EXPECT_EQ(Text(&dialog, "scanRight"), QStringLiteral("1"));
    EXPECT_EQ(LabelText(&dialog, "imageWidth"), QStringLiteral("80"));
    EXPECT_EQ(LabelText(&dialog, "imageHeight"), QStringLiteral("80"));
    EXPECT_EQ(gSTEMDialogTool, 0) << "a finished area hands the mouse back to the pointer";
    EXPECT_TRUE(dialog.findChild<QToolButton*>(QStringLiteral("pointerTool"))->isChecked());

    // Line scan: a line drawn right to left beyond both sides at a quarter of b
    // from the top is clipped to the cell and kept left to right.
    dialog.findChild<QRadioButton*>(QStringLiteral("lineScan"))->click();
    EXPECT_EQ(gSTEMDialogTool, 25);
    EXPECT_EQ(Text(&dialog, "lineStartY"), QStringLiteral("0.5"));
    const QPoint quarter = at(0.5, 0.75);
    // A finished line clears "Dynamic" again and opens the aperture edits.
    EXPECT_FALSE(dynamic->isChecked());
    dynamic->click();
    ASSERT_FALSE(inner->isEnabled());
    DragOn(display, QPoint(at(1, 0).x() + 30, quarter.y()), QPoint(at(0, 0).x() - 30, quarter.y()));
    EXPECT_FALSE(dynamic->isChecked());
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("innerApertureSpacing"))->isEnabled());
    EXPECT_EQ(Text(&dialog, "lineStartX"), QStringLiteral("0"));
    EXPECT_EQ(Text(&dialog, "lineEndX"), QStringLiteral("1"));
    EXPECT_NEAR(Text(&dialog, "lineStartY").toDouble(), 0.25, 0.01);

    // Probe propagation: the point starts at the centre; a click at a quarter
    // across and down, away from every atom, stays there.
    dialog.findChild<QRadioButton*>(QStringLiteral("probePropagation"))->click();
    EXPECT_FALSE(dialog.findChild<QToolButton*>(QStringLiteral("areaSelectionTool"))->isEnabled());
    EXPECT_EQ(Text(&dialog, "lineStartX"), QStringLiteral("0.5"));
    QTest::mouseClick(display, Qt::LeftButton, Qt::NoModifier, at(0.25, 0.75));
    EXPECT_NEAR(Text(&dialog, "lineStartX").toDouble(), 0.25, 0.01);
    EXPECT_NEAR(Text(&dialog, "lineStartY").toDouble(), 0.25, 0.01);
    ASSERT_TRUE(PressOk(&dialog));
    EXPECT_EQ(p.scanMode, kSTEMProbePropagation);
    EXPECT_NEAR(p.lineStart.x, 0.25, 0.01);
    EXPECT_NEAR(p.lineEnd.y, 0.25, 0.01);
    // Closed, the dialog gives the palette back the tool the user had.
    owned.reset();
    EXPECT_EQ(gSTEMDialogTool, 19);
}

TEST(STEMDialogs, ProbeProfileAndRadialFormFollowThePreview)
{
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSTEMParameters& p = ten.p;
    TSTEMInputDialog dialog(p, nullptr);
    auto* graph = dialog.findChild<TGraphWidget*>(QStringLiteral("profileDisplay"));
    ASSERT_TRUE(graph);
    // The form's size; the curve covers the whole widget, without markers.
    EXPECT_EQ(graph->size(), QSize(256, 131));
    const TPlotView view = graph->CurrentView();
    EXPECT_EQ(view.frame.left, 0);
    EXPECT_LE(view.frame.top, 1);
    EXPECT_EQ(view.frame.right, 255);
    EXPECT_GE(view.frame.bottom, 130);
    // The row through the centre of the intensity: as wide as the window,
    // brightest in the middle.
    auto profile = [graph] {
        const TImage* row = graph->Image();
        return row ? std::vector<float>(row->GetData(), row->GetData() + row->Width()) : std::vector<float>{};
    };
    std::vector<float> row = profile();
    ASSERT_EQ(int(row.size()), p.samplingPoints);
    const int N = p.samplingPoints;
    EXPECT_EQ(int(std::max_element(row.begin(), row.end()) - row.begin()), N / 2);
    EXPECT_EQ(graph->Image()->Height(), 1);
    ASSERT_EQ(graph->Plot().styles.size(), 1u);
    EXPECT_FALSE(StyleHasMarkers(graph->Plot().styles[0].graphStyle));
    // It follows the kind shown and the window size.
    dialog.findChild<QRadioButton*>(QStringLiteral("probePhase"))->click();
    EXPECT_NE(profile(), row);
    dialog.findChild<QRadioButton*>(QStringLiteral("probeIntensity"))->click();
    EXPECT_EQ(profile(), row);
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(2 * N);
    EXPECT_EQ(int(profile().size()), 2 * N);
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(N);

    // The radial form is reached from its check box; it is symmetric about
    // the centre and differs from the probe on the grid.
    auto picture = [&dialog] { return dialog.findChild<QLabel*>(QStringLiteral("probeDisplay"))->pixmap().toImage(); };
    const QImage onGrid = picture();
    auto* radial = dialog.findChild<QCheckBox*>(QStringLiteral("radialProbe"));
    ASSERT_TRUE(radial && radial->isEnabled());
    radial->click();
    const std::vector<float> radialRow = profile();
    ASSERT_EQ(int(radialRow.size()), N);
    EXPECT_NE(radialRow, row);
    EXPECT_EQ(int(std::max_element(radialRow.begin(), radialRow.end()) - radialRow.begin()), N / 2);
    for (int d = 1; d < N / 2; ++d)
        EXPECT_NEAR(radialRow[size_t(N / 2 - d)], radialRow[size_t(N / 2 + d)], 1e-6f * radialRow[size_t(N / 2)]) << d;
    EXPECT_NE(picture(), onGrid);
    radial->click();
    EXPECT_EQ(picture(), onGrid);
}

// Images the dialog opens, kept by the test instead of a window.
std::vector<std::unique_ptr<TImage>> gOpenedImages;

struct TOpenedImages {
    TImageWindowHooks saved = ImageWindowHooks();
    TOpenedImages()
    {
        TImageWindowHooks h = saved;
        h.openWindow = [](TImage* image) { gOpenedImages.emplace_back(image); };
        SetImageWindowHooks(h);
    }
    ~TOpenedImages()
    {
        SetImageWindowHooks(saved);
        gOpenedImages.clear();
    }
};

TEST(STEMDialogs, ProbeIsRoundOnAHexagonalCellAndOpensAsAComplexImage)
{
    // The same microscope over a square and over a hexagonal cell: the probe
    // does not depend on the specimen's cell.
    TTenCellSTEM square;
    Documents docs;
    const QByteArray hexagonal = QByteArray(kCubic36).replace(
        "221\n3.600000 3.600000 3.600000 90.000000 90.000000 90.000000",
        "1\n3.600000 3.600000 3.600000 90.000000 90.000000 120.000000");
    auto doc = docs.Open(hexagonal.constData(), "hex.at");
    ASSERT_TRUE(doc && doc->Simulation() && doc->Simulation()->mSpecimen && square.sim);
    ASSERT_NEAR(doc->Simulation()->mSpecimen->GetCellAngle(), 120.0, 1e-3);
    TSTEMParameters p{doc->Simulation()};
    p.simulation = doc->Simulation();
    TSTEMInputDialog onSquare(square.p, nullptr);
    TSTEMInputDialog onHexagon(p, nullptr);
    auto picture = [](QDialog& d) { return d.findChild<QLabel*>(QStringLiteral("probeDisplay"))->pixmap().toImage(); };
    EXPECT_EQ(picture(onHexagon), picture(onSquare));

    TOpenedImages opened;
    auto* create = onHexagon.findChild<QPushButton*>(QStringLiteral("createProbeImage"));
    ASSERT_TRUE(create && create->isEnabled() && create->text() == QStringLiteral("Create Probe Image"));
    create->click();
    ASSERT_EQ(gOpenedImages.size(), 1u);
    const TImage* probe = gOpenedImages[0].get();
    const int N = p.samplingPoints;
    ASSERT_TRUE(probe->IsComplex());
    ASSERT_EQ(probe->Width(), N);
    ASSERT_EQ(probe->Height(), N);
    EXPECT_EQ(probe->GetName(), QStringLiteral("Probe Image"));
    EXPECT_FLOAT_EQ(probe->CellAngle(), 90.0f);
    // Without astigmatism or coma the intensity is round: the same at (dx, dy)
    // and (dy, dx) from the centre; its mean is 1.
    auto intensity = [&](const TImage* image, int x, int y) {
        const float* z = image->GetData() + 2 * (std::size_t(y) * N + x);
        return double(z[0]) * z[0] + double(z[1]) * z[1];
    };
    const double peak = intensity(probe, N / 2, N / 2);
    double sum = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            sum += intensity(probe, x, y);
            const int dx = x - N / 2, dy = y - N / 2;
            EXPECT_NEAR(intensity(probe, x, y), intensity(probe, N / 2 + dy, N / 2 + dx), 1e-4 * peak) << x << ", " << y;
        }
    EXPECT_NEAR(sum / (double(N) * N), 1.0, 1e-3);
    // Another kind shown changes the picture, not the probe the button opens.
    const QImage intensityPicture = picture(onHexagon);
    onHexagon.findChild<QRadioButton*>(QStringLiteral("probePhase"))->click();
    EXPECT_NE(picture(onHexagon), intensityPicture);
    create->click();
    ASSERT_EQ(gOpenedImages.size(), 2u);
    EXPECT_TRUE(std::equal(probe->GetData(), probe->GetData() + 2 * N * N, gOpenedImages[1]->GetData()));
}

TEST(STEMDialogs, LengthsBesideTheProbeTheImageAndTheDetector)
{
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSTEMInputDialog dialog(ten.p, nullptr);
    // Half the probe window at the profile's ends: 128 x 0.0625 A, then 256 x 0.0625 A.
    EXPECT_EQ(LabelText(&dialog, "probeProfileWidth1"), QStringLiteral("4.0"));
    EXPECT_EQ(LabelText(&dialog, "probeProfileWidth2"), QStringLiteral("4.0"));
    dialog.findChild<QSpinBox*>(QStringLiteral("samplingPoints"))->setValue(256);
    EXPECT_EQ(LabelText(&dialog, "probeProfileWidth1"), QStringLiteral("8.0"));
    EXPECT_EQ(LabelText(&dialog, "probeProfileWidth2"), QStringLiteral("8.0"));
    // The scanned image's pixel: increment x probe sampling.
    EXPECT_EQ(LabelText(&dialog, "imageSamplingAngstrom"), QStringLiteral("0.250"));
    Type(&dialog, "scanIncrement", QStringLiteral("3"));
    EXPECT_EQ(LabelText(&dialog, "imageSamplingAngstrom"), QStringLiteral("0.188"));
    // The spacing scattered to a detector angle, lambda / tan(angle), with the
    // relativistic wavelength at 300 kV worked out here.
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0, volts = 300e3;
    const double lambda = 1e10 * h / std::sqrt(2 * m * e * volts * (1 + e * volts / (2 * m * c * c)));
    auto spacing = [&](double mrad) { return QString::asprintf("%.2f", lambda / std::tan(mrad * 0.001)); };
    auto* dynamic = dialog.findChild<QCheckBox*>(QStringLiteral("dynamicCalculation"));
    ASSERT_TRUE(dynamic);
    if (dynamic->isChecked())
        dynamic->click();
    ASSERT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("innerAperture"))->isEnabled());
    Type(&dialog, "outerAperture", QStringLiteral("200"));
    Type(&dialog, "innerAperture", QStringLiteral("50"));
    EXPECT_EQ(LabelText(&dialog, "innerApertureSpacing"), spacing(50));
    EXPECT_EQ(LabelText(&dialog, "outerApertureSpacing"), spacing(200));
    // An inner angle beyond the outer one changes no spacing.
    Type(&dialog, "innerAperture", QStringLiteral("250"));
    EXPECT_EQ(LabelText(&dialog, "innerApertureSpacing"), spacing(50));
}

TEST(STEMDialogs, TiltSeriesReachesTheSTEMFormOnlyForSTEMImages)
{
    Documents docs;
    auto doc = docs.Open(TenAngstromCell().constData(), "ten.at");
    ASSERT_TRUE(doc);
    TSimulation* sim = doc->Simulation();
    TTiltSeriesSettings tilt;
    tilt.owner = sim;
    TCalculateTiltSeriesDialog dialog(tilt, nullptr);
    auto* stem = dialog.findChild<QPushButton*>(QStringLiteral("setupSTEM"));
    auto* image = dialog.findChild<QAbstractButton*>(QStringLiteral("calculateImage"));
    auto* stemImage = dialog.findChild<QAbstractButton*>(QStringLiteral("calculateSTEMImage"));
    auto* calculate = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    ASSERT_TRUE(stem && image && stemImage && calculate);
    // The view's four turns carry the program's arrow icons.
    for (const char* arrow : {"right", "left", "up", "down"}) {
        auto* b = dialog.findChild<QToolButton*>(QLatin1String(arrow));
        ASSERT_TRUE(b) << arrow;
        EXPECT_FALSE(b->icon().isNull()) << arrow;
        EXPECT_EQ(b->arrowType(), Qt::NoArrow) << arrow;
    }
    image->click();
    EXPECT_FALSE(stem->isEnabled());
    // STEM images before any set-up: Calculate waits for the STEM form.
    stemImage->click();
    ASSERT_TRUE(stem->isEnabled());
    EXPECT_FALSE(calculate->isEnabled());
    image->click();
    EXPECT_TRUE(calculate->isEnabled());
    EXPECT_FALSE(stem->isEnabled());
    stemImage->click();
    EXPECT_FALSE(calculate->isEnabled());
    QString title;
    bool lineShown = true, dynamicOn = true, batchShown = true, specimenShown = false, areaToolShown = true;
    bool areaShown = true, profileNamed = false;
    int fieldPoints = 0;
    TToolHooks tools;
    gSTEMDialogTool = 0;
    int toolWhileOpen = -1;
    SetModalDialogHook([&](QDialog* d) {
        title = d->windowTitle();
        areaShown = d->findChild<QWidget*>(QStringLiteral("scanAreaGroup"))->isVisibleTo(d);
        toolWhileOpen = gSTEMDialogTool;
        lineShown = d->findChild<QWidget*>(QStringLiteral("lineScan"))->isVisibleTo(d);
        specimenShown = d->findChild<QWidget*>(QStringLiteral("crystalDisplay"))->isVisibleTo(d);
        areaToolShown = d->findChild<QWidget*>(QStringLiteral("areaSelectionTool"))->isVisibleTo(d);
        batchShown = d->findChild<QWidget*>(QStringLiteral("batchLines"))->isVisibleTo(d);
        dynamicOn = d->findChild<QCheckBox*>(QStringLiteral("dynamicCalculation"))->isChecked();
        for (const QLabel* l : d->findChildren<QLabel*>())
            profileNamed = profileNamed || (l->text() == QStringLiteral("Probe Profile") && l->isVisibleTo(d));
        fieldPoints = d->findChild<QLineEdit*>(QStringLiteral("scanIncrement"))->font().pointSize();
        Type(d, "scanIncrement", QStringLiteral("16"));
        PressOk(d);
        return d->result();
    });
    stem->click();
    SetModalDialogHook({});
    EXPECT_EQ(title, QStringLiteral("STEM Tilt Series Input Parameters"));
    EXPECT_FALSE(lineShown) << "a tilt series scans an area";
    EXPECT_TRUE(specimenShown) << "the specimen is drawn";
    EXPECT_FALSE(areaToolShown) << "without the scan-region tools";
    EXPECT_FALSE(areaShown) << "nor scan-region fields";
    EXPECT_EQ(toolWhileOpen, 0) << "no region tool made current";
    EXPECT_FALSE(batchShown) << "in its own loop";
    EXPECT_FALSE(dynamicOn) << "and reads one fixed detector";
    EXPECT_TRUE(profileNamed);
    EXPECT_EQ(fieldPoints, 8);
    ASSERT_TRUE(sim->mSTEMParameters);
    EXPECT_EQ(sim->mSTEMParameters->scanIncrement, 16);
    EXPECT_EQ(sim->mSTEMParameters->scanMode, kSTEMAreaScan);
    EXPECT_FALSE(sim->mSTEMParameters->dynamicCalculation);
    // Accepted: Calculate is back and the slices are the STEM form's.
    EXPECT_TRUE(calculate->isEnabled());
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("numSlices"))->text(),
              QString::number(sim->mSTEMParameters->numSlices));
}

TEST(STEMDialogs, DetectorFormKeepsItsRanges)
{
    TSTEMDetectorDialog dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("TSTEMDetectorDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("STEM Detector Configuration"));
    struct Box {
        const char* name;
        double high;
    };
    for (const Box b : {Box{"innerRadiusInverseAngstrom", 10.0}, Box{"outerRadiusInverseAngstrom", 10.0},
                        Box{"innerRadiusMilliRadians", 99.99}, Box{"outerRadiusMilliRadians", 99.99},
                        Box{"gMaxArms", 99.99}}) {
        auto* box = dialog.findChild<QDoubleSpinBox*>(QLatin1String(b.name));
        ASSERT_TRUE(box) << b.name;
        box->setValue(1000.0);
        EXPECT_DOUBLE_EQ(box->value(), b.high) << b.name;
    }
    auto* segments = dialog.findChild<QSpinBox*>(QStringLiteral("numberSegments"));
    segments->setValue(500);
    EXPECT_EQ(segments->value(), 99);
    dialog.findChild<QPushButton*>(QStringLiteral("rotateArms"))->click();
    EXPECT_EQ(segments->value(), 99) << "rotating changes nothing";
    EXPECT_EQ(Text(&dialog, "rotateAngle"), QStringLiteral("10"));
}

// The form is taller than many screens: the dialog stays within the screen
// with OK in view, and the lowest group is reached by scrolling.
TEST(STEMDialogs, FormScrollsWithinTheScreenAndOkStaysInView)
{
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSTEMInputDialog dialog(ten.p, nullptr);
    dialog.show();
    QCoreApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(dialog.height(), screen.height());
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(dialog.rect().contains(QRect(ok->mapTo(&dialog, QPoint(0, 0)), ok->size())));
    auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("formScroll"));
    auto* image = dialog.findChild<QGroupBox*>(QStringLiteral("stemImage"));
    ASSERT_TRUE(scroll && image);
    scroll->ensureWidgetVisible(image, 0, 0);
    const QRect shown(image->mapTo(scroll->viewport(), QPoint(0, 0)), image->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
    dialog.hide();
}

// The slices per cell start from the specimen's slicing, not from the number
// the record kept; the per-slice display needs more than one slice.
TEST(STEMDialogs, SlicesStartFromTheSpecimensSlicing)
{
    for (const bool tiltSeries : {false, true}) {
        SCOPED_TRACE(tiltSeries ? "tilt series" : "scan");
        TTenCellSTEM ten;
        ASSERT_TRUE(ten.sim && ten.sim->mSpecimen);
        ten.sim->mSpecimen->slicesPerCell = 4;
        ten.p.numSlices = 1;
        ten.p.pointSpreadFunction = 0.7f;
        std::unique_ptr<TSTEMInputDialog> dialog = tiltSeries
                                                       ? std::make_unique<TSTEMTomographyInputDialog>(ten.p, nullptr)
                                                       : std::make_unique<TSTEMInputDialog>(ten.p, nullptr);
        EXPECT_EQ(Text(dialog.get(), "numSlices"), QStringLiteral("4"));
        EXPECT_EQ(Text(dialog.get(), "pointSpreadFunction"), QStringLiteral("0.70"));
        auto* each = dialog->findChild<QCheckBox*>(QStringLiteral("showEachPotential"));
        ASSERT_TRUE(each);
        EXPECT_TRUE(each->isEnabled());
        if (!tiltSeries) {
            Type(dialog.get(), "numSlices", QStringLiteral("1"));
            EXPECT_FALSE(each->isEnabled());
            Type(dialog.get(), "numSlices", QStringLiteral("4"));
            EXPECT_TRUE(each->isEnabled());
        }
        ASSERT_TRUE(PressOk(dialog.get()));
        EXPECT_EQ(ten.p.numSlices, 4);
    }
}

// The form opens on the record's each-slice choice, and detector angles typed
// reach the record at once: Cancel keeps them, values out of order do not.
TEST(STEMDialogs, OpensOnTheRecordAndCancelKeepsTypedDetectorAngles)
{
    for (const bool tiltSeries : {false, true}) {
        SCOPED_TRACE(tiltSeries ? "tilt series" : "scan");
        TTenCellSTEM ten;
        ASSERT_TRUE(ten.sim && ten.sim->mSpecimen);
        ten.sim->mSpecimen->slicesPerCell = 4;
        ten.p.showEachPotential = true;
        std::unique_ptr<TSTEMInputDialog> dialog = tiltSeries
                                                       ? std::make_unique<TSTEMTomographyInputDialog>(ten.p, nullptr)
                                                       : std::make_unique<TSTEMInputDialog>(ten.p, nullptr);
        if (!tiltSeries) {
            auto* each = dialog->findChild<QCheckBox*>(QStringLiteral("showEachPotential"));
            ASSERT_TRUE(each);
            EXPECT_TRUE(each->isChecked());
            Click(dialog.get(), "dynamicCalculation");
        }
        ASSERT_TRUE(Child<QLineEdit>(dialog.get(), "innerAperture")->isEnabled());
        Type(dialog.get(), "innerAperture", QStringLiteral("40"));
        Type(dialog.get(), "outerAperture", QStringLiteral("250"));
        Type(dialog.get(), "innerAperture", QStringLiteral("300"));
        Type(dialog.get(), "outerAperture", QStringLiteral("x"));
        // Counts and boxes reach the record as they are typed or clicked.
        ten.p.oversampleImage = false;
        const bool subslice = ten.p.subslicePotential;
        Type(dialog.get(), "scanIncrement", QStringLiteral("8"));
        Click(dialog.get(), "subslicePotential");
        if (!tiltSeries) {
            Type(dialog.get(), "extendCellsWide", QStringLiteral("3"));
            Type(dialog.get(), "extendCellsHigh", QStringLiteral("0"));  // no count: kept
            const bool frozen = ten.p.useFrozenPhonons;
            // The group's own check box, as the mouse clicks it.
            auto* box = dialog->findChild<QGroupBox*>(QStringLiteral("useFrozenPhonons"));
            ASSERT_TRUE(box);
            dialog->show();
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.subControls = QStyle::SC_GroupBoxCheckBox;
            option.features = QStyleOptionFrame::None;
            option.text = box->title();
            option.lineWidth = 1;
            const QRect check =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, box);
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, check.center());
            dialog->hide();
            EXPECT_NE(ten.p.useFrozenPhonons, frozen);
            Type(dialog.get(), "numConfigurations", QStringLiteral("6"));
        }
        StandardButton(dialog.get(), QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FLOAT_EQ(ten.p.innerAperture, 40.0f);
        EXPECT_FLOAT_EQ(ten.p.outerAperture, 250.0f);
        EXPECT_EQ(ten.p.scanIncrement, 8);
        EXPECT_EQ(ten.p.oversampleValue, 8) << "also when the oversampling box is clear";
        EXPECT_NE(ten.p.subslicePotential, subslice);
        if (!tiltSeries) {
            EXPECT_EQ(ten.p.extendCellsWide, 3);
            EXPECT_GE(ten.p.extendCellsHigh, 1);
            EXPECT_EQ(ten.p.numConfigurations, 6);
        }
    }
}

// The image size follows the kind of calculation: positions along the line by
// one row, or the probe's grid for the propagation.
TEST(STEMDialogs, ImageSizeOfLineScanAndProbePropagation)
{
    TToolHooks tools;
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSTEMInputDialog dialog(ten.p, nullptr);
    auto size = [&dialog] { return LabelText(&dialog, "imageWidth") + 'x' + LabelText(&dialog, "imageHeight"); };
    ASSERT_EQ(size(), QStringLiteral("160x160"));
    // 10 A across at 0.0625 A, every 4th pixel: 40 points, oversampled by 4; one row.
    dialog.findChild<QRadioButton*>(QStringLiteral("lineScan"))->click();
    EXPECT_EQ(size(), QStringLiteral("160x1"));
    Type(&dialog, "lineEndX", QStringLiteral("0.5"));
    EXPECT_EQ(size(), QStringLiteral("80x1"));
    dialog.findChild<QCheckBox*>(QStringLiteral("oversampleImage"))->click();
    EXPECT_EQ(size(), QStringLiteral("20x1"));
    dialog.findChild<QRadioButton*>(QStringLiteral("probePropagation"))->click();
    EXPECT_EQ(size(), QStringLiteral("128x128"));
    dialog.findChild<QRadioButton*>(QStringLiteral("areaScan"))->click();
    EXPECT_EQ(size(), QStringLiteral("40x40"));
}

// The dynamic box is read whatever the kind of calculation (a probe propagation
// keeps it as the area scan left it), and the captions keep their units apart.
TEST(STEMDialogs, DynamicBoxIsReadInEveryModeAndUnitsStandApart)
{
    TToolHooks tools;
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSTEMInputDialog dialog(ten.p, nullptr);
    ASSERT_TRUE(Child<QCheckBox>(&dialog, "dynamicCalculation")->isChecked());
    dialog.findChild<QRadioButton*>(QStringLiteral("probePropagation"))->click();
    ASSERT_TRUE(PressOk(&dialog));
    EXPECT_EQ(ten.p.scanMode, kSTEMProbePropagation);
    EXPECT_TRUE(ten.p.dynamicCalculation);
    QStringList texts;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    for (const char* text : {"Max. Scatt. Angle:", "mrad", "Probe Rad.", "Sigma FWHM point spread Func.", "Å ",
                             "Unit Cell Divided Into", "Slices"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}

// "Dynamic" is cleared by a line scan and back as the record has it when the
// area scan is picked again, by its radio button or its tool; an extension
// asked for in the area scan is not applied to a line marked on one cell.
TEST(STEMDialogs, AreaScanStartsDynamicAgainAfterALineScan)
{
    TToolHooks tools;
    TTenCellSTEM ten;
    ASSERT_TRUE(ten.sim);
    TSTEMInputDialog dialog(ten.p, nullptr);
    auto* dynamic = Child<QCheckBox>(&dialog, "dynamicCalculation");
    auto* inner = Child<QLineEdit>(&dialog, "innerAperture");
    ASSERT_TRUE(dynamic && inner);
    const struct {
        const char *line, *area;
    } ways[] = {{"lineScan", "areaScan"}, {"lineSelectionTool", "areaSelectionTool"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.area);
        ASSERT_TRUE(Child<QAbstractButton>(&dialog, way.line)->isEnabled());
        Click(&dialog, way.line);
        EXPECT_FALSE(dynamic->isChecked());
        EXPECT_TRUE(inner->isEnabled());
        Click(&dialog, way.area);
        EXPECT_TRUE(Child<QRadioButton>(&dialog, "areaScan")->isChecked());
        EXPECT_TRUE(dynamic->isChecked());
        EXPECT_FALSE(inner->isEnabled());
        EXPECT_FALSE(Child<QLabel>(&dialog, "innerApertureSpacing")->isEnabled());
    }
    // Re-slicing the specimen keeps the box as the user left it.
    dynamic->click();
    Click(&dialog, "subslicePotential");
    EXPECT_FALSE(dynamic->isChecked());
    dynamic->click();
    ASSERT_TRUE(PressOk(&dialog));
    EXPECT_EQ(ten.p.scanMode, kSTEMAreaScan);
    EXPECT_TRUE(ten.p.dynamicCalculation);

    TTenCellSTEM line;
    ASSERT_TRUE(line.sim);
    TSTEMInputDialog again(line.p, nullptr);
    auto* extend = Child<QGroupBox>(&again, "extendSpecimen");
    extend->setChecked(true);
    Type(&again, "extendCellsWide", QStringLiteral("3"));
    Click(&again, "lineScan");
    EXPECT_TRUE(extend->isChecked());
    EXPECT_FALSE(extend->isEnabled());
    ASSERT_TRUE(PressOk(&again));
    EXPECT_EQ(line.p.scanMode, kSTEMLineScan);
    EXPECT_FALSE(line.p.extendSpecimen);
    EXPECT_FALSE(line.p.dynamicCalculation);
}

// "Write .xyz File" writes the file beside the document under its base name,
// with the asked repeats in the plane and the thickness along the beam, the
// atom lines in the list order of the specimen's own supercell.
TEST(STEMDialogs, WriteXYZFileFollowsTheSupercellBesideTheDocument)
{
    Documents docs;
    std::unique_ptr<TSimulationDocument> doc = docs.Open(kSrTiO3, "srtio3.at");
    ASSERT_TRUE(doc);
    TSimulation* sim = doc->Simulation();
    ASSERT_TRUE(sim && sim->mSpecimen);
    const double c = sim->mSpecimen->c;
    sim->mThicknessStart = float(c);
    sim->mThicknessIncrement = float(c);
    sim->mThicknessEnd = float(2 * c);
    TSTEMParameters p{sim};
    p.simulation = sim;
    TSTEMInputDialog dialog(p, nullptr);
    auto* extend = dialog.findChild<QGroupBox*>(QStringLiteral("extendSpecimen"));
    ASSERT_NE(extend, nullptr);
    extend->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("extendCellsWide"))->setText(QStringLiteral("2"));
    dialog.findChild<QLineEdit*>(QStringLiteral("extendCellsHigh"))->setText(QStringLiteral("1"));
    auto* write = dialog.findChild<QPushButton*>(QStringLiteral("writeXYZFile"));
    ASSERT_TRUE(write && write->isEnabled());
    write->click();

    const QFileInfo at(sim->mDocumentPath);
    QFile f(at.absolutePath() + QStringLiteral("/srtio3.xyz"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    TSpecimen supercell(*sim->mSpecimen);
    supercell.MakeSupercell(2, 1, 2);
    ASSERT_EQ(lines.size(), qsizetype(supercell.atomCount) + 4);
    EXPECT_EQ(lines[1], QString::asprintf("\t%f\t%f\t%f", supercell.a, supercell.b, supercell.c).toLatin1());
    for (int n = 0; n < supercell.atomCount; ++n) {
        const QList<QByteArray> v = lines[n + 2].split('\t');
        ASSERT_EQ(v.size(), 7);
        const TAtom& atom = supercell.atoms[n];
        EXPECT_NEAR(v[2].toDouble(), atom.x * supercell.a, 1e-4) << "line " << n;
        EXPECT_NEAR(v[3].toDouble(), atom.y * supercell.b, 1e-4) << "line " << n;
        EXPECT_NEAR(v[4].toDouble(), atom.z * supercell.c, 1e-4) << "line " << n;
    }
    EXPECT_EQ(lines[supercell.atomCount + 2], QByteArray("-1"));
}
