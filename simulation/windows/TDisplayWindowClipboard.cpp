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
#include "core/TObjectList.h"
#include "crystal/model/TCrystalObject.h"
#include "image/TImage.h"
#include "image/TPicture.h"
#include "imagewindow/ImageControlTarget.h"
#include "plots/TGraphWidget.h"
#include "simulation/engine/TSImage.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackCopyImage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QSettings>
#include <memory>
#include <vector>

namespace display_clipboard {

// Lattices, peak lists and masks belong to the image they were made on.
bool StaysOffTheWindow(std::uint32_t kind) { return kind == 'latt' || kind == 'pkLs' || kind == 'mask'; }
// Images, stacks and volumes come in whole, in place; anything else is a clone.
bool IsPastedWhole(std::uint32_t kind)
{
    return kind == TImage::kImageKind || kind == TSImage::kSImageKind || kind == TStackImage::kStackImageKind ||
           kind == TImage3D::kVolumeKind;
}

// A clone drawn where the object is: the copy of an image is laid out afresh
// at the window's corner.
TObject* CloneInPlace(TObject* object)
{
    TObject* copy = object->Clone();
    if (copy && IsPastedWhole(object->GetType()))
        copy->SetRect(object->GetRect());
    return copy;
}

// The clipboard's form of a shown object: a section image brings its whole
// volume, an image of a stack in memory the first image of a copy of the
// stack, anything else its clone. Copies are drawn where the object is.
TObject* ScrapCopyOf(TObject* object)
{
    const std::uint32_t kind = object->GetType();
    TObject* copy = nullptr;
    if (kind == TSectionImage::kSectionKind) {
        if (TImage3D* volume = static_cast<TSectionImage*>(object)->GetVolume()) {
            auto* whole = new TImage3D(*volume, static_cast<TIntBox*>(nullptr));
            whole->SetName(volume->GetName());
            whole->SetCurrentImage(volume->CurrentSection());
            if (TSectionImage* section = whole->GetSectionImage()) {
                section->SetName(volume->GetName());
                section->SetRect(object->GetRect());
            }
            copy = whole;
        }
    } else if (kind == TStackImage::kStackImageKind) {
        TImageStack* stack = static_cast<TImage*>(object)->GetOwningStack();
        if (stack && !stack->IsFileBacked()) {
            auto whole = std::make_unique<TImageStack>(stack, static_cast<const QRect*>(nullptr));
            if (whole->GetCount() > 0)
                copy = new TStackCopyImage(std::move(whole), 0);
        }
    }
    if (!copy)
        return CloneInPlace(object);
    copy->SetRect(object->GetRect());
    return copy;
}

// The copy of a clipboard object a window adds; null for objects that stay out.
TObject* PastedCopyOf(TObject* held)
{
    const std::uint32_t kind = held->GetType();
    if (StaysOffTheWindow(kind))
        return nullptr;
    const QString untitled = QStringLiteral("untitled");
    if (kind == TImage::kImageKind) {
        auto* image = static_cast<TImage*>(held);
        const int type = image->GetDisplayType();
        // A plot (line, Argand or complex line plot) comes as a picture: the one
        // it shows, or the plot drawn as its window draws it.
        if (type == kLinePlotDisplay || type == kArgandDisplay || type == kComplexLinePlotDisplay) {
            QImage bitmap;
            if (const QImage* shown = image->GetDisplayPicture()) {
                bitmap = *shown;
            } else {
                TGraphWidget graph;
                graph.SetImage(new TImage(*image));
                bitmap = graph.RenderPlot(QSize(400, 300));
            }
            return bitmap.isNull() ? nullptr : TPicture::OfBitmap(bitmap);
        }
        auto* copy = new TImage(*image);
        copy->SetSurveyMode(kEntireImage);
        copy->SetName(untitled);
        copy->SetRect(held->GetRect());
        return copy;
    }
    if (auto* simulated = dynamic_cast<TSImage*>(held)) {
        auto* copy = new TSImage(*simulated);
        copy->SetSurveyMode(kEntireImage);
        copy->SetName(untitled);
        copy->SetRect(held->GetRect());
        return copy;
    }
    if (kind == TStackImage::kStackImageKind) {
        auto* image = static_cast<TImage*>(held);
        TImageStack* stack = image->GetOwningStack();
        if (!stack || stack->IsFileBacked()) {
            auto* copy = new TImage(*image);
            copy->SetName(untitled);
            copy->SetRect(held->GetRect());
            return copy;
        }
        auto whole = std::make_unique<TImageStack>(stack, static_cast<const QRect*>(nullptr));
        if (whole->GetCount() == 0)
            return nullptr;
        whole->SetName(untitled);
        auto* copy = new TStackCopyImage(std::move(whole), stack->GetCurrentIndex());
        copy->SetName(untitled);
        copy->SetRect(held->GetRect());
        return copy;
    }
    if (kind == TImage3D::kVolumeKind) {
        const auto* volume = static_cast<TImage3D*>(held);
        auto* whole = new TImage3D(*volume, static_cast<TIntBox*>(nullptr));
        whole->SetName(untitled);
        whole->SetCurrentImage(volume->CurrentSection());
        TSectionImage* section = whole->GetSectionImage();
        if (!section) {
            delete whole;
            return nullptr;
        }
        section->SetName(untitled);
        section->SetRect(held->GetRect());
        // The window that holds the section image owns the volume through it.
        return section;
    }
    return held->Clone();
}

// Paste of a volume: a copy in a window of its own.
void ShowVolumeCopy(const TImage3D& volume)
{
    auto* whole = new TImage3D(volume, static_cast<TIntBox*>(nullptr));
    whole->SetName(QStringLiteral("untitled"));
    if (TSectionImage* section = whole->GetSectionImage())
        section->SetName(QStringLiteral("untitled"));
    TSectionImage* shown = whole->Display();
    if (!shown || !shown->GetWindow())
        delete whole;
}

} // namespace display_clipboard

using namespace display_clipboard;

void TDisplayWindow::CopySelectedToScrap()
{
    ClearScrap();
    for (TDisplayObjectList::Node* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
        if (n->object->IsSelected())
            if (TObject* copy = ScrapCopyOf(n->object)) {
                // A crystal view is drawn over the window: its picture has the window's size.
                if (copy->GetRect().isEmpty())
                    copy->SetRect(GetDrawingRect());
                copy->SetSelected(false);
                AddToScrap(copy);
            }
    SetScrapExported(false);
    SetEnabled("actionPaste", true);
    SetEnabled("actionPasteInto", true);
}

void TDisplayWindow::doCommandCopy()
{
    if (!HasSelectedObject())
        return;
    CopySelectedToScrap();
}

void TDisplayWindow::doCommandCut()
{
    if (!HasSelectedObject())
        return;
    // A cut stack or volume goes whole: its other images would be lost.
    CopySelectedToScrap();
    DeleteSelectedObjects();
    fSelectedObject = nullptr;
    QWidget::update();
}

void TDisplayWindow::keyPressEvent(QKeyEvent* e)
{
    // Control+X is Cut's key. The menu takes it only while Cut is enabled, and
    // Cut's state is refreshed when the Edit menu opens, so it may lag behind
    // the selection; the framework's key handling would then delete the objects
    // without putting them on the clipboard.
    if (e->key() == Qt::Key_X && (e->modifiers() & Qt::ControlModifier) && HasSelectedObject()) {
        SetModifierFlags(e->modifiers());
        // An image with a selection of its own deletes that selection, as the framework lets it.
        if (fSelectedObject && fSelectedObject->KeyDown(e)) {
            QWidget::update();
            return;
        }
        doCommandCut();
        return;
    }
    TWindow::keyPressEvent(e);
}

void TDisplayWindow::doCommandPaste()
{
    TObject* first = FirstScrapObject();
    if (!first)
        return;
    if (first->GetType() == TImage3D::kVolumeKind) {
        ShowVolumeCopy(*static_cast<TImage3D*>(first));
        return;
    }
    // Images, stacks and pictures open in windows of their own.
    if (PasteScrapObject(first))
        return;
    // Anything else comes into this window, every object moved.
    AddScrapObjects(true);
}

void TDisplayWindow::doCommandPasteInto()
{
    if (!ScrapHasObjects())
        return;
    AddScrapObjects(false);
    on_actionEditMenuAboutToShow();
}

void TDisplayWindow::AddScrapObjects(bool moveAll)
{
    DeselectAll();
    std::vector<TObject*> pasted;
    TObjectList* held = ApplicationScrap().list;
    for (int i = 0; i < held->GetCount(); ++i)
        if (TObject* object = held->Get(i))
            if (TObject* copy = PastedCopyOf(object)) {
                if (moveAll || !IsPastedWhole(object->GetType()))
                    copy->Offset(20, 20);
                AddDisplayObject(copy);
                // A pasted volume is this window's too (its section image is shown here).
                if (auto* section = dynamic_cast<TSectionImage*>(copy); section && section->GetVolume())
                    section->GetVolume()->SetWindow(this);
                pasted.push_back(copy);
            }
    // Every pasted object stays selected, the last one the selected object.
    for (TObject* object : pasted)
        object->SetSelected(true);
    QWidget::update();
}

void TDisplayWindow::doCommandDuplicate()
{
    if (!fSelectedObject)
        return;
    // Added, the copy is the one selected object.
    if (TObject* copy = CloneInPlace(fSelectedObject)) {
        copy->Offset(20, 20);
        AddDisplayObject(copy);
    }
}

TCrystalObject* TDisplayWindow::MeasuredView() const
{
    if (!fDisplayObjects || fDisplayObjects->GetCount() == 0)
        return nullptr;
    TObject* considered = fDisplayObjects->GetCount() == 1 ? fDisplayObjects->GetHeadNode()->object : fSelectedObject;
    const std::uint32_t kind = considered ? considered->GetType() : 0;
    if (kind != 'crys' && kind != 'spec' && kind != 'xsec')
        return nullptr;
    return dynamic_cast<TCrystalObject*>(considered);
}

bool TDisplayWindow::CanRemoveAnnotations() const
{
    if (CountAnnotations() > 0)
        return true;
    const TCrystalObject* view = MeasuredView();
    return view && view->MeasurementCount() > 0;
}

void TDisplayWindow::RemoveAnnotations()
{
    TWindow::RemoveAnnotations();
    fCurrentObject = nullptr;
    // The distances and angles measured on a crystal view are annotations too.
    if (TCrystalObject* view = MeasuredView(); view && view->MeasurementCount() > 0)
        view->ClearMeasurements();
    QWidget::update();
}

void TDisplayWindow::SetComplexMode(int mode)
{
    auto* image = dynamic_cast<TImage*>(fCurrentObject ? fCurrentObject : fSelectedObject);
    if (!image)
        return;
    image->SetComplexDisplayMode(mode);
    image->RebuildDisplay(true);
    FollowImageInControlWindow(image, true);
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
    // The picture is PNG data: under a .tif or .gif name no reader of that type would open it.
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
