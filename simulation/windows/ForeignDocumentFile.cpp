#include "simulation/windows/ForeignDocumentFile.h"

#include <QDir>
#include <QFileInfo>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"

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

bool ConfirmSavingOverForeignFile(TDisplayWindow& window)
{
    TSimulationDocument* doc = window.Document();
    if (!doc || !doc->foreignFile || !doc->Simulation() || !doc->Simulation()->mSaveAfterCommands)
        return true;
    // Save writes the ".at" form: over the file itself, or beside an ".xyz" file.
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
