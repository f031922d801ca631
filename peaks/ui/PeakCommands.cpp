#include "peaks/ui/PeakCommands.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <memory>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/SaveFileDialog.h"
#include "peaks/PeakFiles.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "stack/TImage3D.h"

QString AskPeakFileToOpen(const char* title, QWidget* parent)
{
    QString folder = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    auto* dialog = new QFileDialog(parent, QString::fromLatin1(title), folder, QStringLiteral("Text Files (*)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    const QString path = accepted ? dialog->selectedFiles().first() : QString();
    delete dialog;
    return path;
}

void SavePeakListWithDialog(const TPeakList* list, int type)
{
    if (!list)
        return;
    QString path;
    const bool text = type == 0;
    const bool asked = text ? AskSaveFileName("Save Peaks as Tab-Delimited Text File:", "Peaks.txt", &path,
                                              kFileTypeText)
                            : AskSaveStructureFileName("Save Peaks as Structure File:", "Peaks.at", &path);
    if (!asked || path.isEmpty())
        return;
    QString error;
    if (!list->SavePeaks(path, text ? 0 : 1, error))
        ShowAlert(error);
}

void SaveVolumePeaksWithDialog(TImage3D* volume, int type)
{
    if (!volume || !volume->GetPeakList())
        return;
    QString path;
    const bool text = type == 0;
    const bool asked = text ? AskSaveFileName("Save 3D Peaks as Tab-Delimited Text File:", "Peaks3D.txt", &path,
                                              kFileTypeText)
                            : AskSaveStructureFileName("Save 3D Peaks as Structure File:", "Peaks3D.at", &path);
    if (!asked || path.isEmpty())
        return;
    QString error;
    const bool written = text ? WritePeak3DTextFile(*volume->GetPeakList(), path, error)
                              : WritePeak3DStructureFile(*volume->GetPeakList(), *volume, path, error);
    if (!written)
        ShowAlert(error);
}

bool HasPeakShapeFits() { return false; }

TPeakList* RunSingleGaussianPeakFit(TImage*, TPeakList*, QWidget*) { return nullptr; }
TPeakList* RunDoubleGaussianPeakFit(TImage*, TPeakList*, QWidget*) { return nullptr; }
