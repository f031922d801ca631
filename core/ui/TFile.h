#pragma once
// A small file object over QFile and QTextStream: opens with a permission
// check and messages of its own, reads text lines, writes raw bytes.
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
    // terminator are written (a multi-byte character is never split).
    bool ReadLine(char* buffer, int maxLength);
    // Writes length bytes to the open file (or the attached stdio stream);
    // returns the count written, 0 when nothing is open for writing.
    std::int64_t WriteBytes(const char* data, int length);

    // stdio stream that Close closes and WriteBytes writes to, when set.
    void SetStdioStream(std::FILE* stream) { fStdio = stream; }

    bool IsOpen() const { return fOpen; }
    std::int64_t Size() const { return fSize; }
    const QString& Name() const { return fName; }
    const QString& Path() const { return fPath; }

private:
    bool OpenFile(int mode, const QString& nameForMessage);

    QFile* fFile = nullptr;
    QTextStream* fStream = nullptr;
    QString fName;
    QString fPath;
    std::int64_t fSize = 0;
    bool fOpen = false;
    std::FILE* fStdio = nullptr;
};
