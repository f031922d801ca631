#pragma once
// Plain value records passed around everywhere, and the rounding and angle
// conventions that go with them.
#include <cstdint>

struct FPoint {
    double x = 0.0;
    double y = 0.0;
};

// A point in whole units: the coordinate forms that round to whole pixels
// take this type, so that they stay distinct from FPoint and QPointF.
struct FWholePoint {
    double x = 0.0;
    double y = 0.0;
};

struct FPoint3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    FPoint3D& operator+=(const FPoint3D& o) { x += o.x; y += o.y; z += o.z; return *this; }
    FPoint3D& operator-=(const FPoint3D& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    // Some component differs by more than 1e-5.
    bool operator!=(const FPoint3D& o) const
    {
        return Differs(x, o.x) || Differs(y, o.y) || Differs(z, o.z);
    }

private:
    static bool Differs(double a, double b) { return a - b > 1e-5 || b - a > 1e-5; }
};

struct TVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

// Toolkit order: left, top, right, bottom.
struct TIntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Vertical coordinate first; every conversion relies on this order.
struct TDoubleRect {
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
};

struct TRGBAColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;
};

struct TRGB16Color {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
};

// Four-character codes: first character in the most significant byte.
constexpr std::uint32_t FourCC(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16)
         | (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
