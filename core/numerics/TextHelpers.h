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
