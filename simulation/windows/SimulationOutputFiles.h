#pragma once
// File names and text tables of the palette's file output. Headless.
#include <QString>
#include <QStringList>

class TArray;
class TSimulation;

// The files written for `count` results at `prefix` (path without suffix)
// in output file type 2 (raw floats, ".bin"), 3-5 (TIFF, ".tif"), 6 (the
// 16-bit images of a focal series with its MAL file, ".dat"), 7 (one
// MRC file, ".mrc") or 8 (EBN, ".ebn"): numbered "_001" ... "_009", "_010"
// ... when there are several, "_001" for a single file. Every result gets
// a name of its own, so no file of a run overwrites another.
QStringList OutputFileNames(const QString& prefix, int type, int count);

// The reflections of a transformed result (complex, reciprocal-space order) as the
// diffraction pattern of the simulation exports them: crystal indices h k l, the
// normalised intensity (or the amplitude with amplitudes) and the phase in units of pi,
// one line per spot. structureFactors: the result is a projected potential. False with
// a message naming the file.
bool WriteReflectionTable(const TSimulation& sim, const TArray& transform, const QString& path, bool structureFactors,
                          bool amplitudes, QString& error);
