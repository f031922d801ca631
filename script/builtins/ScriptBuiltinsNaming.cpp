// Persistent notes: small values a script keeps across runs and restarts.
// They live in a settings group of their own, the keyword percent-encoded
// into one key, so a script can never reach the program's own settings
// (microscopes, recent files, folders) whatever keyword it uses.
#include "core/Alerts.h"
#include "core/numerics/ScriptError.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptException.h"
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
    const QString keyword = Keyword(args, "GetPersistentNumberNote");
    TScriptVariable& out = Output(args, 1, "GetPersistentNumberNote");
    if (keyword.isEmpty())
        return 0;
    const QVariant v = QSettings().value(NoteKey(keyword));
    if (!v.isValid())
        return Missing(keyword);
    out.SetNumber(float(v.toDouble()));
    return BuiltinReturnInt(1);
}

int SetComplexNote(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "SetPersistentComplexNumberNote(string,complexnumber)");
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
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "GetPersistentComplexNumberNote(string,complexnumber)");
    const QString keyword = Keyword(args, "GetPersistentComplexNumberNote");
    TScriptVariable& out = Output(args, 1, "GetPersistentComplexNumberNote");
    if (keyword.isEmpty())
        return 0;
    const QVariant v = QSettings().value(NoteKey(keyword));
    if (!v.isValid())
        return Missing(keyword);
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
    const QString keyword = Keyword(args, "GetPersistentRectNote");
    TScriptVariable* out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = &Output(args, k + 1, "GetPersistentRectNote");
    if (keyword.isEmpty())
        return 0;
    const QVariant v = QSettings().value(NoteKey(keyword));
    if (!v.isValid())
        return Missing(keyword);
    const QRect r = v.toRect();
    out[0]->SetNumber(float(r.top()));
    out[1]->SetNumber(float(r.left()));
    out[2]->SetNumber(float(r.bottom()));
    out[3]->SetNumber(float(r.right()));
    return BuiltinReturnInt(1);
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"setpersistentnumbernote", SetNumberNote},  {"getpersistentnumbernote", GetNumberNote},
    {"setpersistentcomplexnumbernote", SetComplexNote}, {"getpersistentcomplexnumbernote", GetComplexNote},
    {"setpersistentrectnote", SetRectNote},      {"getpersistentrectnote", GetRectNote},
};

} // namespace ScriptBuiltinsNamingRows

ScriptBuiltinFamily ScriptBuiltinsNaming() { return ScriptBuiltinsNamingRows::kRows; }
