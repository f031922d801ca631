#pragma once
// A structure file opened only to show its crystal (no simulation): the record
// by the file's suffix (one containing "at", "xyz", "cif" or "ems") and the crystal built from
// it, named after the file. The dialog that picks the file belongs to the crystal
// windows; this is the reading behind it.
#include <QString>

#include <memory>

class TCrystal;

// Whether the file's suffix names a reader: it contains, ignoring case, "at"
// (so "dat" too), "xyz", "cif" or "ems", tested in that order.
bool HasStructureFileReader(const QString& path);

// The crystal of the file at path, or null with "Unable to open file <path>" for a
// file that cannot be opened or has no reader, and "Encountered an error reading
// the file <path>" (with the reader's reason when it gave one) for bad contents.
// A read that failed part way shows no crystal: its record holds the lines before
// the failure and defaults after it (copper atoms at the origin for the ones not
// read), which would be shown as if they were the file's structure.
std::unique_ptr<TCrystal> ReadStructureFileForDisplay(const QString& path, QString& error);
