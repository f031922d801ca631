#pragma once
// The refined structure as a document of its own: a new, unsaved simulation
// document named "Refined-" and the structure's name, with the specimen's
// refined atoms as its crystal and the refinement simulation's settings.
#include <QString>

#include <memory>

class StructureRefinement;
class TSimulationDocument;

// Null with a message when the engine has no structure or the document cannot be made.
std::unique_ptr<TSimulationDocument> MakeRefinedDocument(StructureRefinement& engine, QString& error);
