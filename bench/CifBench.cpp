// CIF reading: a 50 MB data file (one atom_site loop of about 1.2 million rows)
// parsed and stored within 1 s; a typical crystal CIF read against the two
// dictionaries within 50 ms, the dictionaries parsed once per process (their first
// load is reported as a counter). The dictionaries come from libcifpp-data.
#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Appends whole rows until the text reaches 50 MiB, so the file ends on a complete row and
// overshoots by less than one row.
std::string FiftyMegabyteCif()
{
    std::string text = "data_big\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\nloop_\n"
                       "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                       "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n";
    // The 2 MiB above the loop's limit leave room for the last row, so the string never has to
    // reallocate and copy itself while growing.
    text.reserve(size_t(52) << 20);
    char row[160];
    for (int i = 0; text.size() < (size_t(50) << 20); ++i) {
        const int n = std::snprintf(row, sizeof row, "Si%d Si 0.%06d 0.%06d 0.%06d 0.0123(4) 1.0\n", i % 1000,
                                    (i * 7919) % 1000000, (i * 104729) % 1000000, (i * 1299709) % 1000000);
        // snprintf returns the length without the terminating null, so exactly the row's
        // characters are appended.
        text.append(row, size_t(n));
    }
    return text;
}

// The text is built once, outside the timing. Each iteration reads it into a fresh CifFile, whose
// destruction is timed as well, and no dictionaries are loaded first.
void BM_CifParseAndStore50MB(benchmark::State& state)
{
    const std::string text = FiftyMegabyteCif();
    for (auto _ : state) {
        CifFile f;
        f.ReadText(text, "big.cif", nullptr, 0);
        benchmark::DoNotOptimize(f.BlockCount());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_CifParseAndStore50MB)->Unit(benchmark::kMillisecond);

const char* kTypical = "data_SiC\n_cell_length_a 4.358(1)\n_cell_length_b 4.358(1)\n_cell_length_c 4.358(1)\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M 'F -4 3 m'\n_symmetry_Int_Tables_number 216\n"
                       "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,-y,z'\n'x,-y,-z'\n'-x,y,-z'\n"
                       "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                       "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nSi1 Si 0 0 0 0.005\nC1 C 0.25 0.25 0.25 0.006\n";


void BM_CifTypicalCrystalAgainstDictionaries(benchmark::State& state)
{
    // The package's files under the names the program uses.
    static const QString folder = [] {
        const QString dir = QStringLiteral("/tmp/quorel-cif-bench");
        QDir().mkpath(dir);
        // QFile::copy does not overwrite, so copies from an earlier run stay in use. Its result is
        // not checked here; a failed dictionary load shows up below as a negative firstLoad.
        QFile::copy(QStringLiteral("/usr/share/libcifpp/mmcif_ddl.dic"), dir + QStringLiteral("/ddl_core"));
        QFile::copy(QStringLiteral("/usr/share/libcifpp/mmcif_pdbx.dic"), dir + QStringLiteral("/cif_mm.dic"));
        return dir;
    }();
    QString error;
    // The first load of the process, measured once.
    static const double firstLoad = [&error] {
        const auto start = std::chrono::steady_clock::now();
        CifFile first;
        if (!LoadCifDictionaries(folder, first, error))
            return -1.0;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }();
    if (firstLoad < 0) {
        state.SkipWithError("the dictionaries of libcifpp-data are not installed");
        return;
    }
    for (auto _ : state) {
        CifFile f;
        LoadCifDictionaries(folder, f, error);
        // The block name comes from the second block, so the load just before must have left at
        // least two in f.
        f.ReadText(kTypical, "SiC.cif", std::as_const(f.blocks)[1].name.c_str(), 0);
        benchmark::DoNotOptimize(f.BlockCount());
    }
    state.counters["first_dictionary_load_ms"] = firstLoad;
}
BENCHMARK(BM_CifTypicalCrystalAgainstDictionaries)->Unit(benchmark::kMillisecond);

} // namespace
