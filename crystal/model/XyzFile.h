#pragma once
// XYZ atom lists: element symbols with Cartesian positions in Angstrom, placed in an
// orthogonal P1 box that leaves 2 Angstrom around the atoms.
#include <QString>

struct TStructureFileRecord;
struct TAtom;

// The document importer: reads the file at path into rec; atom lines may carry a colour.
// Returns false after an alert; "Found only %d of %d atoms" is a warning only.
bool ReadXyzDocumentFile(const QString& path, TStructureFileRecord& rec);

// Makes the box cell around atoms[0..count) (Cartesian in, fractional out).
// singlePrecision follows the document importer's float arithmetic.
void MakeXyzBoxCell(TAtom* atoms, int count, TStructureFileRecord& rec, bool singlePrecision);
