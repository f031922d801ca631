// Opening a large real structure as File > Open Structure File opens it: silicon
// carbide (tests/data/real/cif/1011031.cif) made into a 52 x 52 x 52 supercell of
// 1 124 864 atoms and written as a P 1 CIF of about 55 MB, then opened as the menu
// opens it: the file read against the dictionaries, the structure record, the
// crystal, the specimen with its neighbour lists and the simulation. The target is
// at most 2.5 times an independent reader's reading plus its building of a
// structure on the same file, on two cores: bench/cif_open_against_reference.py
// times both in one run.
// The file is written once per process to the temporary folder; the dictionaries
// come from libcifpp-data.
#include "cif/CifDictionaries.h"
#include "core/platform/ProcessorCount.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "simulation/engine/TSimulationDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#ifndef QUOREL_SOURCE_DIR
#define QUOREL_SOURCE_DIR "."
#endif

namespace {

constexpr int kSupercellSide = 52;

// The unit-cell atoms of the real file, as the program reads them, repeated
// side^3 times and written as P 1 sites with seven-digit coordinates.
std::string SupercellCif(int side, QString& error)
{
    TStructureFileRecord record(false);
    record.keepReadError = true;
    if (!record.ReadCIF(QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/real/cif/1011031.cif"))) {
        error = record.readError;
        return {};
    }
    const TCrystal cell(&record);
    char row[200];
    std::snprintf(row, sizeof row, "data_SiC_supercell\n_cell_length_a %.4f\n_cell_length_b %.4f\n_cell_length_c %.4f\n",
                  side * cell.a, side * cell.b, side * cell.c);
    std::string text = row;
    text += "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
            "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
            "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
            "_atom_site_occupancy\n";
    text.reserve(std::size_t(cell.atomCount) * side * side * side * 52 + text.size());
    long long label = 0;
    for (int k = 0; k < side; ++k)
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                for (int n = 0; n < cell.atomCount; ++n) {
                    const TAtom& atom = cell.atoms[n];
                    const char* symbol = atom.element ? atom.element : "X";
                    const int len = std::snprintf(row, sizeof row, "%s%lld %s %.7f %.7f %.7f %.4f 1\n", symbol, ++label,
                                                  symbol, (i + atom.x) / side, (j + atom.y) / side, (k + atom.z) / side,
                                                  atom.atomicNumber == 6 ? 0.0060 : 0.0050);
                    text.append(row, std::size_t(len));
                }
    return text;
}

// The dictionaries where the program looks for them, in a data folder of this process's own.
bool InstallDictionariesForBench()
{
    const QString home = QDir::tempPath() + QStringLiteral("/quorel-cif-supercell-bench");
    QDir().mkpath(home + QStringLiteral("/source"));
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QStringLiteral("quorel_bench"));
    QFile::copy(QStringLiteral("/usr/share/libcifpp/mmcif_ddl.dic"), home + QStringLiteral("/source/ddl_core"));
    QFile::copy(QStringLiteral("/usr/share/libcifpp/mmcif_pdbx.dic"), home + QStringLiteral("/source/cif_mm.dic"));
    InstallCifDictionaries(home + QStringLiteral("/source"));
    return QFile::exists(CifDictionaryFolder() + QStringLiteral("/cif_mm.dic"));
}

void BM_OpenSupercellCifAsTheMenuDoes(benchmark::State& state)
{
    if (!InstallDictionariesForBench()) {
        state.SkipWithError("the dictionaries of libcifpp-data are not installed");
        return;
    }
    QString error;
    static const QString path = [&error] {
        const QString p = QDir::tempPath() + QStringLiteral("/quorel-cif-supercell-bench/SiC_supercell.cif");
        const std::string text = SupercellCif(kSupercellSide, error);
        QFile f(p);
        if (!text.empty() && f.open(QIODevice::WriteOnly))
            f.write(text.data(), qint64(text.size()));
        return p;
    }();
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    int atoms = 0;
    for (auto _ : state) {
        // A first opening: a new modification time keeps any reader's cache out.
        std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now());
        std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
        if (!doc) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        atoms = doc->Crystal() ? doc->Crystal()->atomCount : 0;
        benchmark::DoNotOptimize(doc.get());
    }
    state.counters["atoms"] = atoms;
    state.counters["MB"] = double(QFile(path).size()) / (1 << 20);
    state.counters["threads"] = UsableThreadCount();
}
BENCHMARK(BM_OpenSupercellCifAsTheMenuDoes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
