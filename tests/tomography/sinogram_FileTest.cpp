// Sinogram records from text files and images: the token layout (L groups
// of P values), exponents written with a lower-case "e", the projection
// angles k pi / P + pi / 2, images holding projection k in column k, and
// files refused with their reason (values that are no finite number among
// them) before anything is allocated.
#include "image/TImage.h"
#include "tomography/Sinogram.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace sinogram_file_test {

std::unique_ptr<TSinogram> ParseSinogram(const char* text, QString* message)
{
    return ParseSinogramText(QByteArray(text), QStringLiteral("test.txt"), message);
}

TEST(SinogramFile, ValuesAreBinsOfEveryProjectionInTurn)
{
    QString message;
    const auto s = ParseSinogram("2 3 1.0\n1 2\n3 4 5 6\n", &message);
    ASSERT_TRUE(s) << message.toStdString();
    EXPECT_EQ(s->numProjections, 2);
    EXPECT_EQ(s->numBins, 3);
    EXPECT_FLOAT_EQ(s->binWidth, 1.0f);
    const float p0[3] = {1, 3, 5}, p1[3] = {2, 4, 6};
    for (int n = 0; n < 3; ++n) {
        EXPECT_FLOAT_EQ(s->Row(0)[n], p0[n]);
        EXPECT_FLOAT_EQ(s->Row(1)[n], p1[n]);
    }
    // Exponents: split at a lower-case e; an upper-case one is a plain number.
    const auto e = ParseSinogram("1 4 0.5 1.5e-3 2E5 -2.5e2 abc", &message);
    ASSERT_TRUE(e) << message.toStdString();
    EXPECT_FLOAT_EQ(e->binWidth, 0.5f);
    EXPECT_NEAR(e->Row(0)[0], 1.5e-3f, 1e-9f);
    EXPECT_FLOAT_EQ(e->Row(0)[1], 200000.0f);
    EXPECT_FLOAT_EQ(e->Row(0)[2], -250.0f);
    EXPECT_FLOAT_EQ(e->Row(0)[3], 0.0f); // no number reads 0
    // Too small for a float is 0, as is 0 times any power.
    const auto tiny = ParseSinogram("1 3 1 1e-400 1E-400 0e400", &message);
    ASSERT_TRUE(tiny) << message.toStdString();
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(tiny->Row(0)[n], 0.0f) << n;
}

TEST(SinogramFile, AnglesSpreadOverHalfATurnFromNinetyDegrees)
{
    const auto s = NewSinogram(4, 2, 1.0f);
    ASSERT_TRUE(s);
    const double degrees[4] = {90, 135, 180, 225};
    for (int k = 0; k < 4; ++k) {
        const double t = degrees[k] * M_PI / 180;
        EXPECT_NEAR(s->sinTable[k], std::sin(t), 1e-7) << k;
        EXPECT_NEAR(s->cosTable[k], std::cos(t), 1e-7) << k;
    }
}

TEST(SinogramFile, BadFilesAreRefusedWithTheirReason)
{
    const std::string longHeader(24, '1'), longValue(64, '1');
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "does not start with"},
        {"0 3 1 1 2 3", "does not start with"},
        {"2.5 3 1 1 2 3 4 5 6", "does not start with"},
        {"two 3 1 1 2 3 4 5 6", "does not start with"},
        {"2 -3 1 1 2 3 4 5 6", "does not start with"},
        {"1 " + longHeader + " 1 1", "does not start with"},
        {"2 3 0 1 2 3 4 5 6", "bin width"},
        {"2 3 -1 1 2 3 4 5 6", "bin width"},
        {"2 3 nan 1 2 3 4 5 6", "bin width"},
        {"2 3 1.5e-51 1 2 3 4 5 6", "bin width"},
        {"2 3 1 1 2 3 4 5", "fewer than"},
        {"1 1 1 " + longValue, "more than 63 characters"},
        {"30000 30000 1\n1 2 3\n", "more than it holds"},
        {"2000000000 2000000000 1 1", "more than it holds"},
        // Values that are no finite number, named with their place.
        {"1 3 1 1 nan 3", "\"nan\" (bin 1 of projection 0), which is not a finite number"},
        {"1 3 1 1 2 inf", "\"inf\" (bin 2 of projection 0)"},
        {"2 2 1 1 2 -infinity 4", "\"-infinity\" (bin 1 of projection 0)"},
        {"1 3 1 1 1e400 3", "\"1e400\""},
        {"1 3 1 1 1E400 3", "\"1E400\""},
        {"1 3 1 1 9e38 3", "\"9e38\""},
        {"1 3 1 1 1e99999999999999999999 3", "not a finite number"},
    };
    for (const Case& c : cases) {
        QString message;
        EXPECT_FALSE(ParseSinogramText(QByteArray::fromStdString(c.text), QStringLiteral("x.txt"), &message))
            << c.text;
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << c.text << " -> " << message.toStdString();
    }
    QString message;
    EXPECT_FALSE(ReadSinogramFile(QStringLiteral("/nonexistent/sinogram.txt"), &message));
    EXPECT_TRUE(message.contains(QLatin1String("can't open file"))) << message.toStdString();
}

TEST(SinogramFile, ImagesHoldOneProjectionPerColumn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("s.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("2 3 1.0 1 2 3 4 5 6");
    file.close();
    QString message;
    std::unique_ptr<TImage> image(ReadSinogramImage(file.fileName(), &message));
    ASSERT_TRUE(image) << message.toStdString();
    ASSERT_EQ(image->Width(), 2);
    ASSERT_EQ(image->Height(), 3);
    // Projection k of the file sits in column k, as MakeSinogram reads it back.
    for (int n = 0; n < 3; ++n) {
        EXPECT_FLOAT_EQ(image->GetPixelValue(0, n), float(1 + 2 * n));
        EXPECT_FLOAT_EQ(image->GetPixelValue(1, n), float(2 + 2 * n));
    }
    const auto back = MakeSinogram(*image);
    ASSERT_TRUE(back);
    const auto read = ReadSinogramFile(file.fileName(), &message);
    ASSERT_TRUE(read);
    EXPECT_EQ(back->values, read->values);

    // Back: columns are projections, rows bins; complex images by their real part.
    TImage wide(180, 256, kPixelComplex32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 180; ++x) {
            float* p = wide.GetArray()->At(x, y);
            p[0] = float(x * 1000 + y);
            p[1] = -7.0f;
        }
    const auto s = MakeSinogram(wide);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->numProjections, 180);
    EXPECT_EQ(s->numBins, 256);
    EXPECT_FLOAT_EQ(s->binWidth, 1.0f);
    EXPECT_FLOAT_EQ(s->Row(17)[200], 17200.0f);
    EXPECT_FALSE(MakeSinogram(TImage(QStringLiteral("/nonexistent/none.tif"))));
}

} // namespace sinogram_file_test
