/*
 * Both functions take the picture as a callback and call it only after the user has accepted a
 * dialog or chosen a path, so cancelling costs no rendering. Printing gives up silently on a null
 * image, while saving reports it.
 */
#include "view3d/GraphPictures.h"

#include "app/window/SaveScreenDialog.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <memory>

void PrintGraphPicture(QWidget* parent, const std::function<QImage()>& picture)
{
    QPrinter printer(QPrinter::HighResolution);
    auto dialog = std::make_unique<QPrintDialog>(&printer, parent);
    dialog->setWindowTitle(QStringLiteral("Print Document"));
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return;
    const QImage image = picture();
    if (image.isNull())
        return;
    QPainter painter(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // The smaller ratio keeps the whole image on the page: an 800 x 600 image on a 4000 x 6000
    // page gives min(5, 10) = 5.
    const double s = std::min(page.width() / image.width(), page.height() / image.height());
    // The transforms act on the image in reverse order: its middle moves to the origin, is scaled
    // there, then goes to the page centre.
    painter.translate(paper.x() + page.width() * 0.5, paper.y() + page.height() * 0.5);
    painter.scale(s, s);
    painter.translate(-(image.width() / 2), -(image.height() / 2));
    painter.drawImage(image.rect(), image);
    painter.end();
}

void SaveGraphPicture(QWidget* window, const std::function<QImage()>& picture, TScreenPictureFormat format,
                      TSaveScreenAsk ask)
{
    if (ask.name.isEmpty()) {
        ask.name = window->windowTitle();
        // "Surface: Gold: top" becomes "Gold: top", as only the part before the first colon is
        // dropped.
        if (ask.name.contains(QLatin1Char(':')))
            ask.name = ask.name.section(QLatin1Char(':'), 1, -1, QString::SectionSkipEmpty).trimmed();
    }
    // PNG pictures go into a file named so, whatever suffix was typed.
    ask.pngName = format == TScreenPictureFormat::PNG;
    const QString path = AskSaveScreenPath(window, ask, "images/opendirectory");
    if (path.isEmpty())
        return;
    const QImage image = picture();
    QString error;
    if (image.isNull())
        ShowAlert(QStringLiteral("There is no picture to save: the view is not drawn"));
    else if (!WriteScreenPicture(image, path, &error))
        ShowAlert(error);
}
