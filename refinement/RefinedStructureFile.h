#pragma once
// The structure file (".at") of a parameter refinement's result: the
// simulation's own structure file with the refined microscope, crystal tilt
// (Laue-circle centre), thickness and focus, written by the simulation
// document's writer so that it opens like any other structure file.
#include <QByteArray>
#include <QString>

class ParameterRefinement;

// The folder of the simulation's file and "Refined <name>.at".
QString RefinedStructureDefaultPath(const ParameterRefinement& record);
// The file's text; false with a message when the simulation has no
// structure document to start from.
bool RefinedStructureText(const ParameterRefinement& record, QByteArray& text, QString& error);
// Writes the file at path (its suffix made ".at"); false with a message
// naming the file when it cannot be written.
bool WriteRefinedStructureFile(const ParameterRefinement& record, const QString& path, QString& error);
