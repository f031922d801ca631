// One libFuzzer target per reader: the input bytes become a file with the
// reader's suffix, which the reader must refuse or read without a fault.
// QUOREL_FUZZ_READER is the statement run on `path` (with `out` and `error`
// at hand); QUOREL_FUZZ_SETUP, when defined, runs once before the first input.
// With QUOREL_FUZZ_STANDALONE the plain driver's reader, chosen at start,
// gives all three.
#include "fuzz/FuzzReaderCalls.h"
#include <H5public.h>
#include <QDir>
#include <QFile>
#include <unistd.h>

#ifdef QUOREL_FUZZ_STANDALONE
#include "fuzz/StandaloneReaders.h"
#define QUOREL_FUZZ_SUFFIX StandaloneReader()->suffix
#define QUOREL_FUZZ_SETUP                    \
    if (StandaloneReader()->setup)           \
        StandaloneReader()->setup()
#define QUOREL_FUZZ_READER StandaloneReader()->read(path, out, error)
#endif

#ifndef QUOREL_FUZZ_READER
#error "QUOREL_FUZZ_READER selects the reader"
#endif

namespace {

// The HDF5 targets: the fuzz process is the isolation (no child per input),
// and the library keeps freed blocks for reuse instead of returning its
// large per-file caches to the system on every close.
[[maybe_unused]] void SetUpHDFInProcess()
{
    SetHDFProbeInChild(false);
    H5set_free_list_limits(-1, -1, -1, -1, -1, -1);
}

// The file the inputs are written to, one per process; removed when the
// process ends normally (a crash leaves it for the crash report's reader).
struct TFuzzInputFile {
    QString path = QDir::tempPath()
        + QStringLiteral("/quorel_fuzz_%1.%2").arg(getpid()).arg(QString::fromLatin1(QUOREL_FUZZ_SUFFIX));
    TFuzzInputFile()
    {
#ifdef QUOREL_FUZZ_SETUP
        QUOREL_FUZZ_SETUP;
#endif
    }
    ~TFuzzInputFile() { QFile::remove(path); }
    bool Write(const std::uint8_t* data, size_t size) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const TFuzzInputFile input;
    if (!input.Write(data, size))
        return 0;
    const QString& path = input.path;
    TImageFileData out;
    QString error;
    QUOREL_FUZZ_READER;
    return 0;
}
