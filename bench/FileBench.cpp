// Reading a 4096 x 4096 float32 image from MRC, TIFF and DM4 files against
// one read() of the same bytes (files in the page cache).
// The DM4 file comes from the test fixture writer.
#include "../tests/fileformats/FixtureWriters.cpp"
#include "fileformats/dm/DMFile.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/tiff/TIFFReader.h"
#include "fileformats/tiff/TIFFWriter.h"
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// At four bytes a pixel this is 67 108 864 bytes, or 64 MB, of pixels in each file.
constexpr int kSide = 4096;

struct Files {
    QString mrc, tiff, dm4;
    Files()
    {
        const QString dir = QDir::tempPath() + QStringLiteral("/quorel_filebench");
        QDir().mkpath(dir);
        mrc = dir + "/b.mrc"; tiff = dir + "/b.tif"; dm4 = dir + "/b.dm4";
        TImageFileData d;
        d.width = d.height = kSide;
        d.pixelDataType = kPixelFloat32;
        // Sets every byte to 1, not every pixel: each float has the bits 0x01010101, about
        // 2.4e-38, which is a small but normal number.
        d.pixels.assign(size_t(kSide) * kSide * 4, 1);
        QString error;
        WriteMRCFile(mrc, d, error);
        WriteTIFFFile(tiff, d, 5, error);
        fixtures::DMImage im;
        im.width = im.height = kSide;
        // This constructor copies the bytes, so a second 64 MB block exists while the DM4 file is
        // being made.
        im.data = QByteArray(d.pixels.data(), qsizetype(d.pixels.size()));
        fixtures::WriteBytes(dm4, fixtures::MakeDMFile(4, {im}));
    }
};

const Files& BenchFiles()
{
    // The files are written on the first call in the process. The benchmarks call this to get the
    // path argument, before any timed loop starts.
    static Files f;
    return f;
}

void PlainRead(benchmark::State& state, const QString& path)
{
    // The size of the whole file, headers included, whereas Reader() counts only the pixel bytes;
    // the two rates therefore differ slightly in what they count.
    const size_t size = size_t(QFile(path).size());
    for (auto _ : state) {
        // A fresh buffer each time, as every reader needs one.
        std::unique_ptr<char[]> buf(new char[size]);
        // The temporary from encodeName() lives to the end of the statement, so the pointer stays
        // valid during open().
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        size_t got = 0;
        // read() may return fewer bytes than asked for, so each call carries on at offset got
        // until the whole file is in.
        while (got < size) {
            const ssize_t r = ::read(fd, buf.get() + got, size - got);
            // Zero means end of file and a negative value an error; without this exit the loop
            // would never end on either.
            if (r <= 0) break;
            got += size_t(r);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buf.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

// The callable takes path, data and error and returns false on failure. Data and error are new in
// each pass, so allocating and freeing the pixels is part of the time, as it is in PlainRead().
template <typename F>
void Reader(benchmark::State& state, const QString& path, F read)
{
    for (auto _ : state) {
        TImageFileData d;
        QString error;
        if (!read(path, d, error)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(d.pixels.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kSide * kSide * 4);
}

// The generic lambda takes its arguments by reference, so the reader fills the objects that belong
// to Reader().
void BM_ReadMRC(benchmark::State& s) { Reader(s, BenchFiles().mrc, [](auto& p, auto& d, auto& e) { return ReadMRCFile(p, d, e); }); }
void BM_ReadTIFF(benchmark::State& s) { Reader(s, BenchFiles().tiff, [](auto& p, auto& d, auto& e) { return ReadTIFFFile(p, d, e); }); }
void BM_ReadDM4(benchmark::State& s) { Reader(s, BenchFiles().dm4, [](auto& p, auto& d, auto& e) { return ReadDM4File(p, d, e); }); }
void BM_PlainReadMRC(benchmark::State& s) { PlainRead(s, BenchFiles().mrc); }
void BM_PlainReadTIFF(benchmark::State& s) { PlainRead(s, BenchFiles().tiff); }
void BM_PlainReadDM4(benchmark::State& s) { PlainRead(s, BenchFiles().dm4); }

} // namespace

// Each plain read is registered just ahead of the reader of the same file, so the two times stand
// together in the report.
BENCHMARK(BM_PlainReadMRC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMRC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadTIFF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTIFF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadDM4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDM4)->Unit(benchmark::kMillisecond);
