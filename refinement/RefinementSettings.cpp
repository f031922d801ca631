/*
 * Turns the settings of a structure refinement into labelled text and reads such text back.
 * FormatRefinementSettings and ParseRefinementSettings are mirror images: the reader goes by
 * position and not by label, so a row added, removed or moved in one must change in the other too.
 * TReader walks the text once from front to back and converts each word to the type of the field
 * that receives it. The load and save functions put files around this pair, and loading replaces
 * the shared gRefinementSettings.
 */
#include "refinement/RefinementSettings.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <limits>

#include "refinement/StructureRefinement.h"

namespace refinement_settings {

// Floating-point values as a text stream writes them: six significant digits, shortest form.
QByteArray Num(double v)
{
    // Digits after the sixth are lost on saving, so a reloaded value can differ slightly from the
    // one in memory: 1234.5678 is written as 1234.57.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

QByteArray Num(int v)
{
    return QByteArray::number(v);
}

QByteArray Bool(bool v)
{
    return v ? "1" : "0";
}

QByteArray Rect(const TDoubleRect& r)
{
    // One label stands before all four numbers, so the parser takes top with Read and the other
    // three with ReadBare, in this same order.
    return Num(r.top) + '\t' + Num(r.left) + '\t' + Num(r.bottom) + '\t' + Num(r.right);
}

// Reads the values of a settings text: a label word before each value; row 1's value
// is the rest of its line.
class TReader {
public:
    explicit TReader(const QByteArray& text) : fText(text) {}

    QByteArray RestOfLine()
    {
        SkipWord();
        // Only blanks and tabs are skipped here. Skipping line ends as well would make an empty
        // name swallow the following row and shift every value after it.
        while (fPos < fText.size() && (fText[fPos] == ' ' || fText[fPos] == '\t'))
            ++fPos;
        const qsizetype start = fPos;
        while (fPos < fText.size() && fText[fPos] != '\n' && fText[fPos] != '\r')
            ++fPos;
        // The line end stays unread, which does no harm because the next word read skips white
        // space first. Trimming drops blanks at the end of a name.
        return fText.mid(start, fPos - start).trimmed();
    }

    // The next value after its label; empty at the end of the text.
    QByteArray Value()
    {
        // The label is passed over without being compared, so any single word will do. A label
        // with a blank in it, or a missing value, would put all later reads out of step.
        SkipWord();
        return Word();
    }
    // A value without a label before it (the further numbers of a rectangle).
    QByteArray Word()
    {
        // Line ends count as white space here, so a value may stand on the same row as the one
        // before it or on a later row. At the end of the text the word is empty.
        SkipSpace();
        const qsizetype start = fPos;
        while (fPos < fText.size() && !IsSpace(fText[fPos]))
            ++fPos;
        return fText.mid(start, fPos - start);
    }

    template <typename T>
    void Read(T& field)
    {
        // The type of the field picks the Assign overload. A word that does not convert is still
        // consumed, so the reads after it stay in step.
        Assign(Value(), field);
    }
    template <typename T>
    void ReadBare(T& field)
    {
        Assign(Word(), field);
    }
    void ReadHex(std::uint8_t& field)
    {
        bool ok = false;
        // The word is taken as hexadecimal, so 1f gives 31. Only the low eight bits are kept: 1ff
        // is stored as ff.
        const qlonglong v = Value().toLongLong(&ok, 16);
        if (ok)
            field = std::uint8_t(v & 0xFF);
    }
    // A count: false (text refused) when it is negative or above the limit.
    bool ReadCount(int& count, int limit)
    {
        // With a limit of 20, the word 20 is accepted, 21 and -1 return false with count
        // untouched, and a word that is no number gives 0. Callers must check the result before
        // they size or index anything with the count.
        const QByteArray w = Value();
        bool ok = false;
        const qlonglong v = w.toLongLong(&ok);
        if (!ok) {
            count = 0;  // unreadable: the list is empty and reading goes on
            return true;
        }
        if (v < 0 || v > limit)
            return false;
        count = int(v);
        return true;
    }
    bool AtEnd()
    {
        // Trailing white space is consumed first, so the newline after the last row does not count
        // as further content.
        SkipSpace();
        return fPos >= fText.size();
    }

private:
    // A fixed list does not depend on the locale, and bytes above 127, such as accented Latin-1
    // letters, count as part of a word.
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
    void SkipSpace()
    {
        while (fPos < fText.size() && IsSpace(fText[fPos]))
            ++fPos;
    }
    void SkipWord() { Word(); }

    static void Assign(const QByteArray& w, bool& field)
    {
        // Any whole number other than 0 means true. A word such as "true" is not a number and
        // leaves the field as it was.
        bool ok = false;
        const int v = w.toInt(&ok);
        if (ok)
            field = v != 0;
    }
    static void Assign(const QByteArray& w, int& field)
    {
        bool ok = false;
        const int v = w.toInt(&ok);
        if (ok)
            field = v;
    }
    static void Assign(const QByteArray& w, std::int16_t& field)
    {
        bool ok = false;
        // toShort checks the range, so 40000 is turned down and the field keeps its value instead
        // of wrapping to a negative one.
        const short v = w.toShort(&ok);
        if (ok)
            field = v;
    }
    static void Assign(const QByteArray& w, std::uint32_t& field)
    {
        bool ok = false;
        const uint v = w.toUInt(&ok);
        if (ok)
            field = v;
    }
    static void Assign(const QByteArray& w, double& field)
    {
        bool ok = false;
        const double v = w.toDouble(&ok);
        if (ok && std::isfinite(v))
            field = v;
    }
    static void Assign(const QByteArray& w, float& field)
    {
        // Starting from the present value means that a failed read writes the same value back. The
        // range test stops a number that fits a double but not a float: 1e39 is above the float
        // maximum of about 3.4e38, so the field is left alone.
        double v = field;
        Assign(w, v);
        if (std::abs(v) <= double(std::numeric_limits<float>::max()))
            field = float(v);
    }

    // Held by reference, so the text must outlive the reader; a temporary passed to the
    // constructor would be gone before the first read.
    const QByteArray& fText;
    qsizetype fPos = 0;
};

} // namespace refinement_settings

// Each label has to be one word followed by white space, because the reader skips exactly one word
// before a value. Every count is written ahead of its rows so that the reader knows how many to
// expect.
QByteArray FormatRefinementSettings(const StructureRefinement& e)
{
    using namespace refinement_settings;
    QByteArray t;
    auto line = [&t](const QByteArray& s) { t += s + '\n'; };
    // 8-bit Latin-1, as the settings files are.
    line("mStructureFileName: " + e.mStructureFileName.toLatin1());
    line("mUseTershoffPotential: " + Bool(e.mUseTershoffPotential) + "\t mSparseImage: " + Bool(e.mSparseImage) +
         "\t mSmoothImage: " + Bool(e.mSmoothImage));
    line("mUseLocalImageMatch: " + Bool(e.mUseLocalImageMatch) +
         "\t mUseStartingSparseImage: " + Bool(e.mUseStartingSparseImage) +
         "\t mRecalculateSparseImage: " + Bool(e.mRecalculateSparseImage));
    line("electronCount: " + Num(e.electronCount) + "\t mLocalAreaSide: " + Num(e.mLocalAreaSide) +
         "\t mFrequencyCutoff: " + Num(e.mFrequencyCutoff));
    // The same limit is applied when reading, so the count written here is one that the parser
    // accepts.
    const int bonds = std::clamp<int>(e.mChemicalBondData.numberOfBonds, 0, kMaxChemicalBonds);
    line("mChemicalBondData.numberOfBonds: " + Num(bonds));
    for (int i = 0; i < bonds; ++i) {
        const TChemicalBond& b = e.mChemicalBondData.bonds[std::size_t(i)];
        line("\t typeAtom1: " + Num(int(b.typeAtom1)));
        line("\t typeAtom2: " + Num(int(b.typeAtom2)));
        line("\t optimumDistance: " + Num(double(b.optimumDistance)));
        line("\t weight: " + Num(double(b.weight)));
        line("\t use3Ddistance: " + Bool(b.use3Ddistance));
        line("\t isActive: " + Bool(b.isActive));
    }
    line("mActiveBondStrengths: " + Bool(e.mActiveBondStrengths) +
         "\t mCalculateBondStrengths: " + Bool(e.mCalculateBondStrengths));
    // The stored count may exceed the vector's length; the smaller of the two keeps the loop in
    // range and is also the number written, so count and rows agree.
    const int elements = std::min(e.mNumActiveElements, int(e.mActiveElementNumber.size()));
    line("mNumActiveElements: " + Num(elements));
    for (int i = 0; i < elements; ++i)
        line("\t mActiveElementNumber: " + Num(e.mActiveElementNumber[std::size_t(i)]));
    const TAnnealingParameters& a = e.mAnnealing;
    line("imageComparisonType: " + Num(a.imageComparisonType));
    line("fittingMethod: " + Num(a.fittingMethod));
    line("complexFittingMethod: " + Num(a.complexFittingMethod));
    line("groupCloseAtoms: " + Bool(a.groupCloseAtoms));
    line("groupAtomsWithin: " + Num(double(a.groupAtomsWithin)));
    line("maxAmplitude: " + Num(double(a.maxAmplitude)));
    line("useActiveRect: " + Bool(a.useActiveRect));
    line("activeRect: " + Rect(a.activeRect));
    line("mComparisonRect: " + Rect(e.mComparisonRect));
    const TRefinementList& list = e.mRefinementList;
    const int groups = std::min(list.numGroups, int(list.groups.size()));
    line("mRefinementList.numGroups: " + Num(groups));
    for (int g = 0; g < groups; ++g) {
        const TRefinementGroup& group = list.groups[std::size_t(g)];
        // Index and flag sit in two parallel vectors, so the shortest of the three lengths is the
        // number of complete pairs.
        const int n = std::min({group.numInGroup, int(group.atomIndex.size()), int(group.refinementFlag.size())});
        line("\t numInGroup: " + Num(n));
        for (int k = 0; k < n; ++k) {
            char flag[8];
            // Flags are the only values written in hexadecimal, and ReadHex is their counterpart.
            // The width of two pads 7 to " 7", and the reader skips that extra blank. An eight-bit
            // flag needs two digits at most, so the buffer has room to spare.
            std::snprintf(flag, sizeof flag, "%2x", unsigned(group.refinementFlag[std::size_t(k)]));
            line("\t\t atomIndex: " + Num(group.atomIndex[std::size_t(k)]) + "\t refinementFlag: " + flag);
        }
    }
    line("mBondStrengthList.count: " + Num(int(e.mBondStrengthList.size())));
    for (const TBondStrength& s : e.mBondStrengthList) {
        line("\t set: " + Bool(s.set));
        line("\t active: " + Bool(s.active));
        line("\t firstAtomNdx: " + Num(int(s.firstAtomNdx)));
        line("\t secondAtomNdx: " + Num(int(s.secondAtomNdx)));
        line("\t maxBondLength: " + Num(double(s.maxBondLength)));
        line("\t valenceSum: " + Num(double(s.valenceSum)));
        line("\t bondValenceBParameter: " + Num(double(s.bondValenceBParameter)));
        line("\t weight: " + Num(double(s.weight)));
    }
    line("mRefineAllAtoms: " + Bool(e.mRefineAllAtoms));
    line("mShowFinalStructure: " + Bool(e.mShowFinalStructure));
    line("mIncludeImageComparison: " + Bool(e.mIncludeImageComparison));
    line("mIncludeBondDistances: " + Bool(e.mIncludeBondDistances));
    line("mIncludeBondValenceSum: " + Bool(e.mIncludeBondValenceSum));
    // This field already has a place next to mActiveBondStrengths. The format holds it twice, and
    // the parser must read both places to stay in step; the later one wins.
    line("mCalculateBondStrengths: " + Bool(e.mCalculateBondStrengths));
    line("mUseSymmetryElements: " + Bool(e.mUseSymmetryElements));
    line("mModifyOneByOne: " + Bool(e.mModifyOneByOne));
    line("mRunEnergyMinimization: " + Bool(e.mRunEnergyMinimization));
    line("mImageComparisonWeight: " + Num(e.mImageComparisonWeight));
    line("mMaxAllowedChangeInBondValenceSum: " + Num(e.mMaxAllowedChangeInBondValenceSum));
    line("mMaxAllowedChangeInTershoffPotential: " + Num(e.mMaxAllowedChangeInTershoffPotential));
    line("mMaxAllowedChangeInLenardJonesPotential: " + Num(e.mMaxAllowedChangeInLenardJonesPotential));
    line("mMaxAllowedChangeInPairPotential: " + Num(e.mMaxAllowedChangeInPairPotential));
    line("mCutoffImageMatchingEnergy: " + Num(e.mCutoffImageMatchingEnergy));
    line("mRunMolecularEnergyMinimization: " + Bool(e.mRunMolecularEnergyMinimization));
    line("mNumMaximumCycles: " + Num(e.mNumMaximumCycles));
    line("mNumAlowedSuccessiveIncreaseInRunningAverage: " + Num(e.mNumAlowedSuccessiveIncreaseInRunningAverage));
    line("mStartingForceConstant: " + Num(e.mStartingForceConstant));
    line("mDeltaForceConstant: " + Num(e.mDeltaForceConstant));
    line("mDeltaForceCycleIncrease: " + Num(e.mDeltaForceCycleIncrease));
    line("mBondingPotentialType: " + Num(e.mBondingPotentialType));
    line("mTimeBetweenFrames: " + QByteArray::number(e.mTimeBetweenFrames));
    // The value of mMaxAllowedChangeInTershoffPotential goes out a second time under another
    // label, and the parser reads it back into the same field.
    line("maxBondEnergyChange: " + Num(e.mMaxAllowedChangeInTershoffPotential));
    line("keepAtLeastOneBond: " + Bool(e.keepAtLeastOneBond));
    line("numBondsToMaintain: " + Num(e.numBondsToMaintain));
    line("maxBondDistance: " + Num(e.maxBondDistance));
    line("useRefineTagGroups: " + Bool(e.useRefineTagGroups));
    // Trailer: what the bond-strength rows above leave out.
    line("mBondStrengthList.extra: " + Num(int(e.mBondStrengthList.size())));
    // These rows follow the order of the entries above, and the parser joins the two parts by
    // index alone.
    for (const TBondStrength& s : e.mBondStrengthList)
        line("\t minBondLength: " + Num(double(s.minBondLength)) + "\t valenceTolerance: " +
             Num(double(s.valenceTolerance)) + "\t bondValenceR0: " + Num(double(s.bondValenceR0)));
    return t;
}

// Fields are filled as the text is read, so a refusal leaves the engine partly changed; pass one
// that can be thrown away. Text that stops early is no error: the remaining words come back empty,
// fields keep their values and counts become 0.
bool ParseRefinementSettings(const QByteArray& text, StructureRefinement& e, QString& error)
{
    using namespace refinement_settings;
    TReader r(text);
    // Returns false itself, so that a caller can set the message and leave in one statement.
    auto refuse = [&error](const char* what) {
        error = QStringLiteral("The settings file holds too many %1").arg(QLatin1String(what));
        return false;
    };
    e.mStructureFileName = QString::fromLatin1(r.RestOfLine());
    r.Read(e.mUseTershoffPotential);
    r.Read(e.mSparseImage);
    r.Read(e.mSmoothImage);
    r.Read(e.mUseLocalImageMatch);
    r.Read(e.mUseStartingSparseImage);
    r.Read(e.mRecalculateSparseImage);
    r.Read(e.electronCount);
    r.Read(e.mLocalAreaSide);
    r.Read(e.mFrequencyCutoff);
    int bonds = 0;
    if (!r.ReadCount(bonds, kMaxChemicalBonds))
        return refuse("chemical bonds (at most 20)");
    e.mChemicalBondData.numberOfBonds = std::int16_t(bonds);
    for (int i = 0; i < bonds; ++i) {
        TChemicalBond& b = e.mChemicalBondData.bonds[std::size_t(i)];
        r.Read(b.typeAtom1);
        r.Read(b.typeAtom2);
        r.Read(b.optimumDistance);
        r.Read(b.weight);
        r.Read(b.use3Ddistance);
        r.Read(b.isActive);
    }
    r.Read(e.mActiveBondStrengths);
    r.Read(e.mCalculateBondStrengths);
    int elements = 0;
    if (!r.ReadCount(elements, kMaxSettingsElements))
        return refuse("active elements");
    // The vector is sized only after the count has passed its limit, so a damaged file cannot ask
    // for a huge allocation. A number that cannot be read stays 0.
    e.mActiveElementNumber.assign(std::size_t(elements), 0);
    for (int i = 0; i < elements; ++i)
        r.Read(e.mActiveElementNumber[std::size_t(i)]);
    e.mNumActiveElements = elements;
    TAnnealingParameters& a = e.mAnnealing;
    r.Read(a.imageComparisonType);
    r.Read(a.fittingMethod);
    r.Read(a.complexFittingMethod);
    r.Read(a.groupCloseAtoms);
    r.Read(a.groupAtomsWithin);
    r.Read(a.maxAmplitude);
    r.Read(a.useActiveRect);
    // The two rectangles follow each other in the text in this order, and the label of each
    // belongs to its top value.
    for (TDoubleRect* rect : {&a.activeRect, &e.mComparisonRect}) {
        r.Read(rect->top);
        r.ReadBare(rect->left);
        r.ReadBare(rect->bottom);
        r.ReadBare(rect->right);
    }
    int groups = 0;
    if (!r.ReadCount(groups, kMaxSettingsElements))
        return refuse("groups");
    // The old groups go only once the new count is accepted, and the loop then appends to an empty
    // list.
    e.ClearRefinementList();
    long long atomsInGroups = 0;
    for (int g = 0; g < groups; ++g) {
        TRefinementGroup group;
        int n = 0;
        if (!r.ReadCount(n, kMaxSettingsElements))
            return refuse("atoms in a group");
        // Limits on single counts are not enough: 4096 groups of 4096 atoms would be 16,777,216
        // entries. The running total stops at 1,048,576, so 256 full groups pass and one more atom
        // is refused. The test comes before the vectors are sized.
        atomsInGroups += n;
        if (atomsInGroups > kMaxSettingsGroupAtoms)
            return refuse("atoms in groups");
        group.numInGroup = n;
        group.atomIndex.assign(std::size_t(n), 0);
        group.refinementFlag.assign(std::size_t(n), 0);
        for (int k = 0; k < n; ++k) {
            r.Read(group.atomIndex[std::size_t(k)]);
            r.ReadHex(group.refinementFlag[std::size_t(k)]);
        }
        e.mRefinementList.groups.push_back(std::move(group));
    }
    // Set after the loop, when the list really holds this many groups.
    e.mRefinementList.numGroups = groups;
    int strengths = 0;
    if (!r.ReadCount(strengths, kMaxSettingsElements))
        return refuse("bond-valence entries");
    e.mBondStrengthList.clear();
    for (int i = 0; i < strengths; ++i) {
        // A blank entry, unset and inactive, so one a truncated file cuts
        // short takes no part in a run.
        TBondStrength s;
        s.set = false;
        s.active = false;
        s.bondValenceBParameter = 1.815f;
        r.Read(s.set);
        r.Read(s.active);
        r.Read(s.firstAtomNdx);
        r.Read(s.secondAtomNdx);
        r.Read(s.maxBondLength);
        r.Read(s.valenceSum);
        r.Read(s.bondValenceBParameter);
        r.Read(s.weight);
        e.mBondStrengthList.push_back(s);
    }
    r.Read(e.mRefineAllAtoms);
    r.Read(e.mShowFinalStructure);
    r.Read(e.mIncludeImageComparison);
    r.Read(e.mIncludeBondDistances);
    r.Read(e.mIncludeBondValenceSum);
    r.Read(e.mCalculateBondStrengths);
    r.Read(e.mUseSymmetryElements);
    r.Read(e.mModifyOneByOne);
    r.Read(e.mRunEnergyMinimization);
    r.Read(e.mImageComparisonWeight);
    r.Read(e.mMaxAllowedChangeInBondValenceSum);
    r.Read(e.mMaxAllowedChangeInTershoffPotential);
    r.Read(e.mMaxAllowedChangeInLenardJonesPotential);
    r.Read(e.mMaxAllowedChangeInPairPotential);
    r.Read(e.mCutoffImageMatchingEnergy);
    r.Read(e.mRunMolecularEnergyMinimization);
    r.Read(e.mNumMaximumCycles);
    r.Read(e.mNumAlowedSuccessiveIncreaseInRunningAverage);
    r.Read(e.mStartingForceConstant);
    r.Read(e.mDeltaForceConstant);
    r.Read(e.mDeltaForceCycleIncrease);
    r.Read(e.mBondingPotentialType);
    r.Read(e.mTimeBetweenFrames);
    r.Read(e.mMaxAllowedChangeInTershoffPotential);
    r.Read(e.keepAtLeastOneBond);
    r.Read(e.numBondsToMaintain);
    r.Read(e.maxBondDistance);
    r.Read(e.useRefineTagGroups);
    // Text without the trailer is complete at this point; the values that only the trailer carries
    // then keep the defaults of TBondStrength.
    if (r.AtEnd())
        return true;
    int extra = 0;
    if (!r.ReadCount(extra, kMaxSettingsElements))
        return refuse("bond-valence entries");
    // The trailer cannot add entries. If it announces five for a list of three, three are filled
    // and the rest stays unread, which is harmless because nothing is read after it. If it
    // announces fewer, the later entries keep their defaults.
    for (int i = 0; i < std::min(extra, int(e.mBondStrengthList.size())); ++i) {
        TBondStrength& s = e.mBondStrengthList[std::size_t(i)];
        r.Read(s.minBondLength);
        r.Read(s.valenceTolerance);
        r.Read(s.bondValenceR0);
    }
    return true;
}

bool SaveRefinementSettings(const StructureRefinement& engine, const QString& path, QString& error)
{
    // QSaveFile writes to a temporary file and puts it in place of the target on commit. If
    // opening, writing or committing fails, a file already at path keeps its old content.
    QSaveFile file(path);
    const QByteArray text = FormatRefinementSettings(engine);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("Unable to create Settings file");
        return false;
    }
    return true;
}

bool SaveStructureRefinementSettings(const QString& path, QString& error)
{
    if (!gRefinementSettings) {
        error = QStringLiteral("There is no structure refinement whose settings could be saved");
        return false;
    }
    return SaveRefinementSettings(*gRefinementSettings, path, error);
}

bool LoadRefinementSettings(const QString& path, QString& error)
{
    // This happens before the file is even opened, so the former settings are gone whatever the
    // outcome; after a failure the global holds a default engine and is not null.
    gRefinementSettings = std::make_unique<StructureRefinement>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Settings file does not exist");
        return false;
    }
    // Settings files are a few kilobytes; a huge file is not one.
    if (file.size() > (64 << 20)) {
        error = QStringLiteral("The file is too large to be a settings file");
        return false;
    }
    // Parsing goes into a separate engine that becomes the global one only on success, so a
    // refused text leaves no half-read settings behind.
    auto read = std::make_unique<StructureRefinement>();
    if (!ParseRefinementSettings(file.readAll(), *read, error))
        return false;
    gRefinementSettings = std::move(read);
    return true;
}
