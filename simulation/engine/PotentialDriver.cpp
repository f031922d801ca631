/*
 * Turns a specimen into a list of slice potentials by choosing a method and running the matching
 * kernel. CalculateSlicePotentials clears the result, resolves the automatic method, and then cuts
 * up a computed volume, runs a kernel slice by slice, or makes a single projection. Slices are
 * held by shared pointers, so a repeated slice costs a pointer instead of a second calculation. A
 * failed calculation resets the result to empty, and a separate WritePotentialSlices call hands a
 * finished one to a sink. The logging helpers wrap the run control so that progress, tables and
 * the closing "IDLE" reach its log in a fixed order.
 */
#include "simulation/engine/PotentialDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/Potential3D.h"
#include "simulation/engine/TSpecimen.h"
#include "stack/TArray3D.h"

// Makes the depth divisible by the slice count so that the slices get equal numbers of planes:
// depth 50 with 4 slices gives 48, and depth 3 with 4 slices gives 4. A slice count below 1 counts
// as 1.
int AdjustedVolumeDepth(int depth, int thicknessSlices)
{
    const int n = std::max(1, thicknessSlices);
    const int d = depth - depth % n;
    return d > 0 ? d : n;
}

int TrapezoidSliceCount(int n)
{
    // Nearest on the log scale: 3 -> 4, 5 -> 4, 6 -> 8.
    const int e = int(std::lround(std::log2(double(std::max(1, n)))));
    // The exponent is capped because log2 of the largest ints rounds to 31, and 1 << 31 does not
    // fit in an int. For n = 6, log2 is about 2.58, which rounds to 3 and gives 8.
    return 1 << std::min(e, 30);
}

namespace PotentialDriver {

// The control whose progress also goes to its log in tenths of the rows, each
// as line(percent).
TPotentialRunControl LoggedInTenths(const TPotentialRunControl& control, std::function<QString(int percent)> line)
{
    // The caller must have checked that control.log is set, since the wrapper calls it without a
    // test. The last tenth sits behind a shared pointer so that copies of the callback count
    // together; it is a plain int, so progress calls must not overlap.
    TPotentialRunControl logged = control;
    auto lastTenth = std::make_shared<int>(0);
    logged.progress = [control, line = std::move(line), lastTenth](int done, int total) {
        if (control.progress)
            control.progress(done, total);
        // Integer division gives the tenth reached: 3 of 8 rows is tenth 3, logged as 30 percent.
        // With few rows some tenths are jumped over, and 0 percent is not logged here because the
        // last tenth starts at 0.
        const int tenth = total > 0 ? 10 * done / total : 0;
        if (tenth <= *lastTenth)
            return;
        *lastTenth = tenth;
        control.log(line(10 * tenth));
    };
    return logged;
}

// `zeroed` false: for CalculateProjectedPotential, which writes every sample
// (or clears the slice when it fails); its workers then touch the fresh
// pages in parallel, not this thread alone.
std::shared_ptr<TArray> NewSlice(int width, int height, QString& error, bool zeroed = true)
{
    auto slice = zeroed ? std::make_shared<TArray>(width, height, TArray::kComplex)
                        : std::make_shared<TArray>(TArray::Uninitialised(width, height, true));
    // Storage is tested after construction, and a null return carries the message; callers must
    // check the pointer before using the slice.
    if (!slice->HasData()) {
        error = QStringLiteral("Not enough memory for a %1 x %2 potential slice").arg(width).arg(height);
        return nullptr;
    }
    return slice;
}

// The slice count has to be settled before the depth, and the depth before the memory check. A
// request for depth 50 and 3 slices gives 48 planes in slices of 16; with trapezoid the count
// becomes 4 and the slices 12 planes apart.
bool VolumeSlices(const TPotentialModel& model, const TPotentialRequest& request, bool trapezoid,
                  const TPotentialRunControl& control, TPotentialResult& result, QString& error)
{
    int n = std::max(1, request.thicknessSlices);
    if (trapezoid)
        n = TrapezoidSliceCount(n);
    const int D = AdjustedVolumeDepth(request.depth, n);
    if (D / n < 1) {
        error = QStringLiteral("The 3D potential has fewer planes (%1) than slices (%2)").arg(D).arg(n);
        return false;
    }
    if (!CheckVolumeFits(request.width, request.height, D, error))
        return false;
    std::unique_ptr<TArray3D> volume;
    // A const char* thrown while the volume is made is turned into the error text, so the caller
    // sees an ordinary false return.
    try {
        volume = std::make_unique<TArray3D>(request.width, request.height, D, TArray3D::kComplex);
    } catch (const char* text) {
        error = QString::fromLatin1(text);
        return false;
    }
    // A reporting (serial) run logs the volume's rows in tenths, then "IDLE".
    const TPotentialRunControl run =
        control.log ? LoggedInTenths(control, [](int percent) {
            return QStringLiteral("Potential: %1 Perc. completed").arg(percent);
        })
                    : control;
    if (!Calculate3DPotential(model, *volume, run, error))
        return false;
    if (control.log)
        control.log(QStringLiteral("IDLE"));
    // The volume is freed on return; the slices are arrays of their own and outlive it.
    return SlicePotentialsOfVolume(*volume, n, trapezoid, result, error);
}

} // namespace PotentialDriver

// Adds up the planes of a slice with weights and divides by the weight sum, which is D/n in both
// modes. Slices are appended as they are finished, so a failure part way leaves the earlier ones
// in result; CalculateSlicePotentials clears them.
bool SlicePotentialsOfVolume(const TArray3D& volume, int slices, bool trapezoid, TPotentialResult& result,
                             QString& error)
{
    const int n = std::max(1, slices);
    const int W = volume.Nx(), H = volume.Ny(), D = volume.Nz();
    // The division drops a remainder: 50 planes in 4 plain slices would leave planes 48 and 49
    // unread. VolumeSlices avoids this by adjusting the depth first.
    const int m = D / n;
    if (!volume.IsComplex()) {
        error = QStringLiteral("The 3D potential is not complex");
        return false;
    }
    if (m < 1) {
        error = QStringLiteral("The 3D potential has fewer planes (%1) than slices (%2)").arg(D).arg(n);
        return false;
    }
    const std::size_t plane = std::size_t(W) * H;
    for (int s = 0; s < n; ++s) {
        // The slice must start zeroed, because the planes are added into it.
        auto slice = PotentialDriver::NewSlice(W, H, error);
        if (!slice)
            return false;
        float* out = slice->Data();
        double weightSum = 0.0;
        const int last = trapezoid ? m : m - 1;
        for (int j = 0; j <= last; ++j) {
            // With 48 planes and 4 trapezoid slices, slice 3 runs from plane 36 to 48, and the
            // modulo takes 48 back to plane 0, since the cell repeats along z. Neighbouring slices
            // share their boundary plane at half weight each.
            const int p = (s * m + j) % D;
            const double weight = (trapezoid && (j == 0 || j == m)) ? 0.5 : 1.0;
            const float* in = volume.Section(p);
            for (std::size_t i = 0; i < 2 * plane; ++i)
                out[i] += static_cast<float>(weight * in[i]);
            weightSum += weight;
        }
        *slice *= static_cast<float>(1.0 / weightSum);
        result.slices.push_back(slice);
    }
    result.distinctSlices = n;
    result.thicknessSlices = n;
    return true;
}

namespace PotentialDriver {

// A serial sub-slice potential's table and first values for the report.
QString SubSliceReport(const TReflectionTable& table, const TArray& potential)
{
    QString text;
    for (const TReflectionRow& r : table.rows) {
        // The spacing is 1/|g|; the (0,0) reflection has g = 0 and is printed with 0 instead of a
        // division by zero.
        const double d = r.g != 0.0f ? 1.0 / r.g : 0.0;
        text += QString::asprintf("\n %3d %3d %3d   %3d %3d     %6.4f  %6.4f   %6.2f  %7.2f   %6.2f", r.H, r.K, r.L, r.h,
                                  r.k, double(r.g), d, double(r.re), double(r.im), double(r.elastic));
    }
    const float* v = potential.Data();
    text += QStringLiteral("\n\n Potential:\n");
    // Up to ten floats are five complex samples, real and imaginary in turn, and the second bound
    // keeps them within the first row of a narrow slice.
    for (int i = 0; i < 10 && i < 2 * potential.Width(); ++i)
        text += QString::asprintf(" %f", double(v[i]));
    return text;
}

// The index counts from 0 but is shown from 1: index 1 of 4 at 30 percent reads "Potential [2 of
// 4]: 30 Perc. completed".
QString PotentialLine(int index, int count, bool subSliced, int percent)
{
    return subSliced ? QStringLiteral("Potential [%1 of %2]: %3 Perc. completed").arg(index + 1).arg(count).arg(percent)
                     : QStringLiteral("Potential: %1 Perc. completed").arg(percent);
}

// What a reported slice logged after its start line: the tenths reached and
// its reflection table.
struct TSliceReport {
    // Holds percentages such as 30, not tenth numbers, so they can go to PotentialLine unchanged.
    std::vector<int> tenths;
    QString table;
};

// The report of a slice whose atoms repeat an earlier slice's: the earlier
// slice's lines under this slice's number, so the log reads as if computed.
void LogRepeatedSlice(const TPotentialRunControl& control, const TSliceReport& report, int index, int count,
                      bool subSliced)
{
    if (!control.log)
        return;
    control.log(QStringLiteral("Starting... Potential: 0 Perc. completed"));
    for (const int percent : report.tenths)
        control.log(PotentialLine(index, count, subSliced, percent));
    control.log(report.table);
    // The last slice may itself be a repeat, in which case ReportedPotential does not run for it
    // and the closing line has to come from here.
    if (index + 1 == count)
        control.log(QStringLiteral("IDLE"));
}

// One projected potential; with the control's log it reports its rows in
// tenths ("Potential [slice of slices]: n Perc. completed" when the specimen
// is sub-sliced), then its reflection table, and "IDLE" after the last slice.
bool ReportedPotential(const TPotentialModel& model, const double (&hklTransform)[4][4], TArray& slice,
                       const TPotentialRunControl& control, int index, int count, bool subSliced, QString& error,
                       TSliceReport* report = nullptr)
{
    // Without a log no reflection table is collected and report stays empty, which
    // LogRepeatedSlice matches by returning early.
    if (!control.log)
        return CalculateProjectedPotential(model, slice, control, error);
    control.log(QStringLiteral("Starting... Potential: 0 Perc. completed"));
    // The callback runs when a new tenth is logged, so recording the percentage here stores the
    // same lines a repeated slice must replay.
    const TPotentialRunControl reported = LoggedInTenths(control, [index, count, subSliced, report](int percent) {
        if (report)
            report->tenths.push_back(percent);
        return PotentialLine(index, count, subSliced, percent);
    });
    // The table names reflections by the source crystal's indices.
    TReflectionTable table;
    std::memcpy(table.hklTransform, hklTransform, sizeof table.hklTransform);
    if (!CalculateProjectedPotential(model, slice, reported, error, &table))
        return false;
    const QString text = FormatReflectionTable(table);
    if (report)
        report->table = text;
    control.log(text);
    if (index + 1 == count)
        control.log(QStringLiteral("IDLE"));
    return true;
}

} // namespace PotentialDriver

bool CalculateSlicePotentials(const TSpecimen& specimen, const TMicroscope* microscope,
                              const TPotentialRequest& request, const TPotentialRunControl& control,
                              TPotentialResult& result, QString& error)
{
    result = TPotentialResult{};
    if (request.width < 1 || request.height < 1) {
        error = QStringLiteral("The sampling %1 x %2 has no samples").arg(request.width).arg(request.height);
        return false;
    }
    const TPotentialModel cell = MakePotentialModel(specimen, microscope);
    const int S = std::max<int>(1, specimen.slicesPerCell);
    // A single slice counts as sub-sliced only if the cell volume is kept. The flag steers the
    // automatic choice and the wording of log lines; an explicit kSubSliced request still divides
    // the atoms when it is false.
    const bool subSliced = specimen.subSlicing != 0 && (S > 1 || specimen.keepCellVolume != 0);
    TSliceMethod method = request.method;
    // A complete cell takes precedence over sub-slicing when both are set.
    if (method == TSliceMethod::kAuto)
        method = specimen.completeCell ? TSliceMethod::kVolume
                 : subSliced           ? TSliceMethod::kSubSliced
                                       : TSliceMethod::kProjected;

    switch (method) {
    case TSliceMethod::kVolume:
    case TSliceMethod::kVolumeTrapezoid: {
        // The volume paths take their slice count from the request, not from the specimen's
        // slicesPerCell.
        const bool ok = PotentialDriver::VolumeSlices(cell, request, method == TSliceMethod::kVolumeTrapezoid,
                                                      control, result, error);
        if (!ok)
            result = TPotentialResult{};
        return ok;
    }
    case TSliceMethod::kPseudo3D: {
        // Every slice is computed from the full atom list with its own window, so none are shared
        // and the distinct count equals S.
        for (int s = 0; s < S; ++s) {
            auto slice = PotentialDriver::NewSlice(request.width, request.height, error);
            // A reporting run logs each sub-slice's rows in tenths, then "IDLE".
            if (control.log)
                control.log(QStringLiteral("Starting... Potential: 0 Perc. completed"));
            const TPotentialRunControl run =
                control.log ? PotentialDriver::LoggedInTenths(control, [s](int percent) {
                    return QStringLiteral("Potential(%1): %2 Perc. completed").arg(s + 1).arg(percent);
                })
                            : control;
            TReflectionTable table;
            std::memcpy(table.hklTransform, specimen.hklTransform, sizeof table.hklTransform);
            if (control.printout) {
                control.printout(QStringLiteral("\n\n     (hkl)       (h'k')    u[A-1]    d[A]     Real     Imag     Mag"));
                control.printout(QStringLiteral("\n"));
            }
            // The null test comes first, so a failed allocation returns before the slice is
            // dereferenced. The table is requested only for a printout.
            if (!slice ||
                !CalculateSubSlicePotential(cell, s, S, *slice, run, error, control.printout ? &table : nullptr)) {
                result = TPotentialResult{};
                return false;
            }
            if (control.printout)
                control.printout(PotentialDriver::SubSliceReport(table, *slice));
            if (control.log)
                control.log(QStringLiteral("IDLE"));
            result.slices.push_back(slice);
        }
        result.distinctSlices = S;
        result.thicknessSlices = S;
        return true;
    }
    case TSliceMethod::kSubSliced: {
        const auto lists = DistributeAtomsIntoSlices(cell.atoms, cell.c, S);
        // Holds the index of the slice whose array is used, or -1 while undecided; a computed
        // slice points to itself. Atom lists A, B, A, B give 0, 1, 0, 1, so four entries share two
        // arrays.
        std::vector<int> source(S, -1);
        std::vector<PotentialDriver::TSliceReport> reports(S);
        for (int s = 0; s < S; ++s) {
            // Comparing with computed slices alone is enough, because a repeat has the same atoms
            // as its source. The search ends at the first match.
            for (int t = 0; t < s && source[s] < 0; ++t)
                if (source[t] == t && SameSliceAtoms(lists[s], lists[t]))
                    source[s] = t;
            if (source[s] >= 0) {
                PotentialDriver::LogRepeatedSlice(control, reports[source[s]], s, S, subSliced);
                result.slices.push_back(result.slices[source[s]]);
                continue;
            }
            source[s] = s;
            // Working on a copy keeps the cell whole for the following slices. With a volume of
            // 400 and 4 slices the copy gets 100, or keeps 400 when keepCellVolume is set.
            TPotentialModel model = cell;
            model.atoms = lists[s];
            // Each slice's potential is averaged over its own thickness.
            if (!specimen.keepCellVolume)
                model.volume = cell.volume / S;
            auto slice = PotentialDriver::NewSlice(request.width, request.height, error, false);
            // Announced for computed slices only; repeats have already left the loop body through
            // continue.
            if (control.sliceStarting)
                control.sliceStarting(s, S);
            if (!slice || !PotentialDriver::ReportedPotential(model, specimen.hklTransform, *slice, control, s, S, subSliced, error, &reports[s])) {
                result = TPotentialResult{};
                return false;
            }
            result.slices.push_back(slice);
            ++result.distinctSlices;
        }
        result.thicknessSlices = S;
        return true;
    }
    case TSliceMethod::kProjected:
    // kAuto was replaced above; both labels lead to the single projection after the switch.
    case TSliceMethod::kAuto:
        break;
    }
    // The slice may start unzeroed because the projection writes it in full. Passing index 0 of 1
    // makes the log end with "IDLE" right after the table.
    auto slice = PotentialDriver::NewSlice(request.width, request.height, error, false);
    if (!slice || !PotentialDriver::ReportedPotential(cell, specimen.hklTransform, *slice, control, 0, 1, subSliced, error)) {
        result = TPotentialResult{};
        return false;
    }
    result.slices.push_back(slice);
    result.distinctSlices = 1;
    result.thicknessSlices = 1;
    return true;
}

bool WritePotentialSlices(const TPotentialResult& result, TPotentialSink& sink, QString& error)
{
    // Shared slices are handed over once per position, so A, B, A, B makes four calls. After a
    // refusal the slices already written stay with the sink.
    const int count = static_cast<int>(result.slices.size());
    for (int i = 0; i < count; ++i)
        if (!sink.WriteSlice(i, count, *result.slices[i], error))
            return false;
    return true;
}
