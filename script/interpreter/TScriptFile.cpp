/*
 * Resolves script paths against the shared default folder and carries text between byte arrays and
 * a TFile, which works with raw buffers and int counts.
 */
#include "script/interpreter/TScriptFile.h"

#include <QDir>
#include <limits>
#include <vector>

#include "core/DefaultFolder.h"

// Scripts share the program's default folder: a file member and an image
// built-in given the same bare name reach the same file.
QString ScriptDefaultFolder()
{
    return gDefaultImageFolder.isEmpty() ? QDir::homePath() : gDefaultImageFolder;
}

void SetScriptDefaultFolder(const QString& folder)
{
    gDefaultImageFolder = folder.isEmpty() ? QDir::homePath() : folder;
}

QString CompleteScriptPath(const QString& text)
{
    if (text.contains(QLatin1Char('/')))
        return text;
    return ScriptDefaultFolder() + QLatin1Char('/') + text;
}

TScriptFile::TScriptFile(const QString& path) : fFile(path) {}

TScriptFile::TScriptFile(const TScriptFile& other) : fFile(other.fFile.Path())
{
    // The constructed path went in first to keep the name; a file bound later is bound again here.
    if (other.Path() != other.fFile.Path())
        fFile.SetPath(other.Path());
}

bool TScriptFile::ReadLine(QByteArray& line)
{
    // One byte more than the longest piece, for the closing zero that ends the text below.
    std::vector<char> buffer(std::size_t(kMaximumLineLength) + 1);
    if (!fFile.ReadLine(buffer.data(), kMaximumLineLength))
        return false;
    line = QByteArray(buffer.data());
    return true;
}

bool TScriptFile::Write(const QByteArray& text)
{
    // Checked before the length is narrowed to int.
    if (text.size() > std::numeric_limits<int>::max())
        return false;
    if (text.isEmpty())
        return fFile.IsOpen();
    return fFile.WriteBytes(text.constData(), int(text.size())) == text.size();
}
