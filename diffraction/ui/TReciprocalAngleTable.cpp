#include "diffraction/ui/TReciprocalAngleTable.h"

TReciprocalAngleTable::TReciprocalAngleTable(const TCrystal& crystal, const TSpecimen& specimen)
    : TReflectionTableWindow(0, 60, 24)
{
    fList.Build(crystal, specimen);
    SetTitle(QStringLiteral("Angles Between Reflections"));
    RowsChanged();
    SizeToRows(60, 24);
}
