/*
 * Reads version numbers from text, compares them and formats them for display. The line count
 * travels beside the numbers because a missing line and a real 0 both leave 0 in the TVersion.
 */
#include "app/services/Version.h"
#include <QList>

TVersion ParseVersionText(const QByteArray& text, int* count)
{
    int values[3] = {0, 0, 0};
    int n = 0;
    for (const QByteArray& raw : text.split('\n')) {
        if (n == 3)
            break;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const char* p = line.constData();
        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = *p++ == '-';
        long v = 0;
        bool any = false;
        // The limit stops after nine significant digits, so the value fits an int: 12345678901 is
        // read as 123456789.
        while (*p >= '0' && *p <= '9' && v < 100000000) {
            v = v * 10 + (*p++ - '0');
            any = true;
        }
        values[n++] = any ? int(negative ? -v : v) : 0;
    }
    if (count)
        *count = n;
    return TVersion{values[0], values[1], values[2]};
}

bool IsUpdateAvailable(const TVersion& running, const TVersion& fetched, int linesRead)
{
    if (linesRead < 1 || fetched.major != running.major || linesRead < 2)
        return false;
    // From 1.4.2, a fetched 1.5.0 is offered and 1.3.9 is not; the patch numbers count only when
    // the minors agree.
    if (fetched.minor != running.minor)
        return fetched.minor > running.minor;
    return linesRead >= 3 && fetched.patch > running.patch;
}

QString VersionString(const TVersion& v) { return QString::asprintf("%d.%d.%d", v.major, v.minor, v.patch); }

QString AboutVersionText(const TVersion& v)
{
    // A 0.x release is still a version; only a missing resource gives 0.0.0.
    if (v.major == 0 && v.minor == 0 && v.patch == 0)
        return QString();
    return QStringLiteral("Version ") + VersionString(v) + QStringLiteral(" (Linux)");
}
