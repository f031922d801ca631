// The expression levels: assignment, logical and conditional, relational,
// additive, multiplicative, prefix and power, operands. Values and the
// operations on them are the value record's (TScriptVariable); expressions of
// plain numbers take a short path that gives the same values without records.
#include "core/numerics/ScriptError.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include <cmath>

namespace {
using K = TScriptNodeKind;

// Tells whether a type code counts as a value that a call can hand back or that can have members.
// 2 to 15 and 17 to 20 pass, while 16 and codes below 2 fail, so renumbering the script types
// means changing these ranges too.
bool IsValueTypeCode(int type) { return (type >= 2 && type <= 15) || (type >= 17 && type <= 20); }

// The record takes the value and type of a new record (comparisons, logic).
void TakeRecord(TScriptVariable& result, TScriptVariable& record)
{
    ClearScriptVariable(result);
    result.AssignFromTemporary(record);
}

void ApplyArithmetic(int op, TScriptVariable& result, const TScriptVariable& right)
{
    switch (op) {
    case '+': result += right; break;
    case '-': result -= right; break;
    case '*': result *= right; break;
    case '/': result /= right; break;
    // An operator without a case above is treated as remainder, so a new one needs its own case.
    default: result %= right; break;
    }
}

// Comparisons and logic give a new record, which the result becomes.
void ApplyComparison(int op, TScriptVariable& result, const TScriptVariable& right)
{
    // The left operand is result itself, so the comparison is finished in a separate record before
    // TakeRecord clears result.
    TScriptVariable record;
    switch (op) {
    case kOpLess: record = result < right; break;
    case kOpLessEqual: record = result <= right; break;
    case kOpGreater: record = result > right; break;
    case kOpGreaterEqual: record = result >= right; break;
    case kOpEqual: record = result == right; break;
    case kOpNotEqual: record = result != right; break;
    case kOpAnd: record = result && right; break;
    default: record = result || right; break;
    }
    TakeRecord(result, record);
}

void RefreshShownObject(TScriptVariable& v)
{
    // Objects without a window are skipped. For a volume the section image is reset before the
    // redraw, so that drawing starts from the changed data.
    if (TImage* image = v.Image(); image && image->GetWindow()) {
        image->RebuildDisplay(true);
        image->Redraw();
    } else if (TImage3D* volume = v.Image3D(); volume && volume->GetWindow()) {
        volume->ResetSectionImage();
        volume->Redraw();
    }
}

// Accepts an "a" or "A" followed by nothing but digits: "A7" and "a12" pass, "A7b" and "B7" do
// not. The letter alone passes too, because the loop then has nothing to check.
bool NumberedImageName(const std::string& name)
{
    if (name.empty() || (name[0] != 'a' && name[0] != 'A'))
        return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}
} // namespace

// Dispatches on the node kind and leaves the value in result. The left operand of an operator is
// evaluated straight into result, which then serves as the accumulator. Kinds that yield no value
// leave result as it was or clear it, so a caller must not assume that it was filled.
void TScriptInterpreterState::Evaluate(const TScriptNode& n, TScriptVariable& result)
{
    switch (n.kind) {
    case K::Number:
        result.SetNumber(n.number);
        return;
    case K::String:
        result.SetString(QString::fromUtf8(n.text));
        return;
    case K::Name:
        EvaluateName(n, result);
        return;
    case K::Call:
        EvaluateCall(n, result);
        return;
    case K::MemberCall:
        EvaluateMemberCall(n, result);
        return;
    case K::Index: {
        fOffset = n.offset;
        TScriptVariable* v = VariableOrWindowTag(n);
        if (!v)
            ScriptRuntimeError(QStringLiteral(" '%1' is not defined").arg(QString::fromStdString(n.name)));
        result.SetName(v->Name().constData());
        ReadIndexed(n, *v, result);
        return;
    }
    case K::Unary: {
        // Nested expressions become nested C++ calls, so the stack is checked before going one
        // level deeper.
        CheckNativeStack();
        Evaluate(*n.a, result);
        // Evaluating the operand may have moved fOffset to a deeper node. It is set back before
        // the operator runs so that an error is placed at this operator; the same step follows
        // operand evaluation throughout.
        fOffset = n.offset;
        // The operand is truncated first, so !0 and !0.4 give 1 and !1 gives 0. The result is not
        // forced to 0 or 1: !3 gives -2. EvaluateNumber repeats this formula and has to stay in
        // step with it.
        if (n.op == '!')
            result.SetNumber(1.0f - std::trunc(GetNumberArgument(result)));
        else if (n.op == '-')
            result.Negate();
        return;
    }
    case K::Power:
        EvaluatePower(n, result);
        return;
    case K::Binary:
    case K::Relational:
    case K::Logical: {
        float x = 0;
        // The number path is tried first. When it fails it has changed nothing, so the whole
        // expression can be evaluated again with records without a side effect happening twice.
        if (EvaluateNumber(n, x)) {
            result.SetNumber(x);
            return;
        }
        CheckNativeStack();
        Evaluate(*n.a, result);
        TScriptVariable value;
        // The reference may point at a script variable instead of at value, so the operators
        // applied below must leave their right operand unchanged.
        const TScriptVariable& right = RightOperand(*n.b, value);
        fOffset = n.offset;
        if (n.kind == K::Binary)
            ApplyArithmetic(n.op, result, right);
        else
            ApplyComparison(n.op, result, right);
        return;
    }
    case K::Conditional:
        EvaluateConditional(n, result);
        return;
    case K::Assign:
        EvaluateAssignment(n, result);
        return;
    case K::PreStep:
        EvaluateStep(n, result, true);
        return;
    case K::PostStep:
        EvaluateStep(n, result, false);
        return;
    case K::Tert:
        EvaluateTert(n, result);
        return;
    case K::Declaration:
        Declare(n, false); // the result is left as it is
        return;
    default:
        return; // an operand that leaves the result as it is
    }
}

// The right operand of an operator is only read: an image or volume variable
// is used as it is instead of being copied first.
const TScriptVariable& TScriptInterpreterState::RightOperand(const TScriptNode& n, TScriptVariable& value)
{
    // Coordinate names are kept out because their variable has to be refreshed to the target's
    // size first, which LoadVariableValue does and a direct reference would skip.
    if (n.kind == K::Name && !IsCoordinateName(n.nameId)) {
        const TScriptVariable* v = FindVariable(n);
        if (v && ((IsImageType(v->Type()) && v->Image()) || (IsVolumeType(v->Type()) && v->Image3D())))
            return *v;
    }
    Evaluate(n, value);
    return value;
}

// Plain numbers without records: literals, int and number variables, and the
// arithmetic, comparison and logic of those. False when any part is something
// else (or would raise an error), and then nothing has been changed.
bool TScriptInterpreterState::EvaluateNumber(const TScriptNode& n, float& out)
{
    // Recursion stays within kinds that have no side effects; calls, assignments and steps fall to
    // the default and refuse. One refusal anywhere makes the whole expression fail, and operands
    // are held in locals, so a refusing operator leaves out unwritten.
    switch (n.kind) {
    case K::Number:
        out = n.number;
        return true;
    case K::Name: {
        if (IsCoordinateName(n.nameId))
            return false;
        const TScriptVariable* v = FindVariable(n);
        if (!v)
            return false;
        if (v->Type() == kScriptNumber)
            out = v->NumberValue();
        else if (v->Type() == kScriptInt)
            out = float(v->IntValue());
        else
            return false;
        return true;
    }
    case K::Binary: {
        float a, b;
        // Remainder is left to the record operators, and it is tested first so that no operand is
        // evaluated in vain.
        if (n.op == '%' || !EvaluateNumber(*n.a, a) || !EvaluateNumber(*n.b, b))
            return false;
        switch (n.op) {
        case '+': out = a + b; return true;
        case '-': out = a - b; return true;
        case '*': out = a * b; return true;
        default:
            // Division by zero is refused, not computed, which leaves its outcome to the record
            // operator on the general path. The test also catches -0.
            if (b == 0.0f)
                return false;
            out = a / b;
            return true;
        }
    }
    case K::Relational:
    case K::Logical: {
        float a, b;
        if (!EvaluateNumber(*n.a, a) || !EvaluateNumber(*n.b, b))
            return false;
        // Floats convert to double exactly, so widening does not change the outcome of a
        // comparison.
        const double l = a, r = b;
        bool t = false;
        switch (n.op) {
        case kOpLess: t = l < r; break;
        case kOpLessEqual: t = l <= r; break;
        case kOpGreater: t = l > r; break;
        case kOpGreaterEqual: t = l >= r; break;
        case kOpEqual: t = l == r; break;
        case kOpNotEqual: t = l != r; break;
        // Logic looks at the whole part: 0.5 && 1 is 0 because 0.5 truncates to 0, while 1.5 && 2
        // is 1. Both operands were evaluated above, so there is no short circuit; that is harmless
        // here as this path has no side effects.
        case kOpAnd: t = std::trunc(l) != 0.0 && std::trunc(r) != 0.0; break;
        default: t = std::trunc(l) != 0.0 || std::trunc(r) != 0.0; break;
        }
        out = t ? 1.0f : 0.0f;
        return true;
    }
    case K::Unary: {
        float a;
        if (!EvaluateNumber(*n.a, a))
            return false;
        out = n.op == '!' ? 1.0f - std::trunc(a) : n.op == '-' ? -a : a;
        return true;
    }
    default:
        return false;
    }
}

// Computes left ** right in place, with result holding the left operand. The type of the left side
// picks the branch and the exponent has to be an int or a number. Some other exponent types raise
// an error; the rest return early and leave the left operand as the value.
void TScriptInterpreterState::EvaluatePower(const TScriptNode& n, TScriptVariable& result)
{
    CheckNativeStack();
    Evaluate(*n.a, result);
    TScriptVariable exponent;
    Evaluate(*n.b, exponent);
    fOffset = n.offset;
    const int lt = result.Type();
    const int et = exponent.Type();
    const bool eScalar = et == kScriptInt || et == kScriptNumber;
    if (lt == kScriptInt || lt == kScriptNumber) {
        if (et == kScriptComplex)
            ScriptRuntimeError("No match for Number ** ComplexNumber");
        if (et == kScriptImage)
            ScriptRuntimeError("No Match for Number ** Image");
        if (!eScalar)
            return;
        const float p = std::pow(GetNumberArgument(result), GetNumberArgument(exponent));
        if (lt == kScriptInt) {
            // An int base gives an int, cut toward zero: 2 ** 0.5 is 1.414 and becomes 1, and 2 **
            // -1 becomes 0.
            const double t = std::trunc(double(p));
            // Written as a negated range test so that NaN fails it too: -2 ** 0.5 on an int base
            // is NaN and ends in this error instead of an undefined conversion to int.
            if (!(t >= -2147483648.0 && t <= 2147483647.0))
                ScriptRuntimeError("The result is too large for an int");
            result.SetInt(int(t));
        } else {
            result.SetNumber(p);
        }
        return;
    }
    if (lt == kScriptComplex) {
        if (et == kScriptComplex)
            ScriptRuntimeError("No match for ComplexNumber ** ComplexNumber");
        if (et == kScriptImage)
            ScriptRuntimeError("No Match for ComplexNumber ** Image");
        if (!eScalar)
            return;
        const std::complex<float> z = result.ComplexValue();
        // The power is taken in polar form: the modulus is raised and the angle multiplied. For 2i
        // ** 2, r is 2 and t is pi/2, so the modulus becomes 4 and the angle pi, which gives about
        // -4 + 0i.
        const float r = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
        const float t = std::atan2(z.imag(), z.real());
        const float e = GetNumberArgument(exponent);
        const float modulus = et == kScriptInt ? float(std::pow(double(r), exponent.IntValue())) : std::pow(r, e);
        const float angle = t * e;
        result.SetComplex({std::cos(angle) * modulus, std::sin(angle) * modulus});
        return;
    }
    if (IsImageType(lt) || IsVolumeType(lt)) {
        if (et == kScriptComplex)
            ScriptRuntimeError("No match for IMAGE ** ComplexNumber");
        if (IsImageType(et))
            ScriptRuntimeError("No Match for Image ** Image");
        if (!eScalar)
            return;
        const float p = GetNumberArgument(exponent);
        if (TImage* image = result.Image()) {
            image->GetArray()->Pow(p);
            // The pixels were changed in place, so cached values are dropped, and contrast,
            // brightness and fixed levels are reset because they were set for the old pixel range.
            image->GetArray()->ResetCaches();
            image->SetContrastBrightness(1.0f, 0.5f);
            image->ClearFixedLevels();
            RefreshShownObject(result);
        } else if (TImage3D* volume = result.Image3D()) {
            volume->GetData()->pow(p);
            volume->ResetSectionImage();
        } else {
            ScriptRuntimeError("Image does not exist in the operation IMAGE ** Number");
        }
    }
}

// Fills an operand from a variable according to the variable's type. Image, volume and stack
// variables that hold no object leave result untouched, as do the types in the default case, so
// the caller sets the name first and built-ins can still find the variable by it.
void TScriptInterpreterState::LoadVariableValue(TScriptVariable& v, int nameId, TScriptVariable& result)
{
    // A variable named as an implicit coordinate follows the target's size.
    if (IsCoordinateName(nameId))
        RefreshCoordinateVariable(v, nameId);
    switch (v.Type()) {
    case kScriptInt:
    case kScriptNumber:
        // Int and number variables both arrive in an expression as numbers.
        result.SetNumber(GetNumberArgument(v));
        return;
    case kScriptComplex:
        result.SetComplex(v.ComplexValue());
        return;
    case kScriptString:
        result.SetString(v.String());
        return;
    case kScriptImage:
    case kScriptComplexImage:
        if (!v.Image())
            return;
        result.SetImage(v.Image());
        return;
    case kScriptImage3D:
    case kScriptComplexImage3D:
        if (!v.Image3D())
            return;
        result.SetImage3D(v.Image3D());
        return;
    case kScriptVector:
    case kScriptComplexVector:
        result.SetVector(v.Vector());
        return;
    case kScriptMatrix:
    case kScriptComplexMatrix:
        result.SetMatrix(v.Matrix());
        return;
    case kScriptArrayType:
        result.SetScriptArray(v.ScriptArray());
        return;
    case kScriptImageStack:
        if (v.ImageStack())
            result.SetImageStack(v.ImageStack());
        return;
    case kScriptStructureRefinement:
        // Shared, not copied: what a function does with it reaches the variable.
        result.ReferenceRefinement(v.Refinement());
        return;
    default:
        return; // files, simulations, microscopes, masks: built-ins find them by the name
    }
}

void TScriptInterpreterState::EvaluateName(const TScriptNode& n, TScriptVariable& result)
{
    fOffset = n.offset;
    // The search order matters: a script variable hides an implicit coordinate of the same name,
    // and a coordinate hides a window tag. An error is raised after all three have failed.
    if (TScriptVariable* v = FindVariable(n)) {
        result.SetName(v->Name().constData());
        LoadVariableValue(*v, n.nameId, result);
        return;
    }
    if (EvaluateCoordinateName(n, result))
        return;
    if (TScriptVariable* v = VariableOrWindowTag(n)) {
        result.SetName(v->Name().constData());
        LoadVariableValue(*v, n.nameId, result);
        return;
    }
    ScriptRuntimeError(QStringLiteral(" '%1' is not defined").arg(QString::fromStdString(n.name)));
}

TScriptVariable* TScriptInterpreterState::VariableOrWindowTag(const TScriptNode& n)
{
    if (TScriptVariable* v = FindVariable(n))
        return v;
    // The record is built untyped and BindWindowTag gives it its type. If no window answers to the
    // name, the unique_ptr discards the record and the variable list stays as it was.
    auto v = std::make_unique<TScriptVariable>(n.name.c_str(), kScriptUntyped);
    if (!BindWindowTag(QByteArray::fromStdString(n.name), *v))
        return nullptr;
    v->MarkWindowTag();
    if (IsImageType(v->Type()) && v->Image())
        fTargetComplex = v->Image()->IsComplex();
    else if (IsVolumeType(v->Type()) && v->Image3D())
        fTargetComplex = v->Image3D()->IsComplex();
    // The tag becomes a local variable, so the next lookup of this name succeeds in FindVariable
    // without binding again. v is empty after the move; use the returned pointer.
    return AddLocalVariable(std::move(v), n.nameId);
}

// Records the size and complexity of the assignment target for the implicit coordinates on the
// right side. A 256 by 128 image gives 256, 128, 0 and a number gives 1, 0, 0. Types without a
// branch, such as strings, leave the sizes at 0 and fTargetComplex at its previous value.
void TScriptInterpreterState::SetTargetFrom(const TScriptVariable& v)
{
    fTargetWidth = fTargetHeight = fTargetDepth = 0;
    const int type = v.Type();
    if (IsImageType(type)) {
        fTargetComplex = type == kScriptComplexImage;
        if (const TImage* image = v.Image()) {
            fTargetWidth = image->Width();
            fTargetHeight = image->Height();
        }
    } else if (IsVolumeType(type)) {
        fTargetComplex = type == kScriptComplexImage3D;
        if (const TImage3D* volume = v.Image3D()) {
            fTargetWidth = volume->Nx();
            fTargetHeight = volume->Ny();
            fTargetDepth = volume->Nz();
        }
    } else if (type == kScriptImageStack) {
        if (TImageStack* stack = v.ImageStack()) {
            // An empty stack, or one without a current image, counts as 1 by 1 by 1. Otherwise
            // width and height come from the current image and the depth stays 1.
            fTargetWidth = fTargetHeight = fTargetDepth = 1;
            if (stack->GetCount() > 0) {
                if (TImage* current = stack->GetImage(stack->GetCurrentIndex())) {
                    fTargetWidth = current->Width();
                    fTargetHeight = current->Height();
                    fTargetComplex = current->IsComplex();
                }
            }
        }
    } else if (type == kScriptInt || type == kScriptComplex || type == kScriptNumber) {
        fTargetWidth = 1;
        fTargetComplex = type == kScriptComplex;
    }
}

bool TScriptInterpreterState::AssignNumber(const TScriptNode& n)
{
    // The short path of name = number, name op= number, name++ on an int or
    // number variable; anything unusual (int range, other types) takes the
    // general path, which reports it.
    if (n.indexed)
        return false;
    TScriptVariable* v = FindVariable(n);
    if (!v || (v->Type() != kScriptNumber && v->Type() != kScriptInt))
        return false;
    // A step such as name++ has no right side, so this 1 is the amount it adds or subtracts.
    float x = 1.0f;
    if (n.b && !EvaluateNumber(*n.b, x))
        return false;
    if (v->Type() == kScriptInt) {
        // The negated test also refuses NaN, and it has to come before the cast, which is
        // undefined for values that do not fit.
        if (!(std::fabs(x) < 2147483648.0f))
            return false;
        const double old = v->IntValue();
        // An int variable takes the whole part: 2.9 is stored as 2 and -2.9 as -2. For += the
        // right side is cut before adding, so 5 += 2.9 gives 7.
        const double t = double(static_cast<long long>(x)); // toward zero
        double r;
        switch (n.op) {
        case '=': r = t; break;
        case kOpAddAssign:
        case kOpIncrement: r = old + t; break;
        case kOpSubtractAssign:
        case kOpDecrement: r = old - t; break;
        default: return false;
        }
        // The sum is formed in double, where it cannot overflow, and v is written after the check.
        // Adding 1 to 2147483647 is therefore refused with the variable intact, and the general
        // path takes over.
        if (!(r >= -2147483647.0 && r <= 2147483647.0))
            return false;
        v->SetInt(int(r));
    } else {
        const float old = v->NumberValue();
        switch (n.op) {
        case '=': break;
        case kOpAddAssign:
        case kOpIncrement: x = old + x; break;
        case kOpSubtractAssign:
        case kOpDecrement: x = old - x; break;
        case kOpMultiplyAssign: x = old * x; break;
        default: return false;
        }
        v->SetNumber(x);
    }
    v->SetTemporary(false);
    // These are the values SetTargetFrom sets for a number, so later code finds the same target
    // state whichever path ran. Setting them after the evaluation is fine because EvaluateNumber
    // refuses coordinate names.
    fTargetWidth = 1;
    fTargetHeight = fTargetDepth = 0;
    fTargetComplex = false;
    fTargetVariable = v;
    if (fResult->Type() != kScriptUntyped)
        ClearScriptVariable(*fResult);
    return true;
}

// An assignment leaves no value, also inside an expression: in a = b = 3
// only b changes.
void TScriptInterpreterState::EvaluateAssignment(const TScriptNode& n, TScriptVariable& result)
{
    // Tries the number path, then finds the target, then applies the operator. The target may be a
    // variable, a window tag, an array element or an indexed image; the last is handed to
    // AssignIndexed.
    CheckNativeStack();
    if (AssignNumber(n)) {
        ClearScriptVariable(result);
        return;
    }
    fOffset = n.offset;
    TScriptVariable* v = FindVariable(n);
    if (!v && !n.indexed) {
        // A window's tag steps the shown image; any other unknown name
        // steps nothing.
        v = VariableOrWindowTag(n);
        if (!v && (n.op == kOpIncrement || n.op == kOpDecrement))
            return;
        if (!v && n.op == '=' && NumberedImageName(n.name)) {
            // A7 = img shows the image as a new window with that tag.
            v = AddLocalVariable(std::make_unique<TScriptVariable>(n.name.c_str(), kScriptImage), n.nameId);
            v->SetTemporary(true);
        }
        if (!v) {
            fOffset = n.nameOffset;
            ScriptRuntimeError(QStringLiteral(" '%1' is not defined").arg(QString::fromStdString(n.name)));
        }
    }
    if (n.indexed) {
        if (!v)
            v = VariableOrWindowTag(n);
        if (!v)
            ScriptRuntimeError(QStringLiteral(" '%1' is not defined").arg(QString::fromStdString(n.name)));
        if (v->Type() == kScriptArrayType) {
            TScriptVariable index;
            Evaluate(*n.args[0], index);
            fOffset = n.offset;
            TScriptArray* array = v->ScriptArray();
            // The index is cut toward zero before the bounds test: with three elements, 2.9
            // selects element 2 and -0.5 selects element 0, while 3, -1 and NaN are out of bounds.
            const float i = std::trunc(GetNumberArgument(index));
            if (n.args.size() != 1 || !array || !(i >= 0 && i < float(array->Count())))
                ScriptRuntimeError("Outside of Array bounds");
            // From here v is the element, not the array, so the compound operators, steps and :=
            // further down work on it like a plain variable. Plain = is completed in this branch.
            v = &array->Element(int(i));
            if (n.op == '=') {
                SetTargetFrom(*v);
                fTargetVariable = v;
                Evaluate(*n.b, result);
                fOffset = n.offset;
                *v = result;
                ClearScriptVariable(result);
                return;
            }
        } else if (IsImageType(v->Type()) || IsVolumeType(v->Type()) || v->Type() == kScriptImageStack) {
            AssignIndexed(n, *v, result);
            return;
        } else {
            // Brackets after a variable of another type are reported as if the statement should
            // have ended before them.
            throw TScriptSyntaxError(kSemicolonExpected, n.offset);
        }
    }
    if (IsImageType(v->Type()))
        fTargetComplex = v->Type() == kScriptComplexImage;
    else if (IsVolumeType(v->Type()))
        fTargetComplex = v->Type() == kScriptComplexImage3D;
    // The target has to be set before the right side is evaluated, because coordinates in that
    // expression follow its size.
    SetTargetFrom(*v);
    fTargetVariable = v;
    switch (n.op) {
    case '=':
        // The right side is evaluated completely before the variable is written, so a = a + b
        // reads the old a, and an error raised on the way skips the assignment.
        Evaluate(*n.b, result);
        fOffset = n.offset;
        *v = result;
        ClearScriptVariable(ScriptResult());
        ClearScriptVariable(result);
        return;
    case ':': {
        Evaluate(*n.b, result);
        fOffset = n.offset;
        const int t = v->Type();
        // Both sides must be an image, a volume or a stack, though not the same kind of the three.
        // The checks come before v is cleared, so a refused := does not lose the old object.
        if (!(IsImageType(t) || IsVolumeType(t) || t == kScriptImageStack))
            ScriptRuntimeError(QStringLiteral("%1 is not an image variable").arg(v->NameText()));
        const int s = result.Type();
        if (!(IsImageType(s) || IsVolumeType(s) || s == kScriptImageStack))
            ScriptRuntimeError("The function return value is not an image");
        // The temporary mark is taken off for the transfer and put back afterwards, so := replaces
        // the content of the variable but not this property.
        const bool temporary = v->IsTemporary();
        ClearScriptVariable(*v);
        v->SetTemporary(false);
        v->AssignFromTemporary(result);
        v->SetTemporary(temporary);
        ClearScriptVariable(ScriptResult());
        ClearScriptVariable(result);
        return;
    }
    case kOpIncrement:
    case kOpDecrement: {
        // In-range steps on plain int and number variables were handled by AssignNumber. What
        // arrives here is, for example, an image, an array element or an int at the end of its
        // range.
        TScriptVariable one;
        one.SetNumber(1.0f);
        if (n.op == kOpIncrement)
            *v += one;
        else
            *v -= one;
        RefreshShownObject(*v);
        ClearScriptVariable(result); // a step yields no value
        return;
    }
    default: {
        Evaluate(*n.b, result);
        fOffset = n.offset;
        switch (n.op) {
        case kOpAddAssign: *v += result; break;
        case kOpSubtractAssign: *v -= result; break;
        case kOpMultiplyAssign: *v *= result; break;
        default: *v /= result; break;
        }
        // The operator changed the variable's object in place, so a window showing it has to be
        // brought up to date.
        RefreshShownObject(*v);
        ClearScriptVariable(result);
        return;
    }
    }
}

// Handles ++ and -- as operands inside an expression. With n at 5, --n stores 4 and yields 4,
// while n-- stores 4 and leaves result as it was. Types other than int and number are not stepped.
void TScriptInterpreterState::EvaluateStep(const TScriptNode& n, TScriptVariable& result, bool pre)
{
    fOffset = n.offset;
    TScriptVariable* v = FindVariable(n);
    // "++name" leaves a name that is no variable to the statement, which
    // finds it where its end should be.
    if (!v && pre)
        throw TScriptSyntaxError(kSemicolonExpected, n.offset);
    if (!v)
        return;
    const float step = n.op == kOpIncrement ? 1.0f : -1.0f;
    if (v->Type() == kScriptInt)
        v->SetInt(v->IntValue() + int(step));
    else if (v->Type() == kScriptNumber)
        v->SetNumber(v->NumberValue() + step);
    v->SetTemporary(false);
    if (!pre)
        return;
    const float value = GetNumberArgument(*v);
    // The kind of number result already holds is kept: an int result receives the value as an int.
    if (result.Type() == kScriptInt)
        result.SetInt(int(value));
    else
        result.SetNumber(value);
}

// Walks down the left operands to the name an expression starts with: a for both a + b and -a[0] *
// 2, where the array variable is returned and not its element. An expression that starts with a
// literal or a call, such as 2 * a, gives null.
TScriptVariable* TScriptInterpreterState::LeadingVariable(const TScriptNode& node)
{
    const TScriptNode* n = &node;
    for (;;) {
        switch (n->kind) {
        case K::Binary:
        case K::Power:
        case K::Relational:
        case K::Logical:
        case K::Unary:
            n = n->a.get();
            continue;
        case K::Name:
        case K::Index:
            return FindVariable(*n);
        default:
            return nullptr;
        }
    }
}

void TScriptInterpreterState::EvaluateCall(const TScriptNode& n, TScriptVariable& result)
{
    CheckNativeStack();
    fOffset = n.offset;
    if (n.builtin >= 0) {
        TScriptBuiltinCall call(*this, n);
        // Cleared before the handler runs, so a value left by an earlier call cannot be taken for
        // the result of this one.
        ClearScriptVariable(ScriptResult());
        const int produced = ScriptBuiltinHandlerOf(n.builtin)(call);
        fOffset = n.offset;
        // A handler has to report a result and also leave one of a value type; otherwise result
        // keeps what it held before the call.
        if (produced && IsValueTypeCode(ScriptResult().Type())) {
            ClearScriptVariable(result);
            result.AssignFromTemporary(ScriptResult());
            ClearScriptVariable(ScriptResult());
        }
        return;
    }
    // User functions are looked up by name when the call runs, after built-ins, which were already
    // marked in the node by their index.
    const TScriptFunction* f = FindUserFunction(n.name);
    if (!f)
        ScriptRuntimeError(QStringLiteral(" '%1' is not a defined function").arg(QString::fromStdString(n.name)));
    ClearScriptVariable(ScriptResult());
    CallUserFunction(*f, &n);
    TScriptVariable& arg = ScriptResult();
    const int t = arg.Type();
    if (!IsValueTypeCode(t))
        return;
    // Large objects move; small values are copied, so a function that returns
    // nothing itself still yields what its last callee returned. The call's
    // value replaces what the operand held (return starts from a number).
    ClearScriptVariable(result);
    if (IsImageType(t) || IsVolumeType(t) || t == kScriptImageStack) {
        result.AssignFromTemporary(arg);
        ClearScriptVariable(arg);
    } else {
        // The copy is what result takes over, so ScriptResult keeps the small value for a caller
        // that returns nothing itself.
        TScriptVariable copy(arg);
        result.AssignFromTemporary(copy);
    }
}

// Finds the object a member is called on, then passes it to CallObjectMember. With n.a set it is
// an element of a script array; otherwise it is a variable, or a window tag that is bound and
// added as a local variable.
void TScriptInterpreterState::EvaluateMemberCall(const TScriptNode& n, TScriptVariable& result)
{
    CheckNativeStack();
    fOffset = n.offset;
    TScriptVariable* object = nullptr;
    if (n.a) {
        TScriptVariable* array = FindVariable(n);
        if (!array)
            ScriptRuntimeError(QStringLiteral(" '%1' is not defined").arg(QString::fromStdString(n.name)));
        if (array->Type() != kScriptArrayType || !array->ScriptArray())
            throw TScriptSyntaxError(kSemicolonExpected, n.offset);
        TScriptVariable index;
        Evaluate(*n.a, index);
        fOffset = n.offset;
        const float i = std::trunc(GetNumberArgument(index));
        // Same rule as for indexed assignment: the index is truncated first, and the negated test
        // turns NaN into the bounds error.
        if (!(i >= 0 && i < float(array->ScriptArray()->Count())))
            ScriptRuntimeError("Outside of Array bounds");
        object = &array->ScriptArray()->Element(int(i));
    } else {
        object = FindVariable(n);
        if (!object || !IsValueTypeCode(object->Type())) {
            auto v = std::make_unique<TScriptVariable>(n.name.c_str(), kScriptUntyped);
            // A variable without a value (a mask, an untyped name) has no
            // members: only a window of that tag can answer the call.
            if (BindWindowTag(QByteArray::fromStdString(n.name), *v)) {
                v->MarkWindowTag();
                object = AddLocalVariable(std::move(v), n.nameId);
            } else {
                ScriptRuntimeError(QStringLiteral(" '%1' is not defined").arg(QString::fromStdString(n.name)));
            }
        }
    }
    // The test comes after the lookup, so an undefined name or a bad index is reported even when
    // there is no call.
    if (!n.indexed)
        return; // a member name without "(" calls nothing
    CallObjectMember(*object, n, result);
}

void TScriptInterpreterState::CallObjectMember(TScriptVariable& object, const TScriptNode& n, TScriptVariable& result)
{
    const ScriptObjectMembers* members = ScriptMembersOfType(object.Type());
    if (!members)
        return; // types without members: nothing is called
    // A variable can have the right type and still hold nothing. The type's own message is then
    // raised, with the variable's name in place of either placeholder form.
    if (!object.HoldsValue())
        ScriptRuntimeError(QString::fromLatin1(members->missingMessage)
                               .replace(QLatin1String("%1"), object.NameText())
                               .replace(QLatin1String("%s"), object.NameText()));
    // A trailing comma counts as one more argument: with a maximum of 2, (a, b,) counts as 3 and
    // is refused. The check precedes evaluation, so a refused call has not run its arguments.
    if (int(n.args.size()) + int(n.trailingComma) > members->maxArguments)
        throw TScriptSyntaxError(kParenthesesExpected, n.offset);
    // records owns the evaluated arguments while values holds plain pointers to them, so it must
    // live until dispatch returns. Each record has its own allocation, which keeps those pointers
    // valid when the vector grows.
    std::vector<std::unique_ptr<TScriptVariable>> records;
    std::vector<TScriptVariable*> values;
    std::vector<TScriptVariable*> variables;
    for (const TScriptNodePtr& a : n.args) {
        records.push_back(std::make_unique<TScriptVariable>());
        Evaluate(*a, *records.back());
        values.push_back(records.back().get());
        // Kept in step with values: entry i is the variable that argument i starts with, or null,
        // so a member can reach the variable behind a value.
        variables.push_back(LeadingVariable(*a));
    }
    fOffset = n.offset;
    // Has to follow the argument loop, since calls among the arguments may have left a value
    // there.
    ClearScriptVariable(ScriptResult());
    TScriptArguments arguments(std::move(values), std::move(variables));
    members->dispatch(object, QByteArray::fromStdString(n.member), arguments, result);
    fOffset = n.offset;
}
