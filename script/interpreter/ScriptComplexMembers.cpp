// Members of complex-number script values (z.x(), z.modulus(), ...).
#include <cmath>

#include "core/numerics/ScriptError.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/TScriptVariable.h"

namespace {

// The code, not the name, selects the action, so x and real behave alike: both read without an
// argument and write with one. The null name marks the end of the table.
const ScriptMemberEntry kComplexNumberMembers[] = {
    {"set", 'valu', "\t\tvoid set(number x, number y) - Sets the complex number to the x + iy"},
    {"x", 'real', "\t\tnumber x() - Returns the real part of the complex number\n\t\t\t\t\tvoid x(number) - Sets the real part to number"},
    {"y", 'imag', "\t\tnumber y() - Returns the imaginary part of the complex number\n\t\t\t\t\tvoid y(number) - Sets the imaginary part to number"},
    {"setx", 'setx', "\t\tnumber x() - Sets the real part of the complex number"},
    {"sety", 'sety', "\t\tnumber y() - Sets the imaginary part of the complex number"},
    {"real", 'real', "\t\tnumber real() - Returns the real part of the complex number"},
    {"imag", 'imag', "\t\tnumber imag() - Returns the imaginary part of the complex number"},
    {"modulus", 'modu', "\tnumber modulus() - Returns the modulus of the complex number"},
    {"phase", 'phas', "\t\tnumber phase() - Returns the phase of the complex number in radians"},
    {"modsq", 'mdsq', "\t\tnumber modsq() - Returns the modulus square (x*x+y*y) of the complex number"},
    {"angle", 'angl', "\t\tnumber angle() - Returns the phase of the complex number in degrees"},
    {"conjugate", 'conj', "\tcomplexnumber conjugate() - Returns the complex conjugate  of the complex number"},
    {nullptr, 0, ""}};

} // namespace

const ScriptMemberEntry* ComplexNumberMemberTable()
{
    return kComplexNumberMembers;
}

void ListComplexNumberMembers()
{
    ListScriptMembers(kComplexNumberMembers, "Available Complex Number Member Functions:\n");
}

// Looks the member up by its lower-case name, takes the number out of the variable and switches on
// the row's code. Reading members put their value into result; writing members build a whole new
// number and store it in the variable, leaving result cleared.
void CallComplexNumberMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                             TScriptVariable& result)
{
    const QByteArray name = member.toLower();
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(kComplexNumberMembers, name);
    // The error does not return, so row can be used without a test from here on.
    if (!row)
        ScriptRuntimeError(QStringLiteral("%1 is not a member function of class complexnumber").arg(QLatin1String(name)));
    const std::complex<float> z = variable.ComplexValue();
    const int n = args.Count();
    // The flag is noted before any write and put back by store, so changing one part of a number
    // does not change whether the record counts as a temporary.
    const bool temporary = variable.IsTemporary();
    auto store = [&](std::complex<float> c) {
        variable.SetComplex(c);
        variable.SetTemporary(temporary);
    };
    switch (row->code) {
    case 'valu':
        if (n != 2)
            ScriptRuntimeError("wrong number of arguments to complexnumber.set(x,y)");
        store({ScriptNumberArgument(args, 0), ScriptNumberArgument(args, 1)});
        break;
    case 'real':
        // Without an argument this reads, otherwise the first argument replaces the real part and
        // the imaginary part is kept: for 3 + 4i, x() gives 3 and x(7) leaves 7 + 4i. Further
        // arguments are not looked at.
        if (n == 0)
            result.SetNumber(z.real());
        else
            store({ScriptNumberArgument(args, 0), z.imag()});
        break;
    case 'imag':
        if (n == 0)
            result.SetNumber(z.imag());
        else
            store({z.real(), ScriptNumberArgument(args, 0)});
        break;
    case 'setx':
        // Unlike x and y, the set forms have no reading meaning, so a missing argument is an error
        // here.
        if (n != 1)
            ScriptRuntimeError("wrong number of arguments to complexnumber.setX(value)");
        store({ScriptNumberArgument(args, 0), z.imag()});
        break;
    case 'sety':
        if (n != 1)
            ScriptRuntimeError("wrong number of arguments to complexnumber.setY(value)");
        store({z.real(), ScriptNumberArgument(args, 0)});
        break;
    // For 3 + 4i this is the square root of 9 + 16, which is 5; modsq leaves the root out and
    // gives 25.
    case 'modu': result.SetNumber(std::sqrt(z.real() * z.real() + z.imag() * z.imag())); break;
    // The two-argument arc tangent keeps the quadrant, so the phase lies between -pi and pi, and
    // -1 + 0i gives pi rather than 0.
    case 'phas': result.SetNumber(std::atan2(z.imag(), z.real())); break;
    case 'mdsq': result.SetNumber(z.real() * z.real() + z.imag() * z.imag()); break;
    // Worked out in double and rounded to float once at the end; 0 + 1i gives 90.
    case 'angl': result.SetNumber(float(std::atan2(double(z.imag()), double(z.real())) * 180.0 / 3.14159265358979323846)); break;
    // The conjugate goes into result only, so the variable itself is unchanged.
    case 'conj': result.SetComplex(std::conj(z)); break;
    default: break;
    }
}
