#include "script/interpreter/TScriptFile.h"

#include <QDir>
#include <QFileInfo>

#include "core/Questions.h"

namespace {
QString gScriptDefaultFolder;
}

QString ScriptDefaultFolder()
{
    return gScriptDefaultFolder.isEmpty() ? QDir::homePath() : gScriptDefaultFolder;
}

void SetScriptDefaultFolder(const QString& folder)
{
    gScriptDefaultFolder = folder;
}

QString CompleteScriptPath(const QString& text)
{
    if (text.contains(QLatin1Char('/')))
        return text;
    return ScriptDefaultFolder() + QLatin1Char('/') + text;
}

TScriptFile::TScriptFile(const QString& path) : fPath(path) {}

TScriptFile::TScriptFile(const TScriptFile& other) : fPath(other.fPath) {}

TScriptFile::~TScriptFile()
{
    Close();
}

void TScriptFile::SetPath(const QString& path)
{
    Close();
    fPath = path;
}

QString TScriptFile::Name() const
{
    return QFileInfo(fPath).fileName();
}

bool TScriptFile::Open(Mode mode, QString& error)
{
    Close();
    if (fPath.isEmpty()) {
        error = QStringLiteral("The file '%1' cannot be opened").arg(Name());
        return false;
    }
    if (mode == kWriteOnly && QFileInfo::exists(fPath)
        && !AskOkCancelQuestion(QStringLiteral("The file '%1' exists. Replace it?").arg(fPath),
                                QStringLiteral("Replace File"), false)) {
        error = QStringLiteral("The file '%1' was not replaced").arg(Name());
        return false;
    }
    fFile = std::make_unique<QFile>(fPath);
    const auto flags = mode == kWriteOnly ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadOnly;
    if (!fFile->open(flags)) {
        fFile.reset();
        error = QStringLiteral("The file '%1' cannot be opened").arg(Name());
        return false;
    }
    return true;
}

void TScriptFile::Close()
{
    if (fFile) {
        fFile->close();
        fFile.reset();
    }
}

bool TScriptFile::ReadLine(QByteArray& line)
{
    if (!fFile || !fFile->isReadable() || fFile->atEnd())
        return false;
    // QIODevice::readLine stops one byte short of its limit.
    line = fFile->readLine(kMaximumLineLength + 2);
    // A longer line is cut at the limit; the rest is skipped, not read as new lines.
    if (line.size() > kMaximumLineLength && !line.endsWith('\n')) {
        line.truncate(kMaximumLineLength);
        char c = 0;
        while (fFile->getChar(&c) && c != '\n') {
        }
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool TScriptFile::ReadAll(QByteArray& text)
{
    if (!fFile || !fFile->isReadable())
        return false;
    text = fFile->readAll();
    return true;
}

bool TScriptFile::Write(const QByteArray& text)
{
    if (!fFile || !fFile->isWritable())
        return false;
    return fFile->write(text) == text.size();
}
