/*
 * Writes a repeated crystal cell as a text list of atoms in Cartesian coordinates. The whole text
 * is built in memory first: header lines, then the atoms of all repeats ordered by type, then the
 * end mark. Only then is the file written in one piece, so a failure does not leave a half-written
 * specimen.
 */
#include "simulation/stemcbed/ExternalSTEMFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/Rounding.h"
#include "image/ShellSort.h"

int ExternalFileCellRepeats(double thickness, double c)
{
    // A thickness of 100 with c = 3.9 gives 25.6, hence 26 repeats; a thickness of 1 with c = 4
    // rounds to 0 and is raised to 1. A c of zero or less skips the division.
    return c > 0.0 ? std::max(1, RoundToInt(thickness / c)) : 1;
}

bool WriteExternalSTEMFile(const TPotentialModel& cell, int na, int nb, int nc, const QString& path,
                           QString& error)
{
    na = std::max(1, na);
    nb = std::max(1, nb);
    nc = std::max(1, nc);
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) {
        error = QStringLiteral("You do not have the permission to modify existing file ") + path;
        return false;
    }
    const double A = cell.a * na, B = cell.b * nb, C = cell.c * nc;
    // Fractional to Cartesian: a along x, b in the x-y plane, c completing the cell.
    const double ca = std::cos(cell.alpha), cb = std::cos(cell.beta), cg = std::cos(cell.gamma),
                 sg = std::sin(cell.gamma);
    // (cb, cy, cz) is the unit vector along c; cy follows from its product with b being
    // cos(alpha). The angles are in radians and sin(gamma) must not be 0. The clamp below stops
    // rounding from giving the root a negative argument.
    const double cy = (ca - cb * cg) / sg;
    const double cz = std::sqrt(std::max(0.0, 1.0 - cb * cb - cy * cy));
    QByteArray text = info.absoluteFilePath().toUtf8() + '\n';
    text += QString::asprintf("\t%f\t%f\t%f\n", A, B, C).toLatin1();
    // The supercell's atom list: repeats along a, b, c outermost, the cell's atoms
    // innermost, then ordered by atom type as the supercell orders its basis.
    struct TRepeat {
        // Points into cell.atoms, which stays unchanged while the list is in use.
        const TPotentialAtom* atom;
        int i, j, k;
    };
    std::vector<TRepeat> list;
    list.reserve(cell.atoms.size() * std::size_t(na) * std::size_t(nb) * std::size_t(nc));
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            for (int k = 0; k < nc; ++k)
                for (const TPotentialAtom& atom : cell.atoms)
                    list.push_back({&atom, i, j, k});
    // Lower types come first. A single cell keeps the order of its atoms as given.
    if (na * nb * nc > 1)
        ShellSortBy(
            int(list.size()), [&](int x, int y) { std::swap(list[std::size_t(x)], list[std::size_t(y)]); },
            [&](int x, int y) { return list[std::size_t(x)].atom->type > list[std::size_t(y)].atom->type; });
    for (const TRepeat& r : list) {
        const TPotentialAtom& atom = *r.atom;
        // Fractions refer to the repeated cell: x = 0.5 in repeat 1 of 2 becomes 0.75, which times
        // A is 1.5 cell lengths.
        const double fx = (atom.x + r.i) / na, fy = (atom.y + r.j) / nb, fz = (atom.z + r.k) / nc;
        const double x = A * fx + B * cg * fy + C * cb * fz;
        const double y = B * sg * fy + C * cy * fz;
        const double z = C * cz * fz;
        text += QString::asprintf("\t%d\t%f\t%f\t%f\t%f\t%f\n", atom.atomicNumber, x, y, z, atom.occupancy, 0.075)
                    .toLatin1();
    }
    text += "-1\n";
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed open or
    // short write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("Unable to write the file ") + path;
        return false;
    }
    return true;
}
