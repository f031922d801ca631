/*
 * Shortens text to a UTF-8 byte budget; a negative budget leaves it whole.
 */
#include "core/Utf8Cut.h"

#include <QByteArray>

QString CutToUtf8Bytes(const QString& text, int maxBytes)
{
    QByteArray utf8 = text.toUtf8();
    if (maxBytes < 0 || utf8.size() <= maxBytes)
        return text;
    int n = maxBytes;
    // With "aé" (61 C3 A9) and budget 2, byte 2 is a continuation, so n drops to 1.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n; // not inside a character's bytes
    utf8.truncate(n);
    return QString::fromUtf8(utf8);
}
