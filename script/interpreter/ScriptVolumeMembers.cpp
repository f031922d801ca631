// Members of volume script values (vol.getvoxel(x, y, z), vol.fft(), ...).
#include <algorithm>
#include <cmath>

#include "core/numerics/NumericHelpers.h"
#include "core/DefaultFolder.h"
#include "core/numerics/ScriptError.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

namespace {

// Each row holds the lower-case name, the code that picks the case in CallImage3DMember, and the
// text shown in the member list. Names that do the same job share a code: "width" and "getwidth"
// both lead to 'wdth'. A code is a four-character literal, padded with a space where needed ('cos
// ', 'max '), and must be spelled identically in the switch, or the call falls to the default case
// and silently does nothing. The row with the null name marks the end and has to stay last.
const ScriptMemberEntry kImage3DMembers[] = {
    {"acos", 'acos', "void acos()"},
    {"acosh", 'acsh', "void acosh()"},
    {"adjustangle", 'adjA', "void AdjustAngle()"},
    {"adjustsampling", 'adjS', "void AdjustSampling([bool upsample])"},
    {"amplitude", 'modu', "void amplitude()"},
    {"asin", 'asin', "void asin()"},
    {"asinh", 'asnh', "void asinh()"},
    {"atan", 'atan', "void atan()"},
    {"atan2", 'atn2', "void atan2()"},
    {"atanh", 'atnh', "void atanh()"},
    {"average", 'avrg', "image average() - The mean over z"},
    {"beginfill", 'bfil', "void BeginFill()"},
    {"ceiling", 'ceil', "void ceiling(number max)"},
    {"clip", 'noop', "void clip()"},
    {"cmsq", 'noop', "void cmsq()"},
    {"cos", 'cos ', "void cos()"},
    {"cosh", 'cosh', "void cosh()"},
    {"depth", 'dpth', "number depth()"},
    {"display", 'disp', "void display([bool adjust [, bool upsample]])"},
    {"endfill", 'efil', "void EndFill()"},
    {"exp", 'exp ', "void exp()"},
    {"exp1", 'exp1', "void exp1()"},
    {"factorial", 'fact', "void factorial()"},
    {"fft2", 'fft2', "void fft2() - Each section transformed in two dimensions"},
    {"fft", 'fft ', "void fft()"},
    {"fillfromprojection", 'ffpr', "void FillFromProjection(image projection, number tilt [, number axis = 90])"},
    {"floor", 'flor', "void floor(number min)"},
    {"getcalibration", 'gcal', "void GetCalibration(number dx [, number dy [, number dz]])"},
    {"getdepth", 'dpth', "number GetDepth()"},
    {"getheight", 'hght', "number GetHeight()"},
    {"getimage", 'gimg', "image GetImage(number z)"},
    {"getname", 'gnam', "void GetName(string s)"},
    {"getpeaklist", 'gPkL', "image GetPeakList() - x, y, z, value rows"},
    {"getsize", 'gsiz', "void GetSize(number w, number h, number d)"},
    {"getwidth", 'wdth', "number GetWidth()"},
    {"getvoxel", 'gvox', "number GetVoxel(number x, number y, number z)"},
    {"haspeaklist", 'hPkL', "bool HasPeakList()"},
    {"height", 'hght', "number height()"},
    {"highpassfilter", 'hpf ', "void HighPassFilter(number cutoff)"},
    {"ifft2", 'ift2', "void ifft2([bool keepComplex])"},
    {"ifft", 'ifft', "void ifft([bool keepComplex])"},
    {"imaginary", 'imag', "void imaginary()"},
    {"intensity", 'ints', "void intensity()"},
    {"inverse", 'noop', "void inverse()"},
    {"iscomplex", 'iscx', "bool IsComplex()"},
    {"log", 'log ', "void log()"},
    {"log1", 'log1', "void log1()"},
    {"log10", 'lg10', "void log10()"},
    {"log2", 'log2', "void log2()"},
    {"lowpassfilter", 'lpf ', "void LowPassFilter(number cutoff)"},
    {"max", 'max ', "number max([number x [, number y [, number z]]])"},
    {"min", 'min ', "number min([number x [, number y [, number z]]])"},
    {"modulus", 'modu', "void modulus()"},
    {"modulussq", 'noop', "void ModulusSq()"},
    {"phase", 'phas', "void phase()"},
    {"polar", 'noop', "void polar()"},
    {"pow", 'pow ', "void pow(number power)"},
    {"pow2", 'pow2', "void pow2()"},
    {"pow10", 'pw10', "void pow10()"},
    {"real", 'real', "void real()"},
    {"repeat", 'rept', "void repeat(number nx, number ny)"},
    {"rotatex", 'rotX', "void RotateX(number degrees)"},
    {"rotatey", 'rotY', "void RotateY(number degrees)"},
    {"rotatez", 'rotZ', "void RotateZ(number degrees)"},
    {"round", 'rond', "void round()"},
    {"save", 'save', "void save([string filename])"},
    {"setimage", 'simg', "void SetImage(image img, number z)"},
    {"setimagespace", 'sspc', "void SetImageSpace(number space)"},
    {"setname", 'snam', "void SetName(string name)"},
    {"setpeaklist", 'sPkL', "void SetPeakList(image peaks) - 4 x numpeaks image of x, y, z, value"},
    {"setvoxel", 'svox', "void SetVoxel(number x, number y, number z, number value)"},
    {"show", 'disp', "void show([bool adjust [, bool upsample]])"},
    {"sin", 'sin ', "void sin()"},
    {"sinh", 'sinh', "void sinh()"},
    {"sq", 'sqr ', "void sq()"},
    {"sqrt", 'sqrt', "void sqrt()"},
    {"square", 'sqr ', "void square()"},
    {"setsurveymode", 'ssvm', "void SetSurveyMode(number mode)"},
    {"tan", 'tan ', "void tan()"},
    {"tanh", 'tanh', "void tanh()"},
    {"trunc", 'trnc', "void trunc()"},
    {"width", 'wdth', "number width()"},
    {"wilsonfilter", 'wlsn', "void WilsonFilter(number cutoff)"},
    {nullptr, 0, ""}};

// Tests the position rounded to the nearest voxel, so half a voxel beyond the edge still counts as
// inside. With Nx = 64, x = 63.4 rounds to 63 and passes, while 63.6 rounds to 64 and is refused.
// The message gives the largest valid index for each axis, not the size. The number of arguments
// is not checked here, so callers do that first.
void RequireVoxelPosition(const TImage3D* volume, const TScriptArguments& args)
{
    const int x = ScriptRoundedArgument(args, 0), y = ScriptRoundedArgument(args, 1), z = ScriptRoundedArgument(args, 2);
    if (x < 0 || x >= volume->Nx() || y < 0 || y >= volume->Ny() || z < 0 || z >= volume->Nz())
        ScriptRuntimeError(QStringLiteral("Voxel out of range. [%1, %2, %3] not within [%4, %5, %6]")
                               .arg(x)
                               .arg(y)
                               .arg(z)
                               .arg(volume->Nx() - 1)
                               .arg(volume->Ny() - 1)
                               .arg(volume->Nz() - 1));
}

// Runs before RequireVoxelPosition, so that an argument of the wrong type gets the member's own
// message instead of being converted to a number. It reads args 0 to 2 directly, which needs at
// least three arguments.
void RequireVoxelNumbers(const TScriptArguments& args, const char* message)
{
    for (int i = 0; i < 3; ++i)
        if (!IsScalarType(args[i].Type()))
            ScriptRuntimeError(message);
}

// The rounded position can be inside while the truncated or read one is at the far edge.
int ClampedIndex(float x, int n)
{
    // n must be at least 1, since std::clamp is undefined when its upper bound is below its lower
    // one. RequireVoxelPosition can only pass when every axis has a voxel, so call it first.
    return std::clamp(SaturatingInt(x), 0, n - 1);
}

// Turns the first argument into a section number from 0 to Nz - 1. The message must contain %1 and
// %2, which become the lowest and highest valid section. A fraction is dropped rather than
// rounded: with ten sections, 9.9 gives 9, while 10 and -0.5 are errors.
int SectionIndex(const TImage3D* volume, const TScriptArguments& args, const char* message)
{
    // A missing or non-numeric position gives the same message as one out of range. The count is
    // tested first because args[0] must not be touched when the list is empty.
    if (args.Count() < 1 || !IsScalarType(args[0].Type()))
        ScriptRuntimeError(QString::fromLatin1(message).arg(0).arg(volume->Nz() - 1));
    const float z = ScriptNumberArgument(args, 0);
    // The comparisons are written negated so that NaN, for which both are false, ends in the error
    // too. Converting NaN to int below would be undefined.
    if (!(z >= 0.0f) || !(z < float(volume->Nz())))
        ScriptRuntimeError(QString::fromLatin1(message).arg(0).arg(volume->Nz() - 1));
    return int(z);
}

} // namespace

// Makes the table reachable from outside the unnamed namespace. No length comes with it, so a
// reader has to stop at the row whose name is null.
const ScriptMemberEntry* Image3DMemberTable()
{
    return kImage3DMembers;
}

void PrintImage3DMembers()
{
    ListScriptMembers(kImage3DMembers, "Available Image3D Member Functions:\n\n");
}

// Runs one member call on a volume variable: find the row, make sure the volume has data, then
// switch on the row's code. Members that transform the volume change it in place, and members that
// yield a value put it in result. The steps below rely on ScriptRuntimeError not returning, for
// instance when row and volume are used straight after their checks.
void CallImage3DMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                       TScriptVariable& result)
{
    const QByteArray name = member.toLower();
    // Cleared before anything can fail, so a member that yields no value, or one that ends in an
    // error, does not leave an earlier result behind.
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(kImage3DMembers, name);
    if (!row)
        ScriptRuntimeError(QStringLiteral("%1 is not a member function of class Image3D").arg(QLatin1String(name)));
    TImage3D* volume = variable.Image3D();
    if (!volume || !volume->GetData())
        ScriptRuntimeError(QStringLiteral("The 3D image %1 does not exist").arg(variable.NameText()));
    // This reference is kept for the whole call, and finish() reads it after members such as FFT
    // or Repeat have run. Those must therefore alter this array object in place and not put
    // another one in its stead.
    TArray3D& a = *volume->GetData();
    const int n = args.Count();
    auto number = [&](int i) { return ScriptNumberArgument(args, i); };
    // Writes a number back into one of the script's own arguments, which is how GetSize(w, h, d)
    // hands over three values in one call.
    auto out = [&](int i, float value) { SetVariableNumber(ScriptOutputArgument(args, i, row->name), value); };
    // To be called once the voxels have changed. The order matters: the volume first takes the
    // complex flag from the array, and the variable's type is then chosen from the volume. After
    // an fft that leaves the array complex, the variable thus becomes kScriptComplexImage3D.
    // Skipping this would leave the script with a type that no longer fits the data.
    auto finish = [&] {
        volume->SetComplex(a.IsComplex());
        volume->ResetSectionImage();
        variable.SetType(volume->IsComplex() ? kScriptComplexImage3D : kScriptImage3D);
    };
    // For operations that work directly on the array. The operation may consist of several steps,
    // as for 'exp1', and finish() still runs just once after the last of them.
    auto elementwise = [&](auto&& op) {
        op(a);
        finish();
    };
    // For operations that are meant to leave real data. The volume is marked real before finish(),
    // but finish() copies the flag from the array again, so the state of the array has the last
    // word.
    auto toReal = [&](auto&& op) {
        op(a);
        volume->SetComplex(false);
        volume->SetRealTransform(true);
        finish();
    };

    switch (row->code) {
    case 'wdth': result.SetNumber(float(volume->Nx())); break;
    case 'hght': result.SetNumber(float(volume->Ny())); break;
    case 'dpth': result.SetNumber(float(volume->Nz())); break;
    case 'gsiz':
        out(0, float(volume->Nx()));
        out(1, float(volume->Ny()));
        out(2, float(volume->Nz()));
        break;
    case 'gcal':
        // The outputs are filled from the front: one argument receives dx, two receive dx and dy,
        // three receive dz as well. With any other count nothing is written.
        if (n >= 1 && n <= 3) {
            out(0, volume->SamplingX());
            if (n >= 2)
                out(1, volume->SamplingY());
            if (n == 3)
                out(2, volume->SamplingZ());
        }
        break;
    case 'gnam': {
        TScriptVariable& target = ScriptOutputArgument(args, 0, row->name);
        // Remembered and put back after SetString, so that receiving the name does not change
        // whether the variable counts as temporary.
        const bool temporary = target.IsTemporary();
        target.SetString(volume->GetName().isEmpty() ? QStringLiteral("untitled") : volume->GetName());
        target.SetTemporary(temporary);
        break;
    }
    case 'iscx': result.SetNumber(a.IsComplex() ? 1.0f : 0.0f); break;
    case 'hPkL': result.SetNumber(volume->GetPeakList() && volume->GetPeakList()->GetCount() > 0 ? 1.0f : 0.0f); break;
    case 'gPkL': {
        const TListArray<TPeak3D>* peaks = volume->GetPeakList();
        // A missing list and an empty one are treated alike, which agrees with HasPeakList:
        // whenever that returns 0, this call is an error.
        if (!peaks || peaks->GetCount() == 0)
            ScriptRuntimeError("The Image has no peak list");
        // One row per peak, four pixels wide. Twelve peaks give a 4 x 12 image, and the y of the
        // third peak is at pixel (1, 2). Nothing here deletes the image, because result takes it
        // over below.
        auto* table = new TImage(4, peaks->GetCount(), kPixelFloat32, nullptr, 90.0f);
        int i = 0;
        peaks->ForEach([&](const TPeak3D* p) {
            table->SetPixel(0, i, float(p->x));
            table->SetPixel(1, i, float(p->y));
            table->SetPixel(2, i, float(p->z));
            table->SetPixel(3, i, float(p->value));
            ++i;
        });
        result.AdoptImage(table);
        break;
    }
    case 'max ':
    case 'min ': {
        int x = 0, y = 0, z = 0;
        // Both searches report the position along with the value, and the code of the row tells
        // which one was asked for. The value always becomes the result; the position goes only
        // into as many arguments as the script supplied.
        const float v = row->code == 'max ' ? a.Maximum(&x, &y, &z) : a.Minimum(&x, &y, &z);
        result.SetNumber(v);
        if (n >= 1)
            out(0, float(x));
        if (n >= 2)
            out(1, float(y));
        if (n >= 3)
            out(2, float(z));
        break;
    }
    case 'gvox': {
        // The count comes first because the two checks after it read args 0 to 2 without testing
        // that they exist.
        if (n != 3)
            ScriptRuntimeError("Number of arguments to GetVoxel must be 3");
        RequireVoxelNumbers(args, "First, second and third argument to GetVoxel must be a number");
        RequireVoxelPosition(volume, args);
        // The values are read again without rounding, so that a real volume can be interpolated
        // between voxels. A position of -0.4 passes the check as 0 and is then clamped to 0.0
        // before the read.
        const float x = number(0), y = number(1), z = number(2);
        if (a.IsComplex()) {
            // Complex volumes are not interpolated. One voxel is read, stored as two neighbouring
            // floats, the real part and then the imaginary part.
            const float* v = a.At(ClampedIndex(x, a.Nx()), ClampedIndex(y, a.Ny()), ClampedIndex(z, a.Nz()));
            result.SetComplex({v[0], v[1]});
        } else {
            // Interpolation stays inside the volume: the last voxel is read at the far edge.
            result.SetNumber(a.GetInterpolatedValue(std::clamp(x, 0.0f, float(a.Nx() - 1)),
                                                    std::clamp(y, 0.0f, float(a.Ny() - 1)),
                                                    std::clamp(z, 0.0f, float(a.Nz() - 1))));
        }
        break;
    }
    case 'gimg': {
        const int z = SectionIndex(volume, args, "Position of image to retrieve is out of range [%1 - %2]");
        TImage* image = volume->GetImage(z);
        if (image) {
            // The section leaves as an image of its own, so it is given the volume's x and y
            // sampling and its unit. The unit strings are refreshed last, when both are in place.
            image->SetScale(volume->SamplingX(), volume->SamplingY());
            image->SetCalibrationUnit(volume->UnitCode());
            image->UpdateUnitStrings();
        }
        result.AdoptImage(image);
        break;
    }
    case 'avrg': result.AdoptImage(volume->GetAverageImage()); break;

    case 'acos': elementwise([](TArray3D& t) { t.acos(); }); break;
    case 'acsh': elementwise([](TArray3D& t) { t.acosh(); }); break;
    case 'asin': elementwise([](TArray3D& t) { t.asin(); }); break;
    case 'asnh': elementwise([](TArray3D& t) { t.asinh(); }); break;
    case 'atan': elementwise([](TArray3D& t) { t.atan(); }); break;
    case 'atnh': elementwise([](TArray3D& t) { t.atanh(); }); break;
    case 'cos ': elementwise([](TArray3D& t) { t.cos(); }); break;
    case 'cosh': elementwise([](TArray3D& t) { t.cosh(); }); break;
    case 'sin ': elementwise([](TArray3D& t) { t.sin(); }); break;
    case 'sinh': elementwise([](TArray3D& t) { t.sinh(); }); break;
    case 'tan ': elementwise([](TArray3D& t) { t.tan(); }); break;
    case 'tanh': elementwise([](TArray3D& t) { t.tanh(); }); break;
    case 'sqr ': elementwise([](TArray3D& t) { t.sqr(); }); break;
    case 'sqrt': elementwise([](TArray3D& t) { t.sqrt(); }); break;
    case 'pow2': elementwise([](TArray3D& t) { t.pow2(); }); break;
    case 'pw10': elementwise([](TArray3D& t) { t.pow10(); }); break;
    case 'log ': elementwise([](TArray3D& t) { t.log(); }); break;
    case 'log2': elementwise([](TArray3D& t) { t.log2(); }); break;
    case 'lg10': elementwise([](TArray3D& t) { t.log10(); }); break;
    case 'exp ': elementwise([](TArray3D& t) { t.exp(); }); break;
    // Computes exp(v) - 1 in two passes over the array, so 0 stays 0 and 1 becomes about 1.718.
    // 'log1' below undoes it with log(v + 1), adding the 1 before taking the logarithm.
    case 'exp1': elementwise([](TArray3D& t) { t.exp(); t -= 1.0f; }); break;
    case 'log1': elementwise([](TArray3D& t) { t += 1.0f; t.log(); }); break;
    case 'pow ': {
        if (n != 1)
            ScriptRuntimeError("Wrong number of arguments to 'pow(number power)'");
        const float p = number(0);
        elementwise([p](TArray3D& t) { t.pow(p); });
        break;
    }
    case 'ceil': {
        if (n != 1)
            ScriptRuntimeError("Wrong number of arguments to 'ceiling(number power)'");
        const float c = number(0);
        elementwise([c](TArray3D& t) { t.ceiling(c); });
        break;
    }
    case 'flor': {
        if (n != 1)
            ScriptRuntimeError("Wrong number of arguments to 'floor(number power)'");
        const float f = number(0);
        elementwise([f](TArray3D& t) { t.floor(f); });
        break;
    }
    // From here to 'real' the members go through toReal instead of elementwise, so that a complex
    // volume can return to the type kScriptImage3D.
    case 'atn2': toReal([](TArray3D& t) { t.atan2(); }); break;
    case 'imag': toReal([](TArray3D& t) { t.ImaginaryPart(); }); break;
    case 'ints': toReal([](TArray3D& t) { t.Intensity(); }); break;
    case 'modu': toReal([](TArray3D& t) { t.Modulus(); }); break;
    case 'phas': toReal([](TArray3D& t) { t.Phase(); }); break;
    case 'real': toReal([](TArray3D& t) { t.RealPart(); }); break;
    // These are methods of the volume and not of the array, so they bypass the helpers above and
    // have to call finish() themselves.
    case 'fact': volume->factorial(); finish(); break;
    case 'rond': volume->round(); finish(); break;
    case 'trnc': volume->trunc(); finish(); break;
    case 'fft ': volume->FFT(); finish(); break;
    // The flag is set only by exactly one non-zero argument; ifft() and ifft(0) both pass false.
    // Whether the variable ends up real or complex is then read from the array by finish().
    case 'ifft': volume->IFFT(n == 1 && number(0) != 0.0f); finish(); break;
    case 'fft2': volume->FFT2D(); finish(); break;
    case 'ift2': volume->IFFT2D(n == 1 && number(0) != 0.0f); finish(); break;
    case 'hpf ': volume->HighPassFilter(number(0)); finish(); break;
    case 'lpf ': volume->LowPassFilter(number(0)); finish(); break;
    case 'wlsn': volume->WilsonFilter(number(0)); finish(); break;
    case 'rept': {
        // The counts are truncated, so 2.9 repeats twice, while 0.5 becomes 0 and is refused.
        const int rx = ScriptTruncatedArgument(args, 0), ry = ScriptTruncatedArgument(args, 1);
        if (rx < 1 || ry < 1)
            ScriptRuntimeError("Repeat needs counts of at least 1");
        // Checked before Repeat does any work. The products are formed in 64 bits because they can
        // exceed an int: 2048 columns repeated 2,000,000 times make 4,096,000,000, above the int
        // limit of 2,147,483,647. The depth stays as it is, as only x and y are repeated.
        RequireScriptVolumeSize(std::int64_t(volume->Nx()) * rx, std::int64_t(volume->Ny()) * ry, volume->Nz());
        volume->Repeat(rx, ry, 1);
        finish();
        break;
    }
    case 'rotX': volume->RotateAroundX(number(0)); break;
    case 'rotY': volume->RotateAroundY(number(0)); break;
    case 'rotZ': volume->RotateAroundZ(number(0)); break;
    case 'adjA': volume->AdjustAngle(); break;
    case 'adjS': volume->AdjustSampling(n == 1 && number(0) != 0.0f); break;
    case 'svox': {
        if (n != 4)
            ScriptRuntimeError("Wrong number of arguments to 'SetVoxel(number x,number y,number z,number value)'");
        RequireVoxelNumbers(args, "First, second and third argument to SetVoxel must be a number");
        RequireVoxelPosition(volume, args);
        // A write goes to a single voxel, whereas GetVoxel on a real volume may blend neighbours.
        // Reading back at a fractional position therefore need not return the value just set.
        float* v = a.At(ClampedIndex(number(0), a.Nx()), ClampedIndex(number(1), a.Ny()), ClampedIndex(number(2), a.Nz()));
        if (a.IsComplex()) {
            // A plain number written into a complex volume gets an imaginary part of 0, which
            // replaces the old one: setting 5 over 3 + 2i leaves 5 + 0i.
            const std::complex<float> c =
                args[3].Type() == kScriptComplex ? args[3].ComplexValue() : std::complex<float>(number(3), 0.0f);
            v[0] = c.real();
            v[1] = c.imag();
        } else {
            // A real volume has one float per voxel, so v[1] would already belong to another voxel
            // or lie past the end.
            v[0] = number(3);
        }
        break;
    }
    case 'simg': {
        if (n < 1 || args[0].Type() != kScriptImage || !args[0].Image())
            ScriptRuntimeError("Image does not exist");
        // SectionIndex looks at the first argument of its list, but here the position is the
        // second, so it is wrapped in a list of its own. With fewer than two arguments that list
        // holds a null pointer, and the test below must raise its error before SectionIndex can
        // use it.
        TScriptArguments position(std::vector<TScriptVariable*>{n >= 2 ? &args[1] : nullptr}, {});
        if (n < 2)
            ScriptRuntimeError(QStringLiteral("Position of image to set is out of range [0 - %1]").arg(volume->Nz() - 1));
        const int z = SectionIndex(volume, position, "Position of image to set is out of range [%1 - %2]");
        const TImage* image = args[0].Image();
        // Done before the calibration is touched, so an image of the wrong size leaves the
        // volume's physical size and units as they were.
        if (volume->SetImage(image, z) != 0)
            ScriptRuntimeError("The image and the sections of the 3D image differ in size");
        // The x and y scale of the inserted image is applied to the whole volume, not just to this
        // section. The physical size is voxels times scale, so 64 columns at 0.5 make 32. Images
        // carry no z scale here, so the volume's own z sampling is kept.
        volume->SetPhysicalSize(volume->Nx() * image->XScale(), volume->Ny() * image->YScale(),
                                volume->Nz() * volume->SamplingZ());
        volume->SetUnits(image->GetCalibrationUnit());
        volume->UpdateUnitStrings();
        finish();
        break;
    }
    // A fill takes several calls: BeginFill, then FillFromProjection for each projection, then
    // EndFill. Only EndFill calls finish(), so the variable's type and the section image are
    // brought up to date once, after the last projection.
    case 'bfil': volume->InitFill(); break;
    case 'ffpr': {
        // With no arguments the message falls back to the name "arg", because args[0] cannot be
        // asked for its name.
        if (n < 2 || !IsImageType(args[0].Type()) || !args[0].Image())
            ScriptRuntimeError(QStringLiteral("The image %1 does not exist").arg(n >= 1 ? args[0].NameText() : QStringLiteral("arg")));
        const float tilt = number(1);
        // The axis is taken only when there are exactly three arguments; otherwise it is 90.
        const float axis = n == 3 ? number(2) : 90.0f;
        volume->FillFromProjection(args[0].Image(), tilt, axis);
        break;
    }
    case 'efil': volume->EndFill(); finish(); break;
    case 'sPkL': {
        if (n < 1 || !IsImageType(args[0].Type()) || !args[0].Image())
            ScriptRuntimeError("SetPeakList takes an Image 4 x numpeaks as an argument");
        // Wider images are accepted, as only a width below 4 is refused. The test stands after the
        // null check because it needs an image to ask.
        if (args[0].Image()->Width() < 4)
            ScriptRuntimeError("SetPeakList takes an Image 4 x numpeaks as an argument");
        volume->SetPeakList(args[0].Image());
        break;
    }
    case 'sspc': {
        // Truncation makes every value between -1 and 1, ends excluded, count as 0 and so select
        // real space.
        const bool real = ScriptTruncatedArgument(args, 0) == 0;
        volume->SetRealSpace(real);
        // The section image keeps this setting separately, so it is told as well, but only if
        // there is one. SetName below does the same with the name.
        if (TSectionImage* section = volume->GetSectionImage())
            section->SetRealSpace(real);
        break;
    }
    case 'snam': {
        const QString text = ScriptTextArgument(args, 0, "Argument to SetName must be a string");
        volume->SetName(text);
        if (TSectionImage* section = volume->GetSectionImage())
            section->SetName(text);
        break;
    }
    case 'ssvm': {
        const int mode = ScriptTruncatedArgument(args, 0);
        // The loop makes each section current in turn to reach its section image, so the section
        // that was current is remembered here and selected again afterwards.
        const int current = volume->CurrentSection();
        for (int z = 0; z < volume->Nz(); ++z) {
            volume->SetCurrentImage(z);
            if (TSectionImage* section = volume->GetSectionImage()) {
                section->SetSurveyMode(mode);
                section->RebuildDisplay(true);
            }
        }
        volume->SetCurrentImage(current);
        break;
    }
    case 'disp':
        // Only a first argument of exactly 1 adjusts the volume before it is shown; show() and
        // show(2) display it as it is. The second argument is heeded only if there are exactly
        // two.
        if (n >= 1 && IsScalarType(args[0].Type()) && number(0) == 1.0f) {
            volume->AdjustAngle();
            volume->AdjustSampling(n == 2 && number(1) != 0.0f);
        }
        volume->Display(nullptr);
        break;
    case 'save': {
        if (n >= 2)
            ScriptRuntimeError("Argument to Save is either none or a filename");
        QString path;
        // Without an argument the user is asked, starting from the volume's name or "untitled"
        // with ".mrc" added. Cancelling ends the call without an error, so the script carries on.
        if (n == 0) {
            const QString offered =
                (volume->GetName().isEmpty() ? QStringLiteral("untitled") : volume->GetName()) + QStringLiteral(".mrc");
            if (!AskScriptSaveFileName(QStringLiteral("Save Image3D as"), offered, &path, 'MRC '))
                break; // the dialog asks about replacing
        } else {
            path = ScriptTextArgument(args, 0, "Argument to Save must be a string");
            // A bare name goes into the default image folder, while a text with a slash anywhere
            // is used unchanged. So "a.mrc" is placed in that folder, but "sub/a.mrc" is not.
            if (!path.contains(QLatin1Char('/')))
                path = gDefaultImageFolder + QLatin1Char('/') + path;
            // Needed only for a path given by the script, since the save dialog does its own
            // asking. A refusal ends the call without writing and without an error.
            if (!ScriptMayReplaceFile(path))
                break;
        }
        // Unlike a cancelled dialog or a refused replacement, a failed write is raised as a script
        // error, so a script can tell that the file was not written.
        if (!volume->SaveAsMRC(path))
            ScriptRuntimeError(QStringLiteral("The 3D image could not be written to '%1'").arg(path));
        break;
    }
    case 'noop': break;
    default: break;
    }
}
