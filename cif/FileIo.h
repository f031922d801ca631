#pragma once
// A whole text file in memory with a read position and the current line: the
// file part of the CIF tokenizer. Carriage returns before line feeds become
// blanks and the text ends at its first NUL. Files above kMaxFileBytes are
// refused by size, so every position fits the 64-bit counters here.
#include "cif/CifString.h"

#include <cstdint>
#include <string>

class FileIo {
public:
    static constexpr std::int64_t kMaxFileBytes = std::int64_t(1) << 31;

    virtual ~FileIo() = default;

    // 1, or 10001 bad mode, 10002 no permission (or a file too large), 10003 missing file.
    int Open(const char* path, char mode);
    // Takes the text as the file's content (tests, fuzzing, included text).
    void OpenText(std::string text, const char* path);

    // The next character (0-255) or -1 at the end.
    int NextChar()
    {
        if (fPosition >= fText.size())
            return -1;
        const unsigned char c = static_cast<unsigned char>(fText[fPosition++]);
        if (c == '\n')
            ++fLine;
        return c;
    }
    int PeekChar() const { return fPosition < fText.size() ? static_cast<unsigned char>(fText[fPosition]) : -1; }
    enum class SeekFrom { Current, Start, End };
    // Moves by offset from the current position, the start or the end, clamped to
    // the text. A relative move corrects the line by the newlines stepped over;
    // the other two count it again from the start.
    void Seek(std::int64_t offset, SeekFrom from = SeekFrom::Current);
    // Where a token began, to read it again.
    struct Mark {
        std::size_t position;
        int line;
    };
    Mark GetMark() const { return {fPosition, fLine}; }
    void Restore(const Mark& m)
    {
        fPosition = m.position;
        fLine = m.line;
    }

    int GetLine() const { return fLine; }
    std::int64_t GetPosition() const { return std::int64_t(fPosition); }
    const CifString& GetPath() const { return fPath; }
    std::int64_t ModificationTime() const { return fModificationTime; }
    std::uint32_t NewlineCount() const { return fNewlines; }
    const std::string& Text() const { return fText; }
    // A message for the last failed Open (the size refusal names the size).
    const std::string& OpenError() const { return fOpenError; }

    static int CheckAccess(const char* path, char mode);

    // The first byte no CIF text holds (a control character other than tab, line
    // feed and carriage return, or the NUL where the text was cut), with its line;
    // line 0 when there is none.
    int ForeignByteLine() const { return fForeignByteLine; }
    unsigned char ForeignByte() const { return fForeignByte; }

protected:
    std::string fText;
    std::size_t fPosition = 0;
    int fLine = 1;
    char fMode = 'r';
    std::uint32_t fNewlines = 0;
    std::int64_t fModificationTime = 0;
    CifString fPath;
    std::string fOpenError;
    int fForeignByteLine = 0;
    unsigned char fForeignByte = 0;
};
