/*
 * Makes a copy of a refinement's source structure document, overlays the refined microscope,
 * focus, tilt and thickness on it, and hands the result out as text or as a saved file.
 * RefinedStructureText and WriteRefinedStructureFile both go through RefinedDocument, so they put
 * out the same refined state. A null document from it means that error already holds the reason.
 */
#include "refinement/RefinedStructureFile.h"

#include <memory>

#include "microscope/TMicroscope.h"
#include "refinement/ParameterRefinement.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace refined_structure_file {

// A copy of the source document carrying the refined state.
std::unique_ptr<TSimulationDocument> RefinedDocument(const ParameterRefinement& r, QString& error)
{
    if (!r.mDocument || !r.mDocument->valid || !r.mDocument->Specimen() || !r.mDocument->Microscope() ||
        !r.mSimulation || !r.mMicroscope) {
        error = QStringLiteral("The simulation has no structure file to save the refined parameters with");
        return nullptr;
    }
    auto doc = std::make_unique<TSimulationDocument>(*r.mDocument);
    const TRefinementSimulation& sim = *r.mSimulation;
    TMicroscope& m = *doc->Microscope();
    // Assignment resets the loose phase-plate values; the file keeps its own.
    const float shift = m.phaseShift, inner = m.phasePlateInnerRadius, outer = m.phasePlateOuterRadius;
    m = *r.mMicroscope;
    m.phaseShift = shift;
    m.phasePlateInnerRadius = inner;
    m.phasePlateOuterRadius = outer;
    // Start and end both take the refined focus and the step is zero, so the file describes one
    // focus and not a series.
    m.focus = sim.mFocus;
    m.focusEnd = sim.mFocus;
    m.focusIncrement = 0.0f;
    TSpecimen& s = *doc->Specimen();
    s.laueCircleH = sim.mLaueCircle[0];
    s.laueCircleK = sim.mLaueCircle[1];
    s.thicknessStart = sim.mThickness;
    s.thicknessEnd = sim.mThickness;
    doc->SetCalculationState(1);
    return doc;
}

} // namespace refined_structure_file

QString RefinedStructureDefaultPath(const ParameterRefinement& r)
{
    // arg() works on the literal alone, so a percent sign in the folder is left as it is. Folder
    // /data and name GaN give /data/Refined GaN.at.
    return r.mFolder + QStringLiteral("/Refined %1.at").arg(r.mSimulationName);
}

bool RefinedStructureText(const ParameterRefinement& r, QByteArray& text, QString& error)
{
    const std::unique_ptr<TSimulationDocument> doc = refined_structure_file::RefinedDocument(r, error);
    if (!doc)
        return false;
    text = doc->FormatText(false);
    return true;
}

bool WriteRefinedStructureFile(const ParameterRefinement& r, const QString& path, QString& error)
{
    const std::unique_ptr<TSimulationDocument> doc = refined_structure_file::RefinedDocument(r, error);
    // A null doc ends the expression before SaveAs, so the message from RefinedDocument stays in
    // error.
    return doc && doc->SaveAs(path, false, error);
}
