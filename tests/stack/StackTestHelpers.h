#pragma once
// Small fixtures for stack tests: MRC files written byte by byte, and the
// physical-memory answer pinned for the file-backed path.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/platform/PhysicalMemory.h"
#include "stack/TMRCHeader.h"

namespace stacktest {

// Writes an MRC2014 file of float frames (mode 2) with values f(x, y, z).
template <class F>
QString WriteFloatMRC(const QString& path, int nx, int ny, int nz, F f, int nsymbt = 0)
{
    TMRCHeader h;
    h.SetSizes(nx, ny, nz);
    h.SetInt(3, 2);
    h.SetInt(23, nsymbt);
    h.SetCell(float(nx), float(ny), float(nz));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(h.FileBytes()), 1024);
    file.write(QByteArray(nsymbt, '\x7f'));
    std::vector<float> frame(std::size_t(nx) * ny);
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                frame[std::size_t(y) * nx + x] = f(x, y, z);
        file.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size() * 4));
    }
    return path;
}

// Pins the memory size for one scope: files above a quarter of it are
// processed frame by frame.
class MemoryOverride {
public:
    explicit MemoryOverride(std::uint64_t bytes) { SetPhysicalMemoryOverride(bytes); }
    ~MemoryOverride() { SetPhysicalMemoryOverride(0); }
};

} // namespace stacktest
