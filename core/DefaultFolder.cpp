/*
 * Resolves bare file names against the default image folder and asks an installed callback for the
 * simulation path.
 */
#include "core/DefaultFolder.h"
#include <QDir>

QString gDefaultImageFolder = QDir::homePath();

namespace {
TCurrentSimulationPathProvider& Provider()
{
    // Built on first use, so a setter run during static initialisation finds it ready.
    static TCurrentSimulationPathProvider p;
    return p;
}
}

void SetCurrentSimulationPathProvider(TCurrentSimulationPathProvider provider) { Provider() = std::move(provider); }

QString CurrentSimulationDocumentPath() { return Provider() ? Provider()() : QString(); }

QString PathInDefaultFolder(const QString& name)
{
    return name.contains(QLatin1Char('/')) ? name : gDefaultImageFolder + QLatin1Char('/') + name;
}
