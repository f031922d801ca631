#pragma once
// Small helpers on 8-bit text and raw bytes for parsers and binary readers.
#include <QString>

// Digits '0'..'7' from the start; 0 when there are none.
int ParseOctal(const char* s);
// Reads up to the first blank; lower-case letters are changed to upper case in
// the caller's text, characters other than hex digits are skipped.
int ParseHex(char* s);
// "Fe2" -> "Fe" and "2": the leading run of characters from 'A' to 'z'.
void SplitElementLabel(const QString& label, QString& symbol, QString& rest);
QString ConcatStrings(const QString& first, const QString& second);

// First backslash of the text when an 'n' follows it, else null.
const char* FindNewlineEscape(const char* text);
char* FindNewlineEscape(char* text);
// Replaces leading backslash-n pairs by a blank and a newline (length kept);
// stops at the first backslash that is not followed by 'n'.
void ReplaceNewlineEscapes(char* text);

void ReverseBytes(void* bytes, int n);
int SwapBytes16(int value);
int SwapBytes32(int value);
float SwapBytesToFloat(int raw);

class QIODevice;

// Reads one non-empty line of a small text file into buffer (not one word):
// line ends end a line that holds characters and are skipped otherwise, blanks
// are skipped until the first character is stored, tabs and every other byte
// (0xFF included) are stored. When size - 1 characters are stored the line is
// cut there and its rest comes with the next call. Null at the end of the file
// with nothing stored (the buffer unchanged). size must be at least 1.
char* ReadWord(char* buffer, int size, QIODevice& file);

// Case-insensitive comparison of two NUL-terminated 8-bit strings (letters a-z
// taken as A-Z, bytes compared unsigned): -1, 0 or 1.
int CompareStringsNoCase(const char* a, const char* b);
