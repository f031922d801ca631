#pragma once
// The reconstruction parameter file "<base name>_Reconstruction.txt": the
// settings, the series and the per-image focus, lock and shift of a run, one
// item per line ("description:<tab><tab>value(s)", lines ending in a line
// feed). Written at the end of a Gerchberg-Saxton run beside the series and
// shown in a reconstruction log window; read back when the user picks it as
// the series of a new run.
//
// Reading is bounded by what the record can hold: counts clamp to 1 ..
// kMaxFocalSeriesImages and the images used to the count, and image names
// must be plain file names in the series folder.
#include <QString>
#include <vector>

#include "core/ValueTypes.h"

struct TIERecord;

// The lines of the file for the record; shifts: one per image, or null
// (written as 0). A one-file series writes one line per image used with its
// position; a numbered series the file name of each image.
QString ReconstructionParametersText(const TIERecord& record, const std::vector<FPoint>* shifts);

// Writes the text to path (replacing a file there). False with a message
// naming the file when it cannot be written.
bool WriteReconstructionParameterFile(const QString& path, const TIERecord& record,
                                      const std::vector<FPoint>* shifts, QString* error);

// Reads a parameter file into the record: the series (numbered files, or one
// file with the number of images used, first position and increment), its
// folder (the parameter file's own folder when the folder written in it does
// not exist), the per-image focus, lock and shift, the microscope and the
// processing options; the last six lines (areas, fade, coma and the two
// astigmatisms) may be missing. False with a message when the file cannot be
// opened, a required line is missing, lacks its colon, names an image
// outside the series folder or numbers a one-file series beyond the largest
// int; the record may then be partly filled. A file that cannot be opened
// gives errorTitle (when asked for) "Unable to open file" and error the path
// and the system's reason; without errorTitle the title leads the text.
bool ReadReconstructionParameterFile(const QString& path, TIERecord& record, QString* error,
                                     QString* errorTitle = nullptr);
