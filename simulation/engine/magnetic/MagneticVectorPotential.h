#pragma once
// The magnetic vector potential of atoms whose moments all point along one in-plane
// direction: a parametrised radial function per magnetic element, a kernel of about
// 6 A around one atom, placed at every atom of the cell as a volume or as a map
// projected along c. Only the z component (along the beam) is mapped.
#include <QByteArray>
#include <QString>
#include <vector>

struct TMagneticVectorPotentialParameters {
    char element[8] = {};
    double a[5] = {};  // T A^(3 + j/2)
    double b[5] = {};  // A^(3 + j/2)
    double A = 0.0;    // T A, kept
    double B = 0.0;    // T, kept
};

constexpr int kMagneticElementCount = 25;

// Parses the parameter text (header line, then one line per element: symbol and twelve
// numbers). False with a message naming the line when a line does not hold 13 fields;
// the records read before it are kept.
bool ParseMagneticVectorPotentialTable(const QByteArray& text, std::vector<TMagneticVectorPotentialParameters>& records,
                                       QString& error);
// The program's parameter file.
inline const QString kMagneticVectorPotentialParameters = QStringLiteral(":/Datafiles/ParametrizedMagneticVectorPotential.txt");
// Reads the parameter file at path. A file that cannot be opened is told in a box
// titled "Unable to open file" naming the path, and leaves error empty.
bool LoadMagneticVectorPotentialTable(std::vector<TMagneticVectorPotentialParameters>& records, QString& error,
                                      const QString& path = kMagneticVectorPotentialParameters);
// The program's table, loaded on first use and kept as far as it could be read.
// loadError (when given) receives why the load stopped short, empty when it did not.
const std::vector<TMagneticVectorPotentialParameters>& MagneticVectorPotentialTable(QString* loadError = nullptr);

// Index of the element of atomic number z in the table (symbols compared without case),
// -1 when the element is not listed.
int MagneticElementIndex(int atomicNumber, const std::vector<TMagneticVectorPotentialParameters>& table);

// A real volume, x fastest.
struct TMagneticKernel {
    int nx = 0, ny = 0, nz = 0;
    double sx = 1.0, sy = 1.0, sz = 1.0;  // A per voxel
    std::vector<float> values;
    float& At(int x, int y, int z) { return values[(size_t(z) * size_t(ny) + size_t(y)) * size_t(nx) + size_t(x)]; }
};

// Fills the kernel (sizes and samplings set by the caller, values sized or not) with the
// potential of one atom of the given element, moment along direction (x, y).
void BuildMagneticVectorPotentialKernel(const TMagneticVectorPotentialParameters& element, const double direction[2],
                                        TMagneticKernel& kernel);

struct TMagneticAtom {
    int atomicNumber = 0;
    double x = 0, y = 0, z = 0;  // fractional
};

// Volume Nx x Ny x Nz (x fastest) over a cell a x b (A) and its projection along c into
// W x H. Kernels wrap modulo the cell, also where the cell is smaller than a kernel.
// False with a message for a zero size.
bool MagneticVectorPotentialVolume(const std::vector<TMagneticAtom>& atoms, double a, double b, int Nx, int Ny, int Nz,
                                   const double direction[2], std::vector<float>& volume, QString& error,
                                   const std::vector<TMagneticVectorPotentialParameters>& table = MagneticVectorPotentialTable());
bool ProjectedMagneticVectorPotential(const std::vector<TMagneticAtom>& atoms, double a, double b, int W, int H,
                                      const double direction[2], std::vector<float>& map, QString& error,
                                      const std::vector<TMagneticVectorPotentialParameters>& table = MagneticVectorPotentialTable());
