#pragma once
// The program's own structure file (".at"): cell, space group, zone axis, slicing,
// basis atoms, microscope and specimen settings, and symmetry operators.
#include <QByteArray>
#include <QString>

struct TStructureFileRecord;
struct TAtom;

// The two readers share one format and differ in a few rules: the document reader
// accepts atomic numbers 1..92 only and keeps coincident atoms; the record reader
// accepts all 98 symbols and drops zero-occupancy atoms and duplicates at z = 0.
enum class TAtReaderKind { Record, Document };

// Parses a whole ".at" text into rec (after SetDefaults). On failure one alert names
// the line; readOk becomes false and false is returned.
bool ParseAtText(const QByteArray& text, TStructureFileRecord& rec, TAtReaderKind kind);

// The document reader: reads the file at path (a byte 0xFF ends the text).
bool ReadAtDocumentFile(const QString& path, TStructureFileRecord& rec);

// Writes an ".at" file from the values in rec and the given atoms (the basis, or the
// unit cell for the expanded form). A suffix other than "at" is replaced; path
// receives the name used. The expanded form writes P1 with the first operator only.
// Returns false after an alert when the file could not be written completely; an
// existing file is then left as it was.
bool WriteAtFile(QString& path, const TStructureFileRecord& rec, const TAtom* atoms, int atomCount,
                 int typeCount, bool expandToP1);

// The text WriteAtFile would write. withoutRecord: a crystal that belongs to no
// document writes its own fixed values for the g-max, operator and settings
// lines (one g-max value, "operators 1 0", no box of its own).
QByteArray FormatAtText(const TStructureFileRecord& rec, const TAtom* atoms, int atomCount, int typeCount,
                        bool expandToP1, bool withoutRecord = false);
// One slice of a crystal cut along c: a P1 cell in the short layout (atoms
// without colour and radius, a short microscope line, fixed trailing lines).
QByteArray FormatSliceAtText(const TStructureFileRecord& rec, const TAtom* atoms, int atomCount, int typeCount);

// Shared by the structure writers: replaces a suffix other than `suffix` by it,
// checks write permission and writes the bytes atomically. Alerts on failure; a file
// that cannot be opened is reported as openFailure followed by the file name, or
// with the path in place of its "%s".
bool WriteStructureBytes(QString& path, const char* suffix, const QByteArray& bytes,
                         const char* openFailure = "Error opening the file ");

// Reduces a direction to its smallest whole indices when all components are whole.
void ReduceZoneIndices(double* v, int n);
