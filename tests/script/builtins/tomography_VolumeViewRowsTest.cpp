// The script's 3D rows: isosurface hands a copy of the volume, the value,
// the colouring flag and the opacity to the view; analyzebackpropagatedexitwave
// turns a volume's flux maxima into the column view and the "Reconstructed
// Structure" crystal (refusing volumes that are not |psi - 1|), or samples
// the volume at an image's peaks.
#include "BuiltinTestSupport.h"
#include "ShownImageSupport.h"
#include "crystal/model/TCrystal.h"
#include "image/CalibrationUnit.h"
#include "peaks/TPeakList.h"
#include "script/interpreter/ScriptBuiltins.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "tomography/BigBangObject.h"
#include "tomography/VolumeViewSeams.h"
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tomography_rows_test {

using builtin_test_support::RunBuiltinScript;

struct TOpened {
    int nx = 0, ny = 0, nz = 0;
    float voxel = 0; // voxel (1, 2, 3) of the copy handed over
    float value = 0, opacity = 0;
    bool shaded = false;
};

std::vector<TOpened>& IsoOpened()
{
    static std::vector<TOpened> opened;
    return opened;
}

bool RecordIsoSurface(const TImage3D& v, float value, bool shaded, float opacity)
{
    IsoOpened().push_back({v.Nx(), v.Ny(), v.Nz(), *v.GetData()->At(1, 2, 3), value, opacity, shaded});
    return true;
}

std::vector<std::unique_ptr<TBigBangObject>>& ColumnViews()
{
    static std::vector<std::unique_ptr<TBigBangObject>> views;
    return views;
}
void RecordColumnView(TBigBangObject* object) { ColumnViews().emplace_back(object); }

std::vector<std::unique_ptr<TCrystal>>& CrystalWindows()
{
    static std::vector<std::unique_ptr<TCrystal>> windows;
    return windows;
}
void RecordCrystal(TCrystal* crystal) { CrystalWindows().emplace_back(crystal); }

// Gaussian blob of amplitude a, sigma 2 voxels, in an n^3 volume of 0.2 A voxels.
std::unique_ptr<TImage3D> Blob(int n, int cx, int cy, int cz, float a)
{
    auto v = std::make_unique<TImage3D>(n, n, n, TArray3D::kReal);
    v->SetUnits(kUnitAngstrom);
    v->SetPhysicalSize(n * 0.2f, n * 0.2f, n * 0.2f);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float r2 = float((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz));
                *v->GetData()->At(x, y, z) = a * std::exp(-r2 / 8.0f);
            }
    return v;
}

class VolumeViewRows : public shown_image_support::ShownImages {
protected:
    void SetUp() override
    {
        ShownImages::SetUp();
        fOldCrystalMaker = TCrystal::sObjectWindowMaker;
        fOldColumnOpener = BigBangWindowOpener();
        SetIsoSurfaceWindowOpener(RecordIsoSurface);
        SetBigBangWindowOpener(RecordColumnView);
        TCrystal::sObjectWindowMaker = RecordCrystal;
    }
    void TearDown() override
    {
        SetIsoSurfaceWindowOpener(nullptr);
        SetBigBangWindowOpener(fOldColumnOpener);
        TCrystal::sObjectWindowMaker = fOldCrystalMaker;
        IsoOpened().clear();
        ColumnViews().clear();
        CrystalWindows().clear();
        ShownImages::TearDown();
    }
    TCrystalObjectWindowMaker fOldCrystalMaker = nullptr;
    TBigBangWindowOpener fOldColumnOpener = nullptr;
};

TEST_F(VolumeViewRows, IsoSurfaceOpensTheViewOnTheVolume)
{
    TImage3D* v = TagVolume(1, Blob(8, 4, 4, 4, 1.0f));
    const float voxel = *v->GetData()->At(1, 2, 3);
    const auto run = RunBuiltinScript(QStringLiteral("isosurface(T1, 0.5)\nisosurface(T1, 0.25, 1, 0.4, 7)\n"
                                                     "image3d w := T1\nisosurface(w, 0.75, 0)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_EQ(IsoOpened().size(), 3u);
    struct Expected {
        float value, opacity;
        bool shaded;
    };
    const Expected expected[] = {{0.5f, 1.0f, false}, {0.25f, 0.4f, true}, {0.75f, 1.0f, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        const TOpened& o = IsoOpened()[i];
        EXPECT_EQ(o.nx * 100 + o.ny * 10 + o.nz, 888) << i;
        EXPECT_FLOAT_EQ(o.voxel, voxel) << i;
        EXPECT_FLOAT_EQ(o.value, expected[i].value) << i;
        EXPECT_FLOAT_EQ(o.opacity, expected[i].opacity) << i;
        EXPECT_EQ(o.shaded, expected[i].shaded) << i;
    }

    // A depth of one is an image, not a volume.
    TagVolume(2, std::make_unique<TImage3D>(8, 8, 1, TArray3D::kReal));
    const builtin_test_support::TStopCase cases[] = {
        {"isosurface(T1)", "Wrong number of arguments to IsoSurface(Image3D,number)"},
        {"isosurface(T1, 1, 1, 1, 1, 1)", "parentheses expected"},
        {"image a := createimage(8, 8, 1)\nisosurface(a, 0.5)", "is not a real 3D Image"},
        {"isosurface(T2, 0.5)", "IsoSurface is not implemented on a 2D image"},
        // A value the volume never crosses opens no empty view.
        {"isosurface(T1, 5)", "Every voxel lies at or below the iso value 5"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    EXPECT_EQ(IsoOpened().size(), 3u);
}

TEST_F(VolumeViewRows, FluxMaximaBecomeTheColumnViewAndTheReconstructedStructure)
{
    // One blob at the centre of a 24^3 volume: one maximum, at fractions
    // (0.5, 0.5, 0.5); its height lies between the search's limits 0.12 and 0.25.
    TagVolume(1, Blob(24, 12, 12, 12, 0.2f));
    const auto run = RunBuiltinScript(QStringLiteral("analyzebackpropagatedexitwave(T1)\n"
                                                     "analyzebackpropagatedexitwave(T1, 0.5)\n"
                                                     "analyzebackpropagatedexitwave(T1, 0.5, 0.4)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_EQ(ColumnViews().size(), 3u);
    for (const auto& view : ColumnViews()) {
        ASSERT_EQ(view->ColumnCount(), 1);
        ASSERT_TRUE(view->Maxima());
        ASSERT_EQ(view->Maxima()->GetCount(), 1);
        EXPECT_FALSE(view->Column(0).empty());
    }
    // The column keeps the sections down to a cutoff fraction of the way from
    // the top to the column's minimum (about 0): exp(-dz^2 / 8) >= 1 - cutoff.
    const auto kept = [](double cutoff) {
        std::size_t n = 0;
        for (int dz = -12; dz < 12; ++dz)
            n += std::exp(-dz * dz / 8.0) >= 1 - cutoff + 1e-6;
        return n;
    };
    EXPECT_EQ(ColumnViews()[0]->Column(0).size(), kept(0.1)); // 1
    EXPECT_EQ(ColumnViews()[1]->Column(0).size(), kept(0.5)); // 5
    // The radius scales the drawn samples: 0.4 against 0.2 at the same cutoff.
    const auto top = [](const TBigBangObject& o) {
        float r = 0;
        for (const TBigBangSlice& s : o.Column(0))
            r = std::max(r, s.radius);
        return r;
    };
    EXPECT_NEAR(top(*ColumnViews()[2]), 2.0f * top(*ColumnViews()[1]), 1e-5f);
    ASSERT_EQ(CrystalWindows().size(), 3u);
    for (const auto& crystal : CrystalWindows()) {
        EXPECT_STREQ(crystal->name, "Reconstructed Structure");
        ASSERT_EQ(crystal->basisAtomCount, 1);
        EXPECT_EQ(crystal->basisAtoms[0].atomicNumber, 6);
        // Fractions of the volume's box, y turned over.
        EXPECT_NEAR(crystal->basisAtoms[0].x, 0.5, 1e-6);
        EXPECT_NEAR(crystal->basisAtoms[0].y, 0.5, 1e-6);
        EXPECT_NEAR(crystal->basisAtoms[0].z, 0.5, 1e-6);
    }

    // A complex volume is read by its real parts and values below 0 spoil
    // nothing; one holding non-numbers is refused.
    TImage3D* wave = TagVolume(5, std::make_unique<TImage3D>(24, 24, 24, TArray3D::kComplex));
    TImage3D* negative = TagVolume(6, Blob(24, 12, 12, 12, 0.2f));
    *negative->GetData()->At(2, 3, 4) = -0.1f;
    TagVolume(7, Blob(24, 12, 12, 12, 0.9f));
    TImage3D* holed = TagVolume(8, Blob(24, 12, 12, 12, 0.2f));
    *holed->GetData()->At(2, 3, 4) = NAN;
    ASSERT_TRUE(wave);
    const auto searched = RunBuiltinScript(QStringLiteral("analyzebackpropagatedexitwave(T6, 0.5)\n"));
    ASSERT_TRUE(searched.completed) << searched.FirstAlert().toStdString();
    ASSERT_EQ(ColumnViews().size(), 4u);
    EXPECT_EQ(ColumnViews()[3]->Maxima()->GetCount(), 1);
    // No maxima in the search's range: an empty view, no structure, and the
    // script goes on with nothing returned.
    const auto empty = RunBuiltinScript(QStringLiteral("analyzebackpropagatedexitwave(T5)\n"
                                                       "analyzebackpropagatedexitwave(T7, 0.5)\n"
                                                       "number after = 1\n"));
    ASSERT_TRUE(empty.completed) << empty.FirstAlert().toStdString();
    EXPECT_TRUE(empty.alerts.isEmpty());
    ASSERT_EQ(ColumnViews().size(), 6u);
    for (std::size_t i = 4; i < 6; ++i) {
        ASSERT_TRUE(ColumnViews()[i]->Maxima()) << i;
        EXPECT_EQ(ColumnViews()[i]->Maxima()->GetCount(), 0) << i;
        EXPECT_EQ(ColumnViews()[i]->ColumnCount(), 0) << i;
    }
    EXPECT_EQ(CrystalWindows().size(), 4u);
    const builtin_test_support::TStopCase cases[] = {
        {"analyzebackpropagatedexitwave(T8)", "not numbers"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    EXPECT_EQ(ColumnViews().size(), 6u);
    // Its help tells what it expects.
    bool told = false;
    for (const ScriptBuiltinEntry* e = ScriptBuiltinTable; e->name && *e->name; ++e)
        told |= QLatin1String(e->name) == QLatin1String("analyzebackpropagatedexitwave")
            && QLatin1String(e->help).contains(QLatin1String("must hold |psi-1|"));
    EXPECT_TRUE(told);
}

TEST_F(VolumeViewRows, DepthProfilesAtTheImagesPeaks)
{
    TImage3D* v = TagVolume(1, Blob(12, 5, 6, 7, 2.0f));
    testsupport::DisplayListHost* host = ShowTagged(2, std::make_unique<TImage>(12, 12, kPixelFloat32));
    auto* list = new TPeakList();
    list->AdoptPeak(new TPeak(5.0, 6.0, 1.0f));
    host->AddDisplayObject(list);
    ShowTagged(3, std::make_unique<TImage>(12, 12, kPixelFloat32)); // no peaks
    const auto run = RunBuiltinScript(QStringLiteral("image p := analyzebackpropagatedexitwave(T1, T2)\n"), {"p"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* p = run["p"] ? run["p"]->Image() : nullptr;
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Width(), 1);
    ASSERT_EQ(p->Height(), 12);
    // Row z is the volume at the peak in section z: the blob's depth profile.
    for (int z = 0; z < 12; ++z)
        EXPECT_NEAR(p->GetArray()->At(0, z)[0], *v->GetData()->At(5, 6, z), 1e-5) << z;
    ASSERT_EQ(ColumnViews().size(), 1u);
    EXPECT_EQ(ColumnViews()[0]->ColumnCount(), 1);

    const builtin_test_support::TStopCase cases[] = {
        {"analyzebackpropagatedexitwave()", "Wrong number of arguments to Image AnalyzeBackPropagatedExitWave(image3d,image)"},
        {"image a := createimage(4, 4, 1)\nanalyzebackpropagatedexitwave(a)",
         "Argument a to AnalyzeBackPropagatedExitWave is not a 3D Image"},
        {"image a := createimage(4, 4, 1)\nanalyzebackpropagatedexitwave(a, 0.1)",
         "First Argument a to AnalyzeBackPropagatedExitWave is not a 3D Image"},
        {"string s = \"x\"\nanalyzebackpropagatedexitwave(T1, s)",
         "Second Argument s to AnalyzeBackPropagatedExitWave is not an Image"},
        {"image q := analyzebackpropagatedexitwave(T1, T3)", "has no peaks defined"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // An image in no window: an image value without an image, and no error.
    const auto loose = RunBuiltinScript(
        QStringLiteral("image a := createimage(12, 12, 1)\nimage q := analyzebackpropagatedexitwave(T1, a)\n"), {"q"});
    ASSERT_TRUE(loose.completed) << loose.FirstAlert().toStdString();
    ASSERT_TRUE(loose["q"]);
    EXPECT_TRUE(IsImageType(loose["q"]->Type()));
    EXPECT_EQ(loose["q"]->Image(), nullptr);
    EXPECT_EQ(ColumnViews().size(), 1u);
    // Three arguments whose second is no number: nothing happens.
    TagVolume(4, Blob(24, 12, 12, 12, 0.2f));
    const auto quiet = RunBuiltinScript(QStringLiteral("analyzebackpropagatedexitwave(T4, T2, 0.2)\n"));
    EXPECT_TRUE(quiet.completed) << quiet.FirstAlert().toStdString();
    EXPECT_EQ(ColumnViews().size(), 1u);
}

} // namespace tomography_rows_test
