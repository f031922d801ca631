// Choosing by a condition: the ?: operator and tert. With numbers one value is
// chosen; with an image (volume) condition every pixel (voxel) is chosen on its
// own, in one pass over the arrays. Branch images must have the condition's size.
#include "core/numerics/ScriptError.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include <cmath>

namespace {

struct TSelectionMessages {
    const char* missingTrue;
    const char* missingFalse;
};

// One branch, read per element: a number, a complex number, or the data of an
// image or volume of the result's element count.
struct TSelectionBranch {
    int kind = 0; // 0 leaves the element, 1 real value, 2 complex value, 3 array, 4 missing array
    std::complex<float> value;
    const char* missing = nullptr; // raised where a missing array is chosen
    const float* data = nullptr;
    bool complexData = false;
    int width = 0, height = 0;
};

// An image or volume branch without its object (missingObject: one that reads
// as no value) fails only where the condition chooses it.
TSelectionBranch ScriptBranchOf(const TScriptVariable& v, bool volume, std::int64_t count, const char* missing,
                                bool missingObject)
{
    TSelectionBranch b;
    b.missing = missing;
    const int t = v.Type();
    if (missingObject) {
        b.kind = 4;
    } else if (t == kScriptInt || t == kScriptNumber) {
        b.kind = 1;
        b.value = {GetNumberArgument(v), 0.0f};
    } else if (t == kScriptComplex) {
        b.kind = 2;
        b.value = v.ComplexValue();
    } else if (!volume && IsImageType(t)) {
        const TImage* image = v.Image();
        if (!image || !image->HasPixels()) {
            b.kind = 4;
            return b;
        }
        if (std::int64_t(image->Width()) * image->Height() != count)
            ScriptRuntimeError("The images of a conditional selection differ in size");
        b.kind = 3;
        b.data = image->GetArray()->Data();
        b.complexData = image->GetArray()->IsComplex();
        b.width = image->Width();
        b.height = image->Height();
    } else if (volume && IsVolumeType(t)) {
        const TImage3D* vol = v.Image3D();
        if (!vol || !vol->GetData()) {
            b.kind = 4;
            return b;
        }
        if (std::int64_t(vol->Nx()) * vol->Ny() * vol->Nz() != count)
            ScriptRuntimeError("The images of a conditional selection differ in size");
        b.kind = 3;
        b.data = vol->GetData()->Data();
        b.complexData = vol->GetData()->IsComplex();
    } else if (IsImageType(t) || IsVolumeType(t)) {
        // An image pixel has no voxel and a voxel no pixel: leaving every
        // element unchanged would hand back a selection that never happened.
        ScriptRuntimeError("The images of a conditional selection differ in kind");
    }
    return b;
}

// Writes element i of the output from element j of the branch.
inline void ScriptSelectElement(float* out, bool outComplex, std::int64_t i, const TSelectionBranch& b, std::int64_t j,
                                bool clearImaginary)
{
    switch (b.kind) {
    case 1:
        if (outComplex) {
            out[2 * i] = b.value.real();
            if (clearImaginary)
                out[2 * i + 1] = 0.0f;
        } else {
            out[i] = b.value.real();
        }
        return;
    case 2:
        if (outComplex) {
            out[2 * i] = b.value.real();
            out[2 * i + 1] = b.value.imag();
        } else {
            out[i] = b.value.real();
        }
        return;
    case 3:
        if (outComplex) {
            out[2 * i] = b.complexData ? b.data[2 * j] : b.data[j];
            out[2 * i + 1] = b.complexData ? b.data[2 * j + 1] : (clearImaginary ? 0.0f : out[2 * i + 1]);
        } else {
            out[i] = b.complexData ? b.data[2 * j] : b.data[j];
        }
        return;
    case 4:
        ScriptRuntimeError(b.missing);
    default:
        return;
    }
}

// Whether element i of the condition holds: its real part, truncated, is not 0.
inline bool ConditionHolds(const float* c, bool condComplex, std::int64_t i)
{
    return std::trunc(condComplex ? c[2 * i] : c[i]) != 0.0f;
}

// Real-space order: each element from the same element of the branch its
// condition element chooses.
void SelectInStoredOrder(const float* c, bool condComplex, float* o, bool outComplex, std::int64_t count,
                         const TSelectionBranch& bt, const TSelectionBranch& bf)
{
    for (std::int64_t i = 0; i < count; ++i)
        ScriptSelectElement(o, outComplex, i, ConditionHolds(c, condComplex, i) ? bt : bf, i, false);
}

// The branch that decides the result's kind: a when it is an image (volume),
// else b when it is one; null when neither is.
const TScriptVariable* ScriptArrayBranch(const TScriptVariable& t, const TScriptVariable& f, bool volume)
{
    const auto isArray = [volume](const TScriptVariable& v) { return volume ? IsVolumeType(v.Type()) : IsImageType(v.Type()); };
    return isArray(t) ? &t : isArray(f) ? &f : nullptr;
}

// Centred position k - n/2, wrapped into 0..n-1.
inline int CentredIndex(int k, int n)
{
    const int c = k - n / 2;
    return c < 0 ? c + n : c;
}

// The element-wise step over an image or volume condition K: the result
// becomes a copy of K, made complex when the deciding branch is complex or,
// without a branch image, a branch is a complex number, and put in the branch's reciprocal order when
// the branch is a complex transform; then each element is taken from the
// branch its condition element chooses. In reciprocal order the condition is
// read as displayed (centred) and the branches and result at the stored
// place of that displayed pixel, so a centred mask selects frequencies about
// zero; a real value then clears the imaginary part under tert's rules.
void SelectPerElement(const TScriptVariable& k, TScriptVariable& result, const TScriptVariable& t,
                      const TScriptVariable& f, const TSelectionMessages& messages, bool tertRules,
                      bool missingT = false, bool missingF = false)
{
    const bool volume = IsVolumeType(k.Type());
    ClearScriptVariable(result);
    if (volume)
        result.SetImage3D(k.Image3D());
    else
        result.SetImage(k.Image());
    if (tertRules)
        result.SetType(k.Type());
    const TScriptVariable* branch = ScriptArrayBranch(t, f, volume);
    // A complex number decides only without a branch image: beside a real
    // image it gives its real part.
    const bool complexNumber = !branch && (t.Type() == kScriptComplex || f.Type() == kScriptComplex);
    if (!volume) {
        const TImage* cond = k.Image();
        TImage* out = result.Image();
        if (!cond || !out || !cond->HasPixels())
            return;
        const std::int64_t count = std::int64_t(cond->Width()) * cond->Height();
        const TImage* branchImage = branch ? branch->Image() : nullptr;
        const bool complexBranch = branchImage && branchImage->IsComplex();
        // A missing branch image is told by the order the result is read in.
        const bool reciprocal = !out->IsRealSpace() || (complexBranch && !branchImage->IsRealSpace());
        const bool yields = reciprocal && !tertRules;
        const TSelectionBranch bt =
            ScriptBranchOf(t, false, count, yields ? "Condition True yields a nullptr image" : messages.missingTrue, missingT);
        const TSelectionBranch bf =
            ScriptBranchOf(f, false, count, yields ? "Condition False yields a nullptr image" : messages.missingFalse, missingF);
        if ((complexBranch || complexNumber) && !out->IsComplex()) {
            out->MakeComplex();
            result.SetType(kScriptComplexImage);
        }
        if (complexBranch && !branchImage->IsRealSpace()) {
            out->SetRealSpace(false);
            out->GetArray()->SetStorage(1);
            out->SetFourier(branchImage->IsFourier());
        }
        TArray* a = out->GetArray();
        const bool outComplex = a->IsComplex();
        const float* c = cond->GetArray()->Data();
        const bool condComplex = cond->GetArray()->IsComplex();
        float* o = a->Data();
        const int w = cond->Width(), h = cond->Height();
        if (out->IsRealSpace()) {
            SelectInStoredOrder(c, condComplex, o, outComplex, count, bt, bf);
        } else {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool holds = ConditionHolds(c, condComplex, std::int64_t(y) * w + x);
                    const std::int64_t wi = std::int64_t(CentredIndex(y, h)) * w + CentredIndex(x, w);
                    ScriptSelectElement(o, outComplex, wi, holds ? bt : bf, wi, tertRules);
                }
        }
        a->ResetCaches();
        return;
    }
    const TImage3D* cond = k.Image3D();
    TImage3D* out = result.Image3D();
    if (!cond || !out || !cond->GetData() || !out->GetData())
        return;
    const int nx = cond->Nx(), ny = cond->Ny(), nz = cond->Nz();
    const std::int64_t count = std::int64_t(nx) * ny * nz;
    const TImage3D* branchVolume = branch ? branch->Image3D() : nullptr;
    const bool complexBranch = branchVolume && branchVolume->GetData() && branchVolume->GetData()->IsComplex();
    const bool yields = (!out->IsRealSpace() || (complexBranch && !branchVolume->IsRealSpace())) && !tertRules;
    const TSelectionBranch bt =
        ScriptBranchOf(t, true, count, yields ? "Condition True yields a nullptr image" : messages.missingTrue, missingT);
    const TSelectionBranch bf =
        ScriptBranchOf(f, true, count, yields ? "Condition False yields a nullptr image" : messages.missingFalse, missingF);
    if ((complexBranch || complexNumber) && !out->GetData()->IsComplex()) {
        out->GetData()->MakeComplex();
        out->SetComplex(true);
        result.SetType(kScriptComplexImage3D);
    }
    if (complexBranch && !branchVolume->IsRealSpace())
        out->MarkReciprocalOrder();
    const float* c = cond->GetData()->Data();
    const bool condComplex = cond->GetData()->IsComplex();
    float* o = out->GetData()->Data();
    const bool outComplex = out->GetData()->IsComplex();
    if (out->IsRealSpace()) {
        SelectInStoredOrder(c, condComplex, o, outComplex, count, bt, bf);
    } else {
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x) {
                    const bool holds = ConditionHolds(c, condComplex, x + std::int64_t(nx) * (y + std::int64_t(ny) * z));
                    const std::int64_t wi = CentredIndex(x, nx)
                                          + std::int64_t(nx) * (CentredIndex(y, ny) + std::int64_t(ny) * CentredIndex(z, nz));
                    ScriptSelectElement(o, outComplex, wi, holds ? bt : bf, wi, tertRules);
                }
    }
    out->ResetSectionImage();
    // The section shows on the log scale when the branch's does.
    if (complexBranch && !branchVolume->IsRealSpace() && out->GetSectionImage())
        out->GetSectionImage()->SetFourier(branchVolume->GetSectionImage() && branchVolume->GetSectionImage()->IsFourier());
}

bool IsArrayValue(int type) { return IsImageType(type) || IsVolumeType(type); }

} // namespace

void TScriptInterpreterState::EvaluateConditional(const TScriptNode& n, TScriptVariable& result)
{
    CheckNativeStack();
    TScriptVariable k;
    Evaluate(*n.a, k);
    TScriptVariable t, f;
    Evaluate(*n.b, t);
    Evaluate(*n.c, f);
    // An image or volume variable holding nothing reads as no value; the
    // branch it stands in is still an image (volume) branch, missing its object.
    const auto declared = [this](const TScriptNode& node, const TScriptVariable& value) {
        if (value.Type() == kScriptUntyped && node.kind == TScriptNodeKind::Name)
            if (const TScriptVariable* v = FindVariable(node); v && (IsImageType(v->Type()) || IsVolumeType(v->Type())))
                return v->Type();
        return value.Type();
    };
    const int tt = declared(*n.b, t), ft = declared(*n.c, f);
    const auto holds = [](const TScriptVariable& v, int type) {
        return IsImageType(type) ? v.Image() && v.Image()->HasPixels() : v.Image3D() && v.Image3D()->GetData();
    };
    fOffset = n.offset;
    const int kt = k.Type();
    // Without an image condition the first image branch, else (without a
    // volume condition) the first volume branch, gives the result its shape
    // and must hold its object.
    if (!IsImageType(kt)) {
        const bool shapeMissing = IsImageType(tt) ? !holds(t, tt)
                                  : IsImageType(ft) ? !holds(f, ft)
                                  : IsVolumeType(kt) ? false
                                  : IsVolumeType(tt) ? !holds(t, tt)
                                  : IsVolumeType(ft) && !holds(f, ft);
        if (shapeMissing)
            ScriptRuntimeError("Trying to assign a nullptr image");
    }
    if (kt == kScriptInt || kt == kScriptNumber) {
        TScriptVariable& chosen = std::trunc(GetNumberArgument(k)) != 0.0f ? t : f;
        if (IsArrayValue(t.Type()) || IsArrayValue(f.Type())) {
            ClearScriptVariable(result);
            result.AssignFromTemporary(chosen);
        } else {
            // The chosen value takes the condition's type.
            ClearScriptVariable(result);
            result.AssignFromTemporary(k);
            result = chosen;
        }
        return;
    }
    if (!IsArrayValue(kt)) {
        ClearScriptVariable(result);
        result.AssignFromTemporary(k); // a complex number or a string is the result itself
        return;
    }
    // Under an image or volume condition a missing branch object fails only
    // where it is chosen.
    SelectPerElement(k, result, t, f,
                     {"Condition TRUE is trying to assign a nullptr image", "Condition FALSE is trying to assign a nullptr image"},
                     false, IsArrayValue(tt) && t.Type() == kScriptUntyped, IsArrayValue(ft) && f.Type() == kScriptUntyped);
}

void TScriptInterpreterState::EvaluateTert(const TScriptNode& n, TScriptVariable& result)
{
    CheckNativeStack();
    TScriptVariable k, a, b;
    Evaluate(*n.a, k);
    Evaluate(*n.b, a);
    Evaluate(*n.c, b);
    fOffset = n.offset;
    const int kt = k.Type();
    if (!IsArrayValue(kt)) {
        if (IsArrayValue(a.Type()) || IsArrayValue(b.Type()))
            ScriptRuntimeError("tert chooses per pixel only with an image or 3D image as its condition");
        TScriptVariable& chosen = std::trunc(GetNumberArgument(k)) != 0.0f ? a : b;
        ClearScriptVariable(result);
        result.AssignFromTemporary(chosen);
        return;
    }
    SelectPerElement(k, result, a, b,
                     {"Condition True yields a nullptr image",
                      IsVolumeType(kt) ? "Condition FALSE is trying to assign a nullptr image" : "Condition False yields a nullptr image"},
                     true);
}
