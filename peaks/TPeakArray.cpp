/*
 * Holds peaks as parallel vectors, one index per peak, and filters, sorts, prints and saves them.
 * The constructors copy the wanted peaks from a list or another array; Filter later compacts the
 * entries in place with MoveEntry and cuts the rest off with Resize. The vectors and count must
 * change together, because the loops run to count and index the vectors without a check. Saving
 * takes area and scale from the host's image unless the caller supplies them, while painting, hit
 * tests and menus are passed to the display hooks.
 */
#include "peaks/TPeakArray.h"

#include <QSaveFile>
#include <cmath>
#include <cstring>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/WidgetSeams.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/PeakFiles.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

namespace {

bool PeakArrayInRect(const TIntRect* rect, double x, double y)
{
    // All four edges count as inside, and a null rectangle lets every peak through.
    return !rect || (rect->left <= x && x <= rect->right && rect->top <= y && y <= rect->bottom);
}

// Half away from zero of a float, as the lattice tests count it.
float PeakArrayFrac(float u)
{
    // The distance to the nearest whole number: 2.9 gives 0.1 and -1.2 gives 0.2. It does not
    // exceed 0.5, so a larger tolerance accepts every finite index.
    return std::fabs(u - float(RoundFloatToInt(u)));
}

} // namespace

TPeakFileGeometry TPeakFileGeometry::ForImage(const TImage* image, const TDoubleRect* selection)
{
    TPeakFileGeometry g;
    if (!image)
        return g;
    if (selection) {
        // The edges are rounded before they are subtracted, so the size agrees with the
        // whole-number corners: 10.4 to 20.6 becomes 10 to 21, a width of 11.
        const int left = RoundToInt(selection->left), top = RoundToInt(selection->top);
        const int right = RoundToInt(selection->right), bottom = RoundToInt(selection->bottom);
        g.left = left;
        g.top = top;
        g.width = right - left;
        g.height = bottom - top;
    } else {
        g.width = image->Width();
        g.height = image->Height();
    }
    g.scale = image->XScale();
    if (image->GetCalibrationUnit() == 2) // nm
        g.scale /= 10.0;
    return g;
}

TPeakArray::TPeakArray(int n)
{
    SetType(kPeakArrayKind);
    Resize(n);
}

TPeakArray::TPeakArray(const TPeakList* list, const TIntRect* rect)
    : TPeakArray(0)
{
    if (!list)
        return;
    minima = list->minima;
    const int n = list->GetCount();
    for (auto* v : {&x, &y, &aux1, &aux2, &value})
        v->reserve(std::size_t(n));
    for (auto* v : {&h, &k, &third})
        v->reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const TPeak* p = list->GetPeak(i);
        // Skipped peaks leave no gap, so an index here need not be the peak's index in the list.
        if (p->state == 2 || !PeakArrayInRect(rect, p->x, p->y))
            continue;
        x.push_back(float(p->x));
        y.push_back(float(p->y));
        value.push_back(p->value);
        h.push_back(p->h);
        k.push_back(p->k);
        third.push_back(p->third);
        aux1.push_back(p->aux1);
        aux2.push_back(p->aux2);
    }
    // Set from what was really copied; the list's own count was only the upper limit used for
    // reserving.
    count = int(x.size());
}

TPeakArray::TPeakArray(const TPeakArray& source, const TIntRect* rect)
    : TObject(source)
{
    SetType(kPeakArrayKind);
    minima = source.minima;
    for (int i = 0; i < source.count; ++i) {
        if (!PeakArrayInRect(rect, source.x[i], source.y[i]))
            continue;
        x.push_back(source.x[i]);
        y.push_back(source.y[i]);
        aux1.push_back(source.aux1[i]);
        aux2.push_back(source.aux2[i]);
        value.push_back(source.value[i]);
        h.push_back(source.h[i]);
        k.push_back(source.k[i]);
        third.push_back(source.third[i]);
    }
    count = int(x.size());
}

TPeakArray::~TPeakArray() = default;

// New entries are filled with zeros and a negative size counts as 0. Shrinking cuts from the end,
// so peaks to be kept must already stand in front.
void TPeakArray::Resize(int n)
{
    n = std::max(n, 0);
    for (auto* v : {&x, &y, &aux1, &aux2, &value})
        v->resize(std::size_t(n), 0.0f);
    for (auto* v : {&h, &k, &third})
        v->resize(std::size_t(n), 0);
    count = n;
}

// Each vector has to be moved here and swapped in SwapEntries; one left out would attach its
// values to a different peak.
void TPeakArray::MoveEntry(int from, int to)
{
    x[to] = x[from];
    y[to] = y[from];
    aux1[to] = aux1[from];
    aux2[to] = aux2[from];
    value[to] = value[from];
    h[to] = h[from];
    k[to] = k[from];
    third[to] = third[from];
}

void TPeakArray::SwapEntries(int a, int b)
{
    std::swap(x[a], x[b]);
    std::swap(y[a], y[b]);
    std::swap(aux1[a], aux1[b]);
    std::swap(aux2[a], aux2[b]);
    std::swap(value[a], value[b]);
    std::swap(h[a], h[b]);
    std::swap(k[a], k[b]);
    std::swap(third[a], third[b]);
}

bool TPeakArray::KeepPeaksAtLattice(const TLattice* lattice, float tolerance)
{
    return Filter(lattice, tolerance, true);
}

bool TPeakArray::KeepPeaksNotAtLattice(const TLattice* lattice, float tolerance)
{
    return Filter(lattice, tolerance, false);
}

bool TPeakArray::Filter(const TLattice* lattice, float tolerance, bool keepAtLattice)
{
    if (!lattice)
        return false;
    const float ox = float(lattice->origin.x), oy = float(lattice->origin.y);
    const float ax = float(lattice->u.x), ay = float(lattice->u.y);
    const float bx = float(lattice->v.x), by = float(lattice->v.y);
    const int nu = lattice->numLatticeVectorsU, nv = lattice->numLatticeVectorsV;
    const bool graph = PeakWindowKind(GetWindow()) == 'igrf' || PeakWindowKind(GetDrawingArea()) == 'igrf';
    const float det = ax * by - bx * ay;
    // -1 never at a lattice point, 0 off, 1 on; the test of each entry.
    enum class Mode { Graph, Plane, RowA, RowB, None } mode;
    // In a plot the counts are ignored and only x is compared. Otherwise two positive counts test
    // both indices, and a zero count tests the row along the other vector; two zero counts end up
    // in RowB.
    if (graph)
        mode = Mode::Graph;
    else if (nu > 0 && nv > 0)
        mode = Mode::Plane;
    else if (nv == 0 && nu != 0)
        mode = Mode::RowA;
    else if (nu == 0)
        mode = Mode::RowB;
    else
        mode = Mode::None;
    // Vectors that give no fractional coordinates: refuse, remove nothing.
    if ((mode == Mode::Graph && !(ax != 0.0f)) || (mode == Mode::Plane && !(std::isfinite(det) && det != 0.0f))
        || (mode == Mode::RowA && ax == 0.0f && ay == 0.0f) || (mode == Mode::RowB && bx == 0.0f && by == 0.0f))
        return false;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const float dx = x[i] - ox, dy = y[i] - oy;
        // Both tests are strict, so an entry exactly at the tolerance is neither on nor off and is
        // removed whichever filter runs.
        bool on = false, off = false;
        switch (mode) {
        case Mode::Graph: {
            const float f = PeakArrayFrac(dx / ax);
            on = f < tolerance;
            off = f > tolerance;
            break;
        }
        case Mode::Plane: {
            // Solves (dx, dy) = i * a + j * b for the two indices. With a = (10, 0), b = (0, 20)
            // and (dx, dy) = (31, 40), det is 200 and the indices are 620 / 200 = 3.1 and 400 /
            // 200 = 2, so fu is 0.1 and fv is 0.
            const float fu = PeakArrayFrac((by * dx - bx * dy) / det);
            const float fv = PeakArrayFrac((ax * dy - ay * dx) / det);
            on = fu < tolerance && fv < tolerance;
            off = fu > tolerance || fv > tolerance;
            break;
        }
        case Mode::RowA:
        case Mode::RowB: {
            const float wx = mode == Mode::RowA ? ax : bx, wy = mode == Mode::RowA ? ay : by;
            float u, across;
            // Dividing by the larger component avoids a zero divisor. The value across is the miss
            // in the other coordinate, not the perpendicular distance: for (10, 2) and an offset
            // of (20, 5), u is 2 and across is |2 * 2 - 5| = 1, within the limit of 3.
            if (std::fabs(wx) > std::fabs(wy)) {
                u = dx / wx;
                across = std::fabs(wy * u - dy);
            } else {
                u = dy / wy;
                across = std::fabs(wx * u - dx);
            }
            const float f = PeakArrayFrac(u);
            on = f < tolerance && across < 3.0f;
            off = f > tolerance || across > 3.0f;
            break;
        }
        case Mode::None:
            break;
        }
        if (keepAtLattice ? on : off) {
            // kept never runs ahead of i, so a move overwrites only entries that have already been
            // tested.
            if (kept != i)
                MoveEntry(i, kept);
            ++kept;
        }
    }
    Resize(kept);
    return true;
}

void TPeakArray::SortByIntensity(int order)
{
    if (order != 0 && order != 1)
        return;
    // A Shell sort, which needs only compare and swap and so keeps the parallel vectors together.
    // Ten peaks are sorted with gaps 5, 2 and 1. Order 0 puts the smallest value first, 1 the
    // largest; peaks of equal value may change places.
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = gap; i < count; ++i)
            for (int j = i; j >= gap; j -= gap) {
                const bool outOfOrder = order == 0 ? value[j - gap] > value[j] : value[j - gap] < value[j];
                if (!outOfOrder)
                    break;
                SwapEntries(j, j - gap);
            }
}

void TPeakArray::PrintPeaks() const
{
    for (int i = 0; i < count; ++i)
        AppendToLog(QString::asprintf("Peak # %d Peak Value = %f, Position: %.2f, %.2f, lattice indices  %d, %d\n",
                                      i + 1, double(value[i]), double(x[i]), double(y[i]), h[i], k[i]));
}

TPeakFileGeometry TPeakArray::FileGeometry() const
{
    const TPeakDisplayHooks& hooks = PeakDisplayHooks();
    TObjectHost* host = nullptr;
    const std::uint32_t kind = PeakWindowKind(GetWindow());
    // A window of either kind is used first, and otherwise the drawing area. With no host, hook or
    // image, ForImage receives null and returns the default geometry.
    if (kind == 'igrf' || kind == 'iwnd')
        host = GetWindow();
    else if (GetDrawingArea())
        host = GetDrawingArea();
    TImage* image = host && hooks.hostImage ? hooks.hostImage(host) : nullptr;
    TDoubleRect selection;
    // The rectangle is used only if the hook reports that it filled it in.
    const bool hasSelection = image && hooks.hostSelectionRect && hooks.hostSelectionRect(host, &selection);
    return TPeakFileGeometry::ForImage(image, hasSelection ? &selection : nullptr);
}

QByteArray TPeakArray::PeakFileBytes(int type, const TPeakFileGeometry& g) const
{
    QByteArray out;
    if (type == 0) {
        out = "X\tY\tIntensity\n";
        for (int i = 0; i < count; ++i)
            AppendPrintf(out, "%f\t%f\t%f\n", double(x[i]), double(y[i]), double(value[i]));
    } else if (type == 1) {
        AppendPrintf(out, "peaks.at\n1\n%f %f 1.0 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n%d 1\n", g.width * g.scale,
                     g.height * g.scale, count);
        // Positions become fractions of the area with y turned upwards: in an area of 200 by 100
        // at (0, 0) the peak (50, 25) is written as 0.25 and 0.75.
        for (int i = 0; i < count; ++i)
            AppendPrintf(out, "1 Cu %f %f 0.0 0.5 1.0\n", (x[i] - g.left) / g.width, 1.0 - (y[i] - g.top) / g.height);
        out += PeakStructureFileTail();
    } else if (type == 2) {
        // Three floats of 4 bytes per peak, stored as all x, then all y, then all values. The cast
        // comes before the product so that it is not computed in int.
        out.resize(qsizetype(count) * 12);
        char* p = out.data();
        auto put = [&p](float f) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // The lowest byte goes first whatever the byte order of the machine.
            for (int b = 0; b < 4; ++b)
                *p++ = char((bits >> (8 * b)) & 0xFF);
        };
        // x is counted from half the width, and y from half the height with its sign turned: 200
        // by 100 takes (50, 25) to (-50, 25).
        for (int i = 0; i < count; ++i)
            put(float(x[i] - g.width / 2.0));
        for (int i = 0; i < count; ++i)
            put(float(g.height / 2.0 - y[i]));
        for (int i = 0; i < count; ++i)
            put(value[i]);
    }
    return out;
}

bool TPeakArray::WritePeaks(const QString& path, int type, QString& error, const TPeakFileGeometry* geometry) const
{
    static const char* const kExtensions[] = {"txt", "at", "smp"};
    // Must come before kExtensions is indexed with the type.
    if (type < 0 || type > 2) {
        error = QStringLiteral("Unknown peak file type %1").arg(type);
        return false;
    }
    const QString target = PeakFilePathWithExtension(path, QString::fromLatin1(kExtensions[type]));
    const QByteArray out = PeakFileBytes(type, geometry ? *geometry : FileGeometry());
    QSaveFile file(target);
    // QSaveFile replaces the target only in commit, so a failed open or write leaves an existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        error = QStringLiteral("Cannot write the peak file %1: %2").arg(target, file.errorString());
        return false;
    }
    return true;
}

void TPeakArray::Draw(QPainter* painter)
{
    // Without a hook nothing is painted; Contains and ContextMenu answer false in the same case.
    if (PeakDisplayHooks().drawPeakArray)
        PeakDisplayHooks().drawPeakArray(this, painter);
}

bool TPeakArray::Contains(QPoint point)
{
    return PeakDisplayHooks().peakArrayContains && PeakDisplayHooks().peakArrayContains(this, point);
}

void TPeakArray::SetWindow(TObjectHost* window)
{
    TObject::SetWindow(window);
    // The array takes up the whole host widget. A null window leaves the former rectangle in
    // place.
    if (window)
        fRect = WidgetRect(window->HostWidget());
}

bool TPeakArray::ContextMenu(QContextMenuEvent* event)
{
    return PeakDisplayHooks().peakArrayContextMenu && PeakDisplayHooks().peakArrayContextMenu(this, event);
}

TObject* TPeakArray::Clone()
{
    TPeakArray* copy = new TPeakArray(*this, nullptr);
    // The copy constructor brings minima over from the source, so it has to be cleared afterwards.
    copy->minima = 0;
    return copy;
}
