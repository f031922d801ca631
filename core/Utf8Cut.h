#pragma once
// Names kept to a byte budget in UTF-8 (titles and names stored in 256-byte
// fields): the text is cut before the first character that would pass the
// budget, never inside a character.
#include <QString>

QString CutToUtf8Bytes(const QString& text, int maxBytes);
