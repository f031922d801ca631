/*
 * Takes text lines out of a memory buffer one call at a time. The caller's cursor carries the
 * position from call to call, so the same variable must be passed each time.
 */
#include "fileformats/open/ReadLineFromBuffer.h"

bool ReadLineFromBuffer(char* line, int max, char** cursor)
{
    if (!line || !cursor || !*cursor)
        return false;
    if (max < 1) {
        // No room even for the terminator.
        return false;
    }
    char* p = *cursor;
    while (*p == '\r' || *p == '\n' || *p == ' ')
        ++p;
    int n = 0;
    while (n < max && *p != '\0' && *p != '\r' && *p != '\n')
        line[n++] = *p++;
    if (n == max) {
        line[max - 1] = '\0';
        *cursor = p;
        return true;
    }
    if (*p == '\0') {
        *cursor = p;
        if (n == 0) {
            line[0] = '\0';
            return false;
        }
        line[n] = '\0';
        return true;
    }
    // A "\r\n" pair leaves its "\n" behind, which the next call skips as a leading character.
    ++p; // past the one end-of-line character
    line[n] = '\0';
    *cursor = p;
    return true;
}
