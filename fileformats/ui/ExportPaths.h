#pragma once
// The save dialogs of the export commands: the image window's, the pop-up
// menus of stacks and volume sections, and the windows that hold an image.
#include <QString>

class QWidget;

namespace export_paths {
// The folder of "images/opendirectory", else the program's image folder.
QString ExportStartFolder();
// Runs a save dialog; the first selected path, or empty on Cancel.
QString AskSavePath(QWidget* parent, const QString& title, const QString& proposed, const QString& filter,
                    const QString& suffix);
} // namespace export_paths
