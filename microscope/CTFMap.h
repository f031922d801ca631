#pragma once
// Two-dimensional transfer function of the objective lens over a square of
// reciprocal space (N x N pixels spanning -gMax .. gMax - step, centre pixel
// g = 0, gy upwards): the real or imaginary part of the damped transfer
// function, or the damping envelopes alone, for linear imaging (one beam with
// the central beam) or non-linear imaging (beams g1, g2 at angle theta).
// Everything that depends only on gMax (the grid) or on the wavelength (ten
// coefficients) is kept between runs; a run recomputes every pixel on all
// cores without allocating. Lengths in A, g in 1/A, angles in degrees.
#include <QString>
#include <memory>
#include <vector>

class TImage;
class TMicroscope;

enum class CTFMapDisplay { RealPart = 0, ImaginaryPart = 1, Damping = 2 };
enum class CTFMapDamping { Both = 0, Temporal = 1, Spatial = 2 };

struct TCTFMapOptions {
    CTFMapDisplay display = CTFMapDisplay::ImaginaryPart;
    bool linear = true;                         // false: the (g1, g2) envelopes
    CTFMapDamping damping = CTFMapDamping::Both;
    bool modulusSquare = false;
    float g1g2Angle = 0;                        // degrees, non-linear envelopes only
};

class TCTFMap {
public:
    static constexpr int kDefaultSize = 512;
    static constexpr float kDefaultGMax = 1.25f;

    // size: even and at least 2 (odd sizes are rounded up).
    explicit TCTFMap(int size = kDefaultSize, float gMax = kDefaultGMax);

    // Rebuilds the grid for a new half width; refuses values that are not
    // positive and finite (the map would have no extent).
    bool SetGMax(float gMax, QString& error);
    float GMax() const { return fGMax; }
    int Size() const { return fSize; }
    int HalfSize() const { return fSize / 2; }
    float Step() const { return 2 * fGMax / float(fSize); }

    // Fills the map and profile from the microscope's wavelength, focus,
    // spread, Cs, Cs5, divergence, astigmatisms, coma and loose phase shift.
    // False when the wavelength is not a positive finite number.
    bool Calculate(const TMicroscope& microscope, const TCTFMapOptions& options, QString& error);

    // Row-major, row 0 at the top (largest gy).
    const std::vector<float>& Map() const { return fMap; }
    float At(int row, int column) const { return fMap[std::size_t(row) * std::size_t(fSize) + std::size_t(column)]; }
    // Centre row from the centre to the right edge, and its 1/A axis.
    const std::vector<float>& Profile() const { return fProfile; }
    const std::vector<float>& ProfileAxis() const { return fProfileAxis; }
    // 1 / gMax with two decimals, the period shown under the profile plot.
    QString FrequencyLabel() const;

    // A calibrated copy of the current map (1/A, 2 gMax / N per pixel) named
    // after the options it was computed with; the caller owns it.
    std::unique_ptr<TImage> CreateImage(const TCTFMapOptions& options) const;

private:
    void BuildGrid();
    void SetWavelength(float lambda);

    int fSize;
    float fGMax;
    float fLambda = 0;
    float fK[11] = {};  // K1..K10 at [1..10]
    std::vector<float> fG2, fG3, fG4, fPhi, fMap, fProfile, fProfileAxis;
};

// The name a created map image gets for the options.
QString CTFMapImageName(const TCTFMapOptions& options);
