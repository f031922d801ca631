/*
 * Lets the user pick two images, from open windows or from files, and sets the region and method
 * for comparing them. Both ways of picking end in TakeImage, which keeps an image owned by the
 * dialog, binds it to its view and enables Compare once both sides have been chosen. The two views
 * send their changes to HandleMessage, which copies zoom and position from one to the other. An
 * image must be unbound from its view before it is deleted, both on replacement and on closing.
 */
#include "analysis/ui/comparison/TCompareTwoImagesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "analysis/ui/FormPlacement.h"
#include "app/floating/ToolWindow.h"
#include "fileformats/ui/OpenImageFileDialog.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"

namespace compare_two_images_dialog {

bool Comparable(TImage* image)
{
    // A window without an image is left out of the menus, as are image types other than these two.
    return image && (image->GetType() == TImage::kImageKind || image->GetType() == 'simg');
}

} // namespace compare_two_images_dialog

TCompareTwoImagesDialog::TCompareTwoImagesDialog(QWidget* parent) : TComparisonDialogBase(parent)
{
    fToolMovesOwnTool = false;
    setObjectName(QStringLiteral("TCompareTwoImagesDialog"));
    setWindowTitle(QStringLiteral("Compare 2 Images"));
    setFixedSize(659, 588);
    auto* box =
        PlaceOnForm(this, new QGroupBox(QStringLiteral("Images to Compare")), "groupBox", QRect(10, 5, 639, 334));
    auto* menu1 = PlaceOnForm(box, new QComboBox, "selectImage1", QRect(50, 24, 200, 26));
    auto* browse1 =
        PlaceOnForm(box, new QPushButton(QStringLiteral("Browse...")), "chooseImage1", QRect(255, 24, 80, 26));
    auto* menu2 = PlaceOnForm(box, new QComboBox, "selectImage2", QRect(345, 24, 200, 26));
    auto* browse2 =
        PlaceOnForm(box, new QPushButton(QStringLiteral("Browse...")), "chooseImage2", QRect(550, 24, 80, 26));
    PlaceOnForm(box, new QLabel(QStringLiteral("Name:")), "label", QRect(50, 56, 40, 20));
    fNames[0] = PlaceOnForm(box, new QLabel(QStringLiteral("None Loaded")), "imageName1", QRect(92, 56, 240, 20));
    fNames[1] = PlaceOnForm(box, new QLabel(QStringLiteral("None Loaded")), "imageName2", QRect(345, 56, 280, 20));
    PlaceOnForm(box, new QLabel(QStringLiteral("Width:")), "label_3", QRect(50, 292, 45, 20));
    fWidth = PlaceOnForm(box, new QLabel(QStringLiteral("0")), "imageWidth", QRect(95, 292, 60, 20));
    PlaceOnForm(box, new QLabel(QStringLiteral("Height:")), "label_4", QRect(160, 292, 50, 20));
    fHeight = PlaceOnForm(box, new QLabel(QStringLiteral("0")), "imageHeight", QRect(210, 292, 60, 20));
    fFirstView = PlaceOnForm(box, new TImageWidget, "firstImageDisplay", QRect(50, 84, 176, 176));
    fSecondView = PlaceOnForm(box, new TImageWidget, "secondImageDisplay", QRect(345, 84, 176, 176));
    BuildToolButtons(box, 12, 84);
    // Beside the second view only a narrow column is left: the region goes under it.
    BuildRegionGroup(box, QRect(345, 262, 190, 70));
    auto* reset =
        PlaceOnForm(box, new QPushButton(QStringLiteral("Reset View")), "resetView", QRect(530, 84, 100, 28));
    connect(reset, &QPushButton::clicked, this, &TComparisonDialogBase::resetImageViews);
    BuildMethodGroup(this, QRect(10, 344, 639, 198));
    auto* buttons = PlaceOnForm(this, new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                                "buttonBox", QRect(460, 550, 189, 30));
    fCompare = buttons->button(QDialogButtonBox::Ok);
    fCompare->setText(QStringLiteral("Compare"));
    // Compare stays off until both sides hold an image.
    OfferCompare(false);
    fCompare->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &TComparisonDialogBase::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (TImageWidget* v : {fFirstView, fSecondView}) {
        // View changes are what keeps the two views in step; HandleMessage tells the views apart
        // by the sender.
        v->AddListenerForCode(this, TImageWidget::kViewChanged);
        v->AddListener(this);
    }
    // This first entry stands for no choice. It shifts the menus by one against fWindows: menu
    // index 3 means fWindows[2].
    for (QComboBox* m : {menu1, menu2})
        m->addItem(QStringLiteral("-------"));
    for (TImageWindow* w : ImageWindowList())
        if (w && compare_two_images_dialog::Comparable(w->Image())) {
            // The window is added together with its menu entries, so the order of both must stay
            // the same. Skipping one of them would make a choice pick the wrong window.
            fWindows << w;
            // Characters outside Latin-1 do not survive this round trip, so such a title can
            // differ from the window's own.
            const QString title = QString::fromLatin1(w->windowTitle().toLatin1());
            menu1->addItem(title);
            menu2->addItem(title);
        }
    // The activated signal comes from the user's choice only, so filling the menus does not take
    // an image.
    connect(menu1, qOverload<int>(&QComboBox::activated), this, &TCompareTwoImagesDialog::selectFirstImageFromMenu);
    connect(menu2, qOverload<int>(&QComboBox::activated), this, &TCompareTwoImagesDialog::selectSecondImageFromMenu);
    connect(browse1, &QPushButton::clicked, this, &TCompareTwoImagesDialog::selectFirstImage);
    connect(browse2, &QPushButton::clicked, this, &TCompareTwoImagesDialog::selectSecondImage);
    ShowSettings();
    selectPointerTool();
}

TCompareTwoImagesDialog::~TCompareTwoImagesDialog()
{
    // Listening ends first, so that unbinding the views below sends no message into a dialog being
    // destroyed.
    StopListening();
    // The views show the images this dialog owns: unbind them first.
    fFirstView->SetImage(nullptr, false);
    fSecondView->SetImage(nullptr, false);
}

void TCompareTwoImagesDialog::OfferCompare(bool on)
{
    // Enabled, default and auto-default change together, so the Return key does not rest on a
    // button that is off.
    fCompare->setEnabled(on);
    fCompare->setDefault(on);
    fCompare->setAutoDefault(on);
    if (on)
        fCompare->setFocus();
}

void TCompareTwoImagesDialog::TakeImage(int which, std::unique_ptr<TImage> image)
{
    // A cancelled file dialog or an image without pixels changes nothing: the earlier image and
    // the button stay as they were.
    if (!image || !image->HasPixels())
        return;
    TImageWidget* view = which == 0 ? fFirstView : fSecondView;
    // The view lets go of the old image before the assignment to held deletes it.
    view->SetImage(nullptr, false);
    std::unique_ptr<TImage>& held = which == 0 ? fFirst : fSecond;
    held = std::move(image);
    fNames[which]->setText(held->GetName());
    // One pair of size labels serves both sides and shows the image taken last. Unequal sizes are
    // not refused here but after the dialog, by the command.
    fWidth->setText(QString::number(held->Width()));
    fHeight->setText(QString::number(held->Height()));
    // The view draws the display picture, so one is built when the image came without it.
    if (!held->GetDisplayPicture())
        held->RebuildDisplay(true);
    view->SetImage(held.get(), false);
    view->update();
    (which == 0 ? fFirstChosen : fSecondChosen) = true;
    // The flags are not reset in this file, so once both are set, each further image taken turns
    // Compare on again.
    if (fFirstChosen && fSecondChosen)
        OfferCompare(true);
}

void TCompareTwoImagesDialog::selectFirstImage() { TakeImage(0, std::unique_ptr<TImage>(OpenImageFileWithDialog(0))); }

void TCompareTwoImagesDialog::selectSecondImage() { TakeImage(1, std::unique_ptr<TImage>(OpenImageFileWithDialog(0))); }

void TCompareTwoImagesDialog::FromMenu(int which, int index)
{
    // Choosing the dashes turns Compare off but keeps the images held and their flags; the next
    // image taken turns it on again.
    if (index <= 0) {
        OfferCompare(false);
        return;
    }
    // The index is checked before the list is read, and the window before its image.
    if (index - 1 >= fWindows.size() || !fWindows[index - 1] || !fWindows[index - 1]->Image())
        return; // the window closed since the dialog opened
    const TImage& source = *fWindows[index - 1]->Image();
    // The dialog works on a copy, so closing the source window later does not pull the image from
    // under the view.
    auto copy = std::make_unique<TImage>(source);
    copy->SetName(source.GetName());
    TakeImage(which, std::move(copy));
}

void TCompareTwoImagesDialog::selectFirstImageFromMenu(int index) { FromMenu(0, index); }
void TCompareTwoImagesDialog::selectSecondImageFromMenu(int index) { FromMenu(1, index); }

bool TCompareTwoImagesDialog::HandleMessage(TMessage* message)
{
    if (!message)
        return false;
    if (message->code == TImageWidget::kViewChanged) {
        // SetView on the other view can report a change of its own. Without this flag the two
        // views would answer each other without end.
        if (fFollowing)
            return true;
        const auto* view = message->DataAs<TViewRecord>();
        const TCommander* from = message->sender;
        // The casts bring both views to the sender's type, so the same base pointers are compared.
        // A sender that is neither view gives null and moves nothing.
        TImageWidget* to = from == static_cast<TCommander*>(fFirstView)    ? fSecondView
                           : from == static_cast<TCommander*>(fSecondView) ? fFirstView
                                                                           : nullptr;
        if (view && to) {
            fFollowing = true;
            to->SetView(*view);
            to->update();
            fFollowing = false;
        }
        // View changes end here and are not passed on to the base class.
        return true;
    }
    if (!TComparisonDialogBase::HandleMessage(message))
        return false;
    // After a message the base class has handled, the pointer tool is selected again; unhandled
    // messages leave the tool alone.
    selectPointerTool();
    return true;
}
