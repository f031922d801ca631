#pragma once
// Beam amplitudes through thickness: the amplitude and phase of chosen
// reflections after every slice of the multislice, the ".aout" file that
// holds them, and its reader (the Pendellösung plots read it).
//
// ".aout", little-endian, no gaps: 40 title bytes (the document's title line,
// NUL-padded, not terminated when it fills them); float a, b, c (A); int16
// width, height; float voltage (kV); int16 R (reflections), T (slices);
// float slice thickness (A), g-max (1/A); int16 h[R], k[R], l[R]; T x R
// pairs of float (amplitude, phase / pi), entry s R + i for reflection i
// after slice s; float thickness[T]: the slice thickness for every slice, or
// in the file of a layered run the thickness of each slice's layer. The file is untrusted: R and T must be
// positive and the blocks must fit the file before anything is allocated.
//
// Phases are measured against the central beam's phase progression
// theta = (s + 1) phi0, phi0 the central beam's phase after the first slice
// (kept per recorder, never shared between simulations). Any thread; one
// recorder per run.
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include <QString>

struct TAmplitudeFile {
    QByteArray title;              // the first 40 bytes are written
    float a = 0, b = 0, c = 0;     // A
    std::int16_t width = 0, height = 0;
    float voltage = 0;             // kV
    float sliceThickness = 0;      // A
    float gMax = 0;                // 1/A
    std::vector<std::array<std::int16_t, 3>> reflections;  // h, k, l in the source crystal
    int slices = 0;                                         // T
    std::vector<std::complex<float>> entries;               // T x R: (amplitude, phase / pi)
    // Layered runs: the thickness of every slice (A), written as the last
    // block; empty when every slice is sliceThickness thick.
    std::vector<float> layerThicknesses;

    int ReflectionCount() const { return int(reflections.size()); }
    // Thickness after slice s (0-based): (s + 1) times the slice thickness,
    // or the sum of the layer thicknesses up to s.
    double Thickness(int slice) const;
    // Sets layerThicknesses and the depths Thickness() returns.
    void SetLayerThicknesses(std::vector<float> thicknesses);
    double Amplitude(int slice, int reflection) const;
    double Phase(int slice, int reflection) const;  // radians, (-pi, pi]
    // amplitude exp(i phase): the beam's complex amplitude after slice s.
    std::complex<double> Value(int slice, int reflection) const;
    int FileBytes() const;  // 72 + 6 R + 8 T R + 4 T

private:
    std::vector<double> fDepths;  // running sums of layerThicknesses
};

// Writes the file (truncating it). An existing file that may not be written
// is refused with "You do not have the permission to modify existing file ";
// one that cannot be opened with "Error opening the file ". The caller keeps
// the data either way.
bool WriteAmplitudeFile(const QString& path, const TAmplitudeFile& data, QString& error);
// Reads a file; false with "Error opening the file " or "Error Reading the
// file " and the file name. Thicknesses are taken as whole slices, or with
// layerThicknesses from the last block (each positive and finite) for the
// file of a layered run.
bool ReadAmplitudeFile(const QString& path, TAmplitudeFile& data, QString& error, bool layerThicknesses = false);

// Records the chosen reflections after each slice.
class TBeamAmplitudeRecorder {
public:
    // reflections: h, k, l of the source crystal; hklToCell: the inverse of the
    // cell's orientation (source indices -> cell indices, upper 3 x 3 used).
    // slices: T, the number of slices that will be recorded.
    void Setup(const std::vector<std::array<double, 4>>& reflections, const double hklToCell[4][4], int width,
               int height, int slices);
    // spectrum: the wave in reciprocal space after slice `slice` (0-based),
    // Fourier order, complex, normalised so that the central beam of a plane
    // wave is 1. Slices beyond T and reflections outside the sampling are not
    // recorded (their entries stay 0).
    void Record(int slice, const float* spectrum);
    // Cell indices of reflection i (rounded half away from zero).
    std::array<int, 2> CellIndices(int reflection) const { return fCell[std::size_t(reflection)]; }
    const std::vector<std::complex<float>>& Entries() const { return fEntries; }
    int Slices() const { return fSlices; }
    int Recorded() const { return fRecorded; }

private:
    std::vector<std::array<int, 2>> fCell;
    std::vector<bool> fInside;
    std::vector<std::complex<float>> fEntries;
    int fWidth = 0, fHeight = 0, fSlices = 0, fRecorded = 0;
    double fPhi0 = 0;
};
