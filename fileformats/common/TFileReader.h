#pragma once
// Reads an untrusted file: every read is checked against the file's length,
// a failed read leaves the position where it was. Small reads go through a
// buffer; large blocks are read straight into the caller's memory.
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

class TFileReader {
public:
    // False with `error` holding the system's reason when the file cannot be opened.
    bool Open(const QString& path, QString& error);
    void Close();
    std::int64_t Size() const { return fSize; }
    std::int64_t Pos() const { return fPos; }
    std::int64_t Remaining() const { return fSize - fPos; }
    bool Seek(std::int64_t pos);
    bool Skip(std::int64_t n) { return n >= 0 && n <= Remaining() && Seek(fPos + n); }
    bool Read(void* dst, std::int64_t n);

    template <typename T>
    bool ReadLE(T& v)
    {
        unsigned char b[sizeof(T)];
        if (!Read(b, sizeof(T))) return false;
        v = FromBytes<T>(b, false);
        return true;
    }
    template <typename T>
    bool ReadBE(T& v)
    {
        unsigned char b[sizeof(T)];
        if (!Read(b, sizeof(T))) return false;
        v = FromBytes<T>(b, true);
        return true;
    }
    template <typename T>
    bool ReadValue(T& v, bool bigEndian) { return bigEndian ? ReadBE(v) : ReadLE(v); }

    template <typename T>
    static T FromBytes(const unsigned char* b, bool bigEndian)
    {
        unsigned char t[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            t[i] = bigEndian ? b[sizeof(T) - 1 - i] : b[i];
        T v;
        std::memcpy(&v, t, sizeof(T));
        return v;
    }

private:
    QFile fFile;
    std::int64_t fSize = 0;
    std::int64_t fPos = 0;
    std::vector<char> fBuf;
    std::int64_t fBufStart = 0;
    std::int64_t fBufLen = 0;
    bool Fill(std::int64_t pos);
};

// "<reason> (<file name>)": every reader's failure names the file.
QString FileMessage(const QString& path, const QString& reason);
