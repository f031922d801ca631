#include "crystal/model/CifStructureImport.h"

#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "core/Alerts.h"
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

namespace {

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

QString CifBlockName(const CifFile& cif, int block)
{
    if (block < 0 || std::uint32_t(block) >= cif.BlockCount())
        return QString();
    return QString::fromUtf8(cif.blocks[std::uint32_t(block)].name.c_str());
}

bool ReadCifStructureFile(const QString& path, CifFile& cif, QString& error, const QString& dictionaryFolder)
{
    try {
        if (!LoadCifDictionaries(dictionaryFolder.isEmpty() ? CifDictionaryFolder() : dictionaryFolder, cif, error))
            return false;
        if (!QFileInfo::exists(path)) {
            error = QStringLiteral("The file %1 is not found").arg(path);
            return false;
        }
        const std::string dictionary = cif.blocks[1].name.Str();
        const int result = cif.ReadFile(QFile::encodeName(path).constData(), dictionary.c_str(), 0);
        if (result == 1)
            return true;
        if (result != 0) {
            error = QStringLiteral("Error opening the file %1").arg(FileName(path));
            if (!cif.openError.empty())
                error += QStringLiteral(": ") + QString::fromStdString(cif.openError);
            return false;
        }
        cif.PrintErrors();
        error = QStringLiteral("Parse error in file %1").arg(path);
        if (cif.stopLine > 0)
            error += QStringLiteral("\nReading stopped at line %1.").arg(cif.stopLine);
        // The last grammar message before the stop is the one that explains it.
        if (!cif.stopMessage.empty())
            error += QStringLiteral("\n") + QString::fromStdString(cif.stopMessage);
        return false;
    } catch (const char* text) {
        error = QStringLiteral("%1: %2").arg(FileName(path), QString::fromLatin1(text));
        return false;
    }
}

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
    bool elementsComplete = false;
    bool cartesian = false;
    bool temperature = false;
    bool occupancy = false;
    bool transformation = false;
    bool numberRead = false;
    bool symbolRead = false;
    std::string symbol;
    double minimum[3] = {1e10, 1e10, 1e10};
    double maximum[3] = {-1e10, -1e10, -1e10};
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double v[3] = {0, 0, 0};
    std::vector<bool> hasElement;
    std::vector<std::string> labels;   // the first element item's texts, for messages
};

bool Is(const CifString& name, const char* text)
{
    return name.EqualsNoCase(text);
}

// The number of a present value; false for "?", "." and missing rows.
bool NumberAt(const CifDataItem& item, std::uint32_t row, double& out)
{
    const CifItemValue* v = nullptr;
    if (item.GetItemValue(row, &v) != kCifValuePresent || !v)
        return false;
    out = v->Number();
    return std::isfinite(out);
}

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

// The table holds short symbols: a full monoclinic symbol such as "C 1 2/m 1"
// (lattice and three axes, two of them "1") is read as its short form "C 2/m".
std::string ShortMonoclinicSymbol(const std::string& symbol)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < symbol.size()) {
        const std::size_t j = symbol.find(' ', i);
        const std::string w = symbol.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (!w.empty())
            words.push_back(w);
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    if (words.size() != 4 || std::count(words.begin() + 1, words.end(), std::string("1")) != 2)
        return symbol;
    for (std::size_t k = 1; k < 4; ++k)
        if (words[k] != "1")
            return words[0] + " " + words[k];
    return symbol;
}

class CifBlockReader {
public:
    CifBlockReader(const CifFile& cif, int block, TStructureFileRecord& record, bool log)
        : fCif(cif), fBlock(block), fRecord(record), fLog(log)
    {
    }

    bool Read(QString& error);

private:
    TAtom* Atoms() { return fRecord.atoms ? fRecord.atoms->atoms : nullptr; }
    int AtomCount() const { return fRecord.atoms ? std::min(fRecord.atoms->count, fRecord.numberOfAtoms) : 0; }
    bool EnsureAtoms(const CifDataItem& item, QString& error);
    bool ReadAtomSite(const CifDataItem& item, QString& error);
    void ReadElements(const CifDataItem& item);
    void ReadCell(const CifDataItem& item);
    void ReadTransformation(const CifDataItem& item);
    void ReadSpaceGroupNumber(const CifDataItem& item);
    void ReadSpaceGroupSymbol(const CifDataItem& item);
    bool ReadOperators(const CifDataItem& item, QString& error);
    bool Finish(QString& error);

    const CifFile& fCif;
    int fBlock;
    TStructureFileRecord& fRecord;
    bool fLog;
    CifImportState fState;
};

bool CifBlockReader::EnsureAtoms(const CifDataItem& item, QString& error)
{
    if (fRecord.atoms)
        return true;
    const std::uint32_t n = item.ValueCount();
    // One atom per row; the rows are already in memory, so their count is bounded by the file.
    if (n == 0 || n > std::uint32_t(std::numeric_limits<std::int32_t>::max() / 2)) {
        error = QStringLiteral("The atom sites of block %1 hold no atoms").arg(CifBlockName(fCif, fBlock));
        return false;
    }
    auto* array = new (std::nothrow) TAtomArray(std::int32_t(n));
    if (!array || !array->atoms) {
        delete array;
        error = QStringLiteral("Not enough memory for %1 atoms").arg(n);
        return false;
    }
    fRecord.ReplaceAtoms(array);
    fRecord.numberOfAtoms = std::int32_t(n);
    fState.hasElement.assign(n, false);
    fState.labels.assign(n, std::string());
    Log(fLog, QStringLiteral("Allocating Space for Atoms in CIF File:\t%1\n").arg(n));
    return true;
}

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
        if (!fState.hasElement[std::size_t(k)]) {
            // The label keeps what follows the symbol ("1" of "Fe1"), as structure files write it.
            char symbol[16], rest[TAtom::kLabelSize];
            SplitElementName(text.c_str(), symbol, sizeof symbol, rest, sizeof rest);
            atom.SetLabel(rest);
        }
        fState.hasElement[std::size_t(k)] = true;
    }
    if (std::uint32_t(n) > item.ValueCount())
        all = false;
    fState.elementsComplete = all;
    Log(fLog, QStringLiteral("\n"));
}

bool CifBlockReader::ReadAtomSite(const CifDataItem& item, QString& error)
{
    const CifString& name = item.itemName;
    const bool element = Is(name, "label_atom_id") || Is(name, "label") || Is(name, "id") || Is(name, "type_symbol");
    if (element) {
        if (fState.elementsComplete || item.definition.valueType != kCifText)
            return true;
        if (!EnsureAtoms(item, error))
            return false;
        ReadElements(item);
        return true;
    }
    int axis = -1;
    const char* logName = nullptr;
    enum { kCoordinate, kCartesian, kU, kB, kOccupancy } kind;
    if (Is(name, "fract_x") || Is(name, "fract_y") || Is(name, "fract_z")) {
        kind = kCoordinate;
        axis = name.Str().back() - 'x';
        logName = Is(name, "fract_x") ? "fract_x" : Is(name, "fract_y") ? "fract_y" : "fract_z";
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
        logName = "occupancy";
    } else {
        return true;
    }
    if (!EnsureAtoms(item, error))
        return false;
    const int n = AtomCount();
    Log(fLog, QStringLiteral("Reading %1 for %2 Atoms in CIF File...").arg(QLatin1String(logName)).arg(n));
    for (int k = 0; k < n; ++k) {
        double x = 0;
        if (!NumberAt(item, std::uint32_t(k), x))
            continue;
        TAtom& atom = Atoms()[k];
        switch (kind) {
        case kCoordinate:
        case kCartesian:
            (axis == 0 ? atom.x : axis == 1 ? atom.y : atom.z) = x;
            if (kind == kCartesian) {
                fState.minimum[axis] = std::min(fState.minimum[axis], double(float(x)));
                fState.maximum[axis] = std::max(fState.maximum[axis], double(float(x)));
            }
            break;
        case kU:
            atom.b = 8.0 * M_PI * M_PI * x;
            break;
        case kB:
            atom.b = x;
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
    if (kind == kOccupancy)
        fState.occupancy = true;
    Log(fLog, QStringLiteral("\n"));
    return true;
}

void CifBlockReader::ReadCell(const CifDataItem& item)
{
    double x = 0;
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
    if (std::sscanf(n.c_str(), "fract_transf_matrix[%d][%d]%c", &i, &j, &tail) == 2 && i >= 1 && i <= 3 && j >= 1 &&
        j <= 4) {
        if (!NumberAt(item, 0, x))
            return;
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

void CifBlockReader::ReadSpaceGroupNumber(const CifDataItem& item)
{
    double x = 0;
    if (!NumberAt(item, 0, x))
        return;
    const int number = int(x);
    if (number >= 1 && number <= kSpaceGroupCount) {
        fRecord.spaceGroup = std::int16_t(number);
        fState.numberRead = true;
    }
}

void CifBlockReader::ReadSpaceGroupSymbol(const CifDataItem& item)
{
    std::string text;
    const CifString* t = nullptr;
    const int state = item.GetValueString(0, &t);
    if (state == kCifNoValue)
        return;
    if (state == kCifValuePresent && t)
        text = t->Str();
    if (text.empty()) {
        fState.symbol = "P1";
        fRecord.spaceGroup = 1;
        fState.numberRead = true;
        fState.symbolRead = false;
        return;
    }
    fState.symbol = text;
    fState.symbolRead = true;
}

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
    if (n == 0)
        return true;
    for (std::uint32_t k = 0; k < n; ++k) {
        std::string text;
        TextAt(item, k, text);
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
        std::memset(fRecord.operators[k], 0, kOperatorTextSize);
        std::memcpy(fRecord.operators[k], text.data(), text.size());
    }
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
    std::stable_sort(order.begin(), order.end(),
                     [](const CifCategory* a, const CifCategory* b) { return a->index < b->index; });
    for (const CifCategory* c : order) {
        const CifString& cat = c->name;
        for (const CifDataItem& item : c->items) {
            const CifString& n = item.itemName;
            if (Is(cat, "atom_site")) {
                if (!ReadAtomSite(item, error))
                    return false;
            } else if (Is(cat, "cell")) {
                ReadCell(item);
            } else if (Is(cat, "atom_sites")) {
                ReadTransformation(item);
            } else if ((Is(cat, "symmetry") && Is(n, "int_tables_number")) ||
                       (Is(cat, "space_group") && Is(n, "IT_number")) ||
                       (Is(cat, "space_group_IT_number") && Is(n, "_space_group_IT_number"))) {
                ReadSpaceGroupNumber(item);
            } else if ((Is(cat, "symmetry") && Is(n, "space_group_name_H-M")) ||
                       (Is(cat, "space_group") && Is(n, "name_H-M_alt")) ||
                       (Is(cat, "space_group_name_H-M_alt") && Is(n, "_space_group_name_H-M_alt"))) {
                ReadSpaceGroupSymbol(item);
            } else if ((Is(cat, "symmetry_equiv") && Is(n, "pos_as_xyz")) ||
                       (Is(cat, "space_group_symop") && Is(n, "operation_xyz"))) {
                if (!ReadOperators(item, error))
                    return false;
            }
        }
    }
    return Finish(error);
}

bool CifBlockReader::Finish(QString& error)
{
    const QString blockName = CifBlockName(fCif, fBlock);
    if (!fRecord.atoms || AtomCount() <= 0) {
        error = QStringLiteral("Block %1 holds no atom sites").arg(blockName);
        return false;
    }
    const int n = AtomCount();
    for (int k = 0; k < n; ++k)
        if (!fState.hasElement[std::size_t(k)]) {
            const std::string& label = fState.labels[std::size_t(k)];
            error = label.empty() ? QStringLiteral("The atom %1 of block %2 has no element symbol").arg(k + 1).arg(blockName)
                                  : QStringLiteral("The atom '%1' of block %2 names no element this program knows")
                                        .arg(QString::fromUtf8(label.c_str()), blockName);
            return false;
        }
    TAtom* atoms = Atoms();
    if (!fState.temperature)
        for (int k = 0; k < n; ++k)
            atoms[k].b = 0.5;
    if (!fState.occupancy)
        for (int k = 0; k < n; ++k)
            atoms[k].occupancy = 1.0;
    if (fState.cartesian) {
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
            if (!(q > 1e-12) || !(fRecord.a > 0) || !(fRecord.b > 0) || !(fRecord.c > 0) || std::fabs(sg) < 1e-12) {
                error = QStringLiteral("Block %1 gives Cartesian coordinates in a cell that spans no volume")
                            .arg(blockName);
                return false;
            }
            const double vol = std::sqrt(q);
            const double A = fRecord.a, B = fRecord.b, C = fRecord.c;
            auto toFractional = [&](const double p[3], double f[3]) {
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
                atoms[k].x += 0.5 - (fmin[0] + fmax[0]) / 2;
                atoms[k].y += 0.5 - (fmin[1] + fmax[1]) / 2;
                atoms[k].z += 0.5 - (fmin[2] + fmax[2]) / 2;
            }
        }
    }
    if (!fState.numberRead && fState.symbolRead) {
        const int number = SpaceGroupNumberFromSymbol(ShortMonoclinicSymbol(fState.symbol).c_str());
        if (number >= 1 && number <= kSpaceGroupCount)
            fRecord.spaceGroup = std::int16_t(number);
    }
    return true;
}

} // namespace

bool FillRecordFromCifBlock(const CifFile& cif, int block, TStructureFileRecord& record, QString& error, bool log)
{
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
    record.numberOfAtomTypes = std::int16_t(AssignAtomTypes(record.atoms->atoms, record.numberOfAtoms));
    SortAtomsByType(record.atoms->atoms, record.numberOfAtoms);
    for (int k = 0; k < record.numberOfAtoms; ++k)
        record.atoms->atoms[k].ApplyCovalentRadius();
    record.calculationState = 1;
    const QString name = CifBlockName(cif, block);
    record.SetTitle(name.toUtf8().left(kRecordTitleSize - 1).constData());
    return true;
}

// ---- the record importer and the crystal from a CIF block ----

TStructureFileRecord::TStructureFileRecord(const QString& path, int type) : TStructureFileRecord(false)
{
    if (type == 2) {
        if (!ReadCIF(path))
            throw "Read Error";
    }
}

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
    if (blocks.empty() || !FillRecordFromCifBlock(cif, blocks.front(), *this, error, true)) {
        SetDefaults(false);
        readOk = false;
        readError = error.isEmpty() ? QStringLiteral("The file %1 holds no structure").arg(FileName(path)) : error;
        if (!keepReadError)
            ShowAlert(readError);
        return false;
    }
    readOk = true;
    return true;
}

namespace {

std::unique_ptr<TStructureFileRecord> CrystalRecordFromCif(const CifFile& cif, int block)
{
    auto record = std::make_unique<TStructureFileRecord>(false);
    QString error;
    if (!FillRecordFromCifBlock(cif, block, *record, error, true))
        throw "Read Error";
    return record;
}

} // namespace

TCrystal::TCrystal(const CifFile& cif, int blockIndex) : TCrystal(CrystalRecordFromCif(cif, blockIndex).get())
{
    // The record was this constructor's own and is gone: the crystal keeps its copy.
    structureRecord = nullptr;
}
