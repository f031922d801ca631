// Picking atoms for distance and angle measurements, the neighbour lists of
// the unit-cell atoms and the per-element re-selection of bond rules.
#include <QPoint>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Alerts.h"
#include "crystal/model/BondList.h"
#include "crystal/model/CrystalBonds.h"
#include "crystal/model/Measurements.h"
#include "crystal/model/NeighbourGrid.h"
#include "crystal/model/TCrystal.h"
#include "image/ImageEventSeams.h"
#include "image/ParallelBands.h"

namespace {

// The table starts at element 1, hence z - 1. A number outside the table gives radius 0, so such
// an atom adds nothing to a sum of radii.
float RadiusOf(int z) { return (z >= 1 && z <= kElementTableCount) ? ElementRadiusTable[z - 1] : 0.0f; }

// A finished measurement hands the mouse back to turning the model.
void SelectRotateTool()
{
    // The hook may be unset, in which case the current tool simply stays.
    constexpr int kRotateTool = 9;
    if (const auto set = ImageEventHooks().setCurrentTool)
        set(kRotateTool);
}

// Writes the element followed by the label, cut to fit and always terminated. A missing element
// leaves the label alone.
void NameOf(const TProjectedAtom& p, char* out, std::size_t size)
{
    std::snprintf(out, size, "%s%s", p.atom.element ? p.atom.element : "", p.atom.label);
}

} // namespace

// On a hit, point is moved to the atom's centre, out receives a copy of the record and
// pickedDrawnIndex its place in projectedAtoms. On a miss the index is -1 and both arguments are
// unchanged, so callers may use the index only after true.
bool TCrystal::PickAtom(QPoint* point, TProjectedAtom* out)
{
    pickedDrawnIndex = -1;
    if (!point || !out || !projectedAtoms)
        return false;
    QPoint q = *point;
    // Atom positions are relative to the drawing rectangle in this mode; the corner taken off here
    // is added again to the point handed back.
    if (crossSectionMode)
        q -= drawingRect.topLeft();
    // Runs from the end of the depth-sorted array, so where discs overlap the record sorted last
    // is picked.
    for (int i = projectedAtomCount - 1; i >= 0; --i) {
        const TProjectedAtom& p = projectedAtoms[i];
        if (p.state == 5)
            continue;
        const double dx = q.x() - p.screenX, dy = q.y() - p.screenY;
        const double r = p.screenRadius;
        // Compares squared pixels with a floor of 10, about 3.2 pixels, to keep tiny atoms
        // clickable. A radius of 2 gives 4 and is raised to 10, a radius of 8 gives 64 and is used
        // as it is.
        if (dx * dx + dy * dy < std::max(10.0, r * r)) {
            *point = QPoint(int(p.screenX), int(p.screenY)) + (crossSectionMode ? drawingRect.topLeft() : QPoint());
            *out = p;
            pickedDrawnIndex = i;
            return true;
        }
    }
    return false;
}

// The info line gets the first chance, and a true answer from it ends the matter; otherwise the
// text goes to the log.
void TCrystal::ReportText(const char* text)
{
    if (!text)
        return;
    // A crystal shown in a window tells it on that window's info line.
    if (GetWindow() && sInfoLine && sInfoLine(this, text))
        return;
    char line[256];
    // At most 254 characters are taken, which leaves room in the 256 for a newline and the
    // terminator.
    std::snprintf(line, sizeof line, "%.254s", text);
    if (!std::strchr(line, '\n'))
        std::strncat(line, "\n", sizeof line - std::strlen(line) - 1);
    AppendToLog(line);
}

// Works over two clicks, with distancePicks remembering which one is due. Each successful pick
// marks its atom and stores the snapped position in lastPicks; the second one prints the result.
void TCrystal::ReportDistance(QPoint* picked, bool)
{
    char text[80];
    if (distancePicks == 0) {
        // A click beside the atoms returns before anything changes, so the same pick is simply
        // awaited again.
        if (!PickAtom(picked, firstPick.get()))
            return;
        distancePicks = 1;
        AddMeasurement(new TLineMeasurement(this, &projectedAtoms[pickedDrawnIndex]));
        lastPicks[0] = picked->x();
        lastPicks[1] = picked->y();
        projectedAtoms[pickedDrawnIndex].SetState(1);
        char name[16];
        NameOf(*firstPick, name, sizeof name);
        std::snprintf(text, sizeof text, "First Atom:\t'%s' at\tx = %.2f\ty = %.2f\tz = %.2f", name,
                      firstPick->viewX, firstPick->viewY, firstPick->viewZ);
        ReportText(text);
        return;
    }
    if (!PickAtom(picked, secondPick.get()))
        return;
    distancePicks = 0;
    // The measurement begun at the first click is looked up again by kind, and may no longer be
    // there.
    if (auto* m = static_cast<TLineMeasurement*>(FindMeasurement(TLineMeasurement::kKind)))
        m->SetSecondAtom(&projectedAtoms[pickedDrawnIndex]);
    projectedAtoms[pickedDrawnIndex].SetState(1);
    lastPicks[2] = picked->x();
    lastPicks[3] = picked->y();
    SelectRotateTool();
    // The real distance uses all three view components, the projected one leaves out depth. A
    // difference of (1, 2, 2) gives 3.00 real and 2.24 projected.
    const double dx = secondPick->viewX - firstPick->viewX, dy = secondPick->viewY - firstPick->viewY;
    const double dz = secondPick->viewZ - firstPick->viewZ;
    char n1[16], n2[16];
    NameOf(*firstPick, n1, sizeof n1);
    NameOf(*secondPick, n2, sizeof n2);
    std::snprintf(text, sizeof text, "Distance:\t%s' - '%s' \tReal: %.2f A\tProj : %.2f A\n", n1, n2,
                  std::sqrt(dx * dx + dy * dy + dz * dz), std::sqrt(dx * dx + dy * dy));
    ReportText(text);
}

// Works over three clicks counted by anglePicks, and the second atom is the vertex. A missed click
// leaves the count as it is.
void TCrystal::ReportAngle(QPoint* picked, bool)
{
    if (anglePicks == 0) {
        if (!PickAtom(picked, firstPick.get()))
            return;
        anglePicks = 1;
        AddMeasurement(new TAngleMeasurement(this, &projectedAtoms[pickedDrawnIndex]));
        lastPicks[0] = picked->x();
        lastPicks[1] = picked->y();
        projectedAtoms[pickedDrawnIndex].SetState(1);
        return;
    }
    if (anglePicks == 1) {
        if (!PickAtom(picked, secondPick.get()))
            return;
        anglePicks = 2;
        if (auto* m = static_cast<TAngleMeasurement*>(FindMeasurement(TAngleMeasurement::kKind)))
            m->SetSecondAtom(&projectedAtoms[pickedDrawnIndex]);
        lastPicks[2] = picked->x();
        lastPicks[3] = picked->y();
        projectedAtoms[pickedDrawnIndex].SetState(1);
        return;
    }
    if (!PickAtom(picked, thirdPick.get()))
        return;
    if (auto* m = static_cast<TAngleMeasurement*>(FindMeasurement(TAngleMeasurement::kKind)))
        m->SetThirdAtom(&projectedAtoms[pickedDrawnIndex]);
    anglePicks = 0;
    projectedAtoms[pickedDrawnIndex].SetState(1);
    SelectRotateTool();
    // Both arms start at the second atom, so the angle is the one enclosed there.
    float u[3] = {float(firstPick->viewX - secondPick->viewX), float(firstPick->viewY - secondPick->viewY),
                  float(firstPick->viewZ - secondPick->viewZ)};
    float w[3] = {float(thirdPick->viewX - secondPick->viewX), float(thirdPick->viewY - secondPick->viewY),
                  float(thirdPick->viewZ - secondPick->viewZ)};
    const float real = AngleBetweenDegrees(u, w);
    // Clearing the depth of both arms turns them into their images on the screen. Arms (1, 0, 1)
    // and (0, 1, 1) enclose 60 degrees in space but 90 when projected.
    u[2] = w[2] = 0.0f;
    const float projected = AngleBetweenDegrees(u, w);
    char text[80];
    std::snprintf(text, sizeof text, "Measured Angle:  %.2f Deg. Projected: %.2f\n", real, projected);
    ReportText(text);
}

// Fills each atom's neighbours slots with partner indices, where -1 ends the list. The work is
// done once and guarded by neighbourDistancesComputed; missing bond types are found on the way,
// even when the neighbours themselves are already known.
void TCrystal::ComputeNeighbourDistances()
{
    const double lattice[3][3] = {{cartesianMatrix[0][0], cartesianMatrix[0][1], cartesianMatrix[0][2]},
                                  {cartesianMatrix[1][0], cartesianMatrix[1][1], cartesianMatrix[1][2]},
                                  {cartesianMatrix[2][0], cartesianMatrix[2][1], cartesianMatrix[2][2]}};
    // The bond search measures the shortest distance of the same atoms: taken
    // over when it searched the same lattice (the bonds' lattice is made from
    // the cell's lengths and angles, this one is the Cartesian matrix).
    double shortest = 0.0;
    bool measured = false;
    if (!bondsComputed) {
        double rows[3][3];
        CrystalLatticeRows(*this, rows);
        const TBondSearchResult found = FindBondTypes(atoms, atomCount, rows);
        TakeBondTypes(*this, found);
        // Only an exact match of all nine numbers lets the distance be reused; otherwise it is
        // measured again below with this lattice.
        measured = std::equal(&rows[0][0], &rows[0][0] + 9, &lattice[0][0]);
        shortest = found.shortestInteratomic;
    }
    if (neighbourDistancesComputed)
        return;
    neighbourDistancesComputed = true;
    const int n = atomCount;
    TLargeVector<double> frac(3 * static_cast<std::size_t>(std::max(0, n)));
    TLargeVector<float> radius(static_cast<std::size_t>(std::max(0, n)));
    float rmax = 0.0f;
    for (int i = 0; i < n; ++i) {
        frac[3 * i] = atoms[i].x;
        frac[3 * i + 1] = atoms[i].y;
        frac[3 * i + 2] = atoms[i].z;
        radius[std::size_t(i)] = RadiusOf(atoms[i].atomicNumber);
        rmax = std::max(rmax, radius[std::size_t(i)]);
        // Clears the slots before the early returns below, so an atom without partners reads as an
        // empty list.
        std::fill(std::begin(atoms[i].neighbours), std::end(atoms[i].neighbours), -1);
    }
    // Distances run across the cell faces (periodic images), so an atom at a
    // face finds its partners in the next cell.
    if (!measured)
        shortest = ShortestInteratomicDistance(lattice, frac.data(), n, true);
    // One percent is added so that the closest pair itself passes the strict comparison with its
    // reach: 1.40 becomes 1.414. A negative shortest stands for no distance found.
    const double dmin = shortest >= 0.0 ? shortest * 1.01 : 10100.0;
    shortestDistance = float(dmin);
    if (n == 0)
        return;
    // The grid is searched out to the larger of dmin and 1.35 times twice the largest radius; with
    // rmax = 1.5 that is 4.05. The large substitute for a missing distance is kept out, as it
    // would blow up the search range.
    const double cutoff = std::max(shortest >= 0.0 ? dmin : 0.0, 1.35 * 2.0 * rmax);
    TNeighbourGrid grid(lattice, frac.data(), n, cutoff, true);
    if (!grid.IsValid())
        return;
    constexpr int kSlots = TAtom::kNeighbourSlots;
    TLargeVector<std::array<float, kSlots>> dist(static_cast<std::size_t>(n));
    TLargeVector<int> used(static_cast<std::size_t>(n), 0);
    // Slots are filled first come, first served, so the order of the calls decides which partners
    // an atom with too many of them keeps.
    auto put = [&](int at, int partner, double d) {
        int& k = used[static_cast<std::size_t>(at)];
        if (k >= kSlots)
            return; // twelve slots full: no more partners
        atoms[at].neighbours[k] = partner;
        dist[static_cast<std::size_t>(at)][static_cast<std::size_t>(k)] = float(d);
        ++k;
    };
    // Each atom k takes its partners j <= k (and images of itself), nearest
    // first per partner, and is taken by them in turn: the slots fill in the
    // order of k. The partners are searched on all cores in chunks of atoms, in
    // bin order within a chunk, and handed out in the order of k.
    struct Hit { int j; double d; };
    struct Span { int band, begin, end; };
    // Working chunk by chunk means the hits of at most 65536 atoms are held at a time.
    constexpr int kChunk = 1 << 16;
    const int chunks = (n + kChunk - 1) / kChunk;
    // Becomes running totals, so chunk c owns the places start[c] up to start[c + 1] in
    // inBinOrder. For 100000 atoms there are 2 chunks and start is 0, 65536, 100000.
    std::vector<int> start(static_cast<std::size_t>(chunks) + 1, 0);
    TLargeVector<int> inBinOrder(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ++start[std::size_t(i / kChunk) + 1];
    for (int c = 0; c < chunks; ++c)
        start[std::size_t(c) + 1] += start[std::size_t(c)];
    {
        // One write position per chunk. Walking the atoms in bin order and dropping each into its
        // own chunk keeps the bin order within every chunk.
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int q = 0; q < n; ++q) {
            const int i = grid.AtomInBinOrder(q);
            inBinOrder[std::size_t(fill[std::size_t(i / kChunk)]++)] = i;
        }
    }
    // One band per 2048 atoms of a full chunk, between 1 and 64: 100000 atoms give 32, and 1000
    // atoms give 1.
    const int bands = std::clamp(std::min(n, kChunk) / 2048, 1, 64);
    std::vector<TLargeVector<Hit>> hits(static_cast<std::size_t>(bands));
    std::vector<Span> spans(static_cast<std::size_t>(std::min(n, kChunk)));
    for (int c = 0; c < chunks; ++c) {
        const int first = c * kChunk, size = start[std::size_t(c) + 1] - start[std::size_t(c)];
        // Bands share no output: each fills its own hit list and writes the spans of its own
        // atoms, so no lock is needed. The band count is cut to size because the last chunk may
        // hold very few atoms.
        RunInBands(size, std::min(bands, size), [&](int band, int begin, int end) {
            TLargeVector<Hit>& mine = hits[std::size_t(band)];
            mine.clear();
            for (int p = begin; p < end; ++p) {
                const int k = inBinOrder[std::size_t(start[std::size_t(c)] + p)];
                const float rk = radius[std::size_t(k)];
                const int from = int(mine.size());
                grid.ForEachNeighbourSquared(k, [&](int j, double d2, double, double, double) {
                    if (j > k)
                        return; // that pair is met from j
                    const double reach = NeighbourReach(dmin, rk, radius[std::size_t(j)]);
                    // A cheap first test on squares, with a little slack for rounding, saves most
                    // square roots; the exact decision is d < reach below.
                    if (!(d2 < reach * reach * (1.0 + 1e-9)))
                        return; // the root would be beyond reach too
                    const double d = std::sqrt(d2);
                    if (d < reach)
                        mine.push_back({j, d});
                });
                // Sorts just this atom's part of the list, by partner and then by distance, so the
                // result does not depend on the order in which the grid was walked.
                std::sort(mine.begin() + from, mine.end(),
                          [](const Hit& x, const Hit& y) { return x.j != y.j ? x.j < y.j : x.d < y.d; });
                // Remembers where this atom's hits lie, because atoms were handled in bin order
                // but must be handed out by index.
                spans[std::size_t(k - first)] = {band, from, int(mine.size())};
            }
        });
        // Runs on one thread, since put() also writes to partners that may belong to earlier
        // chunks. Going by ascending k makes the slots come out the same however many bands were
        // used.
        for (int k = first; k < first + size; ++k) {
            const Span& s = spans[std::size_t(k - first)];
            const TLargeVector<Hit>& list = hits[std::size_t(s.band)];
            for (int h = s.begin; h < s.end; ++h) {
                put(k, list[std::size_t(h)].j, list[std::size_t(h)].d);
                // A pair was found once, from its higher index, and is entered for both atoms
                // here. An image of the atom itself is entered once per hit.
                if (list[std::size_t(h)].j != k)
                    put(list[std::size_t(h)].j, k, list[std::size_t(h)].d);
            }
        }
    }
    // Carbon keeps its three nearest partners.
    RunInBands(n, ParallelBandCount(n, 1, 65536), [&](int, int begin, int end) {
        // Each band has its own scratch array and changes only the atoms in its range.
        std::array<std::pair<float, int>, kSlots> order;
        for (int i = begin; i < end; ++i) {
            const int k = used[static_cast<std::size_t>(i)];
            if (atoms[i].atomicNumber != 6 || k == 0)
                continue;
            for (int s = 0; s < k; ++s)
                order[std::size_t(s)] = {dist[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)],
                                         atoms[i].neighbours[s]};
            // Chooses among the partners that got a slot; equal distances keep their slot order.
            // Distances 1.42, 1.54, 1.40, 1.42 leave 1.40 and the two at 1.42.
            std::stable_sort(order.begin(), order.begin() + k, [](auto& x, auto& y) { return x.first < y.first; });
            for (int s = 0; s < kSlots; ++s)
                atoms[i].neighbours[s] = (s < 3 && s < k) ? order[static_cast<std::size_t>(s)].second : -1;
        }
    });
}

// Takes a row counted from 1. Anything below 1 lists the whole cell, and a row beyond the last
// atom prints nothing.
void TCrystal::ListNeighbourDistances(int row)
{
    ComputeNeighbourDistances();
    const double lattice[3][3] = {{cartesianMatrix[0][0], cartesianMatrix[0][1], cartesianMatrix[0][2]},
                                  {cartesianMatrix[1][0], cartesianMatrix[1][1], cartesianMatrix[1][2]},
                                  {cartesianMatrix[2][0], cartesianMatrix[2][1], cartesianMatrix[2][2]}};
    // Shortest image distance between two unit-cell atoms.
    auto distance = [&](int i, int j) {
        double best = 1e300;
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c) {
                    // Shifts the fractional difference by whole cells to find the nearest image:
                    // from x = 0.95 to x = 0.05 the plain difference is -0.90, and with a = 1 it
                    // is 0.10.
                    const double f[3] = {atoms[j].x - atoms[i].x + a, atoms[j].y - atoms[i].y + b,
                                         atoms[j].z - atoms[i].z + c};
                    double r[3] = {0, 0, 0};
                    // The lattice vectors are the rows of the matrix, so the fractional vector is
                    // multiplied from the left.
                    for (int k = 0; k < 3; ++k)
                        for (int m = 0; m < 3; ++m)
                            r[m] += f[k] * lattice[k][m];
                    best = std::min(best, std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
                }
        return best;
    };
    auto list = [&](int i, bool single) {
        // An empty first slot means no partners, and the atom then gets no heading either.
        if (atoms[i].neighbours[0] < 0)
            return;
        char line[128];
        const char* sym = ElementSymbolFor(atoms[i].atomicNumber);
        std::snprintf(line, sizeof line, single ? "%d %s\n" : "%3d %s\n", i + 1, sym ? sym : "?");
        AppendToLog(line);
        for (int s = 0; s < TAtom::kNeighbourSlots && atoms[i].neighbours[s] >= 0; ++s) {
            const int j = atoms[i].neighbours[s];
            const char* nsym = ElementSymbolFor(atoms[j].atomicNumber);
            std::snprintf(line, sizeof line, "\t - %s\tDistance = %.2f\n", nsym ? nsym : "?", distance(i, j));
            AppendToLog(line);
        }
    };
    if (row < 1) {
        for (int i = 0; i < atomCount; ++i)
            list(i, false);
    } else if (row <= atomCount) {
        list(row - 1, true);
    }
}

// Switches on further bond rules element by element; it turns none off itself. Without
// elementAtoms the list is merely sorted.
void TCrystal::RebuildBondList()
{
    const int count = CountBonds(bonds);
    SortBondList(bonds, 0, count, true);
    if (elementAtoms) {
        for (int e = 0; e < elementAtoms->count; ++e) {
            const int Z = elementAtoms->atoms[e].atomicNumber;
            std::vector<TBondData> copies;
            for (int i = 0; i < count; ++i) {
                const TBondData* b = GetBond(bonds, i);
                if (b->element1 != Z && b->element2 != Z)
                    continue;
                // Works on a copy turned so that Z comes first, which lets element2 be read as the
                // partner without disturbing the list.
                TBondData c = *b;
                if (c.element1 != Z)
                    std::swap(c.element1, c.element2);
                copies.push_back(c);
            }
            if (copies.empty())
                continue;
            std::stable_sort(copies.begin(), copies.end(),
                             [](const TBondData& x, const TBondData& y) { return x.maxDistance < y.maxDistance; });
            copies[0].enabled = true;
            // The rule with the smallest maximum distance is switched on and names the partner
            // element P; rules with other partners keep their flags.
            const int P = copies[0].element2;
            float ref = copies[0].maxDistance;
            for (std::size_t i = 1; i < copies.size(); ++i) {
                TBondData& c = copies[i];
                if (c.element2 != P)
                    continue;
                // A rule starting within 10 percent of the last accepted maximum joins it and
                // moves the limit on. With ref = 1.45 the limit is 1.595, so a rule from 1.50 to
                // 1.60 is taken and the next may start below 1.76.
                if (ref * 1.1f > c.minDistance) {
                    c.enabled = true;
                    ref = c.maxDistance;
                } else if (RadiusOf(Z) + RadiusOf(P) > c.minDistance) {
                    c.enabled = true;
                }
            }
            // Flags go back into the list before the next element is handled, so that element
            // starts from the choices already made.
            for (int i = 0; i < count; ++i) {
                TBondData* b = GetBond(bonds, i);
                for (const TBondData& c : copies)
                    if (b->IsSameBond(c))
                        b->enabled = c.enabled;
            }
        }
    }
    SortBondList(bonds, 0, count, true);
}
