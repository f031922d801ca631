#pragma once
// Calculations save their document into its file when they end. A file the
// program did not write (another program's, or edited by hand) is not replaced
// silently: before the first such calculation the user chooses once between
// replacing it and keeping it, the document then being saved beside it. A CIF
// or ".xyz" document is saved as a new ".at" file: beside its file or in a folder
// the user chooses (only that where its folder cannot be written). The choice is
// written to the log. Interface thread only.
#include <QString>

class TDisplayWindow;

// False when the calculation should not start (saving beside failed, with its alert).
bool ConfirmSavingOverForeignFile(TDisplayWindow& window);
// "<base>-1.at", "<base>-2.at", ... beside path: the first name not taken.
QString BesideDocumentPath(const QString& path);
