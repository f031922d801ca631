#pragma once
// Opening patterns in windows of their own, and the hooks the headless
// reciprocal lattice reaches the window layer through.
#include <QString>

class QWidget;
class TDiffractionWindow;
class TRecipLattice;

// A new diffraction window showing the pattern (the window takes it over),
// titled title, shown. Null for a null pattern.
TDiffractionWindow* ShowDiffractionWindow(TRecipLattice* lattice /*window takes ownership*/, const QString& title,
                                          QWidget* parent = nullptr);

// Installs the pattern's options dialogs, context menu, object window and
// info line. Called once at start by programs with windows.
void InstallDiffractionWindowSeams();
