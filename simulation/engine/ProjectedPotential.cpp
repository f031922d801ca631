/*
 * Computes the projected potential of one slice as Fourier coefficients followed by an inverse
 * FFT, and also divides atoms among slices and compares slices. CalculateProjectedPotential
 * derives the reciprocal metric and the reflection circle, builds phase and factor tables that are
 * only read afterwards, then hands rows of constant k to RunPotentialRows. Each row task sums
 * phases per species, weights them with that species' factor and writes its own image row and the
 * mirrored one, so tasks share no output and need no locks. Reflection candidates are merged, and
 * the FFT started, only after every row has finished.
 */
#include "simulation/engine/ProjectedPotential.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "image/TArray.h"
#include "simulation/engine/BlockedFFT.h"
#include "simulation/engine/ProjectedPotentialSpecies.h"
#include "core/platform/WorkerPool.h"

namespace ProjectedPotentialKernel {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Per-atom column phase tables above this size are computed row by row instead.
constexpr std::size_t kMaxColumnTableBytes = std::size_t(256) << 20;
// Samplings below this many pixels run on the calling thread.
constexpr std::size_t kSerialPixels = 64 * 64;

// Four floats the compiler keeps in one SIMD register on every target.
typedef float Float4 __attribute__((vector_size(16)));

// Goes through memcpy because the tables are read from arbitrary start entries, so the pointer
// need not be 16-byte aligned.
inline Float4 LoadFloat4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

typedef double Double2 __attribute__((vector_size(16)));

inline Double2 LoadDouble2(const double* p)
{
    Double2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct RowCandidate {
    int h; // table order is by h, then k
    TReflectionRow entry;
};

} // namespace ProjectedPotentialKernel

double CellVolume(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    // The square of the volume of a cell with unit edges: 1 for three right angles, and 0 or below
    // when the angles span no volume.
    const double q = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    // The negated comparisons also reject NaN lengths or angles, which a plain "<= 0" test would
    // let through.
    if (!(a > 0) || !(b > 0) || !(c > 0) || !(q > 0))
        return 0.0;
    return a * b * c * std::sqrt(q);
}

TReciprocalMetric TReciprocalMetric::FromDirectCell(double a, double b, double c, double alpha, double beta,
                                                    double gamma)
{
    TReciprocalMetric m;
    const double V = CellVolume(a, b, c, alpha, beta, gamma);
    // Leaves the metric all zero; ReflectionCircleRadius2 and CalculateProjectedPotential test aa
    // and bb to recognise a degenerate cell.
    if (V <= 0.0)
        return m;
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    const double sa = std::sin(alpha), sb = std::sin(beta), sg = std::sin(gamma);
    const double V2 = V * V;
    // Inverse of the direct metric tensor.
    m.aa = b * b * c * c * sa * sa / V2;
    // For an orthogonal cell each diagonal term reduces to one over the edge squared: a = 10 A
    // gives aa = 0.01.
    m.bb = a * a * c * c * sb * sb / V2;
    m.cc = a * a * b * b * sg * sg / V2;
    m.ab = a * b * c * c * (ca * cb - cg) / V2;
    m.ac = a * b * b * c * (ca * cg - cb) / V2;
    m.bc = a * a * b * c * (cb * cg - ca) / V2;
    return m;
}

double LenzInelasticAmplitude(float s, std::int16_t Z, float /*B*/, float voltage, float wavelength)
{
    // The relativistic factor from the voltage in kV over the electron rest energy in keV: 300 kV
    // gives about 1.587.
    const float gammaF = 1.0f + voltage / 511.0f;
    const double gamma = gammaF;
    const double beta2 = 1.0 - 1.0 / (gamma * gamma);
    const double beta = std::sqrt(beta2);
    const double k = 2590.0 * beta * gamma;
    const double thetaE = 13.5 * Z * 0.5 / ((gamma + 1.0) * voltage * 1000.0 / (gamma * gamma));
    const double theta0 = std::pow(double(Z), 0.35) / (0.0529 * k);
    const double theta = static_cast<float>(s * wavelength);
    // The thetaE term keeps the sum above zero at s = 0 for a real atom, so the division by t2
    // squared stays finite in the forward direction.
    const double t2 = theta * theta + thetaE * thetaE;
    const double t04 = theta0 * theta0 * theta0 * theta0;
    const double d = 4.0 * gamma * gamma * Z / (0.00279841 * k * k * k * k) / (t2 * t2) *
                     (1.0 - t04 / ((t2 + theta0 * theta0) * (t2 + theta0 * theta0)));
    // The bracket in d cannot be negative beyond rounding, since t2 >= 0; the clamp keeps such a
    // remainder out of the square root.
    return 10.0 * std::sqrt(std::max(0.0, d));
}

void SortReflectionTable(TReflectionTable& table)
{
    auto& r = table.rows;
    const int n = static_cast<int>(r.size());
    // Each pass puts entries one gap apart in order, so far-off rows move in few swaps; the final
    // gap of 1 is a plain insertion sort that completes the order. Tables of zero or one row skip
    // the loop.
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < n; ++i) {
            for (int j = i - gap; j >= 0 && r[j].g > r[j + gap].g; j -= gap)
                std::swap(r[j], r[j + gap]);
        }
    }
}

QString FormatReflectionTable(const TReflectionTable& table)
{
    QString text = QStringLiteral("\n\n\th\tk\tl\th'\tk'\tu[A-1]\td[A]\tReal\tImag\tElas\tPhonon\tInEl\n");
    for (const TReflectionRow& row : table.rows) {
        // The (0,0) reflection has no finite spacing and is printed with d = 0; otherwise u = 0.5
        // prints d = 2.
        const double d = row.g != 0.0f ? 1.0 / row.g : 0.0;
        text += QString::asprintf("\n\t%3d\t%3d\t%3d\t%3d\t%3d\t%6.4f\t%6.4f\t%6.2f\t%7.2f\t%6.2f\t%6.4f\t%6.4f", row.H,
                                  row.K, row.L, row.h, row.k, row.g, d, row.re, row.im, row.elastic, row.absorptive,
                                  row.inelastic);
    }
    return text;
}

int PotentialThreadCount(const TPotentialRunControl& control)
{
    // Zero and negative values both fall through to the machine's usable thread count.
    if (control.threads > 0)
        return control.threads;
    return UsableThreadCount();
}

bool RunPotentialRows(int count, const TPotentialRunControl& control, const std::function<void(int)>& body)
{
    // With no rows the run counts as complete unless a stop is already set.
    if (count <= 0)
        return !(control.stop && control.stop->load());
    // Never more threads than rows, so a single row takes the serial path. With more threads, body
    // runs concurrently and may write only to data that belongs to its own row.
    const int threads = std::min(PotentialThreadCount(control), count);
    auto stopped = [&] { return control.stop && control.stop->load(std::memory_order_relaxed); };
    if (threads <= 1) {
        for (int r = 0; r < count; ++r) {
            if (stopped())
                return false;
            body(r);
            if (control.progress)
                control.progress(r + 1, count);
        }
        // Tested once more after the last row, so a stop raised during that row still makes the
        // run report false, as the threaded path does.
        return !stopped();
    }
    // The calling thread only reports.
    std::function<void(int)> report;
    // Left empty when no progress is wanted, because calling an empty std::function throws.
    if (control.progress)
        report = [&](int done) { control.progress(done, count); };
    const int ran = RunBlocksOnWorkers(count, threads, false, body, control.stop, report);
    // Both conditions matter: a stop can arrive after the last row, and a row count that falls
    // short means the array is incomplete.
    return !stopped() && ran == count;
}

double ReflectionCircleRadius2(const TPotentialModel& model, int width, int height)
{
    const TReciprocalMetric m =
        TReciprocalMetric::FromDirectCell(model.a, model.b, model.c, model.alpha, model.beta, model.gamma);
    const int w = width / 2, h = height / 2;
    if (w < 1 || h < 1 || m.aa <= 0 || m.bb <= 0)
        return 0.0;
    // Spacing of the lines of constant h (or k) within the (h, k, 0) plane.
    const double det = m.aa * m.bb - m.ab * m.ab;
    // Parallel or nearly degenerate a* and b* span no plane, and the divisions below need a
    // positive determinant.
    if (det <= 0)
        return 0.0;
    const double lineA = std::sqrt(det / m.bb);
    const double lineB = std::sqrt(det / m.aa);
    // One line is held back on each side so that the circle never touches the rows h = W/2 or k =
    // H/2. With a = b = 10 A at right angles the lines are 0.1 apart; a 128 x 128 sampling gives r
    // = 63 * 0.1 = 6.3 and returns 39.69.
    const double r = std::min((w - 1) * lineA, (h - 1) * lineB);
    return r > 0 ? r * r : 0.0;
}

namespace ProjectedPotentialKernel {

// Atoms of one species that share a fractional y (the rows of a supercell)
// contribute exp(-2 pi i k y) times one row sum over their x, so each such
// group costs one complex multiply-add per reflection instead of one per atom.
struct RowGroup {
    // Compared exactly, without tolerance: atoms whose y differs in the last bit get separate
    // groups, which costs time but does not change the sum.
    double y = 0;
    std::vector<int> atoms;
};

// Precomputed sums over x for each species and y group, for every h in -hMax..hMax. Build fills it
// once before the rows start; the row tasks then read it concurrently without changing it.
struct RowTable {
    int hMax = 0;
    int stride = 0; // h = -hMax..hMax at entry h + hMax
    std::vector<std::vector<RowGroup>> groups;    // per species
    std::vector<std::vector<std::size_t>> offset; // per species and group: first entry in re/im
    std::vector<float> re, im;                    // sum occ exp(-2 pi i h x)
    // Returns false when the table would be too large. The offsets are then still group numbers
    // and re and im are empty, so the caller must use the per-atom path.
    bool Build(const TPotentialModel& model, const std::vector<TPotentialSpecies>& species, int hMaxIn)
    {
        hMax = hMaxIn;
        stride = 2 * hMax + 1;
        groups.assign(species.size(), {});
        offset.assign(species.size(), {});
        std::size_t count = 0;
        // Maps each atom to its group number. Each atom must be listed by exactly one species: one
        // left out would keep the value 0 and be added to the first group.
        std::vector<std::size_t> groupOf(model.atoms.size(), 0);
        for (std::size_t s = 0; s < species.size(); ++s) {
            std::vector<int> order = species[s].atoms;
            // Sorting brings equal y values next to each other, so comparing with the last group
            // is enough to find an atom's group.
            std::stable_sort(order.begin(), order.end(),
                             [&](int p, int q) { return model.atoms[p].y < model.atoms[q].y; });
            for (int ai : order) {
                if (groups[s].empty() || groups[s].back().y != model.atoms[ai].y) {
                    groups[s].push_back(RowGroup{model.atoms[ai].y, {}});
                    offset[s].push_back(count++);
                }
                groups[s].back().atoms.push_back(ai);
                groupOf[ai] = offset[s].back();
            }
        }
        // With 1000 groups and hMax = 256 the stride is 513, so re and im together take 1000 * 513
        // * 2 * 4 = 4,104,000 bytes, far below the limit.
        const std::size_t n = count * std::size_t(stride);
        if (n * 2 * sizeof(float) > kMaxColumnTableBytes)
            return false;
        // Phases once per distinct x (supercells repeat few of them), summed in double.
        const std::size_t half = std::size_t(hMax) + 1;
        std::vector<double> sr(count * half, 0.0), si(count * half, 0.0);
        std::vector<int> byX(model.atoms.size());
        for (std::size_t i = 0; i < byX.size(); ++i)
            byX[i] = static_cast<int>(i);
        std::stable_sort(byX.begin(), byX.end(), [&](int p, int q) { return model.atoms[p].x < model.atoms[q].x; });
        std::vector<double> cr(half), ci(half);
        bool first = true;
        double lastX = 0.0;
        for (int ai : byX) {
            const TPotentialAtom& atom = model.atoms[ai];
            // The sines and cosines are renewed only when x changes, which the sort by x makes
            // rare. The flag is needed because the first atom may itself have x = 0, the initial
            // lastX.
            if (first || atom.x != lastX) {
                for (std::size_t h = 0; h < half; ++h) {
                    const double p = kTwoPi * double(h) * atom.x;
                    cr[h] = std::cos(p);
                    ci[h] = std::sin(p);
                }
                first = false;
                lastX = atom.x;
            }
            double* gr = sr.data() + groupOf[ai] * half;
            double* gi = si.data() + groupOf[ai] * half;
            for (std::size_t h = 0; h < half; ++h) {
                // Occupancy is already included here, so the row tasks later add a group with
                // weight 1. The minus sign on the sine gives exp(-2 pi i h x).
                gr[h] += atom.occupancy * cr[h];
                gi[h] -= atom.occupancy * ci[h];
            }
        }
        // Padding: the last group's row may be read up to three entries past its end.
        re.assign(n + 4, 0.0f);
        im.assign(n + 4, 0.0f);
        for (std::size_t g = 0; g < count; ++g) {
            // Points at the entry for h = 0, so that r[-h] and r[h] address both halves directly.
            float* r = re.data() + g * stride + hMax;
            float* i = im.data() + g * stride + hMax;
            for (int h = 0; h <= hMax; ++h) {
                const float a = static_cast<float>(sr[g * half + h]);
                const float b = static_cast<float>(si[g * half + h]);
                r[h] = a;
                i[h] = b;
                r[-h] = a; // real weights: the h < 0 half is the conjugate
                i[-h] = -b;
            }
        }
        // Turns group numbers into entry positions, e.g. group 3 at stride 513 starts at entry
        // 1539. This must come last, because groupOf was filled from the unscaled numbers.
        for (auto& list : offset)
            for (std::size_t& o : list)
                o *= stride;
        return true;
    }
};

// Scattering factors of an orthogonal zone (no h k cross term in g^2): every
// Gaussian exp(-b s^2) splits into a column factor exp(-b h^2 aa / 4) and a row
// factor exp(-b k^2 bb / 4), so a reflection needs products, not exponentials.
struct SeparableFactors {
    static constexpr int kTerms = 6; // up to five Gaussians and the temperature factor
    int hMax = 0;
    int stride = 0;             // h = -hMax..hMax at entry h + hMax, then padding
    std::vector<double> column; // per species: kTerms x stride
    bool Build(const std::vector<TPotentialSpecies>& species, const TReciprocalMetric& metric, int hMaxIn)
    {
        // A cross term would add exp(-b h k ab / 2), which depends on h and k together and cannot
        // be split. The tolerance is relative to the metric's own size, so it works alike for
        // small and large cells.
        if (std::abs(metric.ab) > 1e-12 * std::sqrt(metric.aa * metric.bb))
            return false;
        hMax = hMaxIn;
        stride = 2 * hMax + 1 + 4; // a row's last pair may read past h = hMax
        column.assign(species.size() * kTerms * stride, 0.0);
        for (std::size_t s = 0; s < species.size(); ++s)
            for (int t = 0; t < kTerms; ++t) {
                // The division by 4 below comes from s^2 = g^2 / 4: b = 4, h = 2 and aa = 0.01
                // give exp(-0.04).
                const double b = Exponent(species[s], t);
                double* col = column.data() + (s * kTerms + t) * stride + hMax;
                for (int h = 0; h <= hMax; ++h)
                    col[h] = col[-h] = std::exp(-b * double(h) * h * metric.aa / 4.0);
            }
        return true;
    }
    // Column factor t of species `index` from h = -hMax on.
    const double* Column(std::size_t index, int t) const { return column.data() + (index * kTerms + t) * stride; }
    // The exponent b of term t. Term 5 is the temperature factor; for electron species it is 0, so
    // its factor is 1. Build and Row must both take exponents from here, or their products would
    // no longer match.
    static double Exponent(const TPotentialSpecies& s, int t)
    {
        if (t < 5)
            return s.b[t];
        return s.electron ? 0.0 : (2.0 / 3.0) * s.B;
    }
    // Row factors of species s at k into row[kTerms].
    void Row(const TPotentialSpecies& s, int k, const TReciprocalMetric& metric, double* row) const
    {
        for (int t = 0; t < kTerms; ++t)
            row[t] = std::exp(-Exponent(s, t) * double(k) * k * metric.bb / 4.0);
    }
    // f at (h, k) from the row factors; the same value as TPotentialSpecies::Factor.
    double Factor(const TPotentialSpecies& s, std::size_t index, const double* row, int h, double g2) const
    {
        // Points at this h in term 0; the same h in term t lies t * stride entries further on.
        const double* col = column.data() + index * kTerms * stride + (h + hMax);
        if (s.electron) {
            double f = 0.0;
            for (int t = 0; t < 4; ++t)
                f += s.a[t] * row[t] * col[t * stride];
            return f;
        }
        const double s2 = g2 / 4.0;
        // The quotient at the end divides by s2, so the forward value has to come from the species
        // itself.
        if (s2 == 0.0)
            return s.Factor(0.0);
        double fx = s.c;
        for (int t = 0; t < 5; ++t)
            fx += s.a[t] * row[t] * col[t * stride];
        return row[5] * col[5 * stride] * 0.023934 * (s.zForMottBethe - fx) / s2;
    }
};

// Blocks of the inverse FFT on the run's threads, without progress reports.
TBlockRunner FFTRunner(const TPotentialRunControl& control)
{
    // The runner captures this copy by value, so it does not depend on the caller's control
    // object; the stop flag is still only pointed to and must outlive the FFT. Leaving progress
    // unset keeps the FFT blocks from being reported as rows.
    TPotentialRunControl quiet;
    quiet.threads = control.threads;
    quiet.stop = control.stop;
    return [quiet](int count, const std::function<void(int)>& body) { return RunPotentialRows(count, quiet, body); };
}

} // namespace ProjectedPotentialKernel

bool CalculateProjectedPotential(const TPotentialModel& model, TArray& potential, const TPotentialRunControl& control,
                                 QString& error, TReflectionTable* table)
{
    if (!potential.HasData()) {
        error = QStringLiteral("Error: the potential array has no storage");
        return false;
    }
    if (!potential.IsComplex())
        potential.ToComplex();
    potential.SetStorage(0);
    if (table)
        table->rows.clear();
    // Every failure leaves an all-zero potential.
    auto fail = [&](const QString& message) {
        potential = std::complex<float>(0.0f, 0.0f);
        if (table)
            table->rows.clear();
        error = message;
        return false;
    };
    // Vacuum is a valid slice. The test precedes the size and cell checks, so an empty model
    // succeeds even where those would fail.
    if (model.atoms.empty()) {
        potential = std::complex<float>(0.0f, 0.0f);
        return true;
    }
    const int W = potential.Width(), H = potential.Height();
    const int w = W / 2, hh = H / 2;
    if (w == 0)
        return fail(QStringLiteral("Error: Width of calculation is zero"));
    if (hh == 0)
        return fail(QStringLiteral("Error: Height of calculation is zero"));
    const TReciprocalMetric metric =
        TReciprocalMetric::FromDirectCell(model.a, model.b, model.c, model.alpha, model.beta, model.gamma);
    // A degenerate cell arrives here as an all-zero metric; the negated form catches NaN as well.
    if (!(metric.aa > 0))
        return fail(QStringLiteral("Error: A* is zero"));
    if (!(metric.bb > 0))
        return fail(QStringLiteral("Error: B* is zero"));
    if (!(model.volume > 0))
        return fail(QStringLiteral("Error: the cell volume is zero"));
    // A result of 0 does not stop the run: the (0,0) reflection has g = 0 and still passes the
    // test against R2, leaving a constant potential.
    const double R2 = ReflectionCircleRadius2(model, W, H);
    const std::vector<TPotentialSpecies> species = BuildPotentialSpecies(model);
    const double prefactor = kPotentialPrefactor / model.volume;
    const int absorption = model.absorption.type;
    const double m = model.absorption.percentage / 100.0;
    const bool lenz = (absorption == 2 || absorption == 3) && model.absorption.lenzModel;

    ProjectedPotentialKernel::RowTable rowTable;
    // The table spans h = -w..w, which covers the range 1 - w..w that the rows scan.
    const bool haveTable = rowTable.Build(model, species, w);
    ProjectedPotentialKernel::SeparableFactors separable;
    // Type 3 takes elastic and absorptive factors together from AbsorptiveSpeciesFactors, so
    // separable factors would go unused there.
    const bool haveSeparable = absorption != 3 && separable.Build(species, metric, w);

    // Lenz term: only V(0,0), where every phase is 1.
    double lenzSum = 0.0;
    if (lenz) {
        for (const TPotentialSpecies& s : species)
            lenzSum += s.occupancySum * LenzInelasticAmplitude(0.0f, static_cast<std::int16_t>(s.atomicNumber),
                                                               static_cast<float>(s.B), model.voltage,
                                                               model.wavelength);
        lenzSum *= prefactor;
    }

    // Work items are the rows k = 0..H/2 of the half plane; item k writes the
    // whole image rows k and -k (its Hermitian partner), zeros included, so
    // every store is sequential and no separate clearing pass is needed.
    const int rows = hh + 1;
    // One list per row lets the tasks append without locking; the lists are merged after the run.
    std::vector<std::vector<ProjectedPotentialKernel::RowCandidate>> candidates(table ? rows : 0);
    float* P = potential.Data();

    auto body = [&](int k) {
        float* direct = P + 2 * std::size_t(k) * W;
        // For even H and k = H/2 this is the same row as direct. That does no harm, because the
        // circle radius keeps every reflection off that row and it only receives zeros.
        float* mirror = P + 2 * std::size_t((H - k) % H) * W;
        std::fill(direct, direct + 2 * std::size_t(W), 0.0f);
        if (k > 0)
            std::fill(mirror, mirror + 2 * std::size_t(W), 0.0f);
        // The reflections of this row inside the circle form one run of h.
        int h1 = 1, h2 = 0;
        // g^2 is a convex quadratic in h, so the values inside the circle are contiguous and the
        // first and last hit describe them all. For an oblique cell the run need not be centred on
        // h = 0.
        for (int h = 1 - w; h <= w; ++h) {
            if (metric.G2(h, k, 0) <= R2) {
                if (h1 > h2)
                    h1 = h;
                h2 = h;
            }
        }
        // The row lies outside the circle; its two image rows are already cleared.
        if (h1 > h2)
            return;
        const int n = h2 - h1 + 1;
        // Rounded up, so n = 5 gives 2 groups and 8 lanes. The lanes past n hold leftovers from
        // the padding or a neighbouring table row and are never written to the image.
        const int quads = (n + 3) / 4; // the sums run four reflections at a time
        std::vector<double> sumRe(4 * quads, 0.0), sumIm(4 * quads, 0.0), absRe, absIm;
        if (absorption == 3) {
            absRe.assign(n, 0.0);
            absIm.assign(n, 0.0);
        }
        // Phases of one species are gathered in float for speed; the totals over the species are
        // kept in double.
        std::vector<float> accRe(4 * quads), accIm(4 * quads), colRe, colIm;
        if (!haveTable) {
            colRe.assign(4 * quads, 0.0f);
            colIm.assign(4 * quads, 0.0f);
        }
        double rowFactors[ProjectedPotentialKernel::SeparableFactors::kTerms];
        for (std::size_t si = 0; si < species.size(); ++si) {
            const TPotentialSpecies& s = species[si];
            std::fill(accRe.begin(), accRe.end(), 0.0f);
            std::fill(accIm.begin(), accIm.end(), 0.0f);
            // Adds weight * exp(-2 pi i k y) times the column values er + i ei to the species'
            // sums. It reads 4 * quads entries, so both inputs must extend that far beyond their
            // start.
            auto accumulate = [&](double y, double weight, const float* er, const float* ei) {
                const double p = ProjectedPotentialKernel::kTwoPi * k * y;
                const float cr = static_cast<float>(weight * std::cos(p));
                const float ci = static_cast<float>(-weight * std::sin(p));
                float* ar = accRe.data();
                float* aim = accIm.data();
                for (int j = 0; j < 4 * quads; j += 4) {
                    const ProjectedPotentialKernel::Float4 r = ProjectedPotentialKernel::LoadFloat4(er + j);
                    const ProjectedPotentialKernel::Float4 i = ProjectedPotentialKernel::LoadFloat4(ei + j);
                    ProjectedPotentialKernel::Float4 a = ProjectedPotentialKernel::LoadFloat4(ar + j);
                    ProjectedPotentialKernel::Float4 b = ProjectedPotentialKernel::LoadFloat4(aim + j);
                    a += cr * r - ci * i;
                    b += cr * i + ci * r;
                    std::memcpy(ar + j, &a, sizeof a);
                    std::memcpy(aim + j, &b, sizeof b);
                }
            };
            if (haveTable) {
                const auto& groups = rowTable.groups[si];
                for (std::size_t g = 0; g < groups.size(); ++g) {
                    // Skips to the first h of this row's run: with hMax = 64 and h1 = -10 reading
                    // starts 54 entries into the group.
                    const std::size_t at = rowTable.offset[si][g] + std::size_t(h1 + rowTable.hMax);
                    accumulate(groups[g].y, 1.0, rowTable.re.data() + at, rowTable.im.data() + at);
                }
            } else {
                // Without the table each atom's column phases are computed anew for every row,
                // trading time for memory. Occupancy has not been applied yet and so goes in as
                // the weight.
                for (int ai : s.atoms) {
                    const TPotentialAtom& atom = model.atoms[ai];
                    for (int j = 0; j < n; ++j) {
                        const double q = ProjectedPotentialKernel::kTwoPi * (h1 + j) * atom.x;
                        colRe[j] = static_cast<float>(std::cos(q));
                        colIm[j] = static_cast<float>(-std::sin(q));
                    }
                    accumulate(atom.y, atom.occupancy, colRe.data(), colIm.data());
                }
            }
            if (haveSeparable)
                separable.Row(s, k, metric, rowFactors);
            // The electron fit is a plain sum of four products and can be vectorised. The
            // Mott-Bethe form needs a division by s^2 and a special case at g = 0, so it takes the
            // scalar loop below.
            if (haveSeparable && s.electron) {
                // f = sum a_t (row factor)(column factor), two reflections at a time.
                using ProjectedPotentialKernel::Double2;
                const double* col[4];
                double coef[4];
                for (int t = 0; t < 4; ++t) {
                    col[t] = separable.Column(si, t) + (h1 + separable.hMax);
                    coef[t] = s.a[t] * rowFactors[t];
                }
                for (int j = 0; j < 4 * quads; j += 2) {
                    Double2 F = coef[0] * ProjectedPotentialKernel::LoadDouble2(col[0] + j);
                    for (int t = 1; t < 4; ++t)
                        F += coef[t] * ProjectedPotentialKernel::LoadDouble2(col[t] + j);
                    // Widens the float phase sums to double before they are multiplied by the
                    // factor.
                    const Double2 ar = {accRe[j], accRe[j + 1]};
                    const Double2 ai = {accIm[j], accIm[j + 1]};
                    Double2 r = ProjectedPotentialKernel::LoadDouble2(sumRe.data() + j);
                    Double2 i = ProjectedPotentialKernel::LoadDouble2(sumIm.data() + j);
                    r += F * ar;
                    i += F * ai;
                    std::memcpy(sumRe.data() + j, &r, sizeof r);
                    std::memcpy(sumIm.data() + j, &i, sizeof i);
                }
                // This species is fully added; going on to the scalar loop would count it twice.
                continue;
            }
            for (int j = 0; j < n; ++j) {
                const double g2 = metric.G2(h1 + j, k, 0);
                if (absorption == 3) {
                    double F, Fa;
                    AbsorptiveSpeciesFactors(s, g2, model.voltage, &F, &Fa);
                    sumRe[j] += F * accRe[j];
                    sumIm[j] += F * accIm[j];
                    absRe[j] += Fa * accRe[j];
                    absIm[j] += Fa * accIm[j];
                } else {
                    const double F = haveSeparable ? separable.Factor(s, si, rowFactors, h1 + j, g2) : s.Factor(g2);
                    sumRe[j] += F * accRe[j];
                    sumIm[j] += F * accIm[j];
                }
            }
        }
        for (int j = 0; j < n; ++j) {
            const int h = h1 + j;
            const double Re = sumRe[j] * prefactor, Im = sumIm[j] * prefactor;
            const double Ar = absorption == 3 ? absRe[j] * prefactor : 0.0;
            const double Ai = absorption == 3 ? absIm[j] * prefactor : 0.0;
            const double Lr = (lenz && h == 0 && k == 0) ? lenzSum : 0.0;
            const double Li = 0.0;
            double pr, pi, mr, mi;
            if (absorption == 3) {
                // The stored value is V + iA, with V the elastic and A the absorptive coefficient;
                // a product with i moves A's imaginary part into the real part with a minus sign.
                // The partner at (-h, -k) uses the conjugates of V and A separately, so it is not
                // the conjugate of the stored value.
                pr = Re - Ai - Li;
                pi = Ar + Im + Lr;
                mr = Re + Ai + Li;
                mi = Ar - Im + Lr;
            } else if (absorption == 2) {
                // The same rule with A = m * V. For m = 0.1, Re = 10 and Im = 2, leaving out the
                // Lenz term, this gives 9.8 + 3i here and 10.2 - 1i at the partner.
                pr = Re - m * Im - Li;
                pi = m * Re + Im + Lr;
                mr = Re + m * Im + Li;
                mi = m * Re - Im + Lr;
            } else {
                // The imaginary parts are written for a centrosymmetric crystal too: the
                // specimen's cell (cut along a zone, shifted, sub-sliced) need not have its
                // origin on an inversion centre, and there zeroing them would be wrong;
                // where it does, the sum gives them as 0 up to rounding.
                pr = Re;
                pi = Im;
                mr = Re;
                mi = -Im;
            }
            // FFT order puts negative indices at the end of the row: with W = 128, h = -3 goes to
            // column 125, and its partner below to column 3.
            const int x = h >= 0 ? h : h + W;
            direct[2 * x] = static_cast<float>(pr);
            direct[2 * x + 1] = static_cast<float>(pi);
            // Row k = 0 is its own mirror, and its run of h already includes both signs, so a
            // second write would only overwrite finished values.
            if (k > 0) {
                const int xm = h > 0 ? W - h : -h;
                mirror[2 * xm] = static_cast<float>(mr);
                mirror[2 * xm + 1] = static_cast<float>(mi);
            }
            if (table) {
                const double elastic = std::sqrt(Re * Re + Im * Im);
                // The threshold applies to the elastic magnitude alone, before any absorption is
                // mixed in. Since rows stop at k = H/2, the table lists only one of each pair (h,
                // k), (-h, -k) with k > 0.
                if (elastic > kReflectionThreshold &&
                    static_cast<int>(candidates[k].size()) < kReflectionTableCapacity) {
                    TReflectionRow e;
                    e.h = static_cast<std::int16_t>(h);
                    e.k = static_cast<std::int16_t>(k);
                    const double (*T)[4] = table->hklTransform;
                    // The third and fourth columns of the transform are not needed, because every
                    // reflection here has l = 0.
                    e.H = static_cast<std::int16_t>(RoundToInt(T[0][0] * h + T[0][1] * k));
                    e.K = static_cast<std::int16_t>(RoundToInt(T[1][0] * h + T[1][1] * k));
                    e.L = static_cast<std::int16_t>(RoundToInt(T[2][0] * h + T[2][1] * k));
                    e.g = static_cast<float>(std::sqrt(metric.G2(h, k, 0)));
                    e.re = static_cast<float>(Re);
                    e.im = static_cast<float>(Im);
                    e.elastic = static_cast<float>(elastic);
                    e.absorptive = static_cast<float>(absorption == 3   ? std::sqrt(Ar * Ar + Ai * Ai)
                                                      : absorption == 2 ? m * elastic
                                                                        : 0.0);
                    e.inelastic = static_cast<float>(absorption == 1 ? 0.0 : std::sqrt(Lr * Lr + Li * Li));
                    candidates[k].push_back(ProjectedPotentialKernel::RowCandidate{h, e});
                }
            }
        }
    };

    // Small samplings finish in microseconds: waking threads would cost more.
    // The numbers do not depend on the thread count either way.
    TPotentialRunControl run = control;
    // A 32 x 32 sampling (1024 pixels) is run serially, while 64 x 64 reaches the limit and keeps
    // the requested threads. The choice also carries over to the FFT, which is given the same
    // control.
    if (std::size_t(W) * H < ProjectedPotentialKernel::kSerialPixels)
        run.threads = 1;
    if (!RunPotentialRows(rows, run, body))
        return fail(QStringLiteral("Calculation Canceled"));
    if (table) {
        // The first strong reflections in (h, k) order; each row holds its
        // candidates in h order, so a per-row cap loses none of them.
        std::vector<ProjectedPotentialKernel::RowCandidate> all;
        for (const auto& list : candidates)
            all.insert(all.end(), list.begin(), list.end());
        // The lists were joined in order of k, and a stable sort by h preserves that, giving order
        // by h and then k. The cut at the capacity therefore does not depend on which thread
        // finished first.
        std::stable_sort(all.begin(), all.end(),
                         [](const ProjectedPotentialKernel::RowCandidate& p,
                            const ProjectedPotentialKernel::RowCandidate& q) { return p.h < q.h; });
        for (const ProjectedPotentialKernel::RowCandidate& c : all) {
            if (static_cast<int>(table->rows.size()) >= kReflectionTableCapacity)
                break;
            table->rows.push_back(c.entry);
        }
        // Sorting by g comes after the cut, so it changes the order of the chosen rows but not the
        // choice.
        SortReflectionTable(*table);
    }
    // Returns false for a stop as well as for a missing plan, so the flag decides which message is
    // reported.
    if (!BlockedInverseFFT(potential.Data(), W, H, ProjectedPotentialKernel::FFTRunner(run)))
        return fail(control.stop && control.stop->load() ? QStringLiteral("Calculation Canceled")
                                                         : QStringLiteral("Error: no FFT plan for the potential"));
    potential.SetStorage(0);
    potential.ResetCaches();
    return true;
}

int SliceOfHeight(double z, double c, int slices, double* inside)
{
    const int S = std::max(1, slices);
    z = FractionalPart(z);
    if (!(c > 0.0)) {
        *inside = z * S;
        return std::clamp(static_cast<int>(std::floor(z * S)), 0, S - 1);
    }
    const double delta = c / S;
    const double zA = z * c;
    // The 1e-4 A margin lifts an atom just below a boundary into the slice above. With c = 10 and
    // 4 slices, z = 0.249995 is at 2.49995 A and gets index 1 with an inside height of -0.00002,
    // so callers must accept slightly negative heights.
    int index = std::clamp(static_cast<int>(std::floor((zA + 1e-4) / delta)), 0, S);
    double in = (zA - index * delta) / delta;
    // In the same cell z = 0.999995 is at 9.99995 A and reaches index 4, which does not exist; it
    // becomes slice 0 with height (9.99995 - 10) / 2.5 = -0.00002.
    if (index == S) { // within 1e-4 A of the top: the periodic image at the bottom
        index = 0;
        in = (zA - c) / delta;
    }
    *inside = in;
    return index;
}

std::vector<std::vector<TPotentialAtom>> DistributeAtomsIntoSlices(const std::vector<TPotentialAtom>& atoms,
                                                                   double c, int slices)
{
    // Uses the same lower bound of one slice as SliceOfHeight, so the index returned there always
    // fits this vector.
    std::vector<std::vector<TPotentialAtom>> out(std::max(1, slices));
    // Taken by value, since the coordinates are rewritten while the caller's list must stay
    // unchanged.
    for (TPotentialAtom atom : atoms) {
        atom.x = FractionalPart(atom.x);
        atom.y = FractionalPart(atom.y);
        double inside = 0.0;
        const int index = SliceOfHeight(atom.z, c, slices, &inside);
        atom.z = inside;
        out[index].push_back(atom);
    }
    return out;
}

bool SameSliceAtoms(const std::vector<TPotentialAtom>& first, const std::vector<TPotentialAtom>& second)
{
    if (first.size() != second.size())
        return false;
    // z is left out because it does not affect a projection. Coordinates are rounded to whole
    // millionths, so x = 0.25 and x = 0.2500001 both become 250000 and compare equal.
    auto key = [](const TPotentialAtom& a) {
        return std::make_tuple(a.type, a.atomicNumber, static_cast<float>(a.B), std::round(a.x * 1e6),
                               std::round(a.y * 1e6), std::round(a.occupancy * 1e6));
    };
    std::vector<decltype(key(first[0]))> p, q;
    for (const auto& a : first)
        p.push_back(key(a));
    for (const auto& a : second)
        q.push_back(key(a));
    // Sorted lists make the comparison independent of atom order while still counting duplicates:
    // two atoms on one site do not match a single one.
    std::sort(p.begin(), p.end());
    std::sort(q.begin(), q.end());
    return p == q;
}
