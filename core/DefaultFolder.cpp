#include "core/DefaultFolder.h"
#include <QDir>

QString gDefaultImageFolder = QDir::homePath();

namespace {
TCurrentSimulationPathProvider& Provider()
{
    static TCurrentSimulationPathProvider p;
    return p;
}
}

void SetCurrentSimulationPathProvider(TCurrentSimulationPathProvider provider) { Provider() = std::move(provider); }

QString CurrentSimulationDocumentPath() { return Provider() ? Provider()() : QString(); }
