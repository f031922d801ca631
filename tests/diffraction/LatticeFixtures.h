#pragma once
// Crystals for the diffraction tests, written as structure-file text from a cell,
// a space group and atom lines ("1 Si x y z B occupancy"); electron scattering factors.
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "diffraction/TRecipLattice.h"

namespace lattice_fixtures {

struct TCrystalHolder {
    std::unique_ptr<TStructureFileRecord> record;
    std::unique_ptr<TCrystal> crystal;
};

// A crystal from the lines of a structure file; atom lines "1 Si x y z B occ".
inline TCrystalHolder MakeCrystal(double a, double b, double c, double alpha, double beta, double gamma, int group,
                                  const std::vector<const char*>& atomLines)
{
    QByteArray text = "Test cell\n" + QByteArray::number(group) + "\n";
    for (double v : {a, b, c, alpha, beta, gamma})
        text += QByteArray::number(v, 'f', 6) + " ";
    text += "\n2.0 0\n0 0 1\n1 1 0 0 0\n" + QByteArray::number(int(atomLines.size())) + " 1\n";
    for (const char* line : atomLines)
        text += QByteArray(line) + "\n";
    text += "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
    TCrystalHolder out;
    out.record = std::make_unique<TStructureFileRecord>(false);
    if (!out.record->ReadAtFile(text))
        return out;
    out.crystal = std::make_unique<TCrystal>(out.record.get());
    out.crystal->useElectronScatteringParameters = true;
    out.crystal->LoadScatteringFactors();
    return out;
}

// A cubic crystal of one atom line.
inline TCrystalHolder CubicCrystal(double a, int group, const char* atomLine)
{
    return MakeCrystal(a, a, a, 90, 90, 90, group, {atomLine});
}

// Paints the lattice on a white 512 x 512 image.
inline QImage PaintPattern(TRecipLattice& lattice)
{
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(Qt::white);
    lattice.SetRect(0, 0, 512, 512);
    QPainter painter(&image);
    painter.setBackground(QBrush(Qt::white));
    lattice.Draw(&painter);
    painter.end();
    return image;
}

} // namespace lattice_fixtures
