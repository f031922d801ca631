// Names and calibration of script images, and persistent notes.
//
// Persistent notes: small values a script keeps across runs and restarts.
// They live in a settings group of their own, the keyword percent-encoded
// into one key, so a script can never reach the program's own settings
// (microscopes, recent files, folders) whatever keyword it uses.
#include "core/Alerts.h"
#include "core/numerics/ScriptError.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"
#include <QPointF>
#include <QRect>
#include <QSettings>
#include <QUrl>
#include <cmath>

namespace ScriptBuiltinsNamingRows {

QString NoteKey(const QString& keyword)
{
    return QStringLiteral("scriptnotes/") + QString::fromLatin1(QUrl::toPercentEncoding(keyword));
}

// The keyword of argument 0, or empty when it holds no text (the call then does nothing).
QString Keyword(const TScriptArguments& args, const char* name)
{
    if (args[0].Type() != kScriptString)
        BuiltinError(QStringLiteral("Argument %1 to %2 is not a string").arg(args[0].NameText(), QLatin1String(name)));
    return args[0].String() ? BuiltinString(args, 0, name) : QString();
}

// The image of the first argument: the variable's own (bound by reference)
// or a computed value such as the front image. Another type is "not an
// image"; an image variable holding none "does not exist", alerted first
// when `alerted` is set.
TImage* ArgumentImage(const TScriptArguments& args, const char* name, bool alerted = false)
{
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(
            QStringLiteral("Argument %1 to %2 is not an image").arg(BuiltinArgumentName(args, 0), QLatin1String(name)));
    TImage* image = args[0].Image();
    if (!image || !image->HasPixels()) {
        const QString missing = QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0));
        if (alerted)
            AlertAndStop(missing);
        BuiltinError(missing);
    }
    return image;
}

// What setname and getname name: an image itself, a volume through its
// section image, a stack through its current image. Another type is "not an
// image"; a variable of these types holding nothing "does not exist", alerted
// first when `alerted` is set.
struct TNamedImage {
    TImage* image = nullptr; // null only for a volume without a section image
    TImage3D* volume = nullptr;
    TImageStack* stack = nullptr;
};

TNamedImage NamedImage(const TScriptArguments& args, const char* name, bool alerted)
{
    const int type = BuiltinArgumentType(args, 0);
    if (!IsVolumeType(type) && type != kScriptImageStack)
        return {ArgumentImage(args, name, alerted)};
    const TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    TNamedImage named;
    bool exists = false;
    if (IsVolumeType(type)) {
        named.volume = record.Image3D() ? record.Image3D() : args[0].Image3D();
        exists = named.volume && named.volume->GetData();
        named.image = exists ? named.volume->GetSectionImage() : nullptr;
    } else {
        named.stack = record.ImageStack() ? record.ImageStack() : args[0].ImageStack();
        named.image = named.stack ? named.stack->GetCurrentImage() : nullptr;
        exists = named.image != nullptr;
    }
    if (!exists) {
        const QString missing = QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0));
        if (alerted)
            AlertAndStop(missing);
        BuiltinError(missing);
    }
    return named;
}

int GetName(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "'getname(image)'");
    const TNamedImage named = NamedImage(args, "GetName", false);
    return BuiltinReturnString(named.image ? named.image->GetName() : named.volume->GetName());
}

// The image shown for a volume or stack takes the name too, so its window is
// retitled with it.
int SetName(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "SetName");
    const QString text = BuiltinString(args, 1, "SetName");
    const TNamedImage named = NamedImage(args, "SetName", true);
    if (named.volume)
        named.volume->SetName(text);
    if (named.stack)
        named.stack->SetName(text);
    if (named.image) {
        named.image->SetName(text);
        // Image and graph windows follow the rename; a table is retitled here.
        if (const auto& retitle = ScriptWindowServices().retitleTable; retitle && named.image->GetWindow())
            retitle(named.image->GetWindow(), text);
    }
    return 0;
}

// x (and y) scale: as the result, or into one or two variables. GetScale
// with one or two arguments speaks as GetCalibration.
int Calibration(TScriptBuiltinCall& call, const char* name, const char* usage)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 3, usage);
    const TImage* image = ArgumentImage(args, args.Count() < 3 ? "GetCalibration" : name);
    if (args.Count() == 1)
        return BuiltinReturnNumber(image->XScale());
    // Both read first: an output may be the image's own variable.
    const float scales[2] = {image->XScale(), image->YScale()};
    for (int i = 1; i < args.Count(); ++i) {
        TScriptVariable* out = args.Variable(i);
        if (!out)
            BuiltinError(QStringLiteral("%1: argument %2 must be a variable").arg(QLatin1String(name)).arg(i + 1));
        out->SetNumber(scales[i - 1]);
    }
    return 0;
}

int GetCalibration(TScriptBuiltinCall& c) { return Calibration(c, "GetCalibration", "'getcalibration(image)'"); }
int GetScale(TScriptBuiltinCall& c) { return Calibration(c, "GetScale", "'GetScale(image)'"); }

int GetCalibrationUnit(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "'getcalibrationunit(image)'");
    return BuiltinReturnNumber(ArgumentImage(args, "GetCalibrationUnit")->GetCalibrationUnit());
}

int GetUnitString(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "'GetUnitString(image)'");
    return BuiltinReturnString(ArgumentImage(args, "GetUnitString")->XUnit());
}

int SetUnitString(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "'SetUnitString(image,string)'");
    const QString text = BuiltinString(args, 1, "SetUnitString");
    ArgumentImage(args, "SetUnitString")->SetUnitTexts(text, text);
    return 0;
}

int Missing(const QString& keyword)
{
    AppendToLog(QStringLiteral("The Persistent Notes do not contain the keyword '%1' Remember the keyword is Case "
                               "Sensitive on macOS\n")
                    .arg(keyword));
    return BuiltinReturnInt(0);
}

TScriptVariable& Output(const TScriptArguments& args, int i, const char* name)
{
    TScriptVariable* v = args.Variable(i);
    if (!v)
        BuiltinError(QStringLiteral("%1: argument %2 must be a variable").arg(QLatin1String(name)).arg(i + 1));
    return *v;
}

// A getter's look-up: 0 when the keyword holds no text (nothing to do), -1
// when the note is missing (logged), 1 with the stored value.
int ReadNote(const TScriptArguments& args, const char* name, QVariant* value)
{
    const QString keyword = Keyword(args, name);
    if (keyword.isEmpty())
        return 0;
    *value = QSettings().value(NoteKey(keyword));
    if (!value->isValid()) {
        Missing(keyword);
        return -1;
    }
    return 1;
}

int SetNumberNote(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "SetPersistentNumberNote(string,number)");
    const QString keyword = Keyword(args, "SetPersistentNumberNote");
    const double value = BuiltinNumber(args, 1);
    if (!keyword.isEmpty())
        QSettings().setValue(NoteKey(keyword), value);
    return 0;
}

int GetNumberNote(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "GetPersistentNumberNote(string,number)");
    TScriptVariable& out = Output(args, 1, "GetPersistentNumberNote");
    QVariant v;
    const int found = ReadNote(args, "GetPersistentNumberNote", &v);
    if (found <= 0)
        return found < 0;
    out.SetNumber(float(v.toDouble()));
    return BuiltinReturnInt(1);
}

int SetComplexNote(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "SetPersistentNumberNote(string,number)");
    const QString keyword = Keyword(args, "SetPersistentComplexNumberNote");
    if (args[1].Type() != kScriptComplex)
        ThrowScriptText(QStringLiteral("Variable is not a complex number"));
    const std::complex<float> z = args[1].ComplexValue();
    if (!keyword.isEmpty())
        QSettings().setValue(NoteKey(keyword), QPointF(z.real(), z.imag()));
    return 0;
}

int GetComplexNote(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "GetPersistentNumberNote(string,number)");
    TScriptVariable& out = Output(args, 1, "GetPersistentComplexNumberNote");
    QVariant v;
    const int found = ReadNote(args, "GetPersistentComplexNumberNote", &v);
    if (found <= 0)
        return found < 0;
    const QPointF p = v.toPointF();
    out.SetComplex({float(p.x()), float(p.y())});
    return BuiltinReturnInt(1);
}

int SetRectNote(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 5, 5, "SetPersistentRectNote(string,top,left,bottom,right)");
    const QString keyword = Keyword(args, "SetPersistentRectNote");
    int v[4];
    for (int k = 0; k < 4; ++k) {
        const double x = IsScalarType(args[k + 1].Type()) ? std::trunc(double(GetNumberArgument(args[k + 1]))) : 0.0;
        v[k] = std::isfinite(x) ? int(std::clamp(x, -2147483648.0, 2147483647.0)) : 0;
    }
    if (!keyword.isEmpty()) // stored as left, top, right, bottom
        QSettings().setValue(NoteKey(keyword), QRect(QPoint(v[1], v[0]), QPoint(v[3], v[2])));
    return 0;
}

int GetRectNote(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 5, 5, "GetPersistentRectNote(string,top,left,bottom,right)");
    TScriptVariable* out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = &Output(args, k + 1, "GetPersistentRectNote");
    QVariant v;
    const int found = ReadNote(args, "GetPersistentRectNote", &v);
    if (found <= 0)
        return found < 0;
    const QRect r = v.toRect();
    out[0]->SetNumber(float(r.top()));
    out[1]->SetNumber(float(r.left()));
    out[2]->SetNumber(float(r.bottom()));
    out[3]->SetNumber(float(r.right()));
    return BuiltinReturnInt(1);
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"getname", GetName},
    {"setname", SetName},
    {"getcalibration", GetCalibration},
    {"getscale", GetScale},
    {"getcalibrationunit", GetCalibrationUnit},
    {"getcalibrationunitstring", GetUnitString},
    {"setunitstring", SetUnitString},
    {"setpersistentnumbernote", SetNumberNote},  {"getpersistentnumbernote", GetNumberNote},
    {"setpersistentcomplexnumbernote", SetComplexNote}, {"getpersistentcomplexnumbernote", GetComplexNote},
    {"setpersistentrectnote", SetRectNote},      {"getpersistentrectnote", GetRectNote},
};

} // namespace ScriptBuiltinsNamingRows

ScriptBuiltinFamily ScriptBuiltinsNaming() { return ScriptBuiltinsNamingRows::kRows; }
