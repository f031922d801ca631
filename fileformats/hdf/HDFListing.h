#pragma once
// The readable listing of an HDF5 file's groups, data sets and attributes
// that the application writes into the log window.
#include <QString>

// Two passes: the objects as the link visit meets them, then each recorded
// object with its attributes. False when the file cannot be opened (error
// "Error trying to open the file %s Is it a valid HDF 5 File?"); a failure
// part way ends the listing with what was written so far and returns true.
bool BuildHDFFileListing(const QString& path, QString& listing, QString& error);

// The application command's body: the listing into the log window (shown),
// or the alert when the file cannot be opened.
void WriteHDFFileListingToLog(const QString& path);
