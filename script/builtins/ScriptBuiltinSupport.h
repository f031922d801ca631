#pragma once
// Argument reading shared by the built-in families. Every check that fails
// stops the script with a run-time error (the interpreter adds the line);
// messages name the built-in.
#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptMembers.h"
#include <QString>
#include <complex>
#include <functional>

class TImage;
class TImage3D;
class TMatrix;
class TScriptVariable;

// Evaluates the arguments (more than maxCount is a syntax error) and stops
// with "Wrong number of arguments to <usage>" unless minCount..maxCount were given.
TScriptArguments& BuiltinArguments(TScriptBuiltinCall& call, int minCount, int maxCount, const char* usage);

// Stops the script with the message.
[[noreturn]] void BuiltinError(const QString& message);

// A number (int or number); anything else stops with the number check's message.
float BuiltinNumber(const TScriptArguments& args, int i);
// A finite number; NaN or infinite stops with "<function>: <what> must be a finite number".
float BuiltinFiniteNumber(const TScriptArguments& args, int i, const char* function, const char* what);
// A finite number cut to a whole number, saturating at +-2^30 so that a huge
// value (1e30 for a pixel position) never overflows the int it becomes, nor
// the small offsets added to it; ranges are the caller's to check.
int BuiltinFiniteInt(const TScriptArguments& args, int i, const char* function, const char* what);
// A number truncated toward zero to a whole number in [minimum, maximum]; otherwise
// "<function>: <what> must be between <minimum> and <maximum>".
int BuiltinIntInRange(const TScriptArguments& args, int i, int minimum, int maximum, const char* function,
                      const char* what);
// The same with the number rounded to the nearest whole number, halves away from zero.
int BuiltinRoundedIntInRange(const TScriptArguments& args, int i, int minimum, int maximum, const char* function,
                             const char* what);
// The image held by argument i (type 6 or 7): an image variable holding none stops with
// "The Image <name> does not exist", any other type with "Argument <name> to <function> is not an image".
TImage* BuiltinImage(const TScriptArguments& args, int i, const char* function);
// The volume held by argument i (type 8 or 9), or "Argument <name> to <function> is not a 3D Image".
TImage3D* BuiltinVolume(const TScriptArguments& args, int i, const char* function);
// The type of argument i: its value's, or for an image or volume variable
// that holds nothing (its value has no type), the variable's own.
int BuiltinArgumentType(const TScriptArguments& args, int i);
// The image or volume of an argument already known to be of an image
// (volume) type: "The Image <name> does not exist" when the value holds none
// ("The 3D Image <name> does not exist" for a volume when threeD is set).
TImage* BuiltinExistingImage(const TScriptArguments& args, int i);
TImage3D* BuiltinExistingVolume(const TScriptArguments& args, int i, bool threeD);
// The string held by argument i, or "Argument <name> to <function> is not a string".
QString BuiltinString(const TScriptArguments& args, int i, const char* function);
// The complex value of a number or complex number argument.
std::complex<float> BuiltinComplex(const TScriptArguments& args, int i, const char* function);

// An image size from script numbers: whole, at least 1, and within the run's
// object limit and what one array may hold ("<function>: ... image size").
void BuiltinCheckImageSize(TScriptBuiltinCall& call, double width, double height, const char* function,
                           double depth = 1);

// The inverse of a matrix; one that is not square or is singular gets the
// alert and comes back as a copy, and the script goes on.
TMatrix ScriptBuiltinMatrixInverse(const TMatrix& m);

// After pixel values of an image changed: cached statistics dropped, display
// levels reset (fixed black and white levels too), a shown image's picture
// rebuilt and its window repainted.
void BuiltinImageChanged(TImage& image);

// Results (each returns 1, the handler's return for "produced a value").
// The result holds no value (nothing is reported).
int BuiltinReturnNoValue();
int BuiltinReturnNumber(double value);
int BuiltinReturnInt(int value);
int BuiltinReturnComplex(std::complex<float> value);
int BuiltinReturnString(const QString& text);
int BuiltinReturnImage(TImage* image);     // takes ownership
int BuiltinReturnVolume(TImage3D* volume); // takes ownership
// A new volume from make(); memory running out stops the script with
// "Unable to create a new 3D Image".
TImage3D* BuiltinMadeVolume(const std::function<TImage3D*()>& make);
// A whole copy of the volume, made as above.
TImage3D* BuiltinVolumeCopy(const TImage3D& source);
