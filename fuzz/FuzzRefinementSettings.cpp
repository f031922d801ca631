// The fuzz target's steps for structure-refinement settings files: the file
// read as Load Refinement Data reads it, its settings written again and the
// written text read back, which must give the same text.
#include "fuzz/FuzzTargets.h"

#include <QFile>

#include <cstdlib>

#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"

void FuzzRefinementSettingsFile(const QString& path)
{
    QString error;
    if (!LoadRefinementSettings(path, error))
        return;
    if (!gRefinementSettings)
        std::abort();
    const StructureRefinement& read = *gRefinementSettings;
    if (read.mChemicalBondData.numberOfBonds < 0 || read.mChemicalBondData.numberOfBonds > kMaxChemicalBonds ||
        read.mNumActiveElements != int(read.mActiveElementNumber.size()) ||
        read.mRefinementList.numGroups != int(read.mRefinementList.groups.size()))
        std::abort();
    const QByteArray text = FormatRefinementSettings(read);
    StructureRefinement again;
    if (!ParseRefinementSettings(text, again, error) || FormatRefinementSettings(again) != text)
        std::abort();
}
