#pragma once
// Output windows append at the end of their text, never at the reader's
// cursor, and keep the end in view while the reader is looking at it.
#include <QString>

class QTextEdit;

// Adds text after the last character, leaving the reader's cursor and
// selection where they are. When the view showed the end before, it follows
// the new end (also once a deferred layout has grown the text).
void AppendTextAtEnd(QTextEdit* editor, const QString& text);
