// Volume and image-stack members against direct calls.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <vector>

#include "core/numerics/ScriptError.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "ScriptValueTestSupport.h"
#include "script/builtins/BuiltinTestSupport.h"
#include "script/interpreter/ScriptHarness.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/StackSeams.h"
#include "stack/TStackImage.h"

namespace members_volume_stack_test {



// Voxel (x, y, z) holds 100 z + 10 y + x.
TScriptVariable CountingVolume(int nx, int ny, int nz)
{
    TScriptVariable r("vol", kScriptImage3D);
    auto* volume = new TImage3D(nx, ny, nz, 1);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                *volume->GetData()->At(x, y, z) = float(100 * z + 10 * y + x);
    r.AdoptImage3D(volume);
    return r;
}

TImage* FlatImage(int w, int h, float value)
{
    std::vector<float> v(std::size_t(w) * h, value);
    return new TImage(w, h, kPixelFloat32, v.data(), 90.0f);
}


} // namespace members_volume_stack_test

using namespace members_volume_stack_test;
using namespace script_value_test_support;

TEST(ScriptVolumeMembers, VoxelsAndSections)
{
    TScriptVariable vol = CountingVolume(4, 3, 2);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(vol, "depth")), 2.0f);
    TScriptVariable w("w", kScriptNumber), h("h", kScriptNumber), d("d", kScriptNumber);
    CallScriptMember(vol, "getsize", {&w, &h, &d}, {&w, &h, &d});
    EXPECT_EQ(w.NumberValue() * 100 + h.NumberValue() * 10 + d.NumberValue(), 432.0f);

    // Interpolation between voxels 1 and 2.
    TScriptVariable x = ScriptNumber(1.5f), y = ScriptNumber(2.0f), z = ScriptNumber(1.0f);
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(vol, "getvoxel", {&x, &y, &z})), 121.5f, 1e-4);
    // At the far edge the last voxel is read, never the one past it.
    TScriptVariable far = ScriptNumber(3.4f);
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(vol, "getvoxel", {&far, &y, &z})), 123.0f, 1e-4);
    TScriptVariable outside = ScriptNumber(3.6f);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(vol, "getvoxel", {&outside, &y, &z}); }),
              QStringLiteral("Voxel out of range. [4, 2, 1] not within [3, 2, 1]"));
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(vol, "getvoxel", {&x, &y}); }), QStringLiteral("Number of arguments to GetVoxel must be 3"));

    TScriptVariable value = ScriptNumber(-7.0f);
    CallScriptMember(vol, "setvoxel", {&x, &y, &z, &value});
    EXPECT_EQ(*vol.Image3D()->GetData()->At(1, 2, 1), -7.0f);

    TScriptVariable one = ScriptNumber(1.0f);
    const TScriptVariable section = CallScriptMember(vol, "getimage", {&one});
    ASSERT_NE(section.Image(), nullptr);
    EXPECT_EQ(section.Image()->GetData()[2 * 4 + 3], 123.0f);
    TScriptVariable two = ScriptNumber(2.0f);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(vol, "getimage", {&two}); }),
              QStringLiteral("Position of image to retrieve is out of range [0 - 1]"));

    // A whole-volume function against the formula.
    CallScriptMember(vol, "sqrt");
    EXPECT_NEAR(*vol.Image3D()->GetData()->At(3, 1, 0), std::sqrt(13.0f), 1e-5);

    // A peak table narrower than four columns is refused.
    TScriptVariable narrow("p", kScriptImage);
    narrow.AdoptImage(FlatImage(3, 2, 1.0f));
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(vol, "setpeaklist", {&narrow}); }),
              QStringLiteral("SetPeakList takes an Image 4 x numpeaks as an argument"));
}

// setimagespace marks the volume itself, so what reads its space next (a
// conditional selection, the transforms) sees the new one.
TEST(ScriptVolumeMembers, SetImageSpaceMarksTheVolume)
{
    TScriptVariable vol = CountingVolume(4, 4, 2);
    ASSERT_TRUE(vol.Image3D()->IsRealSpace());
    TScriptVariable reciprocal = ScriptNumber(1.0f), real = ScriptNumber(0.0f);
    CallScriptMember(vol, "setimagespace", {&reciprocal});
    EXPECT_FALSE(vol.Image3D()->IsRealSpace());
    CallScriptMember(vol, "setimagespace", {&real});
    EXPECT_TRUE(vol.Image3D()->IsRealSpace());
}

TEST(ScriptStackMembers, ImagesInAndOut)
{
    TScriptVariable stack("s", kScriptImageStack);
    TScriptVariable a("a", kScriptImage), b("b", kScriptImage);
    a.AdoptImage(FlatImage(6, 4, 1.0f));
    b.AdoptImage(FlatImage(6, 4, 3.0f));
    CallScriptMember(stack, "addimage", {&a});
    CallScriptMember(stack, "AddImage", {&b});
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(stack, "getnumberofimages")), 2.0f);

    TScriptVariable zero = ScriptNumber(0.0f), last = ScriptNumber(1.0f), count = ScriptNumber(2.0f);
    TScriptVariable copy = CallScriptMember(stack, "getimage", {&zero});
    ASSERT_NE(copy.Image(), nullptr);
    copy.Image()->GetData()[0] = 99.0f; // a copy: the stack is not touched
    EXPECT_EQ(stack.ImageStack()->GetImage(0)->GetData()[0], 1.0f);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(stack, "getimage", {&count}); }), QStringLiteral("Invalid number for the image to retrieve"));

    const TScriptVariable average = CallScriptMember(stack, "average");
    EXPECT_FLOAT_EQ(average.Image()->GetData()[5], 2.0f);

    // fft of one position against the image's own transform.
    TImage direct(*stack.ImageStack()->GetImage(1));
    direct.FFT();
    CallScriptMember(stack, "fft", {&last});
    const TImage* transformed = stack.ImageStack()->GetImage(1);
    ASSERT_TRUE(transformed->IsComplex());
    for (int i = 0; i < direct.GetArray()->FloatCount(); ++i)
        ASSERT_FLOAT_EQ(transformed->GetData()[i], direct.GetData()[i]);
    EXPECT_FALSE(stack.ImageStack()->GetImage(0)->IsComplex());

    CallScriptMember(stack, "deleteimage", {&zero});
    EXPECT_EQ(stack.ImageStack()->GetCount(), 1);

    TScriptVariable other("c", kScriptImage);
    other.AdoptImage(FlatImage(5, 4, 0.0f));
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(stack, "addimage", {&other}); }),
              QStringLiteral("The image differs in size from the images of the stack"));

    TScriptVariable empty("e", kScriptImageStack);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(empty, "save"); }), QStringLiteral("The Image Stack contains no Images"));
}

// An image put into a stack by a script stays an image of that stack: the
// commands that act on the whole stack (Remove CCD Defects, the stack's
// pop-up menu) go by its kind and its stack.
TEST(ScriptStackMembers, SetAndUpdateImageKeepTheStackImage)
{
    struct Seen {
        std::uint32_t kind = 0;
        bool ownStack = false;
        float value = 0.0f;
    };
    std::vector<Seen> seen;
    TScriptRunOptions options;
    options.onMainEnd = [&](TScriptInterpreterState& state) {
        TScriptVariable* s = state.FindVariable("s");
        if (!s || !s->ImageStack())
            return;
        TImageStack* stack = s->ImageStack();
        for (int i = 0; i < stack->GetCount(); ++i) {
            TStackImage* image = stack->GetImage(i);
            seen.push_back({image->GetType(), image->GetOwningStack() == stack, image->GetData()[0]});
        }
    };
    const TScriptRunCapture run = RunScriptCapturing(
        QStringLiteral("imagestack s\nimage a(6, 4)\na = 1\ns.addimage(a)\ns.addimage(a)\nimage b(6, 4)\nb = 7\n"
                       "s.setimage(b, 1)\nb = 9\ns.updateimage(b, 0)\n"),
        options);
    ASSERT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(seen.size(), 2u);
    const float values[] = {9.0f, 7.0f};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i].kind, TStackImage::kStackImageKind) << i;
        EXPECT_TRUE(seen[i].ownStack) << i;
        EXPECT_FLOAT_EQ(seen[i].value, values[i]) << i;
    }
}

namespace members_volume_stack_test {

struct TAlignCall {
    int method = -1;
    float cutoff = 0.0f;
    std::vector<float> firstPixels;
};
std::vector<TAlignCall> gAlignCalls;

std::vector<FPoint> RecordingAligner(const std::vector<TImage*>& images, int method, float cutoff, float, float)
{
    TAlignCall call{method, cutoff, {}};
    for (const TImage* image : images)
        call.firstPixels.push_back(image->GetData()[1]);
    gAlignCalls.push_back(call);
    return std::vector<FPoint>(images.size());
}

} // namespace members_volume_stack_test

// align hands the images in position order to the aligner with the script's
// method and fraction (cross-correlation and 0.65 by default) and neither
// logs nor redraws anything.
TEST(ScriptStackMembers, AlignUsesItsDefaultsAndLogsNothing)
{
    gAlignCalls.clear();
    SetImageSeriesAligner(&RecordingAligner);
    const TScriptRunCapture run = RunScriptCapturing(
        QStringLiteral("imagestack s\nimage a(8, 8)\na = icol\ns.addimage(a)\na = 5 * icol\ns.addimage(a)\n"
                       "s.align()\ns.align(1, 0.3, 2, 200)\ns.align(1.7)\n"));
    SetImageSeriesAligner(nullptr);
    ASSERT_TRUE(run.completed) << run.alerts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(gAlignCalls.size(), 3u);
    const struct {
        int method;
        float cutoff;
    } expected[] = {{0, 0.65f}, {1, 0.3f}, {1, 0.65f}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gAlignCalls[i].method, expected[i].method) << i;
        EXPECT_FLOAT_EQ(gAlignCalls[i].cutoff, expected[i].cutoff) << i;
        EXPECT_EQ(gAlignCalls[i].firstPixels, (std::vector<float>{1.0f, 5.0f})) << i;
    }
    EXPECT_FALSE(run.log.contains(QLatin1String("Idle"))) << run.log.toStdString();
}

TEST(ScriptStackMembers, SavingNeverReplacesAFileUnasked)
{
    QTemporaryDir folder;
    TScriptVariable stack("s", kScriptImageStack);
    TScriptVariable a("a", kScriptImage);
    a.AdoptImage(FlatImage(4, 4, 2.0f));
    CallScriptMember(stack, "addimage", {&a});

    TScriptVariable name(kScriptString);
    name.SetString(folder.path() + QStringLiteral("/out"));
    CallScriptMember(stack, "save", {&name});
    const QString written = folder.path() + QStringLiteral("/out.mrc");
    ASSERT_TRUE(QFileInfo::exists(written));
    const qint64 size = QFileInfo(written).size();
    EXPECT_EQ(size, 1024 + 4 * 4 * 4);

    // The same name again: without a display the answer is no and the file stays.
    {
        QFile f(written);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("marker");
    }
    CallScriptMember(stack, "save", {&name});
    QFile check(written);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("marker"));
    // Without a name the save dialog is asked; headless it counts as cancelled.
    CallScriptMember(stack, "save");
}

namespace members_volume_stack_test {

QString ReadScriptFile(const char* name)
{
    QFile file(QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/untrusted/script/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The forward transform of a real image, summed directly (no FFT), in the
// order a transform leaves: pixel (u, v) holds frequency (u, v).
std::vector<std::complex<double>> DirectDFT(const TImage& image)
{
    const int w = image.Width(), h = image.Height();
    const float* f = image.GetData();
    std::vector<std::complex<double>> out(std::size_t(w) * h);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            std::complex<double> sum;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += double(f[y * w + x]) * std::polar(1.0, -2.0 * M_PI * (double(u * x) / w + double(v * y) / h));
            out[std::size_t(v) * w + u] = sum;
        }
    return out;
}

} // namespace members_volume_stack_test

// The scripts a fuzzer found: a stack scaled in place and then transformed
// ran a plan of the old frame size over the smaller images.
TEST(ScriptStackMembers, FuzzFoundScaleThenFourierTransform)
{
    for (const char* name : {"stack-scale-fft-64.s", "stack-scale-fft-512.s"}) {
        const QString text = ReadScriptFile(name);
        ASSERT_FALSE(text.isEmpty()) << name;
        const TScriptRunCapture run = RunScriptCapturing(text);
        EXPECT_TRUE(run.completed) << name << ": " << run.alerts.join(QLatin1Char('|')).toStdString();
        // The count printed last, after the timing line of the transform.
        EXPECT_TRUE(run.log.trimmed().endsWith(QLatin1String("\n2"))) << name << ": " << run.log.toStdString();
    }
}

// After an in-place change of size the stack transforms each image at its
// new size: forward against a direct sum, and back to the image.
TEST(ScriptStackMembers, FourierTransformAfterResizingInPlace)
{
    struct Case {
        const char* op;
        int width, height;
    } cases[] = {
        {"s.scale(50, 50)", 4, 2},
        {"s.repeat(2, 1)", 16, 4},
        {"s.rotateleft()", 4, 8},
        {"s.rotateright()", 4, 8},
    };
    for (const Case& c : cases) {
        const QString script = QStringLiteral("imagestack s\nimage a(8, 4)\na = icol + 3 * irow\ns.addimage(a)\n"
                                              "a = 2 * icol - irow * irow\ns.addimage(a)\n%1\n"
                                              "image before = s.getimage(1)\ns.fft()\nimage after = s.getimage(1)\n"
                                              "s.ifft()\nimage back = s.getimage(1)\n")
                                   .arg(QLatin1String(c.op));
        const builtin_test_support::TBuiltinRun run =
            builtin_test_support::RunBuiltinScript(script, {"before", "after", "back"});
        ASSERT_TRUE(run.completed) << c.op << ": " << run.FirstAlert().toStdString();
        const TImage* before = run["before"]->Image();
        const TImage* after = run["after"]->Image();
        const TImage* back = run["back"]->Image();
        ASSERT_TRUE(before && after && back) << c.op;
        ASSERT_EQ(before->Width(), c.width) << c.op;
        ASSERT_EQ(before->Height(), c.height) << c.op;
        ASSERT_TRUE(after->IsComplex()) << c.op;
        ASSERT_EQ(after->Width(), c.width) << c.op;
        const std::vector<std::complex<double>> expected = DirectDFT(*before);
        const float* got = after->GetData();
        double scale = 1.0;
        for (const auto& e : expected)
            scale = std::max(scale, std::abs(e));
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_NEAR(got[2 * k], expected[k].real(), 1e-5 * scale) << c.op << " element " << k;
            EXPECT_NEAR(got[2 * k + 1], expected[k].imag(), 1e-5 * scale) << c.op << " element " << k;
        }
        ASSERT_EQ(back->Width(), c.width) << c.op;
        ASSERT_FALSE(back->IsComplex()) << c.op;
        for (int k = 0; k < c.width * c.height; ++k)
            EXPECT_NEAR(back->GetData()[k], before->GetData()[k], 1e-4) << c.op << " pixel " << k;
    }
}

// Two volumes combine voxel by voxel in index order whatever their shapes;
// a different voxel count is told by the volume operator's alert and the run
// goes on with the left volume as it was.
TEST(ScriptVolumeMembers, OperatorsCombineVolumesOfEqualVoxelCount)
{
    // Both hold their own linear voxel index.
    const QString script = QStringLiteral(
        "image3d a(8, 8, 2) = icol + 8 * irow + 64 * iplane\n"
        "image3d b(4, 4, 8) = icol + 4 * irow + 16 * iplane\n"
        "image3d sum = a + b\nimage3d product = a * b\nimage3d difference = a - b\n"
        "image3d c(4, 4, 4) = 1\nimage3d odd = a + c\nnumber after = 7\n");
    const builtin_test_support::TBuiltinRun run =
        builtin_test_support::RunBuiltinScript(script, {"sum", "product", "difference", "odd", "after"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.alerts, QStringList{QStringLiteral("Trying to add two different size 3D Arrays")});
    EXPECT_FLOAT_EQ(run.Number("after"), 7.0f);
    const TImage3D* sum = run["sum"]->Image3D();
    const TImage3D* product = run["product"]->Image3D();
    const TImage3D* difference = run["difference"]->Image3D();
    const TImage3D* odd = run["odd"]->Image3D();
    ASSERT_TRUE(sum && product && difference && odd);
    EXPECT_EQ(sum->Nx(), 8);
    EXPECT_EQ(sum->Nz(), 2);
    for (int i = 0; i < 128; ++i) {
        EXPECT_FLOAT_EQ(sum->GetData()->Data()[i], 2.0f * i) << i;
        EXPECT_FLOAT_EQ(product->GetData()->Data()[i], float(i) * i) << i;
        EXPECT_FLOAT_EQ(difference->GetData()->Data()[i], 0.0f) << i;
        EXPECT_FLOAT_EQ(odd->GetData()->Data()[i], float(i)) << i;
    }
}
