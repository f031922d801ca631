// Menu rules of the image window: which items of the shared menu bar are
// enabled, checked and retitled for the window's own image. Every rule reads
// the same Can...() fact as the command's slot, so an item is enabled exactly
// when its command acts.
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageOverlayCommands.h"
#include "app/window/WindowRegistry.h"

#include "core/TDisplayObjectList.h"
#include "image/ImageFileSeams.h"
#include "image/TImage.h"
#include "stack/TSectionImage.h"

#include <QAction>
#include <array>
#include <cmath>
#include <numbers>

namespace imagewindow_menus {

bool HasPixels(const TImage* image) { return image && image->HasPixels(); }

// Items whose command is not part of the image window yet; the window keeps
// them disabled whatever the rule of their menu would say.
const char* const kUnbuiltImageItems[] = {
    "actionPlace_Object_In_Window",
};
// Submenus that hold only commands not built yet.
// (none at present; kept so a new unbuilt submenu has its place)
constexpr std::array<const char*, 0> kUnbuiltImageMenus{};

// Raw export: single images, the real types or the complex one. True when
// any type is offered (the submenu's rule).
bool RefreshRawExportItems(TImageWindow* w)
{
    bool any = false;
    for (std::uint32_t code : {'1Bsn', '1BUs', '2Bsn', '2BUs', '4Bsn', '4BUs', '4BFl', '8BCm'}) {
        bool e = false;
        w->ExportCommandStatus(code, &e);
        any = any || e;
    }
    return any;
}

} // namespace imagewindow_menus

// ---- facts

bool TImageWindow::IsSingleImage() const
{
    const std::uint32_t kind = fImage ? fImage->GetType() : 0;
    return kind == TImage::kImageKind || kind == 'simg';
}

bool TImageWindow::IsSectionImage() const { return fImage && fImage->GetType() == TSectionImage::kSectionKind; }

bool TImageWindow::CanSave() const
{
    return imagewindow_menus::HasPixels(fImage) && ImageFileWriters().save && fImage->IsModified();
}

bool TImageWindow::CanSaveAs() const
{
    // Any image with pixels: a copy, a paste or a result that was never
    // changed has no other way to reach a file.
    return imagewindow_menus::HasPixels(fImage) && ImageFileWriters().saveAs;
}

bool TImageWindow::CanSharpen() const
{
    return imagewindow_menus::HasPixels(fImage) && !IsSectionImage() && fImage->IsRealSpace();
}

bool TImageWindow::CanEdgeFilter() const { return imagewindow_menus::HasPixels(fImage) && fImage->IsRealSpace(); }

bool TImageWindow::CanInvert() const
{
    return imagewindow_menus::HasPixels(fImage) && !fImage->IsComplex() && !IsSectionImage() && fImage->IsRealSpace();
}

bool TImageWindow::CanViewAsTable() const { return imagewindow_menus::HasPixels(fImage) && IsSingleImage(); }

bool TImageWindow::CanViewAsArgand() const
{
    return CanViewAsTable() && fImage->IsComplex() && fImage->IsRealSpace();
}

bool TImageWindow::CanViewAsSurface() const { return CanViewAsTable() && fImage->IsRealSpace(); }

bool TImageWindow::CanSetPalette() const { return imagewindow_menus::HasPixels(fImage); }

QString TImageWindow::SaveItemText() const
{
    QString name = fImage ? fImage->GetName() : QString();
    if (name.isEmpty()) {
        const QString title = windowTitle();
        const int colon = title.indexOf(QLatin1Char(':'));
        name = (colon < 0 ? title : title.mid(colon + 1)).trimmed();
    }
    QString text = QStringLiteral("Save Image \"") + name + QLatin1Char('"');
    if (!fImage || !fImage->HasFile())
        text += QStringLiteral("...");
    return text;
}

// ---- refresh slots

void TImageWindow::on_actionFileMenuAboutToShow()
{
    TWindow::on_actionFileMenuAboutToShow();
    SetEnabled("actionSave", CanSave());
    SetActionText("actionSave", SaveItemText());
    SetEnabled("actionSave_As", CanSaveAs());
    SetActionText("actionSave_As", QStringLiteral("Save Image As..."));
    SetEnabled("actionPrint", true);
    for (const char* m : imagewindow_menus::kUnbuiltImageMenus)
        SetMenuEnabled(m, false);
    SetMenuEnabled("menuExport_Raw_Data_As", imagewindow_menus::RefreshRawExportItems(this));
}

void TImageWindow::on_actionEditMenuAboutToShow()
{
    TWindow::on_actionEditMenuAboutToShow();
    RefreshClipboardMenuItems();
    // Annotations are made by the overlay layer's factory.
    for (const char* name : {"actionAddRectAnnotation", "actionAddLineAnnotation", "actionAddArrowAnnotation",
                             "actionAddDoubleArrowAnnotation", "actionAddOvalAnnotation", "actionCircleAnnotation",
                             "actionAddTextAnnotation"})
        SetEnabled(name, HasAnnotationFactory());
    SetEnabled("actionRemove_Annotations", CountAnnotations() > 0);
    SetEnabled("actionScaleBar", CanAddScaleBar());
    // The overlay items follow their rules from the window's own refresh too,
    // so activation leaves them as opening the menu does.
    SetEnabled("actionAddCircleOverlay", CanAddCircleOverlay(this));
    SetEnabled("actionAddAnnularDetector", CanAddAnnularDetectorTo(this));
    RefreshAnalysisMenuItems();
    for (const char* name : imagewindow_menus::kUnbuiltImageItems)
        SetEnabled(name, false);
}

void TImageWindow::on_actionCalculateMenuAboutToShow()
{
    if (gFrontWindow == this)
        TWindow::on_actionCalculateMenuAboutToShow();
}

void TImageWindow::on_actionCommandsMenuAboutToShow()
{
    if (gFrontWindow == this)
        TWindow::on_actionCommandsMenuAboutToShow();
}

void TImageWindow::on_actionParametersMenuAboutToShow()
{
    if (gFrontWindow == this)
        TWindow::on_actionParametersMenuAboutToShow();
}

void TImageWindow::on_actionQuantitativeMenuAboutToShow()
{
    TWindow::on_actionQuantitativeMenuAboutToShow();
    // A copy of this window's image can become the experimental image.
    SetEnabled("actionExperimental_Image_Front_Image", imagewindow_menus::HasPixels(fImage));
}

void TImageWindow::on_actionViewMenuAboutToShow()
{
    TWindow::on_actionViewMenuAboutToShow();
    const bool image = imagewindow_menus::HasPixels(fImage);
    SetMenuEnabled("menuImage_Representation", image);
    SetMenuEnabled("menuColor_Mode", image);
    const bool complex = IsComplexImage();
    SetMenuEnabled("menuComplex_Display_Mode", complex);
    const char* names[] = {"complexModulus", "complexPhase", "complexModulusSquare", "complexRealPart",
                           "complexImaginaryPart"};
    for (int i = 0; i < 5; ++i)
        if (QAction* a = FindAction(names[i])) {
            a->setEnabled(complex);
            a->setChecked(complex && fImage->GetComplexDisplayMode() == i + 1);
        }
    on_actionDisplayTypeMenuAboutToShow();
    on_actionColorModeMenuAboutToShow();
    SetEnabled("actionViewAsSurfacePlot", CanViewAsSurface());
    RefreshTomographyMenuItems();
    RefreshCreateViewMenuItems();
    for (const char* name : imagewindow_menus::kUnbuiltImageItems)
        SetEnabled(name, false);
}

void TImageWindow::on_actionDisplayTypeMenuAboutToShow()
{
    auto set = [this](const char* name, bool enabled, bool checked) {
        if (QAction* a = FindAction(name)) {
            a->setCheckable(true);
            a->setEnabled(enabled);
            a->setChecked(checked);
        }
    };
    set("actionViewAsRaster_Image", imagewindow_menus::HasPixels(fImage), true);
    set("actionViewAsTable", CanViewAsTable(), false);
    set("actionViewAsLine_Plot", CanViewAsTable(), false);
    set("actionViewAsArgand_Plot", CanViewAsArgand(), false);
}

void TImageWindow::on_actionImageMenuAboutToShow()
{
    TWindow::on_actionImageMenuAboutToShow();
    const bool real = imagewindow_menus::HasPixels(fImage) && fImage->IsRealSpace();
    SetMenuEnabled("menuFourier_Filters", real);
    SetMenuEnabled("menuSpatial_Filters", real);
    SetMenuEnabled("menuTransform", imagewindow_menus::HasPixels(fImage));
    RefreshFourierMenuItems();
    ExportCommandStatus('Info', nullptr);
    // The framework's Image refresh turns the raw export submenu off.
    SetMenuEnabled("menuExport_Raw_Data_As", imagewindow_menus::RefreshRawExportItems(this));
    for (std::uint32_t code : {'shrp', 'smth', 'sobl', 'lapl', 'InVr', 'BGSW', 'BGSN', 'BGSS', 'BGSA', 'WfWk',
                               'WfNr', 'WfSt', 'WfAd', 'SHRP', 'Kern', 'rccd'})
        FilterCommandStatus(code, nullptr);
    RefreshGeometryMenuItems();
    RefreshStatisticsMenuItems();
    RefreshCorrelationMenuItems();
    RefreshMaskFilterMenuItems();
    RefreshAnalysisMenuItems();
    RefreshPeakMenuItems();
    for (const char* m : imagewindow_menus::kUnbuiltImageMenus)
        SetMenuEnabled(m, false);
    for (const char* name : imagewindow_menus::kUnbuiltImageItems)
        SetEnabled(name, false);
}

void TImageWindow::on_actionCreate_Image_triggered()
{
    auto* image = new TImage(256, 256, kPixelFloat32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image->SetPixel(x, y, float(x));
    image->SetName("Test Image");
    image->Display();
}

void TImageWindow::on_actionTest_Graph_triggered()
{
    auto* image = new TImage(400, 1, kPixelFloat32);
    for (int i = 0; i < 400; ++i)
        image->SetPixel(i, 0, float(std::sin(2.0 * std::numbers::pi * i / 64.0)));
    image->SetName("Testing Graph");
    image->Display();
}
