#pragma once
// The value record of the script language: named variables, temporaries,
// argument records, script-array elements and the result record all are a
// TScriptVariable. It carries a type code and the value object of that type,
// owned unless the reference flag is set.
//
// Objects that a window may own (images, volumes, masks) are held together
// with a weak token of the object: when the window closes and deletes the
// object, the record reads as holding nothing instead of pointing at freed
// memory. Errors: ScriptRuntimeError (ends the run) or a thrown script text
// (TScriptException, a script try catches it), as each operation says.
#include <QByteArray>
#include <QString>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

class TDataVector;
class TImage;
class TImage3D;
class TImageStack;
class TMask;
class TMatrix;
class TScriptArray;
class TScriptFile;
class TScriptMicroscope;
class TSimulation;
class TString;
class StructureRefinement;

enum ScriptTypeCode : int {
    kScriptUntyped = 0,
    kScriptVoid = 1,
    kScriptInt = 2,
    kScriptComplex = 3,
    kScriptNumber = 4,
    kScriptString = 5,
    kScriptImage = 6,
    kScriptComplexImage = 7,
    kScriptImage3D = 8,
    kScriptComplexImage3D = 9,
    kScriptFile = 10,
    kScriptVector = 11,
    kScriptComplexVector = 12,
    kScriptMatrix = 13,
    kScriptComplexMatrix = 14,
    kScriptArrayType = 15,
    kScriptUnusedType = 16,
    kScriptImageStack = 17,
    kScriptSimulation = 18,
    kScriptStructureRefinement = 19,
    kScriptMicroscope = 20,
    kScriptMask = 21
};

// Names are held lower-cased, at most this many characters.
constexpr int kScriptNameLength = 67;

bool IsImageType(int type);    // 6, 7
bool IsVolumeType(int type);   // 8, 9
bool IsScalarType(int type);   // 2, 4 (the numbers GetNumberArgument reads)

class TScriptVariable {
public:
    // "arg", temporary, type 0 holding an int 0.
    TScriptVariable();
    // "arg", temporary, the type's default value.
    explicit TScriptVariable(int type);
    // Name lower-cased (cut to kScriptNameLength), not temporary, the type's default.
    TScriptVariable(const char* name, int type);
    TScriptVariable(const QString& name, int type);
    // "arg", temporary, a copy of the source's value.
    TScriptVariable(const TScriptVariable& source);
    // Takes the source's value; the source is left untyped and empty.
    TScriptVariable(TScriptVariable&& source) noexcept;
    ~TScriptVariable();

    // ---- fields ----
    const QByteArray& Name() const { return fName; }
    QString NameText() const { return QString::fromLatin1(fName); }
    void SetName(const char* name);
    void SetName(const QString& name);
    int Type() const { return fType; }
    // Changes the code only (the value is the caller's concern).
    void SetType(int type) { fType = type; }
    bool IsTemporary() const { return fTemporary; }
    void SetTemporary(bool on) { fTemporary = on; }
    bool IsReference() const { return fReference; }
    // Set on the variable a window's tag made: index lists after a tag follow
    // rules of their own (corners with both ends included, real parts).
    bool IsWindowTag() const { return fWindowTag; }
    void MarkWindowTag() { fWindowTag = true; }
    TScriptVariable* Alias() const { return fAlias; }
    void SetAlias(TScriptVariable* alias) { fAlias = alias; }
    // True when the record holds a value object (a guarded object that was
    // deleted elsewhere counts as none).
    bool HoldsValue() const;

    // ---- typed access: null (or 0) when the record holds another type ----
    int IntValue() const;                       // type 2
    float NumberValue() const;                  // type 4
    std::complex<float> ComplexValue() const;   // type 3
    TString* String() const;                    // type 5
    TImage* Image() const;                      // 6, 7
    TImage3D* Image3D() const;                  // 8, 9
    TScriptFile* File() const;                  // 10
    TDataVector* Vector() const;                // 11, 12
    TMatrix* Matrix() const;                    // 13, 14
    TScriptArray* ScriptArray() const;          // 15
    TImageStack* ImageStack() const;            // 17
    TSimulation* Simulation() const;            // 18
    StructureRefinement* Refinement() const;    // 19
    TScriptMicroscope* Microscope() const;      // 20
    TMask* Mask() const;                        // 21
    // Any held object as stored (guarded objects checked).
    void* Value() const;

    // ---- setters (each clears the record first; null objects give a record holding none) ----
    void SetInt(int value);
    void SetNumber(float value);
    void SetComplex(std::complex<float> value);
    void SetString(const TString* value);
    void SetString(const QString& text);
    void SetImage(const TImage* image);        // copy, type 6
    void SetImage3D(const TImage3D* volume);   // copy, type 8
    void SetVector(const TDataVector* vector); // copy, type 11
    void SetMatrix(const TMatrix* matrix);     // copy, type 13
    void SetScriptArray(const TScriptArray* array);
    void SetImageStack(const TImageStack* stack); // copy, type 17

    // Results of handlers: the record takes ownership of a new object (type
    // 7 / 9 / 12 / 14 when the object is complex). Null gives a record of
    // that kind holding none.
    void AdoptImage(TImage* image);
    void AdoptImage3D(TImage3D* volume);
    void AdoptImageStack(TImageStack* stack);
    void AdoptVector(TDataVector* vector);
    void AdoptMatrix(TMatrix* matrix);
    void AdoptFile(TScriptFile* file);
    void AdoptMicroscope(TScriptMicroscope* microscope);
    void AdoptMask(TMask* mask);
    void AdoptSimulation(TSimulation* simulation);
    void AdoptScriptArray(TScriptArray* array);
    // Binds an object the record does not own (a window's image, a volume or
    // stack another holder owns): the reference flag is set and the object is
    // never freed by the record. Images and volumes are guarded.
    void ReferenceImage(TImage* image);
    void ReferenceImage3D(TImage3D* volume);
    void ReferenceImageStack(TImageStack* stack);
    void ReferenceSimulation(TSimulation* simulation);
    void ReferenceRefinement(StructureRefinement* refinement);
    // Gives up the value without freeing it; the record becomes untyped and empty.
    void* ReleaseValue();

    // ---- assignment (copy and take-over) ----
    TScriptVariable& operator=(const TScriptVariable& source);
    // The source is a temporary about to be discarded: objects move instead of being copied.
    void AssignFromTemporary(TScriptVariable& source);
    // A declaration's initial value (a temporary) into the declared type: an
    // int truncates, a complex number takes a real with imaginary part 0, a
    // string receives the number as "%d", "%f" or "%f,%f"; other values are
    // taken over as by AssignFromTemporary. The source's temporary flag comes along.
    void ConvertFrom(TScriptVariable& source);

    // ---- comparison and logic: new temporaries ----
    TScriptVariable operator==(const TScriptVariable& right) const;
    TScriptVariable operator!=(const TScriptVariable& right) const;
    TScriptVariable operator<(const TScriptVariable& right) const;
    TScriptVariable operator<=(const TScriptVariable& right) const;
    TScriptVariable operator>(const TScriptVariable& right) const;
    TScriptVariable operator>=(const TScriptVariable& right) const;
    TScriptVariable operator&&(const TScriptVariable& right) const;
    TScriptVariable operator||(const TScriptVariable& right) const;

    // ---- arithmetic: the left record changes in place ----
    TScriptVariable& operator+=(const TScriptVariable& right);
    TScriptVariable& operator-=(const TScriptVariable& right);
    TScriptVariable& operator*=(const TScriptVariable& right);
    TScriptVariable& operator/=(const TScriptVariable& right);
    TScriptVariable& operator%=(const TScriptVariable& right);
    void Negate();

    friend void ClearScriptVariable(TScriptVariable& record);

private:
    void InitDefault(int type);
    void ReleaseValueObject(bool destroying);
    void StoreGuarded(int type, void* object, bool reference);
    void CopyValueFrom(const TScriptVariable& source);
    void AssignToImage(const TScriptVariable& source, bool takeOver = false);
    void AssignToVolume(const TScriptVariable& source);
    void MoveFrom(TScriptVariable& source);

    QByteArray fName;
    int fType = kScriptUntyped;
    bool fTemporary = true;
    bool fReference = false;
    bool fWindowTag = false;
    TScriptVariable* fAlias = nullptr;
    void* fValue = nullptr;
    // Set for guarded objects (images, volumes, masks): expired means deleted.
    std::weak_ptr<const void> fGuard;
    bool fGuarded = false;
};

// Releases the value (by the release rules) and leaves the record untyped,
// temporary and empty.
void ClearScriptVariable(TScriptVariable& record);

// An int converted to float, or a number; a string throws "Line %d: ...
// Expected a Number. Encountered the string: ..."; any other type throws
// "Variable '%s' is expected to be of type NUMBER". Both as script texts.
float GetNumberArgument(const TScriptVariable& record);
// An int index from a number argument, refusing values outside the int range.
int GetIntArgument(const TScriptVariable& record);

// Script text of a complex pair: "re, im" with the complex formatter's rules.
QString FormatComplexNumber(float re, float im);

// The script array (type 15): element records of one element type (2 int,
// 3 complex number, 4 number). The array owns its elements. Every element is
// made with its value when the array is declared, so an element read by index
// is never empty (no "Invalid entry into the Array" can arise); an index out of
// range is "Outside of Array bounds".
class TScriptArray {
public:
    TScriptArray(int count, int elementType);
    TScriptArray(const TScriptArray& source); // by the copy rule of script arrays
    ~TScriptArray();
    int Count() const { return int(fElements.size()); }
    int ElementType() const { return fElementType; }
    bool IsComplex() const { return fElementType == kScriptComplex; }
    TScriptVariable& Element(int i) { return *fElements[std::size_t(i)]; }
    const TScriptVariable& Element(int i) const { return *fElements[std::size_t(i)]; }

private:
    std::vector<std::unique_ptr<TScriptVariable>> fElements;
    int fElementType = kScriptNumber;
};

// "a" or "A" followed only by digits (a window tag, "a" alone is 0); the
// number (at most 32767) in tag when given.
bool IsNumberedImageName(const QByteArray& name, int* tag = nullptr);

// A whole copy of an image that keeps its name (the image copy itself does not).
TImage* CopyScriptImage(const TImage& image);

// A new n x 1 image (complex for complex elements) shown as a line plot;
// elements that are not numbers throw as GetNumberArgument does.
TImage* ImageFromScriptArray(const TScriptArray& array);

// The result record of every built-in, member and expression.
TScriptVariable& ScriptResult();
