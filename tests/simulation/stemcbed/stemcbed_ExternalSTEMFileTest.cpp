// The external simulator's ".xyz" file: a gold cell extended to 40.8 A,
// every atom line ending in the thermal value, the end mark, and a
// write-protected file kept as it was.
#include <gtest/gtest.h>

#include <numbers>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "simulation/stemcbed/ExternalSTEMFile.h"

namespace external_stem_file_test {

TPotentialModel GoldCell()
{
    TPotentialModel m;
    m.a = m.b = m.c = 4.08;
    m.alpha = m.beta = m.gamma = std::numbers::pi / 2;
    const double f[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    for (const auto& p : f)
        m.atoms.push_back(TPotentialAtom{1, 79, p[0], p[1], p[2], 0.5, 1.0});
    return m;
}

} // namespace external_stem_file_test

using namespace external_stem_file_test;

TEST(ExternalSTEMFile, GoldExtendedToTheThickness)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gold.xyz"));
    QString error;
    EXPECT_EQ(ExternalFileCellRepeats(40.8, 4.08), 10);
    EXPECT_EQ(ExternalFileCellRepeats(1.0, 4.08), 1) << "below half a cell: still the one cell";
    ASSERT_TRUE(WriteExternalSTEMFile(GoldCell(), 1, 1, 10, path, error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2 + 40 + 1 + 1);  // the last split after the final line end is empty
    EXPECT_EQ(lines[0], path.toUtf8());
    EXPECT_EQ(lines[1], QByteArray("\t4.080000\t4.080000\t40.800000"));
    EXPECT_EQ(lines[42], QByteArray("-1"));
    int perRepeat[10] = {};
    for (int i = 2; i < 42; ++i) {
        EXPECT_TRUE(lines[i].startsWith("\t79\t"));
        EXPECT_TRUE(lines[i].endsWith("\t1.000000\t0.075000"));
        const double z = lines[i].split('\t')[4].toDouble();
        const int k = int(z / 4.08 + 1e-9);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 10);
        ++perRepeat[k];
    }
    for (int n : perRepeat)
        EXPECT_EQ(n, 4);
}

TEST(ExternalSTEMFile, WriteProtectedFileIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.xyz"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\n");
    }
    QFile::setPermissions(path, QFile::ReadOwner);
    if (QFileInfo(path).isWritable())
        GTEST_SKIP() << "the user may write any file (root)";
    QString error;
    EXPECT_FALSE(WriteExternalSTEMFile(GoldCell(), 2, 2, 0, path, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("You do not have the permission to modify existing file "))) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old\n"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}
