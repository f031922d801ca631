/*
 * Turns plot curves and point lists into tab-separated text, saves such text and parses it back
 * into curves. The writers only build bytes in memory; WriteTextFile puts them on disk, and the
 * reader likewise works on bytes already loaded. The "X\tY" header is what separates curves when
 * reading, so the writers and the reader must agree on it.
 */
#include "plots/GraphTextFile.h"

#include "plots/PlotData.h"

#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace {
// Qt's printf formats in the C locale: a full stop whatever the user's
// locale, so the files read back anywhere.
void AppendPoint(QByteArray& out, double x, double y)
{
    out += QString::asprintf("%f\t%f\n", x, y).toLatin1();
}
} // namespace

QByteArray GraphDataText(const TPlotData& data, bool emptyLineAfterCurve)
{
    QByteArray out;
    // Only a capacity estimate of 24 bytes a line; the two extra lines per curve stand for the
    // header and the empty line.
    out.reserve(data.curveCount * (data.width + 2) * 24);
    for (int k = 0; k < data.curveCount; ++k) {
        out.append("X\tY\n");
        // Every curve is written with the full row length; entries past a
        // shorter curve's own points stand as they are in the block.
        const float* x = data.X(k);
        const float* y = data.Y(k);
        for (int i = 0; i < data.width; ++i)
            AppendPoint(out, x[i], y[i]);
        if (emptyLineAfterCurve)
            out.append('\n');
    }
    return out;
}

QByteArray PointListText(const std::vector<QPointF>& points)
{
    QByteArray out("X\tY\n");
    for (const QPointF& p : points)
        AppendPoint(out, p.x(), p.y());
    return out;
}

bool WriteTextFile(const QString& path, const QByteArray& text, QString& error)
{
    const QString name = QFileInfo(path).fileName();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write \"%1\": %2").arg(name, file.errorString());
        return false;
    }
    if (file.write(text) != text.size()) {
        error = QStringLiteral("Writing \"%1\" failed: %2").arg(name, file.errorString());
        // Without a commit the target file stays as it was, and the partly written data is
        // dropped.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("Writing \"%1\" failed: %2").arg(name, file.errorString());
        return false;
    }
    return true;
}

bool ReadGraphDataText(const QByteArray& text, std::vector<std::vector<QPointF>>& curves, QString& error)
{
    // After a failure the curves read before the bad line remain here, so callers must go by the
    // return value.
    curves.clear();
    const QList<QByteArray> lines = text.split('\n');
    int number = 0;
    for (const QByteArray& raw : lines) {
        // Empty lines are counted too, so the number in the message matches the line in a text
        // editor.
        ++number;
        // Trimming also removes a carriage return, so files with CRLF line ends can be read.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line == "X\tY") {
            curves.emplace_back();
            continue;
        }
        const QList<QByteArray> parts = line.split('\t');
        bool okX = false, okY = false;
        const double x = parts.size() == 2 ? parts[0].toDouble(&okX) : 0.0;
        const double y = parts.size() == 2 ? parts[1].toDouble(&okY) : 0.0;
        // A line without exactly two fields leaves both flags false and ends up here, as do
        // numbers that come before the first header.
        if (!okX || !okY || curves.empty()) {
            error = QStringLiteral("Line %1 is not a pair of numbers").arg(number);
            return false;
        }
        curves.back().emplace_back(x, y);
    }
    return true;
}
