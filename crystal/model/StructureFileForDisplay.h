#pragma once
// A crystal read from a structure file only to be looked at (no simulation
// document): ".at" (any suffix containing "at"), ".xyz", ".ems" defaults.
#include <QString>

class TCrystal;

// The crystal (owned by the caller), named by the file's base name and keeping
// the path as its file; null with a message for an unreadable or unknown file.
TCrystal* ReadStructureFileForDisplay(const QString& path, QString& error);
