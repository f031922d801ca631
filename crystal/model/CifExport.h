#pragma once
// Path rule of the CIF export: only the final suffix is replaced (".cif" added when
// there is none; another suffix becomes ".cif"; ".CIF" stays), never a ".suffix"
// in a folder name.
#include <QString>

QString CifExportPath(const QString& chosen);
