#pragma once
// The "Parse CIF File..." listing: a CIF file read against the installed
// dictionaries, its blocks, categories, items and values written to the log.
#include <QString>

// Shows the log and lists the file into it; failures are shown as alerts.
void DumpCIFFileToLog(const QString& path);
