/*
 * Parses numbers and labels, rewrites newline escapes, swaps byte order, and reads and compares
 * 8-bit text. The functions keep no state between calls; ParseHex, ReplaceNewlineEscapes and
 * ReverseBytes change the caller's buffer.
 */
#include "core/numerics/TextHelpers.h"
#include <QIODevice>
#include <algorithm>
#include <cstdint>
#include <cstring>

int ParseOctal(const char* s)
{
    std::uint32_t v = 0;
    // "17" gives 1 * 8 + 7 = 15; unsigned arithmetic lets long input wrap without undefined
    // behaviour.
    for (; s && *s >= '0' && *s <= '7'; ++s)
        v = v * 8u + std::uint32_t(*s - '0');
    return std::int32_t(v);
}

int ParseHex(char* s)
{
    std::uint32_t v = 0;
    for (; s && *s && *s != ' '; ++s) {
        if (*s >= 'a' && *s <= 'z')
            *s = char(*s - 'a' + 'A');
        // Stays -1 for a character to skip: "1g2" yields 0x12 = 18, and the text becomes "1G2".
        int digit = -1;
        if (*s >= '0' && *s <= '9')
            digit = *s - '0';
        else if (*s >= 'A' && *s <= 'F')
            digit = *s - 'A' + 10;
        if (digit >= 0)
            v = v * 16u + std::uint32_t(digit);
    }
    // Eight digits fill the sign bit too, so "FFFFFFFF" comes back as -1.
    return std::int32_t(v);
}

void SplitElementLabel(const QString& label, QString& symbol, QString& rest)
{
    qsizetype i = 0;
    // The range 'A' to 'z' also takes in the six characters between 'Z' and 'a', such as '_' and
    // '['.
    while (i < label.size() && label[i].unicode() >= 'A' && label[i].unicode() <= 'z')
        ++i;
    symbol = label.left(i);
    rest = label.mid(i);
}

QString ConcatStrings(const QString& first, const QString& second) { return first + second; }

const char* FindNewlineEscape(const char* text)
{
    const char* p = text ? std::strchr(text, '\\') : nullptr;
    return (p && p[1] == 'n') ? p : nullptr;
}

char* FindNewlineEscape(char* text) { return const_cast<char*>(FindNewlineEscape(static_cast<const char*>(text))); }

void ReplaceNewlineEscapes(char* text)
{
    // Each pass overwrites the backslash it found, so the search moves on and the loop ends.
    while (char* p = FindNewlineEscape(text)) {
        p[0] = ' ';
        p[1] = '\n';
    }
}

void ReverseBytes(void* bytes, int n)
{
    if (bytes && n > 1)
        std::reverse(static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + n);
}

int SwapBytes16(int value)
{
    // Drops the upper half first: 0x1234 becomes 0x3412, never negative.
    const std::uint32_t v = std::uint32_t(value) & 0xffffu;
    return int(((v & 0xffu) << 8) | (v >> 8));
}

int SwapBytes32(int value)
{
    const std::uint32_t v = std::uint32_t(value);
    return std::int32_t((v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24));
}

float SwapBytesToFloat(int raw)
{
    const std::uint32_t v = std::uint32_t(SwapBytes32(raw));
    float f;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&f, &v, sizeof f);
    return f;
}

char* ReadWord(char* buffer, int size, QIODevice& file)
{
    if (!buffer || size < 1)
        return nullptr;
    int stored = 0;
    char c = 0;
    // A byte 0xFF is text, and a full buffer leaves the next character unread:
    // ending at 0xFF or overwriting the last stored character would lose text.
    while (stored < size - 1 && file.getChar(&c)) {
        // For "\r\n" the line ends at '\r', and the next call skips the '\n' because nothing is
        // stored yet.
        if (c == '\r' || c == '\n') {
            if (stored > 0)
                break;
            continue;
        }
        if (c == ' ' && stored == 0)
            continue;
        buffer[stored++] = c;
    }
    if (stored == 0)
        return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

int CompareStringsNoCase(const char* a, const char* b)
{
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? (unsigned char)(c - 'a' + 'A') : c; };
    for (;; ++a, ++b) {
        const unsigned char x = upper((unsigned char)*a), y = upper((unsigned char)*b);
        // The terminating zero is the smallest byte, so a prefix sorts first: "ab" against "abc"
        // gives -1.
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}
