#pragma once
// The transfer function the live microscope control shows beside the image it
// steers: Es * Et * sin(chi) on a 128 x 128 square of reciprocal space from
// -1.2 to 1.2 1/A (centre pixel g = 0, gy upwards), kept as its square (a map)
// and as a profile along +gx. Unlike the 2D map, the envelopes take the
// divergence and spread without Gaussian normalisation, and a phase shift acts
// on the centre pixel only. Grid and coefficients are kept between runs; a
// run allocates nothing.
#include <QString>
#include <vector>

class TMicroscope;

class TLiveCTF {
public:
    static constexpr int kSize = 128;
    static constexpr float kGMax = 1.2f;

    TLiveCTF();

    // Recomputes the nine coefficients after a new microscope is bound.
    void SetWavelength(float lambda);
    // Fills map and profile; false (nothing written) without a valid wavelength.
    bool Compute(const TMicroscope& microscope, QString& error);

    // t^2, row-major, row 0 at the top.
    const std::vector<float>& SquareMap() const { return fSquare; }
    // t along +gx from the centre: kSize / 2 points, and their 1/A positions.
    const std::vector<float>& Profile() const { return fProfile; }
    const std::vector<float>& ProfileAxis() const { return fAxis; }

private:
    float fLambda = 0;
    float fKf = 0, fKc = 0, fKt = 0, fKs1 = 0, fKs2 = 0, fKs3 = 0, fKa2 = 0, fKa3 = 0, fKb = 0;
    std::vector<float> fG2, fG3, fG4, fPhi, fSquare, fProfile, fAxis;
};
