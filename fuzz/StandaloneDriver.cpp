// Runs a reader's fuzz entry point without libFuzzer: every seed file, then
// deterministic mutations of it (truncations at several points and flipped
// bytes, most of them in the header region), within a time budget. A fault
// in the reader shows as a crash of this program.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/StandaloneReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size);

namespace {

void Feed(const QByteArray& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// The file's name, not its folder, picks the mutations, so every checkout
// runs the same inputs.
std::uint64_t NameHash(const QString& path)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : QFileInfo(path).fileName().toUtf8()) {
        h ^= std::uint8_t(c);
        h *= 1099511628211ULL;
    }
    return h;
}

std::uint32_t Next(std::uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return std::uint32_t(state >> 33);
}

const TStandaloneReader* gReader = nullptr;

} // namespace

const TStandaloneReader* StandaloneReader()
{
    return gReader;
}

bool SelectStandaloneReader(const char* name)
{
    for (int i = 0; i < kStandaloneReaderCount; ++i)
        if (std::strcmp(kStandaloneReaders[i].name, name) == 0) {
            gReader = &kStandaloneReaders[i];
            return true;
        }
    return false;
}

// Arguments: the reader's name, suffixes (comma-separated), mutations per seed, time budget in
// milliseconds, then seed folders (searched recursively) or files.
int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s reader suffixes mutations budget-ms seed-folder...\n", argv[0]);
        return 2;
    }
    if (!SelectStandaloneReader(argv[1])) {
        std::fprintf(stderr, "no reader named %s\n", argv[1]);
        return 2;
    }
    --argc;
    ++argv;
    const QStringList suffixes = QString::fromLocal8Bit(argv[1]).split(QLatin1Char(','));
    const int mutations = std::atoi(argv[2]);
    const qint64 budget = std::atoll(argv[3]);
    QStringList seeds;
    for (int i = 4; i < argc; ++i) {
        const QString where = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(where).isFile()) {
            seeds << where;
            continue;
        }
        QDirIterator it(where, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (suffixes.contains(QFileInfo(f).suffix().toLower()))
                seeds << f;
        }
    }
    seeds.removeDuplicates();
    seeds.sort();
    if (seeds.isEmpty()) {
        std::fprintf(stderr, "no seed files\n");
        return 1;
    }
    // Large seeds are cut: the structure that matters sits at the front.
    constexpr qsizetype kMaxSeed = 512 * 1024;
    QElapsedTimer clock;
    clock.start();
    const qint64 perSeed = budget / seeds.size();
    long runs = 0;
    for (const QString& path : seeds) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray seed = f.read(kMaxSeed);
        const qint64 seedStart = clock.elapsed();
        Feed(seed);
        ++runs;
        const qsizetype n = seed.size();
        for (qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(64), qsizetype(1023),
                              qsizetype(1025), n / 4, n / 2, n - 1}) {
            if (cut >= 0 && cut < n) {
                Feed(seed.left(cut));
                ++runs;
            }
        }
        std::uint64_t state = NameHash(path) | 1;
        for (int m = 0; m < mutations && n > 0; ++m) {
            if (clock.elapsed() - seedStart > perSeed)
                break;
            QByteArray bytes = seed;
            const int flips = 1 + int(Next(state) % 8);
            for (int k = 0; k < flips; ++k) {
                // Three flips in four land in the first 4 KiB, where headers and tables live.
                const qsizetype span = (Next(state) % 4 != 0) ? std::min<qsizetype>(n, 4096) : n;
                const qsizetype at = qsizetype(Next(state) % std::uint32_t(span));
                switch (Next(state) % 3) {
                case 0: bytes[at] = char(bytes[at] ^ (1 << (Next(state) % 8))); break;
                case 1: bytes[at] = char(0xFF); break;
                default: bytes[at] = char(Next(state)); break;
                }
            }
            if (Next(state) % 4 == 0)
                bytes.truncate(qsizetype(Next(state) % std::uint32_t(n)));
            Feed(bytes);
            ++runs;
        }
    }
    std::printf("%ld inputs from %lld seeds in %lld ms\n", runs, qlonglong(seeds.size()), qlonglong(clock.elapsed()));
    return 0;
}
