#include "tomography/Sinogram.h"
#include "core/numerics/MathConstants.h"
#include "image/ArrayMemory.h"
#include "image/TImage.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <new>
#include <string_view>

namespace {

constexpr int kMaxHeaderToken = 23;
constexpr int kMaxValueToken = 63;

struct TSinogramTokens {
    const char* at;
    const char* end;

    static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
    // The next token, empty at the end of the text.
    std::string_view Next()
    {
        while (at < end && Space(*at))
            ++at;
        const char* begin = at;
        while (at < end && !Space(*at))
            ++at;
        return {begin, std::size_t(at - begin)};
    }
};

// The number at the start of the text (as a C reader would take it), 0 when
// the text starts with none; infinity for one beyond the range of a double.
double LeadingNumber(std::string_view text)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (b < e && *b == '+')
        ++b;
    double value = 0.0;
    const auto r = std::from_chars(b, e, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small reads as 0; too large is no finite number.
        const std::string_view digits(b, std::size_t(e - b));
        const std::size_t exponent = digits.find_first_of("eE");
        const bool negativePower = exponent != std::string_view::npos && exponent + 1 < digits.size()
            && digits[exponent + 1] == '-';
        return negativePower ? 0.0 : HUGE_VAL;
    }
    return r.ec == std::errc() ? value : 0.0;
}

long long LeadingWhole(std::string_view text)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (b < e && *b == '+')
        ++b;
    long long value = 0;
    const auto r = std::from_chars(b, e, value);
    if (r.ec == std::errc::result_out_of_range)
        return b < e && *b == '-' ? LLONG_MIN : LLONG_MAX;
    return r.ec == std::errc() ? value : 0;
}

// A value token: split at its first lower-case "e" into mantissa and power
// of ten (the power in single precision); otherwise a plain number. Not a
// finite float ("nan", "inf", "1e400") when the text is none.
float SinogramValue(std::string_view token)
{
    const std::size_t e = token.find('e');
    if (e == std::string_view::npos)
        return float(LeadingNumber(token));
    const float mantissa = float(LeadingNumber(token.substr(0, e)));
    const long long power = LeadingWhole(token.substr(e + 1));
    const float scale = std::pow(10.0f, float(std::max(-100LL, std::min(100LL, power))));
    // 0 times a power too large for a float is still 0.
    return mantissa == 0.0f && std::isfinite(mantissa) ? 0.0f : mantissa * scale;
}

// A whole number of at least 1 written with digits only.
bool PositiveWhole(std::string_view token, long long* out)
{
    if (token.empty() || token.size() > kMaxHeaderToken)
        return false;
    const char* b = token.data();
    const char* e = b + token.size();
    if (*b == '+')
        ++b;
    const auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e && *out >= 1;
}

} // namespace

bool SinogramSizeAllowed(long long projections, long long bins)
{
    return projections >= 1 && bins >= 1 && double(projections) * double(bins) <= double(kMaxArrayPixels);
}

std::unique_ptr<TSinogram> NewSinogram(int projections, int bins, float binWidth)
{
    if (!SinogramSizeAllowed(projections, bins))
        return nullptr;
    auto sinogram = std::make_unique<TSinogram>();
    try {
        sinogram->values.assign(std::size_t(projections) * std::size_t(bins), 0.0f);
        sinogram->sinTable.resize(std::size_t(projections));
        sinogram->cosTable.resize(std::size_t(projections));
        sinogram->weights.assign(std::size_t(projections), float(kPi / projections));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    sinogram->numProjections = projections;
    sinogram->numBins = bins;
    sinogram->binWidth = binWidth;
    for (int k = 0; k < projections; ++k) {
        const double theta = k * kPi / projections + kPi / 2.0;
        sinogram->sinTable[std::size_t(k)] = float(std::sin(theta));
        sinogram->cosTable[std::size_t(k)] = float(std::cos(theta));
    }
    return sinogram;
}

std::unique_ptr<TSinogram> ParseSinogramText(const QByteArray& text, const QString& name, QString* message)
{
    TSinogramTokens tokens{text.constData(), text.constData() + text.size()};
    long long projections = 0, bins = 0;
    const std::string_view p = tokens.Next(), l = tokens.Next(), s = tokens.Next();
    if (!PositiveWhole(p, &projections) || !PositiveWhole(l, &bins)) {
        *message = QStringLiteral("The sinogram file %1 does not start with the number of projections and the number "
                                  "of bins, whole numbers of at least 1")
                       .arg(name);
        return nullptr;
    }
    const double width = s.size() <= kMaxHeaderToken ? LeadingNumber(s) : 0.0;
    // The width is kept as a float: one too small for it becomes 0.
    if (!(width > 0.0 && std::isfinite(width) && std::isfinite(float(width)) && float(width) > 0.0f)) {
        *message = QStringLiteral("The bin width in the sinogram file %1 is not a positive number").arg(name);
        return nullptr;
    }
    // Every value takes a character and a separator: a header that announces
    // more than the text can hold is refused before anything is allocated.
    const double needed = double(projections) * double(bins);
    if (!SinogramSizeAllowed(projections, bins) || needed > double(text.size()) / 2.0 + 1.0) {
        *message = QStringLiteral("The sinogram file %1 announces %2 projections of %3 bins, more than it holds")
                       .arg(name)
                       .arg(projections)
                       .arg(bins);
        return nullptr;
    }
    std::unique_ptr<TSinogram> sinogram = NewSinogram(int(projections), int(bins), float(width));
    if (!sinogram) {
        *message = QStringLiteral("Not enough memory for the sinogram in %1").arg(name);
        return nullptr;
    }
    for (int n = 0; n < sinogram->numBins; ++n)
        for (int k = 0; k < sinogram->numProjections; ++k) {
            const std::string_view token = tokens.Next();
            if (token.empty()) {
                *message = QStringLiteral("The sinogram file %1 holds fewer than the %2 x %3 values its header "
                                          "announces")
                               .arg(name)
                               .arg(projections)
                               .arg(bins);
                return nullptr;
            }
            if (token.size() > kMaxValueToken) {
                *message = QStringLiteral("The sinogram file %1 holds a value of more than %2 characters")
                               .arg(name)
                               .arg(kMaxValueToken);
                return nullptr;
            }
            const float value = SinogramValue(token);
            if (!std::isfinite(value)) {
                *message = QStringLiteral("The sinogram file %1 holds \"%2\" (bin %3 of projection %4), which is not "
                                          "a finite number")
                               .arg(name, QString::fromUtf8(token.data(), qsizetype(token.size())))
                               .arg(n)
                               .arg(k);
                return nullptr;
            }
            sinogram->Row(k)[n] = value;
        }
    return sinogram;
}

std::unique_ptr<TSinogram> ReadSinogramFile(const QString& path, QString* message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *message = QStringLiteral("can't open file %1").arg(path);
        return nullptr;
    }
    // Text files of a sinogram: refuse what could not be one before reading it whole.
    if (file.size() > 64LL * kMaxArrayPixels) {
        *message = QStringLiteral("The file %1 is too large for a sinogram").arg(path);
        return nullptr;
    }
    const QByteArray text = file.readAll();
    return ParseSinogramText(text, path, message);
}

std::unique_ptr<TSinogram> MakeSinogram(const TImage& image)
{
    const float* data = image.GetData();
    if (!data || !image.HasPixels())
        return nullptr;
    std::unique_ptr<TSinogram> sinogram = NewSinogram(image.Width(), image.Height(), 1.0f);
    if (!sinogram)
        return nullptr;
    const int stride = image.IsComplex() ? 2 : 1;
    const int w = image.Width();
    for (int k = 0; k < sinogram->numProjections; ++k) {
        float* row = sinogram->Row(k);
        for (int n = 0; n < sinogram->numBins; ++n)
            row[n] = data[stride * (std::size_t(n) * w + k)];
    }
    return sinogram;
}

TImage* ReadSinogramImage(const QString& path, QString* message)
{
    std::unique_ptr<TSinogram> sinogram = ReadSinogramFile(path, message);
    if (!sinogram)
        return nullptr;
    const int p = sinogram->numProjections, l = sinogram->numBins;
    // Column k is projection k, as MakeSinogram reads it back: the image
    // back-projects as the file does.
    auto image = std::make_unique<TImage>(p, l, kPixelFloat32, nullptr, 90.0f);
    if (!image->HasPixels()) {
        *message = QStringLiteral("Not enough memory for the sinogram in %1").arg(path);
        return nullptr;
    }
    float* out = image->GetData();
    for (int k = 0; k < p; ++k) {
        const float* row = sinogram->Row(k);
        for (int n = 0; n < l; ++n)
            out[std::size_t(n) * std::size_t(p) + std::size_t(k)] = row[n];
    }
    image->SyncWithArray();
    return image.release();
}
