/*
 * Loads a whole file into memory and serves it as cleaned text with a read position and a line
 * number. Open checks access, the kind of file and, for reading, its size, then hands the bytes to
 * OpenText, which also takes text from elsewhere. OpenText resets position and line, so marks
 * taken earlier do not apply to the new text. Seek keeps the line number in step with the
 * position.
 */
#include "cif/FileIo.h"

#include "cif/CifResultCodes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

int FileIo::CheckAccess(const char* path, char mode)
{
    if (!path)
        return kCifMissingFile;
    const char m = char(std::tolower(static_cast<unsigned char>(mode)));
    if (m != 'r' && m != 'a' && m != 'w')
        return kCifBadMode;
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (m == 'r') {
        if (!exists)
            return kCifMissingFile;
        return ::access(path, R_OK) == 0 ? kCifOk : kCifNoPermission;
    }
    // A missing file is reported as missing only for reading; for 'a' and 'w' it is a permission
    // failure, so neither mode creates one.
    if (!exists)
        return kCifNoPermission;
    return ::access(path, W_OK) == 0 ? kCifOk : kCifNoPermission;
}

int FileIo::Open(const char* path, char mode)
{
    fOpenError.clear();
    const int access = CheckAccess(path, mode);
    if (access != kCifOk)
        return access;
    fPosition = 0;
    fLine = 1;
    fPath = CifString(path);
    fMode = char(std::tolower(static_cast<unsigned char>(mode)));
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || !fs::is_regular_file(path, ec))
        return kCifMissingFile;
    const auto time = fs::last_write_time(path, ec);
    if (ec)
        return kCifMissingFile;
    fModificationTime = std::int64_t(time.time_since_epoch().count());
    if (fMode != 'r')
        return kCifOk;
    if (size > std::uintmax_t(kMaxFileBytes)) {
        fOpenError = "The file is too large to be read (" + std::to_string(size >> 20) + " MB)";
        return kCifNoPermission;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kCifNoPermission;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), std::streamsize(size));
    // Fewer bytes than announced can arrive, for instance when the file shrinks in between; this
    // cuts off the unread tail of NULs.
    text.resize(static_cast<std::size_t>(in.gcount()));
    OpenText(std::move(text), path);
    return kCifOk;
}

void FileIo::OpenText(std::string text, const char* path)
{
    fForeignByteLine = 0;
    fForeignByte = 0;
    // Runs before the cut below, so that a NUL can itself be found as the foreign byte. If one
    // newline precedes the byte, its line is 2.
    const auto foreign = std::find_if(text.begin(), text.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f;
    });
    if (foreign != text.end()) {
        fForeignByte = static_cast<unsigned char>(*foreign);
        fForeignByteLine = 1 + int(std::count(text.begin(), foreign, '\n'));
    }
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    // Replaces instead of erasing, so the length and the later offsets stay those of the input; a
    // lone carriage return is kept.
    for (std::size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1))
        if (i + 1 < text.size() && text[i + 1] == '\n')
            text[i] = ' ';
    fText = std::move(text);
    fNewlines = static_cast<std::uint32_t>(std::count(fText.begin(), fText.end(), '\n'));
    fPosition = 0;
    fLine = 1;
    fMode = 'r';
    fPath = CifString(path ? path : "");
}

void FileIo::Seek(std::int64_t offset, SeekFrom from)
{
    const std::int64_t size = std::int64_t(fText.size());
    const std::int64_t base = from == SeekFrom::Start ? 0 : from == SeekFrom::End ? size : std::int64_t(fPosition);
    const std::size_t t = std::size_t(std::clamp<std::int64_t>(base + offset, 0, size));
    const auto at = [this](std::size_t i) { return fText.begin() + std::ptrdiff_t(i); };
    // Both relative cases need the old fPosition, so it is assigned last.
    if (from != SeekFrom::Current)
        fLine = 1 + int(std::count(fText.begin(), at(t), '\n'));
    else if (t < fPosition)
        fLine -= int(std::count(at(t), at(fPosition), '\n'));
    else
        fLine += int(std::count(at(fPosition), at(t), '\n'));
    fPosition = t;
}
