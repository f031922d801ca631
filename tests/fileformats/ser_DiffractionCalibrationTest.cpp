// The pixel steps of a SER image are metres, those of a diffraction pattern
// reciprocal metres: the mode in the metadata file beside the series says
// which, and without one a step over a millimetre per pixel can only be
// reciprocal. A diffraction pattern of 4.25e7 per pixel opens at 0.0425 1/nm
// (the d-spacing of a spot 47 pixels from the centre is 1/(47 x 0.0425) nm),
// not at 4.25e16 nm.
#include "FixtureWriters.h"
#include "core/TObjectInfo.h"
#include "fileformats/common/TImageFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/ser/SERFile.h"
#include "fileformats/ser/SERMetadata.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace ser_diffraction_test {

// The real metadata file of an image series, its mode replaced.
QByteArray MetadataWithMode(const QByteArray& mode)
{
    QFile real(testsupport::RealDataPath(QStringLiteral("tia/64x64_TEM_images_acquire.emi")));
    EXPECT_TRUE(real.open(QIODevice::ReadOnly));
    QByteArray text = real.readAll();
    const QByteArray image = "<Label>Mode</Label><Value> TEM uP SA Zoom Image</Value>";
    EXPECT_TRUE(text.contains(image));
    return text.replace(image, "<Label>Mode</Label><Value>" + mode + "</Value>");
}

QByteArray Series(double step)
{
    fixtures::SERElement e;
    e.width = 8;
    e.height = 6;
    e.deltaX = e.deltaY = step;
    e.data = fixtures::Floats(std::vector<float>(48, 3.0f));
    return fixtures::MakeSERFile({e}, 1);
}

TEST(SERDiffraction, StepsAreReciprocalWhereTheModeOrTheirSizeSaysSo)
{
    const struct {
        double step;
        const char* mode; // the metadata file's, or none
        bool reciprocal;
    } rows[] = {
        {4.25e7, nullptr, true},                          // a diffraction pattern, no metadata file
        {6.2818e-9, nullptr, false},                      // an image
        {2e-3, nullptr, true},                            // over a millimetre per pixel
        {5e-4, nullptr, false},
        {4.25e7, " TEM uP SA Zoom Diffraction", true},
        {5e-4, " TEM LM LAD Diffraction", true},          // the mode decides, not the size
        {4.25e7, " TEM uP SA Zoom Image", false},
        {6.2818e-9, " STEM nP SA Zoom Diffraction", false}, // scanning: the size decides
        {4.25e7, " STEM nP SA Zoom Diffraction", true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.step << " " << (row.mode ? row.mode : "(no metadata)"));
        // Each series in its own name: "pattern<n>_1.ser" beside "pattern<n>.emi".
        const QString base = dir.filePath(QStringLiteral("pattern%1").arg(++n));
        ASSERT_TRUE(fixtures::WriteBytes(base + QStringLiteral("_1.ser"), Series(row.step)));
        if (row.mode)
            ASSERT_TRUE(fixtures::WriteBytes(base + QStringLiteral(".emi"), MetadataWithMode(row.mode)));
        EXPECT_EQ(SERMetadataFilePath(base + QStringLiteral("_1.ser")).isEmpty(), row.mode == nullptr);

        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadSERFile(base + QStringLiteral("_1.ser"), d, error)) << error.toStdString();
        EXPECT_EQ(d.calibrationUnit, row.reciprocal ? kUnitInverseNanometer : kUnitNanometer);
        EXPECT_EQ(d.xUnit, row.reciprocal ? QStringLiteral("1/nm") : QStringLiteral("nm"));
        EXPECT_DOUBLE_EQ(d.xScale, row.step * (row.reciprocal ? 1e-9 : 1e9));
        EXPECT_DOUBLE_EQ(d.yScale, d.xScale);
        EXPECT_EQ(d.notes.filter(QStringLiteral("1/nm")).size(), row.reciprocal ? 1 : 0);
    }
}

TEST(SERDiffraction, APatternOpensInReciprocalNanometres)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("diffraction_preview_1.ser"));
    ASSERT_TRUE(fixtures::WriteBytes(path, Series(4.25e7)));
    const std::unique_ptr<TImage> image(OpenImageFile(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetCalibrationUnit(), kUnitReciprocalNanometre);
    EXPECT_NEAR(image->XScale(), 0.0425, 1e-9);
    EXPECT_NEAR(image->YScale(), 0.0425, 1e-9);
    // The width of the pattern is 8 x 0.0425 1/nm; a spot 47 pixels out is
    // at d = 1 / (47 x 0.0425) = 0.5006 nm.
    EXPECT_NEAR(image->PhysicalWidth(), 0.34, 1e-6);
    EXPECT_NEAR(1.0 / (47 * image->XScale()), 0.50063, 1e-5);
    // What the information window shows of it: the reader's description.
    ASSERT_TRUE(image->GetInfo());
    EXPECT_EQ(QString::fromLatin1(image->GetInfo()->GetName()),
              QStringLiteral("Image: diffraction_preview_1\nWidth=8\nHeight=6"));

    // The real image series beside its metadata file stays in nm.
    const std::unique_ptr<TImage> real(OpenImageFile(testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser")));
    ASSERT_TRUE(real);
    EXPECT_EQ(real->GetCalibrationUnit(), kUnitNanometre);
    EXPECT_NEAR(real->XScale(), 6.2818, 1e-3);
}

TEST(SERDiffraction, ModeTextsThatSayNothingLeaveTheSpaceOpen)
{
    const struct {
        const char* text;
        TSERSpace space;
    } rows[] = {
        {"<Label>Mode</Label><Value> TEM uP SA Zoom Diffraction</Value>", TSERSpace::Reciprocal},
        {"<Label>Mode</Label><Value>TEM DIFFRACTION</Value>", TSERSpace::Reciprocal},
        {"<Label>Mode</Label><Value> TEM uP SA Zoom Image</Value>", TSERSpace::Real},
        {"<Label>Mode</Label><Value></Value>", TSERSpace::Unknown},
        {"<Label>Mode</Label><Value> TEM uP SA Zoom Diffraction", TSERSpace::Unknown}, // not closed
        {"<Label>Mode</Label>", TSERSpace::Unknown},
        {"<Label>Magnification</Label><Value>Diffraction</Value>", TSERSpace::Unknown},
        {"", TSERSpace::Unknown},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SERModeSpace(QByteArray(row.text)), row.space) << row.text;
    EXPECT_EQ(SERMetadataSpace(QString()), TSERSpace::Unknown);
    EXPECT_EQ(SERMetadataSpace(QStringLiteral("/nonexistent/x.emi")), TSERSpace::Unknown);
    QString mode;
    EXPECT_EQ(SERMetadataSpace(testsupport::RealDataPath("tia/64x64_TEM_images_acquire.emi"), &mode), TSERSpace::Real);
    EXPECT_EQ(mode, QStringLiteral("TEM uP SA Zoom Image"));
}

} // namespace ser_diffraction_test
