/*
 * Builds a convergent-beam pattern by running one multislice calculation for each beam direction
 * inside the illumination disk. MultisliceCBEDTilts lists the directions as whole pixel steps, and
 * MultisliceCBEDLaueCentre turns each into the Laue centre that the propagation needs. After each
 * run the intensities of the reflections are added to the pattern, shifted by the same steps, so
 * every reflection grows into a disk. The multislice object is prepared once and only its tilt
 * changes between runs.
 */
#include "simulation/stemcbed/MultisliceCBED.h"

#include <cmath>

#include "core/Rounding.h"

namespace {

// Pattern position (1/A) of the cell reflection (h, k): patternTransform x
// cellToCrystal x (h, k, 0, 0), as a 2 x 2 map.
void CellToPattern(const TMultisliceCBEDInput& in, const TCBEDParameters& p, double m[2][2])
{
    // Column 0 of m is the pattern position of reflection (1, 0), column 1 that of (0, 1); other
    // reflections are sums of these.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double s = 0;
            for (int q = 0; q < 4; ++q)
                s += p.patternTransform[i][q] * in.cellToCrystal[q][j];
            m[i][j] = s;
        }
}

} // namespace

double MultisliceCBEDSliceThickness(double repeat, double wavelength, double gMax)
{
    // Divides the repeat into a whole number of slices, each thinner than 1 / (4 wavelength
    // gMax^2). For a repeat of 4, wavelength 0.025 and gMax 2 the product is 1.6, so there are two
    // slices of 2, below the bound of 2.5.
    return repeat / (1.0 + std::trunc(4.0 * repeat * wavelength * gMax * gMax));
}

std::vector<std::pair<int, int>> MultisliceCBEDTilts(int E)
{
    std::vector<std::pair<int, int>> tilts;
    // E acts as the disk's diameter in steps: E = 4 gives half = 2, limit = 4 and 13 tilts. Rows
    // come out in ascending ty, which the progress log relies on.
    const int half = E / 2, limit = (E * E) / 4;
    for (int ty = -half; ty <= half; ++ty)
        for (int tx = -half; tx <= half; ++tx)
            if (tx * tx + ty * ty <= limit)
                tilts.push_back({tx, ty});
    return tilts;
}

bool MultisliceCBEDLaueCentre(const TMultisliceCBEDInput& in, const TCBEDParameters& p, int tx, int ty, double& H,
                              double& K)
{
    double m[2][2];
    CellToPattern(in, p, m);
    // A vanishing determinant means the two cell axes fall on one line in the pattern, so
    // positions cannot be turned back into indices.
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (!(std::fabs(det) > 1e-12))
        return false;
    // the incident tangential vector in the pattern frame
    const double dk = p.SamplingStep();
    double c0[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        for (int q = 0; q < 3; ++q)
            c0[i] -= p.patternTransform[i][q] * p.tiltDirection[q];
    const double kx = c0[0] + tx * dk, ky = c0[1] + ty * dk;
    // Inverts the 2 x 2 map to express the pattern vector in fractional cell indices.
    const double kh = (m[1][1] * kx - m[0][1] * ky) / det, kk = (-m[1][0] * kx + m[0][0] * ky) / det;
    // the Laue-circle centre lies opposite the incident tangential vector
    H = -kh;
    K = -kk;
    return true;
}

bool CalculateMultisliceCBEDPattern(const TMultisliceCBEDInput& in, const TCBEDParameters& p, TCBEDPattern& pattern,
                                    QString& log, QString& message, const std::atomic<bool>* stop,
                                    const std::function<void(int, int)>& progress)
{
    // These checks come before the pattern or the log is touched, so a failure here changes only
    // the message.
    if (!CheckCBEDParameters(p, message))
        return false;
    if (in.slices.empty() || in.sliceCount < 1) {
        message = QStringLiteral("Improper Value for Number of slices: at least one is needed.");
        return false;
    }
    const TMultisliceSetup& s = in.setup;
    double m[2][2];
    CellToPattern(in, p, m);
    const double dk = p.SamplingStep();
    // Clearing the lowest bit makes the sizes even: 513 becomes 512.
    pattern.width = p.PatternWidth() & ~1;
    pattern.height = p.PatternHeight() & ~1;
    pattern.pixels.assign(static_cast<size_t>(pattern.width) * pattern.height, 0.0f);
    // In an oblique cell more indices are needed to reach the edge, hence the division by this
    // sine below; the floor keeps it from being 0.
    const double sinGammaStar = std::sqrt(std::max(1e-12, 1 - s.cosGammaStar * s.cosGammaStar));
    // With a width of 512, dk = 0.01, aStar = 0.1 and a right angle, 2.56 / 0.1 is cut to 25.
    const int Hmax = static_cast<int>((pattern.width / 2) * dk / s.aStar / sinGammaStar);
    const int Kmax = static_cast<int>((pattern.height / 2) * dk / s.bStar / sinGammaStar);
    const double xTL = p.imageArea[0], yTL = p.imageArea[1];

    TMultislice multislice;
    TMultisliceControl control;
    control.stop = stop;
    control.outputAt = [&](int slice) { return slice == in.sliceCount; };
    // Every way out without a pattern leaves none and says the run is idle.
    auto fail = [&](const QString& why) {
        // A stop request takes precedence over the reason passed in, so an interrupted step is
        // reported as cancelled and not as an error.
        const bool stopped = stop && stop->load();
        message = stopped ? QStringLiteral("Cancelled") : why;
        pattern = TCBEDPattern{};
        log += stopped ? QStringLiteral("Cancelled\nIDLE\n") : QStringLiteral("IDLE\n");
        return false;
    };
    if (!multislice.Prepare(s, in.slices, control, message))
        return fail(message);
    const std::vector<std::pair<int, int>> tilts = MultisliceCBEDTilts(p.diskRadius);
    const int E = p.diskRadius;
    double percent = 0;
    int lastRow = tilts.empty() ? 0 : tilts.front().second;
    for (size_t t = 0; t < tilts.size(); ++t) {
        const auto [tx, ty] = tilts[t];
        if (ty != lastRow) {
            // One finished row counts as one of E + 1 parts: E = 4 has the rows -2 to 2, 20
            // percent each. The last row has no successor to trigger this and is added after the
            // loop.
            percent += 100.0 / (E + 1);
            log += QStringLiteral("Completed %1 percent\n").arg(percent, 0, 'f', 1);
            lastRow = ty;
        }
        double H = 0, K = 0;
        if (!MultisliceCBEDLaueCentre(in, p, tx, ty, H, K))
            return fail(QStringLiteral("The simulation cell's axes do not span the pattern."));
        if (!multislice.SetTilt(H, K, message))
            return fail(message);
        // Each tilt starts from a new uniform wave of amplitude 1, as the previous one was
        // propagated and transformed in place. The beam direction enters through SetTilt alone.
        TArray wave(s.width, s.height, TArray::kComplex);
        for (int i = 0; i < wave.Count(); ++i) {
            wave.Data()[2 * i] = 1;
            wave.Data()[2 * i + 1] = 0;
        }
        // The stop flag is read again after a successful run, so a cancelled calculation adds
        // nothing more to the pattern.
        if (!multislice.Propagate(wave, in.sliceCount, nullptr, control, message) || (stop && stop->load()))
            return fail(message);
        wave.FFT();
        const double norm = 1.0 / wave.Count();
        for (int k = -Kmax; k <= Kmax; ++k)
            for (int h = -Hmax; h <= Hmax; ++h) {
                const double x = m[0][0] * h + m[0][1] * k, y = m[1][0] * h + m[1][1] * k;
                // Rows count downwards while y points up, hence the opposite signs of tx and ty.
                // With x - xTL = 1.0, dk = 0.01 and tx = 3 the column is 103.
                const int col = RoundToInt((x - xTL) / dk) + tx, row = RoundToInt((yTL - y) / dk) - ty;
                // The index ranges span a parallelogram that can reach past the image, so
                // reflections outside are skipped.
                if (col < 0 || row < 0 || col >= pattern.width || row >= pattern.height)
                    continue;
                const float* v = wave.AtWrapped(h, k);
                // Intensities are summed, not amplitudes: the beam directions are treated as
                // incoherent, and overlapping disks do not interfere. norm scales the amplitude
                // and therefore appears squared.
                pattern.pixels[static_cast<size_t>(row) * pattern.width + col] +=
                    static_cast<float>((double(v[0]) * v[0] + double(v[1]) * v[1]) * norm * norm);
            }
        if (progress)
            progress(static_cast<int>(t + 1), static_cast<int>(tilts.size()));
    }
    log += QStringLiteral("Completed %1 percent\nIDLE\n").arg(percent + 100.0 / (E + 1), 0, 'f', 1);
    return true;
}
