// Assignment between script values: the copy form (the source stays) and the
// take-over form (the source is a temporary whose objects may move).
#include "script/interpreter/TScriptVariable.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Alerts.h"
#include "core/numerics/FormatNumber.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "image/TImage.h"
#include "overlays/masks/TMask.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace {

// The numbered-image rule: a temporary target named a, a0, A7 ... shows a
// new object at once under that window tag.
bool NumberedImageTag(const TScriptVariable& target, int* tag)
{
    // The tag is written only if the target is temporary and its name fits, so callers set it to 0
    // beforehand and use it only after a true result.
    return target.IsTemporary() && IsNumberedImageName(target.Name(), tag);
}

// The source's image, or null after the alert that it does not exist.
const TImage* SourceImageOrAlert(const TScriptVariable& source)
{
    // The alert does not end the script, unlike ScriptRuntimeError. The caller still receives null
    // and has to leave its target alone.
    if (!source.Image())
        ShowAlert(QStringLiteral("The Image %1 does not exist").arg(source.NameText()));
    return source.Image();
}

void ShowNumberedImage(TImage* image, int tag)
{
    // The tag is set before Display, so that the window is opened with it.
    image->SetWindowTagStart(tag);
    image->SetName("untitled");
    image->Display();
}

float TruncatedToInt(float x)
{
    return std::trunc(x);
}

// Cuts toward zero, 3.7 to 3 and -3.7 to -3. NaN fails the negated range test and stops the run,
// as does 2147483648, the first float above the int range.
int IntFromNumber(float x)
{
    const double t = std::trunc(double(x));
    if (!(t >= -2147483648.0 && t <= 2147483647.0))
        ScriptRuntimeError("The number is too large for an int");
    return int(t);
}

void SetImageToNumber(TImage* image, float x)
{
    *image->GetArray() = x;
    // The fill wrote straight into the array, so cached statistics are dropped and the image is
    // synchronised with its array. Redrawing a shown image is left to the caller.
    image->GetArray()->ResetCaches();
    image->SyncWithArray();
}

void SetImageToComplex(TImage* image, std::complex<float> c)
{
    // Changes the image alone. A caller that holds it in a record must set the record's type to
    // complex image itself, as AssignToImage does.
    image->CountAsComplex();
    *image->GetArray() = c;
    image->GetArray()->ResetCaches();
    image->SyncWithArray();
}

// The complex voxels are a new buffer: the section image is attached again so
// a shown volume's window never reads the freed real one.
void MakeVolumeComplex(TImage3D* volume)
{
    if (volume->GetData() && !volume->IsComplex()) {
        volume->GetData()->MakeComplex();
        volume->SetComplex(true);
        if (volume->GetSectionImage())
            volume->ResetSectionImage();
    }
}

// A new volume from the images of a stack; an empty stack is refused.
TImage3D* VolumeFromStack(TImageStack* stack)
{
    // The first image fixes width, height and whether the volume is complex; the number of images
    // gives the depth. Ten images of 64 x 32 make a volume of 64 x 32 x 10. The caller owns the
    // result.
    if (!stack || stack->GetCount() <= 0)
        ScriptRuntimeError("A 3D image cannot be made from an empty image stack");
    TImage* first = stack->GetImage(0);
    if (!first || !first->HasPixels())
        ScriptRuntimeError("A 3D image cannot be made from an empty image stack");
    auto* volume = new TImage3D(first->Width(), first->Height(), stack->GetCount(),
                                first->IsComplex() ? 2 : 1, 90.0f);
    for (int i = 0; i < stack->GetCount(); ++i) {
        TImage* image = stack->GetImage(i);
        if (!image || volume->SetImage(image, i) != 0) {
            // ScriptRuntimeError does not come back, so the unfinished volume has to be deleted
            // before it is called.
            delete volume;
            ScriptRuntimeError("The images of the stack differ in size");
        }
    }
    volume->ResetSectionImage();
    return volume;
}

// Builds one stack image per section; the caller owns the stack. A section that cannot be
// delivered is skipped, so the stack can hold fewer images than the volume has sections.
TImageStack* StackFromVolume(TImage3D* volume)
{
    auto* stack = new TImageStack();
    for (int z = 0; z < volume->Nz(); ++z) {
        std::unique_ptr<TImage> section(volume->GetImage(z));
        if (!section)
            continue;
        // The section is freed at the end of each turn, so the stack image must not depend on it
        // later. An image that Add refuses still belongs to this function and is deleted here.
        auto* image = new TStackImage(section.get(), stack);
        if (!stack->Add(image))
            delete image;
    }
    return stack;
}

// Every image of a stack set to a number or a complex constant; a stack kept
// in its file cannot be changed image by image.
void FillStack(TImageStack* stack, const TScriptVariable& source)
{
    if (!stack)
        return;
    // Refused before the loop, so no image has been changed when the run stops.
    if (stack->IsFileBacked())
        ScriptRuntimeError("The images of a stack kept in its file cannot be changed");
    for (int i = 0; i < stack->GetCount(); ++i) {
        TImage* image = stack->GetImage(i);
        if (!image)
            continue;
        // The source is expected to be a scalar or a complex number, which AssignFromTemporary has
        // checked. Each image is redrawn as soon as it is filled.
        if (source.Type() == kScriptComplex)
            SetImageToComplex(image, source.ComplexValue());
        else
            SetImageToNumber(image, GetNumberArgument(source));
        RedrawShownImage(image);
    }
}

QString TextOfString(const TScriptVariable& v)
{
    const TString* s = v.String();
    return s ? s->ToQString() : QString();
}

void FillScriptVector(TDataVector& v, float x)
{
    // The length and kind of the old vector are kept and its values replaced. For a complex vector
    // of length 3 the number is written at positions 0, 2 and 4.
    TDataVector filled(v.Length(), v.IsComplex());
    double* d = filled.Data();
    for (int i = 0; d && i < v.Length(); ++i)
        d[v.IsComplex() ? 2 * i : i] = x; // imaginary parts 0
    v = filled;
}

// A vector or matrix target that holds its object: a number fills it, an
// image is taken over value by value, an object of its own kind copied.
template <class T, class Fill, class FromImage>
void AssignToLinearObject(T* target, const TScriptVariable& source, const T* sameKind, Fill fill, FromImage fromImage)
{
    // With no target object there is nothing to fill, since a number or an image does not make a
    // new vector or matrix here.
    if (!target) {
        // A missing image is named even when there is nothing to fill.
        if (IsImageType(source.Type()))
            SourceImageOrAlert(source);
        return;
    }
    if (IsScalarType(source.Type())) {
        // sameKind is null when the source holds no object of the target's kind, and such sources
        // leave the target as it is. A missing image is alerted and likewise changes nothing.
        fill(*target, GetNumberArgument(source));
    } else if (IsImageType(source.Type())) {
        if (const TImage* image = SourceImageOrAlert(source))
            fromImage(*target, *image);
    } else if (sameKind) {
        *target = *sameKind;
    }
}

} // namespace

bool IsNumberedImageName(const QByteArray& name, int* tag)
{
    // Accepts a single a or A followed by nothing but digits: "a" gives tag 0, "A12" gives 12,
    // "ab" is refused. On refusal the tag is not written.
    if (name.isEmpty() || (name[0] != 'a' && name[0] != 'A'))
        return false;
    for (int i = 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    // Larger numbers are cut to 32767, because AssignToImage narrows the tag to 16 bits for a
    // volume: "a99999" gives 32767. Digits beyond the int range make toInt return 0.
    if (tag)
        *tag = name.size() > 1 ? std::min(name.mid(1).toInt(), 32767) : 0;
    return true;
}

// ------------------------------------------------------------------ copy assignment

TScriptVariable& TScriptVariable::operator=(const TScriptVariable& source)
{
    // Several branches replace the target's value while reading the source, which must not be the
    // same record.
    if (this == &source)
        return *this;
    // The target's type picks the rule and the source's type the conversion. Both are read up
    // front, because the setters below can change the target's type.
    const int T = fType;
    const int S = source.fType;
    switch (T) {
    case kScriptUntyped:
        switch (S) {
        // An untyped variable takes the kind of its source, except that an int arrives as a
        // number: 3 is stored as 3.0.
        case kScriptInt:
        case kScriptNumber: SetNumber(GetNumberArgument(source)); break;
        case kScriptComplex: SetComplex(source.ComplexValue()); break;
        case kScriptString: SetString(source.String()); break;
        case kScriptImage:
        case kScriptComplexImage: {
            int tag = 0;
            // The name and the temporary flag are examined before SetImage gives the record its
            // new value; the window is opened afterwards, once there is an image to show.
            const bool numbered = NumberedImageTag(*this, &tag);
            SetImage(source.Image());
            if (numbered && Image())
                ShowNumberedImage(Image(), tag);
            break;
        }
        case kScriptImage3D:
        case kScriptComplexImage3D: SetImage3D(source.Image3D()); break;
        case kScriptVector:
        case kScriptComplexVector: SetVector(source.Vector()); break;
        case kScriptMatrix:
        case kScriptComplexMatrix: SetMatrix(source.Matrix()); break;
        case kScriptArrayType: SetScriptArray(source.ScriptArray()); break;
        case kScriptImageStack: SetImageStack(source.ImageStack()); break;
        case kScriptMicroscope:
            AdoptMicroscope(source.Microscope() ? new TScriptMicroscope(*source.Microscope()) : nullptr);
            break;
        case kScriptMask: {
            // Clone returns a more general type, so the result is cast back to a mask. Without a
            // source mask the target adopts null.
            TMask* copy = source.Mask() ? dynamic_cast<TMask*>(source.Mask()->Clone()) : nullptr;
            AdoptMask(copy);
            break;
        }
        default: break;
        }
        break;
    // An int variable accepts scalars alone and cuts the fraction off, so 3.7 is stored as 3.
    // Other sources leave it unchanged.
    case kScriptInt:
        if (IsScalarType(S))
            SetInt(IntFromNumber(GetNumberArgument(source)));
        break;
    case kScriptComplex:
        if (IsScalarType(S))
            SetNumber(GetNumberArgument(source));
        else if (S == kScriptComplex)
            SetComplex(source.ComplexValue());
        break;
    // A number variable is loosely typed in a copy assignment: it takes on the kind of the listed
    // sources, be it a string, an image or a matrix. AssignFromTemporary is stricter and leaves
    // the number as it is for these.
    case kScriptNumber:
        switch (S) {
        case kScriptInt:
        case kScriptNumber: SetNumber(GetNumberArgument(source)); break;
        case kScriptComplex: SetComplex(source.ComplexValue()); break;
        case kScriptString: SetString(source.String()); break;
        case kScriptImage:
        case kScriptComplexImage: SetImage(source.Image()); break;
        case kScriptImage3D:
        case kScriptComplexImage3D: SetImage3D(source.Image3D()); break;
        case kScriptVector:
        case kScriptComplexVector: SetVector(source.Vector()); break;
        case kScriptMatrix:
        case kScriptComplexMatrix: SetMatrix(source.Matrix()); break;
        case kScriptImageStack: SetImageStack(source.ImageStack()); break;
        default: break;
        }
        break;
    case kScriptString: {
        QString text;
        switch (S) {
        case kScriptInt: text = FormatNumber(float(source.IntValue())); break;
        case kScriptNumber: text = FormatNumber(source.NumberValue()); break;
        case kScriptComplex: text = FormatComplexNumber(source.ComplexValue().real(), source.ComplexValue().imag()); break;
        case kScriptString:
            // A missing string is passed on as missing rather than turned into an empty text.
            if (!source.String()) {
                SetString(static_cast<const TString*>(nullptr));
                return *this;
            }
            text = TextOfString(source);
            break;
        default: return *this;
        }
        SetString(text);
        break;
    }
    case kScriptImage:
    case kScriptComplexImage:
        AssignToImage(source);
        break;
    case kScriptImage3D:
    case kScriptComplexImage3D:
        AssignToVolume(source);
        break;
    case kScriptVector:
    case kScriptComplexVector:
        if (S == kScriptComplexImage)
            break; // only a real image gives its values
        AssignToLinearObject(Vector(), source, source.Vector(), FillScriptVector, AssignImageToVector);
        break;
    case kScriptMatrix:
    case kScriptComplexMatrix:
        AssignToLinearObject(Matrix(), source, source.Matrix(), [](TMatrix& m, float x) { m.AssignScalar(x); },
                             AssignImageToMatrix);
        break;
    case kScriptImageStack:
        if (IsVolumeType(S)) {
            // A missing volume or stack stops the run here, while a missing image in AssignToImage
            // is merely alerted.
            if (!source.Image3D())
                ScriptRuntimeError(QStringLiteral("The 3D Image %1 does not exist").arg(source.NameText()));
            AdoptImageStack(StackFromVolume(source.Image3D()));
            fType = kScriptImageStack;
        } else if (S == kScriptImageStack) {
            if (!source.ImageStack())
                ScriptRuntimeError(QStringLiteral("The ImageStack %1 does not exist").arg(source.NameText()));
            SetImageStack(source.ImageStack());
        }
        break;
    case kScriptSimulation:
        // The target receives its own clone, so later changes to either simulation do not reach
        // the other. A missing source keeps the old simulation; microscopes and masks below follow
        // the same rule.
        if (S == kScriptSimulation && source.Simulation())
            AdoptSimulation(source.Simulation()->Clone());
        break;
    case kScriptMicroscope:
        if (S == kScriptMicroscope && source.Microscope())
            AdoptMicroscope(new TScriptMicroscope(*source.Microscope()));
        break;
    case kScriptMask:
        if (S == kScriptMask && source.Mask())
            AdoptMask(dynamic_cast<TMask*>(source.Mask()->Clone()));
        break;
    default: break;
    }
    return *this;
}

void TScriptVariable::AssignToImage(const TScriptVariable& source, bool takeOver)
{
    // The declared kind is kept for finishNew, because adopting a new image can change fType.
    const int T = fType;
    const int S = source.fType;
    TImage* image = Image();
    int tag = 0;
    // A window is opened only for an image that is new to the variable; one that is already there
    // is redrawn if it is shown.
    const bool numbered = !image && NumberedImageTag(*this, &tag);
    auto finishNew = [&](TImage* made) {
        // The record owns the image before it is converted or displayed. A variable declared as a
        // complex image makes a real one complex, and only then is fType read off the image, so
        // that the two agree.
        AdoptImage(made);
        if (made && T == kScriptComplexImage && !made->IsComplex())
            made->MakeComplex();
        if (made)
            fType = made->IsComplex() ? kScriptComplexImage : kScriptImage;
        if (made && numbered)
            ShowNumberedImage(made, tag);
    };
    // A vector or matrix goes into the image in place, or makes a new one.
    auto assignOrMake = [&](const auto& values) {
        if (image) {
            *image = values;
            RedrawShownImage(image);
        } else {
            finishNew(new TImage(values));
        }
    };
    switch (S) {
    case kScriptInt:
    case kScriptNumber:
        // A number carries no width or height, so it can fill an existing image but not make one.
        // The same holds for a complex number.
        if (!image)
            ThrowScriptText(QStringLiteral("Invalid assignment. The Image %1 does not exist").arg(NameText()));
        SetImageToNumber(image, GetNumberArgument(source));
        RedrawShownImage(image);
        break;
    case kScriptComplex:
        if (!image)
            ThrowScriptText(QStringLiteral("Invalid assignment. The Image %1 does not exist").arg(NameText()));
        SetImageToComplex(image, source.ComplexValue());
        fType = kScriptComplexImage;
        RedrawShownImage(image);
        break;
    case kScriptImage:
    case kScriptComplexImage: {
        const TImage* from = source.Image();
        if (!from) {
            ShowAlert(QStringLiteral("The Image %1 does not exist").arg(source.NameText()));
            break;
        }
        if (!image) {
            finishNew(CopyScriptImage(*from));
            break;
        }
        // Two records can refer to one image; copying it onto itself would be pointless.
        if (image == from)
            break;
        // The copy form keeps the image object and so insists on equal sides. The take-over form
        // can swap the whole object and accepts other sizes.
        if (image->Width() != from->Width() || image->Height() != from->Height())
            ScriptRuntimeError("Assigning Image to another Image of different size");
        // The assignment below brings the source's name along, so the target's own name is saved
        // and put back.
        const QString name = image->GetName();
        // A real source would turn the target real. Going through a complex copy keeps a complex
        // target complex, and leaves the source itself untouched.
        if (image->IsComplex() && !from->IsComplex()) {
            TImage complexCopy(*from);
            complexCopy.MakeComplex();
            *image = complexCopy;
        } else {
            *image = *from;
        }
        image->SetName(name);
        if (image->IsComplex())
            fType = kScriptComplexImage;
        RedrawShownImage(image);
        break;
    }
    case kScriptImage3D:
    case kScriptComplexImage3D: {
        const TImage3D* from = source.Image3D();
        if (!from) {
            ShowAlert(QStringLiteral("The Image %1 does not exist").arg(source.NameText()));
            break;
        }
        // The name is fetched before SetImage3D replaces the value, since the old image may not
        // outlive that call. The variable turns from an image into a volume but keeps the image's
        // name.
        const QString name = image ? image->GetName() : from->GetName();
        SetImage3D(from);
        if (TImage3D* copy = Image3D()) {
            if (T == kScriptComplexImage3D)
                MakeVolumeComplex(copy);
            // The old pointer serves here as a yes or no and must not be followed any more.
            if (image)
                copy->SetName(name);
            copy->ResetSectionImage();
            if (numbered) {
                copy->SetWindowTag(std::int16_t(tag));
                copy->SetName(QStringLiteral("untitled"));
                copy->Display();
            }
        }
        break;
    }
    case kScriptVector:
    case kScriptComplexVector:
        if (source.Vector())
            assignOrMake(*source.Vector());
        break;
    case kScriptMatrix:
        if (source.Matrix())
            assignOrMake(*source.Matrix());
        break;
    case kScriptComplexMatrix:
        // Only a take-over makes an image of a complex matrix (its real parts).
        if (takeOver && source.Matrix())
            assignOrMake(*source.Matrix());
        break;
    case kScriptArrayType: {
        const TScriptArray* array = source.ScriptArray();
        if (!array)
            break;
        if (image) {
            // The array is treated as one row: 5 elements fit an image of 5 x 1 and no other
            // shape. Both tests come before the first pixel is written.
            if (image->Width() != array->Count())
                ThrowScriptText(QStringLiteral("Width of Image and Length of 1D Array are not the same"));
            if (image->Height() != 1)
                ThrowScriptText(QStringLiteral("The Height of the Image must be 1 for assignment with a ScriptArray"));
            float* d = image->GetData();
            for (int i = 0; i < array->Count(); ++i) {
                const TScriptVariable& e = array->Element(i);
                if (image->IsComplex()) {
                    const std::complex<float> c =
                        e.Type() == kScriptComplex ? e.ComplexValue() : std::complex<float>(GetNumberArgument(e), 0.0f);
                    // Complex pixels are stored as pairs, so element 2 goes to positions 4 and 5.
                    // A real image keeps only the real part of a complex element.
                    d[2 * i] = c.real();
                    d[2 * i + 1] = c.imag();
                } else {
                    d[i] = e.Type() == kScriptComplex ? e.ComplexValue().real() : GetNumberArgument(e);
                }
            }
            image->GetArray()->ResetCaches();
            RedrawShownImage(image);
        } else {
            finishNew(ImageFromScriptArray(*array));
        }
        break;
    }
    case kScriptImageStack: {
        TImageStack* stack = source.ImageStack();
        if (!stack) {
            ShowAlert(QStringLiteral("The ImageStack %1 does not exist").arg(source.NameText()));
            break;
        }
        // As for a volume, the name is read first because the variable stops holding the image and
        // becomes a stack.
        const QString name = image ? image->GetName() : stack->GetName();
        SetImageStack(stack);
        if (TImageStack* copy = ImageStack()) {
            copy->SetName(name);
            // An empty stack has no image to carry the window tag and is not displayed.
            if (numbered && copy->GetCount() > 0) {
                copy->SetName("untitled");
                if (TImage* current = copy->GetCurrentImage())
                    current->SetWindowTagStart(tag);
                copy->Display();
            }
        }
        break;
    }
    default: break;
    }
}

void TScriptVariable::AssignToVolume(const TScriptVariable& source)
{
    const int T = fType;
    const int S = source.fType;
    TImage3D* volume = Image3D();
    switch (S) {
    case kScriptInt:
    case kScriptNumber:
        if (!volume)
            ThrowScriptText(QStringLiteral("Invalid assignment. The Image %1 does not exist").arg(NameText()));
        *volume->GetData() = GetNumberArgument(source);
        volume->ResetSectionImage();
        break;
    case kScriptComplex:
        if (!volume)
            ThrowScriptText(QStringLiteral("Invalid assignment. The Image %1 does not exist").arg(NameText()));
        *volume->GetData() = source.ComplexValue();
        // The volume's flag, the record's type and the voxels have to agree, so all are switched
        // to complex before the section image is renewed.
        volume->SetComplex(true);
        fType = kScriptComplexImage3D;
        volume->ResetSectionImage();
        break;
    case kScriptImage:
    case kScriptComplexImage: {
        TImage* from = source.Image();
        if (!from)
            ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(source.NameText()));
        auto* stackImage = dynamic_cast<TStackImage*>(from);
        // A single image has no depth. It is accepted only as a member of a stack, and then the
        // whole stack is turned into the volume, not just this image.
        if (!stackImage || !stackImage->GetOwningStack())
            ScriptRuntimeError(QStringLiteral("The Image3D %1 does not exist").arg(NameText()));
        AdoptImage3D(VolumeFromStack(stackImage->GetOwningStack()));
        break;
    }
    case kScriptImage3D:
    case kScriptComplexImage3D: {
        const TImage3D* from = source.Image3D();
        if (!from)
            ScriptRuntimeError(QStringLiteral("The Image3D %1 does not exist").arg(source.NameText()));
        if (volume == from)
            break;
        // An empty variable takes a copy of any size. If it was declared complex the copy is made
        // complex, and the type is read from the result.
        if (!volume) {
            SetImage3D(from);
            if (T == kScriptComplexImage3D && Image3D())
                MakeVolumeComplex(Image3D());
            if (Image3D())
                fType = Image3D()->IsComplex() ? kScriptComplexImage3D : kScriptImage3D;
            break;
        }
        // An existing volume keeps its dimensions, and each must match: 4 x 4 x 2 and 4 x 2 x 4
        // are refused although both hold 32 voxels.
        if (volume->Nx() != from->Nx() || volume->Ny() != from->Ny() || volume->Nz() != from->Nz())
            ScriptRuntimeError("Assigning Image3D to another Image3D of different size");
        *volume = *from;
        if (volume->IsComplex())
            fType = kScriptComplexImage3D;
        break;
    }
    case kScriptImageStack:
        if (!source.ImageStack())
            ScriptRuntimeError(QStringLiteral("The ImageStack %1 does not exist").arg(source.NameText()));
        AdoptImage3D(VolumeFromStack(source.ImageStack()));
        break;
    default: break;
    }
}

// ------------------------------------------------------------------ take-over assignment

void TScriptVariable::AssignFromTemporary(TScriptVariable& source)
{
    if (this == &source)
        return;
    // These are noted before anything moves, because a move or a clear takes the value out of the
    // source and may reset its fields.
    const int T = fType;
    const int S = source.fType;
    const bool sourceTemporary = source.fTemporary;
    // A target that would need a copy anyway (or a rule of its own) takes the copy path.
    auto moveIn = [&](int type) {
        // Name, flag and alias belong to the variable, not to the value. They are saved, the old
        // value is released, the source's contents move in, and the three are put back; in another
        // order the source's fields would remain or the new value would be released.
        const QByteArray name = fName;
        const bool temporary = fTemporary;
        TScriptVariable* alias = fAlias;
        ReleaseValueObject(false);
        MoveFrom(source);
        fType = type;
        fName = name;
        fTemporary = temporary;
        fAlias = alias;
    };
    switch (T) {
    case kScriptUntyped: {
        int tag = 0;
        // Looked up before the move, while the source still holds its image and the target its own
        // name and flag.
        const bool numbered = IsImageType(S) && NumberedImageTag(*this, &tag) && source.Image();
        moveIn(S);
        // moveIn has just restored the target's own flag; an untyped target takes the source's
        // instead.
        fTemporary = sourceTemporary;
        if (numbered)
            ShowNumberedImage(Image(), tag);
        return;
    }
    case kScriptInt:
    case kScriptComplex:
    case kScriptNumber:
        // Numbers follow the copy table: a complex variable given a number
        // becomes a number, as `z = 3` does by copy.
        if (T == kScriptComplex && S == kScriptComplex) {
            moveIn(kScriptComplex);
            return;
        }
        // A variable declared complex may become an image, whereas an int or number variable given
        // an image keeps its value.
        if (T == kScriptComplex && IsImageType(S)) {
            moveIn(S);
            return;
        }
        // Any other value leaves a number as it is: number x = "abc" keeps 0.
        if (!IsScalarType(S))
            return;
        // Scalars go on to the copy assignment at the end, where an int variable truncates and a
        // complex variable turns into a number.
        break;
    case kScriptString:
        // Numbers become text by the script's number format, as by copy
        // ("2.5000", "4"); only a string can move.
        if (S == kScriptString && source.String()) {
            moveIn(kScriptString);
            return;
        }
        if (S == kScriptInt || S == kScriptNumber || S == kScriptComplex || S == kScriptString) {
            *this = source;
            fTemporary = sourceTemporary;
        }
        return;
    case kScriptImage:
    case kScriptComplexImage:
        if (IsImageType(S)) {
            TImage* from = source.Image();
            if (!from) {
                ShowAlert(QStringLiteral("The Image %1 does not exist").arg(source.NameText()));
                return;
            }
            TImage* old = Image();
            if (!old) {
                int tag = 0;
                const bool numbered = NumberedImageTag(*this, &tag);
                // The object itself changes hands without being copied, so the pointer from stays
                // valid afterwards and now names the target's image.
                moveIn(S);
                if (S == kScriptComplexImage && !from->IsComplex())
                    from->MakeComplex();
                if (numbered)
                    ShowNumberedImage(Image(), tag);
                return;
            }
            // The new image moves in whatever its size and brings its own kind:
            // a real temporary makes a complex-image variable real. A shown image's window
            // takes it under the old name (an image window also tells its
            // listeners, line traces, of its image); an image no window shows
            // is swapped for the new one.
            const bool sameSize = old->Width() == from->Width() && old->Height() == from->Height();
            // A window holds on to the old image, so replacing the object takes more care than for
            // an image that nobody shows. The window service is tried first, then copying into the
            // old image, then the plain swap.
            if (old->GetWindow()) {
                const QString name = old->GetName();
                const auto showInWindow = ScriptWindowServices().showInWindow;
                if (showInWindow) {
                    // The new image gets the old name before the window sees it. A null answer
                    // means the window did not take the image, and the next way is tried.
                    from->SetName(name);
                    if (TImage* shown = showInWindow(old->GetWindow(), *from)) {
                        const bool temporary = fTemporary;
                        // The source is cleared only after the window has taken the image. The
                        // record then refers to the image the window shows, and the flag saved
                        // above is restored.
                        ClearScriptVariable(source);
                        ReferenceImage(shown);
                        fTemporary = temporary;
                        return;
                    }
                }
                // With equal sides the values go into the shown image, which keeps its object and
                // name. Nothing moved out of the source here, so it is cleared explicitly.
                if (sameSize) {
                    *old = *from;
                    old->SetName(name);
                    fType = old->IsComplex() ? kScriptComplexImage : kScriptImage;
                    RedrawShownImage(old);
                    ClearScriptVariable(source);
                    return;
                }
                // A window that cannot take another size (a stack frame, a
                // volume section, a surface) keeps its image; the release
                // below leaves a shown image to its window.
            }
            // Read before moveIn, which releases the old image and may end its life.
            const QString name = old->GetName();
            moveIn(S);
            from->SetName(name);
            fType = from->IsComplex() ? kScriptComplexImage : kScriptImage;
            return;
        }
        if (IsVolumeType(S) || S == kScriptImageStack) {
            // The image stays an image: its pixels take the volume's current
            // section (equal counts of another shape keep the image's shape),
            // or it becomes the stack's current image (zeros for an empty
            // stack). Unequal sizes are alerted and change nothing.
            std::unique_ptr<TImage> picture;
            const bool fromVolume = source.Image3D() != nullptr;
            // The current section is kept within range: with 10 sections an index of 12 becomes 9.
            // The inner max keeps the upper limit at 0 for a volume without sections, as clamp
            // needs limits in order. The section handed out is owned by picture, while a stack
            // keeps its own image and is therefore copied from.
            if (TImage3D* volume = source.Image3D())
                picture.reset(volume->GetImage(std::clamp(volume->CurrentSection(), 0, std::max(volume->Nz() - 1, 0))));
            else if (TImageStack* stack = source.ImageStack(); stack && stack->GetCount() > 0)
                if (TImage* current = stack->GetImage(std::clamp(stack->GetCurrentIndex(), 0, stack->GetCount() - 1)))
                    picture.reset(CopyScriptImage(*current));
            TImage* image = Image();
            if (!image) {
                if (picture)
                    AdoptImage(picture.release());
                return;
            }
            if (!picture) {
                SetImageToNumber(image, 0.0f);
            } else if (fromVolume) {
                *image->GetArray() = *picture->GetArray();
            } else {
                // A stack's image replaces the whole image, name included, so the old name is
                // restored. The section above replaces only the array, which leaves the name
                // alone.
                const QString name = image->GetName();
                *image = *picture;
                image->SetName(name);
            }
            fType = image->IsComplex() ? kScriptComplexImage : kScriptImage;
            RedrawShownImage(image);
            return;
        }
        // Numbers fill an image there is; a real vector or any matrix goes in
        // as by copy. A complex vector or a script array leaves it as it is.
        if (IsScalarType(S) || S == kScriptComplex) {
            // A number given to an empty image variable is ignored here, where the copy assignment
            // would stop the run.
            if (!Image())
                return;
        } else if (S == kScriptVector || S == kScriptMatrix || S == kScriptComplexMatrix) {
            // The flag tells AssignToImage that this is a take-over, which is what admits a
            // complex matrix.
            AssignToImage(source, true);
            return;
        } else {
            return;
        }
        break;
    case kScriptImage3D:
    case kScriptComplexImage3D:
        if (IsVolumeType(S)) {
            if (!source.Image3D())
                ScriptRuntimeError(QStringLiteral("The 3D Image %1 does not exist").arg(source.NameText()));
            // The new volume moves in whatever its size. A shown volume of the
            // same size takes the values in place so its window shows them; one
            // of another size stays with the window that shows it.
            if (const TImage3D* held = Image3D(); held && held != source.Image3D() && held->GetWindow()) {
                const TImage3D* from = source.Image3D();
                // Leaving the switch leads to the copy assignment, which writes into the volume
                // already shown and does not replace it.
                if (held->Nx() == from->Nx() && held->Ny() == from->Ny() && held->Nz() == from->Nz())
                    break; // copied into place below
            }
            moveIn(S);
            // A volume variable declared complex stays complex even when the temporary is real.
            // Image variables differ: there the new image's kind wins.
            if (T == kScriptComplexImage3D)
                MakeVolumeComplex(Image3D());
            fType = Image3D()->IsComplex() ? kScriptComplexImage3D : kScriptImage3D;
            return;
        }
        if (IsImageType(S)) {
            TImage* from = source.Image();
            if (!from)
                ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(source.NameText()));
            // A section image knows the volume it was cut from, so assigning the section gives the
            // variable the whole volume.
            auto* section = dynamic_cast<TSectionImage*>(from);
            TImage3D* sectionVolume = section ? section->GetVolume() : nullptr;
            if (!sectionVolume) {
                // A stack image gives a new volume of its stack, as by copy (the
                // stack goes with the source); any other image changes nothing.
                auto* stackImage = dynamic_cast<TStackImage*>(from);
                if (!stackImage || !stackImage->GetOwningStack())
                    return;
                break;
            }
            // The section's volume moves; one the source only refers to is referred to.
            if (sectionVolume == Image3D()) {
                // The variable already holds this very volume; adopting it again would release it
                // first.
                ClearScriptVariable(source);
                return;
            }
            // Whether the source owns or merely refers must be asked before ReleaseValue lets go
            // of the value. The volume is still used afterwards, so the release must not destroy
            // it.
            const bool reference = source.IsReference();
            source.ReleaseValue();
            if (reference)
                ReferenceImage3D(sectionVolume);
            else
                AdoptImage3D(sectionVolume);
            if (T == kScriptComplexImage3D)
                MakeVolumeComplex(sectionVolume);
            fType = sectionVolume->IsComplex() ? kScriptComplexImage3D : kScriptImage3D;
            fTemporary = sourceTemporary;
            return;
        }
        if ((IsScalarType(S) || S == kScriptComplex) && !Image3D())
            return; // no voxels to set
        break;
    case kScriptVector:
    case kScriptComplexVector:
        if (S == kScriptMatrix || S == kScriptComplexMatrix)
            ScriptRuntimeError("Cannot assign a Vector from a Matrix");
        // A move takes place only into an empty vector variable. One that holds a vector has the
        // values copied into it by the copy assignment.
        if ((S == kScriptVector || S == kScriptComplexVector) && !Vector() && source.Vector()) {
            moveIn(T);
            // Complex wins: if either side is complex, the moved vector is made complex and the
            // type follows.
            if (T == kScriptComplexVector || S == kScriptComplexVector) {
                Vector()->MakeComplex();
                fType = kScriptComplexVector;
            }
            return;
        }
        if (S == kScriptComplexImage)
            return; // only a real image gives its values
        break;
    case kScriptMatrix:
    case kScriptComplexMatrix:
        // An empty matrix variable takes the matrix together with the source's kind, so a real
        // matrix makes a complex variable real.
        if ((S == kScriptMatrix || S == kScriptComplexMatrix) && !Matrix() && source.Matrix()) {
            moveIn(S);
            return;
        }
        if (S == kScriptComplexImage)
            return; // only a real image gives its values
        break;
    case kScriptImageStack:
        if (S == kScriptImageStack) {
            // A source holding no stack leaves the target holding none.
            moveIn(S);
            return;
        }
        if (IsScalarType(S) || S == kScriptComplex) {
            // Filling a stack with a constant happens in the take-over form alone; the copy
            // assignment lists volumes and stacks as sources for a stack and ignores a number.
            FillStack(ImageStack(), source);
            return;
        }
        if (IsImageType(S)) {
            TImage* from = source.Image();
            if (!from)
                ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(source.NameText()));
            const bool reference = source.IsReference();
            TImageStack* owning = from->GetType() == TStackImage::kStackImageKind ? from->GetOwningStack() : nullptr;
            auto* section = dynamic_cast<TSectionImage*>(from);
            TImage3D* sectionVolume = section ? section->GetVolume() : nullptr;
            if (owning) {
                // The image's stack moves (one the source only refers to is referred to).
                if (owning == ImageStack()) {
                    // The image comes from the stack this variable already holds, so the source
                    // alone is emptied and the stack stays.
                    ClearScriptVariable(source);
                    return;
                }
                // The source lets go first, so that the stack does not have two owners when the
                // target adopts it. The reference state was read above for the same reason as with
                // volumes.
                source.ReleaseValue();
                if (reference)
                    ReferenceImageStack(owning);
                else
                    AdoptImageStack(owning);
            } else if (sectionVolume) {
                // A new stack of the section's volume; the source's release
                // takes the volume with it unless a window shows it.
                AdoptImageStack(new TImageStack(sectionVolume));
                // The source is cleared after the new stack has been built, since clearing it can
                // take the volume away.
                ClearScriptVariable(source);
            } else {
                // An image without a stack or volume behind it goes to the copy assignment, which
                // leaves a stack variable unchanged.
                break;
            }
            fTemporary = sourceTemporary;
            return;
        }
        break;
    case kScriptSimulation:
    case kScriptMicroscope:
    case kScriptMask:
        // A source without a value is not moved in. It falls through to the copy assignment, which
        // keeps the target's present object.
        if (S == T && source.HoldsValue()) {
            moveIn(S);
            return;
        }
        break;
    default: break;
    }
    // The pairs left do what the copy assignment does with them (a pair it
    // does not list leaves the target as it is).
    *this = source;
}

// ------------------------------------------------------------------ conversion of an initial value

void TScriptVariable::ConvertFrom(TScriptVariable& source)
{
    // An initial value follows two rules of its own and otherwise the take-over assignment: a
    // scalar does not change a complex variable's kind, and numbers turn into text by a plain
    // printf format.
    if (this == &source)
        return;
    const int S = source.fType;
    const bool temporary = source.fTemporary;
    switch (fType) {
    case kScriptComplex:
        if (IsScalarType(S)) {
            // The variable remains complex, so starting it with 3 stores 3+0i. A later assignment
            // of 3 would make it a number.
            SetComplex({GetNumberArgument(source), 0.0f});
            fTemporary = temporary;
            return;
        }
        break;
    case kScriptString:
        if (S == kScriptInt || S == kScriptNumber || S == kScriptComplex) {
            QString text;
            // 2.5 becomes "2.500000" and the complex number 1+2i becomes "1.000000,2.000000". The
            // assignment operators use FormatNumber and FormatComplexNumber instead, so the text
            // can differ.
            if (S == kScriptInt)
                text = QString::asprintf("%d", source.IntValue());
            else if (S == kScriptNumber)
                text = QString::asprintf("%f", double(source.NumberValue()));
            else
                text = QString::asprintf("%f,%f", double(source.ComplexValue().real()),
                                         double(source.ComplexValue().imag()));
            SetString(text);
            fTemporary = temporary;
            return;
        }
        break;
    default: break;
    }
    AssignFromTemporary(source);
}

// ------------------------------------------------------------------ image from a script array

TImage* ImageFromScriptArray(const TScriptArray& array)
{
    // The array's element type decides for all elements whether the image is complex. A type
    // without numbers is refused before the length is examined.
    const int type = array.ElementType();
    if (type != kScriptInt && type != kScriptComplex && type != kScriptNumber)
        ThrowScriptText(QStringLiteral("Cannot create an Image from non-number data array"));
    const int n = array.Count();
    if (n <= 0)
        ThrowScriptText(QStringLiteral("Cannot create an Image from an empty array"));
    // Complex values need two floats each: 3 elements fill 6 places, with element 1 at positions 2
    // and 3.
    std::vector<float> values(std::size_t(type == kScriptComplex ? 2 * n : n));
    for (int i = 0; i < n; ++i) {
        const TScriptVariable& e = array.Element(i);
        if (type == kScriptComplex) {
            values[std::size_t(2 * i)] = e.ComplexValue().real();
            values[std::size_t(2 * i + 1)] = e.ComplexValue().imag();
        } else {
            values[std::size_t(i)] = GetNumberArgument(e);
        }
    }
    // The image is one row of n pixels. The values live in a local vector that ends with this
    // function, so the image must not go on using them.
    auto* image = new TImage(n, 1, type == kScriptComplex ? kPixelComplex32 : kPixelFloat32, values.data(), 90.0f);
    // An image that could not get its pixels is deleted before the error ends the function. On
    // success the caller owns the image; AssignToImage hands it to the record.
    if (!image->HasPixels()) {
        delete image;
        ScriptRuntimeError("The image could not be made");
    }
    // One row of pixels is displayed as a line plot rather than as a picture one pixel high.
    image->SetDisplayType(kLinePlotDisplay);
    image->SetName("Image");
    image->ComputeStatistics();
    return image;
}
