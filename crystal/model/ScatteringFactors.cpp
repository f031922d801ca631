/*
 * Turns tabulated Gaussian parameters into atomic scattering factors, structure factors and
 * Fourier coefficients of the crystal potential. Two line tables at file scope are filled from
 * resources on first use and parsed per element when a parameter set is loaded. Load must come
 * before the sums: it fills either the electron or the X-ray records, and ScatteringFactor picks
 * its formula by which of them is non-empty. The amplitude and potential methods both go through
 * StructureFactorSums, so the phase sign and the reuse of f are settled there.
 */
#include "crystal/model/ScatteringFactors.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "crystal/model/AtomTypes.h"
#include "crystal/model/XRayScattering.h"

namespace {

std::vector<std::string> gElectronLines;
std::vector<std::string> gXRayLines;
bool gTablesLoaded = false;

// The n-th non-blank line lands in slot n - 1, so the row order of the resource alone decides
// which element a row belongs to. Slots past the last row stay empty, as do all slots when the
// file cannot be opened.
bool ReadLines(const char* path, std::vector<std::string>& lines, size_t slotCount)
{
    lines.assign(slotCount, std::string());
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    size_t n = 0;
    const char* p = all.constData();
    const char* end = p + all.size();
    while (p < end && n < slotCount) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        std::string line(start, static_cast<size_t>(std::min<ptrdiff_t>(p - start, 255)));
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        lines[n++] = line;
    }
    return true;
}

void EnsureLoaded()
{
    if (!gTablesLoaded)
        LoadScatteringFactorTables();
}

}  // namespace

bool LoadScatteringFactorTables()
{
    // Both reads finish before the && below, so a missing electron table does not keep the X-ray
    // table from loading.
    const bool e = ReadLines(":/Datafiles/ElectronScatteringFactors.txt", gElectronLines, kElementSymbolCount);
    const bool x = ReadLines(":/Datafiles/ScatteringFactors.txt", gXRayLines, kElementTableSize);
    // Set even after a failed read, so EnsureLoaded does not reopen a missing resource at each
    // lookup; only a direct call to this function tries again.
    gTablesLoaded = true;
    return e && x;
}

const std::vector<std::string>& ElectronScatteringLines()
{
    EnsureLoaded();
    return gElectronLines;
}

const std::vector<std::string>& XRayScatteringLines()
{
    EnsureLoaded();
    return gXRayLines;
}

bool ReadElectronScatteringParameters(int Z, TElectronScatteringParameters& out)
{
    out = TElectronScatteringParameters{};
    EnsureLoaded();
    if (Z < 1 || Z > kElementTableSize)
        return false;
    int z = 0;
    char symbol[256];
    float v[8];
    // The row must yield all ten fields: number, symbol and eight values. An empty slot makes
    // sscanf return EOF, so out keeps the zeros set above.
    if (std::sscanf(gElectronLines[Z - 1].c_str(), "%d %255s %f %f %f %f %f %f %f %f", &z, symbol, &v[0], &v[1],
                    &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 10)
        return false;
    out.atomicNumber = z;
    std::snprintf(out.symbol, sizeof out.symbol, "%s", symbol);
    // The columns alternate: v[0], v[1] become a[0], b[0], and v[6], v[7] become a[3], b[3].
    for (int i = 0; i < 4; ++i) {
        out.a[i] = v[2 * i];
        out.b[i] = v[2 * i + 1];
    }
    return true;
}

bool ReadXRayScatteringParameters(int Z, TXRayScatteringParameters& out)
{
    out = TXRayScatteringParameters{};
    EnsureLoaded();
    if (Z < 1 || Z > kElementTableSize)
        return false;
    char token[256];
    float v[9];
    if (std::sscanf(gXRayLines[Z - 1].c_str(), "%255s %f %f %f %f %f %f %f %f %f", token, &v[0], &v[1], &v[2],
                    &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) != 10)
        return false;
    // The row holds four pairs, so a[4] and b[4] stay zero; the ninth value is the constant.
    for (int i = 0; i < 4; ++i) {
        out.a[i] = v[2 * i];
        out.b[i] = v[2 * i + 1];
    }
    out.c = v[8];
    return true;
}

double ElectronScatteringFactor(const TElectronScatteringParameters& p, float g2, float B)
{
    const double s2 = g2 / 4.0;
    double f = 0.0;
    for (int i = 0; i < 4; ++i)
        f += p.a[i] * std::exp(-p.b[i] * s2);
    return std::exp(-(2.0 / 3.0) * B * s2) * f;
}

double XRayScatteringFactor(const TXRayScatteringParameters& p, int n, int Z, float g2, float B)
{
    const double s2 = g2 / 4.0;
    // The quotient at the end divides by s2, so g = 0 needs an expression of its own.
    if (s2 == 0.0) {
        double sum = p.c;
        for (int i = 0; i < n; ++i)
            sum += p.a[i] * p.b[i];
        return 0.023934 * sum;
    }
    double fx = p.c;
    for (int i = 0; i < n; ++i)
        fx += p.a[i] * std::exp(-p.b[i] * s2);
    return std::exp(-(2.0 / 3.0) * B * s2) * 0.023934 * (Z - fx) / s2;
}

void TScatteringFactorSet::Clear()
{
    fElectron.clear();
    fXRay.clear();
}

void TScatteringFactorSet::Load(const std::vector<int>& atomicNumbers, const std::vector<std::string>& symbols,
                                bool electron, bool fiveGaussian)
{
    Clear();
    fFiveGaussian = false;
    const size_t types = atomicNumbers.size();
    if (electron) {
        fElectron.resize(types);
        for (size_t t = 0; t < types; ++t) {
            // A failed read leaves a zeroed record in place, which keeps record t matched to type
            // t + 1.
            ReadElectronScatteringParameters(atomicNumbers[t], fElectron[t]);
            if (t < symbols.size())
                std::snprintf(fElectron[t].symbol, sizeof fElectron[t].symbol, "%s", symbols[t].c_str());
        }
        return;
    }
    fXRay.resize(types);
    fFiveGaussian = fiveGaussian;
    for (size_t t = 0; t < types; ++t) {
        TXRayScatteringParameters& p = fXRay[t];
        if (fFiveGaussian) {
            // The five-Gaussian fit is looked up by symbol and the four-Gaussian table by atomic
            // number, so a missing symbol matters only here.
            const std::string symbol = t < symbols.size() ? symbols[t] : std::string();
            // A symbol without a row (D, Es, ...) keeps zero parameters and scatters nothing.
            if (!GetXRayScatteringParameters(p.a, p.b, p.c, symbol.c_str()))
                p = TXRayScatteringParameters{};
        } else {
            ReadXRayScatteringParameters(atomicNumbers[t], p);
        }
    }
}

double TScatteringFactorSet::ScatteringFactor(float g2, int type, int atomicNumber, float B) const
{
    if (!fElectron.empty()) {
        if (type < 1 || type > static_cast<int>(fElectron.size()))
            return 0.0;
        return ElectronScatteringFactor(fElectron[type - 1], g2, B);
    }
    if (type < 1 || type > static_cast<int>(fXRay.size()))
        return 0.0;
    // An element outside the tables has zero parameters; Z = 0 keeps it at 0 too.
    const int Z = (atomicNumber >= 1 && atomicNumber <= kElementTableSize) ? atomicNumber : 0;
    return XRayScatteringFactor(fXRay[type - 1], fFiveGaussian ? 5 : 4, Z, g2, B);
}

void TScatteringFactorSet::StructureFactorSums(const TCellGeometry& cell, const TScatteringAtom* atoms, int count,
                                               int h, int k, int l, double* re, double* im) const
{
    const double hkl[3] = {double(h), double(k), double(l)};
    const double g = ReciprocalVectorLength(cell, hkl);
    const float g2 = static_cast<float>(g * g);
    const double twoPi = 4.0 * std::asin(1.0);
    double sumRe = 0.0, sumIm = 0.0, f = 0.0;
    // The order of the atoms affects only how often f is evaluated: neighbours that agree in type,
    // atomic number and B share one value.
    for (int i = 0; i < count; ++i) {
        const TScatteringAtom& a = atoms[i];
        // Atoms of one type may still differ in B (a re-cut cell, edited atoms): the
        // temperature factor is part of the cached value.
        if (i == 0 || a.type != atoms[i - 1].type || a.atomicNumber != atoms[i - 1].atomicNumber ||
            static_cast<float>(a.B) != static_cast<float>(atoms[i - 1].B))
            f = ScatteringFactor(g2, a.type, a.atomicNumber, static_cast<float>(a.B));
        // Together with the minus on the sine sum this is exp(-2 pi i (hx + ky + lz)). An atom at
        // x = 0.25 with h = 1 has phi = pi/2, so it adds about 0 to the real sum and -f *
        // occupancy to the imaginary one.
        const double phi = twoPi * (h * a.x + k * a.y + l * a.z);
        sumRe += f * a.occupancy * std::cos(phi);
        sumIm -= f * a.occupancy * std::sin(phi);
    }
    *re = sumRe;
    *im = sumIm;
}

double TScatteringFactorSet::StructureFactorAmplitude(const TCellGeometry& cell, const TScatteringAtom* atoms,
                                                      int count, int h, int k, int l) const
{
    double re, im;
    StructureFactorSums(cell, atoms, count, h, k, l, &re, &im);
    return std::sqrt(re * re + im * im);
}

void TScatteringFactorSet::PotentialFourierCoefficient(const TCellGeometry& cell, const TScatteringAtom* atoms,
                                                       int count, float kilovolts, int h, int k, int l,
                                                       float out[2]) const
{
    double re, im;
    StructureFactorSums(cell, atoms, count, h, k, l, &re, &im);
    const double pi = 2.0 * std::asin(1.0);
    // At 200 kV the bracket is 1 + 0.3914 = 1.3914. The cell volume must not be zero.
    const double factor = (1.0 + 0.0019569341 * kilovolts) / (pi * cell.volume);
    out[0] = static_cast<float>(re * factor);
    out[1] = static_cast<float>(im * factor);
}
