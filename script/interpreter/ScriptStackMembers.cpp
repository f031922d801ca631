// Members of image-stack script values (s.getimage(0), s.fft(), s.addimage(img) ...).
#include <QElapsedTimer>
#include <cmath>

#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/numerics/ScriptError.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace {

// Maps each script name to a four-character code and the help text that is listed for it. Several
// names may share one code, as circularmask and applycircularmask share 'acim', and then run the
// same case in CallImageStackMember. Codes shorter than four letters are padded with spaces, and
// the case label must carry the same spaces. A new member needs a row here and a matching case
// there; a row alone is accepted by the lookup but falls to the default case and does nothing. The
// null row has to stay last, as it marks the end.
const ScriptMemberEntry kImageStackMembers[] = {
    {"acos", 'acos', "void acos()"},
    {"acosh", 'acsh', "void acosh()"},
    {"addimage", 'addI', "void AddImage(image img) - Appends a copy of the image"},
    {"align", 'algn', "void align([number method [, number fraction = 0.65 [, number unused [, number voltage = 300]]]])"},
    {"annularhighpassfilter", 'ahpf', "void AnnularHighPassFilter(number cutoff [, number edge = 0 [, bool keepMean = 1]])"},
    {"annularlowpassfilter", 'alpf', "void AnnularLowPassFilter(number cutoff [, number edge = 0])"},
    {"applyannularmask", 'aanm', "void ApplyAnnularMask(number min, number max [, bool keepMean = 1])"},
    {"applycircularmask", 'acim', "void ApplyCircularMask(number radius [, number edge = 0])"},
    {"applycosinemask", 'acom', "void ApplyCosineMask()"},
    {"applyhanningmask", 'ahnm', "void ApplyHanningMask()"},
    {"asin", 'asin', "void asin()"},
    {"asinh", 'asnh', "void asinh()"},
    {"atan", 'atan', "void atan()"},
    {"atanh", 'atnh', "void atanh()"},
    {"atan2", 'atn2', "void atan2()"},
    {"average", 'avrg', "image average() - The mean of all images"},
    {"bgs", 'bgs ', "void bgs([number strength = 1])"},
    {"ccd", 'rccd', "void ccd([number timesSigma = 10])"},
    {"ceiling", 'ceil', "void ceiling(number max)"},
    {"circularmask", 'acim', "void CircularMask(number radius [, number edge = 0])"},
    {"clip", 'clip', "void clip(number min, number max)"},
    {"complexconjugate", 'noop', "void ComplexConjugate()"},
    {"conjugate", 'noop', "void conjugate()"},
    {"cos", 'cos ', "void cos()"},
    {"cosh", 'cosh', "void cosh()"},
    {"cosinemask", 'acom', "void CosineMask()"},
    {"deleteimage", 'delI', "void DeleteImage(image img | number position)"},
    {"display", 'disp', "void display()"},
    {"exp", 'exp ', "void exp()"},
    {"exp1", 'exp1', "void exp1()"},
    {"factorial", 'fact', "void factorial()"},
    {"fft", 'fft ', "void fft([number position])"},
    {"sfft", 'sfft', "void sfft([number position]) - One image after the other"},
    {"fliphorizontal", 'flpH', "void FlipHorizontal()"},
    {"flipvertical", 'flpV', "void FlipVertical()"},
    {"floor", 'flor', "void floor(number min)"},
    {"gaussianhighpassfilter", 'noop', "void GaussianHighPassFilter()"},
    {"gaussianlowpassfilter", 'noop', "void GaussianLowPassFilter()"},
    {"getimage", 'gimg', "image GetImage(number position)"},
    {"getnumberofimages", 'gnum', "number GetNumberOfImages()"},
    {"hanningmask", 'ahnm', "void HanningMask()"},
    {"ifft", 'ifft', "void ifft([number position])"},
    {"imaginary", 'imag', "void imaginary()"},
    {"intensity", 'ints', "void intensity()"},
    {"inverse", 'invs', "void inverse() - 1/x"},
    {"invert", 'invs', "void invert() - 1/x"},
    {"laplacian", 'lapl', "void laplacian()"},
    {"log", 'log ', "void log()"},
    {"log1", 'log1', "void log1()"},
    {"trunc", 'trnc', "void trunc()"},
    {"log10", 'lg10', "void log10()"},
    {"log2", 'log2', "void log2()"},
    {"modulussq", 'ints', "void ModulusSq()"},
    {"modulus", 'modu', "void modulus()"},
    {"padwithzero", 'noop', "void PadWithZero()"},
    {"padwithmean", 'noop', "void PadWithMean()"},
    {"phase", 'phas', "void phase()"},
    {"polar", 'polr', "void polar()"},
    {"pow", 'pow ', "void pow(number power)"},
    {"pow2", 'pow2', "void pow2()"},
    {"pow10", 'pw10', "void pow10()"},
    {"ps", 'ps  ', "void ps()"},
    {"rccd", 'rccd', "void rccd([number timesSigma = 10])"},
    {"real", 'real', "void real()"},
    {"rect", 'rect', "void rect()"},
    {"removeccddefects", 'rccd', "void RemoveCCDDefects([number timesSigma = 10])"},
    {"repeat", 'rept', "void repeat(number x, number y)"},
    {"rotate", 'rota', "void rotate(number degrees)"},
    {"rotateleft", 'rotL', "void RotateLeft()"},
    {"rotateright", 'rotR', "void RotateRight()"},
    {"round", 'rond', "void round()"},
    {"save", 'save', "void save([string filename])"},
    {"saveasimageseries", 'savS', "void SaveAsImageSeries([string basename])"},
    {"saveasmovie", 'savM', "void SaveAsMovie([string filename [, number frameDuration = 0.1]])"},
    {"scale", 'scal', "void scale(number percX [, number percY])"},
    {"sharpen", 'shrp', "void sharpen()"},
    {"updateimage", 'simg', "void UpdateImage(image img, number position)"},
    {"setimage", 'simg', "void SetImage(image img, number position)"},
    {"setname", 'snam', "void SetName(string name)"},
    {"setsurveymode", 'ssvm', "void SetSurveyMode(number mode)"},
    {"show", 'disp', "void show()"},
    {"sin", 'sin ', "void sin()"},
    {"sinh", 'sinh', "void sinh()"},
    {"smooth", 'smth', "void smooth()"},
    {"sobel", 'sobl', "void sobel()"},
    {"sort", 'noop', "void sort()"},
    {"sq", 'sqr ', "void sq()"},
    {"sqrt", 'sqrt', "void sqrt()"},
    {"square", 'sqr ', "void square()"},
    {"tan", 'tan ', "void tan()"},
    {"tanh", 'tanh', "void tanh()"},
    {"thf", 'thf ', "void thf([number strength = 1])"},
    {"ThresholdFilter", 'thf ', "void ThresholdFilter([number strength = 1])"},
    {"wf", 'wf  ', "void wf([number position])"},
    {"wienerfilter", 'wien', "void WienerFilter([number strength = 1])"},
    {nullptr, 0, ""}};

// A position argument inside the stack, or the run-time error given.
int StackPosition(TImageStack* stack, const TScriptArguments& args, int i, const char* message)
{
    // Both failures give the caller's own message. The code after such a call relies on
    // ScriptRuntimeError not returning, here and throughout these functions.
    if (i >= args.Count() || !IsScalarType(args[i].Type()))
        ScriptRuntimeError(message);
    // The comparisons are written negated so that a NaN, which fails every comparison, is rejected
    // as well. With three images 2.9 passes and becomes position 2, while 3 and -0.5 raise the
    // error. An empty stack has no valid position, since even 0 is not below a count of 0.
    const float p = ScriptNumberArgument(args, i);
    if (!(p >= 0.0f) || !(p < float(stack->GetCount())))
        ScriptRuntimeError(message);
    return int(p);
}

// Redraws a stack only when it already has a window. Display is also what the script's own
// display() calls, so without the test each arithmetic member would ask for a stack to be shown
// that the script never displayed.
void RefreshScriptStack(TImageStack* stack)
{
    if (stack->GetWindow())
        stack->Display();
}

// Used by the members that write the whole stack into one file, where all images must share one
// size. SaveAsImageSeries tests only for an empty stack instead, because it writes numbered
// images.
void RequireSavableStack(TImageStack* stack)
{
    if (stack->GetCount() <= 0)
        ScriptRuntimeError("The Image Stack contains no Images");
    if (!stack->HasUniformSize())
        ScriptRuntimeError("Not all Images in The Image Stack have the same dimensions");
}

// What is asked before a file member writes: the path itself, the MRC file
// the path turns into, or nothing (the numbered series asks per file).
enum class StackFileCheck { kPath, kMRCPath, kSeries };

// The path of a file member: the text argument in the default image folder
// (replacing a file is asked first), or the save dialog offering the name.
bool StackFilePath(const TScriptArguments& args, const QString& prompt, const QString& offered, const char* message,
                   StackFileCheck check, QString* path)
{
    // The dialog offers MRC files for the stack file, raw images for a series or movie.
    if (args.Count() == 0)
        return AskScriptSaveFileName(prompt, offered, path, check == StackFileCheck::kMRCPath ? 'MRC ' : 'BIN ');
    *path = ScriptTextArgument(args, 0, message);
    // A bare name goes to the default folder, while a name with a slash anywhere is taken as it
    // stands. So "a.mrc" is placed in gDefaultImageFolder, but "sub/a.mrc" is left unchanged.
    if (!path->contains(QLatin1Char('/')))
        *path = gDefaultImageFolder + QLatin1Char('/') + *path;
    // A false result means that the user declined, and the callers then end the member without an
    // error.
    switch (check) {
    case StackFileCheck::kPath: return ScriptMayReplaceFile(*path);
    // The question must be about the file that will really be written, which can differ from the
    // text the script gave.
    case StackFileCheck::kMRCPath: return ScriptMayReplaceFile(MRCOutputPath(*path));
    case StackFileCheck::kSeries: return true;
    }
    // Each enumerator returns above, so this line only gives the function a result for a value
    // outside the enum.
    return true;
}

} // namespace

// The pointer refers to a static table and stays valid for the whole program. It carries no
// length, so a reader has to stop at the row whose name is null.
const ScriptMemberEntry* ImageStackMemberTable()
{
    return kImageStackMembers;
}

void PrintImageStackMembers()
{
    ListScriptMembers(kImageStackMembers, "Available ImageStack Member Functions:\n\n");
}

// Runs one member call on an image stack. The name is looked up in the table, the stack is fetched
// from the variable, and the code of the row selects the case. Most cases follow one pattern:
// check the argument count, read the arguments into locals, change the stack, then redraw it if it
// has a window. Members that yield a value put it into result; the others change the stack in
// place or write files. Failures leave through ScriptRuntimeError, whereas a declined file
// question just ends the call.
void CallImageStackMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                          TScriptVariable& result)
{
    // Lower case makes the lookup independent of how the script spells the member, so GetImage and
    // getimage find the same row. The error text below shows the lowered name too.
    const QByteArray name = member.toLower();
    // Cleared before anything can fail, so a member without a value, or one that raises an error,
    // does not leave an earlier result behind.
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(kImageStackMembers, name);
    if (!row)
        ScriptRuntimeError(QStringLiteral("%1 is not a member function of class ImageStack").arg(QLatin1String(name)));
    // A variable can have the stack type and still hold no stack, so the pointer is tested once
    // here and the cases below use it freely.
    TImageStack* stack = variable.ImageStack();
    if (!stack)
        ScriptRuntimeError(QStringLiteral("The imagestack %1 does not exist").arg(variable.NameText()));
    const int n = args.Count();
    auto number = [&](int i) { return ScriptNumberArgument(args, i); };
    // Applies one operation to the whole stack and redraws once at the end. Callers read their
    // arguments before using it, so argument checks come before any image changes.
    auto each = [&](auto&& op) {
        op(*stack);
        RefreshScriptStack(stack);
    };
    // Writes the line "Idle" to the log. The filter and mask cases call it once their work is
    // done.
    auto idle = [&] { AppendLineToLog("Idle"); };

    switch (row->code) {
    case 'gnum': result.SetNumber(float(stack->GetCount())); break;
    // The script receives its own copy, so changing the retrieved image leaves the stack as it
    // was. To write a change back the script has to call setimage with the image and the position.
    case 'gimg': {
        const int i = StackPosition(stack, args, 0, "Invalid number for the image to retrieve");
        TImage* image = stack->GetImage(i);
        result.AdoptImage(image ? CopyScriptImage(*image) : nullptr);
        break;
    }
    case 'avrg': result.AdoptImage(stack->GetAverageImage()); break;
    case 'addI': {
        if (n < 1 || args[0].Type() != kScriptImage || !args[0].Image())
            ScriptRuntimeError("ImageStack function AddImage must be called with an existing image");
        // This test comes before the copy is made, so nothing has to be undone when the stack is
        // kept in its file.
        if (stack->IsFileBacked())
            ScriptRuntimeError("Images cannot be added to a stack kept in its file");
        const TImage* image = args[0].Image();
        // The first image sets the size for the rest. An empty stack has nothing to compare with
        // and accepts an image of any size.
        if (stack->GetCount() > 0) {
            TImage* first = stack->GetImage(0);
            if (first && (first->Width() != image->Width() || first->Height() != image->Height()))
                ScriptRuntimeError("The image differs in size from the images of the stack");
        }
        auto* copy = new TStackImage(image, stack);
        // The stack owns the copy only after Add succeeds. On failure it is deleted here, before
        // the error, because control does not come back from ScriptRuntimeError.
        if (!stack->Add(copy)) {
            delete copy;
            ScriptRuntimeError("The image could not be added to the stack");
        }
        break;
    }
    // Accepts either an image or a position. The target is settled first, then the script values
    // that refer to it are released, and only then is it removed from the stack.
    case 'delI': {
        const char* message =
            "ImageStack function DeleteImage must be called with an existing image or a number for an existing image";
        TImage* target = nullptr;
        if (n >= 1 && args[0].Type() == kScriptImage && args[0].Image()) {
            // The search compares addresses, not pixels, so only an image that is itself a member
            // of the stack matches. A copy obtained through getimage is a different object and
            // ends in the error. The loop stops at the first match through the test of target.
            for (int i = 0; i < stack->GetCount() && !target; ++i)
                if (stack->Get(i) == args[0].Image())
                    target = args[0].Image();
            if (!target)
                ScriptRuntimeError(message);
        } else {
            target = stack->Get(StackPosition(stack, args, 0, message));
        }
        // One message covers a missing image and a stack kept in its file, from which images are
        // not deleted.
        if (!target || stack->IsFileBacked())
            ScriptRuntimeError(message);
        // The argument's own record must not keep pointing at the deleted image.
        if (n >= 1 && args[0].Image() == target)
            args[0].ReleaseValue();
        // The named script variable passed as the argument holds a pointer separate from the
        // argument record, so it is released as well. Both releases must come before Remove, after
        // which the address may no longer be used. When a position was given, neither value refers
        // to the image and both tests fail.
        if (TScriptVariable* named = args.Variable(0); named && named->Image() == target)
            named->ReleaseValue();
        stack->Remove(target);
        break;
    }
    case 'simg': {
        // A first argument that is no image, or an image variable without an image, makes the call
        // do nothing. A bad position or a different size raises an error instead.
        if (n < 1 || !IsImageType(args[0].Type()) || !args[0].Image())
            break;
        const int i = StackPosition(stack, args, 1, "Image Position outside the range of images in the stack");
        TStackImage* target = stack->GetImage(i);
        const TImage* source = args[0].Image();
        if (!target)
            break;
        // Sizes are compared before the assignment, so a mismatch leaves the stack image as it was
        // and the images keep a common size.
        if (target->Width() != source->Width() || target->Height() != source->Height())
            ScriptRuntimeError("The image differs in size from the images of the stack");
        *target = *source;
        // The assignment replaced the image data, so the display made from the old data has to be
        // built again.
        target->RebuildDisplay(true);
        break;
    }
    case 'snam': {
        if (n != 1)
            ScriptRuntimeError("SetName takes one string argument");
        const QString text = ScriptTextArgument(args, 0, "SetName takes one string argument");
        stack->SetName(text);
        // The name goes to the current image as well as to the stack. The other images keep their
        // names, and a stack without a current image is renamed alone.
        if (TImage* current = stack->GetCurrentImage())
            current->SetName(text);
        break;
    }
    case 'ssvm': {
        const int mode = ScriptTruncatedArgument(args, 0);
        // The mode is set on each image separately, and each display is rebuilt at once because it
        // was made under the former mode. Positions that give no image are skipped.
        for (int i = 0; i < stack->GetCount(); ++i)
            if (TImage* image = stack->GetImage(i)) {
                image->SetSurveyMode(mode);
                image->RebuildDisplay(true);
            }
        break;
    }
    case 'disp': stack->Display(); break;
    case 'algn': {
        // Only the value 1 selects method 1, and anything else falls back to method 0. So align(1)
        // passes 1, while align(), align(0) and align(2) pass 0.
        const int method = n >= 1 && ScriptTruncatedArgument(args, 0) == 1 ? 1 : 0;
        const float fraction = n >= 2 ? number(1) : 0.65f;
        // The third value is read and dropped, so it has no influence on the alignment. It holds
        // the place before the voltage, which is the fourth argument.
        if (n >= 3)
            (void)number(2);
        const float voltage = n == 4 ? number(3) : 300.0f;
        // The negated comparison also refuses a NaN, which a test for voltage <= 0 would let
        // through.
        if (!(voltage > 0.0f))
            ScriptRuntimeError("The voltage must be a positive number");
        // The voltage is checked but does not change the shifts; the script
        // logs and redraws nothing.
        stack->AlignImages(method, fraction, 0.0f);
        break;
    }

    // The cases from here to the reciprocal take no arguments and do not look at the count. Extra
    // arguments in the script are therefore ignored without an error.
    case 'acos': each([](TImageStack& s) { s.acos(); }); break;
    case 'acsh': each([](TImageStack& s) { s.acosh(); }); break;
    case 'asin': each([](TImageStack& s) { s.asin(); }); break;
    case 'asnh': each([](TImageStack& s) { s.asinh(); }); break;
    case 'atan': each([](TImageStack& s) { s.atan(); }); break;
    case 'atnh': each([](TImageStack& s) { s.atanh(); }); break;
    case 'atn2': each([](TImageStack& s) { s.atan2(); }); break;
    case 'cos ': each([](TImageStack& s) { s.cos(); }); break;
    case 'cosh': each([](TImageStack& s) { s.cosh(); }); break;
    case 'sin ': each([](TImageStack& s) { s.sin(); }); break;
    case 'sinh': each([](TImageStack& s) { s.sinh(); }); break;
    case 'tan ': each([](TImageStack& s) { s.tan(); }); break;
    case 'tanh': each([](TImageStack& s) { s.tanh(); }); break;
    case 'exp ': each([](TImageStack& s) { s.exp(); }); break;
    case 'exp1': each([](TImageStack& s) { s.exp1(); }); break;
    case 'log ': each([](TImageStack& s) { s.log(); }); break;
    case 'log1': each([](TImageStack& s) { s.log1(); }); break;
    case 'lg10': each([](TImageStack& s) { s.log10(); }); break;
    case 'log2': each([](TImageStack& s) { s.log2(); }); break;
    case 'pow2': each([](TImageStack& s) { s.pow2(); }); break;
    case 'pw10': each([](TImageStack& s) { s.pow10(); }); break;
    case 'polr': each([](TImageStack& s) { s.polar(); }); break;
    case 'rect': each([](TImageStack& s) { s.rect(); }); break;
    case 'rond': each([](TImageStack& s) { s.round(); }); break;
    case 'sqrt': each([](TImageStack& s) { s.sqrt(); }); break;
    case 'trnc': each([](TImageStack& s) { s.trunc(); }); break;
    case 'sqr ': each([](TImageStack& s) { s.sqr(); }); break;
    case 'ints': each([](TImageStack& s) { s.Intensity(); }); break;
    case 'modu': each([](TImageStack& s) { s.Modulus(); }); break;
    case 'real': each([](TImageStack& s) { s.Real(false); }); break;
    case 'imag': each([](TImageStack& s) { s.Imaginary(false); }); break;
    case 'phas': each([](TImageStack& s) { s.Phase(); }); break;
    case 'invs': each([](TImageStack& s) { s.Inverse(); }); break;
    case 'fact':
        stack->factorial();
        RefreshScriptStack(stack);
        break;
    case 'pow ': {
        if (n != 1)
            ScriptRuntimeError("Wrong number of arguments to 'pow(number power)'");
        // The power is read into a local and captured by value, so the operation does not go back
        // to the script arguments.
        const float p = number(0);
        each([p](TImageStack& s) { s.pow(p); });
        break;
    }
    case 'ceil': {
        if (n != 1)
            ScriptRuntimeError("Wrong number of arguments to 'ceiling(number max)'");
        const float c = number(0);
        each([c](TImageStack& s) { s.ceiling(c); });
        break;
    }
    case 'flor': {
        if (n != 1)
            ScriptRuntimeError("Wrong number of arguments to 'floor(number min)'");
        const float f = number(0);
        each([f](TImageStack& s) { s.floor(f); });
        break;
    }
    case 'clip': {
        if (n != 2)
            ScriptRuntimeError("Wrong number of arguments to 'clip(number min, number max)'");
        // Both limits are read before the stack is touched, in the order lower, upper.
        const float low = number(0), high = number(1);
        each([=](TImageStack& s) { s.clip(low, high); });
        break;
    }
    case 'flpH': each([](TImageStack& s) { s.FlipHorizontal(); }); break;
    case 'flpV': each([](TImageStack& s) { s.FlipVertical(); }); break;
    case 'rotL': each([](TImageStack& s) { s.RotateLeft(); }); break;
    case 'rotR': each([](TImageStack& s) { s.RotateRight(); }); break;
    case 'rota': {
        // Only a missing angle is an error, and arguments after the first are ignored.
        if (n < 1)
            ScriptRuntimeError("Wrong number of arguments to 'Rotate(number degrees [clockwise])'");
        const float degrees = number(0);
        each([degrees](TImageStack& s) { s.RotateClockWise(-degrees); });
        break;
    }
    case 'lapl': each([](TImageStack& s) { s.Laplacian(); }); break;
    case 'shrp': each([](TImageStack& s) { s.Sharpen(); }); break;
    case 'smth': each([](TImageStack& s) { s.Smooth(); }); break;
    case 'sobl': each([](TImageStack& s) { s.Sobel(); }); break;
    case 'ps  ': each([](TImageStack& s) { s.PowerSpectrum(); }); break;
    case 'rept': {
        if (n != 2)
            ScriptRuntimeError("Wrong number of arguments to 'Repeat(number x, number y)'");
        const int rx = ScriptTruncatedArgument(args, 0), ry = ScriptTruncatedArgument(args, 1);
        // The upper limit of 32767 is the largest value of a 16-bit short, to which both counts
        // are cast below. A larger count would change its value in that cast: 40000 would become
        // -25536.
        if (rx < 1 || ry < 1 || rx > 32767 || ry > 32767)
            ScriptRuntimeError("Repeat needs counts of at least 1");
        // The size after repeating is checked before any memory is used for it. The product is
        // formed in 64 bits because it can exceed an int: a width of 70000 repeated 32767 times is
        // 2,293,690,000, above the int limit of 2,147,483,647. An empty stack has no size to
        // check.
        if (const TImage* first = stack->GetCount() > 0 ? stack->GetImage(0) : nullptr)
            RequireScriptImageSize(std::int64_t(first->Width()) * rx, std::int64_t(first->Height()) * ry);
        each([=](TImageStack& s) { s.Repeat(short(rx), short(ry)); });
        break;
    }
    case 'scal': {
        if (n != 1 && n != 2)
            ScriptRuntimeError("Wrong number of arguments to 'Scale(number percX, number percY)'");
        // A single percentage serves both directions, so scale(50) equals scale(50, 50), whereas
        // scale(50, 100) changes only the width. Zero, negative and NaN values are refused next.
        const float px = number(0), py = n == 2 ? number(1) : px;
        if (!(px > 0.0f) || !(py > 0.0f))
            ScriptRuntimeError("Scale needs positive percentages");
        each([=](TImageStack& s) { s.Scale(px, py); });
        break;
    }
    case 'bgs ':
    case 'thf ':
    case 'wien': {
        // The three filters share the reading of the strength, with 1 as the default, and the code
        // of the row then selects the filter. The labels and the comparisons need the trailing
        // space of 'bgs ' and 'thf '.
        const float strength = n >= 1 ? number(0) : 1.0f;
        if (row->code == 'bgs ')
            each([=](TImageStack& s) { s.BackgroundSubtractFilter(strength); });
        else if (row->code == 'thf ')
            each([=](TImageStack& s) { s.ThresholdFilter(strength); });
        else
            each([=](TImageStack& s) { s.WienerFilter(strength); });
        break;
    }
    case 'rccd': {
        // The argument counts only when it is the sole one. With none, or with two or more, the
        // factor 10 is used.
        const float sigma = n == 1 ? number(0) : 10.0f;
        each([=](TImageStack& s) { s.RemoveCCDDefects(sigma); });
        idle();
        break;
    }
    case 'ahpf': {
        if (n < 1)
            ScriptRuntimeError("ImageStack function AnnularHighpassFilter(number frequencyCutoff [,number edgeWidth = "
                               "0][ ,bool keepMean=1]) must have at least one argument");
        const float cutoff = number(0);
        const int edge = n >= 2 ? ScriptTruncatedArgument(args, 1) : 0;
        // Any value other than 0 keeps the mean, and leaving the argument out does so too.
        const bool keepMean = n >= 3 ? number(2) != 0.0f : true;
        // The filter takes the edge as a short, so the int is limited to that range first. A plain
        // cast could turn a large width into a negative one.
        each([=](TImageStack& s) { s.AnnularHighPassFilter(cutoff, ClampToShort(edge), keepMean); });
        idle();
        break;
    }
    case 'alpf': {
        if (n < 1)
            ScriptRuntimeError("ImageStack function AnnularLowpassFilter(number frequencyCutoff [,number edgeWidth = "
                               "0]) must have at least one argument");
        const float cutoff = number(0);
        const int edge = n >= 2 ? ScriptTruncatedArgument(args, 1) : 0;
        // A third argument, which is keepMean in the high-pass member, is read here and has no
        // effect on the low-pass filter.
        if (n >= 3)
            (void)number(2);
        each([=](TImageStack& s) { s.AnnularLowPassFilter(cutoff, ClampToShort(edge)); });
        idle();
        break;
    }
    case 'aanm': {
        if (n < 2)
            ScriptRuntimeError("ImageStack function ApplyAnnularMask(number minFrquencyCutoff ,number maxFrquencyCutoff [ "
                               ",bool keepMean=1]) must have at least two arguments");
        const float low = number(0), high = number(1);
        // As in the high-pass filter, the mean is kept unless the script passes 0 as the third
        // argument.
        const bool keepMean = n >= 3 ? number(2) != 0.0f : true;
        each([=](TImageStack& s) { s.AnnularLowHighPassFilter(low, high, keepMean); });
        idle();
        break;
    }
    case 'acim': {
        if (n < 1)
            ScriptRuntimeError("ImageStack function ApplyCircularMask(number radius ,number edgeWidth=0) must have at "
                               "least one argument");
        // Radius and edge are truncated to whole numbers, so 12.9 gives a radius of 12. Both are
        // then limited to the short range that Mask takes.
        const int radius = ScriptTruncatedArgument(args, 0);
        const int edge = n >= 2 ? ScriptTruncatedArgument(args, 1) : 0;
        each([=](TImageStack& s) { s.Mask(kSoftCircularMask, ClampToShort(radius), ClampToShort(edge)); });
        idle();
        break;
    }
    case 'acom':
        // These two masks take no size from the script, so both size arguments are passed as 0.
        each([](TImageStack& s) { s.Mask(kCosineMask, 0, 0); });
        idle();
        break;
    case 'ahnm':
        each([](TImageStack& s) { s.Mask(kHanningMask, 0, 0); });
        idle();
        break;

    case 'fft ':
    case 'sfft': {
        // Exactly one argument selects a single image, and for that case fft and sfft do the same
        // work. With any other count the whole stack is transformed, and the two members differ
        // only in how they go through it.
        if (n == 1) {
            const int i = StackPosition(stack, args, 0, "ImageStack function FFT must be called with a number for an existing image");
            if (TImage* image = stack->GetImage(i)) {
                image->FFT();
                image->RebuildDisplay(true);
            }
        } else if (row->code == 'fft ') {
            // The timer covers just the call that transforms the whole stack, and the redraw after
            // the branches is not part of the logged time.
            QElapsedTimer timer;
            timer.start();
            stack->FFT();
            AppendToLog(QString::asprintf("Nano-seconds Concurrent : %lld\n", static_cast<long long>(timer.nsecsElapsed())));
        } else {
            QElapsedTimer timer;
            timer.start();
            // The images are transformed one after the other on the calling thread. The time
            // logged here includes rebuilding each display, which has to be kept in mind when it
            // is compared with the figure from fft.
            for (int i = 0; i < stack->GetCount(); ++i)
                if (TImage* image = stack->GetImage(i)) {
                    image->FFT();
                    image->RebuildDisplay(true);
                }
            AppendToLog(QString::asprintf("Nano-seconds Non-concurrent : %lld\n", static_cast<long long>(timer.nsecsElapsed())));
        }
        RefreshScriptStack(stack);
        break;
    }
    case 'ifft':
        if (n == 1) {
            const int i = StackPosition(stack, args, 0, "ImageStack function IFFT must be called with a number for an existing image");
            if (TImage* image = stack->GetImage(i)) {
                // Asked before the inverse transform, while the image still holds the transform.
                // The answer is needed twice: it sets the argument of IFFT, and afterwards it
                // decides whether the result is marked as real.
                const bool ofReal = image->IsTransformOfReal();
                image->IFFT(!ofReal);
                if (ofReal)
                    image->CountAsReal();
                image->RebuildDisplay(true);
            }
        } else {
            stack->IFFT(false);
        }
        RefreshScriptStack(stack);
        break;
    case 'wf  ':
        // The argument is a position here, not a strength, and the strength is fixed at 1. So
        // wf(2) filters the image at position 2 with strength 1, while wienerfilter(2) filters the
        // whole stack with strength 2.
        if (n == 1) {
            const int i = StackPosition(stack, args, 0, "ImageStack function wf must be called with a number for an existing image");
            if (TImage* image = stack->GetImage(i)) {
                image->WienerFilter(1.0f);
                image->RebuildDisplay(true);
            }
        } else {
            stack->WienerFilter(1.0f);
        }
        idle();
        RefreshScriptStack(stack);
        break;

    case 'save': {
        // The stack is checked before the path is asked for, so the user does not choose a file
        // for a stack that cannot be saved.
        RequireSavableStack(stack);
        if (n >= 2)
            ScriptRuntimeError("Argument to Save is either none or a filename");
        QString path;
        // Without an argument the dialog offers the name of the variable, so a stack s is offered
        // as "s.mrc". Declining leaves the case without an error, while a failed write below
        // raises one.
        if (!StackFilePath(args, QStringLiteral("Save ImageStack as"), variable.NameText() + QStringLiteral(".mrc"),
                           "Argument to Save must be a string", StackFileCheck::kMRCPath, &path))
            break;
        if (!stack->SaveAsMRC(path))
            ScriptRuntimeError(QStringLiteral("The image stack could not be written to '%1'").arg(path));
        break;
    }
    case 'savS': {
        // Only an empty stack is refused. Images of different sizes are allowed, since they are
        // not joined into one file.
        if (stack->GetCount() <= 0)
            ScriptRuntimeError("The Image Stack contains no Images");
        if (n >= 2)
            ScriptRuntimeError("Argument to Save is either none or a filename");
        QString path;
        // The path serves as a base name for the numbered images. With kSeries no question about
        // replacing a file is asked at this point.
        if (!StackFilePath(args, QStringLiteral("Save Series Using Base Name"), variable.NameText(),
                           "Argument to SaveAsImageSeries must be a string", StackFileCheck::kSeries, &path))
            break;
        if (!stack->SaveNumberedImages(path))
            ScriptRuntimeError(QStringLiteral("The images could not be written beside '%1'").arg(path));
        break;
    }
    case 'savM': {
        RequireSavableStack(stack);
        // The duration can only come with a file name before it. When the dialog supplies the path
        // there are no arguments, and the frame time is therefore 0.1.
        const float duration = n >= 2 ? number(1) : 0.1f;
        QString path;
        if (!StackFilePath(args, QStringLiteral("Save Series Using Base Name"), variable.NameText(),
                           "Argument to SaveAsMovie must be a string", StackFileCheck::kPath, &path))
            break;
        // The movie is written to exactly the path that was checked for replacement, since kPath
        // asks about the path itself.
        if (!stack->SaveAsMovie(path, duration))
            ScriptRuntimeError(QStringLiteral("The movie '%1' could not be made").arg(path));
        break;
    }
    // Names such as conjugate, sort and padwithzero have this code. They are accepted so that a
    // script using them runs on, but the stack stays unchanged and result stays cleared.
    case 'noop': break;
    default: break;
    }
}
