#pragma once
// Peak files: the tab-delimited text file of 2D peaks ("X\tY\tIntensity",
// then x, y, value per line), the 3D text file ("X\tY\tZ\tPeakValue"), the
// structure files with one Cu atom per peak (written only; they open as a
// crystal) and the headerless ".smp" file of three little-endian float32
// arrays (x - W/2, H/2 - y, value). The 2D writers are
// TPeakArray::WritePeaks and TPeakList::SavePeaks.
//
// Readers are bounded: any line length, any header word length; a data
// line that does not give all its numbers is skipped. A header with too few
// words is "Error Reading the file <path>".
#include <QByteArray>
#include <QString>

#include "core/TListArray.h"
#include "peaks/TPeak.h"

class TImage;
class TImage3D;
class TPeakList;
struct TPeak3D;

// The 2D text file as a 3 x n table image; row 0 is the last valid line.
// Null with a message when the file cannot be read or its header is
// unreadable; null without one when no data line is valid. When the file
// cannot be opened, openError (when given) receives the system's reason.
TImage* ReadPeakListFromTextFile(const QString& path, QString& error, QString* openError = nullptr);
// The same from bytes already read (path only names the file in messages).
TImage* ParsePeakListText(const QByteArray& bytes, const QString& path, QString& error);
// A list rebuilt from such a table: index 0 is the file's first peak.
TPeakList* PeakListFromTable(const TImage& table);

// The 3D text file in file order; an empty list for a header without data
// lines; null with a message when unreadable.
TListArray<TPeak3D>* ReadPeak3DListFromTextFile(const QString& path, QString& error, QString* openError = nullptr);
// Tells the user why a read gave nothing: a file that could not be opened in
// an information box titled "Unable to open file", any other message as an
// alert; a file without peaks stays quiet.
void ShowPeakFileReadFailure(const QString& error, const QString& openError);
TListArray<TPeak3D>* ParsePeak3DListText(const QByteArray& bytes, const QString& path, QString& error);

bool WritePeak3DTextFile(TListArray<TPeak3D>& peaks, const QString& path, QString& error);
// The text that writer writes.
QByteArray Peak3DTextBytes(TListArray<TPeak3D>& peaks);
bool WritePeak3DStructureFile(TListArray<TPeak3D>& peaks, const TImage3D& volume, const QString& path,
                              QString& error);

// printf-formatted text appended to out.
void AppendPrintf(QByteArray& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The fixed microscope and symmetry block that ends every peak structure
// file (no line end after it).
const char* PeakStructureFileTail();

// path with "." + extension appended unless its suffix already is that
// extension (compared case-insensitively).
QString PeakFilePathWithExtension(const QString& path, const QString& extension);
