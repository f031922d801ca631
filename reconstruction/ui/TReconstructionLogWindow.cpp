/*
 * Keeps the run's record and shifts beside the text and writes them out as a parameter file.
 * Saving goes through fileSave, which clears the modified state only after a successful write;
 * fileSaveAs and the Save answer on closing ask for a path first. A cancelled file dialog or a
 * failed write comes back to the caller as false.
 */
#include "reconstruction/ui/TReconstructionLogWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextEdit>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "reconstruction/focalseries/ReconstructionParameterFile.h"

TReconstructionLogWindow::TReconstructionLogWindow(const QString& path, const TIERecord& record,
                                                   const std::vector<FPoint>* shifts)
    : TTextWindow(QString())
{
    fPath = path;
    fRecord = record;
    // One shift per image whatever was passed: missing entries stay at zero, surplus ones are
    // dropped, and a negative image count gives an empty list.
    fShifts.assign(std::size_t(std::max(0, fRecord.imageCount)), FPoint{});
    if (shifts)
        for (std::size_t i = 0; i < fShifts.size() && i < shifts->size(); ++i)
            fShifts[i] = (*shifts)[i];
    SetTitle(QFileInfo(path).fileName());
}

bool TReconstructionLogWindow::fileSave()
{
    if (fPath.isEmpty())
        return fileSaveAs();
    QString path = fPath;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    QString error;
    if (!WriteReconstructionParameterFile(path, fRecord, &fShifts, &error)) {
        ShowAlert(error);
        return false;
    }
    fEditor->document()->setModified(false);
    SetModified(false);
    SetTitle(QFileInfo(fPath).fileName());
    return true;
}

bool TReconstructionLogWindow::AskPath()
{
    QFileDialog dialog(nullptr, QStringLiteral("Save as..."), fPath, QStringLiteral("Text File (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString path = dialog.selectedFiles().first();
    if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        path += QStringLiteral(".txt");
    fPath = path;
    return true;
}

// AskPath leaves a non-empty path when it succeeds, so fileSave cannot call back here.
bool TReconstructionLogWindow::fileSaveAs() { return AskPath() && fileSave(); }

bool TReconstructionLogWindow::ConfirmClose()
{
    // Paths beginning with ":/" are Qt resources, which cannot be written, so they close without a
    // question.
    if (!IsModified() || fPath.startsWith(QLatin1String(":/")))
        return true;
    QMessageBox box(QMessageBox::Information, QString(),
                    QStringLiteral("This content can be saved and used as input for a new reconstruction\nDo you "
                                   "want to save the content?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorel48.png")));
    switch (RunModalDialog(&box)) {
    case QMessageBox::Save: return AskPath() && fileSave();
    case QMessageBox::Discard: SetModified(false); return true;
    default: return false;
    }
}
