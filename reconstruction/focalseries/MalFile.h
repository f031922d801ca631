#pragma once
// The MAL parameter file of a focal series of raw ".dat" images: 29 text
// rows of 67 characters (value field of 12, description, type, row number)
// naming the series, the image layout, the sampling, the microscope, the
// image count and the focus, then settings of an outside reconstruction
// written with fixed values. Written when the simulation palette saves a
// focal series ("MAL Input File"); read back to set up a reconstruction.
//
// Units are the file's: nm, nm per pixel, keV, mm, mrad, 1/nm. The swap
// attribute (third number of row 4) says the ".dat" files are big-endian;
// the palette writes little-endian files, so it writes 0.
#include <QString>
#include <memory>

class TImage;
struct TIERecord;

// The options of the palette's MAL output, kept for the whole run.
struct TMalFileOptions {
    bool pcLineEndings = true; // rows end in CR LF, else LF
    int imageSize = 1024;      // 256, 512 or 1024 pixels
    float sampling = 0.02f;    // nm per pixel of the written images
    float scalingK = 5000;     // "Scaling of simulation (y = kx + b)": kept, not used
    float scalingB = 0;
    bool createMalFile = true;
    int sequenceNumber = 1;    // in the name of a single written image
    QString outputPath;        // folder + "/" + name, no suffix
    QString outputName;        // the name part
    bool montage = false;      // several images: numbered automatically
};

// The values a MAL file carries.
struct TMalFileRecord {
    bool pcLineEndings = true;
    int imageSize = 1024;           // pixels
    float samplingRate = 0.0061f;   // nm per pixel (row 5)
    float electronEnergy = 300;     // keV (row 10)
    float sphericalAberration = 0.6f; // mm (row 11)
    float convergenceAngle = 0.2f;  // mrad (row 12)
    float defocusSpread = 3;        // nm (row 13)
    float apertureRadius = 12.5f;   // 1/nm (row 14)
    float vibrationAmplitude = 0;   // nm (row 8)
    int imageCount = 20;            // row 16
    float firstDefocus = -230;      // nm (row 17)
    float focalIncrement = -2.6f;   // nm, underfocus negative (row 18)
};

// The file's bytes for the series name (the MAL path's file name without
// its suffix): each value written over the start of its template row, the
// row kept at 67 characters. Empty with a message for a name the readers
// could not take back (empty, with a blank, or longer than a row).
QByteArray MalFileBytes(const QString& seriesName, const TMalFileRecord& record, QString* error);

// Writes the file, adding ".mal" unless the suffix already holds "mal" (any
// case); an existing file is replaced. False with a message naming the file
// when it cannot be written.
bool WriteMalFile(const QString& path, const TMalFileRecord& record, QString* error);

// Reads a MAL file into the record as a numbered raw series (base name
// "<name>_", extension ".dat", 16-bit unsigned pixels, the file's header
// length, size and byte order), the microscope in the record's units, the
// image count, the focus of every image (the focus of the first image used
// is (F - 1) x step + first defocus, F the number of row 19), and whether the
// images are simulated (row 26 exactly "OFF": simulated, no alignment, no
// focus search). Returns the first image of the series; null with a
// message when the file cannot be read, is unusable, or its first image is
// missing (the record keeps what was read; a file that cannot be opened
// changes nothing, and lines it lacks leave their fields as they were).
std::unique_ptr<TImage> ReadMalFile(const QString& path, TIERecord& record, QString* error);
