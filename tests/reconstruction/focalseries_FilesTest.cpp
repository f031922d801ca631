/*
 * Checks two text formats that describe a focal series, the .mal file and the reconstruction
 * parameter file, by writing them from a record, reading them back and comparing the fields.
 * Records come from the builders ExampleRecord and FilledRecord, and files pass through WriteBytes
 * and ReadBytes, so a test can patch the written text and feed it to the reader again. The tests
 * share no state: each one works in its own QTemporaryDir, which is removed with its contents when
 * it goes out of scope. Within a test the order matters, because later steps often reuse the file,
 * record or error string left by earlier ones.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/MalFile.h"
#include "reconstruction/focalseries/ReconstructionParameterFile.h"

namespace focalseriesfilestest {

// Opening with WriteOnly truncates, so patched text replaces the old content entirely even when it
// is shorter. The file is closed when f is destroyed on return, so a reader called next sees the
// complete bytes. A failed ASSERT leaves only this helper: the test is marked failed, but its
// remaining steps still run.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Opens without the Text flag so that CR bytes survive and sizes can be compared exactly. A file
// that cannot be opened gives an empty array, the same as an empty file, so callers check size or
// content next.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The example of the format description: 1024 pixels, 0.00625 nm, 300 keV,
// Cs 1.2 mm, 0.2 mrad, 3 nm spread, 12.5 1/nm, 20 images from -230 nm by -2.6.
TMalFileRecord ExampleRecord()
{
    // Members not assigned here keep their defaults. The tests rely on that for pcLineEndings,
    // which is expected to give CR LF ends unless it is switched off.
    TMalFileRecord m;
    m.imageSize = 1024;
    m.samplingRate = 0.00625f;
    m.electronEnergy = 300;
    m.sphericalAberration = 1.2f;
    m.convergenceAngle = 0.2f;
    m.defocusSpread = 3;
    m.apertureRadius = 12.5f;
    m.imageCount = 20;
    m.firstDefocus = -230;
    m.focalIncrement = -2.6f;
    return m;
}

} // namespace focalseriesfilestest

using namespace focalseriesfilestest;

TEST(MalFile, WritesTheTemplateRowsWithTheValuesOverTheirStart)
{
    QTemporaryDir dir;
    TMalFileRecord m = ExampleRecord();
    QString error;
    // The path has no suffix: the writer is expected to add .mal, while the first row holds the
    // bare name foc.
    ASSERT_TRUE(WriteMalFile(dir.filePath(QStringLiteral("foc")), m, &error)) << error.toStdString();
    const QByteArray crlf = ReadBytes(dir.filePath(QStringLiteral("foc.mal")));
    // 29 rows of 67 characters plus CR and LF make 69 bytes each, 2001 in total.
    ASSERT_EQ(crlf.size(), 29 * 69);
    // Splitting at LF leaves the CR on each row and gives one empty piece after the final line
    // end, hence 30 pieces for 29 rows. This is an ASSERT because the loop and the checks below
    // index into the list.
    const QList<QByteArray> rows = crlf.split('\n');
    ASSERT_EQ(rows.size(), 30); // the last line ends too
    for (int i = 0; i < 29; ++i) {
        EXPECT_EQ(rows[i].size(), 68) << "row " << i + 1; // 67 characters and CR
        EXPECT_TRUE(rows[i].endsWith('\r'));
    }
    // Indices count from 0, so row 1 of the format is rows[0]. The value fills the 12 columns
    // before the bar: foc takes 3 and is followed by 9 blanks.
    EXPECT_TRUE(rows[0].startsWith("foc         | Focal series name"));
    // The swap attribute names the byte order of the (little-endian) images.
    EXPECT_TRUE(rows[3].startsWith("0,1024,0    | Header length"));
    EXPECT_TRUE(rows[4].startsWith("0.00625     |"));
    EXPECT_TRUE(rows[9].startsWith("300         |"));
    EXPECT_TRUE(rows[15].startsWith("20          |"));
    // Only the start of the field is compared here, with blanks after the number to show that it
    // ends there and no further digits follow.
    EXPECT_TRUE(rows[16].startsWith("-230  "));
    EXPECT_TRUE(rows[17].startsWith("-2.6  "));
    EXPECT_TRUE(rows[25].startsWith("OFF         | Positional alignment"));
    EXPECT_EQ(rows[28], QByteArray(67, '-') + '\r');

    // LF line ends, a suffix that already says mal, a value too long for
    // its field (the row keeps its length).
    m.pcLineEndings = false;
    // The same record is written again with three members changed, so this second file covers the
    // line ends, the overlong value and the short value together.
    m.firstDefocus = -1.0e12f;
    m.electronEnergy = 80; // shorter than the template's value: its full stop stays
    ASSERT_TRUE(WriteMalFile(dir.filePath(QStringLiteral("other.MAL")), m, &error));
    const QByteArray lf = ReadBytes(dir.filePath(QStringLiteral("other.MAL")));
    // With LF alone a row takes 68 bytes, 1972 in total. An overlong defocus that pushed its row
    // wider would change this sum.
    EXPECT_EQ(lf.size(), 29 * 68);
    // The suffix test has to ignore case: MAL in capitals counts as present and must not get a
    // second .mal.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other.MAL.mal"))));
    // mid(0, 29) drops the empty piece after the last line end, which would fail the width check.
    for (const QByteArray& row : lf.split('\n').mid(0, 29))
        EXPECT_EQ(row.size(), 67);
    // The value goes over the start of the template's field with a blank behind it. "300 " covers
    // four characters, but "80 " covers only three, so the full stop in the fourth column stays
    // visible.
    EXPECT_TRUE(lf.split('\n')[9].startsWith("80 .        |"));
}

TEST(MalFile, ReportsWhatItCannotWrite)
{
    QTemporaryDir dir;
    QString error;
    // The writer does not create folders, so a missing one makes it fail. The message has to name
    // the file with the suffix added, not the path as it was passed in.
    EXPECT_FALSE(WriteMalFile(dir.filePath(QStringLiteral("no/such/folder/foc")), ExampleRecord(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("foc.mal"))) << error.toStdString();
    // A name with a blank would come back as its first word only.
    EXPECT_FALSE(WriteMalFile(dir.filePath(QStringLiteral("my series")), ExampleRecord(), &error));
    // The name has to be refused before anything is created, so that no stray file is left behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("my series.mal"))));
}

TEST(MalFile, WrittenFileReadsBackAsTheRecordsSeries)
{
    QTemporaryDir dir;
    TMalFileRecord m = ExampleRecord();
    // A small size keeps the hand-made image short: 16 x 16 pixels of 2 bytes are 512 bytes. The
    // image file has to match the size stated in the .mal file.
    m.imageSize = 16;
    m.vibrationAmplitude = 0.05f;
    QString error;
    ASSERT_TRUE(WriteMalFile(dir.filePath(QStringLiteral("foc.mal")), m, &error));
    // The first image: 16 x 16 unsigned 16-bit pixels, little-endian.
    QByteArray pixels;
    // Pixel values run from 1000 to 1255, low byte first. 1001 is stored as E9 03; read in the
    // wrong order it would be 59651, so the pixel check below detects a swap.
    for (int i = 0; i < 256; ++i) {
        const quint16 v = quint16(1000 + i);
        pixels.append(char(v & 0xff)).append(char(v >> 8));
    }
    // The reader builds this name from the series name, an underscore, the image number in three
    // digits and .dat.
    WriteBytes(dir.filePath(QStringLiteral("foc_001.dat")), pixels);

    TIERecord r;
    // One call does two things: it fills the record from the .mal file and returns the first
    // image, which it loads from the same folder.
    const std::unique_ptr<TImage> first = ReadMalFile(dir.filePath(QStringLiteral("foc.mal")), r, &error);
    ASSERT_NE(first, nullptr) << error.toStdString();
    EXPECT_FLOAT_EQ(first->GetPixelValue(1, 0), 1001.0f); // not byte-swapped
    EXPECT_EQ(r.folderPath, QDir(dir.path()).absolutePath());
    EXPECT_EQ(r.seriesPath, r.folderPath + QStringLiteral("/foc_001.dat"));
    EXPECT_EQ(r.baseName, QStringLiteral("foc_"));
    EXPECT_EQ(r.fileExtension, QStringLiteral(".dat"));
    EXPECT_EQ(r.fileFormat, 0);
    EXPECT_EQ(r.dataType, 4);
    EXPECT_FALSE(r.byteSwap);
    EXPECT_EQ(r.imageWidth, 16);
    // Lengths in the .mal file are in nm and the record keeps them in Angstrom, so 0.00625 becomes
    // 0.0625. The spread of 3 becomes 30 and the vibration of 0.05 becomes 0.5 in the same way.
    EXPECT_NEAR(r.sampling, 0.0625, 1e-6);          // nm -> A
    EXPECT_FLOAT_EQ(r.microscope.voltage, 300.0f);
    EXPECT_FLOAT_EQ(r.microscope.cs3, 1.2f);        // mm
    EXPECT_FLOAT_EQ(r.microscope.divergence, 0.2f); // mrad
    EXPECT_FLOAT_EQ(r.microscope.focusSpread, 30.0f);
    // A reciprocal length converts the other way: 12.5 1/nm is divided by 10 and gives 1.25 1/A.
    EXPECT_FLOAT_EQ(r.microscope.objectiveApertureOuter, 1.25f);
    EXPECT_NEAR(r.microscope.vibrationSigmaA, 0.5, 1e-6);
    EXPECT_EQ(r.imageCount, 20);
    // Asserted before indexing, since the checks below read elements 0 and 19.
    ASSERT_EQ(r.imageFocus.size(), 20u);
    EXPECT_FLOAT_EQ(r.imageFocus[0], -2300.0f);
    // The step of -2.6 nm is -26 A, so the twentieth image lies at -2300 - 494 = -2794 A.
    EXPECT_FLOAT_EQ(r.imageFocus[19], -2300.0f - 19 * 26.0f);
    EXPECT_TRUE(r.imagesAreSimulated); // row 26 "OFF"
    EXPECT_FALSE(r.alignImages || r.searchForOptimumFocii);
}

// Goes through three outcomes that touch the record to different degrees: a complete read, a read
// whose image is missing and which keeps the parsed values, and a file that does not open and
// leaves the record as it was.
TEST(MalFile, FocusStartsAtTheFirstImageUsed)
{
    // Rows 17-19 of -230, -2.6 and 3: the series starts at image file 3.
    QTemporaryDir dir;
    TMalFileRecord m = ExampleRecord();
    m.imageSize = 8;
    QString error;
    ASSERT_TRUE(WriteMalFile(dir.filePath(QStringLiteral("s.mal")), m, &error));
    QByteArray text = ReadBytes(dir.filePath(QStringLiteral("s.mal")));
    // The label is part of the search text so that only the intended row matches, and the
    // replacement has the same length so that the columns do not move.
    text.replace("1           | Number of first", "3           | Number of first");
    text.replace("OFF         | Positional", "ON          | Positional");
    WriteBytes(dir.filePath(QStringLiteral("s.mal")), text);
    // 8 x 8 pixels of 2 bytes are 128 bytes. Their values are not checked, so zeros will do.
    WriteBytes(dir.filePath(QStringLiteral("s_003.dat")), QByteArray(128, '\0'));
    TIERecord r;
    ASSERT_NE(ReadMalFile(dir.filePath(QStringLiteral("s.mal")), r, &error), nullptr) << error.toStdString();
    // The first defocus belongs to image file 1, so file 3 lies two steps further: -2300 + 2 * -26
    // = -2352. The next two follow at -2378 and -2404.
    EXPECT_FLOAT_EQ(r.imageFocus[0], -2352.0f);
    EXPECT_FLOAT_EQ(r.imageFocus[1], -2378.0f);
    EXPECT_FLOAT_EQ(r.imageFocus[2], -2404.0f);
    // Row 26 drives three flags at once: ON means images that are not simulated, and it turns on
    // alignment and the focus search. OFF gave the opposite in the test above.
    EXPECT_FALSE(r.imagesAreSimulated);
    EXPECT_TRUE(r.alignImages && r.searchForOptimumFocii);
    // Without its first image the file gives no series, and says which file.
    QFile::remove(dir.filePath(QStringLiteral("s_003.dat")));
    TIERecord missing;
    EXPECT_EQ(ReadMalFile(dir.filePath(QStringLiteral("s.mal")), missing, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("s_003.dat"))) << error.toStdString();
    // The record is filled before the image is loaded, so a caller that gets a null image still
    // finds the parsed values in it.
    EXPECT_FLOAT_EQ(missing.imageFocus[0], -2352.0f) << "what was read stays";

    // A file that cannot be opened changes nothing in the record.
    TIERecord kept;
    kept.folderPath = QStringLiteral("/elsewhere");
    kept.sampling = 0.7f;
    kept.microscope.SetVoltage(120);
    kept.microscope.vibrationSigmaA = kept.microscope.vibrationSigmaB = 0.3f;
    kept.imageCount = 4;
    kept.alignImages = false;
    // Gives the record four foci, copied on the next line, so that the comparison at the end
    // covers both the size and the values of the array.
    kept.AllocateImageArrays(4);
    const std::vector<float> focus = kept.imageFocus;
    // The string still holds the message about the missing image; without clearing it the check
    // for a new message would pass by itself.
    error.clear();
    EXPECT_EQ(ReadMalFile(dir.filePath(QStringLiteral("none.mal")), kept, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(kept.folderPath, QStringLiteral("/elsewhere"));
    EXPECT_FLOAT_EQ(kept.sampling, 0.7f);
    EXPECT_FLOAT_EQ(kept.microscope.voltage, 120.0f);
    EXPECT_FLOAT_EQ(kept.microscope.vibrationSigmaA, 0.3f);
    EXPECT_EQ(kept.imageCount, 4);
    EXPECT_FALSE(kept.alignImages);
    EXPECT_EQ(kept.imageFocus, focus);
}

namespace focalseriesfilestest {

// A record with everything set away from its defaults.
TIERecord FilledRecord(bool oneFile)
{
    TIERecord r;
    r.folderPath = QStringLiteral("/tmp"); // replaced by the reader when missing
    // The flag picks between two series: one stack file of which some images are used, or numbered
    // files with one image each. It also decides the format, the numbering and the path below.
    r.seriesInOneFile = oneFile;
    r.fileFormat = oneFile ? 5 : 1;
    r.dataType = 3;
    r.imageWidth = 300;
    r.imageHeight = 200;
    r.byteSwap = true;
    r.dataOffset = 64;
    r.imagesAreSimulated = false;
    r.alignImages = true;
    // The order of an area is top, left, bottom, right: the round trip test expects top 0.2, left
    // 0.1 and right 0.9 from this one.
    r.comparisonArea = {0.2, 0.1, 0.8, 0.9};
    r.alignmentMethod = 1;
    r.phaseCorrelationCutoff = 0.5f;
    r.microscope.focus = -1200;
    r.microscope.focusIncrement = 30;
    r.customFocii = true;
    r.searchForOptimumFocii = false;
    r.nonLinearImaging = true;
    r.baseName = QStringLiteral("img_");
    r.fileExtension = QStringLiteral(".tif");
    r.numberDigits = 2;
    // A stack position counts from 0 in the record. Four of the ten images are used, at 2, 4, 6
    // and 8, which gives the last number 2 + 2 * 3 = 8. The numbered series uses files 5, 6 and 7.
    r.firstNumber = oneFile ? 2 : 5;
    r.increment = oneFile ? 2 : 1;
    r.imageCount = oneFile ? 10 : 3;
    r.lastNumber = oneFile ? 2 + 2 * 3 : 7;
    r.seriesPath = oneFile ? QStringLiteral("/tmp/stack.mrc") : QStringLiteral("/tmp/img_005.tif");
    // Must come after imageCount is set and before the loop, which writes into the arrays it
    // sizes.
    r.AllocateImageArrays(r.imageCount);
    for (int i = 0; i < r.imageCount; ++i) {
        // The two foci differ in both offset and step so that a mix-up shows: image 2 has -1140 as
        // its start focus and -1136.5 as its image focus.
        r.startFocus[i] = -1200.0f + 30.0f * i;
        r.imageFocus[i] = -1198.5f + 31.0f * i;
        r.focusLocked[i] = i % 2;
    }
    r.sampling = 0.1234f;
    r.microscope.SetVoltage(200);
    r.microscope.cs3 = 1.2f;
    r.microscope.cs5 = 0.5f;
    r.microscope.focusSpread = 45.5f;
    r.microscope.divergence = 0.35f;
    r.microscope.objectiveApertureOuter = 1.25f;
    r.subtractBackground = true;
    r.backgroundValue = 12.5f;
    r.wienerFilter = true;
    r.lowFrequencyFilter = true;
    r.lowFrequencyFilterValue = 0.05f;
    // Switched off but with a value of its own: the file has to carry the value even when the
    // filter is not in use.
    r.highFrequencyFilter = false;
    r.highFrequencyFilterValue = 1.25f;
    r.postLowFrequencyFilter = true;
    r.postLowFrequencyFilterValue = 0.2f;
    r.applyCTFDamping = true;
    r.reconstructionArea = {0.1, 0.05, 0.9, 0.95};
    r.normalizationArea = {0, 0, 0.25, 0.3};
    r.fadeToMean = true;
    r.fadeWidth = 24;
    r.microscope.comaMagnitude = 120;
    r.microscope.comaAngle = 45;
    r.microscope.astigmatism2FoldMagnitude = 10;
    r.microscope.astigmatism2FoldAngle = 30;
    r.microscope.astigmatism3FoldMagnitude = 250;
    r.microscope.astigmatism3FoldAngle = 90;
    return r;
}

} // namespace focalseriesfilestest

// Writes each kind of series, checks the layout of the text, then reads it twice, once as written
// and once with the other separator. Both reads have to give the same record.
TEST(ReconstructionParameterFile, PrintThenReadGivesTheRecordForBothSeriesKinds)
{
    for (const bool oneFile : {false, true}) {
        QTemporaryDir dir;
        TIERecord r = FilledRecord(oneFile);
        // The folder has to exist when the file is read, because the reader replaces a missing
        // one; the temporary folder therefore takes the place of /tmp.
        r.folderPath = dir.path();
        r.seriesPath = dir.filePath(oneFile ? QStringLiteral("stack.mrc") : QStringLiteral("img_005.tif"));
        // Shifts are handed to the writer beside the record, one for each image of the series, and
        // come back in imageShifts. Image 3 has 0.75 and -1.5.
        std::vector<FPoint> shifts;
        for (int i = 0; i < r.imageCount; ++i)
            shifts.push_back({0.25 * i, -0.5 * i});
        const QString path = dir.filePath(QStringLiteral("img__Reconstruction.txt"));
        QString error;
        ASSERT_TRUE(WriteReconstructionParameterFile(path, r, &shifts, &error)) << error.toStdString();
        // The stack lists 4 images and the numbered series 3. That leaves 35 and 34 other lines,
        // so the stack has one more line besides its extra image line.
        EXPECT_EQ(ReadBytes(path).count('\n'), oneFile ? 39 : 37); // one line per image used
        // The quoted name and the starting focus are parted by two blanks in a
        // one-file series, by a tab in a numbered one.
        const QByteArray parting = oneFile ? "\"  -" : "\"\t-";
        const QByteArray otherParting = oneFile ? "\"\t-" : "\"  -";
        int nameLines = 0;
        for (const QByteArray& line : ReadBytes(path).split('\n'))
            if (line.startsWith("Image Name")) {
                ++nameLines;
                EXPECT_TRUE(line.contains(parting)) << line.constData();
            }
        EXPECT_EQ(nameLines, oneFile ? 4 : 3);
        // Files parted the other way (older one-file series had a tab) read the same.
        const QString other = dir.filePath(QStringLiteral("other_Reconstruction.txt"));
        WriteBytes(other, ReadBytes(path).replace(parting, otherParting));

        for (const QString& read : {path, other}) {
            TIERecord back;
            ASSERT_TRUE(ReadReconstructionParameterFile(read, back, &error)) << error.toStdString();
            // Adds the series kind and the file to the failure messages of the checks below, which
            // would otherwise look alike for all four passes.
            SCOPED_TRACE((oneFile ? "one file " : "numbered ") + read.toStdString());
            const int used = oneFile ? 4 : 3;
            EXPECT_EQ(back.seriesInOneFile, oneFile);
            EXPECT_EQ(back.imageCount, r.imageCount);
            EXPECT_EQ(back.imagesUsed, used);
            // The file counts stack positions from 1 and the record from 0, so the 3 written for
            // the start comes back as 2. For the numbered series the reader counts from 0, and its
            // last number is 0 + 3 - 1 = 2.
            EXPECT_EQ(back.firstNumber, oneFile ? 2 : 0); // a numbered series finds its number later
            EXPECT_EQ(back.increment, oneFile ? 2 : 1);
            EXPECT_EQ(back.lastNumber, oneFile ? 8 : 2);
            EXPECT_EQ(back.folderPath, r.folderPath);
            EXPECT_EQ(back.seriesPath, r.seriesPath);
            EXPECT_EQ(back.fileFormat, oneFile ? 5 : 1); // from the first image's suffix
            EXPECT_EQ(back.dataType, 3);
            EXPECT_EQ(back.imageWidth, 300);
            EXPECT_EQ(back.imageHeight, 200);
            EXPECT_TRUE(back.byteSwap);
            EXPECT_EQ(back.dataOffset, 64);
            EXPECT_TRUE(back.alignImages);
            EXPECT_DOUBLE_EQ(back.comparisonArea.left, 0.1);
            EXPECT_DOUBLE_EQ(back.comparisonArea.top, 0.2);
            EXPECT_DOUBLE_EQ(back.comparisonArea.right, 0.9);
            EXPECT_EQ(back.alignmentMethod, 1);
            EXPECT_FLOAT_EQ(back.phaseCorrelationCutoff, 0.5f);
            EXPECT_FLOAT_EQ(back.StartingFocus(), -1200.0f);
            EXPECT_FLOAT_EQ(back.FocusStep(), 30.0f);
            EXPECT_TRUE(back.customFocii);
            EXPECT_FALSE(back.searchForOptimumFocii);
            EXPECT_TRUE(back.nonLinearImaging);
            // Only the images used are listed in the file, so the stack is compared for 4 of its
            // 10 images.
            for (int i = 0; i < used; ++i) {
                EXPECT_FLOAT_EQ(back.startFocus[i], r.startFocus[i]);
                EXPECT_FLOAT_EQ(back.imageFocus[i], r.imageFocus[i]);
                EXPECT_EQ(back.focusLocked[i], r.focusLocked[i]);
                EXPECT_NEAR(back.imageShifts[i].x, shifts[i].x, 0.005);
                EXPECT_NEAR(back.imageShifts[i].y, shifts[i].y, 0.005);
            }
            EXPECT_NEAR(back.sampling, 0.1234, 1e-4);
            EXPECT_FLOAT_EQ(back.microscope.voltage, 200.0f);
            // The electron wavelength at 200 kV in Angstrom. It belongs to the voltage, which the
            // record set through SetVoltage.
            EXPECT_NEAR(back.microscope.wavelength, 0.02508, 1e-4);
            EXPECT_FLOAT_EQ(back.microscope.cs3, 1.2f);
            EXPECT_FLOAT_EQ(back.microscope.cs5, 0.5f);
            EXPECT_FLOAT_EQ(back.microscope.focusSpread, 45.5f);
            EXPECT_FLOAT_EQ(back.microscope.divergence, 0.35f);
            EXPECT_FLOAT_EQ(back.microscope.objectiveApertureOuter, 1.25f);
            EXPECT_TRUE(back.subtractBackground && back.wienerFilter && back.lowFrequencyFilter);
            EXPECT_FLOAT_EQ(back.backgroundValue, 12.5f);
            EXPECT_FLOAT_EQ(back.lowFrequencyFilterValue, 0.05f);
            EXPECT_FALSE(back.highFrequencyFilter);
            EXPECT_FLOAT_EQ(back.highFrequencyFilterValue, 1.25f);
            // FilledRecord does not set preFilter and postFilter, so their values come from the
            // reader or the defaults, not from a copied member.
            EXPECT_TRUE(back.postLowFrequencyFilter && back.applyCTFDamping && back.preFilter && back.postFilter);
            EXPECT_FLOAT_EQ(back.postLowFrequencyFilterValue, 0.2f);
            EXPECT_DOUBLE_EQ(back.reconstructionArea.left, 0.05);
            EXPECT_DOUBLE_EQ(back.reconstructionArea.bottom, 0.9);
            EXPECT_DOUBLE_EQ(back.normalizationArea.right, 0.3);
            EXPECT_TRUE(back.fadeToMean);
            EXPECT_EQ(back.fadeWidth, 24);
            EXPECT_FLOAT_EQ(back.microscope.comaMagnitude, 120.0f);
            EXPECT_FLOAT_EQ(back.microscope.astigmatism2FoldAngle, 30.0f);
            EXPECT_FLOAT_EQ(back.microscope.astigmatism3FoldMagnitude, 250.0f);
        }
    }
}

TEST(ReconstructionParameterFile, OptionalEndShortFilesAndUnsafeNames)
{
    QTemporaryDir dir;
    TIERecord r = FilledRecord(false);
    r.folderPath = dir.path();
    const QString path = dir.filePath(QStringLiteral("x_Reconstruction.txt"));
    QString error;
    // A null shift list is accepted and still gives a file that reads.
    ASSERT_TRUE(WriteReconstructionParameterFile(path, r, nullptr, &error));
    QList<QByteArray> lines = ReadBytes(path).split('\n');
    lines.removeLast(); // after the last line end

    // Without its last six lines the file still reads: no fade, width 16.
    WriteBytes(path, lines.mid(0, lines.size() - 6).join('\n') + '\n');
    TIERecord back;
    ASSERT_TRUE(ReadReconstructionParameterFile(path, back, &error)) << error.toStdString();
    // The record was written with the fade on and a width of 24, so these values show that the
    // dropped lines were not read and the defaults apply.
    EXPECT_FALSE(back.fadeToMean);
    EXPECT_EQ(back.fadeWidth, 16);

    // One mandatory line less: refused.
    WriteBytes(path, lines.mid(0, lines.size() - 7).join('\n') + '\n');
    EXPECT_FALSE(ReadReconstructionParameterFile(path, back, &error));

    // A required line without its colon.
    QList<QByteArray> noColon = lines;
    // The text is kept but for the colon and the line count stays the same, so the refusal can
    // only come from the missing colon.
    noColon[2] = "Image Width 300";
    WriteBytes(path, noColon.join('\n') + '\n');
    EXPECT_FALSE(ReadReconstructionParameterFile(path, back, &error));
    EXPECT_EQ(error, QStringLiteral("Missing : at the end of descriptive text"));

    // An image named outside the series folder.
    QByteArray text = lines.join('\n') + '\n';
    // The name of the first image now climbs out of the folder, and the read has to fail instead
    // of joining it to the folder path. If the pattern did not match, the file would read normally
    // and the check below would fail.
    text.replace("\"img_005.tif\"", "\"../../etc/passwd\"");
    WriteBytes(path, text);
    EXPECT_FALSE(ReadReconstructionParameterFile(path, back, &error));

    EXPECT_FALSE(ReadReconstructionParameterFile(dir.filePath(QStringLiteral("none.txt")), back, &error));
    // Without a title argument the heading is the first part of the error text. With one, as
    // below, the heading moves there and the error begins with the path.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to open file"))) << error.toStdString();
    // Asked for, the title comes apart from the path and the reason.
    QString title;
    EXPECT_FALSE(ReadReconstructionParameterFile(dir.filePath(QStringLiteral("none.txt")), back, &error, &title));
    EXPECT_EQ(title, QStringLiteral("Unable to open file"));
    EXPECT_TRUE(error.startsWith(dir.filePath(QStringLiteral("none.txt")))) << error.toStdString();
    // This file opens but is refused for its content. The title still holds the heading from the
    // call before, so the reader has to clear it.
    EXPECT_FALSE(ReadReconstructionParameterFile(path, back, &error, &title));
    EXPECT_TRUE(title.isEmpty()) << "a file that opens has no title";
}

TEST(ReconstructionParameterFile, CountsFromTheFileStayWithinTheArrays)
{
    // A one-file series claiming more images used than it holds, a negative
    // count, and a numbered series of one image (not a one-file series).
    QTemporaryDir dir;
    TIERecord r = FilledRecord(true);
    r.folderPath = dir.path();
    const QString path = dir.filePath(QStringLiteral("c_Reconstruction.txt"));
    QString error;
    ASSERT_TRUE(WriteReconstructionParameterFile(path, r, nullptr, &error));
    QByteArray text = ReadBytes(path);
    // The four numbers are images in the file, images used, first position counted from 1, and
    // increment. The first, second and last are put out of range here.
    text.replace("increment:\t\t10  4  3  2", "increment:\t\t-7  90000  3  0");
    WriteBytes(path, text);
    TIERecord back;
    ASSERT_TRUE(ReadReconstructionParameterFile(path, back, &error)) << error.toStdString();
    // Bad numbers are brought into range instead of being refused: -7 images become 1, the 90000
    // used are cut down to that 1, and the increment 0 becomes 1. The arrays follow the corrected
    // count.
    EXPECT_EQ(back.imageCount, 1);
    EXPECT_EQ(back.imagesUsed, 1);
    EXPECT_EQ(back.increment, 1);
    EXPECT_EQ(back.imageFocus.size(), 1u);

    TIERecord single = FilledRecord(false);
    single.folderPath = dir.path();
    single.imageCount = 1;
    // First and last number are both 5, so the numbers agree with a count of one, and the arrays
    // are sized anew to match.
    single.lastNumber = single.firstNumber;
    single.AllocateImageArrays(1);
    ASSERT_TRUE(WriteReconstructionParameterFile(path, single, nullptr, &error));
    ASSERT_TRUE(ReadReconstructionParameterFile(path, back, &error)) << error.toStdString();
    // back still holds the stack read above, so the reader has to reset this flag and not merely
    // leave it alone.
    EXPECT_FALSE(back.seriesInOneFile);
    EXPECT_EQ(back.imageCount, 1);
    EXPECT_NEAR(back.sampling, 0.1234, 1e-4); // the lines after the image line read in place
}

// Positions and increments near the largest int: a series whose last image
// number (as the file counts, from 1) does not fit is refused with the line
// named; one that just fits is read and written again with its numbers, and
// the foci it gives the images it does not list do not wrap.
TEST(ReconstructionParameterFile, NumbersBeyondTheLargestIntAreRefused)
{
    QTemporaryDir dir;
    TIERecord r = FilledRecord(true);
    r.folderPath = dir.path();
    const QString path = dir.filePath(QStringLiteral("big_Reconstruction.txt"));
    QString error;
    ASSERT_TRUE(WriteReconstructionParameterFile(path, r, nullptr, &error));
    const QByteArray written = ReadBytes(path);
    // Guards the replacement in the loop: if this text were absent, every case would silently read
    // the unpatched file.
    ASSERT_TRUE(written.contains("increment:\t\t10  4  3  2"));
    // The last number is (start - 1) + (used - 1) * increment, and one more than that has to fit
    // an int. Start 2147483646 with 2 used and increment 2 ends at 2147483647, one too many. Start
    // 2147483645 ends at 2147483646, which just fits. With a single image used the increment does
    // not count.
    struct Case {
        const char* numbers;
        bool read;
        int last; // lastNumber when read
    } cases[] = {{"5  3  2147483647  2147483647", false, 0},
                 {"5  2  2147483646  2", false, 0},
                 {"5  2  2147483645  2", true, 2147483646},
                 {"5  1  2147483647  2147483647", true, 2147483646},
                 {"5  4  1  65536", true, 3 * 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        QByteArray text = written;
        text.replace("increment:\t\t10  4  3  2", QByteArray("increment:\t\t") + c.numbers);
        WriteBytes(path, text);
        TIERecord back;
        EXPECT_EQ(ReadReconstructionParameterFile(path, back, &error), c.read);
        if (!c.read) {
            EXPECT_TRUE(error.contains(QStringLiteral("Number of Images in File, Actual Images to use, starting "
                                                      "position and increment")))
                << error.toStdString();
            // A refused file has no numbers worth comparing, so the checks below apply to the
            // accepted cases only.
            continue;
        }
        EXPECT_EQ(back.lastNumber, c.last);
        // The foci of the images the file does not list step on with the
        // positions (the focus step is positive), however large the increment.
        for (int k = back.imagesUsed; k < back.imageCount; ++k)
            EXPECT_GT(back.startFocus[std::size_t(k)], back.startFocus[std::size_t(k - 1)]) << "image " << k;
        // Writing the record again has to survive the same large numbers. The text counts from 1,
        // so a last number of 2147483646 appears as (# 2147483647).
        const QString again = ReconstructionParametersText(back, nullptr);
        EXPECT_TRUE(again.contains(QStringLiteral("(# %1)").arg(qint64(c.last) + 1))) << again.toStdString();
    }
}
