#pragma once
// The save dialogs of the image window's export commands, shared with the
// pop-up menus of stacks and volume sections.
#include <QString>

class QWidget;

namespace imagewindow_export {
// The folder of "images/opendirectory", else the program's image folder.
QString ExportStartFolder();
// Runs a save dialog; the first selected path, or empty on Cancel.
QString AskSavePath(QWidget* parent, const QString& title, const QString& proposed, const QString& filter,
                    const QString& suffix);
} // namespace imagewindow_export
