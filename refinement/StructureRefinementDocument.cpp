#include "refinement/StructureRefinementDocument.h"

#include <QTemporaryDir>

#include "refinement/StructureRefinement.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

std::unique_ptr<TSimulationDocument> MakeRefinedDocument(StructureRefinement& engine, QString& error)
{
    if (!engine.mSimulation) {
        error = QStringLiteral("The refinement has no structure");
        return nullptr;
    }
    // The specimen goes through the structure file format, so that the new
    // document is built exactly as one read from a file.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        error = QStringLiteral("No temporary folder for the refined structure");
        return nullptr;
    }
    const QString name = QStringLiteral("Refined-") + engine.BaseName() + QStringLiteral(".at");
    QString written;
    if (!engine.mSimulation->ExportSpecimenStructureFile(dir.filePath(name), error, &written))
        return nullptr;
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(written, error);
    if (!doc)
        return nullptr;
    // Unsaved: no file of its own; results and Save As start in the structure's folder.
    doc->SetFilePath(engine.Folder() + QLatin1Char('/') + name);
    doc->path.clear();
    doc->title = name;
    doc->valid = true;
    doc->modified = true;
    doc->parametersChanged = true;
    return doc;
}
