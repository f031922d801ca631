#pragma once
// Runs a script headless and keeps copies of chosen variables as they were
// when main ended, so tests read exact values instead of printed text.
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/TScriptVariable.h"
#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace builtin_test_support {

struct TBuiltinRun {
    bool completed = false;
    QStringList alerts;
    QString log;
    std::map<QByteArray, std::shared_ptr<TScriptVariable>> values;

    const TScriptVariable* operator[](const char* name) const
    {
        const auto it = values.find(QByteArray(name));
        return it == values.end() ? nullptr : it->second.get();
    }
    float Number(const char* name) const
    {
        const TScriptVariable* v = (*this)[name];
        return v && IsScalarType(v->Type()) ? GetNumberArgument(*v) : std::nanf("");
    }
    QString FirstAlert() const { return alerts.isEmpty() ? QString() : alerts.front(); }
};

inline TBuiltinRun RunBuiltinScript(const QString& text, const QList<QByteArray>& names = {})
{
    TBuiltinRun run;
    TScriptRunOptions options;
    options.onMainEnd = [&](TScriptInterpreterState& state) {
        for (const QByteArray& name : names)
            if (TScriptVariable* v = state.FindVariable(name))
                run.values[name] = std::make_shared<TScriptVariable>(*v);
    };
    const TScriptRunCapture capture = RunScriptCapturing(text, options);
    run.completed = capture.completed;
    run.alerts = capture.alerts;
    run.log = capture.log;
    return run;
}

// A script that must stop with a message containing the text, naming the line.
struct TStopCase {
    const char* script;
    const char* message;
};

template <std::size_t N> void ExpectScriptsStop(const TStopCase (&cases)[N])
{
    for (const TStopCase& c : cases) {
        const TBuiltinRun run = RunBuiltinScript(QString::fromLatin1(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message))) << c.script << " -> "
                                                                         << run.FirstAlert().toStdString();
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String("line "))) << c.script << " -> "
                                                                       << run.FirstAlert().toStdString();
    }
}

// Window tags A1..A9 naming images a test holds (install BindTaggedImage
// as the tag binder; clear the slots after the test).
inline TImage*& TaggedImage(int n)
{
    static TImage* images[10] = {};
    return images[n];
}
inline bool BindTaggedImage(const QByteArray& tag, TScriptVariable& variable)
{
    if (tag.size() != 2 || (tag[0] != 'A' && tag[0] != 'a') || tag[1] < '1' || tag[1] > '9' || !TaggedImage(tag[1] - '0'))
        return false;
    variable.ReferenceImage(TaggedImage(tag[1] - '0'));
    return true;
}
inline void ClearTaggedImages()
{
    for (int n = 0; n < 10; ++n)
        TaggedImage(n) = nullptr;
}

} // namespace builtin_test_support
