// Cache files of parsed CIF files: used only while file and dictionary are the
// ones they were made from, never trusted when damaged, never in the file's folder.
#include "cif/CifCache.h"
#include "cif/CifFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace cif_cache_test {

// Readings of one small CIF file are flattened to text and compared, so a result restored from the
// cache must match a parsed one in values, flags and links. The fixture gives every test its own
// temporary folder, with the data file in one subfolder and the cache path beside it. A test
// writes the file, reads it through a new CifFile, then changes the file, its time or the cache
// bytes and reads again. Since no CifFile outlives a reading, a result can carry over only through
// the cache folder.
const char* kText = "data_c\n_cell.length_a 5.431(2)\nloop_\n_atom_site.label\n_atom_site.x\nSi1 0.1\nO2 .\n"
                    "_note.text\n;\nline one\nline two\n;\n";

// Everything a reading leaves in a block, as one text.
std::string Dump(const CifFile& f)
{
    // Indentation and a leading word give each level its own line form, so a lost or moved entry
    // changes the text. A value becomes state:type:text:flags, the form in which later tests
    // search for single values.
    std::string out;
    for (const CifDataBlock& b : f.blocks) {
        out += b.name.Str() + "|" + b.filePath.Str() + "|" + std::to_string(b.dictionaryIndex) + "\n";
        for (const CifString& e : b.errors)
            out += "E " + e.Str() + "\n";
        for (const CifCategory& c : b.categories) {
            out += "C " + c.name.Str() + " " + std::to_string(c.index) + "\n";
            for (const CifDataItem& i : c.items) {
                out += "  I " + i.FullName().Str() + " " + i.itemName.Str() + " " +
                       std::to_string(i.definition.valueType) + "\n";
                for (const CifItemValue& v : i.values)
                    out += "    " + std::to_string(v.GetState()) + ":" + std::to_string(v.Type()) + ":" +
                           v.Text().Str() + ":" + std::to_string(v.Flags()) + "\n";
                const char* kinds[] = {"parent", "child", "dependent"};
                // k steps through kinds in parallel with the list of link arrays below, so both
                // must keep the same order, or links would be labelled as the wrong kind.
                int k = 0;
                for (const ReVarCifArray<CifCategoryIndex>* links : {&i.parents, &i.children, &i.dependents}) {
                    for (const CifCategoryIndex& l : *links)
                        out += std::string("    ") + kinds[k] + " " + l.name.Str() + " " +
                               std::to_string(l.categoryIndex) + ":" + std::to_string(l.itemIndex) + "\n";
                    ++k;
                }
                for (const CifRelatedItem& r : i.related)
                    out += "    related " + r.name.Str() + " " + r.functionCode.Str() + " " +
                           std::to_string(r.categoryIndex) + ":" + std::to_string(r.itemIndex) + "\n";
            }
        }
    }
    return out;
}

class CifCacheTest : public ::testing::Test {
protected:
    // The data folder has to exist before Write, because opening a QFile creates no folders. The
    // cache folder is deliberately not made here: a test can put a plain file at that path, and
    // otherwise the first cached reading has to create it.
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fFile = fDir.filePath(QStringLiteral("data/x.cif")).toStdString();
        QDir(fDir.path()).mkpath(QStringLiteral("data"));
        fCache = fDir.filePath(QStringLiteral("cache")).toStdString();
        Write(kText);
    }
    // WriteOnly replaces the previous content, and the file is closed when f goes out of scope, so
    // a reading that follows sees all the text. The text ends at its first zero byte.
    void Write(const char* text)
    {
        QFile f(QString::fromStdString(fFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Without useCache the folder is left at its default, which gives the reference result for the
    // cached readings. The third argument is 0 here; the test of item links needs 1 and so has its
    // own reader.
    std::string Read(bool useCache = true)
    {
        CifFile f;
        if (useCache)
            f.cacheFolder = fCache;
        EXPECT_EQ(f.ReadFile(fFile.c_str(), nullptr, 0), 1);
        return Dump(f);
    }
    std::string CacheFile() const { return CifCache(fCache).PathFor(CifCache::Key(fFile.c_str(), nullptr)); }
    QTemporaryDir fDir;
    std::string fFile, fCache;
};

} // namespace cif_cache_test

using namespace cif_cache_test;
namespace fs = std::filesystem;

TEST_F(CifCacheTest, SecondReadingComesFromTheCacheUntilTheFileChanges)
{
    const std::string parsed = Read(false);
    EXPECT_EQ(Read(), parsed);
    ASSERT_TRUE(fs::exists(CacheFile()));
    // Nothing beside the user's file.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(fFile).parent_path()), fs::directory_iterator()), 1);
    // Same size and time, other text: the cache answers (the file is not read).
    const auto time = fs::last_write_time(fFile);
    std::string other = kText;
    // Ge1 has the three bytes of Si1, so the size stays. Getting Si1 back afterwards can then only
    // mean that the cache answered.
    other.replace(other.find("Si1"), 3, "Ge1");
    Write(other.c_str());
    // Writing gave the file a new modification time. Without putting the saved one back, the
    // reading below would be a miss.
    fs::last_write_time(fFile, time);
    EXPECT_EQ(Read(), parsed);
    // A newer file is parsed again.
    fs::last_write_time(fFile, time + std::chrono::seconds(5));
    const std::string again = Read();
    EXPECT_NE(again.find("Ge1"), std::string::npos);
    EXPECT_EQ(again, Read(false));
}

TEST_F(CifCacheTest, DamagedCacheFilesAreMissesNeverTrusted)
{
    const std::string parsed = Read(false);
    Read();
    const std::string cache = CacheFile();
    std::string good;
    {
        QFile f(QString::fromStdString(cache));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll().toStdString();
    }
    // The length comes from the string, not from a terminator, so the case made of zero bytes is
    // written whole. Truncating makes each case independent of what the previous reading left in
    // the cache file.
    const auto damage = [&](const std::string& text) {
        QFile f(QString::fromStdString(cache));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
    };
    std::string wrongMagic = good;
    wrongMagic[0] = 'X';
    std::string hugeCount = good;
    // If the pattern were not in the file, find would return npos and replace would throw, so a
    // changed cache format shows up here instead of leaving the case undamaged.
    hugeCount.replace(hugeCount.find("\n1\n"), 3, "\n99999999\n");
    std::string longText = good;
    // The block name c is stored behind its length, 1. The new length, 4000000000, is above the
    // signed 32-bit maximum of 2147483647 but still fits in an unsigned 32-bit number.
    longText.replace(longText.find("\n1 c\n"), 5, "\n4000000000 c\n");
    const std::vector<std::string> damaged = {
        "", wrongMagic, good.substr(0, good.size() / 2), good.substr(0, good.size() - 4), hugeCount, longText,
        good + "trailing", std::string(good.size(), '\0'),
    };
    // A miss must be invisible to the caller: the reading still returns 1, and its dump equals the
    // one parsed without a cache.
    for (const std::string& d : damaged) {
        damage(d);
        CifFile f;
        f.cacheFolder = fCache;
        EXPECT_EQ(f.ReadFile(fFile.c_str(), nullptr, 0), 1);
        EXPECT_EQ(Dump(f), parsed) << "damage of " << d.size() << " bytes";
    }
}

TEST_F(CifCacheTest, UnwritableCacheIsNoError)
{
    const std::string parsed = Read(false);
    // The cache folder is a file: nothing can be written there, which standard
    // error says.
    {
        QFile f(QString::fromStdString(fCache));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read(), parsed);
    EXPECT_EQ(Read(), parsed);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Creating directory " + fCache + " failed\n"), std::string::npos) << said;
    // A folder where the cache file cannot be put in place: a folder of that name.
    fs::remove(fCache);
    // A folder with content now has the cache file's own name, so the cache folder itself is
    // usable and only the last step, putting the file in place, fails.
    fs::create_directories(CacheFile() + "/x");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read(), parsed);
    const std::string file = testing::internal::GetCapturedStderr();
    EXPECT_NE(file.find("Writing permanent file " + CacheFile() + " failed\n"), std::string::npos) << file;
    // The single entry is the blocking folder itself: the failed write must leave no temporary
    // file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(fCache), fs::directory_iterator()), 1);
}

TEST_F(CifCacheTest, AReadingThatStoppedIsNotCached)
{
    Write("data_s\n_a.b 1\nstray_value\n");
    // The second round matters: had the first one stored its partial blocks, this one could be
    // answered from the cache and return something other than 0.
    for (int i = 0; i < 2; ++i) {
        CifFile f;
        f.cacheFolder = fCache;
        EXPECT_EQ(f.ReadFile(fFile.c_str(), nullptr, 0), 0) << "reading " << i;
    }
    EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

// A data file past the size limit is read, never cached; one just below it is cached.
TEST_F(CifCacheTest, LargeDataFilesAreNotCached)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large);
        fs::remove_all(fCache);
        std::string text = "data_big\nloop_\n_atom_site.label\n_atom_site.x\n";
        // The -100 is converted to an unsigned value and wraps, and the sum wraps back, giving
        // exactly 100 bytes below the limit.
        const std::size_t size = CifFile::kLargestCachedDataFile + (large ? 100 : -100);
        // Rows padded with comments: the size without millions of values.
        const std::string padding(160, '#');
        // A row has 168 bytes plus the digits of i, at most 178. Stopping 200 short therefore
        // leaves room for the filler, and the subtraction below cannot go under zero.
        for (int i = 0; text.size() < size - 200; ++i)
            text += "Si" + std::to_string(i) + " 0.1 " + padding + "\n";
        text.append(size - text.size() - 1, ' ');
        text += '\n';
        ASSERT_EQ(text.size(), size);
        Write(text.c_str());
        fs::last_write_time(fFile, fs::last_write_time(fFile) + std::chrono::seconds(large ? 20 : 10));
        const std::string parsed = Read();
        // The colons on both sides match the whole value text in the dump, so Si10001 would not
        // do.
        EXPECT_NE(parsed.find(":Si1000:"), std::string::npos);
        EXPECT_EQ(fs::exists(CacheFile()), !large);
        EXPECT_EQ(Read(), parsed);
    }
}

// A dictionary from the cache keeps the links between its items that the
// validation of the next file follows.
TEST_F(CifCacheTest, ItemLinksComeBackFromTheCache)
{
    Write("data_d\n"
          "loop_\n_item.name\n_item.category_id\n"
          "'_item.name' item\n'_item.category_id' item\n'_item_linked.child_name' item_linked\n"
          "'_item_linked.parent_name' item_linked\n'_item_dependent.name' item_dependent\n"
          "'_item_dependent.dependent_name' item_dependent\n'_item_related.name' item_related\n"
          "'_item_related.related_name' item_related\n'_item_related.function_code' item_related\n"
          "loop_\n_item_linked.child_name\n_item_linked.parent_name\n"
          "'_item_linked.child_name' '_item.name'\n'_item_dependent.name' '_item.name'\n"
          "loop_\n_item_dependent.name\n_item_dependent.dependent_name\n'_item.name' '_item.category_id'\n"
          "'_no.such' '_item.category_id'\n"
          "loop_\n_item_related.name\n_item_related.related_name\n_item_related.function_code\n"
          "'_item.name' '_item.category_id' alternate\n");
    auto read = [this](bool useCache) {
        CifFile f;
        if (useCache)
            f.cacheFolder = fCache;
        EXPECT_EQ(f.ReadFile(fFile.c_str(), nullptr, 1), 1);
        return Dump(f);
    };
    const std::string parsed = read(false);
    for (const char* link : {"    parent _item.name", "    child _item_linked.child_name", "    dependent _item.category_id",
                             "    related _item.category_id alternate"})
        EXPECT_NE(parsed.find(link), std::string::npos) << link << "\n" << parsed;
    // A value its parent lacks keeps that failed link (flag bit 3 clear) through the cache.
    EXPECT_NE(parsed.find("    10007:1:_no.such:7\n"), std::string::npos) << parsed;
    // This reading fills the cache and the one after the existence check is answered from it; both
    // must show the links of the uncached reading.
    EXPECT_EQ(read(true), parsed);
    ASSERT_TRUE(fs::exists(CifCache(fCache).PathFor(CifCache::Key(fFile.c_str(), nullptr))));
    EXPECT_EQ(read(true), parsed);
}
