#pragma once
// The one-dimensional phase-contrast transfer function of a microscope along a
// radial line of the reciprocal plane: sin(chi) damped by the temporal
// (spread of focus) and spatial (divergence) coherence envelopes. Lengths in
// Angstrom, g in 1/A. The curve takes its wavelength from the voltage itself
// with the analysis coefficient (kAnalysisWavelengthCoefficient), not the
// microscope's stored wavelength, whose coefficient differs.
// Headless: a window draws from the samples.
#include <QString>
#include <array>
#include <vector>

class TMicroscope;

constexpr int kCTFCurveSamples = 500;

struct TCTFCurveOptions {
    bool automaticScale = true;  // range chosen where the envelopes die out
    float fixedGMax = 1.2f;      // 1/A, used when automaticScale is off
};

struct TCTFCurve {
    std::array<float, kCTFCurveSamples> g{};
    std::array<float, kCTFCurveSamples> sinChi{};
    std::array<float, kCTFCurveSamples> temporal{};
    std::array<float, kCTFCurveSamples> spatial{};
    std::array<float, kCTFCurveSamples> envelope{};
    std::array<float, kCTFCurveSamples> negativeEnvelope{};
    std::array<float, kCTFCurveSamples> damped{};  // envelope * sin(chi)
    int shownPoints = 0;                           // leading samples to draw
    float shownGMax = 0;                           // right end of the axis, 1/A
    double wavelength = 0;                         // A, the one the curve used
};

// Fills the curve. False (curve untouched) for a voltage that is not a
// positive finite number or a fixed range that is not positive.
bool CalculateCTFCurve(const TMicroscope& microscope, const TCTFCurveOptions& options, TCTFCurve& curve,
                       QString& error);

// The g-max field: accepts a number above 0.1 (returns true and stores it).
bool SetCTFCurveGMax(TCTFCurveOptions& options, const QString& text);

// One reflection of the zone-axis table the bars are drawn from: indices,
// g^2 (1/A^2) and potential amplitude; sorted by g^2, (0,0,0) first.
struct TZoneReflection {
    int h = 0, k = 0, l = 0;
    float g2 = 0;
    float amplitude = 0;
};

// One bar: at |g|, height amplitude / amplitude of the first entry, with its label.
struct TCTFReflectionBar {
    float g = 0;
    float height = 0;
    QString label;  // "[h,k,l]"
};

// Bars for every distinct length below shownGMax whose relative amplitude
// exceeds 0.01; a length shared by several reflections gives one bar, labelled
// with the first. Empty when the table is empty or its first amplitude is 0.
std::vector<TCTFReflectionBar> CTFReflectionBars(const std::vector<TZoneReflection>& table, float shownGMax);
