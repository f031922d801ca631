// Square brackets after an image, volume, stack or array name: a pixel or
// voxel, a rectangle or a box, read as a value or written in place. Every
// pixel address is checked against the object.
#include "core/numerics/ScriptError.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/ScriptScanner.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TIntBox.h"
#include <QRect>
#include <cmath>

namespace {
using K = TScriptNodeKind;

// Rounded half away from zero, held in the int range.
int ScriptIndexValue(float x)
{
    if (!std::isfinite(x))
        ScriptRuntimeError("An index is not a finite number");
    const double r = std::round(double(x));
    if (r < -2147483647.0)
        return -2147483647;
    if (r > 2147483647.0)
        return 2147483647;
    return int(r);
}

struct TScriptRect {
    int x0, y0, x1, y1;
};

// The colon form is ranges (x first), the comma form corners (row first);
// an empty range is widened to one.
TScriptRect RectFromIndices(const int* v, char firstSeparator)
{
    TScriptRect r = firstSeparator == ':' ? TScriptRect{v[0], v[2], v[1], v[3]} : TScriptRect{v[1], v[0], v[3], v[2]};
    if (r.x1 == r.x0)
        r.x1 = r.x0 + 1;
    if (r.y1 == r.y0)
        r.y1 = r.y0 + 1;
    return r;
}

TIntBox BoxFromIndices(const int* v, char firstSeparator)
{
    TIntBox b = firstSeparator == ':' ? TIntBox{v[0], v[2], v[4], v[1], v[3], v[5]}
                                      : TIntBox{v[1], v[0], v[2], v[4], v[3], v[5]};
    if (b.x1 == b.x0)
        b.x1 = b.x0 + 1;
    if (b.y1 == b.y0)
        b.y1 = b.y0 + 1;
    if (b.z1 == b.z0)
        b.z1 = b.z0 + 1;
    return b;
}

// After a window's tag, four values are corners given row first with both
// ends included; an end equal to its start is raised first, so equal ends
// give two rows or columns.
TScriptRect TagRectFromIndices(const int* v)
{
    TScriptRect r{v[1], v[0], v[3], v[2]};
    if (r.x1 == r.x0)
        r.x1 = r.x0 + 1;
    if (r.y1 == r.y0)
        r.y1 = r.y0 + 1;
    r.x1 += 1;
    r.y1 += 1;
    return r;
}

// Index lists after a window's tag: commas only for an image (a pixel or
// corners), the box alone for a volume (the first separator may be ":").
void CheckTagIndexList(const TScriptNode& n, bool volume)
{
    const size_t count = n.args.size();
    const bool formOk = volume ? count == 6 : (count == 2 || count == 4);
    if (!formOk)
        throw TScriptSyntaxError(kCommaExpected, n.offset);
    for (size_t i = volume ? 1 : 0; i < n.separators.size(); ++i)
        if (n.separators[i] != ',')
            throw TScriptSyntaxError(kCommaExpected, n.offset);
}

// After the second value an image's list takes only "," or "]"; the other
// lists require ",".
void CheckSecondSeparator(const TScriptNode& n, bool imageList)
{
    if (n.separators.size() >= 2 && n.separators[1] != ',')
        throw TScriptSyntaxError(imageList ? kParenthesesExpected : kCommaExpected, n.offset);
}

// A volume's list goes on with "," after the second and the fourth value:
// closed there, it is a missing comma, not a list that does nothing.
void CheckVolumeListLength(const TScriptNode& n, int type)
{
    const size_t count = n.args.size();
    if (IsVolumeType(type) && (count == 2 || count == 4))
        throw TScriptSyntaxError(kCommaExpected, n.offset);
}

// A pixel's or voxel's value: a complex number for complex data.
void ScriptStoredValue(const float* p, bool complexData, TScriptVariable& result)
{
    if (complexData)
        result.SetComplex({p[0], p[1]});
    else
        result.SetNumber(p[0]);
}

// The statistics part of the after-change step, run for an image copied
// into a rectangle: new contents get the default display and their own
// black and white levels.
void ResetImageStatistics(TImage* image)
{
    image->GetArray()->ResetCaches();
    image->SetContrastBrightness(1.0f, 0.5f);
    image->ClearFixedLevels();
}

// Applies a compound operator to one stored value (pair when complex).
void ApplyCompound(float* p, bool complexData, int op, const TScriptVariable* right)
{
    if (op == kOpIncrement || op == kOpDecrement) {
        p[0] += op == kOpIncrement ? 1.0f : -1.0f;
        return;
    }
    if (right->Type() == kScriptComplex) {
        if (!complexData)
            ScriptRuntimeError("A complex number cannot change a real pixel");
        const std::complex<float> a(p[0], p[1]);
        const std::complex<float> c = right->ComplexValue();
        std::complex<float> r = a;
        switch (op) {
        case kOpAddAssign: r = a + c; break;
        case kOpSubtractAssign: r = a - c; break;
        case kOpMultiplyAssign: r = {a.real() * c.real() - a.imag() * c.imag(), a.real() * c.imag() + a.imag() * c.real()}; break;
        default: {
            // Pixels divide as floats do: by zero gives infinities or NaN.
            const float d = c.real() * c.real() + c.imag() * c.imag();
            r = {(a.real() * c.real() + a.imag() * c.imag()) / d, (a.imag() * c.real() - a.real() * c.imag()) / d};
        }
        }
        p[0] = r.real();
        p[1] = r.imag();
        return;
    }
    const float v = GetNumberArgument(*right);
    switch (op) {
    case kOpAddAssign: p[0] += v; break;
    case kOpSubtractAssign: p[0] -= v; break;
    case kOpMultiplyAssign:
        p[0] *= v;
        if (complexData)
            p[1] *= v;
        break;
    default:
        p[0] /= v;
        if (complexData)
            p[1] /= v;
    }
}
} // namespace

void TScriptInterpreterState::IndexValues(const TScriptNode& n, int* values)
{
    for (size_t i = 0; i < n.args.size(); ++i) {
        TScriptVariable v;
        Evaluate(*n.args[i], v);
        fOffset = n.offset;
        values[i] = ScriptIndexValue(GetNumberArgument(v));
    }
}

void TScriptInterpreterState::ReadIndexed(const TScriptNode& n, TScriptVariable& v, TScriptVariable& result)
{
    const size_t count = n.args.size();
    const char first = n.separators.empty() ? ',' : n.separators[0];
    const int type = v.Type();
    if (type == kScriptArrayType) {
        TScriptVariable index;
        Evaluate(*n.args[0], index);
        fOffset = n.offset;
        if (count != 1) // an array takes one index, then "]"
            throw TScriptSyntaxError(kParenthesesExpected, n.offset);
        const float i = std::trunc(GetNumberArgument(index));
        TScriptArray* array = v.ScriptArray();
        if (!array || !(i >= 0 && i < float(array->Count())))
            ScriptRuntimeError("Outside of Array bounds");
        LoadVariableValue(array->Element(int(i)), -1, result);
        return;
    }
    CheckSecondSeparator(n, IsImageType(type));
    CheckVolumeListLength(n, type);
    int idx[6] = {0, 0, 0, 0, 0, 0};
    const bool tag = v.IsWindowTag();
    if (tag && (IsImageType(type) || IsVolumeType(type)))
        CheckTagIndexList(n, IsVolumeType(type));
    if (IsImageType(type)) {
        TImage* image = v.Image();
        if (!image)
            return;
        IndexValues(n, idx);
        if (count == 2) {
            if (idx[0] < 0 || idx[1] < 0 || idx[0] >= image->Width() || idx[1] >= image->Height())
                ScriptRuntimeError(QStringLiteral("Pixel [%1,%2] is not within image").arg(idx[0]).arg(idx[1]));
            // A tag's pixel is its real part.
            ScriptStoredValue(image->GetArray()->At(idx[0], idx[1]), image->GetArray()->IsComplex() && !tag, result);
        } else if (count == 4) {
            TScriptRect r = tag ? TagRectFromIndices(idx) : RectFromIndices(idx, first);
            r.x0 = std::max(r.x0, 0);
            r.y0 = std::max(r.y0, 0);
            r.x1 = std::min(r.x1, image->Width());
            r.y1 = std::min(r.y1, image->Height());
            // Clipped to nothing, the copy would be an image without pixels.
            if (r.x1 <= r.x0 || r.y1 <= r.y0)
                ScriptRuntimeError("Outside Image bounds");
            // The image's copy reads right() and bottom() as exclusive edges.
            const QRect region(QPoint(r.x0, r.y0), QPoint(r.x1, r.y1));
            result.AdoptImage(new TImage(*image, &region));
        }
        return; // three values on an image read nothing
    }
    if (IsVolumeType(type) || type == kScriptImageStack) {
        IndexValues(n, idx);
        if (type == kScriptImageStack) {
            TImageStack* stack = v.ImageStack();
            if (count != 6)
                throw TScriptSyntaxError(kCommaExpected, n.offset);
            if (!stack)
                return;
            TIntBox box = BoxFromIndices(idx, first);
            result.AdoptImageStack(new TImageStack(stack, &box));
            return;
        }
        TImage3D* volume = v.Image3D();
        if (!volume || !volume->GetData())
            return;
        if (count == 3) {
            if (idx[0] < 0 || idx[1] < 0 || idx[2] < 0 || idx[0] >= volume->Nx() || idx[1] >= volume->Ny()
                || idx[2] >= volume->Nz())
                ScriptRuntimeError("Outside Volume bounds");
            ScriptStoredValue(volume->GetData()->At(idx[0], idx[1], idx[2]), volume->GetData()->IsComplex(), result);
        } else if (count == 6) {
            TIntBox box = BoxFromIndices(idx, first);
            box.x0 = std::max(box.x0, 0);
            box.y0 = std::max(box.y0, 0);
            box.z0 = std::max(box.z0, 0);
            box.x1 = std::min(box.x1, volume->Nx());
            box.y1 = std::min(box.y1, volume->Ny());
            box.z1 = std::min(box.z1, volume->Nz());
            // Clipped to nothing, the copy would be a volume without voxels.
            if (box.x1 <= box.x0 || box.y1 <= box.y0 || box.z1 <= box.z0)
                ScriptRuntimeError("Outside Volume bounds");
            result.AdoptImage3D(new TImage3D(*volume, &box));
        }
        return;
    }
    // A name of another kind followed by "[".
    throw TScriptSyntaxError(kSemicolonExpected, n.offset);
}

void TScriptInterpreterState::AssignIndexed(const TScriptNode& n, TScriptVariable& v, TScriptVariable& result)
{
    const size_t count = n.args.size();
    const char first = n.separators.empty() ? ',' : n.separators[0];
    const int type = v.Type();
    CheckSecondSeparator(n, IsImageType(type));
    CheckVolumeListLength(n, type);
    int idx[6] = {0, 0, 0, 0, 0, 0};
    IndexValues(n, idx);
    if (type == kScriptImageStack) {
        // Written to, a stack takes only the box (and the voxel, refused alike);
        // read again as an expression it takes the box alone, a copy that a
        // compound operator cannot change.
        if (n.op == '=' && (count == 6 || count == 3))
            ScriptRuntimeError("Cannot assign a sub-volume of an imagestack");
        throw TScriptSyntaxError(count == 6 ? kSemicolonExpected : kCommaExpected, n.offset);
    }
    const bool image = IsImageType(type);
    if (n.op != '=') {
        // A compound operator changes one pixel or voxel in place.
        if (count != (image ? 2u : 3u))
            throw TScriptSyntaxError(kSemicolonExpected, n.offset);
        TScriptVariable right;
        if (n.b)
            Evaluate(*n.b, right);
        fOffset = n.offset;
        float* p = nullptr;
        bool complexData = false;
        if (image) {
            TImage* im = v.Image();
            if (!im)
                return;
            if (idx[0] < 0 || idx[1] < 0 || idx[0] >= im->Width() || idx[1] >= im->Height())
                ScriptRuntimeError("Outside Image bounds");
            p = im->GetArray()->At(idx[0], idx[1]);
            // After a window's tag the operator changes the real part only.
            complexData = im->GetArray()->IsComplex() && !v.IsWindowTag();
            ApplyCompound(p, complexData, n.op, &right);
            // Changed values leave the cached statistics stale; the display
            // settings stay.
            im->GetArray()->ResetCaches();
            RedrawShownImage(im);
        } else {
            TImage3D* vol = v.Image3D();
            if (!vol || !vol->GetData())
                return;
            if (idx[0] < 0 || idx[1] < 0 || idx[2] < 0 || idx[0] >= vol->Nx() || idx[1] >= vol->Ny() || idx[2] >= vol->Nz())
                ScriptRuntimeError("Outside Volume bounds");
            p = vol->GetData()->At(idx[0], idx[1], idx[2]);
            ApplyCompound(p, vol->GetData()->IsComplex(), n.op, &right);
        }
        ClearScriptVariable(result);
        return;
    }
    fTargetVariable = &v;
    if (image) {
        fTargetComplex = type == kScriptComplexImage;
        TImage* im = v.Image();
        fTargetWidth = im ? im->Width() : 0;
        fTargetHeight = im ? im->Height() : 0;
        fTargetDepth = 0;
        Evaluate(*n.b, result);
        fOffset = n.offset;
        if (!im || !v.Image())
            return;
        im = v.Image();
        TArray* a = im->GetArray();
        const int rt = result.Type();
        if (count == 2) {
            if (rt != kScriptInt && rt != kScriptNumber)
                return;
            if (idx[0] < 0 || idx[1] < 0 || idx[0] >= im->Width() || idx[1] >= im->Height())
                ScriptRuntimeError("Outside Image bounds");
            a->At(idx[0], idx[1])[0] = GetNumberArgument(result);
            a->ResetCaches();
            RedrawShownImage(im);
            return;
        }
        if (count != 4)
            return;
        const TScriptRect r = RectFromIndices(idx, first);
        if (IsImageType(rt) && result.Image()) {
            const TImage* src = result.Image();
            ResetImageStatistics(im);
            if (r.x0 < 0 || r.y0 < 0 || r.x1 > im->Width() || r.y1 > im->Height())
                ScriptRuntimeError("Outside Image bounds");
            if (r.x1 - r.x0 != src->Width() || r.y1 - r.y0 != src->Height())
                ScriptRuntimeError("Image sub-expressions are of different sizes");
            if (a->IsComplex() != src->GetArray()->IsComplex())
                ScriptRuntimeError("Images are of different types");
            const int floats = a->IsComplex() ? 2 : 1;
            for (int y = r.y0; y < r.y1; ++y)
                std::copy_n(src->GetArray()->At(0, y - r.y0), size_t(floats * (r.x1 - r.x0)), a->At(r.x0, y));
            a->ResetCaches();
        } else if (rt == kScriptInt || rt == kScriptNumber || rt == kScriptComplex) {
            if (r.x0 < 0 || r.y0 < 0 || r.x1 > im->Width() || r.y1 > im->Height())
                ScriptRuntimeError(rt == kScriptComplex ? "Outside picture bounds" : "Outside Image bounds");
            const std::complex<float> c = rt == kScriptComplex ? result.ComplexValue()
                                                                : std::complex<float>(GetNumberArgument(result), 0.0f);
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) {
                    float* p = a->At(x, y);
                    p[0] = c.real();
                    if (a->IsComplex())
                        p[1] = c.imag();
                }
            // A fill leaves the cached statistics stale; the display settings stay.
            a->ResetCaches();
        } else {
            return;
        }
        RedrawShownImage(im);
        return;
    }
    // Volumes.
    fTargetComplex = type == kScriptComplexImage3D;
    TImage3D* vol = v.Image3D();
    fTargetWidth = vol ? vol->Nx() : 0;
    fTargetHeight = vol ? vol->Ny() : 0;
    fTargetDepth = vol ? vol->Nz() : 0;
    Evaluate(*n.b, result);
    fOffset = n.offset;
    vol = v.Image3D();
    if (!vol || !vol->GetData())
        return;
    TArray3D* a = vol->GetData();
    const int rt = result.Type();
    auto inside = [&](int x, int y, int z) { return x >= 0 && y >= 0 && z >= 0 && x < vol->Nx() && y < vol->Ny() && z < vol->Nz(); };
    if (count == 3) {
        if (rt != kScriptInt && rt != kScriptNumber)
            return;
        if (!inside(idx[0], idx[1], idx[2]))
            ScriptRuntimeError("Outside Volume bounds");
        a->At(idx[0], idx[1], idx[2])[0] = GetNumberArgument(result);
    } else if (count == 6) {
        const TIntBox b = BoxFromIndices(idx, first);
        if (b.x0 < 0 || b.y0 < 0 || b.z0 < 0 || b.x1 > vol->Nx() || b.y1 > vol->Ny() || b.z1 > vol->Nz())
            ScriptRuntimeError("Outside Volume bounds");
        if (IsVolumeType(rt) && result.Image3D() && result.Image3D()->GetData()) {
            const TImage3D* src = result.Image3D();
            if (b.x1 - b.x0 != src->Nx() || b.y1 - b.y0 != src->Ny() || b.z1 - b.z0 != src->Nz())
                ScriptRuntimeError("Image sub-expressions are of different sizes");
            if (a->IsComplex() != src->GetData()->IsComplex())
                ScriptRuntimeError(QStringLiteral("Images are of different types: Left side = %1; Right side = %2")
                                       .arg(a->IsComplex() ? "Complex" : "Real", src->GetData()->IsComplex() ? "Complex" : "Real"));
            const int floats = a->IsComplex() ? 2 : 1;
            for (int z = b.z0; z < b.z1; ++z)
                for (int y = b.y0; y < b.y1; ++y)
                    std::copy_n(src->GetData()->At(0, y - b.y0, z - b.z0), size_t(floats * (b.x1 - b.x0)), a->At(b.x0, y, z));
        } else if (rt == kScriptInt || rt == kScriptNumber || rt == kScriptComplex) {
            const std::complex<float> c = rt == kScriptComplex ? result.ComplexValue()
                                                                : std::complex<float>(GetNumberArgument(result), 0.0f);
            for (int z = b.z0; z < b.z1; ++z)
                for (int y = b.y0; y < b.y1; ++y)
                    for (int x = b.x0; x < b.x1; ++x) {
                        float* p = a->At(x, y, z);
                        p[0] = c.real();
                        if (a->IsComplex())
                            p[1] = c.imag();
                    }
        } else {
            return;
        }
    } else {
        return;
    }
    if (vol->GetWindow()) {
        vol->ResetSectionImage();
        vol->Redraw();
    }
}
