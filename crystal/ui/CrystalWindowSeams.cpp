/*
 * Connects the crystal model to its windows by filling the model's function hooks, so that model
 * code can ask a question or open a window without knowing any widget. Control comes in through a
 * hook, runs a modal dialog or menu here, and goes back as a return value, with answers left in
 * the caller's variables. The colour and opacity questions change those variables only on
 * acceptance. The hooks have to be installed before the model can reach these windows.
 */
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
#include "app/window/TWindow.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TPlane.h"
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <memory>
#include <vector>

namespace {

// The count is stored before the file question, so cancelling that second dialog returns false
// with answer->count already changed. A single slice needs no base name: it returns true with
// basePath untouched.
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

// The crystal must not be null, since its parent widget is read at once. No drawing area is
// passed, only the event, which a dismissed menu can still offer to the selected measurements.
bool RunCrystalMenuForEvent(TCrystal* crystal, QContextMenuEvent* event)
{
    if (!event)
        return false;
    QWidget* parent = crystal->GetParentWidget();
    return RunCrystalContextMenu(crystal, parent, event->globalPos(), nullptr, event);
}

void OpenCrystalInWindow(TCrystal* crystal) { OpenCrystalWindow(crystal); }

bool ChooseCrystalColour(TRGBAColor& colour, QWidget* parent)
{
    // The components are fractions from 0 to 1. Only red, green and blue are written back, so the
    // rest of the colour keeps its value.
    QColorDialog dialog(QColor::fromRgbF(colour.red, colour.green, colour.blue), parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    const QColor chosen = dialog.currentColor();
    colour.red = float(chosen.redF());
    colour.green = float(chosen.greenF());
    colour.blue = float(chosen.blueF());
    return true;
}

bool AskPlaneOpacity(int& percent, QWidget* parent)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Plane Opacity"));
    dialog.setLabelText(QStringLiteral("Enter Opacity of plane (0-100):"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(0, 100);
    dialog.setIntStep(1);
    // The range limits the start value too: a percent of 150 opens the box at 100.
    dialog.setIntValue(percent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    percent = dialog.intValue();
    return true;
}

bool ShowOnOwnerWindowInfoLine(TCrystal* crystal, const char* text)
{
    // The owner may be missing or be no TWindow; the cast then gives null and false tells the
    // caller that the text was not shown.
    auto* window = crystal ? dynamic_cast<TWindow*>(crystal->GetWindow()) : nullptr;
    if (!window)
        return false;
    window->ShowInfoMessage(text);
    return true;
}

// The reader offers blocks; the dialog shows each block's crystal under the
// block's name.
int ChooseCifBlock(const CifFile& cif, const std::vector<int>& blocks)
{
    // The dialog works on plain pointers, so `owned` keeps the crystals alive until it has closed
    // and frees them on return. Both lists follow the order of `blocks`.
    std::vector<std::unique_ptr<TCrystal>> owned;
    std::vector<TCrystal*> candidates;
    for (int block : blocks) {
        owned.push_back(std::make_unique<TCrystal>(cif, block));
        owned.back()->SetName(CifBlockName(cif, block));
        candidates.push_back(owned.back().get());
    }
    const int chosen = ChooseCifStructure(candidates);
    // The dialog answers with a position in the list, not a block number: with blocks {0, 2, 5},
    // position 1 returns block 2. A negative answer becomes -1.
    return chosen >= 0 ? blocks[size_t(chosen)] : -1;
}

} // namespace

void InstallCrystalWindowSeams()
{
    SetSliceExportQuestion(&AskSliceExport);
    TCrystal::sContextMenuRunner = &RunCrystalMenuForEvent;
    TCrystal::sObjectWindowMaker = &OpenCrystalInWindow;
    TCrystal::sAtomEditor = &EditAtomInfo;
    TCrystal::sColourChooser = &ChooseCrystalColour;
    TCrystal::sOpacityAsker = &AskPlaneOpacity;
    TCrystal::sInfoLine = &ShowOnOwnerWindowInfoLine;
    TCrystalObject::sBondsWindowMaker = &MakeBondsDialog;
    TCrystalObject::sPolyhedraStyleWindowMaker = &MakePolyhedraStyleDialog;
    TCrystalObject::sSiteBrowserMaker = &MakeSiteBrowser;
    SetCifStructureChooser(&ChooseCifBlock);
}
