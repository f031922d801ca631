/*
 * Turns a parameter text into element records, a record into a field kernel around one atom, and
 * adds that kernel at each listed atom of a periodic cell, as a volume or as a flat map. The
 * parsed table sits in function-local statics and is the default for both placing functions. These
 * clear their output, check the sizes, build the kernels through KernelsFor and then add them at
 * wrapped positions. The volume is filled in parallel by z plane, the map serially.
 */
#include "simulation/engine/magnetic/MagneticVectorPotential.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "crystal/model/AtomTypes.h"
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>

bool ParseMagneticVectorPotentialTable(const QByteArray& text, std::vector<TMagneticVectorPotentialParameters>& records,
                                       QString& error)
{
    records.clear();
    const QList<QByteArray> lines = text.split('\n');
    bool header = true;
    int lineNumber = 0;
    for (QByteArray line : lines) {
        ++lineNumber;
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // The first line that is not blank is dropped unread, so a text without a header would
        // lose its first element.
        if (header) {
            header = false;
            continue;
        }
        if (int(records.size()) >= kMagneticElementCount)
            break;
        TMagneticVectorPotentialParameters r;
        char symbol[512] = {};
        // The numbers come as five pairs a, b, then A and B. The result is 13 when the symbol and
        // all twelve numbers convert; text after them goes unnoticed.
        const int n = std::sscanf(line.constData(), "%511s %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", symbol,
                                  &r.a[0], &r.b[0], &r.a[1], &r.b[1], &r.a[2], &r.b[2], &r.a[3], &r.b[3], &r.a[4],
                                  &r.b[4], &r.A, &r.B);
        if (n != 13) {
            error = QStringLiteral("Line %1 of the magnetic vector potential parameters does not hold a symbol and twelve numbers")
                        .arg(lineNumber);
            return false;
        }
        // Copies at most 7 characters; element starts zeroed, so its last byte stays the
        // terminator.
        std::strncpy(r.element, symbol, sizeof(r.element) - 1);
        records.push_back(r);
    }
    return true;
}

bool LoadMagneticVectorPotentialTable(std::vector<TMagneticVectorPotentialParameters>& records, QString& error,
                                      const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Told here in its box (on the interface thread: the first use may be
        // a calculation's); the caller has no further message to give.
        auto tell = [path] { ShowInformation(QStringLiteral("Unable to open file"), path); };
        // From a worker thread the box is queued and not waited for, which is why tell holds its
        // own copy of the path.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            tell();
        else
            QMetaObject::invokeMethod(app, tell, Qt::QueuedConnection);
        error.clear();
        return false;
    }
    return ParseMagneticVectorPotentialTable(f.readAll(), records, error);
}

const std::vector<TMagneticVectorPotentialParameters>& MagneticVectorPotentialTable(QString* loadError)
{
    // Declared before the table because the table's initialiser writes to it. C++ runs that
    // initialiser once and makes other threads wait for it.
    static QString error;
    // The elements before a bad line still have their kernels.
    static const std::vector<TMagneticVectorPotentialParameters> table = [] {
        std::vector<TMagneticVectorPotentialParameters> t;
        if (LoadMagneticVectorPotentialTable(t, error))
            error.clear();
        return t;
    }();
    if (loadError)
        *loadError = error;
    return table;
}

int MagneticElementIndex(int atomicNumber, const std::vector<TMagneticVectorPotentialParameters>& table)
{
    // ElementSymbols counts from zero, so atomic number 26 reads entry 25; the range check keeps
    // that index inside.
    if (atomicNumber < 1 || atomicNumber > kElementSymbolCount)
        return -1;
    const char* symbol = ElementSymbols[atomicNumber - 1];
    for (size_t i = 0; i < table.size() && i < size_t(kMagneticElementCount); ++i)
        if (qstricmp(symbol, table[i].element) == 0)
            return int(i);
    return -1;
}

void BuildMagneticVectorPotentialKernel(const TMagneticVectorPotentialParameters& element, const double direction[2],
                                        TMagneticKernel& kernel)
{
    const int cx = kernel.nx / 2, cy = kernel.ny / 2, cz = kernel.nz / 2;
    // resize zeroes only the elements it adds, and voxels beyond the cutoff are skipped below.
    // Both callers here pass an empty vector, so those voxels are zero.
    kernel.values.resize(size_t(kernel.nx) * size_t(kernel.ny) * size_t(kernel.nz), 0.0f);
    std::vector<float> profile(size_t(cx) + 2, 0.0f);  // one spare so D + 1 is always inside
    for (size_t i = 0; i < profile.size(); ++i) {
        const double r = double(i) * kernel.sx;
        double sum = 0.0;
        // Five terms a / (r^p + b) with p = 3, 3.5, 4, 4.5 and 5. At r = 0 each is a / b, so b
        // must not be zero.
        for (int j = 0; j < 5; ++j)
            sum += element.a[j] / (std::pow(r, 3.0 + 0.5 * j) + element.b[j]);
        profile[i] = float(sum);
    }
    // The shortest half-extent is the cutoff: 24 voxels of 0.25 A on each axis give 3 A. It also
    // bounds the profile lookup, since r stays below cx * sx.
    const double rc = std::min({cz * kernel.sz, cy * kernel.sy, cx * kernel.sx});
    for (int i = 0; i < kernel.nz; ++i)
        for (int j = 0; j < kernel.ny; ++j)
            for (int k = 0; k < kernel.nx; ++k) {
                const double X = (k - cx) * kernel.sx, Y = (j - cy) * kernel.sy, Z = (i - cz) * kernel.sz;
                const double r = std::sqrt(X * X + Y * Y + Z * Z);
                if (r >= rc)
                    continue;
                const int D = int(std::floor(r / kernel.sx));
                // Linear interpolation between profile samples: r = 0.6 A at 0.25 A per voxel is
                // 2.4 steps, so D = 2 and t = 0.4, giving 0.4 of sample 3 and 0.6 of sample 2.
                const double t = r / kernel.sx - D;
                const double A = t * profile[size_t(D) + 1] + (1.0 - t) * profile[size_t(D)];
                // The z component of direction cross position: for direction (1, 0) it is A * Y,
                // with opposite signs on the two sides of the atom. The direction is not
                // normalised, so its length scales the field.
                kernel.At(k, j, i) = float(A * (Y * direction[0] - X * direction[1]));
            }
}

namespace magnetic_potential {

int Wrap(int i, int n)
{
    // The C++ remainder keeps the sign of i: -12 % 64 is -12, which becomes 52. n must be
    // positive.
    const int m = i % n;
    return m < 0 ? m + n : m;
}

// One kernel per listed element present, keyed by atomic number.
template <class Make>
std::map<int, TMagneticKernel> KernelsFor(const std::vector<TMagneticAtom>& atoms,
                                          const std::vector<TMagneticVectorPotentialParameters>& table, Make&& make)
{
    // make runs once per listed element, however many atoms share it. An unlisted element gets no
    // entry, and the placing loops skip its atoms.
    std::map<int, TMagneticKernel> kernels;
    for (const TMagneticAtom& atom : atoms) {
        if (kernels.count(atom.atomicNumber))
            continue;
        const int index = MagneticElementIndex(atom.atomicNumber, table);
        if (index >= 0)
            kernels.emplace(atom.atomicNumber, make(table[size_t(index)]));
    }
    return kernels;
}

bool CheckSizes(int w, int h, QString& error)
{
    if (w <= 0) {
        error = QStringLiteral("Error: Width of calculation is zero");
        return false;
    }
    if (h <= 0) {
        error = QStringLiteral("Error: Height of calculation is zero");
        return false;
    }
    return true;
}

} // namespace magnetic_potential

bool MagneticVectorPotentialVolume(const std::vector<TMagneticAtom>& atoms, double a, double b, int Nx, int Ny, int Nz,
                                   const double direction[2], std::vector<float>& volume, QString& error,
                                   const std::vector<TMagneticVectorPotentialParameters>& table)
{
    using namespace magnetic_potential;
    // Negative sizes are clamped first, since a cast to size_t would make them huge. An empty atom
    // list succeeds before the sizes are checked.
    volume.assign(size_t(std::max(Nx, 0)) * size_t(std::max(Ny, 0)) * size_t(std::max(Nz, 0)), 0.0f);
    if (atoms.empty())
        return true;
    if (!CheckSizes(Nx, Ny, error))
        return false;
    if (Nz <= 0) {
        error = QStringLiteral("Error: Depth of calculation is zero");
        return false;
    }
    // No c length is passed in, so the kernel's z step is the mean of the x and y steps.
    const double sx = a / Nx, sy = b / Ny, t = (sx + sy) / 2.0;
    // Rounded down: a step of 0.25 A gives 24 voxels, one of 0.8 A gives 7.
    const int gx = int(std::floor(6.0 / sx)), gy = int(std::floor(6.0 / sy)), gz = int(std::floor(6.0 / t));
    auto kernels = KernelsFor(atoms, table, [&](const TMagneticVectorPotentialParameters& p) {
        TMagneticKernel k{gx, gy, gz, sx, sy, t, {}};
        BuildMagneticVectorPotentialKernel(p, direction, k);
        return k;
    });
    if (kernels.empty())
        return true;
    // Target planes: each worker owns a set of z planes, so no two write one voxel.
    std::vector<int> planes(static_cast<size_t>(Nz));
    std::iota(planes.begin(), planes.end(), 0);
    // Blocks until every plane is done, so the captured references stay valid. The workers share
    // the kernels and only read them.
    QtConcurrent::blockingMap(planes, [&](int tz) {
        for (const TMagneticAtom& atom : atoms) {
            auto it = kernels.find(atom.atomicNumber);
            if (it == kernels.end())
                continue;
            TMagneticKernel& k = it->second;
            for (int n = 0; n < gz; ++n) {
                // Picks the kernel slices that land on this worker's plane. With Nz = 64, gz = 24
                // and an atom at z = 0, slice 0 falls on -12, hence plane 52. When gz exceeds Nz,
                // several slices meet one plane and all are added.
                if (Wrap(RoundToInt(n - gz / 2 + Nz * atom.z), Nz) != tz)
                    continue;
                float* plane = volume.data() + size_t(tz) * size_t(Nx) * size_t(Ny);
                for (int l = 0; l < gy; ++l) {
                    const int ty = Wrap(RoundToInt(l - gy / 2 + Ny * atom.y), Ny);
                    for (int m = 0; m < gx; ++m) {
                        const int tx = Wrap(RoundToInt(m - gx / 2 + Nx * atom.x), Nx);
                        plane[size_t(ty) * size_t(Nx) + size_t(tx)] += k.At(m, l, n);
                    }
                }
            }
        }
    });
    return true;
}

bool ProjectedMagneticVectorPotential(const std::vector<TMagneticAtom>& atoms, double a, double b, int W, int H,
                                      const double direction[2], std::vector<float>& map, QString& error,
                                      const std::vector<TMagneticVectorPotentialParameters>& table)
{
    using namespace magnetic_potential;
    map.assign(size_t(std::max(W, 0)) * size_t(std::max(H, 0)), 0.0f);
    if (atoms.empty())
        return true;
    if (!CheckSizes(W, H, error))
        return false;
    const double sx = a / W, sy = b / H, t = (sx + sy) / 2.0;
    // Doubling after rounding keeps these sizes even: a step of 0.8 A gives 6 voxels here but 7 in
    // the volume.
    const int gx = 2 * int(std::floor(3.0 / sx)), gy = 2 * int(std::floor(3.0 / sy)), gz = 2 * int(std::floor(3.0 / t));
    auto kernels = KernelsFor(atoms, table, [&](const TMagneticVectorPotentialParameters& p) {
        TMagneticKernel k{gx, gy, gz, sx, sy, t, {}};
        BuildMagneticVectorPotentialKernel(p, direction, k);
        TMagneticKernel flat{gx, gy, 1, sx, sy, t, std::vector<float>(size_t(gx) * size_t(gy), 0.0f)};
        // Dividing by gz makes the flat kernel a mean over its depth, not an integral, so the map
        // keeps the volume's unit.
        for (int z = 0; z < gz; ++z)
            for (int y = 0; y < gy; ++y)
                for (int x = 0; x < gx; ++x)
                    flat.At(x, y, 0) += k.At(x, y, z) / float(gz);
        return flat;
    });
    // The atom's z plays no part here. Kernels of neighbouring atoms may overlap, so running this
    // loop in parallel would have threads adding to the same pixel.
    for (const TMagneticAtom& atom : atoms) {
        auto it = kernels.find(atom.atomicNumber);
        if (it == kernels.end())
            continue;
        for (int j = 0; j < gy; ++j) {
            const int ty = Wrap(RoundToInt(j - gy / 2 + H * atom.y), H);
            for (int k = 0; k < gx; ++k) {
                const int tx = Wrap(RoundToInt(k - gx / 2 + W * atom.x), W);
                map[size_t(ty) * size_t(W) + size_t(tx)] += it->second.At(k, j, 0);
            }
        }
    }
    return true;
}
