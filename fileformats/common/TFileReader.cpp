/*
 * Reads a file through a logical position, fPos, kept apart from the device's own position. Seek
 * moves only fPos; Read then takes small pieces from a 64 KiB window that Fill loads, and larger
 * ones directly from the device.
 */
#include "fileformats/common/TFileReader.h"
#include <QFileInfo>
#include <bit>

// FromBytes arranges bytes in little-endian order and copies them into the value, which is right
// only on such a host.
static_assert(std::endian::native == std::endian::little, "the readers assume a little-endian host");

bool TFileReader::Open(const QString& path, QString& error)
{
    // Closing first clears the size and window, so after a failed open no read of one or more
    // bytes succeeds.
    Close();
    fFile.setFileName(path);
    if (!fFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = fFile.errorString();
        return false;
    }
    fSize = fFile.size();
    fPos = 0;
    fBufStart = fBufLen = 0;
    return true;
}

void TFileReader::Close()
{
    if (fFile.isOpen())
        fFile.close();
    fSize = fPos = fBufStart = fBufLen = 0;
}

bool TFileReader::Seek(std::int64_t pos)
{
    if (pos < 0 || pos > fSize)
        return false;
    fPos = pos;
    return true;
}

bool TFileReader::Fill(std::int64_t pos)
{
    constexpr std::int64_t kChunk = 64 * 1024;
    if (fBuf.size() < size_t(kChunk))
        fBuf.resize(size_t(kChunk));
    if (!fFile.seek(pos))
        return false;
    const std::int64_t want = std::min<std::int64_t>(kChunk, fSize - pos);
    std::int64_t got = 0;
    // A single read may return fewer bytes than asked for, so it repeats until done or failed.
    while (got < want) {
        const qint64 r = fFile.read(fBuf.data() + got, want - got);
        if (r <= 0) break;
        got += r;
    }
    fBufStart = pos;
    fBufLen = got;
    return got == want;
}

bool TFileReader::Read(void* dst, std::int64_t n)
{
    if (n < 0 || n > Remaining())
        return false;
    if (n == 0)
        return true;
    if (n <= 4096) {
        // The window must hold the whole piece: with bytes 0 to 65535 loaded, 8 bytes at 65532
        // refill it from 65532.
        if (fPos < fBufStart || fPos + n > fBufStart + fBufLen) {
            if (!Fill(fPos) || fPos + n > fBufStart + fBufLen)
                return false;
        }
        std::memcpy(dst, fBuf.data() + (fPos - fBufStart), size_t(n));
        fPos += n;
        return true;
    }
    if (!fFile.seek(fPos))
        return false;
    auto* out = static_cast<char*>(dst);
    std::int64_t got = 0;
    while (got < n) {
        const qint64 r = fFile.read(out + got, n - got);
        if (r <= 0) return false;
        got += r;
    }
    fPos += n;
    return true;
}

QString FileMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("%1 (%2)").arg(reason, QFileInfo(path).fileName());
}
