#pragma once
// The readers of the plain fuzz driver: one program runs every reader's
// statement, chosen by name when it starts (the table is generated from
// fuzz/Standalone.cmake, so each statement is compiled once).
#include <QString>

struct TImageFileData;

struct TStandaloneReader {
    const char* name;
    const char* suffix;          // of the file each input is written to
    void (*setup)();             // once before the first input, or null
    void (*read)(const QString& path, TImageFileData& out, QString& error);
};

extern const TStandaloneReader kStandaloneReaders[];
extern const int kStandaloneReaderCount;

// The reader chosen at start (SelectStandaloneReader); null before.
const TStandaloneReader* StandaloneReader();
bool SelectStandaloneReader(const char* name);
