#pragma once
// The aberration parameter file of the correction window ("%s_Aberrations.txt"):
// eleven lines of 8-bit text, each a description, a colon, two tabs (one on
// the voltage line) and the value(s), ended by a single line feed:
//   1 sampling (A), 2 voltage (kV), 3 Cs (mm), 4 Cs5 (mm), 5 spread of focus
//   (A), 6 convergence (mrad), 7 outer aperture (1/A), 8 focus correction
//   (A), 9-11 magnitude (A) and azimuth (degrees) of the 2-fold and 3-fold
//   astigmatism and the coma corrections.
// The reader takes the next non-blank line for each (at most 255
// characters), the number(s) after its first colon; the descriptions are not
// compared. It reads files from outside: every read is bounded, a value that
// does not parse keeps the field, and nothing a file holds is used as a path.
//
// Also the export of a focal series computed from the exit wave (raw 32-bit
// floats, one file per focus of the record's series).
#include <QString>
#include <array>

class TImage;
struct TIERecord;
class TReconstructionSink;

struct TAberrationFileValues {
    float sampling = 0.2f;
    float voltage = 300;
    float cs = 0.6f;          // mm
    float cs5 = 0;            // mm
    float focusSpread = 30;   // A
    float convergence = 0.2f; // mrad
    float aperture = 1.5f;    // 1/A
    float focus = 0;
    float twoFold = 0, twoFoldAngle = 0;
    float threeFold = 0, threeFoldAngle = 0;
    float coma = 0, comaAngle = 0;
};

// The file's text.
QString AberrationFileText(const TAberrationFileValues& values);
// Writes it; false with a message naming the file when it cannot be
// created or written completely.
bool WriteAberrationFile(const QString& path, const TAberrationFileValues& values, QString* message);

struct TAberrationFileRead {
    int linesRead = 0;   // values stored from this many lines (11: all)
    bool opened = false;
    QString error;       // the system's text when not opened, or the missing-colon alert
    QString log;         // the eleven lines as written, when all were read
};
// Reads into values (fields of unread or unparsable lines keep theirs).
TAberrationFileRead ReadAberrationFile(const QString& path, TAberrationFileValues& values);
// The same from bytes in memory.
TAberrationFileRead ParseAberrationFile(const QByteArray& bytes, TAberrationFileValues& values);

// The series file name: stem, the number (digit code 0 plain, 1 two, 2 three)
// and ".raw".
QString FocalSeriesExportName(const QString& stem, int number, int numberDigits);
// The images linear imaging makes of the wave at the record's per-image
// focus (its microscope, record units; its sampling), for the images used,
// written into folder as stem + number + ".raw" (numbers from firstNumber).
// Stops at the first failed write: false with the message; `written`
// counts the files written.
bool ExportFocalSeries(const TImage& exitWave, const TIERecord& record, const QString& folder, const QString& stem,
                       bool linear, TReconstructionSink& sink, int* written, QString* message);
