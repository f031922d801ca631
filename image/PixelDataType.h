#pragma once
// Element types of raw pixel data, as files and readers name them.
enum PixelDataType : int {
    kPixelInt8 = 1,
    kPixelUInt8 = 2,
    kPixelInt16 = 3,
    kPixelUInt16 = 4,
    kPixelInt32 = 5,
    kPixelUInt32 = 6,
    kPixelFloat32 = 7,
    kPixelFloat64 = 8,
    kPixelComplex32 = 9,  // pairs of float32 (real, imaginary)
    kPixelComplex64 = 10, // pairs of float64
    kPixelRGBA32 = 11     // four bytes per pixel, read as grey 0.3 b1 + 0.59 b2 + 0.11 b3
};

// Bytes per element of a pixel type; 0 for an unknown code.
inline int PixelTypeBytes(int type)
{
    switch (type) {
    case kPixelInt8:
    case kPixelUInt8: return 1;
    case kPixelInt16:
    case kPixelUInt16: return 2;
    case kPixelInt32:
    case kPixelUInt32:
    case kPixelFloat32:
    case kPixelRGBA32: return 4;
    case kPixelFloat64:
    case kPixelComplex32: return 8;
    case kPixelComplex64: return 16;
    default: return 0;
    }
}
