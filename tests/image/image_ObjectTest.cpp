// Construction, copies, counters, extent and coordinate maps of images.
#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrent>
#include <cmath>
#include <vector>

#include "ImageTestHelpers.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "image/FFTPlans.h"
#include "image/ArrayMemory.h"
#include "image/ImageSeams.h"
#include "support/TestSupport.h"

using imagetest::Ramp4x4;
using imagetest::RealImage;

// These tests build images through the constructors, change them with setters, transforms and
// operators, and check pixel values, geometry and display settings. Several also read the counters
// behind ImageMemory, LiveImageCount and ArrayMemory, which all images of the process share. Such
// tests take a baseline first, compare differences, and use an inner scope so that destruction can
// be checked as well. Where an operation is refused, an AlertRecorder created beforehand catches
// the message, and the untouched state of the target is checked too.
TEST(ImageObject, DisplayTypesOfNewImages)
{
    // With explicit dimensions the shape and the kind decide: one row gives a line plot, real or
    // complex, and a second row already makes it a raster.
    EXPECT_EQ(TImage(8, 1, nullptr, 90.0f, kPixelFloat32).GetDisplayType(), kLinePlotDisplay);
    EXPECT_EQ(TImage(8, 1, nullptr, 90.0f, kPixelComplex32).GetDisplayType(), kComplexLinePlotDisplay);
    EXPECT_EQ(TImage(8, 2, nullptr, 90.0f, kPixelFloat32).GetDisplayType(), kRasterDisplay);
    // One row is not enough for a line plot when the pixels come from a picture; this 8 by 1 image
    // stays a raster.
    QImage picture(8, 1, QImage::Format_Grayscale8);
    picture.fill(3);
    TImage fromPicture(picture);
    EXPECT_EQ(fromPicture.GetDisplayType(), kRasterDisplay);
    EXPECT_FLOAT_EQ(fromPicture.GetPixelValue(5, 0), 3.0f);
    // Joining two real images as real and imaginary part also gives a raster, although both parts
    // are line plots by themselves.
    TImage complex(TImage(8, 1, nullptr, 90.0f, kPixelFloat32), TImage(8, 1, nullptr, 90.0f, kPixelFloat32));
    EXPECT_EQ(complex.GetDisplayType(), kRasterDisplay);
    EXPECT_TRUE(complex.IsComplex());
}

TEST(ImageObject, ConstructorsFromValues)
{
    // 60000 lies above the signed 16-bit range, so reading the data as signed would give -5536. It
    // is element 1 * 3 + 2 = 5, which is pixel (2, 1).
    const std::uint16_t data[6] = {1, 2, 3, 4, 5, 60000};
    TImage typed(3, 2, kPixelUInt16, data);
    EXPECT_FLOAT_EQ(typed.GetPixelValue(2, 1), 60000.0f);
    EXPECT_FLOAT_EQ(typed.Maximum(), 60000.0f);
    // No scale was given, so one pixel counts as one unit and the physical width equals the pixel
    // width.
    EXPECT_FLOAT_EQ(typed.PhysicalWidth(), 3.0f);
    EXPECT_EQ(typed.XUnit(), "Pixels");

    // The rows differ in length. The second one holds a single value, and its missing pixels read
    // as zero.
    TImage rows(std::vector<std::vector<double>>{{1.0, 2.0, 3.0}, {4.0}});
    EXPECT_EQ(rows.Width(), 3);
    EXPECT_EQ(rows.Height(), 2);
    EXPECT_FLOAT_EQ(rows.GetPixelValue(2, 0), 3.0f);
    EXPECT_FLOAT_EQ(rows.GetPixelValue(1, 1), 0.0f);

    // A path alone gives an image without pixels, and setting the path does not mark it as
    // modified.
    TImage path(QStringLiteral("/tmp/nothing.tif"));
    EXPECT_FALSE(path.HasPixels());
    EXPECT_FALSE(path.IsModified());

    // The recorder must exist before the constructor runs, because a zero width is reported by an
    // alert from there. The object is still usable enough to answer HasPixels.
    testsupport::AlertRecorder alerts;
    TImage bad(0, 5, nullptr, 90.0f, kPixelFloat32);
    EXPECT_FALSE(bad.HasPixels());
    EXPECT_FALSE(alerts.Alerts().isEmpty());
}

TEST(ImageObject, DisplayExtent)
{
    // An angle this close to 90 degrees gives the same extent as a right angle.
    TImage image(100, 50, nullptr, 90.005f, kPixelFloat32);
    EXPECT_EQ(image.DisplayRect().right, 100);
    EXPECT_EQ(image.DisplayRect().bottom, 50);
    // The slanted side adds 50 * cos 60 = 25 to the width, giving 125, and the height is 50 * sin
    // 60 = 43.3, rounded to 43.
    image.SetCellAngle(60.0f);
    EXPECT_EQ(image.DisplayRect().right, 125);
    EXPECT_EQ(image.DisplayRect().bottom, 43);
    // The cosine is now -0.5, but a lean to the left needs as much room as one to the right, so
    // the extent does not change.
    image.SetCellAngle(120.0f);
    EXPECT_EQ(image.DisplayRect().right, 125);
    EXPECT_EQ(image.DisplayRect().bottom, 43);
}

TEST(ImageObject, ObliqueCoordinateMaps)
{
    TImage image(100, 50, nullptr, 60.0f, kPixelFloat32);
    // The rectangle has the rounded extent, which means a scale of 1. The expected y values below
    // are still the unrounded 43.30127, so the rounding to 43 must not leak into the map.
    image.SetRect(QRect(0, 0, 125, 43)); // drawn at its extent
    // This is the lower end of the slanted side: x = 50 * cos 60 = 25 and y = 50 * sin 60 =
    // 43.30127. Both maps work in place, so the same point is then carried back.
    FPoint p{0.0, 50.0};
    image.ObjectToScreen(p);
    EXPECT_NEAR(p.x, 25.0, 1e-4);
    EXPECT_NEAR(p.y, 43.30127, 1e-4);
    image.ScreenToObject(p);
    EXPECT_NEAR(p.x, 0.0, 1e-4);
    EXPECT_NEAR(p.y, 50.0, 1e-4);

    // Beyond 90 degrees the slanted side runs to the left. The origin is therefore shifted right
    // by 25, which puts the lower corner at 25 - 25 = 0 and keeps the cell inside its rectangle.
    image.SetCellAngle(120.0f);
    FPoint origin{0.0, 0.0}, corner{0.0, 50.0};
    image.ObjectToScreen(origin);
    image.ObjectToScreen(corner);
    EXPECT_NEAR(origin.x, 25.0, 1e-4);
    EXPECT_NEAR(origin.y, 0.0, 1e-9);
    EXPECT_NEAR(corner.x, 0.0, 1e-4);
    EXPECT_NEAR(corner.y, 43.30127, 1e-4);
}

TEST(ImageObject, OrthogonalCoordinateRounding)
{
    TImage image(20, 10, nullptr, 90.0f, kPixelFloat32);
    image.SetRect(QRect(7, 3, 40, 20)); // twice the extent
    // The offset of (11, 5) at zoom 2 is (5.5, 2.5) in pixels. Integer points are rounded to (6,
    // 3); cutting off would give (5, 2).
    QPoint q(7 + 11, 3 + 5);
    image.ScreenToObject(q);
    EXPECT_EQ(q, QPoint(6, 3));
    EXPECT_FLOAT_EQ(image.GetOwnZoom(), 2.0f);

    // The sides are cut to whole numbers, so the two scales can differ: at 0.37 the rectangle is 7
    // by 3, which is 0.35 across and 0.3 down. The round trip has to hold even then.
    for (float zoom : {0.37f, 1.0f, 3.3f}) {
        image.SetRect(QRect(5, 9, int(20 * zoom), int(10 * zoom)));
        TDoubleRect r{1.25, 2.5, 7.75, 9.5};
        // The maps overwrite their argument, so the starting values are kept for the comparison.
        const TDoubleRect start = r;
        image.ObjectToScreen(r);
        image.ScreenToObject(r);
        EXPECT_NEAR(r.top, start.top, 1e-4);
        EXPECT_NEAR(r.left, start.left, 1e-4);
        EXPECT_NEAR(r.bottom, start.bottom, 1e-4);
        EXPECT_NEAR(r.right, start.right, 1e-4);
    }
}

TEST(ImageObject, HandlesAndContains)
{
    TImage image(20, 10, nullptr, 90.0f, kPixelFloat32);
    image.SetRect(QRect(10, 10, 20, 10));
    image.SetSelected(true);
    // Two pixels away from the corner in both directions still hits the handle; three pixels, as
    // in the next point, miss it.
    QPoint onHandle(10 + 2, 10 - 2);
    EXPECT_TRUE(image.HitTestHandle(&onHandle));
    EXPECT_EQ(image.GetHandleMode(), 2);
    QPoint offHandle(10 + 3, 10);
    EXPECT_FALSE(image.HitTestHandle(&offHandle));
    // Contains does more than answer: after a point inside the image but off the handles, the mode
    // is 1 and no longer the 2 left by the earlier hit.
    EXPECT_TRUE(image.Contains(offHandle));
    EXPECT_EQ(image.GetHandleMode(), 1);
}

TEST(ImageObject, CopiesWithAndWithoutRegion)
{
    TImage source(256, 256, nullptr, 90.0f, kPixelFloat32);
    source.SetScale(2.0f, 2.0f);
    source.SetName("Source");
    source.SetBlackBodyPalette();
    source.SetPixel(70, 5, 9.0f);
    QRect region;
    // With exclusive edges the width is 128 - 64 = 64, whereas QRect::width() would say 65. Code
    // that handles these regions has to subtract the coordinates itself.
    region.setCoords(64, 0, 128, 32); // right and bottom exclusive
    TImage part(source, &region);
    EXPECT_EQ(part.Width(), 64);
    EXPECT_EQ(part.Height(), 32);
    // The scale of 2 per pixel is carried over: 64 * 2 = 128.
    EXPECT_FLOAT_EQ(part.PhysicalWidth(), 128.0f);
    // The marked pixel moves by the region's origin: (70 - 64, 5 - 0) = (6, 5).
    EXPECT_FLOAT_EQ(part.GetPixelValue(6, 5), 9.0f);
    // A copy does not inherit the name and counts as modified, but this constructor does keep the
    // palette.
    EXPECT_TRUE(part.GetName().isEmpty());
    EXPECT_TRUE(part.IsModified());
    EXPECT_EQ(part.GetPaletteKind(), kBlackBodyPalette);
    // The constructor taking a pointer copies the pixels too, yet starts with the gray palette.
    // The two forms are not interchangeable.
    TImage twin(&source, nullptr);
    EXPECT_EQ(twin.GetPaletteKind(), kGrayPalette);
    EXPECT_FLOAT_EQ(twin.GetPixelValue(70, 5), 9.0f);

    QRect beyond;
    // The region reaches past the 256 pixels of the source and is cut at its edge, leaving 256 -
    // 250 = 6 in each direction.
    beyond.setCoords(250, 250, 300, 300);
    TImage clamped(source, &beyond);
    EXPECT_EQ(clamped.Width(), 6);
    EXPECT_EQ(clamped.Height(), 6);
}

TEST(ImageObject, TakesOverAnArrayWithoutACopy)
{
    const std::int64_t images = ImageMemory(), arrays = ArrayMemory();
    {
        TArray array = TArray::Uninitialised(64, 32, true);
        // Complex pixels are stored as pairs of floats, so pixel (7, 5) of a 64 wide array starts
        // at float 2 * (5 * 64 + 7). The array is uninitialised, so only the two values written
        // here may be checked.
        array.Data()[2 * (5 * 64 + 7)] = 3.0f;
        array.Data()[2 * (5 * 64 + 7) + 1] = -4.0f;
        // The address is taken before the move. Finding it again in the image proves that the
        // buffer changed owner without being copied.
        const float* buffer = array.Data();
        const TImage image(std::move(array), 60.0f);
        EXPECT_EQ(image.GetData(), buffer);
        EXPECT_FALSE(array.HasData());
        EXPECT_EQ(image.Width(), 64);
        EXPECT_EQ(image.Height(), 32);
        EXPECT_TRUE(image.IsComplex());
        EXPECT_FLOAT_EQ(image.CellAngle(), 60.0f);
        EXPECT_FLOAT_EQ(image.PhysicalWidth(), 64.0f);
        EXPECT_FLOAT_EQ(image.GetData()[2 * (5 * 64 + 7) + 1], -4.0f);
        // The buffer is counted once, as the image's and the array's.
        EXPECT_EQ(ImageMemory() - images, 64 * 32 * 8);
        // Each complex pixel takes 8 bytes, so both counters rise by 16384. An array counted again
        // on the move would show twice that.
        EXPECT_EQ(ArrayMemory() - arrays, 64 * 32 * 8);
    }
    // The image is gone at the end of the scope, and with it the buffer it took over; the emptied
    // array must not subtract it a second time.
    EXPECT_EQ(ImageMemory(), images);
    EXPECT_EQ(ArrayMemory(), arrays);
}

TEST(ImageObject, ReciprocalRegionCopyIsCentred)
{
    TImage source = RealImage(8, 8, [](int x, int y) { return float(10 * y + x); });
    source.FFT();
    // The marks are written after the transform, straight into the transformed array. AtWrapped
    // accepts negative indices, so (-1, -1) names the frequency just before zero in both
    // directions.
    TArray& a = *source.GetArray();
    a.AtWrapped(0, 0)[0] = 100.0f;  // zero frequency
    a.AtWrapped(-1, -1)[0] = 50.0f; // one step left and up of it
    QRect centre;
    centre.setCoords(2, 2, 6, 6); // display positions 2..5 around the centre 4
    // The region counts display positions, where zero frequency sits at 4. It lands at 4 - 2 = 2
    // in the copy, and its neighbour at 3 - 2 = 1.
    TImage copy(source, &centre);
    // The copy is treated as a real space image although its values came from a spectrum, so At
    // reads them in display order without wrapping.
    EXPECT_TRUE(copy.IsRealSpace());
    EXPECT_FLOAT_EQ(copy.GetArray()->At(2, 2)[0], 100.0f);
    EXPECT_FLOAT_EQ(copy.GetArray()->At(1, 1)[0], 50.0f);
}

TEST(ImageObject, ExperimentalImageIsForgottenOnDestruction)
{
    // This one lives on the heap so that it can be destroyed while the globals still point to it.
    auto* image = new TImage(4, 4, nullptr, 90.0f, kPixelFloat32);
    TImage other(4, 4, nullptr, 90.0f, kPixelFloat32);
    gExperimentalImage = image;
    gExperimentalImageName = "Experiment";
    gStandardDeviationImage = &other;
    // The destructor clears the global that refers to this very image, together with its name. A
    // global referring to another image has to survive.
    delete image;
    EXPECT_EQ(gExperimentalImage, nullptr);
    EXPECT_TRUE(gExperimentalImageName.isEmpty());
    EXPECT_EQ(gStandardDeviationImage, &other);
    // The local image is about to end, so the pointer to it is taken back for the tests that
    // follow.
    gStandardDeviationImage = nullptr;
}

TEST(ImageObject, DescriptionAndNames)
{
    TImage image(7, 3, nullptr, 90.0f, kPixelFloat32);
    // The name is the file name without its directory and without the last extension only; the dot
    // in run.1 stays.
    image.SetFilePath("/data/run.1.tif");
    EXPECT_EQ(image.GetName(), "run.1");
    char text[256];
    image.GetDescription(text);
    EXPECT_STREQ(text, "Image: \nrun.1\nWidth = 7\nHeight = 3");
    // The name alone is longer than the buffer of 256, so the text is cut to 255 characters and
    // the terminating zero.
    const QString longName(1000, QChar('x'));
    image.SetName(longName);
    image.GetDescription(text); // bounded
    EXPECT_EQ(std::strlen(text), 255u);
}

TEST(ImageObject, CountersFollowKindChanges)
{
    // Other images may be alive already, so the checks use differences from these two values.
    const std::int64_t start = ImageMemory();
    const int live = LiveImageCount();
    {
        TImage image(100, 100, nullptr, 90.0f, kPixelComplex32);
        // 100 * 100 pixels of 8 bytes each; a real image needs half of that.
        EXPECT_EQ(ImageMemory() - start, 80000);
        EXPECT_EQ(LiveImageCount(), live + 1);
        // Taking the modulus leaves one float per pixel, and the counter has to follow at once,
        // not only on destruction.
        image.Modulus();
        EXPECT_EQ(ImageMemory() - start, 40000);
        EXPECT_EQ(image.GetComplexDisplayMode(), kShowModulus);
        image.MakeComplex();
        EXPECT_EQ(ImageMemory() - start, 80000);
        image.Real(false);
        EXPECT_EQ(ImageMemory() - start, 40000);
        // Callers that count before the change do not count twice.
        image.CountAsComplex();
        // The image was just counted as complex, at 80000. If MakeComplex added its 40000 again,
        // the counter would show 120000.
        image.MakeComplex();
        EXPECT_EQ(ImageMemory() - start, 80000);
        ConvertImageToModulusSquare(&image);
        EXPECT_EQ(ImageMemory() - start, 40000);
        EXPECT_FALSE(image.IsComplex());
    }
    EXPECT_EQ(ImageMemory(), start);
    EXPECT_EQ(LiveImageCount(), live);
}

TEST(ImageObject, CountersReturnAfterParallelWork)
{
    // The baselines are read before any worker runs; the comparison at the end is only meaningful
    // because no worker is left by then.
    const std::int64_t start = ImageMemory();
    const int live = LiveImageCount();
    const std::int64_t arrays = ArrayMemory();
    CachedFFTPlan(32, 32, -1); // plans are made before the workers start
    // The sizes are those of the images below: 32 by 32, and 24 - 8 = 16 for the region.
    CachedFFTPlan(16, 16, -1);
    CachedFFTPlan(32, 32, 1);
    std::vector<int> items(8);
    for (int i = 0; i < 8; ++i)
        items[i] = i;
    // A pool of its own allows eight threads regardless of how the global pool is set up.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    // blockingMap returns only when all eight items are done. Each item runs 150 rounds that
    // create, convert, transform and destroy images, so a single lost counter update shows up in
    // the final comparison.
    QtConcurrent::blockingMap(&pool, items, [](int& seed) {
        for (int k = 0; k < 150; ++k) {
            TImage image = RealImage(32, 32, [&](int x, int y) { return float((x + y + seed + k) % 7); });
            image.FFT();
            QRect centre;
            centre.setCoords(8, 8, 24, 24);
            TImage part(image, &centre);
            part.Modulus();
            TImage padded(32, 32, nullptr, 90.0f, kPixelFloat32);
            padded.MakeComplex();
            padded.IFFT(false);
            // A heap copy of a transformed image is transformed back and deleted on the worker, so
            // its release also competes with the other threads.
            auto* copy = new TImage(&image, nullptr);
            copy->IFFT(true);
            delete copy;
        }
    });
    EXPECT_EQ(ImageMemory(), start);
    EXPECT_EQ(LiveImageCount(), live);
    EXPECT_EQ(ArrayMemory(), arrays);
}

TEST(ImageObject, AssignmentChecksBeforeChanging)
{
    TImage target = Ramp4x4();
    target.SetName("Target");
    TImage other = RealImage(5, 4, [](int, int) { return 1.0f; });
    testsupport::AlertRecorder alerts;
    // 5 by 4 does not fit into 4 by 4. The assignment is refused with one alert, and the old value
    // 3 * 4 + 3 = 15 is still there.
    target = other;
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(target.Width(), 4);
    EXPECT_FLOAT_EQ(target.GetPixelValue(3, 3), 15.0f);

    const std::int64_t before = ImageMemory();
    TImage complex(4, 4, nullptr, 60.0f, kPixelComplex32);
    complex.GetArray()->operator=(std::complex<float>(1.0f, 2.0f));
    // Taken after the complex image exists, so that only the growth of the target is measured: 16
    // pixels from 4 to 8 bytes, which is 64.
    const std::int64_t withComplex = ImageMemory();
    target = complex;
    EXPECT_TRUE(target.IsComplex());
    EXPECT_FLOAT_EQ(target.CellAngle(), 60.0f);
    // Assignment brings over the kind and the cell angle, while the target keeps its own name.
    EXPECT_EQ(target.GetName(), "Target");
    EXPECT_EQ(ImageMemory() - withComplex, 4 * 4 * 4);
    (void)before;
}

TEST(ImageObject, MatrixRoundTripAndAssignment)
{
    TImage image = RealImage(2, 3, [](int x, int y) { return float(2 * y + x); });
    // The matrix takes the row first, whereas pixels take x first: element (2, 1) is pixel (1, 2),
    // with the value 2 * 2 + 1 = 5.
    const TMatrix m = ImageToMatrix(image);
    EXPECT_EQ(m.Rows(), 3);
    EXPECT_EQ(m.Cols(), 2);
    EXPECT_DOUBLE_EQ(m.Real(2, 1), 5.0);
    TImage back(m);
    TImage assigned = RealImage(2, 3, [](int, int) { return 0.0f; });
    assigned = m;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_FLOAT_EQ(back.GetPixelValue(x, y), image.GetPixelValue(x, y));
            EXPECT_FLOAT_EQ(assigned.GetPixelValue(x, y), image.GetPixelValue(x, y));
        }

    // A column-major matrix of 3 rows and 2 columns holding 0..5.
    TMatrix columns(3, 2, 1);
    // In column-major order 0, 1, 2 fill the first column and 3, 4, 5 the second, so the
    // assignment has to rearrange the values and not copy the buffer straight through.
    for (int i = 0; i < 6; ++i)
        columns.Data()[i] = i;
    assigned = columns;
    const float rows[3][2] = {{0, 3}, {1, 4}, {2, 5}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_FLOAT_EQ(assigned.GetPixelValue(x, y), rows[y][x]);

    TMatrix wrong(2, 2);
    // Unlike an image of the wrong size, a matrix of the wrong size raises a script error. FAIL
    // reports the case where nothing is thrown.
    try {
        assigned = wrong;
        FAIL() << "no error";
    } catch (const TScriptRuntimeError& e) {
        EXPECT_EQ(e.Message(), "attempting to equate an Image to a Matrix of different size");
    }
    // An empty matrix is accepted as target. It becomes column-major, but its elements keep their
    // row and column.
    TMatrix target;
    AssignImageToMatrix(target, image);
    EXPECT_TRUE(target.IsColumnMajor());
    EXPECT_DOUBLE_EQ(target.Real(2, 1), 5.0);

    // The 2 by 3 pixels follow each other row by row, so the last of the six is 5. An image made
    // from a vector has one row and is therefore shown as a line plot.
    TDataVector v = ImageToVector(image);
    EXPECT_EQ(v.Length(), 6);
    TImage fromVector(v);
    EXPECT_EQ(fromVector.Height(), 1);
    EXPECT_EQ(fromVector.GetDisplayType(), kLinePlotDisplay);
    EXPECT_FLOAT_EQ(fromVector.GetPixelValue(5, 0), 5.0f);
}

TEST(ImageObject, ArithmeticAlignsOrderAndKind)
{
    TImage real = Ramp4x4();
    TImage fourier = Ramp4x4();
    fourier.FFT();
    // The operands are in different spaces. The left one is brought into reciprocal space, which
    // also makes it complex and changes its storage order.
    real *= fourier;
    EXPECT_FALSE(real.IsRealSpace());
    EXPECT_EQ(real.GetArray()->Storage(), 1);
    EXPECT_TRUE(real.IsComplex());

    TImage left = Ramp4x4();
    left.FFT();
    TImage right = Ramp4x4();
    // Here it is the right operand that gets transformed, in place. Callers must expect += to
    // change the image they pass.
    left += right;
    EXPECT_FALSE(right.IsRealSpace());

    TImage a = Ramp4x4();
    TImage c(4, 4, nullptr, 90.0f, kPixelComplex32);
    const std::int64_t before = ImageMemory();
    // Adding a complex image widens the real one, by 4 bytes for each of its 16 pixels. Only the
    // kind and the counter are checked, not the sums.
    a += c;
    EXPECT_TRUE(a.IsComplex());
    EXPECT_EQ(ImageMemory() - before, 4 * 4 * 4);

    TImage small = RealImage(2, 2, [](int, int) { return 1.0f; });
    testsupport::AlertRecorder alerts;
    TImage keep = Ramp4x4();
    // The sizes differ, so the subtraction is refused with one alert and leaves the left image as
    // it was.
    keep -= small;
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(keep.IsRealSpace());
    EXPECT_FLOAT_EQ(keep.GetPixelValue(3, 3), 15.0f);
}

TEST(ImageObject, ComplexPartsAndModulus)
{
    TImage re = RealImage(3, 2, [](int x, int) { return float(x); });
    TImage im = RealImage(3, 2, [](int, int y) { return float(y + 1); });
    TImage target = RealImage(3, 2, [](int, int) { return 0.0f; });
    const std::int64_t before = ImageMemory();
    // The real target becomes complex, adding 4 bytes for each of its 6 pixels. At (2, 1) the
    // parts are 2 and 1 + 1 = 2.
    target.SetComplexParts(&re, &im);
    EXPECT_EQ(ImageMemory() - before, 3 * 2 * 4);
    EXPECT_FLOAT_EQ(target.GetArray()->At(2, 1)[0], 2.0f);
    EXPECT_FLOAT_EQ(target.GetArray()->At(2, 1)[1], 2.0f);
    TImage modulus = RealImage(3, 2, [](int, int) { return 10.0f; });
    // Only the length changes, not the phase. Equal parts mean 45 degrees, so both become 10 /
    // sqrt(2), about 7.07.
    target.ReplaceModulus(&modulus);
    EXPECT_NEAR(std::hypot(target.GetArray()->At(2, 1)[0], target.GetArray()->At(2, 1)[1]), 10.0f, 1e-5);
    EXPECT_NEAR(target.GetArray()->At(2, 1)[0], target.GetArray()->At(2, 1)[1], 1e-5);
}

TEST(ImageObject, TestImages)
{
    TNewImageRecord r;
    r.width = 9;
    r.height = 9;
    r.pattern = 2;
    r.gaussianAmplitude = 3.0f;
    r.gaussianWidth = 2.0f;
    std::unique_ptr<TImage> gauss(CreateNewImage(r));
    EXPECT_EQ(gauss->GetName(), "Gaussian");
    // A side of 9 has its middle at 4, where the full amplitude is expected.
    EXPECT_FLOAT_EQ(gauss->GetPixelValue(4, 4), 3.0f);
    // Two pixels from the centre with a width of 2 gives exp(-(2 * 2) / (2 * 2)) = exp(-1). The
    // width is thus the distance at which the value falls to 1/e, not a standard deviation.
    EXPECT_NEAR(gauss->GetPixelValue(6, 4), 3.0f * std::exp(-1.0f), 1e-6);

    // A fresh record keeps the Gaussian settings out of the next pattern.
    r = TNewImageRecord{};
    r.width = r.height = 10;
    r.pattern = 3;
    r.gridSpacingX = 5;
    r.gridSpacingY = 3;
    std::unique_ptr<TImage> grid(CreateNewImage(r));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_FLOAT_EQ(grid->GetPixelValue(x, y), (y % 3 == 0 && x % 5 == 0) ? 1.0f : 0.0f);

    // The record is reused and keeps its size of 10 by 10, so (9, 9) is the last pixel.
    r.pattern = 1;
    r.complex = true;
    r.constantReal = 2.0f;
    r.constantImaginary = -1.0f;
    std::unique_ptr<TImage> constant(CreateNewImage(r));
    EXPECT_TRUE(constant->IsComplex());
    EXPECT_FLOAT_EQ(constant->GetArray()->At(9, 9)[1], -1.0f);

    r.pattern = 3;
    // A spacing of zero cannot place any points. The request is answered with a null pointer and
    // one alert.
    r.gridSpacingX = 0;
    testsupport::AlertRecorder alerts;
    EXPECT_EQ(CreateNewImage(r), nullptr);
    EXPECT_EQ(alerts.Alerts().size(), 1);
}
