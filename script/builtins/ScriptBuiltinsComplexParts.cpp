// Parts of complex values: real, imaginary, modulus, phase, intensity, the
// conjugate. Numbers follow the complex number they are: modulus(-3) = 3 and
// phase(-3) = pi. Images and volumes are converted on copies.
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

namespace ScriptBuiltinsComplexPartsRows {

// Takes complex values apart or conjugates them for script calls. The handlers listed in kRows all
// pass through Part or Conjugate, which check the argument, then either work out a number directly
// or let ConvertedCopy copy an image or volume and convert the copy in place. The finished copy
// becomes the script's result, so the argument is only read. The enumerators of TPart also index
// kNames, so the two must keep the same order.
enum TPart { kReal, kImaginary, kIntensity, kModulus, kPhase };

constexpr const char* kNoImage = "Unable to create a new Image";
constexpr const char* kNoVolume = "Unable to create a new 3D Image";

// The copy that is converted and handed back, made and converted with the
// argument's message when memory runs out (the argument stays as it was).
template <class T> T* ConvertedCopy(const T& source, const char* noMemory, const std::function<void(T&)>& convert)
{
    try {
        // Owns the copy while convert runs, so an exception from the conversion deletes it.
        // Ownership is given up only after convert has returned.
        std::unique_ptr<T> copy;
        if constexpr (std::is_same_v<T, TImage3D>)
            copy = std::make_unique<T>(source, static_cast<TIntBox*>(nullptr));
        else
            copy = std::make_unique<T>(source);
        convert(*copy);
        return copy.release();
    } catch (const std::bad_alloc&) {
        // Nothing is returned after this call, so the function relies on BuiltinError not coming
        // back. An exception it throws from here is not caught by the handler below, which belongs
        // to the same try.
        BuiltinError(QString::fromLatin1(noMemory));
    } catch (const char*) {
        BuiltinError(QString::fromLatin1(noMemory)); // a volume's array tells it so
    }
}

const char* const kNames[] = {"Real", "Imaginary", "Intensity", "Modulus", "Phase"};

int Part(TScriptBuiltinCall& call, TPart part)
{
    const char* name = kNames[part];
    TScriptArguments& args = BuiltinArguments(call, 1, 1, name);
    const TScriptVariable& a = args[0];
    const int type = BuiltinArgumentType(args, 0);
    // Plain numbers take the complex path too: -3 has real part -3, imaginary part 0 and intensity
    // 9.
    if (IsScalarType(type) || type == kScriptComplex) {
        const std::complex<float> z = BuiltinComplex(args, 0, name);
        switch (part) {
        case kReal: return BuiltinReturnNumber(z.real());
        case kImaginary: return BuiltinReturnNumber(z.imag());
        // For z = 3 + 4i this is 9 + 16 = 25, while the modulus gives 5 and the phase about 0.927
        // radians.
        case kIntensity: return BuiltinReturnNumber(z.real() * z.real() + z.imag() * z.imag());
        case kModulus: return BuiltinReturnNumber(std::abs(z));
        case kPhase: return BuiltinReturnNumber(std::arg(z));
        }
    }
    if (IsImageType(type)) {
        const TImage* source = BuiltinExistingImage(args, 0);
        // Intensity also accepts a real image. The other parts refuse one here, before memory is
        // spent on a copy.
        if (part != kIntensity && !source->IsComplex())
            BuiltinError(QStringLiteral("The Image %1 is not Complex").arg(a.NameText()));
        TImage* copy = ConvertedCopy<TImage>(*source, kNoImage, [part](TImage& c) {
            switch (part) {
            case kReal: c.Real(false); break;
            case kImaginary: c.Imaginary(false); break;
            case kIntensity: ConvertImageToModulusSquare(&c); break;
            case kModulus: c.Modulus(); break;
            case kPhase: c.Phase(false); break;
            }
        });
        BuiltinImageChanged(*copy);
        return BuiltinReturnImage(copy);
    }
    if (IsVolumeType(type)) {
        const TImage3D* source = BuiltinExistingVolume(args, 0, true);
        if (part != kIntensity && !source->IsComplex())
            BuiltinError(QStringLiteral("The Image3D %1 is not Complex").arg(a.NameText()));
        TImage3D* copy = ConvertedCopy<TImage3D>(*source, kNoVolume, [part](TImage3D& c) {
            TArray3D* data = c.GetData();
            switch (part) {
            case kReal: data->RealPart(); break;
            case kImaginary: data->ImaginaryPart(); break;
            case kIntensity: data->Intensity(); break;
            case kModulus: data->Modulus(); break;
            case kPhase: data->Phase(); break;
            }
            // The calls above go to the data array, not to the volume, so the volume is marked
            // real in a step of its own. The section image is reset last, when data and flag have
            // both changed.
            c.SetComplex(false);
            c.ResetSectionImage();
        });
        return BuiltinReturnVolume(copy);
    }
    BuiltinError(QStringLiteral("Wrong type of arguments to %1").arg(QLatin1String(name)));
}

int Real(TScriptBuiltinCall& c) { return Part(c, kReal); }
int Imaginary(TScriptBuiltinCall& c) { return Part(c, kImaginary); }
int Intensity(TScriptBuiltinCall& c) { return Part(c, kIntensity); }
int Amplitude(TScriptBuiltinCall& c) { return Part(c, kModulus); }
int Phase(TScriptBuiltinCall& c) { return Part(c, kPhase); }

int Conjugate(TScriptBuiltinCall& call, bool modulusSquared)
{
    const char* name = modulusSquared ? "ComplexModulusSq" : "ComplexConjugate";
    TScriptArguments& args = BuiltinArguments(call, 1, 1, name);
    const TScriptVariable& a = args[0];
    // Narrower than Part: a plain number does not count as complex here and ends in the error
    // below, as does a volume.
    if (a.Type() == kScriptComplex) {
        const std::complex<float> z = a.ComplexValue();
        // std::norm is the squared magnitude: 3 + 4i gives 25 + 0i, and the conjugate gives 3 -
        // 4i. Both results stay complex.
        return BuiltinReturnComplex(modulusSquared ? std::complex<float>(std::norm(z), 0.0f) : std::conj(z));
    }
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("The argument %1 to %2 is not an image or a complex number")
                         .arg(a.NameText(), QLatin1String(name)));
    TImage* copy = ConvertedCopy<TImage>(*BuiltinExistingImage(args, 0), kNoImage, [modulusSquared](TImage& c) {
        TArray* data = c.GetArray();
        if (!modulusSquared) {
            data->Conjugate();
            return;
        }
        // z conj(z) = (|z|^2, 0); a real image gives its squares.
        float* p = data->Data();
        // Count() counts pixels, not floats. A complex pixel i occupies p[2i] and p[2i + 1], a
        // real one just p[i].
        if (data->IsComplex()) {
            for (int i = 0; i < data->Count(); ++i) {
                // The sum needs the old imaginary part, so that part is cleared only afterwards:
                // the pair (3, 4) becomes (25, 0).
                p[2 * i] = p[2 * i] * p[2 * i] + p[2 * i + 1] * p[2 * i + 1];
                p[2 * i + 1] = 0;
            }
        } else {
            for (int i = 0; i < data->Count(); ++i)
                p[i] *= p[i];
        }
    });
    BuiltinImageChanged(*copy);
    return BuiltinReturnImage(copy);
}

int ComplexConjugate(TScriptBuiltinCall& c) { return Conjugate(c, false); }
int ComplexModulusSq(TScriptBuiltinCall& c) { return Conjugate(c, true); }

const ScriptBuiltinHandlerRow kRows[] = {
    {"real", Real},           {"imaginary", Imaginary},           {"intensity", Intensity},
    {"amplitude", Amplitude}, {"phase", Phase},                   {"complexconjugate", ComplexConjugate},
    {"complexmodulussq", ComplexModulusSq},
};

} // namespace ScriptBuiltinsComplexPartsRows

ScriptBuiltinFamily ScriptBuiltinsComplexParts() { return ScriptBuiltinsComplexPartsRows::kRows; }
