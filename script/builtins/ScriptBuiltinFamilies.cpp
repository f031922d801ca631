/*
 * Joins each row of the built-in table to the function that runs it. On first use the families'
 * lists are poured into a hash keyed by lower-cased name, then the table is walked once and each
 * row's handler column is looked up there, giving a vector indexed by table row. Later look-ups
 * just index that vector, which stays unchanged once built.
 */
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "core/numerics/ScriptError.h"
#include <QByteArray>
#include <QHash>
#include <vector>

namespace {

// Stands in for a row without a handler. The table's spelling of the name is preferred to the
// script's. It relies on ScriptRuntimeError not coming back, as no value is returned.
int ScriptBuiltinNotAvailable(TScriptBuiltinCall& call)
{
    const int row = FindScriptBuiltin(call.Name());
    const char* name = row >= 0 ? ScriptBuiltinTable[row].name : call.Name().c_str();
    ScriptRuntimeError(QStringLiteral("'%1' is not available yet").arg(QLatin1String(name)));
}

struct TScriptBuiltinHandlers {
    std::vector<TScriptBuiltinHandler> byRow;
    TScriptBuiltinHandlers()
    {
        QHash<QByteArray, TScriptBuiltinHandler> byName;
        const ScriptBuiltinFamily families[] = {
            ScriptBuiltinsOutput(),      ScriptBuiltinsCreation(),    ScriptBuiltinsMaths(),
            ScriptBuiltinsSpecial(),     ScriptBuiltinsMatrices(),    ScriptBuiltinsRunControl(),
            ScriptBuiltinsPixels(),      ScriptBuiltinsComplexParts(), ScriptBuiltinsGeometry(),
            ScriptBuiltinsStatistics(),  ScriptBuiltinsDrawing(),     ScriptBuiltinsNaming(),
            ScriptBuiltinsFiles(),       ScriptBuiltinsFourier(),     ScriptBuiltinsPeaks(),
            ScriptBuiltinsFits(),        ScriptBuiltinsLattices(),    ScriptBuiltinsMasks(),
            ScriptBuiltinsCorrelation(), ScriptBuiltinsAlignment(),   ScriptBuiltinsRadon(), ScriptBuiltinsTomography(),
            ScriptBuiltinsResampling(),  ScriptBuiltinsPhase(),       ScriptBuiltinsGraphs(),
            ScriptBuiltinsAnnotations(), ScriptBuiltinsTables(),      ScriptBuiltinsMovies(),
            ScriptBuiltinsDisplay(),     ScriptBuiltinsExitWave(),    ScriptBuiltinsOptics(),
            ScriptBuiltinsSimulation(),  ScriptBuiltinsDisplaySettings(), ScriptBuiltinsWindows(),
            ScriptBuiltinsLookups(),     ScriptBuiltinsInteraction(),     ScriptBuiltinsWordList(),
            ScriptBuiltinsRandom(),
        };
        // Inserting a name again replaces its handler, so for a duplicate the later family in the
        // list wins.
        for (const ScriptBuiltinFamily& family : families)
            for (const ScriptBuiltinHandlerRow& row : family)
                byName.insert(QByteArray(row.name).toLower(), row.handler);
        // The table ends at a row with an empty name. A row without a handler still gets a null
        // entry, which keeps vector indexes equal to table rows.
        for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
            byRow.push_back(byName.value(QByteArray(ScriptBuiltinTable[i].handler).toLower(), nullptr));
    }
};

const TScriptBuiltinHandlers& Handlers()
{
    static const TScriptBuiltinHandlers handlers;
    return handlers;
}

} // namespace

TScriptBuiltinHandler ScriptBuiltinHandlerOf(int row)
{
    const auto& rows = Handlers().byRow;
    if (row < 0 || row >= int(rows.size()) || !rows[size_t(row)])
        return ScriptBuiltinNotAvailable;
    return rows[size_t(row)];
}

bool IsScriptBuiltinAvailable(int row)
{
    const auto& rows = Handlers().byRow;
    return row >= 0 && row < int(rows.size()) && rows[size_t(row)];
}
