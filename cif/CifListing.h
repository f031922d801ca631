#pragma once
// The text listing of a parsed file's data blocks (the "Parse CIF File..."
// command writes it to the log): blocks, categories, items with their keywords,
// and every value by the item's kind. No fixed-size lines: texts of any length.
#include <string>

class CifFile;

// Blocks from firstBlock on (the blocks before it are the dictionaries).
std::string CifListing(const CifFile& cif, int firstBlock);
