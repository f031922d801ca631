#pragma once
// Save As: the format chooser, the suffix rule and the dialog.
#include <QString>
#include <QStringList>

class QFileDialog;
class TImage;

struct TSaveFormatEntry {
    const char* name;    // the chooser's text
    int format;          // save format number
    const char* suffix;  // the suffix the file must carry
    int fileKind;        // FileKind the image takes
};

// The chooser's entries for the image, in order (three for the Fourier
// transform of a real image).
QList<TSaveFormatEntry> SaveFormatEntries(const TImage& image);
// The dialog's name filter of an entry: its text and the patterns of its
// files ("MRC File (*.mrc)", "Floating Point TIFF (*.tif *.tiff)").
QString SaveFormatFilter(const TSaveFormatEntry& entry);
// Format chosen by the selected filter and the file's suffix.
int SaveFormatForChoice(const QString& filter, const QString& suffix);
const TSaveFormatEntry* SaveFormatEntry(int format);
// The path with its last suffix replaced by the format's suffix when it does
// not already contain it.
QString PathForSaveFormat(const QString& path, int format);

// The dialog as it will be run (caller owns it): caption "Save Image As",
// start name in the remembered folder (never the file-system root).
QFileDialog* BuildSaveImageAsDialog(const TImage& image);
// The dialog's type change (its filterSelected): the default suffix becomes
// the chosen type's ("TIFF" tif, "MRC" mrc, "EBN" ebn, "Binary" raw, "MAL"
// dat, "ASCII" txt) unless the selected file already carries it; the typed
// name is left as it is. Nothing without a selected file.
void fileSaveTypeChanged(QFileDialog* dialog, const QString& filter);

// Asks for a name and a format, asks before replacing a file the dialog did
// not confirm, writes the image and records path and formats. True only when
// the file was written.
bool SaveImageAs(TImage& image);
void SaveImageAsWithDialog(TImage* image);
