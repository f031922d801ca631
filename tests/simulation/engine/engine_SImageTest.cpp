// Simulated pictures: name records, description, zoom about the centre with
// the physical aspect, copies that never share the live simulation, and the
// rebuild after a live recalculation (calibration, scale and tiling kept).
#include <gtest/gtest.h>

#include <cmath>

#include <QFile>
#include <QImage>
#include <QPainter>

#include "LiveFixtures.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSImage.h"

namespace {

using live_fixtures::LiveFixture;

struct SeamsGuard {
    ~SeamsGuard() { SetSImageSeams({}); }
};

TEST(SimulatedRecords, KindsAndNames)
{
    TImageInfo image(3, 52.4f, -600.0f);
    EXPECT_STREQ(image.GetName(), "Image # 3 F = -600A T = 52A");
    EXPECT_EQ(image.GetKind(), kRecordImage);
    TPotentialInfo potential(2, 1.5f);
    EXPECT_STREQ(potential.GetName(), "Projected Potential");
    EXPECT_EQ(potential.GetKind(), kRecordPotential);
    EXPECT_EQ(TExitWaveInfo("XWF Complex at 8.0A", 1, 8.0f).GetKind(), kRecordExitWave);
    EXPECT_EQ(TDiffractoGramInfo("Diffractogram", 1, 8.0f).GetKind(), kRecordDiffractogram);
    EXPECT_EQ(TWPOObjectInfo("WPO").GetKind(), kRecordPlain);
}

TEST(SImage, FreshImageDescriptionAndZoom)
{
    TSImage image(TArray(256, 128, TArray::kReal), 90.0f);
    EXPECT_EQ(image.GetType(), TSImage::kSImageKind);
    EXPECT_EQ(image.TileX(), 1);
    EXPECT_FLOAT_EQ(image.ScaleFactor(), 1.0f);
    EXPECT_EQ(image.XUnit(), QStringLiteral("Angstrom"));
    EXPECT_FLOAT_EQ(image.Aspect(), 0.5f);

    char text[256];
    image.SetInfo(nullptr);
    image.GetDescription(text);
    EXPECT_STREQ(text, "");
    image.SetInfo(new TPotentialInfo(1, 0));
    image.GetDescription(text);
    EXPECT_STREQ(text, "Projected Potential:\nWidth=256\nHeight=128");

    // Display rectangle (top 0, left 0, bottom 100, right 200), aspect 0.5, zoom 2.
    image.SetRect(QRect(0, 0, 200, 100));
    image.Zoom(2.0f);
    const TDoubleRect& r = image.DisplayRectangle();
    EXPECT_DOUBLE_EQ(r.left, -100);
    EXPECT_DOUBLE_EQ(r.right, 300);
    EXPECT_DOUBLE_EQ(r.top, -50);
    EXPECT_DOUBLE_EQ(r.bottom, 150);
}

TEST(SImage, ReplacePixelsStartsTheGeometryAfresh)
{
    TSImage image(TArray(16, 16, TArray::kReal), 90.0f);
    ASSERT_TRUE(image.ScaleBy(2.0f));
    EXPECT_FLOAT_EQ(image.ScaleFactor(), 2.0f);
    image.ReplacePixels(TArray(64, 32, TArray::kComplex), 120.0f);
    EXPECT_EQ(image.Width(), 64);
    EXPECT_EQ(image.Height(), 32);
    EXPECT_TRUE(image.IsComplex());
    EXPECT_FLOAT_EQ(image.CellAngle(), 120.0f);
    EXPECT_FLOAT_EQ(image.PhysicalWidth(), 64.0f);
    EXPECT_FLOAT_EQ(image.ScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(image.Aspect(), 0.5f);
}

TEST(SImage, LiveControlNeedsACurrentSimulation)
{
    SeamsGuard guard;
    int shown = 0;
    TSImageSeams seams;
    seams.showLiveControl = [&](TSImage*) { ++shown; };
    SetSImageSeams(seams);
    TSImage image(TArray(8, 8, TArray::kReal), 90.0f);
    QString error;
    EXPECT_FALSE(ShowLiveMicroscopeControlWindow(&image, error));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(image.Live(), nullptr);
}

TEST(SImage, LiveRecalculationRebuildsKeepsScaleAndTilingAndRenames)
{
    SeamsGuard guard;
    LiveFixture f(true, 2, true);  // two slices in use: a new thickness reads them
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    TSImage* going = nullptr;
    int shown = 0;
    TSImageSeams seams;
    seams.currentSimulation = [&] { return f.sim.get(); };
    seams.showLiveControl = [&](TSImage*) { ++shown; };
    seams.imageGoing = [&](TSImage* image) { going = image; };
    SetSImageSeams(seams);

    const int w = f.sim->mSamplingWidth, h = f.sim->mSamplingHeight;
    auto image = std::make_unique<TSImage>(f.images.items[0], 90.0f);
    image->SetInfo(new TImageInfo(1, 8.0f, -400.0f));
    ASSERT_TRUE(ShowLiveMicroscopeControlWindow(image.get(), error)) << error.toStdString();
    EXPECT_EQ(shown, 1);
    ASSERT_NE(image->Live(), nullptr);
    ASSERT_NE(image->LiveMicroscope(), nullptr);
    EXPECT_NE(image->LiveMicroscope(), &f.microscope);

    // A copy has no live simulation of its own.
    std::unique_ptr<TObject> copy(image->Clone());
    EXPECT_EQ(static_cast<TSImage*>(copy.get())->Live(), nullptr);

    ASSERT_TRUE(image->Tile(2, 1));
    ASSERT_TRUE(image->ScaleBy(0.5f));
    const QRect before = image->GetRect();
    image->LiveMicroscope()->focus = -600;
    ASSERT_TRUE(image->RecalculateForMicroscope(error)) << error.toStdString();
    EXPECT_EQ(image->Width(), w);   // 2 w tiled, then halved
    EXPECT_EQ(image->Height(), h / 2);
    EXPECT_EQ(image->TileX(), 2);
    EXPECT_FLOAT_EQ(image->ScaleFactor(), 0.5f);
    EXPECT_EQ(image->GetRect(), before);
    EXPECT_STREQ(image->GetInfo()->GetName(), "Image # 1 F = -600A, T = 8A");
    EXPECT_FLOAT_EQ(static_cast<TImageInfo*>(image->GetInfo())->focus, -600.0f);
    // Calibrated in A: the cell's width over twice the cell.
    EXPECT_NEAR(image->PhysicalWidth(), 2.0 * f.specimen->a, 1e-3);

    // A failed thickness change (potentials gone, a copy that holds none in memory) keeps the name.
    auto second = std::make_unique<TSImage>(f.images.items[0], 90.0f);
    second->SetInfo(new TImageInfo(1, 8.0f, -400.0f));
    TSimulation fresh(nullptr, f.specimen.get(), &f.microscope, f.sim->CalculationState(), true, false);
    fresh.SetDocumentPath(f.dir.filePath("cell.at"));
    ASSERT_TRUE(second->PrepareLive(fresh, error)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(f.sim->ResultFilePath(".pout")));
    EXPECT_FALSE(second->RecalculateForThickness(24.0f, error));
    EXPECT_STREQ(second->GetInfo()->GetName(), "Image # 1 F = -400A T = 8A");

    TSImage* raw = image.get();
    image.reset();
    EXPECT_EQ(going, raw);
}

// The record names after each live change, and the modes read back from
// them: a lens change names an image (also one made from an exit wave) in
// the lens form, a thickness change in the thickness form, a tilt keeps it.
TEST(SImage, LiveChangesRenameTheRecordAsEachChangeDoes)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();

    TSImage image(f.images.items[3], 90.0f);
    image.SetInfo(new TImageInfo(4, 16.0f, -600.0f));
    ASSERT_TRUE(image.PrepareLive(*f.sim, error)) << error.toStdString();
    image.LiveMicroscope()->focus = -500;
    ASSERT_TRUE(image.RecalculateForMicroscope(error)) << error.toStdString();
    EXPECT_STREQ(image.GetInfo()->GetName(), "Image # 4 F = -500A, T = 16A");
    EXPECT_EQ(image.GetName(), QStringLiteral("Image # 4 F = -500A, T = 16A"));
    ASSERT_TRUE(image.RecalculateForThickness(24.0f, error)) << error.toStdString();
    EXPECT_STREQ(image.GetInfo()->GetName(), "Image # 4, F = -500A, T = 24A");
    const auto* record = static_cast<TImageInfo*>(image.GetInfo());
    EXPECT_FLOAT_EQ(record->thickness, 24.0f);
    EXPECT_FLOAT_EQ(record->focus, -500.0f);
    const double tilt[4] = {0.2, 0.0, 0.005, 0.0};
    ASSERT_TRUE(image.RecalculateForTilt(tilt, error)) << error.toStdString();
    EXPECT_STREQ(image.GetInfo()->GetName(), "Image # 4, F = -500A, T = 24A");

    // An exit wave: its thickness change keeps the wave form, a lens change
    // forms the image of the wave under the record's number.
    TSImage wave(f.waves.items[2], 90.0f);
    wave.SetInfo(new TExitWaveInfo("XWF Complex T24A", 3, 24.0f));
    ASSERT_TRUE(wave.PrepareLive(*f.sim, error)) << error.toStdString();
    ASSERT_TRUE(wave.RecalculateForThickness(16.0f, error)) << error.toStdString();
    EXPECT_STREQ(wave.GetInfo()->GetName(), "XWF Complex at 16.0A");
    EXPECT_TRUE(wave.IsComplex());
    ASSERT_TRUE(wave.RecalculateForMicroscope(error)) << error.toStdString();
    EXPECT_STREQ(wave.GetInfo()->GetName(), "Image # 3 F = -400A, T = 16A");
    EXPECT_FALSE(wave.IsComplex()) << "the image of the wave";
}

TEST(SImage, OverlayDrawsOnlyAtomsInsideThePicture)
{
    LiveFixture f(true);
    TSImage image(TArray(64, 64, TArray::kReal), 90.0f);
    image.SetScale(float(f.specimen->a) / 64.0f, float(f.specimen->b) / 64.0f);
    image.SetOverlaySpecimen(f.specimen.get());
    image.SetOverlay(true);
    image.SetRect(QRect(0, 0, 64, 64));
    QImage canvas(64, 64, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        image.DrawAtomOverlay(&painter);
    }
    int painted = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            painted += qAlpha(canvas.pixel(x, y)) > 0;
    EXPECT_GT(painted, 0);
}

// The form the image windows paint through, given source and target
// rectangles: with the flag the atoms land over the drawn picture where the
// overlay puts them for that rectangle; without it the picture alone.
TEST(SImage, DrawingFromSourceToTargetAddsTheOverlayOnRequest)
{
    LiveFixture f(true);
    TArray pixels(64, 64, TArray::kReal);
    for (int i = 0; i < 64 * 64; ++i)
        pixels.Data()[i] = float(i % 64 + i / 64);
    TSImage image(pixels, 90.0f);
    image.SetScale(float(f.specimen->a) / 64.0f, float(f.specimen->b) / 64.0f);
    image.SetOverlaySpecimen(f.specimen.get());
    const TIntRect source{0, 0, 64, 64};
    const TIntRect target{10, 20, 10 + 128, 20 + 128};
    auto paint = [&](bool overlay) {
        QImage canvas(160, 160, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        image.DrawImage(&painter, &source, &target, overlay);
        return canvas;
    };
    const QImage plain = paint(false);
    const QImage overlaid = paint(true);
    EXPECT_EQ(image.GetRect(), QRect(10, 20, 128, 128)) << "the picture fills the target";
    // The atoms alone, drawn for the rectangle the picture took.
    QImage atoms(160, 160, QImage::Format_ARGB32);
    atoms.fill(Qt::transparent);
    {
        QPainter painter(&atoms);
        image.DrawAtomOverlay(&painter);
    }
    int overlayPixels = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x) {
            const QRgb a = atoms.pixel(x, y);
            if (qAlpha(a) == 255) {
                ++overlayPixels;
                EXPECT_EQ(overlaid.pixel(x, y), a) << x << "," << y << ": atoms over the picture";
            } else if (qAlpha(a) == 0) {
                EXPECT_EQ(overlaid.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(overlayPixels, 0);
    EXPECT_NE(plain, overlaid);
}

// A hexagonal cell leans out of the tiled rectangle, so the overlay walks one
// cell further each way: with 2 x 2 tiles the atom of cell (3, 2) lands on the
// picture's top right corner, which a right-angled cell never reaches.
TEST(SImage, OverlayOfAHexagonalCellVisitsOneMoreCellEachWay)
{
    LiveFixture f(true);
    TSpecimen& specimen = *f.specimen;
    ASSERT_GT(specimen.atomCount, 0);
    for (int n = 0; n < specimen.atomCount; ++n)
        specimen.atoms[n].occupancy = 0.0;
    TAtom& atom = specimen.atoms[0];
    atom.occupancy = 1.0;
    atom.x = atom.y = atom.z = 0.0;
    atom.radius = 0.5;  // 2 pixels at 8 pixels per A
    specimen.cellVectorA = TVector{4.0, 0.0, 0.0, 0.0};
    specimen.cellVectorB = TVector{-2.0, 2.0 * std::sqrt(3.0), 0.0, 0.0};
    // One cell of 4 x 3.5 A tiled 2 x 2: 64 x 64 pixels over 8 x 7 A.
    TSImage image(TArray(32, 32, TArray::kReal), 90.0f);
    image.SetScale(4.0f / 32, 3.5f / 32);
    ASSERT_TRUE(image.Tile(2, 2));
    image.SetOverlaySpecimen(&specimen);
    image.SetRect(QRect(10, 10, 64, 64));
    auto paintedNear = [&](double gammaDegrees, QPoint at) {
        specimen.gamma = gammaDegrees * 3.14159265358979323846 / 180.0;
        QImage canvas(100, 100, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            image.DrawAtomOverlay(&painter);
        }
        int painted = 0;
        for (int y = at.y() - 4; y <= at.y() + 4; ++y)
            for (int x = at.x() - 4; x <= at.x() + 4; ++x)
                painted += qAlpha(canvas.pixel(x, y)) > 0;
        return painted > 0;
    };
    // Cell (3, 2): X = 12 - 4 = 8 A, Y = 2 x 3.46 = 6.93 A -> pixel (74, 11).
    const QPoint corner(74, 11);
    // Cell (2, 0): X = 8 A, Y = 0 -> pixel (74, 74), reached either way.
    const QPoint bottomRight(74, 74);
    EXPECT_TRUE(paintedNear(120.0, corner));
    EXPECT_TRUE(paintedNear(120.0, bottomRight));
    EXPECT_FALSE(paintedNear(90.0, corner));
    EXPECT_TRUE(paintedNear(90.0, bottomRight));
}

} // namespace
