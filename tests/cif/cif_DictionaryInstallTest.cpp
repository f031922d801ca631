// The dictionaries reach the user's data folder at each start, and a missing or
// damaged one gives the user's message instead of a reading.
#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace cif_install_test {

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace cif_install_test

using namespace cif_install_test;

TEST(CifDictionaryInstall, EachStartCopiesWhatIsMissingAndReplacesNothing)
{
    QStandardPaths::setTestModeEnabled(true);
    QDir(CifDictionaryFolder()).removeRecursively();
    QTemporaryDir source;
    WriteFile(source.filePath(QStringLiteral("ddl_core")), "data_core\n");
    // A first start without cif_mm.dic beside the program logs the failed copy...
    EXPECT_EQ(InstallCifDictionaries(source.path()),
              QStringList{QStringLiteral("Failed to copy the 'cif_dict' file to the App support location")});
    EXPECT_EQ(ReadFile(CifDictionaryFolder() + QStringLiteral("/ddl_core")), "data_core\n");
    // ...and a later start, with the file there, recovers; the copy already made stays.
    WriteFile(source.filePath(QStringLiteral("ddl_core")), "data_changed\n");
    WriteFile(source.filePath(QStringLiteral("cif_mm.dic")), "data_mm\n");
    EXPECT_TRUE(InstallCifDictionaries(source.path()).isEmpty());
    EXPECT_EQ(ReadFile(CifDictionaryFolder() + QStringLiteral("/cif_mm.dic")), "data_mm\n");
    EXPECT_EQ(ReadFile(CifDictionaryFolder() + QStringLiteral("/ddl_core")), "data_core\n");
    QDir(CifDictionaryFolder()).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(CifDictionaryInstall, MissingOrDamagedDictionariesGiveTheirMessages)
{
    QTemporaryDir dir;
    CifFile cif;
    QString error;
    EXPECT_FALSE(LoadCifDictionaries(dir.path(), cif, error));
    EXPECT_EQ(error, QStringLiteral("The CIF Dictionary File is not installed!"));

    // A core whose reading stops early (a value outside any item).
    WriteFile(dir.filePath(QStringLiteral("ddl_core")), "stray\n");
    EXPECT_FALSE(LoadCifDictionaries(dir.path(), cif, error));
    EXPECT_EQ(error, QStringLiteral("Missing CIF Core Dictionary file ddl_core"));

    WriteFile(dir.filePath(QStringLiteral("ddl_core")), "data_core.dic\n_dictionary.title core.dic\n");
    EXPECT_FALSE(LoadCifDictionaries(dir.path(), cif, error));
    EXPECT_EQ(error, QStringLiteral("Missing CIF Dictionary file cif_mm.dic"));

    WriteFile(dir.filePath(QStringLiteral("cif_mm.dic")), "data_mm.dic\n_dictionary.title mm.dic\n");
    ASSERT_TRUE(LoadCifDictionaries(dir.path(), cif, error)) << error.toStdString();
    ASSERT_EQ(cif.BlockCount(), 2u);
    EXPECT_EQ(std::as_const(cif).blocks[1].dictionaryTitle.Str(), "core.dic");
    // Kept for the process: a second load shares the same blocks, read-only, also
    // after a file was read against them.
    CifFile again;
    ASSERT_TRUE(LoadCifDictionaries(dir.path(), again, error));
    const CifFile& first = cif;
    const CifFile& second = again;
    EXPECT_EQ(second.blocks[1].name.Str(), "mm.dic");
    ASSERT_TRUE(second.blocks.IsShared(1));
    EXPECT_EQ(&first.blocks[0], &second.blocks[0]);
    EXPECT_EQ(&first.blocks[1], &second.blocks[1]);
    ASSERT_EQ(again.ReadText("data_x\n_cell.length_a 4\n", "x.cif", "mm.dic", 0), 1);
    ASSERT_EQ(again.BlockCount(), 3u);
    EXPECT_EQ(&first.blocks[1], &second.blocks[1]);
    EXPECT_FALSE(second.blocks.IsShared(2));
    // Changing a shared block gives the changing file its own copy; the others keep theirs.
    again.blocks[1].name = CifString("changed");
    EXPECT_FALSE(second.blocks.IsShared(1));
    EXPECT_EQ(first.blocks[1].name.Str(), "mm.dic");
    EXPECT_EQ(second.blocks[1].name.Str(), "changed");
    EXPECT_EQ(second.blocks[2].name.Str(), "x");
    CifFile third;
    ASSERT_TRUE(LoadCifDictionaries(dir.path(), third, error));
    EXPECT_EQ(std::as_const(third).blocks[1].name.Str(), "mm.dic");
}

TEST(CifDictionaryInstall, StartsAtTheSameMomentAllSucceedWithWholeFiles)
{
    // Two starts of the program at once both find the files missing and both copy:
    // neither may report a failure, and no reader may meet half a file.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir source;
    QByteArray core("data_core\n"), mm("data_mm\n");
    for (int i = 0; i < 60000; ++i)
        mm += "# padding line " + QByteArray::number(i) + "\n";
    WriteFile(source.filePath(QStringLiteral("ddl_core")), core);
    WriteFile(source.filePath(QStringLiteral("cif_mm.dic")), mm);
    for (int round = 0; round < 4; ++round) {
        QDir(CifDictionaryFolder()).removeRecursively();
        constexpr int kStarts = 8;
        std::atomic<int> ready{0};
        std::vector<QStringList> failures(kStarts);
        std::vector<std::thread> starts;
        for (int t = 0; t < kStarts; ++t)
            starts.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kStarts) {
                }
                failures[std::size_t(t)] = InstallCifDictionaries(source.path());
            });
        for (std::thread& t : starts)
            t.join();
        for (const QStringList& f : failures)
            EXPECT_TRUE(f.isEmpty()) << f.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ReadFile(CifDictionaryFolder() + QStringLiteral("/ddl_core")), core);
        EXPECT_EQ(ReadFile(CifDictionaryFolder() + QStringLiteral("/cif_mm.dic")), mm);
        // Only the two dictionaries: no partial copy left behind.
        EXPECT_EQ(QDir(CifDictionaryFolder()).entryList(QDir::Files).size(), 2);
    }
    QDir(CifDictionaryFolder()).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(CifDictionaryInstall, EachTestProcessHasUserFoldersOfItsOwn)
{
    // The suite runs in parallel: a shared data folder made one process's install
    // race another's removal. The test main gives each process its own.
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = CifDictionaryFolder();
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_TRUE(folder.startsWith(QDir::tempPath())) << folder.toStdString();
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(QDir::tempPath()));
}
