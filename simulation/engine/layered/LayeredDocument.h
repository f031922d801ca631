#pragma once
// Layered documents: a ".lay" file read into a document whose simulation is a
// TLayeredSimulation, and written back with the simulation's layers.
#include <memory>

class TSimulation;
class TSimulationDocument;

// The copy of a layered simulation for a copied document: over that
// document's specimen and microscope, with its own layer list.
std::unique_ptr<TSimulation> CopyLayeredSimulation(const TSimulation& source, TSimulationDocument* document);
