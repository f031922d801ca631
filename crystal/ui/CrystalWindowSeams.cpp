#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/model/CifStructureImport.h"
#include "crystal/model/SliceExportQuestion.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CrystalContextMenu.h"
#include "crystal/ui/TAtomInfoDialog.h"
#include "crystal/ui/TChooseFromMultipleCIFStructuresDialog.h"
#include "crystal/ui/TBondsDialog.h"
#include "crystal/ui/TEditPolyhedraStyleDialog.h"
#include "crystal/ui/TSiteBrowser.h"
#include "crystal/ui/TCrystalWindow.h"
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <memory>
#include <vector>

namespace {

bool AskSliceExport(const TSliceExportRequest& request, TSliceExportAnswer* answer)
{
    bool ok = false;
    const int count = QInputDialog::getInt(nullptr, QStringLiteral("Number of Slices"),
                                           QString("Cell length c = %1 A. Number of slices:").arg(request.cellC, 0, 'f', 4),
                                           request.defaultCount, 1, request.maxCount, 1, &ok);
    if (!ok)
        return false;
    answer->count = count;
    if (count == 1)
        return true;
    answer->basePath = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Base File Name"), request.startPath,
                                                    QStringLiteral("Text Files (*.at *.xyz *.cif *ems)"));
    return !answer->basePath.isEmpty();
}

bool RunCrystalMenuForEvent(TCrystal* crystal, QContextMenuEvent* event)
{
    if (!event)
        return false;
    QWidget* parent = crystal->GetParentWidget();
    return RunCrystalContextMenu(crystal, parent, event->globalPos());
}

void OpenCrystalInWindow(TCrystal* crystal) { OpenCrystalWindow(crystal); }

// The reader offers blocks; the dialog shows each block's crystal.
int ChooseCifBlock(const CifFile& cif, const std::vector<int>& blocks)
{
    std::vector<std::unique_ptr<TCrystal>> owned;
    std::vector<TCrystal*> candidates;
    for (int block : blocks) {
        owned.push_back(std::make_unique<TCrystal>(cif, block));
        candidates.push_back(owned.back().get());
    }
    const int chosen = ChooseCifStructure(candidates);
    return chosen >= 0 ? blocks[size_t(chosen)] : -1;
}

} // namespace

void InstallCrystalWindowSeams()
{
    SetSliceExportQuestion(&AskSliceExport);
    TCrystal::sContextMenuRunner = &RunCrystalMenuForEvent;
    TCrystal::sObjectWindowMaker = &OpenCrystalInWindow;
    TCrystal::sAtomEditor = &EditAtomInfo;
    TCrystalObject::sBondsWindowMaker = &MakeBondsDialog;
    TCrystalObject::sPolyhedraStyleWindowMaker = &MakePolyhedraStyleDialog;
    TCrystalObject::sSiteBrowserMaker = &MakeSiteBrowser;
    SetCifStructureChooser(&ChooseCifBlock);
}
