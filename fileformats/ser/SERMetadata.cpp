/*
 * Finds the metadata file that belongs to a series and searches it for the microscope mode.
 * SERMetadataSpace takes a path such as SERMetadataFilePath returns, maps the file and leaves the
 * search to SERModeSpace. An empty path, an unreadable file and a text without a usable entry all
 * end as Unknown, so a caller needs no check in between.
 */
#include "fileformats/ser/SERMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString SERMetadataFilePath(const QString& serPath)
{
    const QFileInfo info(serPath);
    const QDir folder = info.dir();
    QString base = info.completeBaseName();
    // "name_1.ser", "name_2.ser", ... share "name.emi".
    static const QRegularExpression series(QStringLiteral("_\\d+$"));
    const QRegularExpressionMatch m = series.match(base);
    // For "scan_12.ser" the tries are scan.emi, scan.EMI, scan_12.emi and scan_12.EMI, in this
    // order, so the shared file wins over one named after the single series file.
    const QStringList names = m.hasMatch() ? QStringList{base.left(m.capturedStart()), base} : QStringList{base};
    for (const QString& name : names) {
        for (const QString& suffix : {QStringLiteral(".emi"), QStringLiteral(".EMI")}) {
            const QString path = folder.filePath(name + suffix);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

TSERSpace SERModeSpace(const QByteArray& text, QString* mode)
{
    // <Data><Label>Mode</Label><Value> TEM uP SA Zoom Image</Value>...
    static const QByteArray label = QByteArrayLiteral("<Label>Mode</Label>");
    static const QByteArray open = QByteArrayLiteral("<Value>"), close = QByteArrayLiteral("</Value>");
    const qsizetype at = text.indexOf(label);
    if (at < 0)
        return TSERSpace::Unknown;
    const qsizetype begin = text.indexOf(open, at + label.size());
    // The value follows its label at once; a short text, never a block of data.
    if (begin < 0 || begin - (at + label.size()) > 64)
        return TSERSpace::Unknown;
    const qsizetype valueAt = begin + open.size();
    const qsizetype end = text.indexOf(close, valueAt);
    if (end < 0 || end - valueAt > 256)
        return TSERSpace::Unknown;
    // simplified() drops the blank that leads the value; without it the startsWith test below
    // would miss a scanning mode.
    const QString value = QString::fromLatin1(text.mid(valueAt, end - valueAt)).simplified();
    if (mode)
        *mode = value;
    const QString lower = value.toLower();
    // A scanning microscope's projector stays in diffraction while it scans an image.
    if (lower.startsWith(QLatin1String("stem")))
        return TSERSpace::Unknown;
    // Tested before "image", so a mode naming both counts as reciprocal.
    if (lower.contains(QLatin1String("diffraction")))
        return TSERSpace::Reciprocal;
    if (lower.contains(QLatin1String("image")))
        return TSERSpace::Real;
    return TSERSpace::Unknown;
}

TSERSpace SERMetadataSpace(const QString& emiPath, QString* mode)
{
    if (emiPath.isEmpty())
        return TSERSpace::Unknown;
    QFile file(emiPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return TSERSpace::Unknown;
    // The file also holds the data: mapped, not read, whatever its size.
    if (uchar* bytes = file.map(0, file.size())) {
        // The array only points into the mapping, so the search must end before unmap. The mode
        // string outlives it because fromLatin1 makes its own characters.
        const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(file.size()));
        const TSERSpace space = SERModeSpace(text, mode);
        file.unmap(bytes);
        return space;
    }
    // Where mapping fails, only the first 256 MiB are searched; an entry further on gives Unknown.
    constexpr qint64 kMostRead = 256LL << 20;
    return SERModeSpace(file.read(std::min(file.size(), kMostRead)), mode);
}
