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

namespace export_names {

// The complete base name of a path or name, made safe; "<w>x<h>_" follows
// when a size is given. `unnamedWithSize` stands for an empty base then.
QString SizedBaseName(const QString& pathOrName, int width, int height, const QString& unnamedWithSize)
{
    const QString base = SafeFileNamePart(QFileInfo(pathOrName).completeBaseName());
    if (width <= 0 || height <= 0)
        return base.isEmpty() ? QStringLiteral("untitled") : base;
    if (base.isEmpty())
        return unnamedWithSize + QStringLiteral("%1x%2_").arg(width).arg(height);
    return WithSizeAppended(base, width, height) + QLatin1Char('_');
}

} // namespace export_names

QString StackExportBaseName(const QString& stackPath, int width, int height)
{
    return export_names::SizedBaseName(stackPath, width, height, QStringLiteral("untitled"));
}

QString StackMenuExportBaseName(const QString& name, int width, int height)
{
    return export_names::SizedBaseName(name, width, height, QString());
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
