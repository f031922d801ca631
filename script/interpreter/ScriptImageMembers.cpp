// Members of image script values (img.width(), img.fft(), img.getpixel(x, y) ...).
#include <QFileInfo>
#include <cmath>

#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/Questions.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "reconstruction/aberration/WaveFocus.h"
#include "image/ArrayMemory.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "script/interpreter/ScriptWindowServices.h"

namespace {

// Each row leads from a script name to a four-character code, and several names may share one:
// lowpass, lowpassfilter and annularlowpassfilter all reach 'alpf'. Short codes are filled up with
// spaces, as in 'abs ' and 'ps  ', and the case label needs the same spaces because the codes are
// compared as numbers. Rows with 'noop' accept the call and change nothing. The null name marks
// the end of the table.
const ScriptMemberEntry kImageMembers[] = {
    {"ac", 'acor', "void ac() - Autocorrelation of the image"},
    {"abs", 'abs ', "void abs() - Absolute values"},
    {"acos", 'acos', "void acos()"},
    {"acosh", 'acsh', "void acosh()"},
    {"amplitude", 'modu', "void amplitude([toRealSpace]) - The modulus of a complex image"},
    {"addpeaklist", 'adPk', "void AddPeakList(image peaks) - Adds the peaks (x, y, value rows) to the window's peak list"},
    {"annularhighpassfilter", 'ahpf', "void AnnularHighPassFilter(number cutoff [, number edge])"},
    {"annularlowpassfilter", 'alpf', "void AnnularLowPassFilter(number cutoff [, number edge])"},
    {"adjustangle", 'adjA', "void AdjustAngle() - Resamples the image to a 90 degree cell"},
    {"adjustsampling", 'adjS', "void AdjustSampling([number sampling])"},
    {"applyannularmask", 'aanm', "void ApplyAnnularMask(number inner, number outer [, number edge [, bool opaque]])"},
    {"applycircularmask", 'acim', "void ApplyCircularMask([number radius = 0.5*min(width,height)] [, number edgewidth=0])"},
    {"applycosinemask", 'acom', "void ApplyCosineMask()"},
    {"applyfocusplate", 'afcp', "void ApplyFocusPlate(image focusplate [, number voltage] [,number sampling])"},
    {"applyhanningmask", 'ahnm', "void ApplyHanningMask()"},
    {"applymasksfromimage", 'amfi', "void ApplyMasksFromImage(image sourceImage)"},
    {"asin", 'asin', "void asin()"},
    {"asinh", 'asnh', "void asinh()"},
    {"atan", 'atan', "void atan()"},
    {"atanh", 'atnh', "void atanh()"},
    {"atan2", 'atn2', "void atan2() - atan2(imaginary, real) of a complex image"},
    {"autocorrelation", 'acor', "void autocorrelation()"},
    {"autocorrelate", 'acor', "void autocorrelate()"},
    {"bgs", 'bgs ', "void bgs([number strength = 1])"},
    {"butterworth", 'btwf',
     "\tvoid butterworth(number cutoffFrequency, number order=6) Frequency filtering using a Butterworth filter with "
     "specified cutoff frequency and order"},
    {"ccd", 'rccd', "void ccd() - Removes CCD defects"},
    {"ceiling", 'ceil', "void ceiling(number max)"},
    {"centerofmass", 'cofm', "void CenterOfMass(number x, number y)"},
    {"clip", 'clip', "void clip(number min, number max)"},
    {"cmsq", 'cmsq', "void cmsq() - Squared modulus kept in complex storage"},
    {"complexconjugate", 'conj', "void ComplexConjugate()"},
    {"conjugate", 'conj', "void conjugate()"},
    {"converttorealspacestorage", 'c2rs', "void ConvertToRealSpaceStorage()"},
    {"converttoreciprocalspacestorage", 'c2fs', "void ConvertToReciprocalSpaceStorage()"},
    {"copyobjects", 'noop', "void CopyObjects()"},
    {"cos", 'cos ', "void cos()"},
    {"cosh", 'cosh', "void cosh()"},
    {"display", 'disp', "void display() - Shows the image in a window"},
    {"displayonlogscale", 'dlog', "void DisplayOnLogScale(bool on)"},
    {"exp", 'exp ', "void exp()"},
    {"exp1", 'exp1', "void exp1() - exp(x) - 1"},
    {"factorial", 'fact', "void factorial()"},
    {"fft", 'fft ', "void fft() - Fourier transform"},
    {"fillfromprojection", 'ffpr', "void FillFromProjection(image projection, number angle)"},
    {"fliphorizontal", 'flpH', "void FlipHorizontal()"},
    {"flipvertical", 'flpV', "void FlipVertical()"},
    {"floor", 'flor', "void floor(number min)"},
    {"gaussianhighpassfilter", 'ghpf', "void GaussianHighPassFilter(number cutoff)"},
    {"gaussianlowpassfilter", 'glpf', "void GaussianLowPassFilter(number cutoff)"},
    {"getcalibration", 'gcal', "number GetCalibration([number dx [, number dy]])"},
    {"getcalibrationx", 'gcal', "number GetCalibrationX()"},
    {"getcalibrationy", 'gcal', "number GetCalibrationY() - The x scale"},
    {"getcalibrationunit", 'gcun', "string GetCalibrationUnit()"},
    {"getgamma", 'ggam', "number GetGamma() - Angle between the pixel axes"},
    {"getheight", 'hght', "number GetHeight()"},
    {"getlattice", 'gLat', "image GetLattice() - origin, a, b as columns"},
    {"getname", 'gnam', "string GetName()"},
    {"getpeaklist", 'gPkL', "image GetPeakList() - x, y, value rows"},
    {"getpixel", 'gpix', "number GetPixel(number x, number y)"},
    {"getscale", 'gcal', "number GetScale([number dx [, number dy]])"},
    {"getscalex", 'gscx', "number GetScaleX()"},
    {"getscaley", 'gscy', "number GetScaleY()"},
    {"getsize", 'gsiz', "void GetSize(number w, number h)"},
    {"getwidth", 'wdth', "number GetWidth()"},
    {"haspeaklist", 'hPkL', "bool HasPeakList()"},
    {"haslattice", 'hLat', "bool HasLattice()"},
    {"height", 'hght', "number height()"},
    {"highpass", 'ahpf', "void HighPass(number cutoff [, number edge])"},
    {"highpassfilter", 'ahpf', "void HighPassFilter(number cutoff [, number edge])"},
    {"ifft", 'ifft', "void ifft() - Inverse Fourier transform"},
    {"imaginary", 'imag', "void imaginary([toRealSpace])"},
    {"intensity", 'ints', "void intensity([toRealSpace]) - Squared modulus"},
    {"inverse", 'invs', "void inverse() - 1/x"},
    {"invert", 'invt', "void invert() - Grey levels reversed"},
    {"invertpalette", 'invp', "void InvertPalette()"},
    {"iscomplex", 'iscx', "bool IsComplex()"},
    {"laplacian", 'lapl', "void laplacian()"},
    {"length", 'norm', "number length() - The norm of the values"},
    {"log", 'log ', "void log()"},
    {"log1", 'log1', "void log1() - log(1 + x)"},
    {"trunc", 'trnc', "void trunc()"},
    {"log10", 'lg10', "void log10()"},
    {"log2", 'log2', "void log2()"},
    {"lowpass", 'alpf', "void LowPass(number cutoff [, number edge])"},
    {"lowpassfilter", 'alpf', "void LowPassFilter(number cutoff [, number edge])"},
    {"magnify", 'rsiz', "void magnify(number percent | number width, number height)"},
    {"max", 'max ', "number max([number x, number y])"},
    {"mask", 'mask', "void mask(number type [, number r1 [, number r2 [, bool opaque]]])"},
    {"mean", 'mean', "number mean()"},
    {"median", 'medn', "number median([bool excludeZeros])"},
    {"min", 'min ', "number min([number x, number y])"},
    {"modulussq", 'cmsq', "void ModulusSq()"},
    {"modulus", 'modu', "void modulus([toRealSpace])"},
    {"noisespectrum", 'nspc', "image NoiseSpectrum([number kind = 0])"},
    {"oversample", 'ovsm', "void oversample(number factor)"},
    {"padwithzero", 'pad0', "void PadWithZero(number width, number height)"},
    {"padwithmean", 'padm', "void PadWithMean(number width, number height)"},
    {"pasteobjects", 'noop', "void PasteObjects()"},
    {"phase", 'phas', "void phase([map0to1Pi [, toRealSpace]])"},
    {"pixel", 'gpix', "number pixel(number x, number y)"},
    {"polar", 'polr', "void polar()"},
    {"pow", 'pow ', "void pow(number power)"},
    {"pow2", 'pow2', "void pow2()"},
    {"pow10", 'pw10', "void pow10()"},
    {"ps", 'ps  ', "void ps() - Power spectrum"},
    {"rccd", 'rccd', "void rccd() - Removes CCD defects"},
    {"real", 'real', "void real([toRealSpace])"},
    {"rect", 'rect', "void rect()"},
    {"removeccddefects", 'rccd', "void RemoveCCDDefects()"},
    {"resize", 'rsiz', "void resize(number percent | number width, number height)"},
    {"resize", 'rsiz', "void resize(number percent | number width, number height)"},
    {"repeat", 'rept', "void repeat(number nx, number ny)"},
    {"rms", 'rms ', "number rms()"},
    {"rotate", 'rota', "void Rotate(number degrees [clockwise])"},
    {"rotateleft", 'rotL', "void RotateLeft()"},
    {"rotateright", 'rotR', "void RotateRight()"},
    {"round", 'rond', "void round()"},
    {"save", 'save', "void save([string filename [, number filetype]])"},
    {"selectallobjects", 'noop', "void SelectAllObjects()"},
    {"setblackwhite", 'stbw', "void SetBlackWhite(number black, number white)"},
    {"setcalibration", 'scal', "void SetCalibration(number scale [, number unit])"},
    {"setcalibrationunit", 'scun', "void SetCalibrationUnit(number unit)"},
    {"setgamma", 'sgam', "void SetGamma(number degrees)"},
    {"setimagespace", 'sspc', "void SetImageSpace(number | string space)"},
    {"setdisplaytype", 'sdsp', "void SetDisplayType(number | string type)"},
    {"setname", 'snam', "void SetName(string name)"},
    {"setpalette", 'spal', "void SetPalette(number | string palette)"},
    {"setpixel", 'spix', "void SetPixel(number x, number y, number val)"},
    {"setscale", 'scal', "void SetScale(number scale [, number unit])"},
    {"setsurveymode", 'ssvm', "void SetSurveyMode(number mode)"},
    {"setlimits", 'stbw', "void SetLimits(number black, number white)"},
    {"setclut", 'sclt', "void SetClut(image rgb) - 256 x 3 image of red, green and blue rows (0-255)"},
    {"sharpen", 'shrp', "void sharpen()"},
    {"shift", 'shft', "void Shift(number x, number y)"},
    {"shiftorigin", 'shfo', "void ShiftOrigin([number x, number y])"},
    {"shiftwavefocus", 'swfc', "void ShiftWaveFocus(number focus [, number voltage][ ,number sampling])"},
    {"shiftorigin", 'shft', "void ShiftOrigin([number x, number y])"},
    {"show", 'disp', "void show()"},
    {"showimage", 'disp', "void ShowImage()"},
    {"sigma", 'sigm', "number sigma()"},
    {"sin", 'sin ', "void sin()"},
    {"sinh", 'sinh', "void sinh()"},
    {"smooth", 'smth', "void smooth()"},
    {"sobel", 'sobl', "void sobel()"},
    {"sort", 'sort', "void sort()"},
    {"sq", 'sqr ', "void sq()"},
    {"sqrt", 'sqrt', "void sqrt()"},
    {"square", 'sqr ', "void square()"},
    {"stdv", 'sigm', "number stdv()"},
    {"sum", 'sum ', "number sum()"},
    {"tan", 'tan ', "void tan()"},
    {"tanh", 'tanh', "void tanh()"},
    {"thf", 'thf ', "void thf([number strength = 1])"},
    {"ThresholdFilter", 'thf ', "void ThresholdFilter([number strength = 1])"},
    {"transpose", 'trsp', "void transpose()"},
    {"update", 'updt', "void update()"},
    {"variance", 'vari', "number variance()"},
    {"wf", 'wf  ', "void wf([number strength = 1])"},
    {"width", 'wdth', "number width()"},
    {"wienerfilter", 'wf  ', "void WienerFilter([number strength = 1])"},
    {nullptr, 0, ""}};

// Fractions {top, left, bottom, right} of the window's selection, or none.
bool ImageSelectionRegion(TImage* image, TDoubleRect* region)
{
    // Without a selection, or with an empty image, this returns false and leaves region unwritten.
    // The size test also keeps the divisions below from dividing by zero.
    const TSelection* selection = ShownSelection(image);
    if (!selection || image->Width() <= 0 || image->Height() <= 0)
        return false;
    // Dividing by the image size turns pixels into fractions: on an image 256 wide, a selection
    // from 64 to 192 becomes left 0.25 and right 0.75.
    const TDoubleRect& r = selection->ObjectRect();
    region->top = r.top / image->Height();
    region->left = r.left / image->Width();
    region->bottom = r.bottom / image->Height();
    region->right = r.right / image->Width();
    return true;
}

// Ends the run unless the count matches exactly. Members with optional arguments test n themselves
// instead.
void RequireArgumentCount(const TScriptArguments& args, int count, const char* message)
{
    if (args.Count() != count)
        ScriptRuntimeError(message);
}

// Writes one pixel through a raw pointer; x and y must already lie inside the image, as nothing
// here checks them. In a complex image a plain number sets the imaginary part to 0, so no old
// imaginary part stays behind. In a real image only the first float is written, because the pixel
// has no second one.
void SetComplexPixel(TImage* image, int x, int y, std::complex<float> value, bool complexGiven)
{
    float* p = image->GetArray()->At(x, y);
    p[0] = value.real();
    if (image->IsComplex())
        p[1] = complexGiven ? value.imag() : 0.0f;
    // The array cannot notice a write through the pointer, so values it has cached from the old
    // pixels are dropped here.
    image->GetArray()->ResetCaches();
}

// Passes an image made by a member on to the script result. The type is set after the adoption and
// only for a non-null image, so a null pointer does not produce a result marked as an image.
void StoreMemberImage(TScriptVariable& result, TImage* image)
{
    result.AdoptImage(image);
    if (image)
        result.SetType(kScriptImage);
}

} // namespace

const ScriptMemberEntry* ImageMemberTable()
{
    return kImageMembers;
}

void PrintImageMembers()
{
    ListScriptMembers(kImageMembers, "Available Image Member Functions:\n\n");
}

// Runs one member on the variable's image. The checks come first: the image exists, the name is
// known, there are pixels; the cases then use the image and its array without testing again.
// Question members fill the result, while the others change the image in place and leave the
// result cleared, or show a new image. Cases that change pixels usually finish with
// RefreshScriptImage.
void CallImageMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                     TScriptVariable& result)
{
    const QByteArray name = member.toLower();
    TImage* image = variable.Image();
    if (!image)
        ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(variable.NameText()));
    // An image without a name of its own takes the name of the script variable. This happens
    // before the member is looked up, so even a first call to getname returns the variable's name.
    if (image->GetName().isEmpty() || image->GetName().contains(QLatin1String("untitled"), Qt::CaseInsensitive))
        image->SetName(variable.NameText());
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(kImageMembers, name);
    if (!row)
        ScriptRuntimeError(QStringLiteral("%1 is not a member function of class Image").arg(QLatin1String(name)));
    // Tested after the lookup, so a misspelt member is reported as such even when the image is
    // empty. The array reference taken below relies on this test.
    if (!image->HasPixels())
        ScriptRuntimeError(QStringLiteral("The Image %1 has no pixels").arg(variable.NameText()));
    TDoubleRect regionStore;
    // Null when there is no usable selection. Otherwise it points to the local regionStore and
    // must not be kept beyond this call.
    const TDoubleRect* region = ImageSelectionRegion(image, &regionStore) ? &regionStore : nullptr;
    const int n = args.Count();
    // This is a reference to the array held now, so it must not be used after a call that gives
    // the image another array.
    TArray& a = *image->GetArray();
    auto number = [&](int i) { return ScriptNumberArgument(args, i); };
    // Writes a number back into the variable the script passed as argument i, which is how members
    // such as getsize return more than one value.
    auto out = [&](int i, float value) { SetVariableNumber(ScriptOutputArgument(args, i, row->name), value); };
    auto not1D = [&] { RequireNot1D(image); };
    // The operation works on the array directly, so the image has to catch up afterwards, in this
    // order: first it is synchronised with the array, then its display levels are reset to suit
    // the new values, and last it is refreshed, when both are in place.
    auto elementwise = [&](auto&& op) {
        op(a);
        image->SyncWithArray();
        ResetImageLevels(image);
        RefreshScriptImage(image);
    };
    // Tells the storage on entry and is not updated when a case changes it. For that reason fft,
    // ifft and ps call IsComplex() again after their work.
    const bool complex = image->IsComplex();

    switch (row->code) {
    // ---- questions ----
    case 'wdth': result.SetNumber(float(image->Width())); break;
    case 'hght': result.SetNumber(float(image->Height())); break;
    case 'gsiz':
        out(0, float(image->Width()));
        out(1, float(image->Height()));
        break;
    case 'iscx': result.SetNumber(complex ? 1.0f : 0.0f); break;
    case 'gnam': result.SetString(image->GetName()); break;
    case 'ggam': result.SetNumber(image->CellAngle()); break;
    // The result is the x scale whatever the arguments. One argument receives the x scale as well;
    // two receive x and y, so scales of 0.5 and 0.25 return 0.5 and fill the variables with 0.5
    // and 0.25.
    case 'gcal':
        result.SetNumber(image->XScale());
        if (n == 1) {
            out(0, image->XScale());
        } else if (n == 2) {
            out(0, image->XScale());
            out(1, image->YScale());
        }
        break;
    case 'gscx': result.SetNumber(image->XScale()); break;
    case 'gscy': result.SetNumber(image->YScale()); break;
    case 'gcun': result.SetString(QStringLiteral("%1 per Pixel").arg(image->XUnit())); break;
    case 'gpix': {
        RequireArgumentCount(args, 2, "Wrong number of arguments to 'GetPixel(number x,number y)'");
        const float x = number(0), y = number(1);
        // The bounds are tested on rounded coordinates, while the read uses the fractional ones,
        // cut to the image. On an image 100 wide, x = 99.4 rounds to 99, passes and is read at 99;
        // x = -0.4 rounds to 0 and is read at 0; x = 99.6 rounds to 100 and ends the run.
        const int rx = ScriptRoundedArgument(args, 0), ry = ScriptRoundedArgument(args, 1);
        if (rx < 0 || rx >= image->Width() || ry < 0 || ry >= image->Height())
            ScriptRuntimeError(QStringLiteral("Pixel [%1,%2] is not within image").arg(rx).arg(ry));
        // Interpolation reads the next pixel too: at the last row or column the pixel itself is read.
        const float ix = std::min(x, float(image->Width() - 1));
        const float iy = std::min(y, float(image->Height() - 1));
        if (complex)
            result.SetComplex({a.InterpolatedReal(std::max(ix, 0.0f), std::max(iy, 0.0f)),
                               a.InterpolatedImaginary(std::max(ix, 0.0f), std::max(iy, 0.0f))});
        else
            result.SetNumber(ReadInterpolatedReal(a, std::max(ix, 0.0f), std::max(iy, 0.0f)));
        break;
    }
    case 'max ':
    case 'min ': {
        const bool maximum = row->code == 'max ';
        if (complex) {
            float v[2];
            if (maximum)
                a.GetComplexMaximum(v, region);
            else
                a.GetComplexMinimum(v, region);
            result.SetComplex({v[0], v[1]});
        } else {
            // Cached values are dropped so that the search looks at the present pixels. The
            // position is found along with the value but goes back to the script only when exactly
            // two variables were passed.
            a.ResetCaches();
            int x = 0, y = 0;
            const float v = maximum ? a.FindMaximum(&x, &y) : a.FindMinimum(&x, &y);
            result.SetNumber(v);
            if (n == 2) {
                out(0, float(x));
                out(1, float(y));
            }
        }
        break;
    }
    case 'mean':
        if (complex) {
            float v[2];
            a.GetComplexMean(v, region);
            result.SetComplex({v[0], v[1]});
        } else {
            a.ResetCaches();
            const double mean = a.GetMean(region);
            // SetMeanAndDeviation takes both numbers, so the deviation the image already holds is
            // passed back unchanged beside the new mean. The cases for sigma and variance do the
            // same the other way round.
            image->SetMeanAndDeviation(mean, image->StandardDeviation());
            result.SetNumber(float(mean));
        }
        break;
    case 'sum ':
        if (complex) {
            float v[2];
            // The complex sum is worked out from the mean of the whole image times the number of
            // pixels, which is why the selection is not passed. A mean of 0.5+2i on a 10 by 10
            // image gives 50+200i.
            a.GetComplexMean(v, nullptr);
            const float count = float(image->Width()) * float(image->Height());
            result.SetComplex({v[0] * count, v[1] * count});
        } else {
            a.ResetCaches();
            image->SetMeanAndDeviation(a.GetMean(), image->StandardDeviation());
            result.SetNumber(float(a.GetSum()));
        }
        break;
    case 'rms ':
        if (complex) {
            float v[2];
            a.GetComplexRMS(v, region);
            result.SetComplex({v[0], v[1]});
        } else {
            result.SetNumber(float(a.GetRMS(region)));
        }
        break;
    case 'sigm':
        if (complex) {
            float v[2];
            a.GetComplexStandardDeviation(v, region);
            result.SetComplex({v[0], v[1]});
        } else {
            a.ResetCaches();
            const double sigma = a.GetStandardDeviation(region);
            image->SetMeanAndDeviation(image->Mean(), sigma);
            result.SetNumber(float(sigma));
        }
        break;
    // The result is the square of the standard deviation, but the image keeps the deviation
    // itself: for a deviation of 3 the script gets 9 and the image stores 3.
    case 'vari': {
        a.ResetCaches();
        const double s = a.GetStandardDeviation(region);
        image->SetMeanAndDeviation(image->Mean(), s);
        result.SetNumber(float(s * s));
        break;
    }
    case 'norm': result.SetNumber(float(a.GetNorm())); break;
    // Zeros are left out only for exactly one argument that is not 0. The count is tested first,
    // so the argument is not read when there is none.
    case 'medn': result.SetNumber(a.GetMedian(n == 1 && number(0) != 0.0f)); break;
    case 'cofm': {
        float x = 0.0f, y = 0.0f;
        // Both output variables are looked up before the centre is computed, so an unsuitable
        // argument is met before the work and before either variable has changed.
        TScriptVariable& ox = ScriptOutputArgument(args, 0, row->name);
        TScriptVariable& oy = ScriptOutputArgument(args, 1, row->name);
        image->CenterOfMass(&x, &y);
        SetVariableNumber(ox, x);
        SetVariableNumber(oy, y);
        break;
    }
    // The peak and lattice members share one function, which receives the row's code to tell them
    // apart.
    case 'hPkL':
    case 'hLat':
    case 'gPkL':
    case 'gLat':
    case 'adPk':
        CallImagePeakMember(row->code, image, args, result);
        break;
    case 'nspc': {
        not1D();
        // The kind is 0 when the script gives none. The spectrum comes back as a separate image in
        // the result, so the source image needs no refresh.
        const int kind = n >= 1 ? ScriptTruncatedArgument(args, 0) : 0;
        StoreMemberImage(result, image->NoiseSpectrum(kind));
        break;
    }

    // ---- element by element, with the level reset ----
    case 'abs ': elementwise([](TArray& t) { t.Abs(); }); break;
    case 'acos': elementwise([](TArray& t) { t.Acos(); }); break;
    case 'acsh': elementwise([](TArray& t) { t.Acosh(); }); break;
    case 'asin': elementwise([](TArray& t) { t.Asin(); }); break;
    case 'asnh': elementwise([](TArray& t) { t.Asinh(); }); break;
    case 'atan': elementwise([](TArray& t) { t.Atan(); }); break;
    case 'atnh': elementwise([](TArray& t) { t.Atanh(); }); break;
    case 'cos ': elementwise([](TArray& t) { t.Cos(); }); break;
    case 'cosh': elementwise([](TArray& t) { t.Cosh(); }); break;
    case 'sin ': elementwise([](TArray& t) { t.Sin(); }); break;
    case 'sinh': elementwise([](TArray& t) { t.Sinh(); }); break;
    case 'tan ': elementwise([](TArray& t) { t.Tan(); }); break;
    case 'tanh': elementwise([](TArray& t) { t.Tanh(); }); break;
    case 'sqr ': elementwise([](TArray& t) { t.Sqr(); }); break;
    case 'sqrt': elementwise([](TArray& t) { t.Sqrt(); }); break;
    case 'pow2': elementwise([](TArray& t) { t.Pow2(); }); break;
    case 'pw10': elementwise([](TArray& t) { t.Pow10(); }); break;
    case 'log2': elementwise([](TArray& t) { t.Log2(); }); break;
    case 'lg10': elementwise([](TArray& t) { t.Log10(); }); break;
    // The dimension check stands before the operation, here and in the cases below, so that an
    // image it refuses is still unchanged.
    case 'polr': not1D(); elementwise([](TArray& t) { t.Polar(); }); break;
    case 'rect': not1D(); elementwise([](TArray& t) { t.Rect(); }); break;
    case 'pow ': {
        RequireArgumentCount(args, 1, "Wrong number of arguments to 'pow(number power)'");
        // The argument is read before elementwise starts, so an unusable one is met while the
        // array is still untouched. The cases for ceiling, floor and clip keep the same order.
        const float p = number(0);
        elementwise([p](TArray& t) { t.Pow(p); });
        break;
    }
    // ceiling and floor take a limit from the script, like the two limits of clip; rounding to
    // whole numbers belongs to round and trunc.
    case 'ceil': {
        RequireArgumentCount(args, 1, "Wrong number of arguments to 'ceiling(number x'");
        const float c = number(0);
        elementwise([c](TArray& t) { t.Ceiling(c); });
        break;
    }
    case 'flor': {
        RequireArgumentCount(args, 1, "Wrong number of arguments to 'floor(number x'");
        const float f = number(0);
        elementwise([f](TArray& t) { t.Floor(f); });
        break;
    }
    case 'clip': {
        RequireArgumentCount(args, 2, "Wrong number of arguments to 'clip(number min,number max)'");
        const float low = number(0), high = number(1);
        elementwise([=](TArray& t) { t.Clip(low, high); });
        break;
    }
    case 'atn2':
        image->atan2();
        // The angles are real values, so the image is counted as real from here on. The flag set
        // next is the one ifft reads to choose its kind of inverse.
        image->CountAsReal();
        image->SetTransformOfReal(true);
        RefreshScriptImage(image);
        break;

    // ---- other in-place changes ----
    case 'conj':
        // The array is changed directly and not through the image, so its cached values must be
        // dropped before the refresh can use them. The sort below does the same.
        a.Conjugate();
        a.ResetCaches();
        RefreshScriptImage(image);
        break;
    case 'sort':
        a.Sort();
        a.ResetCaches();
        RefreshScriptImage(image);
        break;
    case 'real':
    case 'imag':
    case 'modu':
    case 'ints': {
        // The conversion is asked for by exactly one argument that is not 0; without one the
        // values change but the storage keeps its layout.
        const bool toRealSpace = n == 1 && number(0) != 0.0f;
        if (row->code == 'real')
            image->Real(false);
        else if (row->code == 'imag')
            image->Imaginary(false);
        else if (row->code == 'modu')
            image->Modulus();
        else
            ConvertImageToModulusSquare(image);
        image->SetTransformOfReal(true);
        // This is the flag that displayonlogscale switches, so taking a part of a complex image
        // also ends its display on a log scale.
        image->SetFourier(false);
        if (toRealSpace) {
            // Layout and flag change together: the array is rearranged, then the image is told
            // that it is in real space. One without the other would make the image misread its own
            // storage.
            image->GetArray()->ConvertToRealSpaceStorage();
            image->SetRealSpace(true);
        }
        ResetImageLevels(image);
        RefreshScriptImage(image);
        break;
    }
    case 'phas': {
        const bool fullCircle = n == 1 && number(0) != 0.0f;
        const bool toRealSpace = n == 2 && number(1) != 0.0f;
        image->Phase(fullCircle);
        if (toRealSpace) {
            image->GetArray()->ConvertToRealSpaceStorage();
            image->SetRealSpace(true);
        }
        RefreshScriptImage(image);
        break;
    }
    case 'cmsq': {
        // Multiplying each value by its conjugate gives the squared modulus in the real part and 0
        // in the imaginary part: (3+4i)(3-4i) = 25+0i. The conjugate is made in a copy because the
        // multiplication still needs the original values. The storage stays complex, unlike in
        // intensity.
        TImage conjugate(*image);
        conjugate.GetArray()->Conjugate();
        *image *= conjugate;
        image->SetModified(true);
        // An image window tells whoever follows its image; a graph keeps its
        // view of the squared modulus.
        const auto changedInPlace = ScriptWindowServices().imageChangedInPlace;
        // The tests run from left to right, so the service is called only when there is a window
        // and a service is installed. The redraw here covers the remaining cases, including a
        // service that returns false.
        if (!image->GetWindow() || !changedInPlace || !changedInPlace(image->GetWindow()))
            RedrawShownImage(image, false);
        break;
    }
    case 'exp ': image->exp(); RefreshScriptImage(image); break;
    case 'exp1':
        image->exp();
        // The exponential comes first and the 1 is taken off afterwards, so a pixel of 0 becomes 1
        // and then 0. The subtraction goes past the image to the array, hence the reset of the
        // caches.
        a -= 1.0f;
        a.ResetCaches();
        RefreshScriptImage(image);
        break;
    case 'log ': image->log(); RefreshScriptImage(image); break;
    case 'log1':
        // The 1 is added before the logarithm, so a pixel of 0 gives log(1) = 0. The caches are
        // reset in between because image->log() must not meet values from before the addition.
        a += 1.0f;
        a.ResetCaches();
        image->log();
        RefreshScriptImage(image);
        break;
    case 'fact': image->Factorial(); RefreshScriptImage(image); break;
    case 'rond': image->Round(); RefreshScriptImage(image); break;
    case 'trnc': image->Trunc(); RefreshScriptImage(image); break;
    case 'invt': image->Invert(); RefreshScriptImage(image); break;
    case 'invs': image->Inverse(); RefreshScriptImage(image); break;
    case 'invp': image->InvertPalette(); RefreshScriptImage(image); break;
    case 'smth': image->Smooth(); RefreshScriptImage(image); break;
    case 'shrp': image->Sharpen(); RefreshScriptImage(image); break;
    case 'lapl': image->Laplacian(); RefreshScriptImage(image); break;
    case 'sobl': not1D(); image->Sobel(); RefreshScriptImage(image); break;
    case 'trsp': image->Transpose(); RefreshScriptImage(image); break;
    case 'flpH': image->FlipHorizontal(); RefreshScriptImage(image); break;
    case 'flpV': image->FlipVertical(); RefreshScriptImage(image); break;
    case 'rotL': image->RotateLeft(); RefreshScriptImage(image); break;
    case 'rotR': image->RotateRight(); RefreshScriptImage(image); break;
    case 'rota':
        not1D();
        if (n < 1)
            ScriptRuntimeError("Wrong number of arguments to 'Rotate(number degrees [clockwise])'");
        // Script angles count clockwise, as the message says, and the sign is turned for the
        // image's method: rotate(30) calls Rotate(-30).
        image->Rotate(-number(0));
        RefreshScriptImage(image);
        break;
    case 'adjA': not1D(); image->AdjustAngle(); RefreshScriptImage(image); break;
    case 'adjS':
        not1D();
        if (n == 1 && args[0].Type() == kScriptNumber) {
            const float s = number(0);
            // Written as a negated comparison so that NaN is refused too; s <= 0 would be false
            // for NaN and let it through.
            if (!(s > 0.0f))
                ScriptRuntimeError("The sampling must be a positive number");
            QString why;
            if (!image->AdjustSampling(s, &why))
                ScriptRuntimeError(QStringLiteral("AdjustSampling: the image could not be resampled")
                                   + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        } else {
            // Reached without an argument, but also when the single argument is not a plain number
            // or when there are several: the image then settles the sampling without a value from
            // the script.
            image->AdjustSampling();
        }
        RefreshScriptImage(image);
        break;
    case 'rccd': not1D(); image->RemoveCCDDefects(10.0f); RefreshScriptImage(image); break;
    case 'c2rs':
        // The array is rearranged before the flag is set, so the flag describes the layout that is
        // really there. Compare setimagespace, which sets the flag alone.
        a.ConvertToRealSpaceStorage();
        image->SetRealSpace(true);
        RefreshScriptImage(image);
        break;
    case 'c2fs':
        a.ConvertToReciprocalSpaceStorage();
        image->SetRealSpace(false);
        RefreshScriptImage(image);
        break;
    case 'acor':
        a.AutoCorrelation();
        a.ConvertStorage(1);
        a.ResetCaches();
        RefreshScriptImage(image);
        break;
    case 'shft':
    case 'shfo': {
        // The two members differ only in sign: shift(3, 0) calls Shift(-3, 0) and shiftorigin(3,
        // 0) calls Shift(3, 0). Without arguments the distance is half the size in whole pixels,
        // so an image 5 wide and 4 high moves by 2 and 2. One argument, or more than two, ends the
        // run.
        const bool origin = row->code == 'shfo';
        if (n == 0) {
            const float dx = float(image->Width() / 2), dy = float(image->Height() / 2);
            image->Shift(origin ? dx : -dx, origin ? dy : -dy);
        } else if (n == 2) {
            const float x = number(0), y = number(1);
            image->Shift(origin ? x : -x, origin ? y : -y);
        } else {
            ScriptRuntimeError(origin ? "Wrong number of arguments to 'ShiftOrigin(number x,number y)'"
                                      : "Wrong number of arguments to 'Shift(number x,number y)'");
        }
        RefreshScriptImage(image);
        break;
    }
    case 'updt': RefreshScriptImage(image); break;
    case 'noop': break;

    // ---- Fourier ----
    case 'fft ':
        if (TObjectHost* window = image->GetWindow()) {
            // A shown image stays as it is: the window's own command opens the
            // transform in a window of its own (a graph transforms its curves).
            if (const auto transform = ScriptWindowServices().transformShownImage)
                transform(window, false);
            else if (TImage* transformed = CreateTransformedImage(*image))
                ShowOrDelete(transformed);
        } else {
            // Only an image without a window is transformed in place, and only then is the way it
            // displays complex values changed.
            image->FFT();
            image->SetComplexDisplayMode(kShowModulusSquared);
        }
        // The variable's type has to follow the storage, since other members choose their path by
        // it. In the branch with a window the image itself was not transformed, so IsComplex()
        // still describes the old data, as it should.
        variable.SetType(image->IsComplex() ? kScriptComplexImage : kScriptImage);
        break;
    case 'ifft': {
        // The inverse transform clears the flag: read before it.
        const bool ofReal = image->IsTransformOfReal();
        // A transform that came from a real image is inverted with false and then counted as real
        // again; any other is inverted with true and stays complex. The variable's type is set
        // after that, so it matches the outcome.
        image->IFFT(!ofReal);
        if (ofReal)
            image->CountAsReal();
        variable.SetType(image->IsComplex() ? kScriptComplexImage : kScriptImage);
        RefreshScriptImage(image);
        break;
    }
    case 'ps  ':
        // Follows the same two ways as fft. The true passed to the service is what asks for the
        // power spectrum, where fft passes false.
        if (TObjectHost* window = image->GetWindow()) {
            if (const auto transform = ScriptWindowServices().transformShownImage)
                transform(window, true);
            else if (TImage* spectrum = PowerSpectrum(*image))
                ShowOrDelete(spectrum);
        } else {
            image->PowerSpectrum();
        }
        variable.SetType(image->IsComplex() ? kScriptComplexImage : kScriptImage);
        break;
    // Sets only the flag and moves no data. In text the case of the letters does not matter, and
    // text with neither word leaves the flag alone; "reciprocal" does not contain "real", so the
    // order of the tests cannot mix them up. As a number, 0 means real space and other whole
    // numbers mean reciprocal space.
    case 'sspc':
        if (n >= 1 && args[0].Type() == kScriptString) {
            const QString space = ScriptTextArgument(args, 0, "");
            if (space.contains(QLatin1String("real"), Qt::CaseInsensitive))
                image->SetRealSpace(true);
            else if (space.contains(QLatin1String("reciprocal"), Qt::CaseInsensitive))
                image->SetRealSpace(false);
        } else {
            image->SetRealSpace(ScriptTruncatedArgument(args, 0) == 0);
        }
        break;

    // ---- filters and masks ----
    case 'bgs ':
    case 'thf ':
    case 'wf  ': {
        not1D();
        // The strength is 1 unless the script gives exactly one argument.
        const float strength = n == 1 ? number(0) : 1.0f;
        if (row->code == 'bgs ')
            image->BGSFilter(strength);
        else if (row->code == 'thf ')
            image->ThresholdFilter(strength);
        else
            image->WienerFilter(strength);
        RefreshScriptImage(image);
        break;
    }
    case 'btwf': {
        const float cutoff = number(0);
        const int order = n == 2 ? ScriptTruncatedArgument(args, 1) : 6;
        // The negated comparison refuses NaN as well as 0 and negative cutoffs. Both values are
        // checked before the filter runs, so a refused call leaves the image as it was.
        if (!(cutoff > 0.0f) || order < 1)
            ScriptRuntimeError("The Butterworth filter needs a positive cutoff and order");
        image->ApplyButterworthFilter(cutoff, order); // with the default cutoff of pixel-calibrated images
        RefreshScriptImage(image);
        break;
    }
    case 'ahpf':
    case 'alpf': {
        not1D();
        const bool high = row->code == 'ahpf';
        if (n != 1 && n != 2)
            ScriptRuntimeError(high ? "Wrong number of arguments to 'AnnularHighPassFilter(number x,[number y])'"
                                    : "Wrong number of arguments to 'AnnularLowPassFilter(number x., [number y])'");
        float cutoff = number(0);
        const int edge = n == 2 ? ScriptTruncatedArgument(args, 1) : 0;
        // With pixel calibration the script gives the cutoff in pixels and the filter receives it
        // as a fraction of the width: 32 on an image 256 wide becomes 0.125. With other units it
        // is passed on as given.
        if (image->GetCalibrationUnit() == kUnitPixels)
            cutoff /= float(image->Width());
        // The edge is limited before it is narrowed to 16 bits. Without that, an edge of 40000
        // would turn into -25536.
        if (high)
            image->AnnularHighPassFilter(cutoff, std::int16_t(std::clamp(edge, 0, 32767)), false);
        else
            image->AnnularLowPassFilter(cutoff, std::int16_t(std::clamp(edge, 0, 32767)));
        RefreshScriptImage(image);
        break;
    }
    case 'ghpf':
    case 'glpf': {
        not1D();
        const bool high = row->code == 'ghpf';
        RequireArgumentCount(args, 1, high ? "Wrong number of arguments to 'GaussianHighPassFilter(number x)'"
                                           : "Wrong number of arguments to 'GaussianLowPassFilter(number x)'");
        float cutoff = number(0);
        // The same conversion as for the annular filters: pixels become a fraction of the image
        // width.
        if (image->GetCalibrationUnit() == kUnitPixels)
            cutoff /= float(image->Width());
        if (high)
            image->GaussianHighPassFilter(cutoff, false);
        else
            image->GaussianLowPassFilter(cutoff);
        RefreshScriptImage(image);
        break;
    }
    case 'aanm': {
        not1D();
        if (n < 2)
            ScriptRuntimeError("ApplyAnnularMask must be called with inner and outer radius as parameters");
        // Radii and edge are cut to whole numbers and then limited to the range of a short before
        // the mask gets them. A missing edge counts as 0.
        const int inner = ScriptTruncatedArgument(args, 0), outer = ScriptTruncatedArgument(args, 1);
        const int edge = n >= 3 ? ScriptTruncatedArgument(args, 2) : 0;
        // The fourth argument counts only when there are exactly four; the count is tested first
        // so that a missing one is not read.
        const bool opaque = n == 4 && number(3) != 0.0f;
        image->ApplyAnnularMask(ClampToShort(inner), ClampToShort(outer), ClampToShort(edge), opaque);
        RefreshScriptImage(image);
        break;
    }
    case 'acim': {
        not1D();
        if (n > 2)
            ScriptRuntimeError("Wrong number of arguments to ApplyCircularMask([, number radius = "
                               "0.5*min(width,height)] [, number edgewidth=0])");
        // Half the smaller side, as the message says: a default of the whole width masks nothing.
        const int radius = n >= 1 ? ScriptTruncatedArgument(args, 0) : std::min(image->Width(), image->Height()) / 2;
        const int edge = n >= 2 ? ScriptTruncatedArgument(args, 1) : 0;
        image->Mask(kSoftCircularMask, ClampToShort(radius), ClampToShort(edge));
        RefreshScriptImage(image);
        break;
    }
    case 'acom': not1D(); image->Mask(kCosineMask, 0, 0); RefreshScriptImage(image); break;
    case 'ahnm':
        not1D();
        if (n != 0)
            ScriptRuntimeError("ApplyHanningMask takes no arguments");
        image->Mask(kHanningMask, 0, 0);
        RefreshScriptImage(image);
        break;
    case 'mask': {
        not1D();
        // Without a mask type the call does nothing, and the run goes on.
        if (n == 0)
            break;
        const int d = image->Width() < image->Height() ? image->Width() : image->Height() / 2;
        const int type = ScriptRoundedArgument(args, 0);
        const bool hasR1 = n >= 2, hasR2 = n >= 3;
        const int r1 = hasR1 ? ScriptRoundedArgument(args, 1) : 0;
        const int r2 = hasR2 ? ScriptRoundedArgument(args, 2) : 0;
        switch (type) {
        case 0: image->Mask(kSoftCircularMask, ClampToShort(hasR1 ? r1 : d), ClampToShort(hasR2 ? r2 : 0)); break;
        case 1: image->Mask(kCosineMask, 0, 0); break;
        case 2: image->Mask(kHanningMask, 0, 0); break;
        case 3:
            image->ApplyAnnularMask(ClampToShort(hasR1 ? r1 : int(d * 0.5)), ClampToShort(hasR2 ? r2 : d),
                                    ClampToShort(hasR2 ? r2 : 0), n == 4 && number(3) != 0.0f);
            break;
        default: break;
        }
        RefreshScriptImage(image);
        break;
    }
    case 'amfi': {
        RequireArgumentCount(args, 1, "Wrong number of arguments to 'ApplyMasksFromImage(image sourceImage)'");
        // Only a wrong number of arguments ends the run. An argument that is no image, or an image
        // variable that holds none, leaves this image as it is without a message.
        if (IsImageType(args[0].Type()) && args[0].Image()) {
            image->ApplyMasksFromImage(args[0].Image());
            RefreshScriptImage(image);
        }
        break;
    }
    case 'afcp':
    case 'swfc': {
        // The wave changes in place; a calibrated wave brings its own sampling.
        const bool plate = row->code == 'afcp';
        not1D();
        if (n < 1)
            ScriptRuntimeError(plate ? "Wrong number of arguments to 'ApplyFocusPlate(image focusplate [, number voltage] [,number sampling])'"
                                     : "Wrong number of arguments to 'ShiftWaveFocus(number focus [, number voltage][ ,number sampling])'");
        // Stays null for shiftwavefocus, and also for a plate argument that is no image or holds
        // none, so the test below needs to look at one pointer only.
        const TImage* focus = plate && IsImageType(args[0].Type()) ? args[0].Image() : nullptr;
        // A focus plate is applied only by a real plate to a complex wave;
        // anything else leaves the image as it is.
        if (plate && (!image->IsComplex() || !focus || focus->IsComplex()))
            break;
        // A real wave is shifted too: it becomes complex with zero phase.
        TWaveOptics optics;
        if (n > 1)
            optics.kilovolts = number(1);
        // Sampling x and y: the third and fourth arguments (y follows x);
        // without them the image's own x scale.
        optics.samplingX = optics.samplingY = n > 2 ? number(2) : image->XScale();
        if (n > 3)
            optics.samplingY = number(3);
        optics = WaveOpticsFromCalibration(*image, optics);
        QString message;
        if (plate) {
            // This local result hides the script result of the same name inside the block. It owns
            // the new wave and frees it at the end of the block, after the copy; a null pointer
            // means failure, with the reason in message.
            std::unique_ptr<TImage> result(ApplyFocusPlateToWave(*image, *focus, optics, &message));
            if (!result)
                ScriptRuntimeError(QStringLiteral("ApplyFocusPlate: %1").arg(message));
            // The new values are copied into the image's own storage, so the script variable and a
            // window keep the same image. A complex pixel takes two floats, so a 4 by 4 wave
            // copies 32; the test above has made sure that the image is complex. The cast makes
            // the product a std::size_t rather than an int.
            std::copy(result->GetData(), result->GetData() + 2 * std::size_t(image->Width()) * image->Height(),
                      image->GetData());
            // The copy went straight into the data, so the image is brought in line with its array
            // before the refresh.
            image->SyncWithArray();
        } else if (!ShiftWaveFocus(*image, number(0), optics, &message)) {
            ScriptRuntimeError(QStringLiteral("ShiftWaveFocus: %1").arg(message));
        }
        RefreshScriptImage(image);
        break;
    }

    // ---- sizes ----
    case 'rsiz': {
        not1D();
        int w = 0, h = 0;
        if (n == 1) {
            const float percent = number(0);
            // The percentage applies to both sides and halves round away from zero: 50 percent of
            // 301 by 200 is 150.5 by 100, which becomes 151 by 100.
            w = int(std::lround(double(percent) * image->Width() / 100.0));
            h = int(std::lround(double(percent) * image->Height() / 100.0));
        } else if (n == 2) {
            w = ScriptRoundedArgument(args, 0);
            h = ScriptRoundedArgument(args, 1);
        } else {
            // With no arguments or more than two, the image keeps its size and no message appears.
            break;
        }
        // Checked before the image is touched, because a small percentage can round a side to 0:
        // 0.1 percent of 256 is 0.256.
        RequireScriptImageSize(w, h);
        image->Resize(w, h);
        RefreshResizedScriptImage(image);
        break;
    }
    case 'ovsm': {
        if (n != 1)
            break;
        const int factor = ScriptRoundedArgument(args, 0);
        // The product is formed in 64 bits because the new number of pixels can exceed an int:
        // 8192 by 8192 with a factor of 8 gives 65536 by 65536, which is 4294967296 pixels.
        if (factor < 1 || std::int64_t(image->Width()) * factor * std::int64_t(image->Height()) * factor > kMaxArrayPixels)
            ScriptRuntimeError(QStringLiteral("The oversampling factor %1 is not possible").arg(factor));
        // An image with more than one row and column is enlarged in place. For a single row or
        // column the original stays as it is, and an enlarged copy is shown instead.
        if (image->Width() > 1 && image->Height() > 1) {
            image->Oversample(factor);
            RefreshResizedScriptImage(image);
        } else {
            auto* copy = CopyScriptImage(*image);
            copy->Oversample(factor);
            ShowOrDelete(copy);
        }
        break;
    }
    case 'rept': {
        not1D();
        RequireArgumentCount(args, 2, "Wrong number of arguments to 'Repeat(number x,number y)'");
        const int nx = ScriptRoundedArgument(args, 0), ny = ScriptRoundedArgument(args, 1);
        if (nx < 1 || ny < 1)
            ScriptRuntimeError("Repeat needs counts of at least 1");
        // The sides are multiplied in 64 bits so that the size check sees the true value: a width
        // of 4096 repeated 1000000 times is 4096000000, more than an int can hold. Repeat itself
        // takes the counts only after this check.
        RequireScriptImageSize(std::int64_t(image->Width()) * nx, std::int64_t(image->Height()) * ny);
        image->Repeat(nx, ny);
        RefreshResizedScriptImage(image);
        break;
    }
    case 'pad0':
    case 'padm': {
        const bool mean = row->code == 'padm';
        RequireArgumentCount(args, 2, mean ? "PadWithMean must be called with Width and Height as parameters"
                                           : "PadWithZero must be called with Width and Height as parameters");
        const int w = ScriptTruncatedArgument(args, 0), h = ScriptTruncatedArgument(args, 1);
        RequireScriptImageSize(w, h);
        // A size equal to the present one is allowed; one smaller side is enough to end the run,
        // even if the other grows.
        if (w < image->Width() || h < image->Height())
            ScriptRuntimeError("The padded size must not be smaller than the image");
        // The mean is taken before the padding, while the array still holds only the pixels of the
        // original image.
        const float fill = mean ? float(a.GetMean()) : 0.0f;
        image->PadWithConstant(w, h, kPadCentred, fill, 0.0f);
        RefreshResizedScriptImage(image);
        break;
    }

    // ---- display, calibration, names ----
    case 'disp':
        image->Display();
        RefreshScriptImage(image);
        break;
    case 'dlog':
        not1D();
        RequireArgumentCount(args, 1, "Wrong number of arguments to 'DisplayLogScale(Boolean(1,0))'");
        // A value that rounds to 0 switches the log scale off, other values switch it on. The flag
        // is shared with real, imaginary, modulus and intensity, which clear it.
        image->SetFourier(ScriptRoundedArgument(args, 0) != 0);
        RefreshScriptImage(image);
        break;
    case 'stbw': {
        not1D();
        RequireArgumentCount(args, 2, "SetBlackAndWhite must be called with values for black and white");
        const float black = number(0), white = number(1);
        image->SetBlackWhite(black, white);
        RefreshScriptImage(image);
        break;
    }
    case 'spal': {
        int palette = 0;
        // Text is turned into a palette number first, so names and numbers go the same way from
        // here.
        if (n >= 1 && args[0].Type() == kScriptString) {
            palette = ScriptPaletteOfText(ScriptTextArgument(args, 0, ""));
        } else {
            palette = ScriptTruncatedArgument(args, 0);
        }
        ApplyScriptPalette(image, palette);
        RefreshShownImage(image);
        break;
    }
    case 'sclt': {
        if (n != 1 || args[0].Type() != kScriptImage || !args[0].Image())
            ScriptRuntimeError("The argument of SetClut must be an image");
        const TImage* table = args[0].Image();
        // Each column is one colour and rows 0, 1 and 2 are red, green and blue. Further rows are
        // allowed but not read.
        if (table->Width() != 256 || table->Height() < 3 || table->IsComplex())
            ScriptRuntimeError("The colour table must be a real image 256 wide with red, green and blue rows");
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i) {
            // The fraction is cut off and the value then limited to a byte: 255.9 gives 255, 300
            // gives 255 and -3 gives 0. The parameter row hides the table row of the enclosing
            // function.
            auto channel = [&](int row) { return std::clamp(int(table->GetPixelValue(i, row)), 0, 255); };
            colours << qRgb(channel(0), channel(1), channel(2));
        }
        image->SetColorTable(TImageColorTable(colours));
        RefreshScriptImage(image);
        break;
    }
    case 'sdsp': {
        int type = 1;
        if (n >= 1 && args[0].Type() == kScriptString) {
            type = ScriptDisplayTypeOfText(ScriptTextArgument(args, 0, ""));
        } else {
            type = ScriptTruncatedArgument(args, 0);
        }
        // Asking for the type the image already has ends here, so its window is not set up again
        // for nothing.
        if (type == image->GetDisplayType())
            break;
        // RGB only leaves a line in the log and the script goes on, whereas a number outside the
        // known types ends the run. It is therefore tested before the range.
        if (type == kRGBDisplay) {
            AppendToLog("The mode RGB is currently unsupported\n");
            break;
        }
        if (type < kRasterDisplay || type > kComplexLinePlotDisplay)
            ScriptRuntimeError(QStringLiteral("%1 is not a display type").arg(type));
        image->SetDisplayType(type);
        // The new type is already stored in the image at this point; the extra step is needed only
        // when a window shows it.
        if (image->GetWindow())
            ReshowInDisplayType(image, type, variable);
        break;
    }
    case 'ssvm':
        image->SetSurveyMode(ScriptTruncatedArgument(args, 0));
        RefreshScriptImage(image);
        break;
    case 'snam':
        // A name that contains "untitled" does not last: the next member call on the variable
        // replaces it with the variable's name, by the test at the top of this function.
        image->SetName(ScriptTextArgument(args, 0, "Argument to SetName must be a string"));
        break;
    case 'scal':
        not1D();
        if (n == 1 || n == 2) {
            const float scale = number(0);
            // The one number becomes the scale of both axes. The unit changes only when a second
            // argument is given, and other counts of arguments change nothing.
            image->SetScale(scale, scale);
            if (n == 2) {
                image->SetCalibrationUnit(ScriptRoundedArgument(args, 1));
                // The texts for the unit are derived from its number, so they are updated after
                // the number has been set. setcalibrationunit keeps the same order.
                image->UpdateUnitStrings();
            }
        }
        break;
    case 'scun':
        image->SetCalibrationUnit(ScriptRoundedArgument(args, 0));
        image->UpdateUnitStrings();
        break;
    case 'sgam': image->SetCellAngle(number(0)); break;

    // ---- pixels, files, projections ----
    case 'spix': {
        RequireArgumentCount(args, 3, "Wrong number of arguments to 'SetPixel(number x,number y,number val)'");
        const int rx = ScriptRoundedArgument(args, 0), ry = ScriptRoundedArgument(args, 1);
        if (rx < 0 || rx >= image->Width() || ry < 0 || ry >= image->Height())
            ScriptRuntimeError(QStringLiteral("Pixel [%1,%2] is not within image").arg(rx).arg(ry));
        const int x = std::min(ScriptTruncatedArgument(args, 0), image->Width() - 1);
        const int y = std::min(ScriptTruncatedArgument(args, 1), image->Height() - 1);
        // A complex argument brings its own imaginary part; a plain number is passed with false,
        // so that SetComplexPixel clears the imaginary part of a complex image. Nothing is
        // refreshed here, which spares a loop over many pixels a redraw for each one; the script
        // calls update() when it is done.
        if (args[2].Type() == kScriptComplex)
            SetComplexPixel(image, std::max(x, 0), std::max(y, 0), args[2].ComplexValue(), true);
        else
            SetComplexPixel(image, std::max(x, 0), std::max(y, 0), {number(2), 0.0f}, false);
        break;
    }
    case 'save':
        SaveScriptImage(image, args);
        break;
    case 'ffpr': {
        not1D();
        // The tests run from left to right, so the first argument is looked at only when there are
        // at least two, and its image only when its type is an image type.
        if (n < 2 || !IsImageType(args[0].Type()) || !args[0].Image())
            ScriptRuntimeError("Wrong number of arguments to 'FillFromProjection(image projection, number angle)'");
        // As with setpixel, no refresh follows, so a script can work through several projections
        // and call update() once at the end.
        image->FillFromProjection(args[0].Image(), number(1));
        break;
    }
    // Reached by a row whose code has no case above: the call does nothing and the result stays
    // cleared. A new row in the table therefore needs a case here as well.
    default: break;
    }
}
