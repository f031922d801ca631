// Plot window copy, paste and merge, duplicate, the text file of the data,
// the picture of the window (PNG) and closing.
#include "plots/TGraphWindow.h"

#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "core/ui/SaveFileDialog.h"
#include "image/TImage.h"
#include "plots/GraphDataSave.h"
#include "plots/GraphMerge.h"
#include "plots/GraphRulerTool.h"
#include "plots/GraphTextFile.h"
#include "plots/TGraphView.h"
#include "plots/TGraphOptionsWindow.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSettings>
#include <memory>

namespace {
QString StoredImageFolder()
{
    // A missing or empty setting falls back to the home directory, so the save dialog still gets a
    // starting folder.
    const QString folder = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString TitleName(const QString& title)
{
    // Cuts at the first colon, so "G2 : Fit: a" gives "Fit: a". A title without a colon comes back
    // unchanged, not even trimmed.
    const int colon = title.indexOf(QLatin1Char(':'));
    return colon >= 0 ? title.mid(colon + 1).trimmed() : title;
}
} // namespace

// ---- copy, paste, merge

void TGraphWindow::doCommandCopy()
{
    if (!Image())
        return;
    // Without a usable clone neither the scrap nor the clipboard is changed.
    auto* clone = dynamic_cast<TImage*>(Image()->Clone());
    if (!clone)
        return;
    // The scrap gets the data for pasting inside the program, the system clipboard a rendered
    // picture for other programs.
    PutOnScrap(clone);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(RenderPlot(fView ? fView->size() : size()));
    SetEnabled("actionPaste", true);
}

void TGraphWindow::doCommandPaste()
{
    // Alt turns a paste into a merge, but only when the first scrap object is a plot image;
    // otherwise the base class pastes as usual.
    if (IsPlotImage(FirstScrapObject()) && fAltHeld) {
        doCommandPasteInto();
        return;
    }
    TImageHolderWindow::doCommandPaste();
}

void TGraphWindow::doCommandPasteInto()
{
    PasteIntoPlot(HasProfileLink(), CanPasteInto(),
                  [this](const TImage& pasted, QString& error) { return PasteGraph(pasted, error); });
}

bool TGraphWindow::PasteGraph(const TImage& pasted, QString& error)
{
    TImage* original = Image();
    if (!original) {
        error = QStringLiteral("There is no graph to paste into");
        return false;
    }
    // The merged image is complete before the window is touched, so a failed merge leaves the
    // graph as it was and the reason in error.
    std::unique_ptr<TImage> merged = MergedGraphImage(*original, pasted, error);
    if (!merged)
        return false;
    // The plot record and title are copied before SetImage puts the merged data in place;
    // KeepCurveLooks needs the old record to carry the curve styles over, and the title is set
    // again afterwards.
    const TPlotData before = fPlot;
    const QString title = windowTitle();
    SetImage(merged.release());
    KeepCurveLooks(fPlot, before, pasted.Width());
    SetTitle(title);
    DataChanged();
    return true;
}

void TGraphWindow::doCommandDuplicate()
{
    if (!Image())
        return;
    auto* clone = dynamic_cast<TImage*>(Image()->Clone());
    if (!clone)
        return;
    clone->SetName("untitled");
    // The copy must not claim the window tag of the original; -1 is also what a table passes when
    // it has no image.
    clone->SetWindowTagStart(-1);
    clone->Display();
    // A clone that got no window has no owner, so it is deleted here.
    if (!clone->GetWindow())
        delete clone;
}

// ---- text and picture files

bool TGraphWindow::WriteGraphData(const QString& path, QString& error) const
{
    return WriteTextFile(path, GraphDataText(fPlot, true), error);
}

void TGraphWindow::doCommandSave()
{
    SaveGraphDataAs([this](const QString& path, QString& error) { return WriteGraphData(path, error); });
}

void TGraphWindow::doCommandSaveAs() { doCommandSave(); }

QString TGraphWindow::PicturePathFor(const QString& chosen)
{
    // "plot" becomes "plot.png" and "a.b.tif" becomes "a.b.png", since only the last suffix is
    // replaced. The test is case sensitive, so "x.PNG" becomes "x.png".
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return chosen + QStringLiteral(".png");
    if (!suffix.contains(QStringLiteral("png")))
        return info.dir().filePath(info.completeBaseName() + QStringLiteral(".png"));
    return chosen;
}

bool TGraphWindow::SavePlotPicture(const QString& path, QString& error) const
{
    // The whole window as it is shown, its background and every child (the
    // plot with its display objects and curve cursor among them), each side
    // rounded down to an even number of pixels.
    QWidget* area = const_cast<TGraphWindow*>(this);
    // Clearing the lowest bit rounds down, so 641 becomes 640; the minimum of 2 keeps a tiny
    // window from giving an empty image.
    const QSize even(std::max(2, area->width() & ~1), std::max(2, area->height() & ~1));
    const QRect shown(QPoint(0, 0), even);
    const QString name = QFileInfo(path).fileName();
    QImage picture(even, QImage::Format_RGB32);
    picture.fill(Qt::white);
    area->render(&picture, QPoint(), QRegion(shown));
    // The format is named outright, so it does not depend on the suffix of the path.
    if (!picture.save(path, "PNG")) {
        error = QStringLiteral("Cannot write \"%1\"").arg(name);
        return false;
    }
    return true;
}

void TGraphWindow::doCommandSaveScreen()
{
    const QString proposed = StoredImageFolder() + QLatin1Char('/') + TitleName(windowTitle());
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Save Graph Window As"), proposed);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The dialog's own overwrite question would concern the name as typed, but PicturePathFor may
    // still change it; the question is asked below for the final path.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->selectFile(proposed);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    const QString path = PicturePathFor(files.first());
    if (QFileInfo::exists(path) && !AskReplaceFile(path))
        return;
    QString error;
    if (!SavePlotPicture(path, error))
        ShowAlert(error);
}

// ---- closing

void TGraphWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // The objects lie in the view's pixels.
    const QPoint at = fView ? fView->mapFromGlobal(event->globalPos()) : event->pos();
    // The options window opens only when the object menu did not take the click.
    if (RunPlotObjectMenu(DisplayObjects(), at, event))
        return;
    OpenOptionsWindow(event->globalPos());
}

bool TGraphWindow::ConfirmClose()
{
    // The options window goes before the plot it belongs to; deleting a null pointer does nothing,
    // so none need be open. Closing is not refused here.
    delete fOptions.data();
    return true;
}

void TGraphWindow::doCommandClose()
{
    if (!fAltHeld) {
        close();
        return;
    }
    // With Alt: every plot window, newest first.
    const QList<TGraphWindow*> windows = GraphWindowList();
    // The loop runs over a local copy of the list, so windows that leave the global list while
    // closing do not disturb the iterators. The modified mark is cleared before each close.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        (*it)->SetModified(false);
        (*it)->close();
    }
}
