#pragma once
// Tables of scripts that must stop, each with a text its message contains.
#include <gtest/gtest.h>

#include <initializer_list>

#include "BuiltinTestSupport.h"

namespace builtin_stop_cases {

struct TStopCase {
    const char* script;
    const char* message;
};

inline void ExpectScriptsStop(std::initializer_list<TStopCase> cases)
{
    for (const TStopCase& c : cases) {
        const builtin_test_support::TBuiltinRun run = builtin_test_support::RunBuiltinScript(QString::fromLatin1(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message)))
            << c.script << ": " << run.FirstAlert().toStdString();
    }
}

} // namespace builtin_stop_cases
