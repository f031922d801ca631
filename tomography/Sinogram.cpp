#include "tomography/Sinogram.h"
#include "core/numerics/MathConstants.h"
#include "core/numerics/NumericHelpers.h"
#include "image/ArrayMemory.h"
#include "image/TArray.h"
#include "image/TImage.h"

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Pixel of a real or complex image (real part).
float SinogramSample(const float* data, bool complex, int width, int x, int y)
{
    return data[(complex ? 2 : 1) * (std::size_t(y) * width + x)];
}

double FilterWindow(int filter, int j, int c, int h)
{
    const double scale = double(c) * (h / 2);
    if (filter == kSinogramCosineFilter)
        return std::cos(j * kPi / (2.0 * scale));
    if (j == 0)
        return 1.0;
    const double a = j * kPi / scale;
    return std::sin(a) / a;
}

} // namespace

TImage* FilterSinogram(const TImage& sinogram, int filter)
{
    const float* in = sinogram.GetData();
    if (!in || !sinogram.HasPixels())
        return nullptr;
    const int w = sinogram.Width(), h = sinogram.Height();
    int c = NearestPowerOfTwo(h);
    if (c < h)
        c *= 2;
    auto result = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    TArray column(c, 1, TArray::kComplex);
    if (!result->HasPixels() || !column.HasData())
        return nullptr;
    std::vector<double> weight(static_cast<std::size_t>(c), 0.0);
    for (int k = 0; k < c; ++k) {
        const int j = k < c / 2 ? k : k - c; // FFT storage: frequency of element k
        if (std::abs(j) <= h / 2)
            weight[std::size_t(k)] = std::fabs(double(j) / c) * FilterWindow(filter, j, c, h);
    }
    float* out = result->GetData();
    for (int x = 0; x < w; ++x) {
        float* z = column.Data();
        std::fill(z, z + 2 * std::size_t(c), 0.0f);
        double sum = 0.0;
        for (int y = 0; y < h; ++y) {
            z[2 * y] = SinogramSample(in, sinogram.IsComplex(), w, x, y);
            sum += z[2 * y];
        }
        column.FFT();
        z = column.Data();
        for (int k = 0; k < c; ++k) {
            z[2 * k] = float(z[2 * k] * weight[std::size_t(k)]);
            z[2 * k + 1] = float(z[2 * k + 1] * weight[std::size_t(k)]);
        }
        z[0] = float(sum / w);
        z[1] = 0.0f;
        column.IFFT(true, true);
        z = column.Data();
        for (int y = 0; y < h; ++y)
            out[std::size_t(y) * w + x] = z[2 * y];
    }
    result->SyncWithArray();
    return result.release();
}

TImage* BackProjectSinogram(const TImage& sinogram, int size, int blockSize, int maxBlocks, QString* message)
{
    const float* in = sinogram.GetData();
    if (!in || !sinogram.HasPixels()) {
        *message = QStringLiteral("The sinogram has no pixels");
        return nullptr;
    }
    if (size < 1 || blockSize < 1 || maxBlocks < 1) {
        *message = QStringLiteral("The reconstruction size and both block parameters must be at least 1");
        return nullptr;
    }
    const int n = sinogram.Width(), length = sinogram.Height();
    auto result = std::make_unique<TImage>(size, size, kPixelFloat32, nullptr, 90.0f);
    if (!result->HasPixels()) {
        *message = QStringLiteral("Not enough memory for a %1 x %1 reconstruction").arg(size);
        return nullptr;
    }
    std::vector<double> cs(static_cast<std::size_t>(n)), sn(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double theta = i * kPi / n + kPi / 2;
        cs[std::size_t(i)] = std::cos(theta);
        sn[std::size_t(i)] = std::sin(theta);
    }
    const bool complex = sinogram.IsComplex();
    const double centre = length / 2; // sample of the projection through the centre
    const double scale = kPi / n;     // d(theta) of the angle integral
    float* out = result->GetData();
    for (int row = 0; row < size; ++row) {
        const double y = row - size / 2 + 0.5;
        for (int col = 0; col < size; ++col) {
            const double x = col - size / 2 + 0.5;
            double sum = 0.0;
            for (int i = 0; i < n; ++i) {
                const double t = centre + x * cs[std::size_t(i)] + y * sn[std::size_t(i)];
                const double f = std::floor(t);
                const int k = int(f);
                if (k < -1 || k >= length)
                    continue;
                const double u = t - f;
                if (k >= 0)
                    sum += (1.0 - u) * SinogramSample(in, complex, n, i, k);
                if (k + 1 < length)
                    sum += u * SinogramSample(in, complex, n, i, k + 1);
            }
            out[std::size_t(row) * size + col] = float(sum * scale);
        }
    }
    result->SyncWithArray();
    return result.release();
}

TImage* ReadSinogramFile(const QString& path, QString* message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *message = QStringLiteral("can't open file %1").arg(path);
        return nullptr;
    }
    QTextStream stream(&file);
    auto next = [&stream](double& value) {
        QString word;
        stream >> word;
        bool ok = false;
        value = word.toDouble(&ok);
        return ok && std::isfinite(value);
    };
    double projections = 0, samples = 0, step = 0;
    if (!next(projections) || !next(samples) || !next(step) || projections != std::floor(projections)
        || samples != std::floor(samples) || projections < 1 || samples < 1 || projections * samples > double(kMaxArrayPixels)) {
        *message = QStringLiteral("The sinogram file %1 does not start with the number of projections, "
                                  "samples per projection and sampling step")
                       .arg(path);
        return nullptr;
    }
    // Columns are projections; the file lists one projection after another.
    const int n = int(projections), m = int(samples);
    // Each sample takes at least one digit and a separator: a header that
    // announces more than the file can hold is refused before allocating.
    if (projections * samples > double(file.size()) / 2) {
        *message = QStringLiteral("The sinogram file %1 holds fewer samples than its header announces (%2 x %3)")
                       .arg(path)
                       .arg(n)
                       .arg(m);
        return nullptr;
    }
    auto image = std::make_unique<TImage>(n, m, kPixelFloat32, nullptr, 90.0f);
    if (!image->HasPixels()) {
        *message = QStringLiteral("Not enough memory for the sinogram in %1").arg(path);
        return nullptr;
    }
    float* data = image->GetData();
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < m; ++k) {
            double v = 0;
            if (!next(v)) {
                *message = QStringLiteral("The sinogram file %1 holds fewer samples than its header announces (%2 x %3)")
                               .arg(path)
                               .arg(n)
                               .arg(m);
                return nullptr;
            }
            data[std::size_t(k) * n + i] = float(v);
        }
    image->SyncWithArray();
    return image.release();
}

TImage* BackProjectSinogramFile(const QString& path, int size, int blockSize, int maxBlocks, QString* message)
{
    std::unique_ptr<TImage> sinogram(ReadSinogramFile(path, message));
    if (!sinogram)
        return nullptr;
    return BackProjectSinogram(*sinogram, size, blockSize, maxBlocks, message);
}
