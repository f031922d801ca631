// The tilt-series dialog as the Calculate menu opens it: typed values reach
// the record and the files, wrong ones are refused with their message and
// Cancel leaves the record, the specimen and the files as they were.
#include "WindowFixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ui/DialogRunner.h"
#include "imagewindow/TImageWindow.h"
#include "reconstruction/ui/ReconstructionCommands.h"
#include "reconstruction/ui/TRunGSReconstructionDialog.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "microscope/TiltSeriesSettings.h"
#include "simulation/dialogs/SpecimenDrawingArea.h"
#include "simulation/dialogs/TiltSeriesDialog.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/TiltSeries.h"
#include "simulation/engine/variants/VariantRun.h"
#include "support/ProgramLayers.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

class TiltSeriesDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallImageWindows(); }
};

void TiltDialogType(QDialog* d, const char* field, const QString& text)
{
    auto* e = d->findChild<QLineEdit*>(QLatin1String(field));
    ASSERT_TRUE(e) << field;
    e->setText(text);
}

void TiltDialogClick(QDialog* d, const char* button)
{
    auto* b = d->findChild<QAbstractButton*>(QLatin1String(button));
    ASSERT_TRUE(b) << button;
    b->click();
}

QPushButton* TiltDialogButton(QDialog* d, QDialogButtonBox::StandardButton which)
{
    return d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
}

bool TiltDialogItemEnabled(QDialog* d, int code)
{
    auto* model = qobject_cast<QStandardItemModel*>(d->findChild<QComboBox*>(QStringLiteral("dataType"))->model());
    return model && model->item(code - 1)->isEnabled();
}

// The fields of a good series of two tilts.
void TiltDialogGoodValues(QDialog* d)
{
    TiltDialogType(d, "startAngle", QStringLiteral("0"));
    TiltDialogType(d, "endAngle", QStringLiteral("20"));
    TiltDialogType(d, "incrementAngle", QStringLiteral("10"));
    TiltDialogType(d, "zoneU", QStringLiteral("0"));
    TiltDialogType(d, "zoneV", QStringLiteral("0"));
    TiltDialogType(d, "zoneW", QStringLiteral("1"));
    TiltDialogType(d, "numSlices", QStringLiteral("2"));
    TiltDialogType(d, "startingNumber", QStringLiteral("7"));
    TiltDialogType(d, "baseName", QStringLiteral("tilt_"));
}

std::vector<double> TiltDialogAtoms(const TSpecimen& s)
{
    std::vector<double> xyz;
    for (int i = 0; i < s.atomCount; ++i)
        xyz.insert(xyz.end(), {s.atoms[i].x, s.atoms[i].y, s.atoms[i].z});
    return xyz;
}

} // namespace

TEST_F(TiltSeriesDialogTest, TypedValuesMakeNumberedFilesAndWrongValuesAreRefused)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    ASSERT_TRUE(TriggerItem(w, "actionUnitcell_Is_Entire_Specimen"));
    ASSERT_TRUE(ItemReachable(w, "actionCalculate_Tomography_Series"));
    CloseWindowsTitled(QString());
    testsupport::AlertRecorder alerts;
    struct Wrong {
        const char* field;
        const char* text;
        const char* message;
    };
    const Wrong wrongs[] = {
        {"incrementAngle", "0", "Improper Value for Increment [deg]"},
        {"startAngle", "400", "Improper Value for Starting Angle"},
        {"zoneW", "0", "Improper Value for the Zone Axis"},
        {"numSlices", "0", "Improper Value for Number of slices"},
        {"startingNumber", "-3", "Improper Value for Start #"},
        {"baseName", "../escape_", "Improper Value for Base Name"},
        {"baseName", " ", "Improper Value for Base Name"},
        {"angleIncrement", "1000", "Improper Value for Increment [deg.]"},
    };
    int asked = 0;
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() != QLatin1String("TCalculateTiltSeriesDialog"))
            return int(QDialog::Rejected);
        ++asked;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Tomography Tilt Series"));
        // Before any click: images into a stack, the file options and the list off.
        EXPECT_TRUE(d->findChild<QAbstractButton*>("calculateImage")->isChecked());
        EXPECT_TRUE(d->findChild<QAbstractButton*>("outputImageStack")->isChecked());
        EXPECT_FALSE(d->findChild<QGroupBox*>("options")->isEnabled());
        EXPECT_FALSE(d->findChild<QComboBox*>("dataType")->isEnabled());
        EXPECT_EQ(d->findChild<QComboBox*>("dataType")->currentText(), QStringLiteral("Real 4 Bytes"));
        EXPECT_TRUE(d->findChild<QGroupBox*>("focusSeries")->isEnabled());
        EXPECT_TRUE(d->findChild<TSpecimenDrawingArea*>("drawingArea")->Crystal());
        // The command offers slices thin enough for g-max: c / (0.25 / (g-max^2 lambda)).
        const TSimulation* sim = w->Simulation();
        EXPECT_EQ(d->findChild<QLineEdit*>("numSlices")->text(),
                  QString::number(int(sim->GetCellC() / (0.25f / (sim->mGMax * sim->mWavelength * sim->mGMax)))));
        for (const Wrong& bad : wrongs) {
            TiltDialogGoodValues(d);
            TiltDialogType(d, bad.field, QLatin1String(bad.text));
            alerts.Clear();
            TiltDialogButton(d, QDialogButtonBox::Ok)->click();
            EXPECT_NE(d->result(), int(QDialog::Accepted)) << bad.field << " " << bad.text;
            EXPECT_EQ(alerts.Alerts(), QStringList{QLatin1String(bad.message)}) << bad.field << " " << bad.text;
        }
        TiltDialogGoodValues(d);
        TiltDialogType(d, "angleIncrement", QStringLiteral("5"));
        // One file per tilt: the file options and the list come on; with an MRC
        // file the unsigned and 4-byte integer types are not offered.
        TiltDialogClick(d, "outputMRCFile");
        TiltDialogClick(d, "calculateXWAmplitude");
        EXPECT_FALSE(TiltDialogItemEnabled(d, 4));
        EXPECT_FALSE(TiltDialogItemEnabled(d, 5));
        TiltDialogClick(d, "outputImages");
        EXPECT_TRUE(d->findChild<QGroupBox*>("options")->isEnabled());
        EXPECT_TRUE(d->findChild<QComboBox*>("dataType")->isEnabled());
        EXPECT_TRUE(TiltDialogItemEnabled(d, 4));
        EXPECT_FALSE(TiltDialogItemEnabled(d, 9));
        EXPECT_EQ(d->findChild<QLineEdit*>("kValue")->text(), QStringLiteral("5000"));
        d->findChild<QComboBox*>("dataType")->setCurrentIndex(2);  // "Integer 2 Bytes Signed"
        alerts.Clear();
        TiltDialogButton(d, QDialogButtonBox::Ok)->click();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(sim->mVariantRun);
    const TTiltSeriesSettings& t = sim->mVariantRun->tilt;
    EXPECT_EQ(t.startingNumber, 7);
    EXPECT_EQ(t.outputKind, 2);
    EXPECT_EQ(t.calculation, 2);
    EXPECT_EQ(t.dataType, 3);
    EXPECT_EQ(t.numSlices, 2);
    EXPECT_FLOAT_EQ(t.subdivisionAngle, 5.0f);
    // Tilts 0 and 10 degrees, numbered from 7, two bytes a pixel.
    const qint64 bytes = 2LL * sim->mSamplingWidth * sim->mSamplingHeight;
    EXPECT_EQ(QFileInfo(dir.filePath("tilt_7.raw")).size(), bytes);
    EXPECT_EQ(QFileInfo(dir.filePath("tilt_8.raw")).size(), bytes);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tilt_1.raw")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tilt_9.raw")));

    // Cancel after typing and turning the drawing: nothing changes, nothing runs.
    ASSERT_TRUE(sim->mSpecimen);
    const std::vector<double> atomsBefore = TiltDialogAtoms(*sim->mSpecimen);
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() != QLatin1String("TCalculateTiltSeriesDialog"))
            return int(QDialog::Rejected);
        auto* tilt = qobject_cast<TCalculateTiltSeriesDialog*>(d);
        EXPECT_TRUE(tilt);
        // The previous settings come back, except what is set at every opening.
        EXPECT_EQ(d->findChild<QLineEdit*>("startingNumber")->text(), QStringLiteral("7"));
        EXPECT_EQ(d->findChild<QLineEdit*>("numSlices")->text(), QStringLiteral("2"));
        EXPECT_TRUE(d->findChild<QAbstractButton*>("outputImages")->isChecked());
        EXPECT_TRUE(d->findChild<QAbstractButton*>("calculateImage")->isChecked());
        EXPECT_EQ(d->findChild<QLineEdit*>("angleIncrement")->text(), QStringLiteral("5.0"));
        auto* area = d->findChild<TSpecimenDrawingArea*>("drawingArea");
        const QImage before = area->grab().toImage();
        TiltDialogClick(d, "right");
        TiltDialogClick(d, "right");
        TiltDialogClick(d, "up");
        EXPECT_EQ(d->findChild<QLineEdit*>("yAngle")->text(), QStringLiteral("10"));
        EXPECT_EQ(d->findChild<QLineEdit*>("xAngle")->text(), QStringLiteral("-5"));
        EXPECT_NE(area->grab().toImage(), before) << "the drawing turns";
        // A new zone resets the turns; all three 0 leaves them.
        auto* zoneU = d->findChild<QLineEdit*>("zoneU");
        zoneU->setText(QStringLiteral("1"));
        emit zoneU->textEdited(zoneU->text());
        EXPECT_EQ(d->findChild<QLineEdit*>("yAngle")->text(), QStringLiteral("0"));
        if (tilt) {
            EXPECT_EQ(tilt->YAngle(), 0.0f);
            EXPECT_NE(tilt->DrawnSpecimen(), sim->mSpecimen);
        }
        TiltDialogType(d, "startAngle", QStringLiteral("45"));
        TiltDialogType(d, "startingNumber", QStringLiteral("100"));
        TiltDialogButton(d, QDialogButtonBox::Cancel)->click();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    EXPECT_EQ(sim->mVariantRun->tilt.startAngle, 0.0f);
    EXPECT_EQ(sim->mVariantRun->tilt.startingNumber, 7);
    EXPECT_EQ(TiltDialogAtoms(*sim->mSpecimen), atomsBefore);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tilt_100.raw")));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();

    // Calculate after turning: the series starts from the turned specimen.
    // Two turns of 5 degrees up (about x) at tilt 0 project the potential that
    // the unturned specimen gives at tilt -10 about x; the specimen stays.
    const auto potentialSeries = [&](const char* base, const char* start, const char* end, int ups) {
        SetModalDialogHook([&, ups](QDialog* d) {
            if (d->objectName() != QLatin1String("TCalculateTiltSeriesDialog"))
                return int(QDialog::Rejected);
            TiltDialogGoodValues(d);
            TiltDialogType(d, "startAngle", QLatin1String(start));
            TiltDialogType(d, "endAngle", QLatin1String(end));
            TiltDialogType(d, "baseName", QLatin1String(base));
            TiltDialogType(d, "angleIncrement", QStringLiteral("5"));
            TiltDialogClick(d, "rotateX");
            TiltDialogClick(d, "outputImages");
            TiltDialogClick(d, "calculatePotential");
            for (int i = 0; i < ups; ++i)
                TiltDialogClick(d, "up");
            TiltDialogButton(d, QDialogButtonBox::Ok)->click();
            return d->result();
        });
        EXPECT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
        EXPECT_TRUE(WaitForCalculation(w));
        SetModalDialogHook({});
        QFile f(dir.filePath(QLatin1String(base) + QStringLiteral("7.raw")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << base;
        const QByteArray bytes = f.readAll();
        std::vector<float> values(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
        return values;
    };
    const std::vector<float> turned = potentialSeries("turned_", "0", "10", 2);
    EXPECT_EQ(sim->mVariantRun->tilt.specimenTurns, (std::vector<TSpecimenTurn>{{0, 5.0f}, {0, 5.0f}}));
    EXPECT_EQ(TiltDialogAtoms(*sim->mSpecimen), atomsBefore);
    const std::vector<float> tilted = potentialSeries("tilted_", "-10", "0", 0);
    EXPECT_TRUE(sim->mVariantRun->tilt.specimenTurns.empty());
    // Start = End asks for that one tilt.
    EXPECT_EQ(potentialSeries("single_", "-10", "-10", 0), tilted);
    const std::vector<float> level = potentialSeries("level_", "0", "10", 0);
    ASSERT_EQ(turned.size(), std::size_t(sim->mSamplingWidth) * sim->mSamplingHeight);
    ASSERT_EQ(tilted.size(), turned.size());
    ASSERT_EQ(level.size(), turned.size());
    double worst = 0, scale = 0, change = 0;
    for (std::size_t i = 0; i < turned.size(); ++i) {
        worst = std::max(worst, double(std::fabs(turned[i] - tilted[i])));
        change = std::max(change, double(std::fabs(turned[i] - level[i])));
        scale = std::max(scale, double(std::fabs(tilted[i])));
    }
    EXPECT_LT(worst, 1e-4 * scale);
    EXPECT_GT(change, 0.01 * scale) << "the turns change the projection";
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    CloseWindowsTitled(QString());
    delete w;
}

namespace tilt_dialog_turns {

// An orthorhombic P1 cell of two atoms at general positions: no atom on a
// face, so every drawn atom stands for one atom of the specimen.
const char kTurnCell[] = "Turn cell\n1\n3.000000 4.000000 5.000000 90.000000 90.000000 90.000000\n2.0 0\n0 0 1\n"
                         "1 1 0 0 0\n2 1\n1 Cu 0.1 0.2 0.1 0.5 1.0\n2 O 0.6 0.7 0.85 0.5 1.0\n"
                         "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";

struct TDrawnPoint {
    double x, y;  // A, x right and y up
    int element;
};

// The points moved so that their mean is the origin.
std::vector<TDrawnPoint> AboutTheirMean(std::vector<TDrawnPoint> points)
{
    double mx = 0, my = 0;
    for (const TDrawnPoint& p : points) {
        mx += p.x / double(points.size());
        my += p.y / double(points.size());
    }
    for (TDrawnPoint& p : points) {
        p.x -= mx;
        p.y -= my;
    }
    return points;
}

// Drawn atoms in A about their mean, screen y turned upwards.
std::vector<TDrawnPoint> DrawnPoints(const TSpecimen& s)
{
    std::vector<TDrawnPoint> out;
    for (int i = 0; i < s.projectedAtomCount; ++i) {
        const TProjectedAtom& p = s.projectedAtoms[i];
        out.push_back({p.screenX / s.scale, -p.screenY / s.scale, p.atom.atomicNumber});
    }
    return AboutTheirMean(std::move(out));
}

// The series' atoms seen along the beam, in A about their mean.
std::vector<TDrawnPoint> SeriesPoints(const TPotentialModel& model)
{
    std::vector<TDrawnPoint> out;
    for (const TPotentialAtom& a : model.atoms)
        out.push_back({(a.x - 0.5) * model.a, (a.y - 0.5) * model.b, a.atomicNumber});
    return AboutTheirMean(std::move(out));
}

// Largest distance from a point of one set to the nearest of the same element in the other.
double SetDistance(const std::vector<TDrawnPoint>& a, const std::vector<TDrawnPoint>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e30;
    double worst = 0;
    for (const auto* pair : {&a, &b}) {
        const auto& from = *pair;
        const auto& to = pair == &a ? b : a;
        for (const TDrawnPoint& p : from) {
            double best = 1e30;
            for (const TDrawnPoint& q : to)
                if (q.element == p.element)
                    best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
            worst = std::max(worst, best);
        }
    }
    return worst;
}

} // namespace tilt_dialog_turns

// One press of an arrow shows the atoms where the series puts them at the
// corresponding tilt (right and left about y, up and down about x; a turn of
// the atoms by d is the series' tilt -d), seen along the beam with y up as
// the series' images are written; the other sense is a different picture.
TEST_F(TiltSeriesDialogTest, ArrowsTurnTheDrawingAsTheSeriesTurnsTheAtoms)
{
    using namespace tilt_dialog_turns;
    QTemporaryDir dir;
    auto doc = OpenDocumentText(dir, "turn.at", kTurnCell);
    ASSERT_TRUE(doc);
    auto* w = new TDisplayWindow;
    w->SetDocument(std::move(doc));
    // Unbounded, the item is disabled and says how to get a bounded specimen.
    auto* seriesItem = w->findChild<QAction*>(QStringLiteral("actionCalculate_Tomography_Series"));
    ASSERT_TRUE(seriesItem);
    EXPECT_FALSE(ItemReachable(w, "actionCalculate_Tomography_Series"));
    EXPECT_TRUE(seriesItem->toolTip().contains(QStringLiteral("Unit Cell Is Entire Specimen")))
        << seriesItem->toolTip().toStdString();
    ASSERT_TRUE(TriggerItem(w, "actionUnitcell_Is_Entire_Specimen"));
    EXPECT_TRUE(ItemReachable(w, "actionCalculate_Tomography_Series"));
    EXPECT_FALSE(seriesItem->toolTip().contains(QStringLiteral("bounded")));
    TSimulation* sim = w->Simulation();
    ASSERT_TRUE(sim && sim->mSpecimen && sim->mSpecimen->bounded);
    const TPotentialModel model = MakePotentialModel(*sim->mSpecimen, sim->mMicroscope);
    ASSERT_GE(model.atoms.size(), 2u);

    const struct {
        const char* arrow;
        int axis;
        float turn;  // degrees the atoms turn
    } arrows[] = {{"right", 1, -20}, {"left", 1, 20}, {"up", 0, 20}, {"down", 0, -20}};
    for (const auto& row : arrows) {
        SCOPED_TRACE(row.arrow);
        std::vector<TDrawnPoint> before, after;
        SetModalDialogHook([&](QDialog* d) {
            auto* tilt = qobject_cast<TCalculateTiltSeriesDialog*>(d);
            if (!tilt || !tilt->DrawnSpecimen())
                return int(QDialog::Rejected);
            TiltDialogType(d, "angleIncrement", QStringLiteral("20"));
            before = DrawnPoints(*tilt->DrawnSpecimen());
            TiltDialogClick(d, row.arrow);
            after = DrawnPoints(*tilt->DrawnSpecimen());
            TiltDialogButton(d, QDialogButtonBox::Cancel)->click();
            return d->result();
        });
        EXPECT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
        SetModalDialogHook({});
        // Untouched, the drawing is the series' specimen at zero tilt (within a
        // hundredth of an A: the drawing works in single precision pixels).
        EXPECT_LT(SetDistance(before, SeriesPoints(model)), 0.01);
        const float tilt = -row.turn;  // the series' tilt that turns the atoms so
        TPotentialModel turned = model, opposite = model;
        RotateModelAtoms(turned, -tilt, row.axis);
        RotateModelAtoms(opposite, tilt, row.axis);
        EXPECT_LT(SetDistance(after, SeriesPoints(turned)), 0.01);
        EXPECT_GT(SetDistance(after, SeriesPoints(opposite)), 0.3);
    }

    // Another zone: the drawing shows the cell the series then starts from.
    testsupport::AlertRecorder alerts;
    std::vector<TDrawnPoint> along100;
    SetModalDialogHook([&](QDialog* d) {
        auto* tilt = qobject_cast<TCalculateTiltSeriesDialog*>(d);
        if (!tilt || !tilt->DrawnSpecimen())
            return int(QDialog::Rejected);
        TiltDialogGoodValues(d);
        for (const char* field : {"zoneU", "zoneW"}) {
            auto* e = d->findChild<QLineEdit*>(QLatin1String(field));
            e->setText(QLatin1String(field[4] == 'U' ? "1" : "0"));
            emit e->textEdited(e->text());
        }
        along100 = DrawnPoints(*tilt->DrawnSpecimen());
        TiltDialogClick(d, "outputImageStack");
        TiltDialogClick(d, "calculatePotential");
        TiltDialogButton(d, QDialogButtonBox::Ok)->click();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    ASSERT_TRUE(sim->mVariantRun && sim->mVariantRun->tiltSpecimen);
    EXPECT_EQ(sim->mVariantRun->tilt.zoneAxis[0], 1.0);
    const TPotentialModel cut = MakePotentialModel(*sim->mVariantRun->tiltSpecimen, sim->mMicroscope);
    EXPECT_LT(SetDistance(along100, SeriesPoints(cut)), 0.01);
    EXPECT_GT(SetDistance(along100, SeriesPoints(model)), 0.3);
    CloseWindowsTitled(QString());
    delete w;
}

// Calculate > Tomography Tilt Series with a focus series from -200 to 200 A
// in steps of 50 A into an image stack, then Reconstruction >
// Gerchberg-Saxton on that stack: the dialog used to offer its own -2400 A
// and 20 A; it now takes the series' foci.
TEST_F(TiltSeriesDialogTest, FocusSeriesStackGivesGerchbergSaxtonItsFoci)
{
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    ASSERT_TRUE(TriggerItem(w, "actionUnitcell_Is_Entire_Specimen"));
    CloseWindowsTitled(QString());
    InstallReconstructionWindows();
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() != QLatin1String("TCalculateTiltSeriesDialog"))
            return int(QDialog::Rejected);
        TiltDialogGoodValues(d);
        TiltDialogType(d, "endAngle", QStringLiteral("10")); // one tilt
        d->findChild<QGroupBox*>(QStringLiteral("focusSeries"))->setChecked(true);
        TiltDialogType(d, "startFocus", QStringLiteral("-200"));
        TiltDialogType(d, "incrementFocus", QStringLiteral("50"));
        TiltDialogType(d, "endFocus", QStringLiteral("200"));
        TiltDialogClick(d, "calculateImage");
        TiltDialogClick(d, "outputImageStack");
        TiltDialogButton(d, QDialogButtonBox::Ok)->click();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
    ASSERT_TRUE(WaitForCalculation(w));
    SetModalDialogHook({});
    ASSERT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TImageWindow* stackWindow = nullptr;
    for (TImageWindow* iw : ImageWindowList())
        if (auto* image = dynamic_cast<TStackImage*>(iw->Image()))
            if (image->GetOwningStack() && image->GetOwningStack()->GetCount() == 9)
                stackWindow = iw;
    ASSERT_NE(stackWindow, nullptr) << "a stack of nine images";

    QString first, step, count;
    int dialogs = 0;
    SetModalDialogHook([&](QDialog* d) {
        auto* gs = qobject_cast<TRunGSReconstructionDialog*>(d);
        if (!gs)
            return int(QDialog::Rejected);
        ++dialogs;
        auto* stacks = gs->findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack"));
        const int entry = stacks->findText(stackWindow->windowTitle());
        EXPECT_GT(entry, 0);
        stacks->setCurrentIndex(entry);
        first = gs->findChild<QLineEdit*>(QStringLiteral("startingFocus"))->text();
        step = gs->findChild<QLineEdit*>(QStringLiteral("focusStep"))->text();
        count = gs->findChild<QLineEdit*>(QStringLiteral("numImages"))->text();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TriggerItem(w, "actionGerchberg_Saxton"));
    SetModalDialogHook({});
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(count, QStringLiteral("9"));
    EXPECT_EQ(first, QStringLiteral("-200"));
    EXPECT_EQ(step, QStringLiteral("50"));
    testsupport::RemoveProgramCommands();
    for (TImageWindow* iw : QList<TImageWindow*>(ImageWindowList()))
        if (iw) {
            iw->SetModified(false);
            delete iw;
        }
    delete w;
}
