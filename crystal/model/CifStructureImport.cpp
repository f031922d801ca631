/*
 * Turns one data block of a CIF file into a structure record, and from there into a TCrystal. The
 * dictionaries are loaded first and occupy the leading blocks, so structure blocks are counted
 * after them. A block reader walks the categories in file order, storing atoms, cell and operators
 * in the record and everything that depends on several items in its state. Once all items are
 * seen, it checks the sites, fills in missing values, converts coordinates and settles the space
 * group. Failures travel as a false result with a message, except in the constructors, which throw
 * a C string.
 */
#include "crystal/model/CifStructureImport.h"

#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "core/Alerts.h"
#include "core/platform/LargeTables.h"
#include "crystal/model/SpaceGroupSettings.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

namespace {

// Being a static inside a function, the slot exists from the first call on, whatever the start-up
// order of other files, and it begins as a null pointer.
TCifStructureChooser& ChooserSlot()
{
    static TCifStructureChooser chooser;
    return chooser;
}

constexpr int kFirstStructureBlock = 2;   // after ddl_core and cif_mm.dic

QString FileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

void SetCifStructureChooser(TCifStructureChooser chooser)
{
    ChooserSlot() = std::move(chooser);
}

const TCifStructureChooser& CifStructureChooser()
{
    return ChooserSlot();
}

// An index outside the file gives an empty name, so messages can be built even for a block that
// does not exist.
QString CifBlockName(const CifFile& cif, int block)
{
    if (block < 0 || std::uint32_t(block) >= cif.BlockCount())
        return QString();
    return QString::fromUtf8(cif.blocks[std::uint32_t(block)].name.c_str());
}

// Sums errors and warnings of the first two blocks, which hold the dictionaries; the minimum keeps
// the loop inside a file object with fewer blocks.
std::uint32_t CifDictionaryMessageCount(const CifFile& cif)
{
    std::uint32_t messages = 0;
    for (std::uint32_t b = 0; b < std::min<std::uint32_t>(2, cif.BlockCount()); ++b)
        messages += cif.blocks[b].errors.Count() + cif.blocks[b].warnings.Count();
    return messages;
}

// Returns true only for a complete read without damage. An empty dictionaryFolder means the
// default folder. failure may be null; otherwise parse is set when the text could not be read, and
// thrown receives the text of a caught exception. The dictionaries are loaded before the path is
// tested, so their failure is reported first.
bool ReadCifStructureFile(const QString& path, CifFile& cif, QString& error, const QString& dictionaryFolder,
                          TCifReadFailure* failure)
{
    try {
        if (!LoadCifDictionaries(dictionaryFolder.isEmpty() ? CifDictionaryFolder() : dictionaryFolder, cif, error))
            return false;
        if (!QFileInfo::exists(path)) {
            error = QStringLiteral("The file %1 is not found").arg(path);
            return false;
        }
        // The second loaded block is taken by position as the dictionary for this file, so the
        // loading order of the dictionaries matters here.
        const std::string dictionary = std::as_const(cif.blocks)[1].name.Str();
        const int result = cif.ReadFile(QFile::encodeName(path).constData(), dictionary.c_str(), 0);
        // A result of 1 is not enough: a read can reach the end and still have a damage line set,
        // and such a file is refused below.
        if (result == 1 && cif.damageLine == 0)
            return true;
        // Results other than 0 and 1 are reported as a failure to open the file, with the system's
        // reason added when there is one.
        if (result != 0 && result != 1) {
            error = QStringLiteral("Error opening the file %1").arg(FileName(path));
            if (!cif.openError.empty())
                error += QStringLiteral(": ") + QString::fromStdString(cif.openError);
            return false;
        }
        // Damaged text (values lost or shifted) refuses the file as a stop does: the
        // message names the line where reading failed, first of the two.
        const bool damage = cif.damageLine > 0 && (result == 1 || cif.stopLine == 0 || cif.damageLine <= cif.stopLine);
        const int line = damage ? cif.damageLine : cif.stopLine;
        error = QStringLiteral("Parse error in file %1").arg(path);
        if (failure)
            failure->parse = true;
        if (line > 0)
            error += QStringLiteral(" at line %1").arg(line);
        std::string why = damage ? cif.damageMessage : cif.stopMessage;
        // The block's form of a message starts with the file and line: keep its text.
        const std::size_t quote = why.find('"');
        // For the text f:12 "bad" the quote is at 5 and the size is 10, so 10 - 5 - 2 = 3
        // characters remain: bad. The size test excludes a text whose only quote is its last
        // character, where that length would wrap below zero.
        if (!damage && quote != std::string::npos && why.size() > quote + 1 && why.back() == '"')
            why = why.substr(quote + 1, why.size() - quote - 2);
        if (!why.empty())
            error += QStringLiteral(": ") + QString::fromStdString(why);
        // The alert names the first failure; the whole lists go to standard output.
        cif.PrintErrors();
        return false;
    } catch (const char* text) {
        // Only thrown C strings become a message here; exceptions of other types go on to the
        // caller.
        error = QStringLiteral("%1: %2").arg(FileName(path), QString::fromLatin1(text));
        if (failure)
            failure->thrown = QString::fromLatin1(text);
        return false;
    }
}

// Prefers blocks with atom sites. When no block has them, all structure blocks are returned, so
// that reading one of them can fail with a message that names it. The list is empty only when the
// file added no block after the dictionaries.
std::vector<int> CifStructureBlocks(const CifFile& cif)
{
    std::vector<int> withSites, all;
    for (std::uint32_t b = kFirstStructureBlock; b < cif.BlockCount(); ++b) {
        all.push_back(int(b));
        if (cif.blocks[b].FindCategory("atom_site") >= 0)
            withSites.push_back(int(b));
    }
    return withSites.empty() ? all : withSites;
}

namespace {

// One import's state, all cleared at its start.
struct CifImportState {
    // Set when one element column has resolved every atom; element columns that follow are then
    // not used for elements.
    bool elementsComplete = false;
    // Raised by the x column and read in Finish, which then treats all three coordinates of every
    // atom as Cartesian.
    bool cartesian = false;
    bool temperature = false;
    bool occupancy = false;
    // Raised by element [1][1] of the matrix. Without it Finish derives the conversion from the
    // cell itself.
    bool transformation = false;
    double minimum[3] = {1e10, 1e10, 1e10};
    double maximum[3] = {-1e10, -1e10, -1e10};
    // Starting from the identity and a zero shift means that elements the file leaves out keep a
    // neutral value.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double v[3] = {0, 0, 0};
    // The per-atom lists here are indexed by row of the atom sites and sized together in
    // EnsureAtoms; before that call they are empty and must not be indexed.
    std::vector<bool> hasElement;
    TLargeVector<std::string> labels;     // the first element item's texts, for messages
    TLargeVector<std::string> siteLabels; // the sites' own labels, to find their anisotropic rows
    std::vector<bool> hasCoordinate[3];
    std::vector<bool> hasB;
    // Anisotropic displacements by site label: U (or B when isB) as 11 22 33 12 13 23.
    struct Aniso {
        std::array<double, 6> value{};
        // Tells a displacement of 0 that the file states from one it does not give.
        std::array<bool, 6> given{};
        bool isB = false;
    };
    std::map<std::string, Aniso> aniso;
    // Labels by row of the anisotropic loop. The displacement columns are matched through them, so
    // the label column has to be read first.
    std::vector<std::string> anisoLabels;
    // Space-group information as the block gives it ("" or 0: not given).
    std::string hall, hallItem;
    std::string name, nameItem;
    bool numberGiven = false;
    double number = 0;
    bool operatorsListed = false;
};

bool Is(const CifString& name, const char* text)
{
    return name.EqualsNoCase(text);
}

// The core-CIF name of an item ("symmetry" + "Int_Tables_number" ->
// "symmetry_int_tables_number"), lower case: items the dictionary does not know
// keep their whole written name.
std::string FlatName(const CifString& category, const CifString& item)
{
    std::string text = item.Str();
    // A leading underscore marks an item that kept its whole name: "_space_group_IT_number" loses
    // the underscore and takes no category in front, giving "space_group_it_number".
    if (!text.empty() && text[0] == '_')
        text.erase(0, 1);
    else
        text = category.Str() + "_" + text;
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The number of a present value; false for "?", "." and missing rows.
bool NumberAt(const CifDataItem& item, std::uint32_t row, double& out)
{
    const CifItemValue* v = nullptr;
    if (item.GetItemValue(row, &v) != kCifValuePresent || !v)
        return false;
    out = v->Number();
    // A value that is not finite counts as absent, although out has then been overwritten; callers
    // use out only after a true result.
    return std::isfinite(out);
}

// Leaves out untouched when the row has no value, so callers that start with an empty string can
// read an absent value as empty text.
bool TextAt(const CifDataItem& item, std::uint32_t row, std::string& out)
{
    const CifString* t = nullptr;
    if (item.GetValueString(row, &t) != kCifValuePresent || !t)
        return false;
    out = t->Str();
    return true;
}

void Log(bool log, const QString& text)
{
    if (log)
        AppendToLog(text);
}

// Reads one block into one record. It keeps references to both, so they must outlive it, and its
// state is never reset, so a reader serves for a single Read.
class CifBlockReader {
public:
    // The log value does two things: None silences the progress text, and the other values choose
    // the spelling of the occupancy line.
    CifBlockReader(const CifFile& cif, int block, TStructureFileRecord& record, TCifLog log)
        : fCif(cif), fBlock(block), fRecord(record), fLog(log != TCifLog::None), fLogAs(log)
    {
    }

    bool Read(QString& error);

private:
    TAtom* Atoms() { return fRecord.atoms ? fRecord.atoms->atoms : nullptr; }
    // Takes the smaller of the two counts, so loops bounded by it stay inside the array even if
    // the record's number differs. It is 0 before the atoms exist.
    int AtomCount() const { return fRecord.atoms ? std::min(fRecord.atoms->count, fRecord.numberOfAtoms) : 0; }
    bool EnsureAtoms(const CifDataItem& item, QString& error);
    bool ReadAtomSite(const CifDataItem& item, QString& error);
    void ReadElements(const CifDataItem& item);
    void ReadAniso(const CifDataItem& item);
    void ReadCell(const CifDataItem& item);
    void ReadTransformation(const CifDataItem& item);
    void ReadSpaceGroupItem(const std::string& flat, const CifDataItem& item);
    bool ReadOperators(const CifDataItem& item, QString& error);
    bool CheckSites(QString& error);
    void ApplyAnisotropicDisplacements();
    bool ResolveSpaceGroup(QString& error);
    bool Finish(QString& error);
    QString AtomName(int k) const;

    const CifFile& fCif;
    int fBlock;
    TStructureFileRecord& fRecord;
    bool fLog;
    TCifLog fLogAs;
    CifImportState fState;
};

// Prefers the site's own label, then the first element text, and falls back to the row number
// counted from 1. k must be a valid row, so EnsureAtoms has to have succeeded.
QString CifBlockReader::AtomName(int k) const
{
    const std::string& label =
        !fState.siteLabels[std::size_t(k)].empty() ? fState.siteLabels[std::size_t(k)] : fState.labels[std::size_t(k)];
    return label.empty() ? QStringLiteral("%1").arg(k + 1) : QStringLiteral("'%1'").arg(QString::fromUtf8(label.c_str()));
}

bool CifBlockReader::EnsureAtoms(const CifDataItem& item, QString& error)
{
    // The first usable atom-site column fixes the number of atoms. Callers must hand in a record
    // without atoms: with old ones this would return early and leave the per-atom lists unsized.
    if (fRecord.atoms)
        return true;
    const std::uint32_t n = item.ValueCount();
    // One atom per row; the rows are already in memory, so their count is bounded by the file.
    if (n == 0 || n > std::uint32_t(std::numeric_limits<std::int32_t>::max() / 2)) {
        // Besides an empty column, more than 1073741823 rows are refused, which keeps the count
        // well inside the signed 32-bit field.
        error = QStringLiteral("The atom sites of block %1 hold no atoms").arg(CifBlockName(fCif, fBlock));
        return false;
    }
    auto* array = new (std::nothrow) TAtomArray(std::int32_t(n));
    // The non-throwing new covers the TAtomArray object itself; the second test covers the atoms
    // inside it.
    if (!array || !array->atoms) {
        delete array;
        error = QStringLiteral("Not enough memory for %1 atoms").arg(n);
        return false;
    }
    fRecord.ReplaceAtoms(array);
    fRecord.numberOfAtoms = std::int32_t(n);
    fState.hasElement.assign(n, false);
    fState.labels.assign(n, std::string());
    fState.siteLabels.assign(n, std::string());
    for (std::vector<bool>& has : fState.hasCoordinate)
        has.assign(n, false);
    fState.hasB.assign(n, false);
    Log(fLog, QStringLiteral("Allocating Space for Atoms in CIF File:\t%1\n").arg(n));
    return true;
}

// Resolves one text column to elements. It runs again for the next element column until one of
// them resolves every atom, so a column with gaps can be completed by a later one.
void CifBlockReader::ReadElements(const CifDataItem& item)
{
    const int n = AtomCount();
    Log(fLog, QStringLiteral("Reading Atomic Number for %1 Atoms in CIF File...").arg(n));
    bool all = true;
    for (int k = 0; k < n && std::uint32_t(k) < item.ValueCount(); ++k) {
        std::string text;
        if (!TextAt(item, std::uint32_t(k), text)) {
            all = false;
            continue;
        }
        // Keeps the first text seen, so a message quotes what the file wrote in its first element
        // column.
        if (fState.labels[std::size_t(k)].empty())
            fState.labels[std::size_t(k)] = text;
        const int z = AtomicNumberFromElementName(text.c_str());
        if (z < 1 || z > kElementTableCount) {
            all = false;
            continue;
        }
        TAtom& atom = Atoms()[k];
        atom.SetElement(z);
        atom.type = 1;
        atom.ApplyElementTables();
        // Only the column that first gives this atom an element sets its label. A later "Fe" would
        // otherwise wipe out the "1" taken from "Fe1".
        if (!fState.hasElement[std::size_t(k)]) {
            // The label keeps what follows the symbol ("1" of "Fe1"), as structure files write it.
            char symbol[16], rest[TAtom::kLabelSize];
            SplitElementName(text.c_str(), symbol, sizeof symbol, rest, sizeof rest);
            atom.SetLabel(rest);
        }
        fState.hasElement[std::size_t(k)] = true;
    }
    // Atoms beyond the end of a short column were never looked at, so the column cannot count as
    // complete.
    if (std::uint32_t(n) > item.ValueCount())
        all = false;
    fState.elementsComplete = all;
    Log(fLog, QStringLiteral("\n"));
}

// Handles one column of the atom sites. Items it has no use for return true and are passed over;
// false means that the atoms could not be created.
bool CifBlockReader::ReadAtomSite(const CifDataItem& item, QString& error)
{
    const CifString& name = item.itemName;
    const bool element = Is(name, "label_atom_id") || Is(name, "label") || Is(name, "id") || Is(name, "type_symbol");
    if (element) {
        if (!EnsureAtoms(item, error))
            return false;
        // Site labels are collected even when the elements are already complete, because the
        // anisotropic rows are matched through them later.
        if ((Is(name, "id") || Is(name, "label")) && item.definition.valueType == kCifText)
            for (int k = 0; k < AtomCount() && std::uint32_t(k) < item.ValueCount(); ++k)
                TextAt(item, std::uint32_t(k), fState.siteLabels[std::size_t(k)]);
        if (fState.elementsComplete || item.definition.valueType != kCifText)
            return true;
        ReadElements(item);
        return true;
    }
    int axis = -1;
    const char* logName = nullptr;
    enum { kCoordinate, kCartesian, kU, kB, kOccupancy } kind;
    if (Is(name, "fract_x") || Is(name, "fract_y") || Is(name, "fract_z")) {
        kind = kCoordinate;
        // The last letter gives the axis: "fract_y" ends in y, and 'y' - 'x' is 1. Lowering the
        // case first lets "Cartn_Y" work too.
        axis = std::tolower(static_cast<unsigned char>(name.Str().back())) - 'x';
        logName = axis == 0 ? "fract_x" : axis == 1 ? "fract_y" : "fract_z";
    } else if (Is(name, "cartn_x") || Is(name, "cartn_y") || Is(name, "cartn_z")) {
        kind = kCartesian;
        axis = std::tolower(static_cast<unsigned char>(name.Str().back())) - 'x';
        logName = axis == 0 ? "cartn_x" : axis == 1 ? "cartn_y" : "cartn_z";
    } else if (Is(name, "U_iso_or_equiv") || Is(name, "U_equiv_geom_mean")) {
        kind = kU;
        logName = "U_iso_or_equiv";
    } else if (Is(name, "B_iso_or_equiv") || Is(name, "B_equiv_geom_mean")) {
        kind = kB;
        logName = "B_iso_or_equiv";
    } else if (Is(name, "occupancy")) {
        kind = kOccupancy;
        logName = fLogAs == TCifLog::Crystal ? "Occupancy" : "occupancy";
    } else {
        return true;
    }
    if (!EnsureAtoms(item, error))
        return false;
    const int n = AtomCount();
    Log(fLog, QStringLiteral("Reading %1 for %2 Atoms in CIF File...").arg(QLatin1String(logName)).arg(n));
    for (int k = 0; k < n; ++k) {
        double x = 0;
        // A "?", a "." or a missing row leaves the atom as it is. For a coordinate the flag then
        // stays false, and CheckSites refuses the block.
        if (!NumberAt(item, std::uint32_t(k), x))
            continue;
        TAtom& atom = Atoms()[k];
        switch (kind) {
        case kCoordinate:
        case kCartesian:
            (axis == 0 ? atom.x : axis == 1 ? atom.y : atom.z) = x;
            // Fractional and Cartesian values are stored in the same x, y and z; fState.cartesian
            // tells Finish whether to convert them.
            fState.hasCoordinate[axis][std::size_t(k)] = true;
            if (kind == kCartesian) {
                fState.minimum[axis] = std::min(fState.minimum[axis], double(float(x)));
                fState.maximum[axis] = std::max(fState.maximum[axis], double(float(x)));
            }
            break;
        // The factor 8 pi^2 is about 78.96, so U = 0.01 becomes B = 0.79.
        case kU:
            // A CIF U item is a mean-square displacement in square Angstrom at any
            // size; 0.1 and above occur for loose or disordered sites. Reading those
            // as B would shrink them eightyfold and sharpen every reflection.
            atom.b = 8.0 * M_PI * M_PI * x;
            fState.hasB[std::size_t(k)] = true;
            break;
        case kB:
            atom.b = x;
            fState.hasB[std::size_t(k)] = true;
            break;
        case kOccupancy:
            atom.occupancy = x;
            break;
        }
    }
    if (kind == kCartesian && axis == 0)
        fState.cartesian = true;
    if (kind == kU || kind == kB)
        fState.temperature = true;
    // One occupancy column switches off the default of 1.0 for the whole block; a row without a
    // value keeps the occupancy its atom was created with.
    if (kind == kOccupancy)
        fState.occupancy = true;
    Log(fLog, QStringLiteral("\n"));
    return true;
}

// Collects one column of the anisotropic loop under the site labels. Atoms are not touched here,
// because the loop may come before the atom sites and the conversion to B needs the whole cell.
void CifBlockReader::ReadAniso(const CifDataItem& item)
{
    const std::string n = CifLower(item.itemName.View());
    if (n == "id" || n == "label") {
        fState.anisoLabels.assign(item.ValueCount(), std::string());
        for (std::uint32_t r = 0; r < item.ValueCount(); ++r)
            TextAt(item, r, fState.anisoLabels[r]);
        return;
    }
    int i = 0, j = 0;
    char kind = 0, tail = 0;
    // The trailing %c is a guard: "u[1][2]" fills three fields and passes, while a name with
    // anything after the last bracket fills four and is rejected. Only the upper triangle is
    // accepted, so u[2][1] is ignored.
    if (std::sscanf(n.c_str(), "%c[%d][%d]%c", &kind, &i, &j, &tail) != 3 || (kind != 'u' && kind != 'b') || i < 1 ||
        i > 3 || j < i || j > 3)
        return;
    // 11 22 33 12 13 23
    const int slot = i == j ? i - 1 : (i == 1 ? (j == 2 ? 3 : 4) : 5);
    // Columns read before the label column find no labels, so this loop does nothing for them. For
    // u[1][3] the slot is 4 and for u[2][3] it is 5.
    for (std::uint32_t r = 0; r < item.ValueCount() && r < fState.anisoLabels.size(); ++r) {
        double x = 0;
        if (fState.anisoLabels[r].empty() || !NumberAt(item, r, x))
            continue;
        // Rows with the same label share one entry, where the last value read stays.
        CifImportState::Aniso& a = fState.aniso[fState.anisoLabels[r]];
        a.value[std::size_t(slot)] = x;
        a.given[std::size_t(slot)] = true;
        a.isB = kind == 'b';
    }
}

void CifBlockReader::ReadCell(const CifDataItem& item)
{
    double x = 0;
    // Only the first row counts. An unknown value leaves the record's own cell value in place.
    if (!NumberAt(item, 0, x))
        return;
    const CifString& n = item.itemName;
    float* target = Is(n, "length_a")      ? &fRecord.a
                    : Is(n, "length_b")    ? &fRecord.b
                    : Is(n, "length_c")    ? &fRecord.c
                    : Is(n, "angle_alpha") ? &fRecord.alpha
                    : Is(n, "angle_beta")  ? &fRecord.beta
                    : Is(n, "angle_gamma") ? &fRecord.gamma
                                           : nullptr;
    if (target)
        *target = float(x);
}

void CifBlockReader::ReadTransformation(const CifDataItem& item)
{
    const std::string n = CifLower(item.itemName.View());
    int i = 0, j = 0;
    char tail = 0;
    double x = 0;
    // Two filled fields mean that nothing follows the second bracket. The indices are checked
    // before they are used, since the file supplies them.
    if (std::sscanf(n.c_str(), "fract_transf_matrix[%d][%d]%c", &i, &j, &tail) == 2 && i >= 1 && i <= 3 && j >= 1 &&
        j <= 4) {
        if (!NumberAt(item, 0, x))
            return;
        // A fourth matrix column is the shift, the same quantity that the vector items give:
        // [2][4] and vector[2] both go to v[1].
        if (j == 4)
            fState.v[i - 1] = x;
        else
            fState.m[i - 1][j - 1] = x;
        if (i == 1 && j == 1)
            fState.transformation = true;
    } else if (std::sscanf(n.c_str(), "fract_transf_vector[%d]%c", &i, &tail) == 1 && i >= 1 && i <= 3) {
        if (NumberAt(item, 0, x))
            fState.v[i - 1] = x;
    }
}

// Hall symbols, names and numbers of the group, as core and macromolecular files write them.
void CifBlockReader::ReadSpaceGroupItem(const std::string& flat, const CifDataItem& item)
{
    std::string text;
    // Text of blanks alone counts as not given, so a later item of the same kind can still supply
    // the value.
    const bool present = TextAt(item, 0, text) && text.find_first_not_of(" \t") != std::string::npos;
    if (flat == "symmetry_space_group_name_hall" || flat == "space_group_name_hall") {
        if (present && fState.hall.empty()) {
            fState.hall = text;
            fState.hallItem = flat;
        }
    } else if (flat == "symmetry_int_tables_number" || flat == "space_group_it_number") {
        double x = 0;
        // The first number in the block wins. It is stored unchecked; ResolveSpaceGroup tests
        // range and wholeness, because a bad number matters only when nothing else names the
        // group.
        if (NumberAt(item, 0, x) && !fState.numberGiven) {
            fState.number = x;
            fState.numberGiven = true;
        }
    } else if (present && fState.name.empty()) {
        // The remaining group items are all names, so of several the first one in file order is
        // used, and nameItem remembers which one for the message.
        fState.name = text;
        fState.nameItem = flat;
    }
}

// Two passes: the first checks every text before the second writes any, so a refused list leaves
// the record's operators as they were.
bool CifBlockReader::ReadOperators(const CifDataItem& item, QString& error)
{
    const std::uint32_t n = item.ValueCount();
    if (n > std::uint32_t(kMaxSymmetryOperators)) {
        error = QStringLiteral("Block %1 lists %2 symmetry operators; at most %3 are supported")
                    .arg(CifBlockName(fCif, fBlock))
                    .arg(n)
                    .arg(kMaxSymmetryOperators);
        return false;
    }
    // An empty list keeps the identity that FillRecordFromCifBlock stored.
    if (n == 0)
        return true;
    for (std::uint32_t k = 0; k < n; ++k) {
        std::string text;
        TextAt(item, k, text);
        // A text as long as the buffer is refused too, since one byte is needed for the ending
        // zero.
        if (text.size() >= std::size_t(kOperatorTextSize)) {
            error = QStringLiteral("The symmetry operator %1 of block %2 is longer than %3 characters")
                        .arg(k + 1)
                        .arg(CifBlockName(fCif, fBlock))
                        .arg(kOperatorTextSize - 1);
            return false;
        }
    }
    fRecord.numberOfOperators = std::int16_t(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        std::string text;
        TextAt(item, k, text);
        // Clearing the whole buffer supplies the ending zero and removes what an earlier, longer
        // operator left. A row without a value becomes an empty text.
        std::memset(fRecord.operators[k], 0, kOperatorTextSize);
        std::memcpy(fRecord.operators[k], text.data(), text.size());
    }
    // A list of the identity alone says nothing against a name.
    fState.operatorsListed = n > 1;
    return true;
}

bool CifBlockReader::Read(QString& error)
{
    if (fBlock < 0 || std::uint32_t(fBlock) >= fCif.BlockCount()) {
        error = QStringLiteral("The CIF file holds no structure");
        return false;
    }
    const CifDataBlock& block = fCif.blocks[std::uint32_t(fBlock)];
    Log(fLog, QStringLiteral("Number of Categories in CIF File:\t%1\n").arg(block.categories.Count()));
    // Categories in the order the file gave them.
    std::vector<const CifCategory*> order;
    for (const CifCategory& c : block.categories)
        order.push_back(&c);
    // The order matters because the first Hall symbol, name and number win, and because the first
    // atom-site column fixes the number of atoms. The sort works on pointers and leaves the block
    // itself unchanged.
    std::stable_sort(order.begin(), order.end(),
                     [](const CifCategory* a, const CifCategory* b) { return a->index < b->index; });
    // All names are in lower case because FlatName lowers the file's names before the comparison.
    static const char* const kGroupItems[] = {
        "symmetry_space_group_name_hall", "space_group_name_hall",       "symmetry_int_tables_number",
        "space_group_it_number",          "symmetry_space_group_name_h-m", "space_group_name_h-m_alt",
        "space_group_name_h-m_ref",       "space_group_name_h-m_full",   "symmetry_pdbx_full_space_group_name_h-m"};
    for (const CifCategory* c : order) {
        const CifString& cat = c->name;
        for (const CifDataItem& item : c->items) {
            if (Is(cat, "atom_site")) {
                if (!ReadAtomSite(item, error))
                    return false;
                continue;
            }
            if (Is(cat, "atom_site_anisotrop")) {
                ReadAniso(item);
                continue;
            }
            if (Is(cat, "cell")) {
                ReadCell(item);
                continue;
            }
            if (Is(cat, "atom_sites")) {
                ReadTransformation(item);
                continue;
            }
            const std::string flat = FlatName(cat, item.itemName);
            // Both the older and the newer CIF name of the operator list are accepted. If a block
            // has both, the last one that is not empty stays.
            if (flat == "symmetry_equiv_pos_as_xyz" || flat == "space_group_symop_operation_xyz") {
                if (!ReadOperators(item, error))
                    return false;
            } else if (std::find(std::begin(kGroupItems), std::end(kGroupItems), flat) != std::end(kGroupItems)) {
                ReadSpaceGroupItem(flat, item);
            }
        }
    }
    // Conversion and checks wait until here because cell, matrix and displacements may stand after
    // the atom sites in the file.
    return Finish(error);
}

bool CifBlockReader::CheckSites(QString& error)
{
    const QString blockName = CifBlockName(fCif, fBlock);
    const int n = AtomCount();
    for (int k = 0; k < n; ++k)
        if (!fState.hasElement[std::size_t(k)]) {
            // An empty text means that no element column had a value for this atom; otherwise the
            // text was there but matched no element.
            const std::string& label = fState.labels[std::size_t(k)];
            error = label.empty() ? QStringLiteral("The atom %1 of block %2 has no element symbol").arg(k + 1).arg(blockName)
                                  : QStringLiteral("The atom '%1' of block %2 names no element this program knows")
                                        .arg(QString::fromUtf8(label.c_str()), blockName);
            return false;
        }
    // A site without a coordinate would sit at 0 unseen.
    static const char* const kAxes[3] = {"x", "y", "z"};
    // The axis is the outer loop, so a missing x in row 9 is reported before a missing y in row 2.
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < n; ++k)
            if (!fState.hasCoordinate[axis][std::size_t(k)]) {
                error = QStringLiteral("The atom %1 (row %2 of the atom sites) of block %3 has no %4 coordinate")
                            .arg(AtomName(k))
                            .arg(k + 1)
                            .arg(blockName, QLatin1String(kAxes[axis]));
                return false;
            }
    return true;
}

// B of sites that give only anisotropic displacements: 8 pi^2 U_eq, with U_eq a
// third of the trace of U in Cartesian form.
void CifBlockReader::ApplyAnisotropicDisplacements()
{
    if (fState.aniso.empty())
        return;
    const double d = M_PI / 180.0;
    const double a[3] = {fRecord.a, fRecord.b, fRecord.c};
    const double ca = std::cos(fRecord.alpha * d), cb = std::cos(fRecord.beta * d), cg = std::cos(fRecord.gamma * d);
    const double q = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    // The comparisons are written negated so that values that are not numbers also leave here. The
    // sites then stay without B and get the default in Finish.
    if (!(q > 1e-12) || !(a[0] > 0) || !(a[1] > 0) || !(a[2] > 0))
        return;
    const double volume = a[0] * a[1] * a[2] * std::sqrt(q);
    const double sa = std::sin(fRecord.alpha * d), sb = std::sin(fRecord.beta * d), sg = std::sin(fRecord.gamma * d);
    // The reciprocal edge lengths a*, b* and c*, for example a* = bc sin(alpha) / V.
    const double r[3] = {a[1] * a[2] * sa / volume, a[0] * a[2] * sb / volume, a[0] * a[1] * sg / volume};
    // a_i . a_j
    const double g[3][3] = {{a[0] * a[0], a[0] * a[1] * cg, a[0] * a[2] * cb},
                            {a[0] * a[1] * cg, a[1] * a[1], a[1] * a[2] * ca},
                            {a[0] * a[2] * cb, a[1] * a[2] * ca, a[2] * a[2]}};
    const int n = AtomCount();
    TAtom* atoms = Atoms();
    for (int k = 0; k < n; ++k) {
        // An isotropic value from the file takes precedence over the tensor, and a site without a
        // label cannot be matched to a row.
        if (fState.hasB[std::size_t(k)] || fState.siteLabels[std::size_t(k)].empty())
            continue;
        const auto found = fState.aniso.find(fState.siteLabels[std::size_t(k)]);
        if (found == fState.aniso.end())
            continue;
        const CifImportState::Aniso& u = found->second;
        // All three diagonal terms are required; a missing off-diagonal term counts as 0.
        if (!u.given[0] || !u.given[1] || !u.given[2])
            continue;
        const double U[3][3] = {{u.value[0], u.value[3], u.value[4]},
                                {u.value[3], u.value[1], u.value[5]},
                                {u.value[4], u.value[5], u.value[2]}};
        // Sums U_ij a*_i a*_j (a_i . a_j). In an orthogonal cell this is U11 + U22 + U33: 0.01,
        // 0.02 and 0.03 give 0.06, a third of it is 0.02, and B becomes 1.58.
        double trace = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                trace += U[i][j] * r[i] * r[j] * g[i][j];
        const double equivalent = trace / 3.0;
        atoms[k].b = u.isB ? equivalent : 8.0 * M_PI * M_PI * equivalent;
        fState.hasB[std::size_t(k)] = true;
    }
}

// The group from the block's operators, Hall symbol, name or number, in that order;
// a name or number nobody knows, with no operators listed, refuses the block.
bool CifBlockReader::ResolveSpaceGroup(QString& error)
{
    const QString blockName = CifBlockName(fCif, fBlock);
    // The tolerance is relative with a floor: near 90 degrees it allows 0.09, for a 5 Angstrom
    // edge 0.005, and below 1 it stays at 0.001.
    const auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-3 * std::max(1.0, std::fabs(y)); };
    // Equal edges with equal angles other than 90 mark rhombohedral axes. The name search gets
    // this because a symbol such as "R -3 m" is used for both hexagonal and rhombohedral axes.
    const bool rhombohedralCell = near(fRecord.a, fRecord.b) && near(fRecord.b, fRecord.c) &&
                                  near(fRecord.alpha, fRecord.beta) && near(fRecord.beta, fRecord.gamma) &&
                                  !near(fRecord.alpha, 90.0);
    int numberItem = 0;
    if (fState.numberGiven) {
        // A number that is not whole or out of range is fatal only when the block has no
        // operators, Hall symbol or name. Otherwise numberItem stays 0 and the number is ignored.
        if (!(fState.number >= 1 && fState.number <= kSpaceGroupCount && fState.number == std::floor(fState.number))) {
            if (!fState.operatorsListed && fState.hall.empty() && fState.name.empty()) {
                error = QStringLiteral("The space group number %1 of block %2 is not one of 1 to 230, and the block "
                                       "lists no symmetry operators")
                            .arg(fState.number)
                            .arg(blockName);
                return false;
            }
        } else {
            numberItem = int(fState.number);
        }
    }
    auto group = std::make_unique<TSpaceGroupOperators>();
    TSpaceGroupSetting setting;
    bool fromSymbol = false;
    QString source;
    std::string why;
    // A Hall symbol that cannot be read does not end the search: its reason is kept in why, and
    // the name is tried next.
    if (!fState.hall.empty() && OperatorsFromHallSymbol(fState.hall, *group, &why)) {
        fromSymbol = true;
        source = QStringLiteral("Hall symbol '%1'").arg(QString::fromUtf8(fState.hall.c_str()));
        // Operators that match no tabulated setting leave setting.number at 0, while fromSymbol
        // stays true because the symbol did supply the operators.
        if (!FindSpaceGroupSettingOfOperators(*group, setting))
            setting = TSpaceGroupSetting{};
    } else if (!fState.name.empty() && FindSpaceGroupSetting(fState.name, setting, rhombohedralCell) &&
               OperatorsFromHallSymbol(setting.hall, *group, &why)) {
        fromSymbol = true;
        source = QStringLiteral("space group '%1'").arg(QString::fromUtf8(fState.name.c_str()));
    } else if (!fState.operatorsListed) {
        // Reached when neither symbol worked and no operators can take over. A Hall symbol or name
        // that was given but not understood refuses the block even if a valid number stands beside
        // it.
        if (!fState.hall.empty()) {
            error = QStringLiteral("Block %1: %2, and the block lists no symmetry operators")
                        .arg(blockName, QString::fromUtf8(why.c_str()));
            return false;
        }
        if (!fState.name.empty()) {
            error = QStringLiteral("The space group '%1' (_%2) of block %3 is not known, and the block lists no "
                                   "symmetry operators")
                        .arg(QString::fromUtf8(fState.name.c_str()), QString::fromUtf8(fState.nameItem.c_str()), blockName);
            return false;
        }
        if (numberItem > 0) {
            // A number alone: the standard setting.
            fRecord.spaceGroup = std::int16_t(numberItem);
            fRecord.spaceGroupSetting = false;
            return true;
        }
        // A block that lists the identity alone and names nothing also arrives here.
        Log(fLog, QStringLiteral("Block %1 gives no space group or symmetry operators: P 1\n").arg(blockName));
        fRecord.spaceGroup = 1;
        return true;
    }
    // Two valid but different numbers contradict each other, so the block is refused even when it
    // lists operators. A symbol outside the tables has number 0 and cannot be compared.
    if (fromSymbol && setting.number > 0 && numberItem > 0 && setting.number != numberItem) {
        error = QStringLiteral("Block %1 names the %2 (number %3) but gives the space group number %4")
                    .arg(blockName, source)
                    .arg(setting.number)
                    .arg(numberItem);
        return false;
    }
    if (fState.operatorsListed) {
        // The listed operators are the structure's; the names only number the group.
        if (setting.number == 0 && !fromSymbol) {
            // No symbol supplied a number, so the group is looked up from the listed operators.
            // count advances only after a successful parse, so a text that fails is overwritten by
            // the next one.
            auto listed = std::make_unique<TSpaceGroupOperators>();
            listed->count = 0;
            for (int k = 0; k < fRecord.numberOfOperators; ++k)
                if (ParseSymmetryOperator(fRecord.operators[k], listed->ops[listed->count]))
                    ++listed->count;
            if (!FindSpaceGroupSettingOfOperators(*listed, setting))
                setting = TSpaceGroupSetting{};
        }
        // The number of the recognised setting comes first, then the file's number, then 1. The
        // operators in the record stay as listed.
        const int number = setting.number > 0 ? setting.number : numberItem;
        fRecord.spaceGroup = std::int16_t(number > 0 ? number : 1);
        return true;
    }
    const int number = setting.number > 0 ? setting.number : numberItem;
    fRecord.spaceGroup = std::int16_t(number > 0 ? number : 1);
    fRecord.spaceGroupSetting = false;
    // The program's own table settles the standard and second settings; any other
    // setting keeps its operators.
    std::string line;
    // The symbol's operators are compared with those the table builds for the same number. On a
    // match, number and setting flag describe the group fully, so the record keeps only the
    // identity.
    if (number > 0 && ReadSpaceGroupTableLine(number, line) == TSpaceGroupTableStatus::Ok) {
        auto table = std::make_unique<TSpaceGroupOperators>();
        for (bool second : {false, true}) {
            // A group without a second setting must not be recorded as one, so that pass counts
            // only when the table really built a second setting.
            if (BuildSpaceGroupOperators(line.c_str(), second, *table) && (!second || table->secondSetting) &&
                SameOperatorSet(*table, *group)) {
                fRecord.spaceGroupSetting = second;
                fRecord.numberOfOperators = 1;
                std::snprintf(fRecord.operators[0], kOperatorTextSize, "x,y,z");
                return true;
            }
        }
    }
    // Tested before the copy, because the record has room for kMaxSymmetryOperators texts and no
    // more.
    if (group->count > kMaxSymmetryOperators) {
        error = QStringLiteral("The %1 of block %2 has more than %3 operators").arg(source, blockName).arg(kMaxSymmetryOperators);
        return false;
    }
    fRecord.numberOfOperators = std::int16_t(group->count);
    for (int k = 0; k < group->count; ++k)
        std::memcpy(fRecord.operators[k], group->texts[k], kOperatorTextSize);
    // Number 1 with more than one operator means that the group was not identified, which is worth
    // a log line because the number alone would read as P 1.
    if (fRecord.spaceGroup == 1 && group->count > 1)
        Log(fLog, QStringLiteral("The %1 of block %2 is in no table: its %3 operators are used\n")
                      .arg(source, blockName)
                      .arg(group->count));
    return true;
}

// Completes the record in a fixed order: the sites are checked before anything is computed from
// them, and the displacements are applied before the default B, which fills only the gaps they
// leave.
bool CifBlockReader::Finish(QString& error)
{
    const QString blockName = CifBlockName(fCif, fBlock);
    if (!fRecord.atoms || AtomCount() <= 0) {
        error = QStringLiteral("Block %1 holds no atom sites").arg(blockName);
        return false;
    }
    if (!CheckSites(error))
        return false;
    const int n = AtomCount();
    TAtom* atoms = Atoms();
    ApplyAnisotropicDisplacements();
    for (int k = 0; k < n; ++k)
        if (!fState.hasB[std::size_t(k)])
            atoms[k].b = 0.5;
    if (!fState.occupancy)
        for (int k = 0; k < n; ++k)
            atoms[k].occupancy = 1.0;
    if (fState.cartesian) {
        // With the file's own matrix the result is f = M p + v, and the atoms stay where the file
        // puts them.
        if (fState.transformation) {
            for (int k = 0; k < n; ++k) {
                const double p[3] = {atoms[k].x, atoms[k].y, atoms[k].z};
                double f[3];
                for (int i = 0; i < 3; ++i)
                    f[i] = fState.m[i][0] * p[0] + fState.m[i][1] * p[1] + fState.m[i][2] * p[2] + fState.v[i];
                atoms[k].x = f[0];
                atoms[k].y = f[1];
                atoms[k].z = f[2];
            }
        } else {
            // Cartesian to fractional with the cell's own angles (a along x, b in
            // the xy plane), then the atoms' box is centred in the cell.
            const double d = M_PI / 180.0;
            const double ca = std::cos(fRecord.alpha * d), cb = std::cos(fRecord.beta * d),
                         cg = std::cos(fRecord.gamma * d), sg = std::sin(fRecord.gamma * d);
            const double q = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
            // These quantities are divisors in the conversion, so a flat or unset cell is refused
            // instead of giving infinite coordinates.
            if (!(q > 1e-12) || !(fRecord.a > 0) || !(fRecord.b > 0) || !(fRecord.c > 0) || std::fabs(sg) < 1e-12) {
                error = QStringLiteral("Block %1 gives Cartesian coordinates in a cell that spans no volume")
                            .arg(blockName);
                return false;
            }
            const double vol = std::sqrt(q);
            const double A = fRecord.a, B = fRecord.b, C = fRecord.c;
            auto toFractional = [&](const double p[3], double f[3]) {
                // Solves from z back to x, since only c has a z part and only b and c have a y
                // part. With A = B = 10 and gamma = 120 the point (-5, 8.66, 0) gives f[1] = 1 and
                // f[0] = (-5 + 5) / 10 = 0, which is the end of b.
                f[2] = p[2] * sg / (C * vol);
                f[1] = (p[1] - f[2] * C * (ca - cb * cg) / sg) / (B * sg);
                f[0] = (p[0] - f[1] * B * cg - f[2] * C * cb) / A;
            };
            double fmin[3] = {1e300, 1e300, 1e300}, fmax[3] = {-1e300, -1e300, -1e300};
            for (int k = 0; k < n; ++k) {
                const double p[3] = {atoms[k].x, atoms[k].y, atoms[k].z};
                double f[3];
                toFractional(p, f);
                atoms[k].x = f[0];
                atoms[k].y = f[1];
                atoms[k].z = f[2];
                for (int i = 0; i < 3; ++i) {
                    fmin[i] = std::min(fmin[i], f[i]);
                    fmax[i] = std::max(fmax[i], f[i]);
                }
            }
            for (int k = 0; k < n; ++k) {
                // Atoms between 0.1 and 0.5 have their middle at 0.3, so 0.2 is added and they lie
                // between 0.3 and 0.7. All atoms move by the same amount, which keeps their
                // distances.
                atoms[k].x += 0.5 - (fmin[0] + fmax[0]) / 2;
                atoms[k].y += 0.5 - (fmin[1] + fmax[1]) / 2;
                atoms[k].z += 0.5 - (fmin[2] + fmax[2]) / 2;
            }
        }
    }
    return ResolveSpaceGroup(error);
}

} // namespace

// Resets atoms, group and operators, then reads the block. The cell is not reset, so items the
// block leaves out keep the values the caller's record came with. On failure the atoms are
// dropped, but other fields may already have changed.
bool FillRecordFromCifBlock(const CifFile& cif, int block, TStructureFileRecord& record, QString& error, TCifLog log)
{
    // Old atoms have to go first, because EnsureAtoms sizes its lists only when the record has
    // none.
    record.ReplaceAtoms(nullptr);
    record.numberOfAtoms = 0;
    record.spaceGroup = 1;
    record.numberOfOperators = 1;
    std::memset(record.operators[0], 0, kOperatorTextSize);
    std::strcpy(record.operators[0], "x,y,z");
    record.hexagonalAxes = false;
    CifBlockReader reader(cif, block, record, log);
    try {
        if (!reader.Read(error)) {
            record.ReplaceAtoms(nullptr);
            record.numberOfAtoms = 0;
            return false;
        }
    } catch (const char* text) {
        error = QString::fromLatin1(text);
        record.ReplaceAtoms(nullptr);
        record.numberOfAtoms = 0;
        return false;
    }
    // Types are assigned before the sort, because the sort goes by type. From here on the atoms no
    // longer stand in the row order of the file.
    record.numberOfAtomTypes = std::int16_t(AssignAtomTypes(record.atoms->atoms, record.numberOfAtoms));
    SortAtomsByType(record.atoms->atoms, record.numberOfAtoms);
    for (int k = 0; k < record.numberOfAtoms; ++k)
        record.atoms->atoms[k].SetElementStyle();
    record.calculationState = 1;
    const QString name = CifBlockName(cif, block);
    // Cut to one byte less than the title buffer, which leaves room for the ending zero.
    record.SetTitle(name.toUtf8().left(kRecordTitleSize - 1).constData());
    return true;
}

// ---- the record importer and the crystal from a CIF block ----

TStructureFileRecord::TStructureFileRecord(const QString& path, int type) : TStructureFileRecord(false)
{
    // Any other type leaves a record with default values and reads nothing.
    if (type != 2)
        return;
    // Callers report a read error of the file themselves; every failure of the
    // reader reaches them as this one text.
    bool read = false;
    try {
        read = ReadCIF(path);
    } catch (...) {
        read = false;
    }
    // The delegated constructor has already finished, so this throw runs the destructor and the
    // record's storage is released.
    if (!read)
        throw "Error Debug";
}

// Reads the first structure block without asking which one to take. On failure the message stays
// in readError, and an alert is shown unless keepReadError is set.
bool TStructureFileRecord::ReadCIF(const QString& path)
{
    SetDefaults(false);
    CifFile cif;
    QString error;
    if (!ReadCifStructureFile(path, cif, error)) {
        readOk = false;
        readError = error;
        if (!keepReadError)
            ShowAlert(error);
        return false;
    }
    const std::vector<int> blocks = CifStructureBlocks(cif);
    if (blocks.empty() || !FillRecordFromCifBlock(cif, blocks.front(), *this, error, TCifLog::Record)) {
        // Removes what a failed read left in the record. The result fields are set afterwards so
        // that this reset cannot overwrite them.
        SetDefaults(false);
        readOk = false;
        // The message is empty when the file had no block to try, since the reader was then never
        // called.
        readError = error.isEmpty() ? QStringLiteral("The file %1 holds no structure").arg(FileName(path)) : error;
        if (!keepReadError)
            ShowAlert(readError);
        return false;
    }
    readOk = true;
    return true;
}

namespace {

// Reports failure by throwing, because it runs inside a constructor's initialiser, where there is
// no result to return. The detailed message is not passed on.
std::unique_ptr<TStructureFileRecord> CrystalRecordFromCif(const CifFile& cif, int block)
{
    auto record = std::make_unique<TStructureFileRecord>(false);
    QString error;
    if (!FillRecordFromCifBlock(cif, block, *record, error, TCifLog::Crystal))
        throw "Read Error";
    return record;
}

} // namespace

// The temporary record lives until the delegated constructor returns and is destroyed before this
// body runs, so a pointer to it must not remain in the crystal.
TCrystal::TCrystal(const CifFile& cif, int blockIndex) : TCrystal(CrystalRecordFromCif(cif, blockIndex).get(), false)
{
    // The record was this constructor's own and is gone: the crystal keeps its copy. Its
    // microscope block is only defaults, so the remembered one stays.
    structureRecord = nullptr;
}
