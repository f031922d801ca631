#pragma once
// The question a window's Save Screen asks: where the picture goes.
#include <QString>

class QWidget;

// "Save Screen As" in the folder kept under "simulation/opendirectory" (the
// home folder when unset), suggesting name + ".png"; asks before replacing a
// file. The chosen path, or empty on Cancel, an empty name or No.
QString AskSaveScreenPath(QWidget* parent, const QString& name);
