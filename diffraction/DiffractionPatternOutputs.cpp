// The outputs of a simulation's diffraction pattern: an image with a Gaussian peak per
// reflection, and the reflections as a tab-separated text file.
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "core/Rounding.h"
#include "diffraction/HKLTableData.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TImage.h"

// Gives pixels per reciprocal unit so that a reflection at the display limit lands 0.375 of the
// image size from the centre. With a size of 512 and a limit of 2 this is 192 / 2 = 96. lambdaL
// cancels apart from rounding, but a wavelength or camera length of zero still yields 0, which
// CreatePatternImage takes as "no image".
float TDiffractionPattern::PatternImageScale() const
{
    const float limit = GLimit();
    const float lambdaL = wavelength * options.cameraLength;
    if (!(limit > 0) || !(lambdaL > 0))
        return 0.0f;
    return float(options.imageSize * 0.75 * 0.5) / (limit * lambdaL) * lambdaL;
}

std::unique_ptr<TImage> TDiffractionPattern::CreatePatternImage(int size, const double* direction)
{
    // A positive size is stored in the options and stays there after the call. It must be set
    // before PatternImageScale, which reads it.
    if (size > 0)
        options.imageSize = size;
    const int N = options.imageSize;
    const float e = PatternImageScale();
    if (N < 2 || !(e > 0))
        return nullptr;
    const float lw = e * (structureFactorMode ? 0.02f : 0.25f) * options.divergenceAngle * 1000.0f;
    const float l = lw * lw;

    // The direction is brought back to pattern indices, then to Cartesian axes with b* along Y.
    // Turning the spots by theta puts this direction on J, the horizontal axis; without a
    // direction nothing turns.
    double theta = 0.0;
    if (direction) {
        TMatrix4 inverse;
        InvertMatrix4(indexMatrix, inverse);
        const double v[4] = {direction[0], direction[1], direction[2], 0};
        double u[4];
        MultiplyMatrix4Vector(u, inverse, v);
        const double X = sinGammaStar * aStar * u[0], Y = bStar * u[1] + cosGammaStar * aStar * u[0];
        theta = std::atan2(Y, X);
    }

    // Kernel in wrap-around order, peak at (0, 0); kept inside the image.
    TImage kernel(N, N, kPixelFloat32);
    TImage peaks(N, N, kPixelFloat32);
    float* k = kernel.GetData();
    float* p = peaks.GetData();
    if (!k || !p)
        return nullptr;
    std::fill(k, k + size_t(N) * size_t(N), 0.0f);
    std::fill(p, p + size_t(N) * size_t(N), 0.0f);
    const int w = RoundToInt(std::sqrt(double(l)));
    // The cap keeps offsets +reach and -reach on different pixels after wrapping. Inside the reach
    // only r² <= 3l is filled, where the Gaussian has dropped to exp(-3), about 0.05; for l = 4
    // that is r² <= 12.
    const int reach = std::min(w < 1 ? 3 : 3 * w, N / 2 - 1);
    if (l > 0)
        for (int i = -reach; i <= reach; ++i)
            for (int j = -reach; j <= reach; ++j)
                if (i * i + j * j <= 3.0 * l)
                    k[size_t((i + N) % N) * size_t(N) + size_t((j + N) % N)] = float(std::exp(-(i * i + j * j) / l));

    const float limit = GLimit();
    const double c = std::cos(theta), s = std::sin(theta);
    for (const TDiffractionSpot& spot : spots) {
        const double J = spot.y * s + spot.x * c, I = spot.y * c - spot.x * s;
        if (!(I * I + J * J < double(limit) * limit))
            continue;
        const int column = int(std::trunc(J * e)) + N / 2;
        const int row = N / 2 - int(std::trunc(I * e));
        if (column >= 0 && column < N && row >= 0 && row < N)
            p[size_t(row) * size_t(N) + size_t(column)] = std::sqrt(l * spot.value);
    }
    // The convolution spreads each single-pixel peak into the kernel's shape. The caller owns the
    // returned image.
    return std::unique_ptr<TImage>(peaks.Convolution(&kernel, 0));
}

// Writes every spot, without the display limit that the image and the table apply. Amplitudes are
// divided by the number of pixels: re = 3, im = 4 on a 10 x 10 array gives amplitude 0.05 and
// intensity 0.0025.
QByteArray TDiffractionPattern::ExportText(bool amplitudeMode) const
{
    QByteArray out = amplitudeMode ? "h\tk\tl\tAmplitude\tPhase[Pi]\n" : "h\tk\tl\tIntensity\tPhase[Pi]\n";
    const double n = double(width) * double(height);
    const double pi = std::acos(-1.0);
    for (const TDiffractionSpot& spot : spots) {
        const float amplitude = float(std::sqrt(double(spot.re) * spot.re + double(spot.im) * spot.im) / n);
        const float value = amplitudeMode ? amplitude : amplitude * amplitude;
        // The header promises units of pi; indices rounded, so -0.9999 is -1.
        const double phase = std::atan2(double(spot.im), double(spot.re)) / pi;
        out += QByteArray::number(RoundToInt(spot.hkl[0])) + '\t' + QByteArray::number(RoundToInt(spot.hkl[1])) +
               '\t' + QByteArray::number(RoundToInt(spot.hkl[2])) + '\t' +
               QString::asprintf("%9.6f\t%9.6f\n", value, phase).toLatin1();
    }
    return out;
}

bool TDiffractionPattern::ExportReflections(const QString& path, bool amplitudeMode, QString* message) const
{
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) {
        if (message)
            *message = QStringLiteral("You do not have the permission to modify existing file ") + path;
        return false;
    }
    QSaveFile file(path);
    const QByteArray text = ExportText(amplitudeMode);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !file.commit()) {
        if (message)
            *message = QStringLiteral("Unable to open ") + info.fileName();
        return false;
    }
    return true;
}

QString TDiffractionPattern::HKLTableTitle() const
{
    return (structureFactorMode ? QStringLiteral("HKL Structure Factor Data for ")
                                : QStringLiteral("HKL Diffraction Data for ")) +
           title;
}

void TDiffractionPattern::ShowHKLTable()
{
    if (sTableShower)
        sTableShower(HKLTableDataOf(*this), HKLTableTitle());
}
