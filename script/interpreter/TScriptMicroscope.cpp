/*
 * Computes the complex lens function of an electron microscope on a centred frequency grid and
 * caches it with the tables it is built from. PrepareLensFunction takes over size and sampling,
 * builds the geometry tables (powers of the frequency, azimuth, aperture mask, plate) and then the
 * lens and its phase chi. fTableMark asks for new tables, fLensMark for a new lens; changing size
 * or sampling sets both, a new voltage only the second. Size and sampling must be nonzero before
 * anything is computed, since both are divisors.
 */
#include "script/interpreter/TScriptMicroscope.h"

#include <cmath>

#include "core/Alerts.h"
#include "microscope/PhasePlateImage.h"

namespace {

constexpr double kMicroscopePi = 3.14159265358979323846;

std::unique_ptr<TArray> NewScriptMicroscopeArray(int width, int height, bool complex)
{
    return std::make_unique<TArray>(width, height, complex ? TArray::kComplex : TArray::kReal);
}

bool HasActivePlate(const TMicroscope& m)
{
    return m.phasePlate && m.phasePlate->active;
}

} // namespace

TScriptMicroscope::TScriptMicroscope()
{
    objectiveApertureOuter = 2.5f;
}

TScriptMicroscope::TScriptMicroscope(const TMicroscope& microscope) : TMicroscope(microscope)
{
    // Unlike the copy constructor below, this does not keep the source's outer aperture: it starts
    // at 2.5 1/A, as in a default-made microscope.
    objectiveApertureOuter = 2.5f;
}

TScriptMicroscope::TScriptMicroscope(const TScriptMicroscope& other)
    : TMicroscope(other), fWidth(other.fWidth), fHeight(other.fHeight), fDx(other.fDx), fDy(other.fDy),
      fLensMark(other.fLensMark), fTableMark(other.fTableMark)
{
    // Cached arrays are duplicated, not shared, and the marks come along, so the copy can reuse a
    // finished lens and rebuild it without disturbing the source.
    auto copy = [](const std::unique_ptr<TArray>& a) { return a ? std::make_unique<TArray>(*a) : nullptr; };
    fG2 = copy(other.fG2);
    fG3 = copy(other.fG3);
    fG4 = copy(other.fG4);
    fAzimuth = copy(other.fAzimuth);
    fMask = copy(other.fMask);
    fPlate = copy(other.fPlate);
    fChi = copy(other.fChi);
    fLens = copy(other.fLens);
}

TScriptMicroscope::~TScriptMicroscope() = default;

float TScriptMicroscope::SetVoltage(float kilovolts)
{
    // An unchanged voltage leaves the finished lens valid. The geometry tables hold no wavelength,
    // so a new voltage marks just the lens.
    if (kilovolts == voltage)
        return interactionConstant;
    fLensMark = true;
    return TMicroscope::SetVoltage(kilovolts);
}

void TScriptMicroscope::ApplySizeAndSampling(int width, int height, float dx, float dy)
{
    // Lens and chi of another size cannot be refilled, so they are dropped; new sampling alone
    // keeps them to be overwritten in place.
    if (width != fWidth || height != fHeight) {
        fWidth = width;
        fHeight = height;
        fLens.reset();
        fChi.reset();
        fTableMark = true;
        fLensMark = true;
    }
    if (dx != fDx || dy != fDy) {
        fDx = dx;
        fDy = dy;
        fTableMark = true;
        fLensMark = true;
    }
}

void TScriptMicroscope::SetImageSize(int width, int height)
{
    ApplySizeAndSampling(width, height, fDx, fDy);
}

void TScriptMicroscope::SetImageSampling(float dx, float dy)
{
    ApplySizeAndSampling(fWidth, fHeight, dx, dy);
}

void TScriptMicroscope::ReleaseGeometry()
{
    fG2.reset();
    fG3.reset();
    fG4.reset();
    fAzimuth.reset();
    fMask.reset();
    fPlate.reset();
}

void TScriptMicroscope::BuildTables()
{
    ReleaseGeometry();
    const int w = fWidth, h = fHeight;
    fG2 = NewScriptMicroscopeArray(w, h, false);
    fG3 = NewScriptMicroscopeArray(w, h, false);
    fG4 = NewScriptMicroscopeArray(w, h, false);
    fAzimuth = NewScriptMicroscopeArray(w, h, false);
    fMask = NewScriptMicroscopeArray(w, h, false);
    // Frequency step of one pixel: 512 pixels of 0.5 A span 256 A, so du is 1/256 = 0.0039 1/A.
    const float du = float(1.0 / (double(w) * fDx));
    const float dv = float(1.0 / (double(h) * fDy));
    if (HasActivePlate(*this))
        fPlate = CreatePhasePlateImage(w, h, du, dv, 90.0f, *phasePlate);
    if (!fG2->HasData() || !fG3->HasData() || !fG4->HasData() || !fAzimuth->HasData() || !fMask->HasData())
        return;
    const float ri2 = objectiveApertureInner * objectiveApertureInner;
    const float ro2 = objectiveApertureOuter * objectiveApertureOuter;
    float* g2 = fG2->Data();
    float* g3 = fG3->Data();
    float* g4 = fG4->Data();
    float* az = fAzimuth->Data();
    float* mask = fMask->Data();
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const std::size_t k = std::size_t(i) * std::size_t(w) + std::size_t(j);
            // Frequency zero lies at column w / 2, row h / 2, moved by the optic axis in pixels; v
            // grows upwards. With h = 4 and no shift, rows 0 to 3 get v = 2, 1, 0 and -1 times dv.
            const float u = (float(j - w / 2) - opticAxisH) * du;
            const float v = (float(h / 2 - i) - opticAxisK) * dv;
            const float q2 = u * u + v * v;
            g2[k] = q2;
            g3[k] = q2 * std::sqrt(q2);
            g4[k] = q2 * q2;
            az[k] = std::atan2(v, u);
            // The aperture has its own centre, so it can move without shifting the aberrations.
            // Radii are compared squared, and both edges count as open.
            const float au = float(j - w / 2) - apertureCenterH;
            const float av = float(h / 2 - i) - apertureCenterK;
            const float s = au * au * du * du + av * av * dv * dv;
            mask[k] = ri2 <= s && s <= ro2 ? 1.0f : 0.0f;
        }
    }
    // Cleared only after the tables are filled, so an early return above leaves a set mark
    // standing for another try.
    fTableMark = false;
}

void TScriptMicroscope::EnsureTables()
{
    if (!fG2 || fTableMark)
        BuildTables();
}

// Each pixel becomes amplitude * exp(-i chi), times the conjugate of the plate when one is active.
// chi sums the aberrations; amplitude is the product of two coherence envelopes, the vibration
// damping and the mask.
void TScriptMicroscope::ComputeLensFunction()
{
    const int w = fWidth, h = fHeight;
    EnsureTables();
    if (!fLens)
        fLens = NewScriptMicroscopeArray(w, h, true);
    else if (!fLens->IsComplex())
        fLens->ToComplex();
    if (!fChi)
        fChi = NewScriptMicroscopeArray(w, h, false);
    if (!fLens->HasData() || !fChi->HasData() || !fG2 || !fG2->HasData())
        return;
    const double pi = kMicroscopePi;
    const double lambda = wavelength;
    const double degrees = std::asin(1.0) / 90.0;
    // Coefficients of chi for q^2, q^4 and q^6. With wavelength 0.02 A and focus -500 A, c2 is
    // -31.4, so at q = 0.1 1/A defocus adds -0.314 rad; a positive cs3 counters a negative focus.
    const float c2 = float(pi * lambda * focus);
    const float c4 = float(0.5 * pi * cs3 * lambda * lambda * lambda);
    const float c6 = float(pi / 3.0 * cs5 * std::pow(lambda, 5));
    const float cA2 = float(0.5 * pi * lambda * astigmatism2FoldMagnitude);
    const float cA3 = float(2.0 / 3.0 * pi * lambda * lambda * astigmatism3FoldMagnitude);
    const float cB = float(pi * lambda * lambda * comaMagnitude);
    const float phi2 = float(astigmatism2FoldAngle * degrees);
    const float phi3 = float(astigmatism3FoldAngle * degrees);
    const float phiB = float(comaAngle * degrees);

    // Damping envelopes.
    const double alpha = divergence / std::sqrt(std::log(2.0));
    // alpha and delta turn half widths at half maximum into Gaussian widths: exp(-x^2 / alpha^2)
    // and exp(-x^2 / (2 delta^2)) fall to 1/2 at the given value. A focus spread of 100 A gives
    // delta = 84.9 A.
    const double delta = focusSpread / std::sqrt(2.0 * std::log(2.0));
    const float eT = float(-0.5 * pi * pi * lambda * lambda * delta * delta);
    // eS4, eS2 and eS6 are the expanded square -(pi alpha q)^2 (focus + cs3 lambda^2 q^2)^2.
    // Changing one alone breaks the square and may let the envelope exceed 1.
    const float eS4 = float(-2.0 * pi * pi * lambda * lambda * cs3 * focus * alpha * alpha);
    const float eS2 = float(-pi * pi * alpha * alpha * double(focus) * focus);
    const float eS6 = float(-pi * pi * std::pow(lambda, 4) * double(cs3) * cs3 * alpha * alpha);
    const float du = float(1.0 / (double(w) * fDx));
    const float dv = float(1.0 / (double(h) * fDy));
    const float sx = vibrationSigmaA, sy = vibrationSigmaB;
    const double theta = vibrationAngle * degrees;
    const float ct = float(std::cos(theta)), st = float(std::sin(theta));
    const float pi2 = float(pi * pi);

    const float* g2 = fG2->Data();
    const float* g3 = fG3->Data();
    const float* g4 = fG4->Data();
    const float* az = fAzimuth->Data();
    const float* mask = fMask->Data();
    float* chi = fChi->Data();
    float* lens = fLens->Data();
    // GetPhasePlateArray also makes images of inactive plates, so having fPlate is not enough. The
    // counts must match because the loop indexes both arrays with the same k.
    const bool plate = HasActivePlate(*this) && fPlate && fPlate->HasData() && fPlate->Count() == fLens->Count();
    const float* plateData = plate ? fPlate->Data() : nullptr;
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const std::size_t k = std::size_t(i) * std::size_t(w) + std::size_t(j);
            float x = c2 * g2[k] + c4 * g4[k];
            if (c6 != 0.0f)
                x += c6 * g2[k] * g4[k];
            if (cA2 != 0.0f)
                x += cA2 * g2[k] * std::cos(2.0f * (az[k] - phi2));
            if (cA3 != 0.0f)
                x += cA3 * g3[k] * std::cos(3.0f * (az[k] - phi3));
            if (cB != 0.0f)
                x += cB * g3[k] * std::cos(az[k] - phiB);
            chi[k] = x;

            const float q2 = g2[k], q4 = g4[k];
            const float et = std::exp(eT * q4);
            const float es = std::exp(eS4 * q4 + eS2 * q2 + eS6 * q2 * q4);
            float d = 1.0f;
            // Vibration acts on frequencies from the image centre, so these leave out the optic
            // axis shift that g2 and az contain.
            const float fx = float(j - w / 2) * du;
            const float fy = float(h / 2 - i) * dv;
            float V = 0.0f;
            if (sx == sy) {
                V = sx == 0.0f ? 0.0f : pi2 * sx * sx * (fx * fx + fy * fy);
            } else {
                const float xr = fx * ct - fy * st;
                const float yr = fx * st + fy * ct;
                V = pi2 * (sx * sx * xr * xr + sy * sy * yr * yr);
            }
            // Damping of exp(-9), about 0.0001, or less is cut to zero. With equal sigmas of 1 A
            // this removes everything from 3 / pi = 0.955 1/A outwards.
            d = V < 9.0f ? std::exp(-V) : 0.0f;
            const float amplitude = et * es * d * mask[k];
            // Start value 1, or the conjugate of the plate's transmission.
            float lr = 1.0f, li = 0.0f;
            if (plateData) {
                lr = plateData[2 * k];
                li = -plateData[2 * k + 1];
            }
            const float er = amplitude * std::cos(x), ei = -amplitude * std::sin(x);
            lens[2 * k] = lr * er - li * ei;
            lens[2 * k + 1] = lr * ei + li * er;
        }
    }
    fLens->ResetCaches();
    fChi->ResetCaches();
    fLensMark = false;
}

void TScriptMicroscope::PrepareLensFunction(int sizeX, float dx, int sizeY, float dy)
{
    // Zero arguments keep the stored values, but sizeX = 0 keeps all four, even with another dx
    // given. The arguments (256, 0, 0, 0) change the width alone.
    if (sizeX != 0)
        ApplySizeAndSampling(sizeX, sizeY != 0 ? sizeY : fHeight, dx != 0.0f ? dx : fDx, dy != 0.0f ? dy : fDy);
    // A change of size has just dropped the lens, so it ends up here too.
    if (!fLens) {
        EnsureTables();
        ComputeLensFunction();
        return;
    }
    if (fTableMark)
        BuildTables();
    if (fLensMark)
        ComputeLensFunction();
}

// Null without a plate; an inactive one still gets its image. The array stays owned here and goes
// at the next table build, so callers must not hold on to it.
const TArray* TScriptMicroscope::GetPhasePlateArray(int sizeX, float dx, int sizeY, float dy)
{
    if (!phasePlate)
        return nullptr;
    bool changed = false;
    if (sizeX != 0) {
        const int oldW = fWidth, oldH = fHeight;
        const float oldDx = fDx, oldDy = fDy;
        ApplySizeAndSampling(sizeX, sizeY != 0 ? sizeY : fHeight, dx != 0.0f ? dx : fDx, dy != 0.0f ? dy : fDy);
        changed = oldW != fWidth || oldH != fHeight || oldDx != fDx || oldDy != fDy;
    }
    if (!fPlate || changed) {
        fPlate = CreatePhasePlateImage(fWidth, fHeight, float(1.0 / (double(fWidth) * fDx)),
                                       float(1.0 / (double(fHeight) * fDy)), 90.0f, *phasePlate);
    }
    return fPlate.get();
}

void TScriptMicroscope::PrintInformation() const
{
    AppendToLog("-------------- Microscope Information --------------\n");
    AppendToLog(QString::asprintf("Voltage\t\t\t\t\t%.0f kV  (Wavelength = %f A) \n", double(voltage), double(wavelength)));
    AppendToLog(QString::asprintf("focus\t\t\t\t\t%.2f A\n", double(focus)));
    AppendToLog(QString::asprintf("Spread of focus\t\t\t%.2f A\n", double(focusSpread)));
    // Radians printed as mrad: 0.0005 gives 0.5000. The Cs values below are in A, and 1 mm is 1e7
    // A, so 1.2e7 prints as 1.2000 mm.
    AppendToLog(QString::asprintf("Angle of convergence\t\t%.4f mrad\n", double(divergence) * 1000.0));
    AppendToLog(QString::asprintf("Spherical Aberration Cs3\t\t%.4f mm\n", double(cs3) * 1e-7));
    AppendToLog(QString::asprintf("Spherical Aberration Cs5\t\t%.4f mm\n", double(cs5) * 1e-7));
    AppendToLog(QString::asprintf("2-fold Astigmatism\t\t\t%.1f A\n", double(astigmatism2FoldMagnitude)));
    // An angle means nothing for a zero aberration, so its line is left out, here and below.
    if (astigmatism2FoldMagnitude != 0.0f)
        AppendToLog(QString::asprintf("Angle(Major axis) of 2-fold Astigmatism\t%.2f Deg.\n", double(astigmatism2FoldAngle)));
    AppendToLog(QString::asprintf("Coma\t\t\t\t\t%.1f A\n", double(comaMagnitude)));
    if (comaMagnitude != 0.0f)
        AppendToLog(QString::asprintf("Angle of Coma\t\t%.2f Deg.\n", double(comaAngle)));
    AppendToLog(QString::asprintf("3-fold Astigmatism\t\t\t%.1f A\n", double(astigmatism3FoldMagnitude)));
    if (astigmatism3FoldMagnitude != 0.0f)
        AppendToLog(QString::asprintf("Angle of 3-fold Astigmatism\t%.2f Deg.\n", double(astigmatism3FoldAngle)));
    AppendToLog(QString::asprintf("Radius of Inner Aperture\t\t%.4f 1/A\n", double(objectiveApertureInner)));
    AppendToLog(QString::asprintf("Radius of Outer Aperture\t\t%.4f 1/A\n", double(objectiveApertureOuter)));
    AppendToLog(QString::asprintf("Center of Aperture [H]\t\t%.2f\n", double(apertureCenterH)));
    AppendToLog(QString::asprintf("Center of Aperture [K]\t\t%.2f\n", double(apertureCenterK)));
    AppendToLog(QString::asprintf("Center of Optic Axis [H]\t\t%.2f\n", double(opticAxisH)));
    AppendToLog(QString::asprintf("Center of Optic Axis [K]\t\t%.2f\n", double(opticAxisK)));
    if (phasePlate) {
        AppendToLog(QString::asprintf("Phase Plate Active:\t\t%s\n", phasePlate->active ? "YES" : "NO"));
        AppendToLog(QString::asprintf("Inner Phase Shift [units of Pi] \t\t%.4f\n", double(phasePlate->phaseShift)));
        AppendToLog(QString::asprintf("Inner Radius of Phase Plate\t\t%.4f 1/A\n", double(phasePlate->innerRadius)));
        AppendToLog(QString::asprintf("Outer Radius of Phase Plate\t\t%.4f 1/A\n", double(phasePlate->outerRadius)));
    }
}
