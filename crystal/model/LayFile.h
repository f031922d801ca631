#pragma once
// Layered structure files (".lay"): a stack of precomputed phase gratings with the
// microscope and specimen settings of a layered simulation.
#include "core/ValueTypes.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct TStructureFileRecord;

struct TLayer {
    QByteArray name;    // path of the grating file (read only, never written)
    float thickness = 0.0f;
    TRGBAColor color;
};

struct TLayerList {
    std::vector<TLayer> layers;
    std::vector<int> stacking;   // 1-based layer numbers, each within 1..layers.size()
};

// A new layer's colour: red, green and blue each a fresh Ran1 value, in that order.
TRGBAColor RandomLayerColor();

// Reads the ".lay" file at path into rec (layered). Shows one alert and returns false on
// failure; the record keeps what was read.
bool ReadLayFile(const QString& path, TStructureFileRecord& rec);

// Writes rec (its layers, microscope and specimen values) as a ".lay" file in the
// coloured layout. A layer in the file's folder or below it is stored relative to
// that folder, any other by its absolute path; relative names are read back in the
// folder of the file. A suffix other than "lay" is replaced; path receives the name used.
// Returns false, after an alert, when nothing or not everything could be written.
bool WriteLayFile(QString& path, const TStructureFileRecord& rec);
