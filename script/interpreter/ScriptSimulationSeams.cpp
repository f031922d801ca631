/*
 * Keeps the documents a script opens in one process-wide list that owns them, beside the hooks
 * through which the window layer raises, takes or closes them. A document enters through
 * KeepScriptSimulationDocument and leaves by moving into a new window, by being closed, or by the
 * release of the whole list. The current simulation is read and written through hooks when they
 * are set, else through a static pointer held here.
 */
#include "script/interpreter/ScriptSimulationSeams.h"

#include <algorithm>
#include <vector>

#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

namespace ScriptSimulationDocumentsKept {

TScriptSimulationSeams& Seams()
{
    static TScriptSimulationSeams seams;
    return seams;
}

std::vector<std::unique_ptr<TSimulationDocument>>& KeptDocuments()
{
    static std::vector<std::unique_ptr<TSimulationDocument>> documents;
    return documents;
}

// Headless, the script keeps its own current simulation.
TSimulation*& HeadlessCurrent()
{
    static TSimulation* current = nullptr;
    return current;
}

std::unique_ptr<TSimulationDocument> TakeKeptDocument(TSimulationDocument* document)
{
    auto& kept = KeptDocuments();
    const auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& d) { return d.get() == document; });
    if (it == kept.end())
        return nullptr;
    // Ownership moves out before the erase, because erasing the slot first would destroy the
    // document.
    std::unique_ptr<TSimulationDocument> taken = std::move(*it);
    kept.erase(it);
    return taken;
}

void ForgetIfCurrent(const TSimulationDocument* document)
{
    if (document && CurrentScriptSimulation() == document->Simulation())
        SetCurrentScriptSimulation(nullptr);
}

} // namespace ScriptSimulationDocumentsKept

void SetScriptSimulationSeams(TScriptSimulationSeams seams)
{
    ScriptSimulationDocumentsKept::Seams() = std::move(seams);
}
const TScriptSimulationSeams& ScriptSimulationSeams() { return ScriptSimulationDocumentsKept::Seams(); }

TSimulationDocument* KeepScriptSimulationDocument(std::unique_ptr<TSimulationDocument> document)
{
    using namespace ScriptSimulationDocumentsKept;
    KeptDocuments().push_back(std::move(document));
    // The returned pointer stays valid when the vector grows, since only the owning pointers move.
    return KeptDocuments().back().get();
}

bool DisplayScriptSimulation(TSimulation& simulation)
{
    using namespace ScriptSimulationDocumentsKept;
    TSimulationDocument* document = simulation.mDocument;
    const TScriptSimulationSeams& s = Seams();
    if (!document || !s.raiseDocumentWindow || !s.showDocument)
        return false;
    if (s.raiseDocumentWindow(document))
        return true;
    std::unique_ptr<TSimulationDocument> taken = TakeKeptDocument(document);
    // A document neither kept here nor shown belongs to someone else.
    return taken && s.showDocument(std::move(taken));
}

void CloseScriptSimulation(TSimulation& simulation)
{
    using namespace ScriptSimulationDocumentsKept;
    TSimulationDocument* document = simulation.mDocument;
    SetCurrentScriptSimulation(nullptr);
    if (!document)
        return;
    // Calling an empty std::function throws, so the hook is tested first. A true result means the
    // window has dealt with the document, which must not be touched again here.
    if (Seams().closeDocumentWindow && Seams().closeDocumentWindow(document))
        return;
    TakeKeptDocument(document).reset();
}

void ReleaseScriptSimulationDocuments()
{
    using namespace ScriptSimulationDocumentsKept;
    auto documents = std::move(KeptDocuments());
    KeptDocuments().clear();
    // ForgetIfCurrent reads each document's simulation, so this pass runs while the documents are
    // still alive.
    for (auto& d : documents)
        ForgetIfCurrent(d.get());
    documents.clear();
}

TSimulation* CurrentScriptSimulation()
{
    using namespace ScriptSimulationDocumentsKept;
    return Seams().currentSimulation ? Seams().currentSimulation() : HeadlessCurrent();
}

void SetCurrentScriptSimulation(TSimulation* simulation)
{
    using namespace ScriptSimulationDocumentsKept;
    // Getter and setter hooks are tested separately. They have to be installed as a pair, or a
    // value set here is not the one read back.
    if (Seams().setCurrentSimulation)
        Seams().setCurrentSimulation(simulation);
    else
        HeadlessCurrent() = simulation;
}
