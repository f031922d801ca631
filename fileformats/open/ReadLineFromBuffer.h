#pragma once
// The next non-blank text line of a NUL-terminated memory buffer.

// Skips carriage returns, line feeds and blanks (not tabs), then copies up to
// `max` characters; a longer line is cut to max - 1 characters and its rest
// comes with the next call. False when the buffer is exhausted.
bool ReadLineFromBuffer(char* line, int max, char** cursor);
