#pragma once
// A small file object over QFile and QTextStream: opens with a permission
// check and messages of its own, reads text lines, writes raw bytes. The
// script's file values are built on it. Messages: the permission alert and
// the "Unable to open file" information box (core/Alerts.h).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>

class QFile;
class QTextStream;

class TFile {
public:
    enum { kReadOnly = 0, kWriteOnly = 1 };

    TFile();
    explicit TFile(const QString& path);
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    void Close();
    void SetPath(const QString& path);
    bool Open(const QString& path, int mode);
    bool Open(int mode);

    // Reads the next line without its line end into buffer as UTF-8; at most
    // maxLength characters are read and at most maxLength bytes plus the
    // terminator are written. A longer line arrives in pieces; a character is
    // never split, and one that does not fit starts the next piece.
    bool ReadLine(char* buffer, int maxLength);
    // The rest of the file open for reading, as UTF-8; false when nothing is
    // open for reading.
    bool ReadAll(QByteArray& text);
    // Writes length bytes to the open file (or the attached stdio stream);
    // returns the count written, 0 when nothing is open for writing.
    std::int64_t WriteBytes(const char* data, int length);

    // stdio stream that Close closes and WriteBytes writes to, when set.
    void SetStdioStream(std::FILE* stream) { fStdio = stream; }

    bool IsOpen() const { return fOpen; }
    std::int64_t Size() const { return fSize; }
    // Complete base name and path given at construction (empty otherwise).
    const QString& Name() const { return fName; }
    const QString& Path() const { return fPath; }
    // The path of the file object in use (after SetPath the new one); empty
    // without one.
    QString FilePath() const;

private:
    bool OpenFile(int mode, const QString& nameForMessage);

    QFile* fFile = nullptr;
    QTextStream* fStream = nullptr;
    QString fName;
    QString fPath;
    QString fPending; // the rest of a piece too long for the last buffer
    std::int64_t fSize = 0;
    bool fOpen = false;
    std::FILE* fStdio = nullptr;
};
