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
