// The vector sine and exponential against the scalar functions: within a few
// units in the last place, for every length of the last partial group of
// four or eight, in place, and over the ranges the lens weights use (phases of
// hundreds of radians, envelopes that underflow).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/VectorMath.h"

TEST(VectorMath, SineAndExponentialFollowTheScalarFunctions)
{
    struct TCase {
        const char* what;
        void (*function)(const float*, int, float*);
        double (*reference)(double);
        float first, step;
    };
    const TCase cases[] = {
        {"sin small", VectorSin, [](double x) { return std::sin(x); }, -3.5f, 0.37f},
        {"sin large", VectorSin, [](double x) { return std::sin(x); }, -900.0f, 61.3f},
        {"exp", VectorExp, [](double x) { return std::exp(x); }, -120.0f, 9.1f},
    };
    for (const TCase& c : cases)
        for (int n : {0, 1, 3, 4, 5, 7, 8, 11, 13, 16, 17}) {
            SCOPED_TRACE(testing::Message() << c.what << ", n = " << n);
            std::vector<float> in(std::size_t(n) + 1, 7.0f), out(std::size_t(n) + 1, -7.0f);
            for (int i = 0; i < n; ++i)
                in[std::size_t(i)] = c.first + c.step * float(i);
            c.function(in.data(), n, out.data());
            std::vector<float> inPlace = in;
            c.function(inPlace.data(), n, inPlace.data());
            for (int i = 0; i < n; ++i) {
                const double expected = c.reference(double(in[std::size_t(i)]));
                // A few float ulps of the value, or of 1 for sines near 0.
                const double scale = std::max(std::abs(expected), c.function == VectorSin ? 1.0 : 0.0);
                EXPECT_LE(std::abs(double(out[std::size_t(i)]) - expected), 4 * scale * 0x1p-23 + 1e-44) << i;
                EXPECT_EQ(inPlace[std::size_t(i)], out[std::size_t(i)]) << i;
            }
            EXPECT_EQ(out[std::size_t(n)], -7.0f); // nothing written past n
        }
}
