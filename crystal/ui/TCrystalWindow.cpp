// Construction, menus and commands of the crystal window.
#include "crystal/ui/TCrystalWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>

#include "app/floating/ToolWindow.h"
#include "app/window/SaveScreenDialog.h"
#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "core/TObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "crystal/model/SliceExportQuestion.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TViewCrystalDataDialog.h"
#include "crystal/ui/TViewCrystalDialog.h"

namespace {

QString CrystalWindowTitle(TCrystal& crystal)
{
    QString prefix;
    switch (crystal.GetType()) {
    case 'spec': prefix = QStringLiteral("Specimen Object: "); break;
    case 'crys': prefix = QStringLiteral("Crystal Object: "); break;
    case 'xsec': prefix = QStringLiteral("Cross-Section Object: "); break;
    default: break;
    }
    const QString name = QString::fromLocal8Bit(crystal.name);
    return prefix + (name.isEmpty() ? QStringLiteral("untitled") : name);
}

QSize EvenSize(const QSize& s) { return QSize(s.width() & ~1, s.height() & ~1); }

} // namespace

TCrystalWindow::TCrystalWindow(TCrystal* crystal) : fCrystal(crystal)
{
    SetKind(kKind);
    fDrawingArea = new TCrystalDrawingArea(crystal, this);
    setCentralWidget(fDrawingArea);
    fDrawingArea->setFocusPolicy(Qt::StrongFocus);
    resize(640, 560);
    if (fCrystal) {
        fCrystal->SetSelected(true);
        fCrystal->AttachToWindow(this);
        fCrystal->SetDrawingArea(fDrawingArea);
        SetTitle(CrystalWindowTitle(*fCrystal));
        if (!fCrystal->filePath.isEmpty())
            setWindowFilePath(fCrystal->filePath);
    }
    SetupMenuCallBacks();
}

TCrystalWindow::~TCrystalWindow()
{
    // The area paints the crystal: it goes first.
    delete fDrawingArea;
    fDrawingArea = nullptr;
    delete fCrystal;
}

TCrystalWindow* OpenCrystalWindow(TCrystal* crystal)
{
    auto* window = new TCrystalWindow(crystal);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

// ---- menus

void TCrystalWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    ConnectCrystalActions();
}

void TCrystalWindow::ConnectCrystalActions()
{
    auto connectOnce = [this](const char* name, void (TCrystalWindow::*slot)()) {
        if (QAction* a = FindAction(name))
            connect(a, &QAction::triggered, this, slot, Qt::UniqueConnection);
    };
    connectOnce("actionEditCrystalStructure", &TCrystalWindow::doCommandEditCrystalStructure);
    connectOnce("actionDraw_Atomic_Model", &TCrystalWindow::doCommandViewCrystal);
    connectOnce("actionSlice_Unit_Cell", &TCrystalWindow::doCommandSliceCrystal);
    // The picture of the window is this window's own File item.
    AddSaveWindowItem(QStringLiteral("Save Screen..."));
}

bool TCrystalWindow::CanSave() const
{
    return fCrystal && (fCrystal->modified || fCrystal->structureChanged || !fCrystal->fileFlag);
}

bool TCrystalWindow::CanSaveAs() const { return fCrystal && fCrystal->fileFlag; }

// A specimen or a cross-section shown here is the window's own copy: its
// structure and view are edited like a crystal's.
bool TCrystalWindow::CanEditStructure() const { return fCrystal != nullptr; }
bool TCrystalWindow::CanViewCrystal() const { return fCrystal != nullptr; }

// A specimen is sliced by its simulation's window; a crystal here, along c.
bool TCrystalWindow::CanSliceCrystal() const
{
    return fCrystal && fCrystal->GetType() == 'crys' && fCrystal->basisAtomCount > 0 && SliceExportQuestion();
}

bool TCrystalWindow::CanRemoveAnnotations() const { return fCrystal && fCrystal->MeasurementCount() > 0; }

void TCrystalWindow::on_actionFileMenuAboutToShow()
{
    TWindow::on_actionFileMenuAboutToShow();
    const QString quoted = QStringLiteral("\"") + windowTitle() + QStringLiteral("\"");
    SetEnabled("actionSave", CanSave());
    SetActionText("actionSave", fCrystal && fCrystal->fileFlag ? QStringLiteral("Save ") + quoted
                                                               : QStringLiteral("Save..."));
    SetEnabled("actionSave_As", CanSaveAs());
    SetActionText("actionSave_As", QStringLiteral("Save ") + quoted + QStringLiteral(" As..."));
    SetEnabled("actionSaveWindow", true);
    SetEnabled("actionPrint", true);
}

void TCrystalWindow::on_actionEditMenuAboutToShow()
{
    TWindow::on_actionEditMenuAboutToShow();
    SetEnabled("actionPaste", false);
    SetEnabled("actionCopy", fCrystal != nullptr);
    SetActionText("actionCopy", QStringLiteral("Copy Crystal"));
    SetEnabled("actionRemove_Annotations", CanRemoveAnnotations());
}

void TCrystalWindow::on_actionCommandsMenuAboutToShow()
{
    TWindow::on_actionCommandsMenuAboutToShow();
    SetEnabled("actionDraw_Atomic_Model", CanViewCrystal());
    SetEnabled("actionSlice_Unit_Cell", CanSliceCrystal());
}

void TCrystalWindow::on_actionParametersMenuAboutToShow()
{
    for (const char* name : {"actionShow_Main_Parameters", "actionShow_Atom_Basis", "actionShow_Symmetry_Operators",
                             "actionShow_Atom_Coordinates", "actionEditSpecimen", "actionEditMicroscope"})
        SetEnabled(name, false);
    SetEnabled("actionEditCrystalStructure", CanEditStructure());
}

void TCrystalWindow::changeEvent(QEvent* event)
{
    TWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Tool 26 turns the crystal here, whatever an image window made it.
        ShowRotateToolIcon();
        MakeFront();
        on_actionParametersMenuAboutToShow();
        on_actionFileMenuAboutToShow();
        on_actionCommandsMenuAboutToShow();
    }
}

bool TCrystalWindow::handleCommand(int code)
{
    switch (code) {
    case 'ancl':
        if (CanRemoveAnnotations())
            RemoveAnnotations();
        return true;
    case 'copy': doCommandCopy(); return true;
    case 'eCry':
        if (CanEditStructure())
            doCommandEditCrystalStructure();
        return true;
    case 'prnt': doCommandPrint(); return true;
    case 'save': doCommandSave(); return true;
    case 'svas': doCommandSaveAs(); return true;
    case 'slic': doCommandSliceCrystal(); return true;
    case 'svwn': doCommandSaveScreen(); return true;
    case 'ucel':
        if (CanViewCrystal())
            doCommandViewCrystal();
        return true;
    default: return TWindow::handleCommand(code);
    }
}

// ---- commands

void TCrystalWindow::doCommandEditCrystalStructure()
{
    if (!CanEditStructure() || !EditCrystalStructure(fCrystal, windowTitle(), this))
        return;
    SetModified(true);
    fCrystal->Invalidate();
    fDrawingArea->update();
}

void TCrystalWindow::doCommandViewCrystal()
{
    if (!CanViewCrystal())
        return;
    TViewCrystalSettings settings = ViewSettingsOf(*fCrystal);
    TViewCrystalDialog dialog(&settings, this);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return;
    dialog.StoreSettings();
    if (ApplyViewSettings(*fCrystal, settings))
        fDrawingArea->update();
}

void TCrystalWindow::doCommandSliceCrystal()
{
    if (CanSliceCrystal())
        fCrystal->SaveStructureFileAs();
}

QString TCrystalWindow::DefaultFolder() const
{
    return QSettings().value(QStringLiteral("simulation/opendirectory"), QDir::homePath()).toString();
}

bool TCrystalWindow::WriteCrystal(QString& path)
{
    // The writer alerts a failure itself and then leaves the crystal as it was.
    if (!fCrystal || !fCrystal->WriteStructureFile(path))
        return false;
    fCrystal->modified = false;
    fCrystal->structureChanged = false;
    SetModified(false);
    return true;
}

bool TCrystalWindow::SaveCrystalTo(const QString& path)
{
    QString target = path;
    if (!WriteCrystal(target))
        return false;
    fCrystal->SetFilePath(target);
    fCrystal->fileFlag = true;
    setWindowFilePath(target);
    SetTitle(QFileInfo(target).completeBaseName());
    return true;
}

void TCrystalWindow::doCommandSave()
{
    if (!fCrystal)
        return;
    if (!fCrystal->fileFlag || fCrystal->filePath.isEmpty()) {
        doCommandSaveAs();
        return;
    }
    // The file stays where it is: the window keeps its title.
    QString path = fCrystal->fileInfo ? fCrystal->fileInfo->absoluteFilePath() : fCrystal->filePath;
    WriteCrystal(path);
}

void TCrystalWindow::doCommandSaveAs()
{
    if (!fCrystal)
        return;
    QFileDialog dialog(this, QStringLiteral("Save File As"), DefaultFolder() + QStringLiteral("/untitled.at"),
                       QStringLiteral("Text Files (*.at)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("at"));
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() ||
        dialog.selectedFiles().first().isEmpty())
        return;
    // A drawn block waiting to become one cell is saved as that cell.
    if (fCrystal->supercellMode) {
        fCrystal->MakeSupercell();
        fDrawingArea->update();
    }
    SaveCrystalTo(dialog.selectedFiles().first());
}

QImage TCrystalWindow::RenderDrawing()
{
    const QSize size = EvenSize(fDrawingArea->size());
    if (size.isEmpty())
        return QImage();
    QImage image = fDrawingArea->RenderCrystal(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawObjects(&painter);
    return image;
}

QPixmap* TCrystalWindow::GrabContents() { return new QPixmap(QPixmap::fromImage(RenderDrawing())); }

void TCrystalWindow::doCommandCopy()
{
    if (!fCrystal)
        return;
    ClearScrap();
    PutOnScrap(new TCrystal(*fCrystal));
    const QImage picture = RenderDrawing();
    if (!picture.isNull())
        CopyImageToClipboard(picture);
    SetEnabled("actionPaste", true);
}

void TCrystalWindow::doCommandPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print Window"));
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowAlert(QStringLiteral("The printer could not be started."));
        return;
    }
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double s = std::min(page.width() / std::max(1, fDrawingArea->width()),
                              page.height() / std::max(1, fDrawingArea->height()));
    painter.translate(paper.x() + page.width() / 2, paper.y() + page.height() / 2);
    painter.scale(s, s);
    painter.translate(-(width() / 2), -(height() / 2));
    render(&painter);
}

bool TCrystalWindow::SaveScreenTo(const QString& path, QString& error)
{
    const QSize size = EvenSize(fDrawingArea->size());
    if (size.isEmpty()) {
        error = QStringLiteral("The window has nothing to save.");
        return false;
    }
    QPixmap pixmap(size);
    pixmap.fill(fDrawingArea->PaintedBackground());
    fDrawingArea->render(&pixmap);
    return WriteScreenPicture(pixmap.toImage(), path, &error);
}

void TCrystalWindow::doCommandSaveScreen()
{
    QString name = windowTitle();
    if (const int colon = name.indexOf(QLatin1Char(':')); colon >= 0)
        name = name.mid(colon + 1).trimmed();
    const QString path = AskSaveScreenPath(this, name);
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveScreenTo(path, error))
        ShowAlert(error);
}

void TCrystalWindow::RemoveAnnotations()
{
    if (fCrystal)
        fCrystal->ClearMeasurements();
    update();
}
