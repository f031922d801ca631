#pragma once
// Structures from CIF files: the file is read against the installed dictionaries
// (core-CIF names take the dictionary's spelling), and one data block's atom
// sites, cell, transformation, space group and operators fill a structure-file
// record. The document importer, the record importer and the crystal built from a
// CIF block all go through FillRecordFromCifBlock.
//
// Sound rules where the plain reading would mislead: an atom whose label and type
// symbol give no element is refused by name (never made copper); U items always
// give B = 8 pi^2 U; Cartesian coordinates without a transformation are converted
// with the cell's angles; more operators than the record holds, or longer
// operator texts, refuse the block; values "?" and "." keep the defaults.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CifFile;
struct TStructureFileRecord;

// What stopped a read, for a caller that words the failure itself.
struct TCifReadFailure {
    bool parse = false; // the file does not parse; the reader's errors and warnings stay in the CifFile
    QString thrown;     // a text the reader threw, as thrown
};

// Reads path against the dictionaries of dictionaryFolder (empty: CifDictionaryFolder()).
// False with a message naming the file (and the first error line of a parse failure);
// A parse failure also prints every block's errors and warnings to standard output.
// failure, when given, tells a parse failure or a thrown text apart.
bool ReadCifStructureFile(const QString& path, CifFile& cif, QString& error,
                          const QString& dictionaryFolder = QString(), TCifReadFailure* failure = nullptr);

// The messages the two dictionary blocks carry about their own definitions
// (thousands: they concern the dictionaries, never the file read against them).
std::uint32_t CifDictionaryMessageCount(const CifFile& cif);

// The data blocks of the structure file: blocks after the two dictionary blocks
// that hold atom sites (all of them when none does).
std::vector<int> CifStructureBlocks(const CifFile& cif);

// Who writes the progress lines of a block's reading to the log window: nobody,
// the record importer, or the crystal built from a block (whose occupancy line
// spells the item "Occupancy").
enum class TCifLog { None, Record, Crystal };

// Fills record (atoms, cell, space group, operators) from block, logging as log
// says. False with a message when the block yields no atom or is refused.
bool FillRecordFromCifBlock(const CifFile& cif, int block, TStructureFileRecord& record, QString& error,
                            TCifLog log = TCifLog::None);

// How the document importer lets the user choose among several structures: the
// candidate blocks in, the chosen block out (-1: the user cancelled). Installed by
// the crystal windows; without one the first block is taken and the log says so.
// Thrown by the document importer when the user dismisses the choice.
inline constexpr const char* kCifChoiceCanceled = "Canceled";

using TCifStructureChooser = std::function<int(const CifFile& cif, const std::vector<int>& blocks)>;
void SetCifStructureChooser(TCifStructureChooser chooser);
const TCifStructureChooser& CifStructureChooser();

// The data block name of a block, for titles and the chooser.
QString CifBlockName(const CifFile& cif, int block);
