#include "fileformats/export/ExportNames.h"

#include <QFileInfo>

QString SafeFileNamePart(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('_');
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.trimmed();
}

namespace export_names {

// "w x h" after a base name; a base that ends in a digit keeps it apart
// ("image_1" gives "image_1_1024x1024", not "image_11024x1024").
QString WithSizeAppended(const QString& base, int width, int height)
{
    const bool digit = !base.isEmpty() && base.back().isDigit();
    return base + (digit ? QStringLiteral("_") : QString()) + QStringLiteral("%1x%2").arg(width).arg(height);
}

} // namespace export_names

QString RawExportFileName(const QString& imageName, int width, int height)
{
    QString base = SafeFileNamePart(imageName);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    if (base.isEmpty())
        base = QStringLiteral("untitled");
    return export_names::WithSizeAppended(base, width, height) + QStringLiteral(".raw");
}

QString StackExportBaseName(const QString& stackPath, int width, int height)
{
    QString base = SafeFileNamePart(QFileInfo(stackPath).completeBaseName());
    if (base.isEmpty())
        base = QStringLiteral("untitled");
    if (width > 0 && height > 0)
        base = export_names::WithSizeAppended(base, width, height) + QLatin1Char('_');
    return base;
}

QString ProposedExportPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString WithRawSuffixIfNone(const QString& path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".raw") : path;
}
