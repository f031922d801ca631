#pragma once
// What the script window and the rich-text window do alike with a text file
// and a text control: read a file as plain text, print, preview, export PDF,
// and merge a character format into the selection or the word at the cursor.
#include <QString>

class QComboBox;
class QTextCharFormat;
class QTextEdit;
class QWidget;

// The file's text: HTML (by its character-set declaration or a byte-order
// mark) reduced to its plain text, anything else decoded as local 8-bit text.
// False when the file is missing or unreadable.
bool ReadFileAsPlainText(const QString& path, QString* text);

// The print dialog ("Print Document", the selection offered when there is one).
void PrintTextEdit(QTextEdit* editor, QWidget* parent);
// The preview dialog; paint requests go to the parent's printPreview(QPrinter*) slot.
void PreviewTextEdit(QWidget* parent);
// The "Export PDF" dialog starting at "simulation/opendirectory" (the home
// folder when unset) + "/untitled"; ".pdf" added to a name without suffix.
void ExportTextEditPdf(QTextEdit* editor, QWidget* parent);
// The folder under "simulation/opendirectory" (home when unset) + "/untitled".
QString UntitledInSimulationFolder();

// A save dialog; the chosen name, empty when cancelled.
QString AskSaveTextFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
// The editable point-size box "comboSize" with the standard sizes, showing
// the application font's size.
QComboBox* MakePointSizeBox(QWidget* parent);

void MergeFormatAtCursor(QTextEdit* editor, const QTextCharFormat& format);
