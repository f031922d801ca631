#pragma once
// "Image Fourier components [group]": the Fourier components of a plane-group analysis
// with two indices, reflections that the plane group makes equivalent in one class.
#include "diffraction/ui/TFourierTableWindow.h"

class TArray;

class TCrystalDiffractionDataTable : public TFourierTableWindow {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 60;
    TCrystalDiffractionDataTable(const QString& title, const THKLTableData& data);
};

// Builds and shows the table of components (amplitude real, phase imaginary in radians)
// of an image with reciprocal lattice a*, b*, gamma* (degrees) in plane group code
// 1..17; null with a message when the data cannot be tabled.
TCrystalDiffractionDataTable* ShowCrystalDiffractionData(const QString& title, const TArray& components, float aStar,
                                                         float bStar, float gammaStarDeg, int code, QString& error);
