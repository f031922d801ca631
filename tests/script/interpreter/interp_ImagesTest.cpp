// Whole-image expressions, implicit coordinates, regions, volumes and the
// per-pixel conditional, checked pixel by pixel against loops written here.
#include "image/ImageSeams.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace interp_images_test {

struct Plane {
    int width = 0, height = 0, depth = 0;
    bool complex = false;
    std::vector<float> values; // real parts, x fastest, then y, then z
    float At(int x, int y, int z = 0) const { return values[size_t((std::int64_t(z) * height + y) * width + x)]; }
};

// Runs the script and copies the named images and volumes out before main's
// variables are released.
std::map<std::string, Plane> RunAndRead(const char* script, std::vector<std::string> names, TScriptRunCapture* capture = nullptr,
                                        TScriptRunOptions options = {})
{
    std::map<std::string, Plane> out;
    const auto alsoAtEnd = options.onMainEnd;
    options.onMainEnd = [&](TScriptInterpreterState& state) {
        if (alsoAtEnd)
            alsoAtEnd(state);
        for (const std::string& name : names) {
            TScriptVariable* v = state.FindVariable(QByteArray::fromStdString(name));
            if (!v)
                continue;
            Plane p;
            if (const TImage* image = v->Image()) {
                const TArray* a = image->GetArray();
                p.width = image->Width();
                p.height = image->Height();
                p.depth = 1;
                p.complex = a->IsComplex();
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x)
                        p.values.push_back(a->At(x, y)[0]);
            } else if (TImage3D* volume = v->Image3D()) {
                TArray3D* a = volume->GetData();
                p.width = volume->Nx();
                p.height = volume->Ny();
                p.depth = volume->Nz();
                p.complex = a->IsComplex();
                for (int z = 0; z < p.depth; ++z)
                    for (int y = 0; y < p.height; ++y)
                        for (int x = 0; x < p.width; ++x)
                            p.values.push_back(a->At(x, y, z)[0]);
            }
            out[name] = p;
        }
    };
    const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(script), options);
    EXPECT_TRUE(run.completed) << script;
    EXPECT_TRUE(run.alerts.isEmpty()) << script << "\n" << run.alerts.join(QLatin1Char('|')).toStdString();
    if (capture)
        *capture = run;
    return out;
}

void ExpectPlane(const Plane& p, int w, int h, int d, const std::function<float(int, int, int)>& expected, const char* what)
{
    ASSERT_EQ(p.width, w) << what;
    ASSERT_EQ(p.height, h) << what;
    ASSERT_EQ(p.depth, d) << what;
    for (int z = 0; z < d; ++z)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_NEAR(p.At(x, y, z), expected(x, y, z), 1e-5f * std::max(1.0f, std::fabs(expected(x, y, z))))
                    << what << " at " << x << "," << y << "," << z;
}

TEST(InterpImages, ArithmeticMatchesPixelLoop)
{
    auto planes = RunAndRead("image a(64, 48) = irow\nimage b(64, 48) = icol\nimage c(64, 48)\nc = a*b + 2\n"
                             "image d(64, 48)\nd = (a - b) / 4 ** 2\nimage e(64, 48)\ne = -a * 3",
                             {"a", "b", "c", "d", "e"});
    ExpectPlane(planes["a"], 64, 48, 1, [](int, int y, int) { return float(y); }, "irow");
    ExpectPlane(planes["b"], 64, 48, 1, [](int x, int, int) { return float(x); }, "icol");
    ExpectPlane(planes["c"], 64, 48, 1, [](int x, int y, int) { return float(y) * float(x) + 2.0f; }, "a*b + 2");
    ExpectPlane(planes["d"], 64, 48, 1, [](int x, int y, int) { return (float(y) - float(x)) / 16.0f; }, "(a-b)/4**2");
    ExpectPlane(planes["e"], 64, 48, 1, [](int, int y, int) { return -float(y) * 3.0f; }, "-a*3");
}

TEST(InterpImages, ImplicitCoordinates)
{
    auto planes = RunAndRead("image r(7, 5) = iradius\nimage t(7, 5) = itheta\nimage s(4, 4) = iradius\n"
                             "image w(9, 3) = iwidth + 10 * iheight + 100 * ipixels\n"
                             "image3d v(8, 8, 4) = iplane\nimage3d q(5, 4, 3) = iradius\n"
                             "image small(2, 2)\nimage big(6, 3)\nbig = irow\nsmall = irow",
                             {"r", "t", "s", "w", "v", "q", "small", "big"});
    ExpectPlane(planes["r"], 7, 5, 1, [](int x, int y, int) { return std::sqrt(float((x - 3) * (x - 3) + (y - 2) * (y - 2))); }, "iradius");
    ExpectPlane(planes["t"], 7, 5, 1, [](int x, int y, int) { return std::atan2(float(y - 2), float(x - 3)); }, "itheta");
    EXPECT_FLOAT_EQ(planes["s"].At(2, 2), 0.0f);
    EXPECT_FLOAT_EQ(planes["s"].At(0, 0), std::sqrt(8.0f));
    ExpectPlane(planes["w"], 9, 3, 1, [](int, int, int) { return 9.0f + 30.0f + 2700.0f; }, "iwidth, iheight, ipixels");
    ExpectPlane(planes["v"], 8, 8, 4, [](int, int, int z) { return float(z); }, "iplane");
    ExpectPlane(planes["q"], 5, 4, 3, [](int x, int y, int z) {
        return std::sqrt(float((x - 2) * (x - 2) + (y - 2) * (y - 2) + (z - 1) * (z - 1)));
    }, "iradius of a volume");
    // A coordinate kept from a larger target is rebuilt at the new size.
    ExpectPlane(planes["small"], 2, 2, 1, [](int, int y, int) { return float(y); }, "irow rebuilt");
    ExpectPlane(planes["big"], 6, 3, 1, [](int, int y, int) { return float(y); }, "irow");
}

TEST(InterpImages, RegionsPixelsAndCompoundOperators)
{
    TScriptRunCapture run;
    auto planes = RunAndRead("image a(6, 6) = 1\nimage b(6, 6) = 1\na[2:5, 0:3] = 0\nb[0, 2, 3, 5] = 0\n"
                             "image p(6, 4) = icol + 10 * irow\nimage c = p[-5:3, 0:2]\nimage g = p[1:3, 1:3]\n"
                             "p[4:4, 1:1] = 7\np[0, 3] = -1\np[5, 0] += 2\np[5, 1] *= 3\np[5, 2]++\n"
                             "print(p[2, 3])\nprint(p[4, 1])",
                             {"a", "b", "c", "g", "p"}, &run);
    auto zeroed = [](int x, int y, int) { return x >= 2 && x <= 4 && y <= 2 ? 0.0f : 1.0f; };
    ExpectPlane(planes["a"], 6, 6, 1, zeroed, "colon form");
    ExpectPlane(planes["b"], 6, 6, 1, zeroed, "comma form");
    // Read as a value, a rectangle is clipped to the image.
    ExpectPlane(planes["c"], 3, 2, 1, [](int x, int y, int) { return float(x + 10 * y); }, "clipped copy");
    ExpectPlane(planes["g"], 2, 2, 1, [](int x, int y, int) { return float(x + 1 + 10 * (y + 1)); }, "copy");
    ExpectPlane(planes["p"], 6, 4, 1, [](int x, int y, int) {
        if (x == 4 && y == 1)
            return 7.0f;
        if (x == 0 && y == 3)
            return -1.0f;
        if (x == 5 && y == 0)
            return 5.0f + 2.0f;
        if (x == 5 && y == 1)
            return 15.0f * 3.0f;
        if (x == 5 && y == 2)
            return 25.0f + 1.0f;
        return float(x + 10 * y);
    }, "pixels");
    EXPECT_EQ(run.log, QStringLiteral("32\n7\n"));
}

// Compound operators divide pixels and voxels as floats do: a quotient by
// zero is stored, not refused.
TEST(InterpImages, CompoundDivisionByZeroStoresTheFloatQuotient)
{
    TScriptRunCapture run;
    auto planes = RunAndRead("image p(2, 2) = 1\np[0, 0] /= 0\np[1, 0] /= 0 * 3\np[0, 1] -= 1\np[0, 1] /= 0\n"
                             "compleximage q(2, 1) = 0\nq[0, 0] += complex(1, 1)\nq[0, 0] /= complex(0, 0)\n"
                             "image3d v(2, 1, 1) = -2\nv[1, 0, 0] /= 0\nprint(1)",
                             {"p", "q", "v"}, &run);
    ASSERT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    const Plane& p = planes["p"];
    EXPECT_TRUE(std::isinf(p.At(0, 0)) && p.At(0, 0) > 0.0f);
    EXPECT_TRUE(std::isinf(p.At(1, 0)));
    EXPECT_TRUE(std::isnan(p.At(0, 1))); // 0 / 0
    EXPECT_FLOAT_EQ(p.At(1, 1), 1.0f);
    EXPECT_TRUE(std::isnan(planes["q"].At(0, 0)));
    EXPECT_FLOAT_EQ(planes["q"].At(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(planes["v"].At(0, 0), -2.0f);
    EXPECT_TRUE(std::isinf(planes["v"].At(1, 0)) && planes["v"].At(1, 0) < 0.0f);
}

// Copying an image into a rectangle gives the target fresh statistics and
// frees black and white levels fixed on it; a pixel write keeps them.
TEST(InterpImages, RectangleCopyFreesFixedLevels)
{
    std::map<std::string, bool> fixed;
    TScriptRunOptions options;
    options.onMainEnd = [&](TScriptInterpreterState& state) {
        for (const char* name : {"a", "c"})
            if (TScriptVariable* v = state.FindVariable(QByteArray(name)); v && v->Image())
                fixed[name] = v->Image()->HasFixedLevels();
    };
    TScriptRunCapture run;
    auto planes = RunAndRead("image a(4, 4) = 1\na.SetBlackWhite(0, 2)\nimage c(4, 4) = 1\nc.SetBlackWhite(0, 2)\n"
                             "c[1, 1] = 3\nimage b(2, 2) = 5\na[0:2, 0:2] = b\n",
                             {"a"}, &run, options);
    ASSERT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    ExpectPlane(planes["a"], 4, 4, 1, [](int x, int y, int) { return x < 2 && y < 2 ? 5.0f : 1.0f; }, "copy");
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_FALSE(fixed["a"]);
    EXPECT_TRUE(fixed["c"]);
}

// After the second value an image's list takes "," or "]" only (parentheses
// expected); a volume's or stack's list requires "," (comma expected), also
// where the list breaks off before the script runs or is closed after the
// second or fourth value. In an expression a stack
// takes the box alone, so an operator on one of its voxels is a comma error.
TEST(InterpImages, SecondSeparatorErrorsDependOnTheObject)
{
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"image a(4, 4) = 0\nprint(a[0, 1:2, 3])", "parentheses expected in line 2 "},
        {"image a(4, 4) = 0\na[0, 1:2, 3] = 1", "parentheses expected in line 2 "},
        {"image a(4, 4) = 0\nprint(a[0, 1:2])", "parentheses expected in line 2 "},
        {"image3d v(2, 2, 2) = 0\nprint(v[0, 1:1])", "comma expected in line 2 "},
        {"image3d v(2, 2, 2) = 0\nv[0, 1:2, 0, 1, 1] = 1", "comma expected in line 2 "},
        {"image a(4, 4) = 0\nprint(a[0, 1)", "parentheses expected in line 2 "},
        {"image3d v(2, 2, 2) = 0\nprint(v[0, 1)", "comma expected in line 2 "},
        {"imagestack s\nprint(s[0, 1 2])", "comma expected in line 2 "},
        {"image3d v(2, 2, 2) = 0\nprint(v[0, 1, 0, 1, 0, 1)", "parentheses expected in line 2 "},
        {"image3d v(2, 2, 2) = 0\nprint(v[1, 1])", "comma expected in line 2 "},
        {"image3d v(2, 2, 2) = 0\nv[1, 1] = 3", "comma expected in line 2 "},
        {"image3d v(2, 2, 2) = 0\nv[0:2, 0:2] = 3", "comma expected in line 2 "},
        {"image3d v(2, 2, 2) = 0\nimage3d w = v[0, 0, 2, 2]", "comma expected in line 2 "},
        {"f(image3d v)\n{\nprint(v[0, 1)\n}\nmain()\n{\n}", "comma expected in line 3 "},
        {"image3d g\nf()\n{\nprint(g[0, 1)\n}\nmain()\n{\n}", "comma expected in line 4 "},
        {"image3d g\nf()\n{\nimage g(2, 2)\nprint(g[0, 1)\n}\nmain()\n{\n}", "parentheses expected in line 5 "},
        {"imagestack s\nimage a(4, 4) = 1\ns.addimage(a)\ns[1, 1, 0] += 2", "comma expected in line 4 "},
        {"imagestack s\nimage a(4, 4) = 1\ns.addimage(a)\ns[1, 1, 0]++", "comma expected in line 4 "},
        {"imagestack s\nimage a(4, 4) = 1\ns.addimage(a)\ns[1, 1] = 2", "comma expected in line 4 "},
    };
    for (const auto& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        ASSERT_EQ(run.alerts.size(), 1) << c.script;
        EXPECT_TRUE(run.alerts[0].startsWith(QLatin1String(c.error))) << c.script << ": " << run.alerts[0].toStdString();
    }
}

TEST(InterpImages, VolumesBoxesAndVoxels)
{
    auto planes = RunAndRead("image3d v(6, 5, 4) = icol + 10 * irow + 100 * iplane\nimage3d w = v[1:3, 2:4, 0:2]\n"
                             "image3d u(3, 3, 3) = 0\nu[1, 1, 1] = 5\nu[0:1, 0:1, 2:3] = 2\nu[2, 2, 0] += 1.5",
                             {"v", "w", "u"});
    ExpectPlane(planes["v"], 6, 5, 4, [](int x, int y, int z) { return float(x + 10 * y + 100 * z); }, "volume");
    ExpectPlane(planes["w"], 2, 2, 2, [](int x, int y, int z) { return float(x + 1 + 10 * (y + 2) + 100 * z); }, "box copy");
    ExpectPlane(planes["u"], 3, 3, 3, [](int x, int y, int z) {
        if (x == 1 && y == 1 && z == 1)
            return 5.0f;
        if (x == 0 && y == 0 && z == 2)
            return 2.0f;
        if (x == 2 && y == 2 && z == 0)
            return 1.5f;
        return 0.0f;
    }, "voxels");
}

TEST(InterpImages, ConditionalAndTertPerPixel)
{
    auto planes = RunAndRead("image m(5, 4) = icol > 1\nimage p(5, 4) = irow\nimage q(5, 4) = 10 + icol\n"
                             "image r = m ? p : 5\nimage s = tert(m, p, q)\nimage t = 2 > 1 ? p : q\n"
                             "image3d vm(3, 3, 2) = iplane\nimage3d vp(3, 3, 2) = icol\nimage3d vr = vm ? vp : -1",
                             {"m", "r", "s", "t", "vr"});
    ExpectPlane(planes["m"], 5, 4, 1, [](int x, int, int) { return x > 1 ? 1.0f : 0.0f; }, "mask");
    ExpectPlane(planes["r"], 5, 4, 1, [](int x, int y, int) { return x > 1 ? float(y) : 5.0f; }, "m ? p : 5");
    ExpectPlane(planes["s"], 5, 4, 1, [](int x, int y, int) { return x > 1 ? float(y) : 10.0f + float(x); }, "tert(m, p, q)");
    ExpectPlane(planes["t"], 5, 4, 1, [](int, int y, int) { return float(y); }, "number condition");
    ExpectPlane(planes["vr"], 3, 3, 2, [](int x, int, int z) { return z ? float(x) : -1.0f; }, "volume condition");
}

// A branch image or volume holding nothing fails only where the condition
// chooses it: a condition that never takes it selects as usual.
TEST(InterpImages, MissingBranchNeverChosenLeavesTheSelectionWhole)
{
    auto planes = RunAndRead("image m(5, 4) = 1\nimage p(5, 4) = irow\nimage e\n"
                             "image r = m ? p : e\nimage s = m * 0 ? e : 4\nimage u = tert(m, 6, e)\n"
                             "image g(4, 4) = 1\ncompleximage f := fft(g)\nimage z(4, 4) = 1\ncompleximage w = z ? f : e\n"
                             "image3d vm(3, 3, 2) = 1\nimage3d ve\nimage3d vr = vm ? 7 : ve",
                             {"r", "s", "u", "w", "vr"});
    ExpectPlane(planes["r"], 5, 4, 1, [](int, int y, int) { return float(y); }, "m ? p : e");
    ExpectPlane(planes["s"], 5, 4, 1, [](int, int, int) { return 4.0f; }, "0 ? e : 4");
    ExpectPlane(planes["u"], 5, 4, 1, [](int, int, int) { return 6.0f; }, "tert(m, 6, e)");
    EXPECT_TRUE(planes["w"].complex);
    ExpectPlane(planes["vr"], 3, 3, 2, [](int, int, int) { return 7.0f; }, "vm ? 7 : ve");
}

// A complex-number branch makes the selection complex only when no branch is
// an image (volume); beside a real image branch it gives its real part.
TEST(InterpImages, ComplexNumberBranchBesideARealImageKeepsTheResultReal)
{
    auto planes = RunAndRead("image m(5, 4) = icol > 1\nimage p(5, 4) = irow\n"
                             "image r := m ? p : complex(7, 3)\nimage s := tert(m, complex(2, 5), p)\n"
                             "compleximage n := m ? 1 : complex(2, 3)\n"
                             "image3d vm(3, 3, 2) = iplane\nimage3d vp(3, 3, 2) = icol\nimage3d vr := vm ? complex(-1, 4) : vp",
                             {"r", "s", "n", "vr"});
    EXPECT_FALSE(planes["r"].complex);
    EXPECT_FALSE(planes["s"].complex);
    EXPECT_FALSE(planes["vr"].complex);
    EXPECT_TRUE(planes["n"].complex);
    ExpectPlane(planes["r"], 5, 4, 1, [](int x, int y, int) { return x > 1 ? float(y) : 7.0f; }, "m ? p : z");
    ExpectPlane(planes["s"], 5, 4, 1, [](int x, int y, int) { return x > 1 ? 2.0f : float(y); }, "tert(m, z, p)");
    ExpectPlane(planes["n"], 5, 4, 1, [](int x, int, int) { return x > 1 ? 1.0f : 2.0f; }, "m ? 1 : z");
    ExpectPlane(planes["vr"], 3, 3, 2, [](int x, int, int z) { return z ? -1.0f : float(x); }, "vm ? z : vp");
}

// A centred circular mask over a transform selects the frequencies about zero
// frequency: tert(c, f, 0) of 3 + cos(2 pi x / 16) + cos(2 pi 6 x / 16) keeps
// the constant and the first harmonic (|k| = 1 < 3) and drops |k| = 6, so the
// inverse transform is 3 + cos(2 pi x / 16). The result stays a transform.
TEST(InterpImages, TertWithACentredMaskKeepsTheLowFrequenciesOfATransform)
{
    TScriptRunCapture capture;
    bool reciprocal = false, logScale = false;
    TScriptRunOptions options;
    options.onMainEnd = [&](TScriptInterpreterState& state) {
        if (TScriptVariable* v = state.FindVariable(QByteArrayLiteral("r")); v && v->Image()) {
            reciprocal = !v->Image()->IsRealSpace() && v->Image()->GetArray()->Storage() == 1;
            logScale = v->Image()->IsFourier();
        }
    };
    auto planes = RunAndRead("image g(16, 16) = 3 + cos(2 * pi() * icol / 16) + cos(2 * pi() * 6 * icol / 16)\n"
                        "compleximage f = fft(g)\n"
                        "image c(16, 16) = (icol - 8) * (icol - 8) + (irow - 8) * (irow - 8) < 9\n"
                        "compleximage r = tert(c, f, 0)\n"
                        "image back = real(ifft(r))\n",
                        {"r", "back"}, &capture, options);
    ASSERT_TRUE(capture.completed) << capture.alerts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(planes["r"].complex);
    EXPECT_TRUE(reciprocal) << "the result of a transform branch is a transform";
    EXPECT_TRUE(logScale);
    ExpectPlane(planes["back"], 16, 16, 1,
                [](int x, int, int) { return float(3.0 + std::cos(2.0 * M_PI * x / 16.0)); }, "low-pass");
}

// Tags A1 and A2 name a condition volume and a transform volume the test holds.
TImage3D* gVolumeCondition = nullptr;
TImage3D* gVolumeTransform = nullptr;
bool BindVolumeTags(const QByteArray& tag, TScriptVariable& variable)
{
    TImage3D* volume = tag.toUpper() == "A1" ? gVolumeCondition : tag.toUpper() == "A2" ? gVolumeTransform : nullptr;
    if (!volume)
        return false;
    variable.ReferenceImage3D(volume);
    return true;
}

// The same selection over volumes: the centred path reads and writes the
// stored place of each displayed voxel.
TEST(InterpImages, TertOverAVolumeTransformUsesTheCentredPlaces)
{
    TImage3D condition(4, 4, 2, nullptr, kPixelFloat32, 90.0f, false);
    TImage3D transform(4, 4, 2, 2);
    float* c = condition.GetData()->Data();
    float* t = transform.GetData()->Data();
    for (int i = 0; i < 32; ++i) {
        c[i] = i == 2 + 4 * (2 + 4 * 1) ? 1.0f : 0.0f; // the displayed centre (2, 2, 1)
        t[2 * i] = float(i + 1);
        t[2 * i + 1] = -float(i + 1);
    }
    transform.MarkReciprocalOrder();
    gVolumeCondition = &condition;
    gVolumeTransform = &transform;
    SetScriptWindowTagBinder(BindVolumeTags);
    auto planes = RunAndRead("compleximage3d r = tert(A1, A2, 5)\n", {"r"});
    SetScriptWindowTagBinder(nullptr);
    gVolumeCondition = gVolumeTransform = nullptr;
    const Plane& r = planes["r"];
    ASSERT_EQ(r.values.size(), 32u);
    EXPECT_TRUE(r.complex);
    // The displayed centre is stored at index 0 and takes the transform's value there.
    EXPECT_FLOAT_EQ(r.At(0, 0, 0), 1.0f);
    for (int i = 1; i < 32; ++i)
        EXPECT_FLOAT_EQ(r.values[size_t(i)], 5.0f) << i;
}

TEST(InterpImages, FunctionsTakeAndReturnImages)
{
    auto planes = RunAndRead("twice(image x) { return x * 2; }\nbump(image &x) { x += 1; }\n"
                             "main() { image a(3, 2) = icol; image b(3, 2); b = twice(a); bump(a); image c(3, 2); c := twice(b); }",
                             {"a", "b", "c"});
    ExpectPlane(planes["a"], 3, 2, 1, [](int x, int, int) { return float(x) + 1.0f; }, "by reference");
    ExpectPlane(planes["b"], 3, 2, 1, [](int x, int, int) { return 2.0f * float(x); }, "returned");
    ExpectPlane(planes["c"], 3, 2, 1, [](int x, int, int) { return 4.0f * float(x); }, "taken over");
}

// A window's tag reads and writes the window's image; the binder comes from
// the window layer (here: one image that this test owns).
TImage* gImagesTestWindowImage = nullptr;
bool ImagesTestBindTag(const QByteArray& tag, TScriptVariable& variable)
{
    if (tag.toUpper() != "A3" || !gImagesTestWindowImage)
        return false;
    variable.ReferenceImage(gImagesTestWindowImage);
    return true;
}

TEST(InterpImages, WindowTagsReachTheWindowsImage)
{
    TImage shown(4, 3, kPixelFloat32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            shown.GetArray()->At(x, y)[0] = float(x * y);
    gImagesTestWindowImage = &shown;
    SetScriptWindowTagBinder(ImagesTestBindTag);
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("print(A3[3, 2])\nA3[0, 0] = 9\nA3 *= 2"));
    SetScriptWindowTagBinder(nullptr);
    gImagesTestWindowImage = nullptr;
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(run.log, QStringLiteral("6\n"));
    EXPECT_FLOAT_EQ(shown.GetArray()->At(0, 0)[0], 18.0f);
    EXPECT_FLOAT_EQ(shown.GetArray()->At(3, 2)[0], 12.0f);
}

// An image passed to a function arrives as itself whatever its variable or
// window tag is called: a name like a, a7 or A3 opens no new "untitled" window.
QStringList gImagesTestOpened;
TEST(InterpImages, ImagesNamedLikeWindowTagsPassIntoFunctionsAsThemselves)
{
    TImage shown(4, 3, kPixelFloat32);
    shown.SetName(QStringLiteral("shown"));
    shown.GetArray()->At(1, 1)[0] = 8.0f;
    gImagesTestWindowImage = &shown;
    SetScriptWindowTagBinder(ImagesTestBindTag);
    const TImageWindowHooks saved = ImageWindowHooks();
    TImageWindowHooks hooks = saved;
    hooks.openWindow = [](TImage* image) { gImagesTestOpened << image->GetName(); };
    SetImageWindowHooks(hooks);
    gImagesTestOpened.clear();
    const TScriptRunCapture run = RunScriptCapturing(
        QStringLiteral("look(image x) { print(x[1, 1]); }\n"
                       "main() { image a(2, 2) = 5; image a7(2, 2) = 6; look(a); look(a7); look(A3); }"));
    SetImageWindowHooks(saved);
    SetScriptWindowTagBinder(nullptr);
    gImagesTestWindowImage = nullptr;
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(run.log.toStdString(), "5\n6\n8\n");
    EXPECT_TRUE(gImagesTestOpened.isEmpty()) << gImagesTestOpened.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown.GetName(), QStringLiteral("shown"));
}

// Writing pixels, compound operators and fills keep the window's display
// settings; only an image copied into a rectangle brings the default ones.
TEST(InterpImages, OnlyARectangleCopyResetsTheDisplaySettings)
{
    TImage shown(4, 3, kPixelFloat32);
    gImagesTestWindowImage = &shown;
    SetScriptWindowTagBinder(ImagesTestBindTag);
    const struct {
        const char* script;
        bool reset;
    } cases[] = {
        {"A3[0, 0] = 9", false},
        {"A3[1, 1] += 2", false},
        {"A3[0:2, 1:2] = 4", false},
        {"image b(2, 1) = 5\nA3[0:2, 1:2] = b", true},
    };
    for (const auto& c : cases) {
        shown.SetContrastBrightness(2.0f, 0.25f);
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.completed) << c.script << ": " << run.alerts.join(QLatin1Char('|')).toStdString();
        EXPECT_FLOAT_EQ(shown.Contrast(), c.reset ? 1.0f : 2.0f) << c.script;
        EXPECT_FLOAT_EQ(shown.Brightness(), c.reset ? 0.5f : 0.25f) << c.script;
    }
    SetScriptWindowTagBinder(nullptr);
    gImagesTestWindowImage = nullptr;
    EXPECT_FLOAT_EQ(shown.GetArray()->At(0, 0)[0], 9.0f);
    EXPECT_FLOAT_EQ(shown.GetArray()->At(1, 1)[0], 5.0f);
}

// A step on a tag not yet read steps the window's image in every pixel; a
// name that is neither a variable nor a tag steps nothing.
TEST(InterpImages, WindowTagStepsChangeTheShownImage)
{
    TImage shown(4, 3, kPixelFloat32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            shown.GetArray()->At(x, y)[0] = float(x + 10 * y);
    gImagesTestWindowImage = &shown;
    SetScriptWindowTagBinder(ImagesTestBindTag);
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("A3++\nA3++\nA3--\nA3++\nnothing--\n"));
    SetScriptWindowTagBinder(nullptr);
    gImagesTestWindowImage = nullptr;
    ASSERT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(shown.GetArray()->At(x, y)[0], float(x + 10 * y + 2)) << x << "," << y;
}

// Reading a section window's tag takes the complex flag of the assignment
// context from the volume's data: a size-only creation made after it in the
// same statement is complex for a complex volume and real for a real one.
TEST(InterpImages, VolumeWindowTagsSetTheTargetComplexFlag)
{
    TImage3D complexVolume(2, 2, 2, 2);
    TImage3D realVolume(2, 2, 2, nullptr, kPixelFloat32, 90.0f, false);
    ASSERT_TRUE(complexVolume.IsComplex());
    ASSERT_FALSE(realVolume.IsComplex());
    for (TImage3D* volume : {&complexVolume, &realVolume}) {
        gVolumeCondition = volume;
        SetScriptWindowTagBinder(BindVolumeTags);
        const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("print(iscomplex(A1) + iscomplex(exprsize3(2, 2, 2)))\n"));
        SetScriptWindowTagBinder(nullptr);
        gVolumeCondition = nullptr;
        ASSERT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(run.log, volume->IsComplex() ? QStringLiteral("2\n") : QStringLiteral("0\n"));
    }
}

// A tag given to a built-in refers to the window's image from its first use
// on: the array memory read while the call's arguments are alive is the same
// for the first and the second use (a copy would add the image's bytes).
TEST(InterpImages, WindowTagArgumentsReferToTheImageFromTheFirstUse)
{
    TImage shown(128, 128, kPixelFloat32);
    gImagesTestWindowImage = &shown;
    SetScriptWindowTagBinder(ImagesTestBindTag);
    const TScriptRunCapture run =
        RunScriptCapturing(QStringLiteral("setpixel(A3, 0, 0, arraymemory())\nsetpixel(A3, 1, 0, arraymemory())\n"));
    SetScriptWindowTagBinder(nullptr);
    gImagesTestWindowImage = nullptr;
    ASSERT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(shown.GetArray()->At(0, 0)[0], 0.0f);
    EXPECT_EQ(shown.GetArray()->At(0, 0)[0], shown.GetArray()->At(1, 0)[0]);
}

// After a window's tag, four values are corners with both ends included
// (equal ends give two rows or columns) and a pixel is its real part, also
// when the same tag is read again; a compound operator changes the real part.
TEST(InterpImages, WindowTagListsHaveRulesOfTheirOwn)
{
    TImage shown(4, 3, kPixelComplex32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            shown.GetArray()->At(x, y)[0] = float(x + 10 * y);
            shown.GetArray()->At(x, y)[1] = float(100 + x);
        }
    gImagesTestWindowImage = &shown;
    SetScriptWindowTagBinder(ImagesTestBindTag);
    TScriptRunCapture run;
    auto planes = RunAndRead("print(A3[1, 2])\nimage c = A3[0, 1, 1, 2]\nimage e = A3[1, 1, 1, 1]\n"
                             "image k = A3[0, 0, 10, 10]\nimage again = A3[0, 1, 1, 2]\nprint(A3[1, 2])\nA3[1, 0] *= 2\n",
                             {"c", "e", "k", "again"}, &run);
    SetScriptWindowTagBinder(nullptr);
    gImagesTestWindowImage = nullptr;
    EXPECT_EQ(run.log, QStringLiteral("21\n21\n"));
    auto real = [](int x0, int y0) { return [=](int x, int y, int) { return float(x0 + x + 10 * (y0 + y)); }; };
    ExpectPlane(planes["c"], 2, 2, 1, real(1, 0), "rows 0-1, columns 1-2");
    ExpectPlane(planes["again"], 2, 2, 1, real(1, 0), "read again");
    ExpectPlane(planes["e"], 2, 2, 1, real(1, 1), "equal ends");
    ExpectPlane(planes["k"], 4, 3, 1, real(0, 0), "clipped");
    EXPECT_FLOAT_EQ(shown.GetArray()->At(1, 0)[0], 2.0f);
    EXPECT_FLOAT_EQ(shown.GetArray()->At(1, 0)[1], 101.0f);
}

// A tag takes commas only; a volume's tag takes the box alone, with ":"
// allowed only as the first separator.
TEST(InterpImages, WindowTagListsOfOtherFormsAreSyntaxErrors)
{
    TImage shown(4, 3, kPixelFloat32);
    TImage3D volume(4, 4, 2, nullptr, kPixelFloat32, 90.0f, false);
    for (int i = 0; i < 32; ++i)
        volume.GetData()->Data()[i] = float(i);
    gImagesTestWindowImage = &shown;
    gVolumeCondition = &volume;
    for (const char* script : {"print(A3[0:1, 0:1])", "print(A3[0, 1, 2])", "print(A1[0, 0, 0])", "image3d w = A1[0:2, 0:2, 0:1]"}) {
        SetScriptWindowTagBinder(QByteArray(script).contains("A3") ? ImagesTestBindTag : BindVolumeTags);
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(script));
        EXPECT_FALSE(run.completed) << script;
        ASSERT_EQ(run.alerts.size(), 1) << script;
        EXPECT_TRUE(run.alerts[0].startsWith(QStringLiteral("comma expected"))) << script << ": " << run.alerts[0].toStdString();
    }
    SetScriptWindowTagBinder(BindVolumeTags);
    auto planes = RunAndRead("image3d w = A1[1:3, 0, 2, 1, 2]\n", {"w"});
    SetScriptWindowTagBinder(nullptr);
    gImagesTestWindowImage = nullptr;
    gVolumeCondition = nullptr;
    ExpectPlane(planes["w"], 2, 2, 1, [](int x, int y, int) { return float(1 + x + 4 * y + 16); }, "box");
}

} // namespace interp_images_test
