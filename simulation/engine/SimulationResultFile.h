#pragma once
// The binary result files of a simulation (".pout" potentials, ".mout" exit
// waves, ".iout" images, ".hout" image-plane waves): an 80-byte header, or
// the older 32-byte header, or none, then items of width x height samples
// back to back (32-bit little-endian floats; complex samples are real,
// imaginary pairs), rows one after another.
//
// Files are untrusted: sizes in the header must be positive and every item
// read must lie inside the file before anything is allocated; a header that
// does not match the simulation refuses the file (reading on would hand
// another zone's, cell's or size's records to calculations, on threads that
// cannot ask). Errors are false plus a message naming the file. Any thread,
// one reader per thread.
#include <cstdint>
#include <memory>
#include <vector>

#include <QFile>
#include <QString>

#include "image/TArray.h"

constexpr int kResultHeaderBytes = 80;
constexpr int kShortResultHeaderBytes = 32;
constexpr char kResultMagic[] = "MACQUOREL-1";  // 11 characters and a zero
constexpr char kShortResultMagic[] = "MACQUOREL";
// Slice counts are kept in 16 bits, so a run takes at most this many slices.
constexpr int kMaxResultSlices = 32767;

enum class TResultHeaderKind { kNone = 0, kShort = 1, kFull = 2 };

struct TResultFileHeader {
    TResultHeaderKind kind = TResultHeaderKind::kFull;
    std::int16_t zone[3] = {0, 0, 1};
    std::int16_t width = 0, height = 0;
    std::int16_t count = 1;  // 1: the items fill the rest of the file
    bool complex = false;
    float a = 0, b = 0, gamma = 90, gMax = 0;  // full header only

    int Length() const;  // 0, 32 or 80
};

// The 80 bytes of a full header.
QByteArray EncodeResultHeader(const TResultFileHeader& header);
// Kind and fields from the first bytes of a file (fewer than 80 are allowed
// for the short and missing forms).
TResultFileHeader DecodeResultHeader(const QByteArray& bytes);

// What the simulation expects of its own result files.
struct TResultExpectation {
    std::int16_t zone[3] = {0, 0, 1};
    int width = 0, height = 0;
    float a = 0, b = 0, gamma = 90, gMax = 0;
};

// How far a full header's a, b (A), gamma (degrees) and g-max (1/A) may lie
// from the simulation's and still match.
constexpr float kResultCellTolerance = 0.1f;

// True when a full or short header matches (the fields it has): zone, size,
// a count word of 1 and, for a full header, the cell and g-max within
// kResultCellTolerance. False with the message of the first mismatch (the
// current value before the file's).
bool CheckFileHeader(const TResultFileHeader& header, const TResultExpectation& expected, QString& error);

// Whether the file at path may be read, or (existing) changed: as the system
// grants it and as the file's own permission bits say, so a file its owner
// protected is left alone whoever runs the program.
bool MayReadResultFile(const QString& path);
bool MayModifyResultFile(const QString& path);

// Writes the 80 header bytes at the file's position.
bool WriteFileHeader(QFileDevice& file, const TResultFileHeader& header, QString& error);
// Opens a new result file (truncating it) and writes its header. An existing
// file the user may not change is left as it is ("You do not have the
// permission to modify existing file <path>").
bool CreateResultFile(QFile& file, const TResultFileHeader& header, QString& error);
// Appends one item's samples (complex or real as the array is).
bool AppendResultItem(QFile& file, const TArray& item, QString& error);

// A result file of the simulation opened for reading items.
class TResultFileReader {
public:
    // Samples of ".mout" and ".hout" files are complex and of ".iout" files
    // real, whatever the header's flag; other files follow the flag, and
    // defaultComplex when they have no header. Refuses a missing file
    // ("Input File does not exist <path>"), one the user may not read ("You do
    // not have the permission to read the file <path>") and a mismatched header.
    bool Open(const QString& path, const TResultExpectation& expected, bool defaultComplex, QString& error);
    int ItemCount() const { return fItems; }
    bool IsComplex() const { return fComplex; }
    TResultHeaderKind Kind() const { return fHeader.kind; }
    // Item n into a new array of the expected size; false when it is not in the file.
    bool ReadItem(int n, TArray& item, QString& error);

private:
    QFile fFile;
    TResultFileHeader fHeader;
    int fWidth = 0, fHeight = 0;
    bool fComplex = false;
    int fItems = 0;
};

// A result file opened on its own (for display): the header's sizes, all its
// items. A count word of 1 means as many items as fit; a larger count must fit
// the file; a count of 0 or less, or a headerless file, is refused. The
// header is kept even when refused (a headerless file says kNone).
struct TResultFileContents {
    TResultFileHeader header;
    std::vector<TArray> items;
};
bool ReadResultFileItems(const QString& path, TResultFileContents& contents, QString& error);
