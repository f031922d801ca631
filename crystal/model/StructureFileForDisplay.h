#pragma once
// A structure file opened only to show its crystal (no simulation): the record
// by the file's suffix (".at", ".xyz", ".cif", ".ems") and the crystal built from
// it, named after the file. The dialog that picks the file belongs to the crystal
// windows; this is the reading behind it.
#include <QString>

#include <memory>

class TCrystal;

// The crystal of the file at path, or null with "Unable to open file <path>" for a
// file that cannot be opened or has no reader, and "Encoutered an error reading
// the file <path>" (with the reader's reason when it gave one) for bad contents.
std::unique_ptr<TCrystal> ReadStructureFileForDisplay(const QString& path, QString& error);
