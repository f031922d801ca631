// The fuzz target's steps for the names of a numbered image series: the
// input's first line is the chosen file's name, its second the base name a
// user typed (none: the one derived from the name), its third the number of
// images and the increment typed in the run dialogs (none: 3 and 1). The
// name is read as the series dialogs read it, the series' numbers are
// checked as the run dialogs' OK check does, and the names of the series'
// files are made from what was found.
#include "fuzz/FuzzTargets.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "fileformats/open/StackSeriesCheck.h"
#include "fileformats/open/TIERecord.h"
#include "microscope/SeriesNaming.h"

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
    int count = 3, increment = 1;
    if (lines.size() > 2) {
        const QList<QByteArray> words = lines[2].simplified().split(' ');
        bool ok = false;
        const int c = words.value(0).toInt(&ok);
        if (ok && c >= 1 && c <= kMaxFocalSeriesImages)
            count = c;
        const int i = words.value(1).toInt(&ok);
        if (ok && i >= 1 && i <= kMaxFocalSeriesImages)
            increment = i;
    }
    TIERecord record;
    record.baseName = base;
    // The run dialogs' reading: the number pattern, then every number the
    // series needs within an int.
    TSeriesNumberPattern pattern;
    if (ParseSeriesNumberPattern(name, base, pattern)) {
        record.firstNumber = pattern.firstNumber;
        record.increment = increment;
        record.numberDigits = pattern.numberWidth > 3 ? pattern.numberWidth - 1 : pattern.numberFormat;
        record.fileExtension = pattern.suffix;
        if (const std::optional<int> last = SeriesNumberAt(record.firstNumber, count - 1, increment)) {
            if (count > 1)
                (void)SeriesFileName(record, record.firstNumber + increment);
            (void)SeriesFileName(record, *last);
        }
    }
    int first = 0, code = 0;
    QString suffix;
    if (!ParseSeriesFileName(name, base, first, code, suffix))
        return;
    record.firstNumber = first;
    record.numberDigits = code;
    record.fileExtension = suffix;
    for (int i = 0; i < 3; ++i)
        if (const std::optional<int> number = SeriesNumberAt(first, i, 1))
            (void)SeriesFileName(record, *number);
}
