/*
 * Decides where a calculation may save a document whose file came from elsewhere, before the
 * calculation starts. ConfirmSavingOverForeignFile is the entry: it lets documents through that
 * need no question, sends files without the ".at" suffix to SaveForeignDocumentAsNewFile, and asks
 * about replacing for the rest. Both saving paths take a free name from BesideDocumentPath when
 * they need one and write through the window's SaveDocumentAs. A false result means the caller
 * should not start the calculation.
 */
#include "simulation/windows/ForeignDocumentFile.h"

#include <QDir>
#include <QFileInfo>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "core/ui/SaveFileDialog.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"

// Probes numbers from 1 upward until a name is free, so with "gold-1.at" present "gold.at" gives
// "gold-2.at". Just the last suffix is dropped: "a.b.cif" becomes "a.b-1.at". The name is not
// reserved, so a second call before the file is written returns the same one.
QString BesideDocumentPath(const QString& path)
{
    const QFileInfo info(path);
    const QDir dir = info.dir();
    for (int n = 1;; ++n) {
        const QString candidate = dir.filePath(QStringLiteral("%1-%2.at").arg(info.completeBaseName()).arg(n));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

namespace {

bool SaveForeignDocumentAsNewFile(TDisplayWindow& window)
{
    TSimulationDocument* doc = window.Document();
    const QFileInfo source(doc->path);
    const QString atPath = source.dir().filePath(source.completeBaseName() + QStringLiteral(".at"));
    // The plain name is preferred and a number is added only on a clash: "quartz.cif" becomes
    // "quartz.at", or "quartz-1.at" when "quartz.at" exists.
    const QString beside = QFileInfo::exists(atPath) ? BesideDocumentPath(doc->path) : atPath;
    const bool writable = QFileInfo(source.absolutePath()).isWritable();
    bool chooseFolder = !writable;
    if (writable) {
        const QByteArray text =
            QStringLiteral("%1 is not a file of this program. A calculation saves the document in this program's "
                           "own form, as a new file.\n\nSave it beside %1 as %2, or choose a folder?")
                .arg(source.fileName(), QFileInfo(beside).fileName())
                .toUtf8();
        TTwoButtonDialog question(text.constData(), "Save Beside", "Choose Folder", &window);
        question.setWindowTitle(QStringLiteral("Save the document"));
        // Anything but the accept button, closing the question included, leads on to the file
        // dialog; cancelling there is what stops the calculation.
        chooseFolder = RunModalDialog(&question) != QDialog::Accepted;
    }
    QString target = beside;
    if (chooseFolder) {
        const QByteArray proposed = QFileInfo(beside).fileName().toLocal8Bit();
        if (!AskSaveStructureFileName("Save the document as:", proposed.constData(), &target) || target.isEmpty())
            return false;
    }
    QString error;
    // The names used for the log below come from local copies, not from doc, because saving makes
    // the window hold a newly read document.
    if (!window.SaveDocumentAs(target, false, error)) {
        ShowAlert(error);
        return false;
    }
    // The window now holds the document read back from the new file.
    AppendLineToLog(QStringLiteral("%1 is left as it was; the document is saved as %2")
                        .arg(source.fileName(), QDir::toNativeSeparators(target)));
    return true;
}

} // namespace

bool ConfirmSavingOverForeignFile(TDisplayWindow& window)
{
    TSimulationDocument* doc = window.Document();
    // True without a question when there is no document or simulation, the file is not marked
    // foreign, or the simulation does not save after its commands; in these cases no foreign file
    // is about to be overwritten.
    if (!doc || !doc->foreignFile || !doc->Simulation() || !doc->Simulation()->mSaveAfterCommands)
        return true;
    // A CIF or ".xyz" document is saved as a new ".at" file: beside its file, or
    // where the user chooses (a folder that cannot be written leaves only that).
    const QFileInfo source(doc->path);
    if (source.suffix().compare(QLatin1String("at"), Qt::CaseInsensitive) != 0)
        return SaveForeignDocumentAsNewFile(window);
    // Save writes the ".at" form over the file itself.
    const QFileInfo info(doc->path);
    const QString name = info.completeBaseName() + QStringLiteral(".at");
    const QByteArray text =
        QStringLiteral("%1 was not written by this program. A calculation saves the document into its file, "
                       "in this program's own form: the title line, the order of the atoms and the symmetry "
                       "operators may change.\n\nReplace %1, or keep it and save the document beside it?")
            .arg(name)
            .toUtf8();
    TTwoButtonDialog question(text.constData(), "Replace", "Save Beside", &window);
    question.setWindowTitle(QStringLiteral("Save the document"));
    if (RunModalDialog(&question) == QDialog::Accepted) {
        // Clearing the mark is what keeps the question from coming back at the next calculation.
        // The file itself is not touched here.
        doc->foreignFile = false;
        AppendLineToLog(QStringLiteral("%1 is replaced by the document when the calculation ends").arg(name));
        return true;
    }
    const QString beside = BesideDocumentPath(doc->path);
    QString error;
    if (!window.SaveDocumentAs(beside, false, error)) {
        ShowAlert(error);
        return false;
    }
    AppendLineToLog(QStringLiteral("%1 is left as it was; the document is saved beside it as %2")
                        .arg(name, QFileInfo(beside).fileName()));
    return true;
}
