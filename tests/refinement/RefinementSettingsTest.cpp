// The refinement settings file: a written file reads back into every field,
// names with blanks survive, flags are hexadecimal, the later of the two
// bond-energy limits wins, and counts a file cannot hold are refused.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"
#include "tests/refinement/StructureRefinementFixtures.h"

using RefinementSettings = structure_refinement_fixtures::FreshRefinementTest;
using StructureRefinementOptions = structure_refinement_fixtures::FreshRefinementTest;

namespace {

// Builds one engine with both lists and scalars filled, shared by the round-trip and truncation
// tests. Several values differ from the defaults on purpose, such as 7 cycles against 4, so a
// field the reader skips shows up as a mismatch.
StructureRefinement SettingsTestEngine()
{
    StructureRefinement e;
    e.mStructureFileName = QStringLiteral("Gold columns 2.at");
    e.mUseTershoffPotential = true;
    e.mSmoothImage = true;
    e.electronCount = 2.5e6;
    e.mLocalAreaSide = 4.5;
    // The count is stored apart from the entries, so it must match the number of bonds filled in
    // below.
    e.mChemicalBondData.numberOfBonds = 2;
    // The last two members are use3Ddistance and isActive. The two bonds carry them in opposite
    // order, so a writer or reader that swapped them would fail the checks on both bonds.
    e.mChemicalBondData.bonds[0] = {79, 79, 2.88f, 0.5f, false, true};
    e.mChemicalBondData.bonds[1] = {6, 8, 1.2f, 0.25f, true, false};
    e.mCalculateBondStrengths = true;
    e.mActiveElementNumber = {79, 6, 8};
    e.mNumActiveElements = 3;
    e.mAnnealing.imageComparisonType = 4;
    e.mAnnealing.fittingMethod = 0;
    e.mAnnealing.complexFittingMethod = 0;
    e.mAnnealing.groupCloseAtoms = true;
    e.mAnnealing.groupAtomsWithin = 0.3f;
    e.mAnnealing.maxAmplitude = 0.25f;
    // The order within the braces starts with top and ends with right, as the round-trip checks on
    // both rectangles rely on.
    e.mAnnealing.activeRect = {0.1, 0.2, 0.7, 0.9};
    e.mComparisonRect = {0.05, 0.0, 1.0, 0.5};
    TRefinementGroup g;
    g.numInGroup = 2;
    g.atomIndex = {3, 17};
    // These values tell hexadecimal from decimal: 0x13 is 19, so text "13" read as decimal would
    // give the wrong flag, and 0x0a is written with a letter.
    g.refinementFlag = {0x13, 0x0a};
    e.mRefinementList.groups = {g};
    e.mRefinementList.numGroups = 1;
    TBondStrength s;
    s.firstAtomNdx = 22;
    s.secondAtomNdx = 8;
    s.maxBondLength = 2.4f;
    s.valenceSum = 4.0f;
    s.valenceTolerance = 0.1f;
    s.bondValenceR0 = 1.815f;
    s.bondValenceBParameter = 0.37f;
    s.minBondLength = 1.5f;
    e.mBondStrengthList = {s};
    e.mIncludeBondDistances = true;
    e.mImageComparisonWeight = 0.5;
    // This field is written under the label maxBondEnergyChange, not under its own name.
    e.mMaxAllowedChangeInTershoffPotential = 2.25;
    e.mCutoffImageMatchingEnergy = 0.01;
    e.mNumMaximumCycles = 7;
    e.mBondingPotentialType = 2;
    e.mTimeBetweenFrames = 3;
    e.numBondsToMaintain = 2;
    e.maxBondDistance = 3.25;
    e.useRefineTagGroups = true;
    return e;
}

// Goes through the file on disk rather than through the text alone. Loading does not return an
// engine: it leaves the result in the global gRefinementSettings, which the checks then compare
// with the engine that was saved.
TEST_F(RefinementSettings, WrittenFileReadsBackEveryField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run settings_ref.txt"));
    const StructureRefinement e = SettingsTestEngine();
    QString error;
    ASSERT_TRUE(SaveRefinementSettings(e, path, error)) << error.toStdString();
    ASSERT_TRUE(LoadRefinementSettings(path, error)) << error.toStdString();
    // The next line dereferences the pointer, so the test has to stop here if it is null.
    ASSERT_TRUE(gRefinementSettings);
    const StructureRefinement& r = *gRefinementSettings;
    EXPECT_EQ(r.mStructureFileName, e.mStructureFileName);  // blanks and all
    EXPECT_TRUE(r.mUseTershoffPotential);
    EXPECT_TRUE(r.mSmoothImage);
    EXPECT_FALSE(r.mSparseImage);
    EXPECT_DOUBLE_EQ(r.electronCount, 2.5e6);
    EXPECT_DOUBLE_EQ(r.mLocalAreaSide, 4.5);
    // A wrong count ends the test before the entries are looked at; the same holds for the group
    // and bond-strength counts below.
    ASSERT_EQ(r.mChemicalBondData.numberOfBonds, 2);
    EXPECT_EQ(r.mChemicalBondData.bonds[1].typeAtom2, 8);
    EXPECT_FLOAT_EQ(r.mChemicalBondData.bonds[0].optimumDistance, 2.88f);
    EXPECT_FALSE(r.mChemicalBondData.bonds[0].use3Ddistance);
    EXPECT_FALSE(r.mChemicalBondData.bonds[1].isActive);
    EXPECT_EQ(r.mActiveElementNumber, (std::vector<int>{79, 6, 8}));
    EXPECT_EQ(r.mAnnealing.imageComparisonType, 4);
    EXPECT_EQ(r.mAnnealing.fittingMethod, 0);
    EXPECT_TRUE(r.mAnnealing.groupCloseAtoms);
    EXPECT_FLOAT_EQ(r.mAnnealing.maxAmplitude, 0.25f);
    // The comparison is in double precision, so passing the value through a float on the way would
    // fail: 0.9f is about 0.89999998.
    EXPECT_DOUBLE_EQ(r.mAnnealing.activeRect.right, 0.9);
    EXPECT_DOUBLE_EQ(r.mComparisonRect.top, 0.05);
    EXPECT_DOUBLE_EQ(r.mComparisonRect.right, 0.5);
    ASSERT_EQ(r.mRefinementList.numGroups, 1);
    EXPECT_EQ(r.mRefinementList.groups[0].atomIndex, (std::vector<int>{3, 17}));
    EXPECT_EQ(r.mRefinementList.groups[0].refinementFlag, (std::vector<std::uint8_t>{0x13, 0x0a}));
    ASSERT_EQ(r.mBondStrengthList.size(), 1u);
    EXPECT_EQ(r.mBondStrengthList[0].firstAtomNdx, 22);
    EXPECT_FLOAT_EQ(r.mBondStrengthList[0].maxBondLength, 2.4f);
    EXPECT_FLOAT_EQ(r.mBondStrengthList[0].valenceTolerance, 0.1f);  // from the trailer
    EXPECT_FLOAT_EQ(r.mBondStrengthList[0].minBondLength, 1.5f);
    EXPECT_TRUE(r.mIncludeBondDistances);
    EXPECT_DOUBLE_EQ(r.mImageComparisonWeight, 0.5);
    EXPECT_DOUBLE_EQ(r.mMaxAllowedChangeInTershoffPotential, 2.25);
    EXPECT_DOUBLE_EQ(r.mCutoffImageMatchingEnergy, 0.01);
    EXPECT_EQ(r.mNumMaximumCycles, 7);
    EXPECT_EQ(r.mBondingPotentialType, 2);
    EXPECT_EQ(r.mTimeBetweenFrames, 3u);
    EXPECT_EQ(r.numBondsToMaintain, 2);
    EXPECT_DOUBLE_EQ(r.maxBondDistance, 3.25);
    EXPECT_TRUE(r.useRefineTagGroups);
    // The written text itself: hexadecimal flags in two places, the 51-row order.
    const QByteArray text = FormatRefinementSettings(e);
    // The flag is padded with a blank to two places, so 0x13 appears as "13" and 0x0a as " a"
    // after the usual separating blank.
    EXPECT_TRUE(text.contains("\t\t atomIndex: 3\t refinementFlag: 13\n"));
    EXPECT_TRUE(text.contains("\t\t atomIndex: 17\t refinementFlag:  a\n"));
    // The middle label takes part in both comparisons, so together they fix the order of all three
    // rows.
    EXPECT_LT(text.indexOf("mTimeBetweenFrames: "), text.indexOf("maxBondEnergyChange: "));
    EXPECT_LT(text.indexOf("maxBondEnergyChange: "), text.indexOf("useRefineTagGroups: "));
}

TEST_F(RefinementSettings, LaterBondEnergyLimitWinsAndEmptyListsWriteZero)
{
    StructureRefinement e;
    e.mStructureFileName = QStringLiteral("a.at");
    QByteArray text = FormatRefinementSettings(e);
    // Both labels are matched in a single string, which shows that no bond row is written between
    // them when the count is zero.
    EXPECT_TRUE(text.contains("mChemicalBondData.numberOfBonds: 0\nmActiveBondStrengths: "));
    EXPECT_TRUE(text.contains("mRefinementList.numGroups: 0\nmBondStrengthList.count: 0\n"));
    // Only this row is edited; the other limit keeps its written value. The replacement also needs
    // the default to be written as 1.5, since without a match the text stays as it was and the 4.5
    // expected below is not found.
    text.replace("maxBondEnergyChange: 1.5", "maxBondEnergyChange: 4.5");
    StructureRefinement r;
    QString error;
    ASSERT_TRUE(ParseRefinementSettings(text, r, error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(r.mMaxAllowedChangeInTershoffPotential, 4.5);
}

// The structure name is 8-bit Latin-1 text: an accented name is one byte per
// letter in the file and comes back whole.
TEST_F(RefinementSettings, StructureNameIsLatin1)
{
    StructureRefinement e;
    e.mStructureFileName = QStringLiteral("/data/Ni\u00e9vre/Sr\u00d8.at");
    const QByteArray text = FormatRefinementSettings(e);
    // The letter é is the single byte E9 here, where UTF-8 would take the two bytes C3 A9. A
    // hexadecimal escape runs on as long as hexadecimal digits follow, so it matters that "v" and
    // "." come next. Using startsWith also pins the name to the first line of the file.
    EXPECT_TRUE(text.startsWith(QByteArray("mStructureFileName: /data/Ni\xe9vre/Sr\xd8.at\n")));
    StructureRefinement r;
    QString error;
    ASSERT_TRUE(ParseRefinementSettings(text, r, error)) << error.toStdString();
    EXPECT_EQ(r.mStructureFileName, e.mStructureFileName);
}

// Each row changes one count in an otherwise valid text, so a refusal can only come from that
// count.
TEST_F(RefinementSettings, CountsBeyondTheRecordAreRefused)
{
    StructureRefinement e;
    e.mStructureFileName = QStringLiteral("a.at");
    const QByteArray good = FormatRefinementSettings(e);
    struct Row {
        const char* from;
        const char* to;
    };
    // The values cover just a little too many (21 bonds), a negative count, and huge ones that
    // still fit a 32-bit integer, so they reach the range check as ordinary numbers.
    const Row rows[] = {
        {"mChemicalBondData.numberOfBonds: 0", "mChemicalBondData.numberOfBonds: 21"},
        {"mChemicalBondData.numberOfBonds: 0", "mChemicalBondData.numberOfBonds: -1"},
        {"mNumActiveElements: 0", "mNumActiveElements: 2000000000"},
        {"mRefinementList.numGroups: 0", "mRefinementList.numGroups: 99999999"},
        {"mBondStrengthList.count: 0", "mBondStrengthList.count: 123456789"},
    };
    for (const Row& row : rows) {
        QByteArray text = good;
        text.replace(row.from, row.to);
        StructureRefinement r;
        QString error;
        EXPECT_FALSE(ParseRefinementSettings(text, r, error)) << row.to;
        // Checking the message as well as the result shows that the count was the reason; the
        // negative count is reported with the same words.
        EXPECT_TRUE(error.startsWith(QStringLiteral("The settings file holds too many"))) << row.to;
    }
    // A truncated file keeps the defaults of what it lacks.
    StructureRefinement r;
    QString error;
    // Text that ends early is not an error, unlike a count out of range, so parsing still returns
    // true.
    EXPECT_TRUE(ParseRefinementSettings(good.left(good.indexOf("imageComparisonType")), r, error));
    EXPECT_EQ(r.mNumMaximumCycles, 4);
}

// A file that ends where its bond-valence entry begins: the entry keeps the
// blank values (unset, inactive, atoms 1, B parameter 1.815).
TEST_F(RefinementSettings, TruncatedBondValenceEntryStartsBlank)
{
    StructureRefinement e = SettingsTestEngine();
    const QByteArray full = FormatRefinementSettings(e);
    // The cut falls before the first row of the entry, so the count of 1 stays in the file while
    // every value of the entry is lost.
    const qsizetype cut = full.indexOf("\t set: ");
    // A label that is not found gives -1, which would make the cut meaningless.
    ASSERT_GT(cut, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut_ref.txt"));
    {
        // The block ends the life of the file object, which flushes and closes it before the
        // loader opens the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(full.left(cut));
    }
    QString error;
    ASSERT_TRUE(LoadRefinementSettings(path, error)) << error.toStdString();
    ASSERT_TRUE(gRefinementSettings);
    // The entry exists because its count was read, even though none of its rows follow.
    ASSERT_EQ(gRefinementSettings->mBondStrengthList.size(), 1u);
    const TBondStrength& s = gRefinementSettings->mBondStrengthList[0];
    EXPECT_FALSE(s.set);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.firstAtomNdx, 1);
    EXPECT_EQ(s.secondAtomNdx, 1);
    EXPECT_FLOAT_EQ(s.maxBondLength, 3.0f);
    EXPECT_FLOAT_EQ(s.valenceSum, 4.0f);
    // The saved engine had 0.37 in this field and 1.815 in bondValenceR0, so the value here comes
    // from the blank entry and not from the file.
    EXPECT_FLOAT_EQ(s.bondValenceBParameter, 1.815f);
    EXPECT_FLOAT_EQ(s.weight, 1.0f);
    EXPECT_EQ(gRefinementSettings->mNumMaximumCycles, 4);  // past the cut: default
    // The global outlives the test, so it is cleared to keep these settings from reaching another
    // one.
    gRefinementSettings.reset();
}

// A failed load still leaves an engine in the global, so callers cannot take a non-null pointer as
// a sign of success.
TEST_F(RefinementSettings, MissingFileLeavesEmptyRetainedSettings)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(LoadRefinementSettings(dir.filePath(QStringLiteral("none.txt")), error));
    EXPECT_EQ(error, QStringLiteral("Settings file does not exist"));
    ASSERT_TRUE(gRefinementSettings);
    StructureRefinement e;
    // With an empty name on both sides a plain comparison would match, so the refusal has to come
    // from the empty name itself.
    e.mStructureFileName = QString();
    EXPECT_FALSE(e.CopyRetainedSettings());  // an empty retained engine is never taken over
}

TEST_F(RefinementSettings, RetainedSettingsFollowTheExactFileName)
{
    gRefinementSettings = std::make_unique<StructureRefinement>();
    gRefinementSettings->mStructureFileName = QStringLiteral("GaAs.at");
    gRefinementSettings->mNumMaximumCycles = 9;
    gRefinementSettings->mActiveElementNumber = {31, 33, 1, 2, 3};
    gRefinementSettings->mNumActiveElements = 5;
    StructureRefinement other;
    // Differs from the retained name only in case, which is enough to refuse the copy and leave
    // the cycles at their default of 4.
    other.mStructureFileName = QStringLiteral("gaas.at");
    EXPECT_FALSE(other.CopyRetainedSettings());
    EXPECT_EQ(other.mNumMaximumCycles, 4);
    StructureRefinement same;
    same.mStructureFileName = QStringLiteral("GaAs.at");
    // Starts shorter than the retained list of five, so the copy has to resize the list as well as
    // set the count.
    same.mActiveElementNumber = {31};
    same.mNumActiveElements = 1;
    EXPECT_TRUE(same.CopyRetainedSettings());
    EXPECT_EQ(same.mNumMaximumCycles, 9);
    EXPECT_EQ(same.mNumActiveElements, 5);  // the list grows to the retained count
    EXPECT_EQ(same.mActiveElementNumber.size(), 5u);
    gRefinementSettings.reset();
}

TEST_F(StructureRefinementOptions, ScriptTextsSelectSettings)
{
    StructureRefinement e;
    struct Row {
        const char* text;
        int object;
    };
    // "ic" and "i" select different objects, so the first letter alone does not decide. "P" shows
    // that capitals are accepted, and the unknown "zz" ends at 1.
    for (const Row& r : {Row{"ic", 4}, Row{"a", 2}, Row{"P", 3}, Row{"i", 1}, Row{"zz", 1}}) {
        e.SetComparisonObject(QString::fromLatin1(r.text));
        EXPECT_EQ(e.mAnnealing.imageComparisonType, r.object) << r.text;
    }
    e.SetComparisonMethod(QStringLiteral("X"));
    EXPECT_EQ(e.mAnnealing.fittingMethod, 0);
    e.SetComparisonMethod(QStringLiteral("xc"));
    EXPECT_EQ(e.mAnnealing.fittingMethod, 1);
    e.SetComplexFittingMethod(QStringLiteral("r"));
    EXPECT_EQ(e.mAnnealing.complexFittingMethod, 0);
    // The character at position i, counted from the left, sets bit i: "110" gives 1 + 2 = 3 and
    // "0001" gives 8. Five positions count, so six ones give 31, and the empty text clears the
    // flags left by the row before. std::pair turns each literal into a pointer, so rows of
    // different text lengths share one type.
    for (const auto& [text, flags] : {std::pair{"110", 3}, std::pair{"0001", 8}, std::pair{"", 0},
                                      std::pair{"1", 1}, std::pair{"111111", 31}}) {
        e.SetRefinementParameters(QString::fromLatin1(text));
        EXPECT_EQ(int(e.mRefinementFlags), flags) << text;
    }
    // The first and third arguments form the vertical pair: 1.5 and -0.2 are clamped to 1 and 0,
    // then swapped so that top is the smaller. The second and fourth, 0.8 and 0.2, are only
    // swapped.
    e.SetImageArea(1.5f, 0.8f, -0.2f, 0.2f);  // clamped and ordered
    EXPECT_DOUBLE_EQ(e.mComparisonRect.top, 0.0);
    EXPECT_DOUBLE_EQ(e.mComparisonRect.bottom, 1.0);
    // The arguments are floats, and 0.2f and 0.8f differ from the double values by up to about
    // 1e-8, so these two need a tolerance, while 0 and 1 are exact.
    EXPECT_NEAR(e.mComparisonRect.left, 0.2, 1e-7);
    EXPECT_NEAR(e.mComparisonRect.right, 0.8, 1e-7);
}

} // namespace
