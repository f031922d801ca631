/*
 * Wraps one QFile, with a QTextStream for text and an optional stdio stream for raw writes. Both
 * Open forms go through OpenFile for the checks, messages and opening, while ReadLine can open the
 * file itself. The file and stream objects are owned here, and the stream points to the file, so a
 * new file object needs a new stream. fPending carries the rest of a long line from one ReadLine
 * call to the next.
 */
#include "core/TFile.h"
#include "core/Alerts.h"
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstring>

namespace {
void ShowUnableToOpen(const QString& reason)
{
    ShowInformation(QStringLiteral("Unable to open file"), reason);
}
}

TFile::TFile() = default;

// An empty path binds no file (as the default constructor).
TFile::TFile(const QString& path)
    : fFile(path.isEmpty() ? nullptr : new QFile(path)), fName(QFileInfo(path).completeBaseName()), fPath(path)
{
}

TFile::~TFile()
{
    Close();
    delete fStream;
    delete fFile;
}

void TFile::Close()
{
    if (!fOpen)
        return;
    if (fStdio) {
        std::fclose(fStdio);
        fStdio = nullptr;
    } else if (fFile) {
        // Text still buffered in the stream has to reach the file before it closes.
        if (fStream)
            fStream->flush();
        fFile->close();
    }
    fOpen = false;
    fPending = QString();
}

void TFile::SetPath(const QString& path)
{
    // The old file object is closed and dropped; the stream belonged to it.
    delete fStream;
    fStream = nullptr;
    if (fFile && fFile->isOpen())
        fFile->close();
    delete fFile;
    fFile = new QFile(path);
    fOpen = false;
    fPending = QString();
}

bool TFile::Open(const QString& path, int mode)
{
    if (!fFile) {
        if (path.isEmpty())
            return false;
        fFile = new QFile(path);
    }
    return OpenFile(mode, QFileInfo(fFile->fileName()).fileName());
}

bool TFile::Open(int mode)
{
    if (!fFile)
        return false;
    return OpenFile(mode, fName);
}

bool TFile::OpenFile(int mode, const QString& nameForMessage)
{
    // This check runs before the current file is closed, so a refused write leaves it as it was. A
    // path that does not exist yet has no permissions to test and goes on to the open.
    if (mode == kWriteOnly) {
        QFileInfo info(fFile->fileName());
        if (info.exists() && !(fFile->permissions() & QFileDevice::WriteUser)) {
            ShowAlert(QStringLiteral("You do not have the permission to modify existing file ") + nameForMessage);
            return false;
        }
    }
    if (fFile->isOpen())
        fFile->close();
    // WriteOnly by itself makes QFile empty an existing file, so the old contents are gone once
    // the open succeeds.
    const QIODevice::OpenMode m = mode == kWriteOnly ? QIODevice::WriteOnly : QIODevice::ReadOnly;
    if (!fFile->open(m)) {
        ShowUnableToOpen(fFile->errorString());
        return false;
    }
    delete fStream;
    fStream = new QTextStream(fFile);
    fSize = fFile->size();
    fOpen = true;
    fPending = QString();
    return true;
}

QString TFile::FilePath() const
{
    return fFile ? fFile->fileName() : QString();
}

bool TFile::ReadAll(QByteArray& text)
{
    if (!fOpen || !fFile || !fFile->isReadable())
        return false;
    if (!fStream)
        fStream = new QTextStream(fFile);
    text = fStream->readAll().toUtf8();
    return true;
}

bool TFile::ReadLine(char* buffer, int maxLength)
{
    if (!buffer || maxLength < 0)
        return false;
    if (!fFile)
        fFile = new QFile(fPath);
    // Reading works without a prior Open; a failure here returns false without the message box
    // that OpenFile shows.
    if (!fOpen) {
        if (!fFile->open(QIODevice::ReadOnly))
            return false;
        delete fStream;
        fStream = new QTextStream(fFile);
        fOpen = true;
        fPending = QString();
    }
    if (!fFile->isReadable())
        return false;
    if (!fStream)
        fStream = new QTextStream(fFile);
    // Characters of a piece that did not fit the buffer come next, so no
    // character of a long line is lost.
    QString line = fPending;
    fPending = QString();
    // Null means nothing was left over. After the read below, null means the end of the file,
    // whereas a blank line is empty but not null.
    if (line.isNull()) {
        line = fStream->readLine(maxLength);
        if (line.isNull())
            return false;
    }
    qsizetype kept = 0;
    int bytes = 0;
    // Counts UTF-8 bytes before converting. With maxLength 4 and "aéé", a and é take 3 bytes and
    // the second é would make 5, so kept stops at 2 and that é goes to fPending.
    while (kept < line.size()) {
        const char16_t c = line[kept].unicode();
        const bool pair = QChar::isHighSurrogate(c) && kept + 1 < line.size();
        const int n = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + n > maxLength)
            break;
        bytes += n;
        kept += pair ? 2 : 1;
    }
    if (kept == 0 && !line.isEmpty())
        kept = QChar::isHighSurrogate(line[0].unicode()) && line.size() > 1 ? 2 : 1; // wider than the buffer: dropped
    else if (kept < line.size())
        fPending = line.mid(kept);
    const QByteArray text = kept == 0 || bytes == 0 ? QByteArray() : line.left(kept).toUtf8();
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    return true;
}

std::int64_t TFile::WriteBytes(const char* data, int length)
{
    if (!data || length <= 0)
        return 0;
    if (fStdio)
        return std::int64_t(std::fwrite(data, 1, size_t(length), fStdio));
    if (fOpen && fFile && fFile->isWritable()) {
        // Text buffered in the stream was written earlier, so it must land in the file ahead of
        // these raw bytes.
        if (fStream)
            fStream->flush();
        const qint64 n = fFile->write(data, length);
        return n < 0 ? 0 : n;
    }
    return 0;
}
