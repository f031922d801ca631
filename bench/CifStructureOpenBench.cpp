// Opening a large structure from a CIF as File > Open Structure File does: a 50 MB
// file of 1.1 million atom sites read against the dictionaries, the structure
// record filled and the crystal built. The target is at most twice an independent
// reader's reading plus its building of a structure on the same file:
// bench/cif_open_against_reference.py --case random times both in one run. The
// file is written here; the dictionaries come from libcifpp-data.
#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "core/platform/ProcessorCount.h"
#include "crystal/model/CifStructureImport.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Si and O sites at pseudo-random places of a 240 A cubic P 1 cell, U in 1000 steps.
// Seven digits and multipliers prime to 10 make the 1.1 million places distinct (with
// six, site i + 10^6 repeated site i and the crystal dropped the same-element repeats).
std::string LargeStructureCif()
{
    std::string text = "data_large\n_cell_length_a 240\n_cell_length_b 240\n_cell_length_c 240\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M 'P 1'\nloop_\n"
                       "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                       "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n";
    text.reserve(size_t(52) << 20);
    char row[160];
    for (int i = 0; i < 1100000; ++i) {
        const bool oxygen = i % 3 != 0;
        // In 64 bits: the products pass 2^31, and an overflow would be undefined.
        const long long k = i;
        const int n = std::snprintf(row, sizeof row, "%s%d %s 0.%07lld 0.%07lld 0.%07lld 0.%04d 1.0\n",
                                    oxygen ? "O" : "Si", i, oxygen ? "O" : "Si", (k * 7919) % 10000000,
                                    (k * 104729) % 10000000, (k * 1299709) % 10000000, 50 + (i % 1000));
        text.append(row, size_t(n));
    }
    return text;
}

QString DictionaryFolder()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/quorel-cif-open-bench");
    QDir().mkpath(dir);
    QFile::copy(QStringLiteral("/usr/share/libcifpp/mmcif_ddl.dic"), dir + QStringLiteral("/ddl_core"));
    QFile::copy(QStringLiteral("/usr/share/libcifpp/mmcif_pdbx.dic"), dir + QStringLiteral("/cif_mm.dic"));
    return dir;
}

void BM_OpenLargeStructureCif(benchmark::State& state)
{
    static const QString folder = DictionaryFolder();
    static const QString path = [] {
        const QString p = QDir::tempPath() + QStringLiteral("/quorel-cif-open-bench/large.cif");
        const std::string text = LargeStructureCif();
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.data(), qint64(text.size()));
        return p;
    }();
    QString error;
    {
        // The dictionaries are parsed once per process, before the timing.
        CifFile warm;
        if (!LoadCifDictionaries(folder, warm, error)) {
            state.SkipWithError("the dictionaries of libcifpp-data are not installed");
            return;
        }
    }
    double readSeconds = 0, fillSeconds = 0, buildSeconds = 0;
    int atoms = 0;
    for (auto _ : state) {
        // A first opening: a new modification time keeps the reader's cache out.
        std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now());
        const auto t0 = std::chrono::steady_clock::now();
        CifFile cif;
        if (!ReadCifStructureFile(path, cif, error, folder)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const auto t1 = std::chrono::steady_clock::now();
        TStructureFileRecord rec(false);
        if (!FillRecordFromCifBlock(cif, CifStructureBlocks(cif).front(), rec, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const auto t2 = std::chrono::steady_clock::now();
        TCrystal crystal(&rec);
        const auto t3 = std::chrono::steady_clock::now();
        atoms = crystal.atomCount;
        benchmark::DoNotOptimize(crystal.atomCount);
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        fillSeconds += std::chrono::duration<double>(t2 - t1).count();
        buildSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["read_s"] = readSeconds / n;
    state.counters["record_s"] = fillSeconds / n;
    state.counters["crystal_s"] = buildSeconds / n;
    state.counters["atoms"] = atoms;
    state.counters["threads"] = UsableThreadCount();
}
BENCHMARK(BM_OpenLargeStructureCif)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
