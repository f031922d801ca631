#pragma once
// File names and text tables of the palette's file output. Headless.
#include <QString>
#include <QStringList>

class TArray;
class TSimulation;

// The files written for `count` results at `prefix` (path without suffix)
// in output file type 2 (raw floats, ".bin"), 3-5 (TIFF, ".tif"), 7 (one
// MRC file, ".mrc") or 8 (EBN, ".ebn"): numbered "_001" ... "_009", "_010"
// ... when there are several, "_001" for a single file. Every result gets
// a name of its own, so no file of a run overwrites another.
QStringList OutputFileNames(const QString& prefix, int type, int count);

// The reflections of a transformed result (complex, reciprocal-space order)
// as a text table: h, k, |g| (1/A), amplitude, phase (degrees), intensity,
// one line per reflection inside the simulation's g-max (all when it has
// none), strongest first. False with a message naming the file.
bool WriteReflectionTable(const TSimulation& sim, const TArray& transform, const QString& path, QString& error);
