// Implicit coordinate names (irow, icol, iradius ...): whole images or volumes
// of the assignment target's size holding each pixel's own coordinate, so a
// formula builds an image without a loop. They are kept as locals of the
// frame and rebuilt only when the target size changes.
#include "core/numerics/ScriptError.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <cmath>

namespace {
// The order is relied on. A value is the name's id minus fFirstCoordinateId, so the names need
// consecutive ids in this same order. Entries up to kPhi are images or volumes, and those from
// kHeight on are single numbers; range tests such as c <= kPhi depend on that split.
enum TCoordinate { kRow, kCol, kColumn, kPlane, kRadius, kTheta, kPhi, kHeight, kWidth, kDepth, kPoints, kPixels };

// Meant for values up to kPhi, since the default case answers "iphi" for whatever is left.
const char* CoordinateObjectName(int c, bool volume)
{
    switch (c) {
    case kRow: return "irow";
    case kCol:
    case kColumn: return "icol";
    case kPlane: return "iplane";
    case kRadius: return "iradius";
    case kTheta: return volume ? "itheta" : "theta";
    default: return "iphi";
    }
}

// Fills w x h x d values with a coordinate; on a plane (d = 1) theta is the
// angle in the plane.
void FillCoordinates(float* p, int w, int h, int d, int c, bool plane)
{
    // Integer halves make the centre a whole pixel: a width of 4 gives cx = 2 and dx from -2 to 1,
    // a width of 5 gives dx from -2 to 2. With d = 1, cz and dz are 0, so the radius is the
    // distance in the plane.
    const int cx = w / 2, cy = h / 2, cz = d / 2;
    for (int z = 0; z < d; ++z) {
        const float dz = float(z - cz);
        for (int y = 0; y < h; ++y) {
            const float dy = float(y - cy);
            // The offset is computed in 64 bits, because the number of elements before a row in a
            // large volume can exceed an int.
            float* row = p + (std::int64_t(z) * h + y) * w;
            for (int x = 0; x < w; ++x) {
                const float dx = float(x - cx);
                switch (c) {
                case kRow: row[x] = float(y); break;
                case kCol:
                case kColumn: row[x] = float(x); break;
                case kPlane: row[x] = float(z); break;
                case kRadius: row[x] = std::sqrt(dx * dx + dy * dy + dz * dz); break;
                // On a plane the result runs from -pi to pi around the centre. In a volume it is
                // the angle from the z axis, from 0 to pi: 0 straight towards higher z, pi / 2 in
                // the centre plane away from the axis.
                case kTheta: row[x] = plane ? std::atan2(dy, dx) : std::atan2(std::sqrt(dx * dx + dy * dy), dz); break;
                default: row[x] = std::atan2(dy, dx); break;
                }
            }
        }
    }
}
} // namespace

// The caller receives ownership and passes the image to AdoptImage.
TImage* TScriptInterpreterState::MakeCoordinateImage(int c)
{
    // Multiplied as double, so that two large sides cannot overflow an int before the comparison,
    // and checked before anything is allocated.
    if (double(fTargetWidth) * fTargetHeight > double(fMaxObjectElements))
        ScriptRuntimeError("The image is too large");
    auto* image = new TImage(fTargetWidth, fTargetHeight, kPixelFloat32);
    image->SetName(CoordinateObjectName(c, false));
    if (image->GetArray() && image->GetArray()->HasData())
        FillCoordinates(image->GetArray()->Data(), fTargetWidth, fTargetHeight, 1, c, true);
    return image;
}

TImage3D* TScriptInterpreterState::MakeCoordinateVolume(int c)
{
    if (double(fTargetWidth) * fTargetHeight * fTargetDepth > double(fMaxObjectElements))
        ScriptRuntimeError("The image is too large");
    auto* volume = new TImage3D(fTargetWidth, fTargetHeight, fTargetDepth, nullptr, kPixelFloat32, 90.0f, false);
    volume->SetName(CoordinateObjectName(c, true));
    if (volume->GetData() && volume->GetData()->Data())
        FillCoordinates(volume->GetData()->Data(), fTargetWidth, fTargetHeight, fTargetDepth, c, false);
    return volume;
}

// Builds the value on first use, keeps it as a local under the name's id and copies or refers it
// into result. False means the name is no coordinate and the caller must look elsewhere; true
// means it has been dealt with.
bool TScriptInterpreterState::EvaluateCoordinateName(const TScriptNode& n, TScriptVariable& result)
{
    if (!IsCoordinateName(n.nameId))
        return false;
    const int c = n.nameId - fFirstCoordinateId;
    const int w = fTargetWidth, h = fTargetHeight, d = fTargetDepth;
    const QByteArray name = QByteArray::fromStdString(fProgram.names.Name(n.nameId));
    if (c <= kPhi) {
        // A zero width or height means no target size is known. The plane number also needs a real
        // volume, so iplane is refused for a depth of 0 or 1.
        if (w == 0 || h == 0 || (c == kPlane && d <= 1))
            ScriptRuntimeError("unknown image dimensions");
        auto v = std::make_unique<TScriptVariable>(name.constData(), kScriptUntyped);
        if (d <= 1) {
            // The name counts as handled, but result is left as it came in and no local is made.
            if (c == kPhi)
                return true; // nothing on a plane
            v->AdoptImage(MakeCoordinateImage(c));
        } else {
            v->AdoptImage3D(MakeCoordinateVolume(c));
        }
        // The frame now owns the record, so the code goes on with the returned pointer and not
        // with v, which is empty.
        TScriptVariable* local = AddLocalVariable(std::move(v), n.nameId);
        result.SetName(name.constData());
        if (local->Image())
            result.SetImage(local->Image());
        else
            result.SetImage3D(local->Image3D());
        return true;
    }
    // The depth alone can be asked for without a known width and height; for a plane target
    // declared by constructor it is 0.
    if (c != kDepth && (w == 0 || h == 0))
        ScriptRuntimeError("unknown image dimensions");
    // The product is formed in double before it becomes a float: 512 x 512 gives 262144, and with
    // a depth of 10 it gives 2621440.
    const float value = c == kHeight ? float(h) : c == kWidth ? float(w) : c == kDepth ? float(d)
                                                                         : float(d > 1 ? double(d) * w * h : double(w) * h);
    auto v = std::make_unique<TScriptVariable>(name.constData(), kScriptNumber);
    v->SetNumber(value);
    AddLocalVariable(std::move(v), n.nameId);
    result.SetName(name.constData());
    result.SetNumber(value);
    return true;
}

// Brings a coordinate kept from an earlier use into line with the present target. When the size
// still fits, the object is left untouched; otherwise a new one is built and adopted by the same
// record, so pointers to the record stay good.
void TScriptInterpreterState::RefreshCoordinateVariable(TScriptVariable& v, int nameId)
{
    const int c = nameId - fFirstCoordinateId;
    const int w = fTargetWidth, h = fTargetHeight, d = fTargetDepth;
    const int type = v.Type();
    if (type == kScriptInt || type == kScriptNumber) {
        // A number held under an image coordinate's name, such as irow, is left as it is.
        if (c >= kHeight) {
            const float value = c == kHeight ? float(h) : c == kWidth ? float(w) : c == kDepth ? float(d) : float(double(w) * h);
            v.SetNumber(value);
            v.SetTemporary(false);
        }
        return;
    }
    // A coordinate kept from a plane target becomes a volume for a volume
    // target and back, so the shape always follows the target.
    if (IsImageType(type) && d > 1 && c <= kPhi && w != 0 && h != 0) {
        v.AdoptImage3D(MakeCoordinateVolume(c));
        v.SetTemporary(false);
        return;
    }
    // iplane and iphi have no plane form, so they are kept out here and stay volumes. With a depth
    // of 0 they then reach the volume branch below and end in "unknown image dimensions".
    if (IsVolumeType(type) && d <= 1 && c <= kTheta && c != kPlane && w != 0 && h != 0) {
        v.AdoptImage(MakeCoordinateImage(c));
        v.SetTemporary(false);
        return;
    }
    if (IsImageType(type)) {
        if (!(c == kRow || c == kCol || c == kColumn || c == kRadius || c == kTheta))
            return;
        if (!v.Image() || w == 0)
            ScriptRuntimeError("unknown image dimensions");
        // Saves refilling every pixel each time the name is used with a target of the same size.
        if (v.Image()->Width() == w && v.Image()->Height() == h)
            return;
        if (h == 0)
            ScriptRuntimeError("unknown image dimensions");
        v.AdoptImage(MakeCoordinateImage(c));
        v.SetTemporary(false);
        return;
    }
    if (IsVolumeType(type)) {
        if (c > kPhi)
            return;
        if (!v.Image3D() || d == 0)
            ScriptRuntimeError("unknown image dimensions");
        const TImage3D* old = v.Image3D();
        // All three sides must agree; a volume of 64 x 64 x 10 is rebuilt for a target of 64 x 64
        // x 12.
        if (old->Nx() == w && old->Ny() == h && old->Nz() == d)
            return;
        if (w == 0 || h == 0)
            ScriptRuntimeError("unknown image dimensions");
        v.AdoptImage3D(MakeCoordinateVolume(c));
        v.SetTemporary(false);
    }
}
