/*
 * Shared helpers that read a text file, run the print, preview, save and PDF dialogs for a text
 * control, and apply character formats. The dialogs are made here and run through RunModalDialog,
 * so a caller gets control back once the dialog has closed. ExportTextEditPdf builds on
 * AskSaveTextFileName and UntitledInSimulationFolder; the others stand on their own, and no state
 * is kept here between calls.
 */
#include "script/ui/TextDocumentFiles.h"
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSettings>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>

bool ReadFileAsPlainText(const QString& path, QString* text)
{
    QFile file(path);
    // Only an existing regular file is read, so a folder or a missing path gives false and leaves
    // text untouched.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray data = file.readAll();
    QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
    // This decoding serves the HTML test and the HTML branch, with Latin-1 stepping in when no
    // usable decoder comes back. Plain text is decoded again from the raw bytes below.
    const QString decoded = decoder.isValid() ? QString(decoder(data)) : QString::fromLatin1(data);
    if (Qt::mightBeRichText(decoded)) {
        QTextDocument scratch;
        scratch.setHtml(decoded);
        *text = scratch.toPlainText();
    } else {
        *text = QString::fromLocal8Bit(data);
    }
    return true;
}

void PrintTextEdit(QTextEdit* editor, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    auto dialog = std::make_unique<QPrintDialog>(&printer, parent);
    dialog->setWindowTitle(QStringLiteral("Print Document"));
    if (editor->textCursor().hasSelection())
        dialog->setOption(QAbstractPrintDialog::PrintSelection);
    if (RunModalDialog(dialog.get()) == QDialog::Accepted)
        editor->print(&printer);
}

void PreviewTextEdit(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    auto preview = std::make_unique<QPrintPreviewDialog>(&printer, parent);
    // The string form of connect is needed because parent is known here only as a QWidget. The
    // slot is looked up by name at run time, so renaming printPreview would still compile but
    // leave the preview unpainted.
    QObject::connect(preview.get(), SIGNAL(paintRequested(QPrinter*)), parent, SLOT(printPreview(QPrinter*)));
    RunModalDialog(preview.get());
}

QString UntitledInSimulationFolder()
{
    std::unique_ptr<QSettings> s(NewSettings());
    QString folder = s->value(QStringLiteral("simulation/opendirectory")).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder + QStringLiteral("/untitled");
}

QString AskSaveTextFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    auto dialog = std::make_unique<QFileDialog>(parent, caption, start, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

QComboBox* MakePointSizeBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("comboSize"));
    box->setEditable(true);
    // Room for two digits in its edit field, whatever the toolbar gives it.
    box->setMinimumContentsLength(3);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (int size : QFontDatabase::standardSizes())
        box->addItem(QString::number(size));
    // A size missing from the standard list makes findText return -1, which leaves no item
    // current.
    box->setCurrentIndex(box->findText(QString::number(QApplication::font().pointSize())));
    return box;
}

void ExportTextEditPdf(QTextEdit* editor, QWidget* parent)
{
    QString name = AskSaveTextFileName(parent, QStringLiteral("Export PDF"), UntitledInSimulationFolder(), QStringLiteral("*.pdf"));
    if (name.isEmpty())
        return;
    // A suffix the user typed is kept: plot becomes plot.pdf, while plot.v2 stays as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(name);
    editor->document()->print(&printer);
    if (!QFileInfo(name).isFile())
        ShowAlert(QStringLiteral("The PDF file could not be written to ") + QDir::toNativeSeparators(name));
}

void MergeFormatAtCursor(QTextEdit* editor, const QTextCharFormat& format)
{
    QTextCursor cursor = editor->textCursor();
    // textCursor() hands out a copy, so selecting the word here does not change the selection the
    // user sees.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Text typed next takes the format too, even where the cursor touches no word.
    editor->mergeCurrentCharFormat(format);
}
