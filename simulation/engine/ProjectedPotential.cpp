#include "simulation/engine/ProjectedPotential.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QThread>

#include "core/Rounding.h"
#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/ProjectedPotentialSpecies.h"

namespace ProjectedPotentialKernel {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Per-atom column phase tables above this size are computed row by row instead.
constexpr std::size_t kMaxColumnTableBytes = std::size_t(256) << 20;

struct RowCandidate {
    int row;
    TReflectionRow entry;
};

} // namespace ProjectedPotentialKernel

double CellVolume(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    const double q = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    if (!(a > 0) || !(b > 0) || !(c > 0) || !(q > 0))
        return 0.0;
    return a * b * c * std::sqrt(q);
}

TReciprocalMetric TReciprocalMetric::FromDirectCell(double a, double b, double c, double alpha, double beta,
                                                    double gamma)
{
    TReciprocalMetric m;
    const double V = CellVolume(a, b, c, alpha, beta, gamma);
    if (V <= 0.0)
        return m;
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    const double sa = std::sin(alpha), sb = std::sin(beta), sg = std::sin(gamma);
    const double V2 = V * V;
    // Inverse of the direct metric tensor.
    m.aa = b * b * c * c * sa * sa / V2;
    m.bb = a * a * c * c * sb * sb / V2;
    m.cc = a * a * b * b * sg * sg / V2;
    m.ab = a * b * c * c * (ca * cb - cg) / V2;
    m.ac = a * b * b * c * (ca * cg - cb) / V2;
    m.bc = a * a * b * c * (cb * cg - ca) / V2;
    return m;
}

double LenzInelasticAmplitude(float s, std::int16_t Z, float /*B*/, float voltage, float wavelength)
{
    const float gammaF = 1.0f + voltage / 511.0f;
    const double gamma = gammaF;
    const double beta2 = 1.0 - 1.0 / (gamma * gamma);
    const double beta = std::sqrt(beta2);
    const double k = 2590.0 * beta * gamma;
    const double thetaE = 13.5 * Z * 0.5 / ((gamma + 1.0) * voltage * 1000.0 / (gamma * gamma));
    const double theta0 = std::pow(double(Z), 0.35) / (0.0529 * k);
    const double theta = static_cast<float>(s * wavelength);
    const double t2 = theta * theta + thetaE * thetaE;
    const double t04 = theta0 * theta0 * theta0 * theta0;
    const double d = 4.0 * gamma * gamma * Z / (0.00279841 * k * k * k * k) / (t2 * t2) *
                     (1.0 - t04 / ((t2 + theta0 * theta0) * (t2 + theta0 * theta0)));
    return 10.0 * std::sqrt(std::max(0.0, d));
}

void SortReflectionTable(TReflectionTable& table)
{
    auto& r = table.rows;
    const int n = static_cast<int>(r.size());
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
        const double d = row.g != 0.0f ? 1.0 / row.g : 0.0;
        text += QString::asprintf("\n\t%3d\t%3d\t%3d\t%3d\t%3d\t%6.4f\t%6.4f\t%6.2f\t%7.2f\t%6.2f\t%6.4f\t%6.4f", row.H,
                                  row.K, row.L, row.h, row.k, row.g, d, row.re, row.im, row.elastic, row.absorptive,
                                  row.inelastic);
    }
    return text;
}

int PotentialThreadCount(const TPotentialRunControl& control)
{
    if (control.threads > 0)
        return control.threads;
    return std::max(1, QThread::idealThreadCount());
}

bool RunPotentialRows(int count, const TPotentialRunControl& control, const std::function<void(int)>& body)
{
    if (count <= 0)
        return !(control.stop && control.stop->load());
    const int threads = std::min(PotentialThreadCount(control), count);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    auto stopped = [&] { return control.stop && control.stop->load(std::memory_order_relaxed); };
    if (threads <= 1) {
        for (int r = 0; r < count; ++r) {
            if (stopped())
                return false;
            body(r);
            if (control.progress)
                control.progress(r + 1, count);
        }
        return !stopped();
    }
    std::mutex lock;
    std::condition_variable finished;
    int running = threads;
    auto worker = [&] {
        for (;;) {
            if (stopped())
                break;
            const int r = next.fetch_add(1);
            if (r >= count)
                break;
            body(r);
            done.fetch_add(1);
        }
        std::lock_guard g(lock);
        if (--running == 0)
            finished.notify_all();
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(worker);
    {
        // The calling thread only reports; it never runs the event loop here.
        std::unique_lock g(lock);
        while (running > 0) {
            finished.wait_for(g, std::chrono::milliseconds(50));
            if (control.progress) {
                g.unlock();
                control.progress(done.load(), count);
                g.lock();
            }
        }
    }
    for (auto& t : pool)
        t.join();
    return !stopped() && done.load() == count;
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
    if (det <= 0)
        return 0.0;
    const double lineA = std::sqrt(det / m.bb);
    const double lineB = std::sqrt(det / m.aa);
    const double r = std::min((w - 1) * lineA, (h - 1) * lineB);
    return r > 0 ? r * r : 0.0;
}

namespace ProjectedPotentialKernel {

// Atoms of one species that share a fractional x (the columns of a supercell)
// contribute exp(-2 pi i h x) times one column sum over their y, so each such
// group costs one complex multiply-add per reflection instead of one per atom.
struct ColumnGroup {
    double x = 0;
    std::vector<int> atoms;
};

struct ColumnTable {
    int stride = 0;
    std::vector<std::vector<ColumnGroup>> groups; // per species
    std::vector<std::vector<std::size_t>> offset; // per species and group: first entry in re/im
    std::vector<float> re, im;                     // sum occ exp(-2 pi i k y), k = 0..kMax
    bool Build(const TPotentialModel& model, const std::vector<TPotentialSpecies>& species, int kMax)
    {
        stride = kMax + 1;
        groups.assign(species.size(), {});
        offset.assign(species.size(), {});
        std::size_t count = 0;
        for (std::size_t s = 0; s < species.size(); ++s) {
            std::vector<int> order = species[s].atoms;
            std::stable_sort(order.begin(), order.end(),
                             [&](int p, int q) { return model.atoms[p].x < model.atoms[q].x; });
            for (int ai : order) {
                if (groups[s].empty() || groups[s].back().x != model.atoms[ai].x)
                    groups[s].push_back(ColumnGroup{model.atoms[ai].x, {}});
                groups[s].back().atoms.push_back(ai);
            }
            count += groups[s].size();
        }
        const std::size_t n = count * std::size_t(stride);
        if (n * 2 * sizeof(float) > kMaxColumnTableBytes)
            return false;
        re.assign(n, 0.0f);
        im.assign(n, 0.0f);
        std::size_t at = 0;
        std::vector<double> sr(stride), si(stride);
        for (std::size_t s = 0; s < species.size(); ++s) {
            for (const ColumnGroup& g : groups[s]) {
                offset[s].push_back(at);
                std::fill(sr.begin(), sr.end(), 0.0);
                std::fill(si.begin(), si.end(), 0.0);
                for (int ai : g.atoms) {
                    const TPotentialAtom& atom = model.atoms[ai];
                    for (int k = 0; k < stride; ++k) {
                        const double p = kTwoPi * k * atom.y;
                        sr[k] += atom.occupancy * std::cos(p);
                        si[k] -= atom.occupancy * std::sin(p);
                    }
                }
                for (int k = 0; k < stride; ++k) {
                    re[at + k] = static_cast<float>(sr[k]);
                    im[at + k] = static_cast<float>(si[k]);
                }
                at += stride;
            }
        }
        return true;
    }
};

// Scattering factors of an orthogonal zone (no h k cross term in g^2): every
// Gaussian exp(-b s^2) splits into a row factor exp(-b h^2 aa / 4) and a column
// factor exp(-b k^2 bb / 4), so a reflection needs products, not exponentials.
struct SeparableFactors {
    static constexpr int kTerms = 6; // up to five Gaussians and the temperature factor
    int stride = 0;
    std::vector<double> column; // per species: kTerms x stride
    bool Build(const std::vector<TPotentialSpecies>& species, const TReciprocalMetric& metric, int kMax)
    {
        if (std::abs(metric.ab) > 1e-12 * std::sqrt(metric.aa * metric.bb))
            return false;
        stride = kMax + 1;
        column.assign(species.size() * kTerms * stride, 0.0);
        for (std::size_t s = 0; s < species.size(); ++s)
            for (int t = 0; t < kTerms; ++t) {
                const double b = Exponent(species[s], t);
                for (int k = 0; k < stride; ++k)
                    column[(s * kTerms + t) * stride + k] = std::exp(-b * double(k) * k * metric.bb / 4.0);
            }
        return true;
    }
    static double Exponent(const TPotentialSpecies& s, int t)
    {
        if (t < 5)
            return s.b[t];
        return s.electron ? 0.0 : (2.0 / 3.0) * s.B;
    }
    // Row factors of species s at h into row[kTerms].
    void Row(const TPotentialSpecies& s, int h, const TReciprocalMetric& metric, double* row) const
    {
        for (int t = 0; t < kTerms; ++t)
            row[t] = std::exp(-Exponent(s, t) * double(h) * h * metric.aa / 4.0);
    }
    // f at (h, k) from the row factors; the same value as TPotentialSpecies::Factor.
    double Factor(const TPotentialSpecies& s, std::size_t index, const double* row, int k, double g2) const
    {
        const double* col = column.data() + index * kTerms * stride + k;
        if (s.electron) {
            double f = 0.0;
            for (int t = 0; t < 4; ++t)
                f += s.a[t] * row[t] * col[t * stride];
            return f;
        }
        const double s2 = g2 / 4.0;
        if (s2 == 0.0)
            return s.Factor(0.0);
        double fx = s.c;
        for (int t = 0; t < 5; ++t)
            fx += s.a[t] * row[t] * col[t * stride];
        return row[5] * col[5 * stride] * 0.023934 * (s.zForMottBethe - fx) / s2;
    }
};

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
    potential = std::complex<float>(0.0f, 0.0f);
    potential.SetStorage(0);
    if (table)
        table->rows.clear();
    if (model.atoms.empty())
        return true;
    const int W = potential.Width(), H = potential.Height();
    const int w = W / 2, hh = H / 2;
    if (w == 0) {
        error = QStringLiteral("Error: Width of calculation is zero");
        return false;
    }
    if (hh == 0) {
        error = QStringLiteral("Error: Height of calculation is zero");
        return false;
    }
    const TReciprocalMetric metric =
        TReciprocalMetric::FromDirectCell(model.a, model.b, model.c, model.alpha, model.beta, model.gamma);
    if (!(metric.aa > 0)) {
        error = QStringLiteral("Error: A* is zero");
        return false;
    }
    if (!(metric.bb > 0)) {
        error = QStringLiteral("Error: B* is zero");
        return false;
    }
    if (!(model.volume > 0)) {
        error = QStringLiteral("Error: the cell volume is zero");
        return false;
    }
    const double R2 = ReflectionCircleRadius2(model, W, H);
    const std::vector<TPotentialSpecies> species = BuildPotentialSpecies(model);
    const double prefactor = kPotentialPrefactor / model.volume;
    const int absorption = model.absorption.type;
    const double m = model.absorption.percentage / 100.0;
    const bool lenz = (absorption == 2 || absorption == 3) && model.absorption.lenzModel;

    ProjectedPotentialKernel::ColumnTable columns;
    const bool haveTable = columns.Build(model, species, hh);
    ProjectedPotentialKernel::SeparableFactors separable;
    const bool haveSeparable = absorption != 3 && separable.Build(species, metric, hh);

    // Lenz term: only V(0,0), where every phase is 1.
    double lenzSum = 0.0;
    if (lenz) {
        for (const TPotentialSpecies& s : species)
            lenzSum += s.occupancySum * LenzInelasticAmplitude(0.0f, static_cast<std::int16_t>(s.atomicNumber),
                                                               static_cast<float>(s.B), model.voltage,
                                                               model.wavelength);
        lenzSum *= prefactor;
    }

    const int rows = 2 * w; // h' = 1 - w .. w
    std::vector<std::vector<ProjectedPotentialKernel::RowCandidate>> candidates(table ? rows : 0);
    float* P = potential.Data();
    auto put = [&](int h, int k, double re, double im) {
        const int x = ((h % W) + W) % W, y = ((k % H) + H) % H;
        float* p = P + 2 * (std::size_t(y) * W + x);
        p[0] = static_cast<float>(re);
        p[1] = static_cast<float>(im);
    };

    auto body = [&](int row) {
        const int h = row + 1 - w;
        // The reflections of this row inside the circle form one run of k.
        int k1 = -1, k2 = -2;
        for (int k = 0; k <= hh; ++k) {
            if (metric.G2(h, k, 0) <= R2) {
                if (k1 < 0)
                    k1 = k;
                k2 = k;
            }
        }
        if (k1 < 0)
            return;
        const int n = k2 - k1 + 1;
        std::vector<double> sumRe(n, 0.0), sumIm(n, 0.0), absRe, absIm;
        if (absorption == 3) {
            absRe.assign(n, 0.0);
            absIm.assign(n, 0.0);
        }
        std::vector<float> accRe(n), accIm(n), colRe, colIm;
        if (!haveTable) {
            colRe.resize(n);
            colIm.resize(n);
        }
        double rowFactors[ProjectedPotentialKernel::SeparableFactors::kTerms];
        for (std::size_t si = 0; si < species.size(); ++si) {
            const TPotentialSpecies& s = species[si];
            std::fill(accRe.begin(), accRe.end(), 0.0f);
            std::fill(accIm.begin(), accIm.end(), 0.0f);
            auto accumulate = [&](double x, double weight, const float* er, const float* ei) {
                const double p = ProjectedPotentialKernel::kTwoPi * h * x;
                const float cr = static_cast<float>(weight * std::cos(p));
                const float ci = static_cast<float>(-weight * std::sin(p));
                float* ar = accRe.data();
                float* aim = accIm.data();
                for (int j = 0; j < n; ++j) {
                    ar[j] += cr * er[j] - ci * ei[j];
                    aim[j] += cr * ei[j] + ci * er[j];
                }
            };
            if (haveTable) {
                const auto& groups = columns.groups[si];
                for (std::size_t g = 0; g < groups.size(); ++g) {
                    const std::size_t at = columns.offset[si][g] + k1;
                    accumulate(groups[g].x, 1.0, columns.re.data() + at, columns.im.data() + at);
                }
            } else {
                for (int ai : s.atoms) {
                    const TPotentialAtom& atom = model.atoms[ai];
                    for (int j = 0; j < n; ++j) {
                        const double q = ProjectedPotentialKernel::kTwoPi * (k1 + j) * atom.y;
                        colRe[j] = static_cast<float>(std::cos(q));
                        colIm[j] = static_cast<float>(-std::sin(q));
                    }
                    accumulate(atom.x, atom.occupancy, colRe.data(), colIm.data());
                }
            }
            if (haveSeparable)
                separable.Row(s, h, metric, rowFactors);
            for (int j = 0; j < n; ++j) {
                const double g2 = metric.G2(h, k1 + j, 0);
                if (absorption == 3) {
                    double F, Fa;
                    AbsorptiveSpeciesFactors(s, g2, model.voltage, &F, &Fa);
                    sumRe[j] += F * accRe[j];
                    sumIm[j] += F * accIm[j];
                    absRe[j] += Fa * accRe[j];
                    absIm[j] += Fa * accIm[j];
                } else {
                    const double F = haveSeparable ? separable.Factor(s, si, rowFactors, k1 + j, g2) : s.Factor(g2);
                    sumRe[j] += F * accRe[j];
                    sumIm[j] += F * accIm[j];
                }
            }
        }
        for (int j = 0; j < n; ++j) {
            const int k = k1 + j;
            const double Re = sumRe[j] * prefactor, Im = sumIm[j] * prefactor;
            const double Ar = absorption == 3 ? absRe[j] * prefactor : 0.0;
            const double Ai = absorption == 3 ? absIm[j] * prefactor : 0.0;
            const double Lr = (lenz && h == 0 && k == 0) ? lenzSum : 0.0;
            const double Li = 0.0;
            double pr, pi, mr, mi;
            if (absorption == 3) {
                pr = Re - Ai - Li;
                pi = Ar + Im + Lr;
                mr = Re + Ai + Li;
                mi = Ar - Im + Lr;
            } else if (absorption == 2) {
                pr = Re - m * Im - Li;
                pi = m * Re + Im + Lr;
                mr = Re + m * Im + Li;
                mi = m * Re - Im + Lr;
            } else {
                pr = Re;
                pi = Im;
                mr = Re;
                mi = -Im;
            }
            put(h, k, pr, pi);
            if (k > 0)
                put(-h, -k, mr, mi);
            if (table) {
                const double elastic = std::sqrt(Re * Re + Im * Im);
                if (elastic > kReflectionThreshold &&
                    static_cast<int>(candidates[row].size()) < kReflectionTableCapacity) {
                    TReflectionRow e;
                    e.h = static_cast<std::int16_t>(h);
                    e.k = static_cast<std::int16_t>(k);
                    const double (*T)[4] = table->hklTransform;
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
                    candidates[row].push_back(ProjectedPotentialKernel::RowCandidate{row, e});
                }
            }
        }
    };

    if (!RunPotentialRows(rows, control, body)) {
        potential = std::complex<float>(0.0f, 0.0f);
        if (table)
            table->rows.clear();
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    if (table) {
        for (const auto& list : candidates) {
            for (const ProjectedPotentialKernel::RowCandidate& c : list) {
                if (static_cast<int>(table->rows.size()) >= kReflectionTableCapacity)
                    break;
                table->rows.push_back(c.entry);
            }
        }
        SortReflectionTable(*table);
    }
    InverseFFTOfBuffer(potential.Data(), W, H);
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
    int index = std::clamp(static_cast<int>(std::floor((zA + 1e-4) / delta)), 0, S);
    double in = (zA - index * delta) / delta;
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
    std::vector<std::vector<TPotentialAtom>> out(std::max(1, slices));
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
    auto key = [](const TPotentialAtom& a) {
        return std::make_tuple(a.type, a.atomicNumber, static_cast<float>(a.B), std::round(a.x * 1e6),
                               std::round(a.y * 1e6), std::round(a.occupancy * 1e6));
    };
    std::vector<decltype(key(first[0]))> p, q;
    for (const auto& a : first)
        p.push_back(key(a));
    for (const auto& a : second)
        q.push_back(key(a));
    std::sort(p.begin(), p.end());
    std::sort(q.begin(), q.end());
    return p == q;
}
