/*
 * Wraps one QFile and a text stream over it, with one flag for whether they are open. Both Open
 * forms end in OpenFile, which checks permission, reports a failure to the user and builds a new
 * stream; ReadLine can also open the file itself and then fails without a message. Reading goes
 * through the stream's buffer, while WriteBytes goes past it to the QFile, or to an attached stdio
 * stream, which comes first when set.
 */
#include "core/ui/TFile.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextStream>
#include <cstring>

namespace {
void ShowUnableToOpen(const QString& reason)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Unable to open file"), reason, QMessageBox::Ok);
    RunModalDialog(&box);
}
}

TFile::TFile() = default;

TFile::TFile(const QString& path)
    : fFile(new QFile(path)), fName(QFileInfo(path).completeBaseName()), fPath(path)
{
}

TFile::~TFile()
{
    Close();
    // The stream points at the QFile, so it goes before it.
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
        if (fStream)
            fStream->flush();
        fFile->close();
    }
    fOpen = false;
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
    if (mode == kWriteOnly) {
        QFileInfo info(fFile->fileName());
        if (info.exists() && !(fFile->permissions() & QFileDevice::WriteUser)) {
            ShowAlert(QStringLiteral("You do not have the permission to modify existing file ") + nameForMessage);
            return false;
        }
    }
    if (fFile->isOpen())
        fFile->close();
    // A plain WriteOnly open truncates an existing file, so its old contents are gone once open
    // succeeds.
    const QIODevice::OpenMode m = mode == kWriteOnly ? QIODevice::WriteOnly : QIODevice::ReadOnly;
    if (!fFile->open(m)) {
        ShowUnableToOpen(fFile->errorString());
        return false;
    }
    delete fStream;
    fStream = new QTextStream(fFile);
    // Taken at opening only; later writes do not change it.
    fSize = fFile->size();
    fOpen = true;
    return true;
}

bool TFile::ReadLine(char* buffer, int maxLength)
{
    if (!buffer || maxLength < 0)
        return false;
    if (!fFile)
        fFile = new QFile(fPath);
    if (!fOpen) {
        if (!fFile->open(QIODevice::ReadOnly))
            return false;
        delete fStream;
        fStream = new QTextStream(fFile);
        fOpen = true;
    }
    if (!fStream)
        fStream = new QTextStream(fFile);
    const QString line = fStream->readLine(maxLength);
    // Null means the end of the file; a blank line is empty but not null and still returns true.
    if (line.isNull())
        return false;
    QByteArray bytes = line.toUtf8();
    // Characters can take several bytes: "abcé" with maxLength 4 is five bytes, the cut at 4 falls
    // inside the é and moves back to 3, leaving "abc".
    if (bytes.size() > maxLength) {
        qsizetype cut = maxLength;
        while (cut > 0 && (std::uint8_t(bytes[cut]) & 0xC0) == 0x80)
            --cut; // do not split a character
        bytes.truncate(cut);
    }
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return true;
}

std::int64_t TFile::WriteBytes(const char* data, int length)
{
    if (!data || length <= 0)
        return 0;
    if (fStdio)
        return std::int64_t(std::fwrite(data, 1, size_t(length), fStdio));
    if (fOpen && fFile && fFile->isWritable()) {
        // Text still in the stream goes out first, so the raw bytes land after it.
        if (fStream)
            fStream->flush();
        const qint64 n = fFile->write(data, length);
        return n < 0 ? 0 : n;
    }
    return 0;
}
