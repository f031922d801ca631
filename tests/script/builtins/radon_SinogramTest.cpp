// Projections and reconstructions: the Radon transform of a disc against its
// chord length 2*sqrt(r^2 - s^2), filtered back-projection giving the disc's
// value back, sinogram files that are missing, short or valid, and the
// refusals (sizes out of range on every route, values that are not numbers).
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <utility>
#include <gtest/gtest.h>

namespace radon_sinogram_test {

using builtin_test_support::RunBuiltinScript;

// A disc of value 1 and radius 20 about the centre of a 100 x 100 image.
const char* const kDisc =
    "image d := createimage(100, 100, (icol-49.5)*(icol-49.5) + (irow-49.5)*(irow-49.5) < 400)\n";

TEST(RadonBuiltins, DiscProjectionsFollowTheChordLength)
{
    const auto run = RunBuiltinScript(QLatin1String(kDisc)
                                          + QStringLiteral("image s := radon(d)\nimage s90 := radon(d, 90)\n"
                                                           "image st := radon(d, 90, 0)\nimage p := radon1(d, 33)\n"),
                                      {"d", "s", "s90", "st", "p"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* d = run["d"]->Image();
    const TImage* s = run["s"]->Image();
    const TImage* p = run["p"]->Image();
    ASSERT_TRUE(d && s && p);
    double area = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            area += d->GetPixelValue(x, y);
    ASSERT_NEAR(area, M_PI * 400, 0.02 * M_PI * 400); // the image is a disc
    // 180 projections, each with the odd length covering the diagonal.
    EXPECT_EQ(s->Width(), 180);
    EXPECT_EQ(s->Height(), 141);
    EXPECT_EQ(run["s90"]->Image()->Width(), 90);
    EXPECT_EQ(run["st"]->Image()->Width(), 141);
    EXPECT_EQ(run["st"]->Image()->Height(), 90);
    EXPECT_EQ(p->Width(), 141);
    EXPECT_EQ(p->Height(), 1);
    // radon1 then checks the least-squares solver on a random consistent
    // system: the first unknown comes back and the residual is small.
    const QRegularExpressionMatch first = QRegularExpression(
        QStringLiteral("First Element x\\[0\\] is (-?[0-9.]+); Correct Element = ([0-9.]+)\n")).match(run.log);
    ASSERT_TRUE(first.hasMatch()) << run.log.toStdString();
    EXPECT_NEAR(first.captured(1).toDouble(), first.captured(2).toDouble(), 1e-3);
    const QRegularExpressionMatch error =
        QRegularExpression(QStringLiteral("Dense REK: LS error is : (\\S+)\n")).match(run.log);
    ASSERT_TRUE(error.hasMatch()) << run.log.toStdString();
    EXPECT_LT(error.captured(1).toDouble(), 1e-2);
    const int L = s->Height();
    // Bin b is centred on the position b - (L - 1)/2, as the back-projection
    // reads it; the pixel grid aliases single bins at oblique angles (at 45
    // degrees with a period of about seven bins), so seven-bin means are
    // compared.
    auto chord = [](double t) { return std::fabs(t) < 20 ? 2 * std::sqrt(400 - t * t) : 0.0; };
    for (int angle : {0, 17, 45, 90, 133, 179}) {
        double total = 0;
        for (int b = 0; b < L; ++b) {
            total += s->GetPixelValue(angle, b);
            const double centre = b - (L - 1) / 2.0;
            if (std::fabs(centre) > 14)
                continue;
            double measured = 0, expected = 0;
            for (int k = -3; k <= 3; ++k) {
                measured += s->GetPixelValue(angle, b + k) / 7;
                expected += chord(centre + k) / 7;
            }
            EXPECT_NEAR(measured, expected, 2.5) << "angle " << angle << " bin " << b;
        }
        // Every pixel lands in exactly one bin of each projection.
        EXPECT_NEAR(total, area, 1e-2 * area) << "angle " << angle;
    }
    double single = 0;
    for (int b = 0; b < L; ++b)
        single += p->GetPixelValue(b, 0);
    EXPECT_NEAR(single, area, 1e-2 * area);
    EXPECT_NEAR(p->GetPixelValue(L / 2, 0), 40, 1.5);
}

TEST(RadonBuiltins, FilteredBackProjectionReturnsTheDisc)
{
    const auto run = RunBuiltinScript(
        QLatin1String(kDisc)
            + QStringLiteral("image f := filtersinogram(radon(d))\nimage fc := filtersinogram(radon(d), 1)\n"
                             "image r := backproject(f)\nimage r64 := backproject(f, 64)\nimage rc := backproject(fc, 500)\n"
                             "image i := iradon(radon(d))\nimage i64 := iradon(radon(d), 64)\n"
                             // Any size above the fitting square, however large, gives that square.
                             "image i500 := iradon(radon(d), 500)\nimage ihuge := iradon(radon(d), 1e9)\n"
                             "image rhuge := backproject(f, 1e9)\n"),
        {"f", "r", "r64", "rc", "i", "i64", "i500", "ihuge", "rhuge"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run["f"]->Image()->Width(), 180);
    EXPECT_EQ(run["f"]->Image()->Height(), 141);
    EXPECT_EQ(run["r"]->Image()->Width(), 100); // round(141 / sqrt 2)
    EXPECT_EQ(run["r64"]->Image()->Width(), 64);
    EXPECT_EQ(run["i"]->Image()->Width(), 100);
    EXPECT_EQ(run["i64"]->Image()->Height(), 64);
    for (const char* name : {"i500", "ihuge", "rhuge"}) {
        EXPECT_EQ(run[name]->Image()->Width(), 100) << name;
        EXPECT_EQ(run[name]->Image()->Height(), 100) << name;
    }
    for (const char* name : {"r", "rc"}) {
        const TImage* r = run[name]->Image();
        ASSERT_EQ(r->Width(), 100) << name; // a larger size than fits is cut to it
        double inside = 0, outside = 0;
        int nIn = 0, nOut = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const double rho = std::hypot(x - 49.5, y - 49.5);
                if (rho < 14) {
                    inside += r->GetPixelValue(x, y);
                    ++nIn;
                } else if (rho > 26 && rho < 45) {
                    outside += r->GetPixelValue(x, y);
                    ++nOut;
                }
            }
        EXPECT_NEAR(inside / nIn, 1.0, 0.15) << name;
        EXPECT_NEAR(outside / nOut, 0.0, 0.15) << name;
    }
    // Unfiltered back-projection peaks in the middle of the disc.
    const TImage* i = run["i"]->Image();
    EXPECT_GT(i->GetPixelValue(50, 50), 2 * i->GetPixelValue(5, 5));
}

// Only a real image is a sinogram: a complex one, or a number, is refused.
TEST(RadonBuiltins, SinogramsMustBeRealImages)
{
    const char* const filterRefusal = "Argument to FilterSinogram(Image img [,number fileType=0]) is not an image";
    const char* const backRefusal =
        "Wrong number of arguments to BackProject(Image [,imageSize=imageHeight/sqrt(2)][,thetaIsXaxis=true]))";
    const builtin_test_support::TStopCase cases[] = {
        {"compleximage c := createcompleximage(16, 16)\nimage f := filtersinogram(c)", filterRefusal},
        {"image f := filtersinogram(3)", filterRefusal},
        {"compleximage c := createcompleximage(16, 16)\nimage r := backproject(c)", backRefusal},
        {"image r := backproject(3)", backRefusal},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

TEST(RadonBuiltins, SinogramFilesAreReadOrRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return dir.filePath(QLatin1String(name));
    };
    // A disc of radius 10: every projection is its chord, written with
    // exponents, bin by bin for all 36 projections.
    QByteArray good = "36 41 1.0\n";
    for (int k = 0; k < 41; ++k)
        for (int i = 0; i < 36; ++i) {
            const double t = k - 20;
            good += QByteArray::number(std::fabs(t) < 10 ? 2 * std::sqrt(100 - t * t) : 0.0, 'e', 6) + ' ';
        }
    const QString goodPath = write("disc.txt", good);
    const QString shortPath = write("short.txt", "4 5 1\n1 2 3\n");
    const QString badPath = write("bad.txt", "four five\n");
    const QString hugePath = write("huge.txt", "30000 30000 1\n1 2 3\n");
    const auto ok = RunBuiltinScript(QStringLiteral("image r := backproject(\"%1\", 32)\nimage r5 := backproject(\"%1\")\n")
                                         .arg(goodPath),
                                     {"r", "r5"});
    ASSERT_TRUE(ok.completed) << ok.FirstAlert().toStdString();
    const TImage* r = ok["r"]->Image();
    ASSERT_EQ(r->Width(), 32);
    EXPECT_EQ(ok["r5"]->Image()->Width(), 512);
    EXPECT_GT(r->GetPixelValue(16, 16), 3 * std::fabs(r->GetPixelValue(1, 1)));
    EXPECT_NEAR(r->GetPixelValue(16, 12), r->GetPixelValue(12, 16), 0.05 * r->GetPixelValue(16, 16));

    struct Case {
        QString script;
        const char* message;
    };
    const Case cases[] = {
        {QStringLiteral("image r := backproject(\"%1\")").arg(shortPath), "more than it holds"},
        {QStringLiteral("image r := backproject(\"%1\")").arg(badPath), "does not start with"},
        {QStringLiteral("image r := backproject(\"%1\")").arg(hugePath), "more than it holds"},
        {QStringLiteral("image r := backproject(\"%1/none.txt\")").arg(dir.path()), "was not found"},
        {QStringLiteral("image r := backproject(3)"), "Wrong number of arguments to BackProject"},
        {QStringLiteral("image r := backproject(\"%1\", 0)").arg(goodPath), "imageSize must be between 1 and 8192"},
        {QStringLiteral("image r := backproject(\"%1\", 1e8)").arg(goodPath), "imageSize must be between 1 and 8192"},
        {QStringLiteral("image a := createimage(8, 8, 1)\nimage r := radon(a, 1e7)"), "numProjections must be between 1 and 36000"},
        {QStringLiteral("image r := radon()"), "Wrong number of arguments to Radon("},
        {QStringLiteral("compleximage c := fft(createimage(8, 8, icol))\nimage r := radon(c)"), "is not a Real image"},
        {QStringLiteral("image a := createimage(8, 8, 1)\nimage r := radon(a, 0)"), "numProjections must be between"},
        {QStringLiteral("image a := createimage(8, 8, 1)\nimage r := radon1(a)"), "Radon1(Image img, number angle)"},
        // A sinogram's reconstruction of less than one pixel is refused (a
        // larger size than fits is cut to the square that fits).
        {QStringLiteral("image a := createimage(8, 1, 1)\nimage r := iradon(a, 0)"), "IRadon: imageSize must be at least 1"},
        {QStringLiteral("image a := createimage(36, 41, 1)\nimage r := iradon(a, 0.5)"), "IRadon: imageSize must be at least 1"},
        {QStringLiteral("image a := createimage(36, 41, 1)\nimage r := backproject(a, -3)"), "BackProject: imageSize must be at least 1"},
        {QStringLiteral("image a := createimage(8, 1, 1)\nimage r := filtersinogram(a)"), "one bin per projection"},
        {QStringLiteral("number n = 2\nimage r := filtersinogram(n)"), "is not an image"},
    };
    // One value that is not a number, refused by every route that would spread it.
    const QString holed = QStringLiteral("image a := createimage(36, 41, 1)\nsetpixel(a, 7, 3, %1)\n");
    const char* const bad = "The image holds values that are not finite numbers (the first at x = 7, y = 3)";
    for (const char* value : {"sqrt(-1)", "log(0)"})
        for (const char* call : {"Radon: radon(a)", "Radon1: radon1(a, 30)", "IRadon: iradon(a)",
                                 "FilterSinogram: filtersinogram(a)", "BackProject: backproject(a)"}) {
            const QString text = QLatin1String(call);
            const QString script = holed.arg(QLatin1String(value)) + QStringLiteral("image r := ") + text.section(QStringLiteral(": "), 1);
            const auto run = RunBuiltinScript(script);
            EXPECT_FALSE(run.completed) << script.toStdString();
            EXPECT_TRUE(run.FirstAlert().contains(text.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") + QLatin1String(bad)))
                << script.toStdString() << " -> " << run.FirstAlert().toStdString();
        }
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(c.script);
        EXPECT_FALSE(run.completed) << c.script.toStdString();
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message)))
            << c.script.toStdString() << " -> " << run.FirstAlert().toStdString();
    }
}

// A missing sinogram file and an empty image variable are shown in an alert
// first; the run then stops with the general error.
TEST(RadonBuiltins, MissingInputsAreAlertedBeforeTheStop)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QString script, alert, error;
    } cases[] = {
        {QStringLiteral("image r := backproject(\"%1/none.txt\")").arg(dir.path()),
         QStringLiteral("The file %1/none.txt was not found").arg(dir.path()), QStringLiteral("I/O Error")},
        {QStringLiteral("image e\nimage r := radon(e)"), QStringLiteral("The Image e does not exist"),
         QStringLiteral("Script Execution Error")},
        {QStringLiteral("image e\nimage r := iradon(e)"), QStringLiteral("The Image e does not exist"),
         QStringLiteral("Script Execution Error")},
        {QStringLiteral("image e\nimage r := filtersinogram(e)"), QStringLiteral("The Image e does not exist"),
         QStringLiteral("Script Execution Error")},
        {QStringLiteral("image e\nimage r := backproject(e)"), QStringLiteral("The Image e does not exist"),
         QStringLiteral("Script Execution Error")},
    };
    for (const auto& c : cases) {
        const auto run = RunBuiltinScript(c.script);
        EXPECT_FALSE(run.completed) << c.script.toStdString();
        ASSERT_EQ(run.alerts.size(), 2) << c.script.toStdString() << " -> " << run.FirstAlert().toStdString();
        EXPECT_EQ(run.alerts[0], c.alert);
        EXPECT_TRUE(run.alerts[1].contains(c.error)) << run.alerts[1].toStdString();
    }
}

} // namespace radon_sinogram_test
