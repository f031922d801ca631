// Copy, cut, paste and duplicate of the display window's objects through
// the application clipboard, the complex display modes of a result image,
// and saving the window's picture.
#include "simulation/windows/TDisplayWindow.h"

#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "image/TImage.h"
#include "image/TPicture.h"
#include "plots/TGraphWidget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSettings>

void TDisplayWindow::doCommandCopy()
{
    if (!fDisplayObjects)
        return;
    TObject* first = fDisplayObjects->FindSelected();
    if (!first)
        return;
    if (TObject* copy = first->Clone()) {
        copy->SetSelected(false);
        PutOnScrap(copy);
    }
    SetEnabled("actionPaste", true);
    SetEnabled("actionPasteInto", true);
}

void TDisplayWindow::doCommandCut()
{
    if (!fDisplayObjects || !fDisplayObjects->FindSelected())
        return;
    doCommandCopy();
    DeleteSelectedObjects();
    fSelectedObject = nullptr;
    QWidget::update();
}

void TDisplayWindow::doCommandPaste() { TWindow::doCommandPaste(); }

void TDisplayWindow::doCommandPasteInto()
{
    TObject* held = FirstScrapObject();
    if (!held)
        return;
    const std::uint32_t kind = held->GetType();
    if (kind == 'latt' || kind == 'pkLs' || kind == 'mask')
        return;
    DeselectAll();
    // A plot (line, Argand or complex line plot) comes as a picture: the one
    // it shows, or the plot drawn as its window draws it.
    if (auto* plot = dynamic_cast<TImage*>(held)) {
        const int type = plot->GetDisplayType();
        if (type == kLinePlotDisplay || type == kArgandDisplay || type == kComplexLinePlotDisplay) {
            QImage bitmap;
            if (const QImage* shown = plot->GetDisplayPicture()) {
                bitmap = *shown;
            } else {
                TGraphWidget graph;
                graph.SetImage(new TImage(*plot));
                bitmap = graph.RenderPlot(QSize(400, 300));
            }
            if (bitmap.isNull())
                return;
            TPicture* picture = TPicture::OfBitmap(bitmap);
            picture->Offset(20, 20);
            AddDisplayObject(picture);
            picture->SetSelected(true);
            QWidget::update();
            return;
        }
    }
    TObject* copy = held->Clone();
    if (!copy)
        return;
    if (auto* image = dynamic_cast<TImage*>(copy)) {
        image->SetName(QStringLiteral("untitled"));
        image->SetSurveyMode(kEntireImage);
    }
    copy->Offset(20, 20);
    AddDisplayObject(copy);
    QWidget::update();
}

void TDisplayWindow::doCommandDuplicate()
{
    if (!fSelectedObject)
        return;
    if (TObject* copy = fSelectedObject->Clone()) {
        copy->Offset(20, 20);
        AddDisplayObject(copy);
    }
}

void TDisplayWindow::RemoveAnnotations()
{
    TWindow::RemoveAnnotations();
    fCurrentObject = nullptr;
}

void TDisplayWindow::SetComplexMode(int mode)
{
    auto* image = dynamic_cast<TImage*>(fCurrentObject ? fCurrentObject : fSelectedObject);
    if (!image)
        return;
    image->SetComplexDisplayMode(mode);
    image->RebuildDisplay(true);
    QWidget::update();
}

void TDisplayWindow::displayImageModulus() { SetComplexMode(1); }
void TDisplayWindow::displayImagePhase() { SetComplexMode(2); }
void TDisplayWindow::displayImageModulusSquare() { SetComplexMode(3); }
void TDisplayWindow::displayImageRealPart() { SetComplexMode(4); }
void TDisplayWindow::displayImageImaginaryPart() { SetComplexMode(5); }

void TDisplayWindow::doCommandSaveScreen()
{
    const QString title = windowTitle();
    const int colon = title.indexOf(QLatin1Char(':'));
    const QString base = colon < 0 ? QString() : title.mid(colon + 1).trimmed();
    const QString folder = QSettings().value(QStringLiteral("simulation/opendirectory"), QDir::homePath()).toString();
    QFileDialog dialog(this, QStringLiteral("Save Screen As"), QDir(folder).filePath(base + QStringLiteral(".png")),
                       QStringLiteral("Image Files (*.tif *.png *.gif)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().first();
    // The picture is PNG data: it goes under a PNG name whatever was typed.
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
        path = QFileInfo(path).dir().filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".png"));
    if (QFileInfo::exists(path) && !AskReplaceFile(path))
        return;
    QImage picture(width() & ~1, height() & ~1, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        render(&painter);
    }
    if (!picture.save(path, "PNG"))
        ShowAlert(QStringLiteral("The picture could not be written to '%1'").arg(path));
}
