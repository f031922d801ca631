// The fuzz target's steps for the names of a numbered image series: the
// input's first line is the chosen file's name, its second the base name a
// user typed (none: the one derived from the name). The name is read as the
// series dialogs read it, and the names of the series' files are made from
// what was found.
#include "fuzz/FuzzTargets.h"

#include <QFile>
#include <QFileInfo>

#include "fileformats/open/StackSeriesCheck.h"
#include "fileformats/open/TIERecord.h"

void FuzzSeriesName(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    const QString name = QString::fromLatin1(lines.value(0)).left(255);
    const QFileInfo info(name);
    QString base = StackSeriesBaseName(info.completeBaseName(), info.suffix()).left(255);
    if (lines.size() > 1)
        base = QString::fromLatin1(lines[1]).left(255);
    TIERecord record;
    record.baseName = base;
    int first = 0, code = 0;
    QString suffix;
    if (!ParseSeriesFileName(name, base, first, code, suffix))
        return;
    record.firstNumber = first;
    record.numberDigits = code;
    record.fileExtension = suffix;
    for (int i = 0; i < 3; ++i)
        (void)SeriesFileName(record, first + i);
}
