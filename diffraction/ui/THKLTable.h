#pragma once
// "HKL ... Data": the reflections of a simulated pattern with their crystal indices.
#include "diffraction/ui/TFourierTableWindow.h"

class TArray;
class TSimulation;

class THKLTable : public TFourierTableWindow {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 100;
    // From a pattern (the integer is unused) or from a table's rows made beforehand.
    THKLTable(const QString& title, const TDiffractionPattern& pattern, int unused);
    THKLTable(const QString& title, const THKLTableData& data);
};

// The table of a complex reciprocal-space image of a simulation, shown; null with a
// message when the rows cannot be made.
THKLTable* ShowHKLTableOf(const QString& title, const TArray& transform, const TSimulation& simulation,
                          QString& error);
