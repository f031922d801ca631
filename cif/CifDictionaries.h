#pragma once
// Where the two DDL2 dictionaries live and how the program gets them: the folder
// "cif" in the user's application-data folder, filled at each start from the
// folder "cif" beside the program with any file still missing there ("ddl_core",
// the DDL core; "cif_mm.dic", the macromolecular dictionary). Reading them is
// slow, so a process keeps one parsed copy per folder, which every file shares read-only.
#include <QString>
#include <QStringList>

class CifFile;

inline constexpr const char* kCifCoreDictionaryName = "ddl_core";
inline constexpr const char* kCifDictionaryName = "cif_mm.dic";
// What the user is told when the core dictionary is not in the folder.
inline constexpr const char* kCifNotInstalledText = "The CIF Dictionary File is not installed!";

// The writable application-data location + "/cif" (not created here).
QString CifDictionaryFolder();
// Copies each dictionary missing from CifDictionaryFolder() out of sourceFolder
// (by default the folder "cif" beside the program). Returns the log lines of
// failed copies; an existing file is never replaced.
QStringList InstallCifDictionaries(const QString& sourceFolder = QString());

// The folder of the parsed-file caches: the user's cache location + "/cif".
QString CifCacheFolder();

// Fills cif (which must be empty) with the two dictionaries of folder as blocks 0
// and 1, shared with every other file of the process (see CifBlockList). False with
// the user's message when either is missing or unreadable.
bool LoadCifDictionaries(const QString& folder, CifFile& cif, QString& error);
