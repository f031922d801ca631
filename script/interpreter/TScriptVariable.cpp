/*
 * Keeps one heap object behind an untyped pointer and lets the type code decide how it is created,
 * copied, read and deleted, so code and object have to change together. Setters copy their
 * argument, the Adopt methods take ownership of it and the Reference methods merely point at it.
 * StoreGuarded adds a weak token of the object for the types that have one; Value checks that
 * token on reading and ReleaseValueObject checks it before deleting. Clearing a record drops its
 * value but keeps its name. Script arrays are built from the same records, and ScriptResult hands
 * out one shared record.
 */
#include "script/interpreter/TScriptVariable.h"

#include <cmath>
#include <limits>

#include "core/numerics/FormatNumber.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/TString.h"
#include "image/TImage.h"
#include "overlays/masks/TMask.h"
#include "refinement/StructureRefinement.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/TScriptFile.h"
#include "script/interpreter/TScriptMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

bool IsImageType(int type) { return type == kScriptImage || type == kScriptComplexImage; }
bool IsVolumeType(int type) { return type == kScriptImage3D || type == kScriptComplexImage3D; }
bool IsScalarType(int type) { return type == kScriptInt || type == kScriptNumber; }

namespace {

// Cuts first, then lower-cases: a name of 70 characters keeps its first 67, so two names that
// differ only in case or after that point become equal.
QByteArray LowerCasedScriptName(const QByteArray& name)
{
    return name.left(kScriptNameLength).toLower();
}

// Lists the types whose objects can hand out a LifeToken. A type added here needs a matching
// branch in GuardOf, where whatever is not tested for is cast to a mask.
bool IsGuardedType(int type)
{
    return IsImageType(type) || IsVolumeType(type) || type == kScriptMask || type == kScriptImageStack ||
           type == kScriptSimulation || type == kScriptStructureRefinement;
}

// Expects a non-null object of a guarded type. The pointer comes back out of void without any
// adjustment, so it must have been stored as exactly the class named here (a TImage pointer, say,
// not one to a derived class).
std::weak_ptr<const void> GuardOf(int type, void* object)
{
    if (IsImageType(type))
        return static_cast<TImage*>(object)->LifeToken();
    if (IsVolumeType(type))
        return static_cast<TImage3D*>(object)->LifeToken();
    if (type == kScriptImageStack)
        return static_cast<TImageStack*>(object)->LifeToken();
    if (type == kScriptSimulation)
        return static_cast<TSimulation*>(object)->LifeToken();
    if (type == kScriptStructureRefinement)
        return static_cast<StructureRefinement*>(object)->LifeToken();
    return static_cast<TMask*>(object)->LifeToken();
}

// Deletes an image that no window owns; an image of a stack or a volume
// takes its owner with it unless a window shows that owner.
void ReleaseScriptImage(TImage* image)
{
    // An image shown in a window belongs to that window, so the record just lets go of it.
    if (image->GetWindow())
        return;
    // A stack image without an owning stack falls through and is deleted like a plain image. With
    // one, the function returns whether or not the stack was deleted, because the image must not
    // be deleted apart from its stack.
    if (auto* stackImage = dynamic_cast<TStackImage*>(image)) {
        if (TImageStack* stack = stackImage->GetOwningStack()) {
            if (!stack->GetWindow())
                delete stack;
            return;
        }
    }
    // Same rule for a section: its volume is deleted as a whole, or left alone while a window
    // shows it.
    if (auto* section = dynamic_cast<TSectionImage*>(image)) {
        if (TImage3D* volume = section->GetVolume()) {
            if (!volume->GetWindow())
                delete volume;
            return;
        }
    }
    delete image;
}

} // namespace

// ------------------------------------------------------------------ construction

TScriptVariable::TScriptVariable() : fName("arg"), fType(kScriptUntyped), fTemporary(true)
{
    // The int cell makes HoldsValue true for a fresh record, yet IntValue still gives 0 through
    // its type test, since the code is untyped. ReleaseValueObject deletes untyped values as ints
    // to match this cell.
    fValue = new int(0);
}

TScriptVariable::TScriptVariable(int type) : fName("arg"), fTemporary(true)
{
    InitDefault(type);
}

TScriptVariable::TScriptVariable(const char* name, int type)
    : fName(LowerCasedScriptName(QByteArray(name ? name : ""))), fTemporary(false)
{
    InitDefault(type);
}

// The name passes through Latin-1, so characters outside that set do not survive.
TScriptVariable::TScriptVariable(const QString& name, int type)
    : fName(LowerCasedScriptName(name.toLatin1())), fTemporary(false)
{
    InitDefault(type);
}

TScriptVariable::TScriptVariable(const TScriptVariable& source) : fName("arg"), fTemporary(true)
{
    CopyValueFrom(source);
}

// Name, temporary flag and alias are copied and stay in the source as well; the value itself
// changes hands in MoveFrom. The window-tag mark is not carried over.
TScriptVariable::TScriptVariable(TScriptVariable&& source) noexcept
    : fName(source.fName), fTemporary(source.fTemporary), fAlias(source.fAlias)
{
    MoveFrom(source);
}

TScriptVariable::~TScriptVariable()
{
    ReleaseValueObject(true);
}

// Fills a record that holds nothing yet; an earlier value would leak. Images, volumes, masks,
// simulations and script arrays have no default object, so such a record has its type code but
// reads as null until something is stored. The same goes for an explicit untyped code, unlike the
// default constructor.
void TScriptVariable::InitDefault(int type)
{
    fType = type;
    switch (type) {
    case kScriptInt: fValue = new int(0); break;
    case kScriptComplex: fValue = new std::complex<float>(0.0f, 0.0f); break;
    case kScriptNumber: fValue = new float(0.0f); break;
    case kScriptString: fValue = new TString(); break;
    case kScriptFile: fValue = new TScriptFile(); break;
    case kScriptVector: fValue = new TDataVector(); break;
    case kScriptComplexVector: fValue = new TDataVector(0, true); break;
    case kScriptMatrix: fValue = new TMatrix(); break;
    case kScriptComplexMatrix: fValue = new TMatrix(0, 0, 0, true); break;
    case kScriptImageStack: StoreGuarded(kScriptImageStack, new TImageStack(), false); break;
    case kScriptMicroscope: fValue = new TScriptMicroscope(); break;
    case kScriptStructureRefinement: fValue = new StructureRefinement(); break;
    default: fValue = nullptr; break;
    }
}

// Overwrites the fields without releasing them, so this record must be empty. The source is
// stripped of pointer, guard and reference flag so that its destructor has nothing left to free. A
// reference stays a reference in its new place.
void TScriptVariable::MoveFrom(TScriptVariable& source)
{
    fType = source.fType;
    fReference = source.fReference;
    fValue = source.fValue;
    fGuard = source.fGuard;
    fGuarded = source.fGuarded;
    source.fValue = nullptr;
    source.fGuard.reset();
    source.fGuarded = false;
    source.fReference = false;
    source.fType = kScriptUntyped;
}

// Deep copy into a record that must not own anything, because the old pointer is simply
// overwritten. Scalars, strings, files and refinements get a default object when the source holds
// none; the other types keep their code and stay null.
void TScriptVariable::CopyValueFrom(const TScriptVariable& source)
{
    fType = source.fType;
    fValue = nullptr;
    // Read through Value, so that a source whose object was deleted elsewhere is copied as holding
    // none.
    void* v = source.Value();
    switch (fType) {
    case kScriptInt: fValue = new int(v ? *static_cast<int*>(v) : 0); break;
    case kScriptNumber: fValue = new float(v ? *static_cast<float*>(v) : 0.0f); break;
    case kScriptComplex:
        fValue = new std::complex<float>(v ? *static_cast<std::complex<float>*>(v) : std::complex<float>());
        break;
    case kScriptString: fValue = v ? new TString(*static_cast<TString*>(v)) : new TString(); break;
    case kScriptImage:
    case kScriptComplexImage:
        if (v) {
            auto* copy = CopyScriptImage(*static_cast<TImage*>(v));
            // The complex type code promises complex data. If the image behind it is real, the new
            // copy is converted and the source image stays as it was.
            if (fType == kScriptComplexImage && !copy->IsComplex())
                copy->MakeComplex();
            StoreGuarded(fType, copy, false);
        }
        break;
    case kScriptImage3D:
    case kScriptComplexImage3D:
        if (v) {
            // The typed null selects the constructor taking a box; no box means the whole volume.
            auto* copy = new TImage3D(*static_cast<TImage3D*>(v), static_cast<TIntBox*>(nullptr));
            // Data and volume carry their complex state separately, so both are changed. A volume
            // without data is left as it is.
            if (fType == kScriptComplexImage3D && !copy->IsComplex() && copy->GetData()) {
                copy->GetData()->MakeComplex();
                copy->SetComplex(true);
            }
            StoreGuarded(fType, copy, false);
        }
        break;
    case kScriptFile: fValue = new TScriptFile(v ? *static_cast<TScriptFile*>(v) : TScriptFile()); break;
    case kScriptVector:
    case kScriptComplexVector:
        if (v)
            fValue = new TDataVector(*static_cast<TDataVector*>(v));
        break;
    case kScriptMatrix:
    case kScriptComplexMatrix:
        if (v)
            fValue = new TMatrix(*static_cast<TMatrix*>(v));
        break;
    case kScriptArrayType:
        // Copies carry their elements (the record owns them; a shared array
        // would be freed twice).
        if (v)
            fValue = new TScriptArray(*static_cast<TScriptArray*>(v));
        break;
    case kScriptSimulation:
        if (v)
            StoreGuarded(fType, static_cast<TSimulation*>(v)->Clone(), false);
        break;
    case kScriptMicroscope:
        if (v)
            fValue = new TScriptMicroscope(*static_cast<TScriptMicroscope*>(v));
        break;
    case kScriptStructureRefinement:
        // A copy takes the settings; the structure is opened anew.
        fValue = new StructureRefinement(v ? *static_cast<StructureRefinement*>(v) : StructureRefinement());
        break;
    case kScriptMask:
        if (v) {
            // The clone is cast back to a mask before it is stored, because the untyped pointer is
            // later read as a TMask pointer.
            if (auto* copy = dynamic_cast<TMask*>(static_cast<TMask*>(v)->Clone()))
                StoreGuarded(fType, copy, false);
        }
        break;
    case kScriptImageStack:
        if (v)
            StoreGuarded(fType, new TImageStack(static_cast<TImageStack*>(v), static_cast<const TIntBox*>(nullptr)),
                         false);
        break;
    // Other codes copy as a code alone; the int cell of an untyped source is not carried over.
    default: break;
    }
}

// Replaces the fields without releasing the previous value, so callers clear the record first or
// start from an empty one.
void TScriptVariable::StoreGuarded(int type, void* object, bool reference)
{
    fType = type;
    fValue = object;
    fReference = reference;
    // The flag is needed beside the token because an empty weak pointer also reports itself
    // expired. Without it, a record that was given null or an unguarded object would look like one
    // whose object had been deleted.
    fGuarded = object && IsGuardedType(type);
    if (fGuarded)
        fGuard = GuardOf(type, object);
    else
        fGuard.reset();
}

// ------------------------------------------------------------------ release

void TScriptVariable::ReleaseValueObject(bool destroying)
{
    // Takes the raw pointer and empties the record before anything is deleted, so the record does
    // not point at an object under destruction. The type code is left in place, as the switch
    // below needs it.
    void* v = fValue;
    fValue = nullptr;
    // Has to be read before the guard is reset, since a reset token reports expired too.
    const bool gone = fGuarded && fGuard.expired();
    fGuard.reset();
    fGuarded = false;
    // Nothing to free: no object, one already deleted elsewhere, or one that belongs to another
    // holder. Going on would delete the last two a second time or under their owner.
    if (!v || gone || fReference) {
        fReference = false;
        return;
    }
    // The code picks the class to delete, so after SetType the held object must still fit the new
    // code.
    switch (fType) {
    case kScriptUntyped:
    case kScriptInt: delete static_cast<int*>(v); break;
    case kScriptNumber: delete static_cast<float*>(v); break;
    case kScriptComplex: delete static_cast<std::complex<float>*>(v); break;
    case kScriptString: delete static_cast<TString*>(v); break;
    case kScriptImage:
    case kScriptComplexImage: ReleaseScriptImage(static_cast<TImage*>(v)); break;
    case kScriptImage3D:
    case kScriptComplexImage3D: {
        auto* volume = static_cast<TImage3D*>(v);
        // As with images, a volume shown in a window is left to that window.
        if (!volume->GetWindow())
            delete volume;
        break;
    }
    case kScriptFile: delete static_cast<TScriptFile*>(v); break;
    case kScriptVector:
    case kScriptComplexVector: delete static_cast<TDataVector*>(v); break;
    case kScriptMatrix:
    case kScriptComplexMatrix: delete static_cast<TMatrix*>(v); break;
    // Arrays are freed on clearing too: keeping them would leak on every reassignment.
    case kScriptArrayType: delete static_cast<TScriptArray*>(v); break;
    case kScriptImageStack: {
        auto* stack = static_cast<TImageStack*>(v);
        if (!stack->GetWindow())
            delete stack;
        break;
    }
    case kScriptSimulation: delete static_cast<TSimulation*>(v); break;
    case kScriptMicroscope: delete static_cast<TScriptMicroscope*>(v); break;
    case kScriptStructureRefinement: delete static_cast<StructureRefinement*>(v); break;
    case kScriptMask: delete static_cast<TMask*>(v); break;
    default: break;
    }
    (void)destroying;
}

void ClearScriptVariable(TScriptVariable& record)
{
    // Release comes before the type is reset, because the release chooses the delete by type.
    // Name, alias and window-tag mark survive a clear.
    record.ReleaseValueObject(false);
    record.fTemporary = true;
    record.fType = kScriptUntyped;
}

// The caller receives an untyped pointer and a record that no longer knows its type or whether it
// was a reference. Both must be asked for beforehand: the type to cast the pointer, the reference
// flag to know whether the object may be freed. An object deleted elsewhere comes out as null.
void* TScriptVariable::ReleaseValue()
{
    void* v = Value();
    fValue = nullptr;
    fGuard.reset();
    fGuarded = false;
    fReference = false;
    fType = kScriptUntyped;
    return v;
}

// ------------------------------------------------------------------ fields

void TScriptVariable::SetName(const char* name)
{
    fName = LowerCasedScriptName(QByteArray(name ? name : ""));
}

void TScriptVariable::SetName(const QString& name)
{
    fName = LowerCasedScriptName(name.toLatin1());
}

// An expired guard gives null but changes nothing in the record: an image record whose image was
// deleted still reports an image type. Callers therefore test the pointer, not just the type.
void* TScriptVariable::Value() const
{
    if (fGuarded && fGuard.expired())
        return nullptr;
    return fValue;
}

bool TScriptVariable::HoldsValue() const
{
    return Value() != nullptr;
}

int TScriptVariable::IntValue() const
{
    return fType == kScriptInt && fValue ? *static_cast<int*>(fValue) : 0;
}

float TScriptVariable::NumberValue() const
{
    return fType == kScriptNumber && fValue ? *static_cast<float*>(fValue) : 0.0f;
}

std::complex<float> TScriptVariable::ComplexValue() const
{
    return fType == kScriptComplex && fValue ? *static_cast<std::complex<float>*>(fValue) : std::complex<float>();
}

// Reads the pointer directly, as strings are not guarded. Null can also mean a string record
// without a value, which SetString makes from a null argument.
TString* TScriptVariable::String() const
{
    return fType == kScriptString ? static_cast<TString*>(fValue) : nullptr;
}

// Goes through Value rather than the raw pointer, so an image deleted with its window reads as
// null. The accessors of the other guarded types do the same.
TImage* TScriptVariable::Image() const
{
    return IsImageType(fType) ? static_cast<TImage*>(Value()) : nullptr;
}

TImage3D* TScriptVariable::Image3D() const
{
    return IsVolumeType(fType) ? static_cast<TImage3D*>(Value()) : nullptr;
}

TScriptFile* TScriptVariable::File() const
{
    return fType == kScriptFile ? static_cast<TScriptFile*>(fValue) : nullptr;
}

TDataVector* TScriptVariable::Vector() const
{
    return fType == kScriptVector || fType == kScriptComplexVector ? static_cast<TDataVector*>(fValue) : nullptr;
}

TMatrix* TScriptVariable::Matrix() const
{
    return fType == kScriptMatrix || fType == kScriptComplexMatrix ? static_cast<TMatrix*>(fValue) : nullptr;
}

TScriptArray* TScriptVariable::ScriptArray() const
{
    return fType == kScriptArrayType ? static_cast<TScriptArray*>(fValue) : nullptr;
}

TImageStack* TScriptVariable::ImageStack() const
{
    return fType == kScriptImageStack ? static_cast<TImageStack*>(Value()) : nullptr;
}

TSimulation* TScriptVariable::Simulation() const
{
    return fType == kScriptSimulation ? static_cast<TSimulation*>(Value()) : nullptr;
}

StructureRefinement* TScriptVariable::Refinement() const
{
    return fType == kScriptStructureRefinement ? static_cast<StructureRefinement*>(Value()) : nullptr;
}

TScriptMicroscope* TScriptVariable::Microscope() const
{
    return fType == kScriptMicroscope ? static_cast<TScriptMicroscope*>(fValue) : nullptr;
}

TMask* TScriptVariable::Mask() const
{
    return fType == kScriptMask ? static_cast<TMask*>(Value()) : nullptr;
}

// ------------------------------------------------------------------ setters

void TScriptVariable::SetInt(int value)
{
    // A referenced cell is not written in place, since it belongs to another holder; the record
    // then gets a cell of its own.
    if (fType == kScriptInt && fValue && !fReference) {
        *static_cast<int*>(fValue) = value; // the common case of loops: no new cell
        // Matches the slower path, where the clear sets the flag. A caller that wants a lasting
        // variable has to call SetTemporary(false) after the set, as the script array's copy does.
        fTemporary = true;
        return;
    }
    ClearScriptVariable(*this);
    fType = kScriptInt;
    fValue = new int(value);
}

void TScriptVariable::SetNumber(float value)
{
    // Same shortcut as for ints; a record of another type, an int included, is cleared and given a
    // new float cell.
    if (fType == kScriptNumber && fValue && !fReference) {
        *static_cast<float*>(fValue) = value;
        fTemporary = true;
        return;
    }
    ClearScriptVariable(*this);
    fType = kScriptNumber;
    fValue = new float(value);
}

void TScriptVariable::SetComplex(std::complex<float> value)
{
    ClearScriptVariable(*this);
    fType = kScriptComplex;
    fValue = new std::complex<float>(value);
}

void TScriptVariable::SetString(const TString* value)
{
    // The copy is made before the clear because the argument may be the very string this record
    // owns; clearing first would leave nothing valid to copy. The other copying setters keep the
    // same order.
    TString* copy = value ? new TString(*value) : nullptr;
    ClearScriptVariable(*this);
    fType = kScriptString;
    fValue = copy;
}

void TScriptVariable::SetString(const QString& text)
{
    TString s(text);
    SetString(&s);
}

void TScriptVariable::SetImage(const TImage* image)
{
    // CopyScriptImage rather than the plain copy, so that the image's name comes along.
    TImage* copy = image ? CopyScriptImage(*image) : nullptr;
    ClearScriptVariable(*this);
    StoreGuarded(kScriptImage, copy, false);
}

void TScriptVariable::SetImage3D(const TImage3D* volume)
{
    TImage3D* copy = volume ? new TImage3D(*volume, static_cast<TIntBox*>(nullptr)) : nullptr;
    // A whole copy carries the volume's name (a declaration passes it on).
    if (copy)
        copy->SetName(volume->GetName());
    ClearScriptVariable(*this);
    StoreGuarded(kScriptImage3D, copy, false);
}

void TScriptVariable::SetVector(const TDataVector* vector)
{
    TDataVector* copy = vector ? new TDataVector(*vector) : nullptr;
    ClearScriptVariable(*this);
    fType = kScriptVector;
    fValue = copy;
}

void TScriptVariable::SetMatrix(const TMatrix* matrix)
{
    TMatrix* copy = matrix ? new TMatrix(*matrix) : nullptr;
    ClearScriptVariable(*this);
    fType = kScriptMatrix;
    fValue = copy;
}

void TScriptVariable::SetScriptArray(const TScriptArray* array)
{
    // Copying an array can throw on an element that is not a number. As this happens before the
    // clear, the record then keeps its old value.
    TScriptArray* copy = array ? new TScriptArray(*array) : nullptr;
    ClearScriptVariable(*this);
    fType = kScriptArrayType;
    fValue = copy;
}

void TScriptVariable::SetImageStack(const TImageStack* stack)
{
    TImageStack* copy = stack ? new TImageStack(stack, static_cast<const TIntBox*>(nullptr)) : nullptr;
    ClearScriptVariable(*this);
    StoreGuarded(kScriptImageStack, copy, false);
}

void TScriptVariable::AdoptImage(TImage* image)
{
    // The clear runs first, so the image must not be one this record already owns: it would be
    // deleted before being stored again. This holds for the other Adopt methods as well.
    ClearScriptVariable(*this);
    // The type code follows the data, so handlers need not say which kind they made; null is filed
    // as a real image.
    StoreGuarded(image && image->IsComplex() ? kScriptComplexImage : kScriptImage, image, false);
}

void TScriptVariable::AdoptImage3D(TImage3D* volume)
{
    ClearScriptVariable(*this);
    StoreGuarded(volume && volume->IsComplex() ? kScriptComplexImage3D : kScriptImage3D, volume, false);
}

void TScriptVariable::AdoptImageStack(TImageStack* stack)
{
    ClearScriptVariable(*this);
    StoreGuarded(kScriptImageStack, stack, false);
}

void TScriptVariable::AdoptVector(TDataVector* vector)
{
    ClearScriptVariable(*this);
    // Vectors carry no guard, so the fields are set directly. From here on the record is the sole
    // owner and deletes the vector on the next clear.
    fType = vector && vector->IsComplex() ? kScriptComplexVector : kScriptVector;
    fValue = vector;
}

void TScriptVariable::AdoptMatrix(TMatrix* matrix)
{
    ClearScriptVariable(*this);
    fType = matrix && matrix->IsComplex() ? kScriptComplexMatrix : kScriptMatrix;
    fValue = matrix;
}

void TScriptVariable::AdoptFile(TScriptFile* file)
{
    ClearScriptVariable(*this);
    fType = kScriptFile;
    fValue = file;
}

void TScriptVariable::AdoptMicroscope(TScriptMicroscope* microscope)
{
    ClearScriptVariable(*this);
    fType = kScriptMicroscope;
    fValue = microscope;
}

void TScriptVariable::AdoptMask(TMask* mask)
{
    ClearScriptVariable(*this);
    StoreGuarded(kScriptMask, mask, false);
}

void TScriptVariable::AdoptSimulation(TSimulation* simulation)
{
    ClearScriptVariable(*this);
    StoreGuarded(kScriptSimulation, simulation, false);
}

void TScriptVariable::AdoptScriptArray(TScriptArray* array)
{
    ClearScriptVariable(*this);
    fType = kScriptArrayType;
    fValue = array;
}

void TScriptVariable::ReferenceImage(TImage* image)
{
    // If the record owned this same image, the clear could delete it before it is bound, so the
    // image must have another owner.
    ClearScriptVariable(*this);
    // The reference flag is set for a real object and stays off for null, so an empty record does
    // not pass for a borrowed one.
    StoreGuarded(image && image->IsComplex() ? kScriptComplexImage : kScriptImage, image, image != nullptr);
}

void TScriptVariable::ReferenceImage3D(TImage3D* volume)
{
    ClearScriptVariable(*this);
    StoreGuarded(volume && volume->IsComplex() ? kScriptComplexImage3D : kScriptImage3D, volume, volume != nullptr);
}

void TScriptVariable::ReferenceImageStack(TImageStack* stack)
{
    ClearScriptVariable(*this);
    StoreGuarded(kScriptImageStack, stack, stack != nullptr);
}

void TScriptVariable::ReferenceRefinement(StructureRefinement* refinement)
{
    ClearScriptVariable(*this);
    // Guarded: a value passed on outlives the variable that owns the object.
    StoreGuarded(kScriptStructureRefinement, refinement, refinement != nullptr);
}

void TScriptVariable::ReferenceSimulation(TSimulation* simulation)
{
    ClearScriptVariable(*this);
    // Guarded: a simulation whose document was closed reads as none.
    StoreGuarded(kScriptSimulation, simulation, simulation != nullptr);
}

// ------------------------------------------------------------------ numbers

float GetNumberArgument(const TScriptVariable& record)
{
    // Both error branches count on ThrowScriptText not returning: the string case has no break,
    // and the function has no value to return after the switch.
    switch (record.Type()) {
    case kScriptInt: return float(record.IntValue());
    case kScriptNumber: return record.NumberValue();
    case kScriptString: {
        int line = 0;
        QString text;
        CurrentScriptLine(&line, &text);
        const TString* s = record.String();
        // Script line and string are filled in by one call, so a "%3" that happens to stand in the
        // script line is shown as text and not replaced.
        ThrowScriptText(QStringLiteral("Line %1: '%2'\nExpected a Number. Encountered the string: '%3'")
                            .arg(line)
                            .arg(text, s ? s->ToQString() : QString()));
    }
    default:
        ThrowScriptText(QStringLiteral("Variable '%1' is expected to be of type NUMBER").arg(record.NameText()));
    }
}

int GetIntArgument(const TScriptVariable& record)
{
    // Ints are returned directly; a detour through float would round large ones, 16777217 to
    // 16777216 for example.
    if (record.Type() == kScriptInt)
        return record.IntValue();
    const float x = GetNumberArgument(record);
    // The upper bound is exclusive and the lower one inclusive: 2147483648 is refused, while
    // -2147483648 is still an int. The test, which also stops NaN and infinities, must precede the
    // cast, whose result is undefined for such values.
    if (!std::isfinite(x) || x >= 2147483648.0f || x < -2147483648.0f)
        ThrowScriptText(QStringLiteral("The number %1 is not a valid whole number").arg(FormatNumber(x)));
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return int(x);
}

QString FormatComplexNumber(float re, float im)
{
    return FormatComplexPart(re) + QStringLiteral(", ") + FormatComplexPart(im);
}

// The caller owns the new image; here it goes into a record through StoreGuarded.
TImage* CopyScriptImage(const TImage& image)
{
    auto* copy = new TImage(image);
    copy->SetName(image.GetName());
    return copy;
}

// ------------------------------------------------------------------ script arrays

TScriptArray::TScriptArray(int count, int elementType) : fElementType(elementType)
{
    // A negative count makes an empty array. Without the clamp, -1 would turn into a huge unsigned
    // size and the reserve would fail.
    fElements.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<TScriptVariable>(elementType);
        // The constructor taking just a type makes temporaries, but elements are lasting storage.
        e->SetTemporary(false);
        fElements.push_back(std::move(e));
    }
}

// First builds a full set of default elements, then overwrites their values one by one. Since the
// delegated constructor has finished by then, a throw in the loop still runs the destructor and
// frees the elements.
TScriptArray::TScriptArray(const TScriptArray& source) : TScriptArray(source.Count(), source.fElementType)
{
    for (int i = 0; i < Count(); ++i) {
        const TScriptVariable& from = source.Element(i);
        TScriptVariable& to = Element(i);
        if (fElementType == kScriptComplex) {
            to.SetComplex(from.ComplexValue());
        } else {
            const float x = GetNumberArgument(from);
            if (fElementType == kScriptInt)
                to.SetInt(int(x));
            else
                to.SetNumber(x);
        }
        // The setters above mark the element temporary again, so the flag is taken back after each
        // one.
        to.SetTemporary(false);
    }
}

TScriptArray::~TScriptArray() = default;

// Each call returns the same record, made on the first call. A reference kept from an earlier call
// sees the next result written there, so a value needed for longer has to be copied or moved out
// first.
TScriptVariable& ScriptResult()
{
    static TScriptVariable result;
    return result;
}
