// Declarations: a type word and declarators, each with an optional array size,
// constructor arguments and initial value. Sizes are checked before anything
// is allocated.
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "image/TImage.h"
#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/TScriptFile.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include <QFile>
#include <cmath>

namespace {
using K = TScriptNodeKind;

// The types whose value may be bound with the ':' form of an initial value.
bool IsObjectType(int type) { return IsImageType(type) || IsVolumeType(type) || type == kScriptImageStack; }
} // namespace

// Each declarator is finished before the next begins, so in "number n = 3, m = n" the second can
// use the first.
void TScriptInterpreterState::Declare(const TScriptNode& declaration, bool global)
{
    for (const TScriptDeclarator& d : declaration.declarators)
        DeclareOne(declaration, d, global);
}

// Reads a size as a whole number, cutting the fraction: 3.9 becomes 3, while 0.5 becomes 0 and is
// refused. The comparisons are written negated so that a NaN, which fails every comparison, is
// refused too. The upper limit is tested before the cast to int.
int TScriptInterpreterState::SizeArgument(TScriptVariable& value, const char* what)
{
    const float x = std::trunc(GetNumberArgument(value));
    if (!(x > 0.0f))
        ScriptRuntimeError(QStringLiteral("The %1 must be above 0").arg(QLatin1String(what)));
    if (!(double(x) <= double(fMaxObjectElements)))
        ScriptRuntimeError(QStringLiteral("The %1 is too large").arg(QLatin1String(what)));
    return int(x);
}

// Creates the record, gives it its array or constructor value and then applies the initial value.
// A local is in the frame before its expressions are evaluated. A global joins fGlobals only at
// the very end, so an error on the way leaves no half-made global behind.
void TScriptInterpreterState::DeclareOne(const TScriptNode& declaration, const TScriptDeclarator& d, bool global)
{
    fOffset = d.offset;
    const int type = declaration.type;
    auto made = std::make_unique<TScriptVariable>(d.name.c_str(), type);
    made->SetTemporary(false);
    TScriptVariable* v = made.get();
    if (global) {
        if (int(fGlobals.size()) >= kMaxScriptGlobals)
            ScriptRuntimeError(QStringLiteral("Too many global variables (at most %1)").arg(kMaxScriptGlobals));
    } else {
        // The frame takes ownership and made is empty afterwards, so the rest of the method must
        // work through v. For a global, v points at the record that made still owns.
        v = AddLocalVariable(std::move(made), d.nameId);
    }
    if (d.arraySize) {
        TScriptVariable size;
        Evaluate(*d.arraySize, size);
        // Evaluating the size may have moved the script position; it is set back so that the
        // errors below refer to this declarator. The same is done after the initial value.
        fOffset = d.offset;
        const float n = std::trunc(GetNumberArgument(size));
        // Zero is allowed and makes an empty array, and a size of 2.9 makes 2 elements. A NaN
        // fails the negated test and is refused.
        if (!(n >= 0.0f))
            ScriptRuntimeError("The size of an array must not be negative");
        if (!(double(n) <= double(kMaxScriptArrayElements)))
            ScriptRuntimeError("The array is too large");
        ClearScriptVariable(*v);
        // Set again after the clear, because the record must go on counting as a variable and not
        // as a passing value.
        v->SetTemporary(false);
        v->AdoptScriptArray(new TScriptArray(int(n), type));
    } else if (d.hasConstructor) {
        Construct(*v, type, d);
    }
    if (d.initOp) {
        // A local scalar brings no image size, so the width left by an earlier target is replaced
        // by 1. Height and depth are not touched.
        if (!global && (type == kScriptInt || type == kScriptComplex || type == kScriptNumber))
            fTargetWidth = 1;
        // The target must be set before Evaluate, since parts of the expression can depend on it:
        // coordinate names, for one, take their size from the target.
        fTargetVariable = v;
        fTargetComplex = type == kScriptComplex || type == kScriptComplexImage || type == kScriptComplexImage3D;
        TScriptVariable value;
        Evaluate(*d.init, value);
        fOffset = d.offset;
        // The ':' form hands the object over through AssignFromTemporary without converting it, so
        // numbers, strings and other plain values are refused.
        if (d.initOp == ':') {
            if (!IsObjectType(value.Type()))
                ScriptRuntimeError(QString::fromLatin1(global ? "%1 is not an image variable" : "%1 is not an image or stack variable")
                                       .arg(value.NameText()));
            ClearScriptVariable(*v);
            v->SetTemporary(false);
            v->AssignFromTemporary(value);
            v->SetTemporary(false);
        } else {
            // The initial value is converted into the declared type: complex z = 3
            // is 3 + 0i, string t = 2.5 is "2.500000" (an assignment later
            // follows the assignment table).
            const QString name = value.Image()     ? value.Image()->GetName()
                                 : value.Image3D()   ? value.Image3D()->GetName()
                                 : value.ImageStack() ? value.ImageStack()->GetName()
                                                      : QString();
            // Noted before the value is converted or assigned, as is the name above, because the
            // value may have given up its object by then. The stack check below therefore asks
            // what was given, while the image and volume checks ask what the variable became.
            const bool stackGiven = value.Type() == kScriptImageStack;
            // A local initial value that is not a temporary is copied.
            if (global || value.IsTemporary())
                v->ConvertFrom(value);
            else
                *v = value;
            // The test has to follow the conversion, which can leave the record with another type
            // than the declared one.
            if (IsImageType(type) && !IsImageType(v->Type()))
                ScriptRuntimeError(QStringLiteral("Cannot assign a variable of type Image to %1 which is not an image variable")
                                       .arg(v->NameText()));
            if (IsVolumeType(type) && !IsVolumeType(v->Type()))
                ScriptRuntimeError(QString::fromLatin1(global ? "Cannot assign a variable of type Image3D to %1 which is not an image variable"
                                                         : "Cannot assign a variable of type Image3D to %1 which is not an Image3D variable")
                                       .arg(v->NameText()));
            if (type == kScriptImageStack && !stackGiven)
                ScriptRuntimeError(QString::fromLatin1(global ? "Cannot assign a variable of type ImageStack to %1 which is not an image variable"
                                                         : "Cannot assign a variable of type ImageStack to %1 which is not an ImageStack variable")
                                       .arg(v->NameText()));
            // The new object carries on the name of the object it was made from: after "image b =
            // a" the image in b is named like the one in a. A value without an object, such as a
            // number, has no name to pass on.
            if (!name.isEmpty()) {
                if (IsImageType(type) && v->Image())
                    v->Image()->SetName(name);
                if (IsVolumeType(type) && v->Image3D()) {
                    v->Image3D()->SetName(name);
                    // A volume's section image has a name of its own, which must be changed
                    // together with the volume's.
                    if (TSectionImage* section = v->Image3D()->GetSectionImage())
                        section->SetName(name);
                }
                if (type == kScriptImageStack && v->ImageStack())
                    v->ImageStack()->SetName(name);
            }
        }
    }
    if (global) {
        // Ownership passes to the list of globals here, and the generation count is advanced
        // because the set of visible names has changed.
        fGlobals.push_back({std::move(made), d.nameId, nullptr});
        ++fScopeGeneration;
    }
}

// Gives a freshly declared variable its value from the arguments in parentheses. All arguments are
// evaluated first, in order, whatever the type; the type then decides how many are used. For the
// scalar, file, vector and refinement types, surplus arguments are ignored.
void TScriptInterpreterState::Construct(TScriptVariable& v, int type, const TScriptDeclarator& d)
{
    std::vector<std::unique_ptr<TScriptVariable>> args;
    for (const TScriptNodePtr& a : d.constructorArgs) {
        args.push_back(std::make_unique<TScriptVariable>());
        Evaluate(*a, *args.back());
    }
    fOffset = d.offset;
    const int n = int(args.size());
    // Converts an argument only when it is asked for, so a text argument is not forced into a
    // number before its type has been looked at.
    auto number = [&](int i) { return GetNumberArgument(*args[size_t(i)]); };
    switch (type) {
    case kScriptInt:
        if (n >= 1) {
            // The range is tested in double before the cast, because casting a value outside the
            // int range is undefined. -2.7 becomes -2, while 2147483648 and NaN are refused.
            const double t = std::trunc(double(number(0)));
            if (!(t >= -2147483648.0 && t <= 2147483647.0))
                ScriptRuntimeError("The number is too large for an int");
            v.SetInt(int(t));
        }
        break;
    case kScriptNumber:
        if (n >= 1)
            v.SetNumber(number(0));
        break;
    case kScriptComplex:
        // One argument may be complex or a plain number, so 3 gives 3 + 0i; another type gives 0 +
        // 0i without an error. With two or more, the first two are the real and imaginary parts.
        if (n == 1) {
            const int t = args[0]->Type();
            if (t == kScriptComplex)
                v.SetComplex(args[0]->ComplexValue());
            else if (t == kScriptInt || t == kScriptNumber)
                v.SetComplex({number(0), 0.0f});
            else
                v.SetComplex({0.0f, 0.0f});
        } else if (n >= 2) {
            v.SetComplex({number(0), number(1)});
        }
        break;
    case kScriptImage:
    case kScriptComplexImage:
    case kScriptMatrix:
    case kScriptComplexMatrix:
    case kScriptImage3D:
    case kScriptComplexImage3D: {
        const bool volume = IsVolumeType(type);
        const int sizes = volume ? 3 : 2;
        int first = 0;
        QString title;
        // A leading text is a title and moves the sizes along by one: for ("t", 64, 32), first is
        // 1 and n - first is 2.
        if (n > 0 && args[0]->Type() == kScriptString) {
            title = args[0]->String() ? args[0]->String()->ToQString() : QString();
            first = 1;
        }
        // After the title, a plane type takes 2 or 3 arguments and a volume 3 or 4, the last being
        // the optional initial value.
        if (n - first < sizes)
            ScriptSyntaxError(kCommaExpected);
        if (n - first > sizes + 1)
            ScriptSyntaxError(kParenthesesExpected);
        // The unused third side stays 1 for plane types, so the product below holds for both
        // shapes.
        int size[3] = {1, 1, 1};
        const char* what[3] = {"width", "height", "depth"};
        if (type == kScriptMatrix || type == kScriptComplexMatrix) {
            what[0] = "number of rows";
            what[1] = "number of columns";
        }
        for (int i = 0; i < sizes; ++i)
            size[i] = SizeArgument(*args[size_t(first + i)], what[i]);
        // Each side can pass SizeArgument while the whole does not: 100000 x 100000 is 10000000000
        // elements, above the default limit of 268435456. The product is taken in double so it
        // cannot overflow.
        if (double(size[0]) * size[1] * size[2] > double(fMaxObjectElements))
            ScriptRuntimeError("The image is too large");
        // Prepares the "= value" part, which DeclareOne evaluates after this method: "image a(64,
        // 32) = irow" builds irow at 64 x 32. The constructor's own arguments have already been
        // evaluated by now. A depth of 0 marks a plane target.
        fTargetWidth = size[0];
        fTargetHeight = size[1];
        fTargetDepth = volume ? size[2] : 0;
        const bool hasInitial = n - first == sizes + 1;
        // The title names the object only when an initial value is given as well; otherwise the
        // variable's own name is used.
        const QString name = hasInitial && first == 1 ? title : QString::fromStdString(d.name);
        ClearScriptVariable(v);
        v.SetTemporary(false);
        if (type == kScriptMatrix || type == kScriptComplexMatrix) {
            v.AdoptMatrix(new TMatrix(size[0], size[1], 0, type == kScriptComplexMatrix));
            break;
        }
        if (volume) {
            auto* made = type == kScriptImage3D ? new TImage3D(size[0], size[1], size[2], nullptr, kPixelFloat32, 90.0f, false)
                                                : new TImage3D(size[0], size[1], size[2], 2, 90.0f);
            made->SetName(name);
            v.AdoptImage3D(made);
        } else {
            auto* made = new TImage(size[0], size[1], type == kScriptImage ? kPixelFloat32 : kPixelComplex32);
            made->SetName(name);
            v.AdoptImage(made);
        }
        // Comes after the adoption, so the declared type is the one the record ends up with.
        v.SetType(type);
        // The name is given once more because the assignment can replace the object that was just
        // named.
        if (hasInitial) {
            TScriptVariable& initial = *args.back();
            v = initial;
            if (v.Image())
                v.Image()->SetName(name);
            else if (v.Image3D())
                v.Image3D()->SetName(name);
        }
        break;
    }
    case kScriptStructureRefinement:
        // The set-up is read from the settings file; a text the reader refuses
        // stops the run before the refinement takes any of it.
        if (n >= 1 && args[0]->Type() == kScriptString && args[0]->String() && v.Refinement()) {
            QFile file(CompleteScriptPath(args[0]->String()->ToQString()));
            if (!file.open(QIODevice::ReadOnly))
                ScriptRuntimeError("Settings file does not exist");
            const QByteArray text = file.readAll();
            QString error;
            // A scratch refinement takes the first reading. Only a text it accepts is read again
            // into the variable, so the result of the second reading needs no test.
            StructureRefinement check;
            if (!ParseRefinementSettings(text, check, error))
                ScriptRuntimeError(error);
            ParseRefinementSettings(text, *v.Refinement(), error);
        }
        break;
    case kScriptFile:
        // Without a text argument the variable stays as it was declared, and no error is raised.
        if (n >= 1 && args[0]->Type() == kScriptString && args[0]->String()) {
            ClearScriptVariable(v);
            v.SetTemporary(false);
            v.AdoptFile(new TScriptFile(args[0]->String()->ToQString()));
        }
        break;
    case kScriptVector:
    case kScriptComplexVector:
        if (n >= 1) {
            // A length of 0 is allowed, and 0.9 is cut to 0. The range test precedes the cast and
            // refuses NaN as well.
            const float len = std::trunc(number(0));
            if (!(len >= 0.0f) || !(double(len) <= double(fMaxObjectElements)))
                ScriptRuntimeError("The length of a vector must be between 0 and the size limit");
            ClearScriptVariable(v);
            v.SetTemporary(false);
            v.AdoptVector(new TDataVector(int(len), type == kScriptComplexVector));
        }
        break;
    default:
        break;
    }
}
