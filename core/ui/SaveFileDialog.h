#pragma once
// The one save dialog of the program: the file type follows the suggested
// name, which picks the starting folder, the filter and the default suffix.
#include <QString>
#include <cstdint>

class QFileDialog;

enum : std::uint32_t {
    kFileTypeStructure = 'STRC',
    kFileTypeText = 'TEXT',
    kFileTypeMRC = 'MRC ',
    kFileTypeBinary = 'BIN ',
    kFileTypeTIFF = 'TIFF',
    kFileTypeCIF = 'CIF ',
};

struct TSaveFileSetup {
    std::uint32_t type = 0;
    QString startPath;
    QString filter;        // empty: no filter
    QString defaultSuffix; // empty: none
};

// Pure decision of type, starting path, filter and suffix.
TSaveFileSetup PrepareSaveFileDialog(const QString& defaultName, std::uint32_t type);

// The dialog as it will be shown (caller owns it); for tests and AskSaveFileName.
QFileDialog* BuildSaveFileDialog(const char* prompt, const char* defaultName, std::uint32_t type);

bool AskSaveFileName(const char* prompt, const char* defaultName, QString* path, std::uint32_t type);
bool AskSaveStructureFileName(const char* prompt, const char* defaultName, QString* path);
