/*
 * Applies mathematical functions and kind conversions to the pixels of an image and brings the
 * image's own state back in line afterwards. The arithmetic is done by TArray; the methods here
 * check that pixels exist, call it, and finish through FinishValueChange, which refreshes derived
 * data and, for an image on show, the display. The scalar operators are the exception: they reset
 * the array's caches but leave display and contrast alone. Flags that describe the new kind of
 * data are set before the finishing step, since that step may already redraw.
 */
#include "image/TImage.h"


// ------------------------------------------------------------------ bookkeeping

void TImage::FinishValueChange()
{
    // Common end of each value change. Contrast and brightness return to their defaults and fixed
    // levels are dropped, because they were chosen for the old values. The display is rebuilt only
    // for an image that has been shown and has a window.
    SyncWithArray();
    RecountImageMemory();
    ResetStatisticsCaches();
    fContrast = 1.0f;
    fBrightness = 0.5f;
    fFixedLevels = false;
    if (fShown && fWindow)
        RebuildDisplay(true);
}

// Runs f on the array in place. Without pixels it returns before FinishValueChange, so contrast
// and the other settings survive.
template <class F> void TImage::ApplyElementFunction(F f)
{
    if (!HasPixels())
        return;
    f(*fArray);
    FinishValueChange();
}

// fn selects one of the TArray conversions sharing the signature void(bool), and flag is handed on
// unchanged with a meaning that depends on fn.
void TImage::ConvertToRealWith(void (TArray::*fn)(bool), bool flag)
{
    if (!HasPixels())
        return;
    (fArray->*fn)(flag);
    // Both are set ahead of FinishValueChange so that a rebuild there sees the new kind.
    fComplexDisplayMode = kShowModulus;
    fRealSource = true;
    FinishValueChange();
}

// ------------------------------------------------------------------ element-wise functions

void TImage::acos() { ApplyElementFunction([](TArray& a) { a.Acos(); }); }
// These methods share their names with the C math functions and hide them inside TImage, so code
// in a member function must write std:: to reach the library versions.
void TImage::acosh() { ApplyElementFunction([](TArray& a) { a.Acosh(); }); }
void TImage::asin() { ApplyElementFunction([](TArray& a) { a.Asin(); }); }
void TImage::asinh() { ApplyElementFunction([](TArray& a) { a.Asinh(); }); }
void TImage::atan() { ApplyElementFunction([](TArray& a) { a.Atan(); }); }
void TImage::atanh() { ApplyElementFunction([](TArray& a) { a.Atanh(); }); }
void TImage::cos() { ApplyElementFunction([](TArray& a) { a.Cos(); }); }
void TImage::cosh() { ApplyElementFunction([](TArray& a) { a.Cosh(); }); }
void TImage::exp() { ApplyElementFunction([](TArray& a) { a.Exp(); }); }
void TImage::log10() { ApplyElementFunction([](TArray& a) { a.Log10(); }); }
void TImage::log2() { ApplyElementFunction([](TArray& a) { a.Log2(); }); }
void TImage::log() { ApplyElementFunction([](TArray& a) { a.Log(); }); }
void TImage::pow10() { ApplyElementFunction([](TArray& a) { a.Pow10(); }); }
void TImage::pow2() { ApplyElementFunction([](TArray& a) { a.Pow2(); }); }
void TImage::sin() { ApplyElementFunction([](TArray& a) { a.Sin(); }); }
void TImage::sinh() { ApplyElementFunction([](TArray& a) { a.Sinh(); }); }
void TImage::sqr() { ApplyElementFunction([](TArray& a) { a.Sqr(); }); }
void TImage::sqrt() { ApplyElementFunction([](TArray& a) { a.Sqrt(); }); }
void TImage::tan() { ApplyElementFunction([](TArray& a) { a.Tan(); }); }
void TImage::tanh() { ApplyElementFunction([](TArray& a) { a.Tanh(); }); }
void TImage::polar() { ApplyElementFunction([](TArray& a) { a.Polar(); }); }
void TImage::rect() { ApplyElementFunction([](TArray& a) { a.Rect(); }); }
// The parameters are captured by value, and the lambda runs before the method returns.
void TImage::ceiling(float c) { ApplyElementFunction([c](TArray& a) { a.Ceiling(c); }); }
void TImage::floor(float f) { ApplyElementFunction([f](TArray& a) { a.Floor(f); }); }
void TImage::clip(float low, float high) { ApplyElementFunction([=](TArray& a) { a.Clip(low, high); }); }
void TImage::pow(float p) { ApplyElementFunction([p](TArray& a) { a.Pow(p); }); }

void TImage::FloorAndRebuild(float f)
{
    // This is the member floor, not the library function. The rebuild that follows is
    // unconditional, so it also takes place for an image without a window, which FinishValueChange
    // would skip.
    floor(f);
    RebuildDisplay(true);
}

// ------------------------------------------------------------------ kind conversions

void TImage::Real(bool toRealSpace) { ConvertToRealWith(&TArray::Real, toRealSpace); }
void TImage::Imaginary(bool toRealSpace) { ConvertToRealWith(&TArray::Imaginary, toRealSpace); }

void TImage::Phase(bool fullCircle)
{
    if (!HasPixels())
        return;
    // Cleared before the conversion because that may redraw. The check above repeats the one in
    // ConvertToRealWith so that an image without pixels keeps its flag.
    fFourier = false;
    ConvertToRealWith(&TArray::Phase, fullCircle);
}

void TImage::Modulus() { ConvertToRealWith(&TArray::Modulus, false); }

void TImage::atan2()
{
    if (!HasPixels())
        return;
    // Atan2 takes no flag and so cannot go through ConvertToRealWith; unlike there,
    // fComplexDisplayMode is left as it was.
    fArray->Atan2();
    fRealSource = true;
    FinishValueChange();
}

void TImage::MakeComplex()
{
    if (!HasPixels())
        return;
    fArray->ToComplex();
    FinishValueChange();
}

TImage& TImage::operator-=(float x)
{
    if (HasPixels() && x != 0.0f) {
        float* d = fArray->Data();
        // Complex elements are stored as pairs of floats, and step 2 touches just the first of
        // each: (3, 4), (5, 6) minus 1 gives (2, 4), (4, 6). Count() is in elements, not floats.
        const std::size_t n = std::size_t(fArray->Count()), step = fComplex ? 2 : 1;
        for (std::size_t i = 0; i < n; ++i)
            d[i * step] -= x;
        fArray->ResetCaches();
    }
    return *this;
}

TImage& TImage::operator+=(float x)
{
    if (HasPixels()) {
        if (x != 0.0f) {
            float* d = fArray->Data();
            const std::size_t n = std::size_t(fArray->Count()), step = fComplex ? 2 : 1;
            for (std::size_t i = 0; i < n; ++i)
                d[i * step] += x;
        }
        // The statistics are cleared even when nothing was added.
        fArray->ResetCaches();
    }
    return *this;
}

TImage& TImage::operator/=(float x)
{
    // A zero divisor leaves the pixels and caches as they are.
    if (HasPixels() && x != 0.0f) {
        *fArray /= x;
        fArray->ResetCaches();
    }
    return *this;
}

void ConvertImageToModulusSquare(TImage* image)
{
    if (!image || !image->HasPixels())
        return;
    // Follows the same sequence as ConvertToRealWith: convert, set the flags, then finish. A null
    // image or one without pixels is ignored.
    image->GetArray()->ModulusSquared(false);
    image->fComplexDisplayMode = kShowModulus;
    image->fRealSource = true;
    // Counter (once, old bytes to new), caches, display ramp and display.
    image->FinishValueChange();
}
