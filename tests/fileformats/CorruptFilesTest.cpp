// Damaged copies of every real file (cut short, bytes changed) are read
// without a crash, a hang or an unchecked allocation; failures say why.
#include "fileformats/hdf/HDFFileModel.h"
#include "fileformats/open/ReadImageFileData.h"
#include "support/TestSupport.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Collects the test data whose suffix has a reader, leaving out HDF files because the model test
// below damages those itself. Directory iteration promises no order, so the list is sorted: one
// random sequence runs across the files, and their order decides which bytes each of them has
// changed.
QStringList RealFiles()
{
    QStringList files;
    QDirIterator it(testsupport::RealDataPath(""), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (ReaderForSuffix(f) != ImageFileReader::None && ReaderForSuffix(f) != ImageFileReader::HDF)
            files << f;
    }
    files.sort();
    return files;
}

// Writes the bytes under the real file's name, so that the suffix still picks the same reader, and
// then checks whichever outcome the reader gives. Success and refusal both pass. An ASSERT here
// leaves just this function, and the caller goes on with its next damaged copy.
void ReadDamaged(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    TImageFileData d;
    QString error;
    if (ReadImageFileData(path, d, error)) {
        // What a damaged file yields is consistent with its sizes.
        ASSERT_GE(std::int64_t(d.pixels.size()), d.FrameBytes() * d.depth * (d.complexLayout ? 0 : 1));
    } else {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(d.pixels.empty());
    }
}

} // namespace

TEST(CorruptFiles, TruncatedAndFlippedCopiesOfRealFiles)
{
    const QStringList files = RealFiles();
    ASSERT_GE(files.size(), 15);
    QTemporaryDir dir;
    // The fixed seed makes the damage repeatable from run to run.
    std::mt19937 rng(20261213);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString copy = dir.filePath(QFileInfo(file).fileName());
        // The cut 0.0 gives an empty file, and 0.999 of 10000 bytes keeps 9990.
        for (double cut : {0.0, 0.01, 0.1, 0.5, 0.999})
            ReadDamaged(copy, bytes.left(int(bytes.size() * cut)));
        // Structures sit mostly in the first and last few kilobytes: aim there.
        const int rounds = bytes.size() > 300000 ? 3 : 12;
        // Even rounds damage the head and odd rounds the tail: with 10000 bytes that is offsets 0
        // to 4095 or 5904 to 9999.
        for (int round = 0; round < rounds; ++round) {
            // Starting from the intact bytes keeps damage from adding up over the rounds.
            QByteArray b = bytes;
            const int span = std::min<int>(int(b.size()), 4096);
            for (int k = 0; k < 8; ++k) {
                const int at = (round % 2) ? int(b.size()) - 1 - int(rng() % span) : int(rng() % span);
                b[at] = char(rng());
            }
            ReadDamaged(copy, b);
        }
    }
}

TEST(CorruptFiles, DamagedEMDFilesDoNotCrashTheModel)
{
    QTemporaryDir dir;
    std::mt19937 rng(7);
    for (const char* name : {"emd/example_image.emd", "emd/fei_example_tem_stack.emd"}) {
        QFile in(testsupport::RealDataPath(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        for (int round = 0; round < 6; ++round) {
            // Round 0 is the cut to half length; the loop condition skips byte changes there,
            // while rounds 1 to 5 change up to 16 bytes at full length.
            QByteArray b = round == 0 ? bytes.left(bytes.size() / 2) : bytes;
            for (int k = 0; round > 0 && k < 16; ++k)
                b[int(rng() % b.size())] = char(rng());
            const QString copy = dir.filePath("d.emd");
            QFile out(copy);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(b);
            // Closing flushes the buffered bytes before the model opens the copy.
            out.close();
            HDFFileRecord rec;
            QString error;
            if (OpenHDFFileRecord(copy, rec, error))
                EXPECT_EQ(rec.path, copy);
            else
                EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(CorruptFiles, SuffixDispatch)
{
    EXPECT_EQ(ReaderForSuffix("a.DAT"), ImageFileReader::Raw);
    EXPECT_EQ(ReaderForSuffix("a.Data"), ImageFileReader::Raw);
    EXPECT_EQ(ReaderForSuffix("a.TIFF"), ImageFileReader::TIFF);
    EXPECT_EQ(ReaderForSuffix("a.mrcs"), ImageFileReader::MRC);
    EXPECT_EQ(ReaderForSuffix("a.hdf5"), ImageFileReader::HDF);
    EXPECT_EQ(ReaderForSuffix("a.binebn"), ImageFileReader::Raw);
    EXPECT_EQ(ReaderForSuffix("a.png"), ImageFileReader::None);
    TImageFileData d;
    QString error;
    // The expected message speaks of the extension, not of a file that cannot be opened, although
    // this test creates no a.png.
    EXPECT_FALSE(ReadImageFileData("a.png", d, error));
    EXPECT_EQ(error, "Cannot read the image. Invalid Image file extension");
}
