/*
 * Draws an image as a height surface and keeps the plot in step with its palette and the chosen
 * axis limits. Rebuild is the hub: it turns the held image into height data, ranges and colour
 * stops and passes them to the graph, while SetPalette and SetAxisRange each change one part of
 * that state. Where no OpenGL context can be made, fGraph and fSeries stay null, but data, stops
 * and ranges are still kept. Menu items, command codes and right clicks meet in a few methods:
 * ApplyPalette for palettes, and one shared dialog for the limits.
 */
#include "view3d/TSurfaceWindow.h"
#include "view3d/TSurfaceSettingsDialog.h"
#include "view3d/RightClickWatcher.h"

#include "view3d/GraphPictures.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/PaletteKindItems.h"
#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "image/TImageColorTable.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QOpenGLContext>
#include <QPainter>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>
#include <QtDataVisualization/QValue3DAxis>
#include <memory>

// The answer is worked out on the first call and kept for the whole run, so that call must come
// after the QGuiApplication exists. Headless platforms are ruled out by name before a context is
// tried.
bool CanShowSurfaceGraph()
{
    static const bool can = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        // Made just to see whether creation succeeds; it is destroyed when the lambda returns.
        QOpenGLContext context;
        return context.create();
    }();
    return can;
}

namespace surface_window {

// The application's create-from-image commands as this window offers them:
// a surface of a surface is not offered, an Argand plot only for a complex image.
const struct {
    const char* action;
    // Goes with the action name to both ApplicationCommandAvailable and RunApplicationItem, so the
    // command tested is the command run.
    const char* slot;
    // False keeps the item greyed out in this window, whatever the image.
    bool here;
    bool complexOnly;
} kCreateItems[] = {{"actionCreateTable", "doCommandCreateTable()", true, false},
                    {"actionCreateLine_Plot", "doCommandCreateLinePlot()", true, false},
                    {"actionCreateArgand_Plot", "doCommandCreateArgandPlot()", true, true},
                    {"actionCreateSurfacePlot", "doCommandCreateSurfacePlot()", false, false}};

} // namespace surface_window

// The window takes over the new image through its constructor; the caller keeps the original. The
// name is set explicitly, so it does not depend on what the copy constructor carries over.
TSurfaceWindow* ShowSurfacePlot(const TImage& image)
{
    auto* copy = new TImage(image);
    copy->SetName(image.GetName());
    auto* window = new TSurfaceWindow(copy);
    window->show();
    return window;
}

// Graph and series are made before SetImage, because Rebuild fills them only if both exist.
// SetupMenuCallBacks is virtual, but called from a constructor it reaches this class's version.
TSurfaceWindow::TSurfaceWindow(TImage* image)
{
    SetKind(kKind);
    if (CanShowSurfaceGraph()) {
        // Ownership runs down a chain: the central widget is the container, the container owns the
        // graph, the graph its series and the series its proxy. None of them is deleted by hand.
        fGraph = new Q3DSurface();
        fSeries = new QSurface3DSeries(new QSurfaceDataProxy());
        fSeries->setItemLabelFormat(QStringLiteral("(@xLabel, @zLabel): @yLabel"));
        fSeries->setDrawMode(QSurface3DSeries::DrawSurface);
        fSeries->setFlatShadingEnabled(false);
        fGraph->addSeries(fSeries);
        fGraph->axisX()->setLabelFormat(QStringLiteral("%.0f"));
        fGraph->axisZ()->setLabelFormat(QStringLiteral("%.0f"));
        // The height axis starts out fitting itself to the data; X and Z get explicit ranges in
        // Rebuild.
        fGraph->axisY()->setAutoAdjustRange(true);
        auto* container = QWidget::createWindowContainer(fGraph, this);
        // The graph's window takes the mouse before this window could see a
        // context-menu event over it.
        new TRightClickWatcher(fGraph, [this](QPoint at) { ShowDisplayLimitsAt(at); }, this);
        container->setFocusPolicy(Qt::ClickFocus);
        setCentralWidget(container);
    } else {
        auto* label = new QLabel(QStringLiteral("The surface plot needs OpenGL, which this display does not offer."),
                                 this);
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
    }
    resize(640, 520);
    AssignWindowTag(image ? image->WindowTagStart() : -1);
    SetImage(image);
    SetupMenuCallBacks();
}

// The dialog holds a pointer to this window, so it goes first, before the base destructors take
// the window apart. If it was never opened, fSettings is null and the delete does nothing.
TSurfaceWindow::~TSurfaceWindow() { delete fSettings; }

void TSurfaceWindow::UpdateDisplay() { Rebuild(); }

void TSurfaceWindow::HeldImageChanged() { Rebuild(); }

// Works in a fixed order: data first, since ranges and rows are read from it, then the stops, then
// the graph. fRange is overwritten with the full extent of the data, whatever SetAxisRange stored
// before.
void TSurfaceWindow::Rebuild()
{
    fData = Image() ? BuildSurfaceData(*Image()) : TSurfaceData{};
    SetTitle(QString::fromLatin1(ShortName()) + QStringLiteral(" : ")
             + (Image() ? SurfaceTitle(*Image()) : QStringLiteral("Surface Plot of untitled")));
    // The last grid point lies at (count - 1) * step: 5 columns at step 2 sit at 0, 2, 4, 6 and 8,
    // so X runs from 0 to 8. With no columns the product would be -step, which max turns into 0.
    fRange[0][0] = 0.0f;
    fRange[0][1] = float(std::max(0, (fData.columns - 1) * fData.step));
    fRange[2][0] = 0.0f;
    fRange[2][1] = float(std::max(0, (fData.rows - 1) * fData.step));
    fRange[1][0] = fData.minimum;
    fRange[1][1] = fData.maximum;
    const TImageColorTable* table = Image() ? Image()->GetColorTable() : nullptr;
    if (table && table->Count() > 0)
        SetPalette(table);
    else
        fStops = DefaultSurfaceColorStops();
    // Data, title, ranges and stops are up to date by now, so Data(), AxisRange() and
    // PaletteStops() answer correctly without a graph too.
    if (!fGraph || !fSeries)
        return;
    // The array and its rows are not freed here: resetArray hands them to the proxy, which then
    // drops the previous ones.
    auto* rows = new QSurfaceDataArray;
    rows->reserve(fData.rows);
    // Column goes to x, row to z and the value to the height y: at step 2 the point for c = 3, r =
    // 2 lies at (6, At(3, 2), 4). The same factor is in fRange, so the grid exactly fills the X
    // and Z axes.
    for (int r = 0; r < fData.rows; ++r) {
        auto* row = new QSurfaceDataRow(fData.columns);
        for (int c = 0; c < fData.columns; ++c)
            (*row)[c].setPosition(QVector3D(float(c * fData.step), fData.At(c, r), float(r * fData.step)));
        rows->append(row);
    }
    fSeries->dataProxy()->resetArray(rows);
    QLinearGradient gradient(0.0, 0.0, 1.0, 0.0);
    for (const auto& [at, colour] : fStops)
        gradient.setColorAt(at, colour);
    fSeries->setBaseGradient(gradient);
    fGraph->setActiveTheme(fGraph->themes().size() > 2 ? fGraph->themes().at(2) : fGraph->activeTheme());
    // Each point takes its colour from its place along the Y axis, so narrowing the value limits
    // also spreads the palette over the narrower range.
    fSeries->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
    fGraph->axisX()->setRange(fRange[0][0], fRange[0][1]);
    fGraph->axisZ()->setRange(fRange[2][0], fRange[2][1]);
    if (table && table->Count() > 0) {
        fGraph->axisX()->setTitle(QStringLiteral("[COLUMN]"));
        fGraph->axisZ()->setTitle(QStringLiteral("[ROW]"));
        fGraph->axisY()->setTitle(QStringLiteral("Intensity"));
        for (QValue3DAxis* axis : {fGraph->axisX(), fGraph->axisY(), fGraph->axisZ()})
            axis->setTitleVisible(true);
    }
}

// Replaces the stops and, if there is a series, its gradient; heights and ranges stay as they are.
// A table that yields no stops gets the default ramp, as an image without colours does in Rebuild.
void TSurfaceWindow::SetPalette(const TImageColorTable* table)
{
    if (!table)
        return;
    fStops = SurfaceColorStops(table);
    if (fStops.empty())
        fStops = DefaultSurfaceColorStops();
    if (fSeries) {
        QLinearGradient gradient(0.0, 0.0, 1.0, 0.0);
        for (const auto& [at, colour] : fStops)
            gradient.setColorAt(at, colour);
        fSeries->setBaseGradient(gradient);
    }
}

void TSurfaceWindow::AxisRange(int axis, float* minimum, float* maximum) const
{
    axis = std::clamp(axis, 0, 2);
    *minimum = fRange[axis][0];
    *maximum = fRange[axis][1];
}

// An index outside 0 to 2 is pulled to the nearest axis: 5 sets Z, -1 sets X. The values are
// stored before the graph is tested, so AxisRange returns them even where nothing is drawn.
void TSurfaceWindow::SetAxisRange(int axis, float minimum, float maximum)
{
    axis = std::clamp(axis, 0, 2);
    fRange[axis][0] = minimum;
    fRange[axis][1] = maximum;
    if (!fGraph)
        return;
    QValue3DAxis* a = axis == 0 ? fGraph->axisX() : axis == 1 ? fGraph->axisY() : fGraph->axisZ();
    // An explicit range also ends the axis's own fitting to the data, which matters for Y, set to
    // auto-adjust in the constructor.
    a->setRange(minimum, maximum);
}

// The picture has the current size of the central widget, so it follows the window; the 0 asks for
// no multisampling.
QImage TSurfaceWindow::RenderPicture() const
{
    if (!fGraph || !centralWidget())
        return QImage();
    return fGraph->renderToImage(0, centralWidget()->size());
}

// The palette is set in the image itself and its table then read back, so plot and image agree.
// The heights do not change, so no Rebuild is needed. An unknown code leaves both untouched.
void TSurfaceWindow::ApplyPalette(int code)
{
    TImage* image = Image();
    if (!image)
        return;
    switch (code) {
    case 'blbd': image->SetBlackBodyPalette(); break;
    case 'gray': image->SetGrayScalePalette(); break;
    case 'rnbo': image->SetRainbowPalette(); break;
    default: return;
    }
    SetPalette(image->GetColorTable());
    TWindow::update();
}

void TSurfaceWindow::doSetGrayScalePalette() { ApplyPalette('gray'); }
void TSurfaceWindow::doSetBlackBodyPalette() { ApplyPalette('blbd'); }
void TSurfaceWindow::doSetRainbowPalette() { ApplyPalette('rnbo'); }

void TSurfaceWindow::setDisplayLimits()
{
    if (!fSettings)
        fSettings = new TSurfaceSettingsDialog(this);
    fSettings->show();
    fSettings->raise();
}

// A palette code counts as handled even when there is no image and ApplyPalette does nothing;
// codes not listed go to the base class.
bool TSurfaceWindow::handleCommand(int code)
{
    switch (code) {
    case 'Info': setDisplayLimits(); return true;
    case 'blbd':
    case 'gray':
    case 'rnbo': ApplyPalette(code); return true;
    default: return TWindow::handleCommand(code);
    }
}

// Serves right clicks that reach this window; those over the graph come through the watcher made
// in the constructor.
void TSurfaceWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    ShowDisplayLimitsAt(event->globalPos());
}

// The dialog is moved only when it is created here. Later clicks show it where it was left, also
// when setDisplayLimits made it first.
void TSurfaceWindow::ShowDisplayLimitsAt(QPoint global)
{
    if (!fSettings) {
        fSettings = new TSurfaceSettingsDialog(this);
        fSettings->move(global);
    }
    fSettings->show();
    fSettings->raise();
}

// Actions the menus lack are skipped. Call once per window: a second round of connects on the same
// actions would run each command twice. The create items capture r by value, because the loop's
// reference is gone when the action fires.
void TSurfaceWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    AddSaveWindowItem(QStringLiteral("Save Screen..."));
    const struct {
        const char* action;
        void (TSurfaceWindow::*slot)();
    } rows[] = {{"actionGrayscale", &TSurfaceWindow::doSetGrayScalePalette},
                {"actionBlackbody_Pseudocolor", &TSurfaceWindow::doSetBlackBodyPalette},
                {"actionRainbow_Pseudocolor", &TSurfaceWindow::doSetRainbowPalette},
                {"actionObject_Info", &TSurfaceWindow::setDisplayLimits}};
    for (const auto& r : rows)
        if (QAction* a = FindAction(r.action))
            connect(a, &QAction::triggered, this, r.slot);
    // The create-from-image items are the application's, acting on this window's image.
    for (const auto& r : surface_window::kCreateItems)
        if (QAction* a = FindAction(r.action))
            connect(a, &QAction::triggered, this, [this, r] { RunApplicationItem(r.action, r.slot); });
}

void TSurfaceWindow::on_actionFileMenuAboutToShow()
{
    TWindow::on_actionFileMenuAboutToShow();
    // Without a graph RenderPicture returns a null image, so there is nothing to save.
    SetEnabled("actionSaveWindow", fGraph != nullptr);
}

void TSurfaceWindow::on_actionEditMenuAboutToShow()
{
    TWindow::on_actionEditMenuAboutToShow();
    SetActionText("actionObject_Info", QStringLiteral("Edit Display Limits..."));
    SetEnabled("actionObject_Info", true);
    SetEnabled("actionCopy", Image() != nullptr);
}

void TSurfaceWindow::on_actionViewMenuAboutToShow()
{
    TWindow::on_actionViewMenuAboutToShow();
    SetMenuEnabled("menuImage_Representation", true);
    SetMenuEnabled("menuComplex_Display_Mode", false);
    SetMenuEnabled("menuColor_Mode", Image() != nullptr);
    // Both submenu handlers are called directly, so their items are already right when the View
    // menu opens.
    on_actionDisplayTypeMenuAboutToShow();
    on_actionColorModeMenuAboutToShow();
    for (const auto& r : surface_window::kCreateItems) {
        // For a real image the table and line plot items pass this test, the Argand item fails on
        // complexOnly and the surface item on here.
        const bool wanted = r.here && Image() && (!r.complexOnly || Image()->IsComplex());
        SetEnabled(r.action, wanted && ApplicationCommandAvailable(r.action, r.slot));
    }
    if (QAction* a = FindAction("actionViewAsSurfacePlot")) {
        a->setEnabled(true);
        a->setChecked(true);
    }
}

void TSurfaceWindow::on_actionDisplayTypeMenuAboutToShow()
{
    const bool image = Image() != nullptr;
    const bool complex = image && Image()->IsComplex();
    auto set = [this](const char* name, bool enabled) {
        if (QAction* a = FindAction(name)) {
            // Comes before setChecked, since a check mark counts only on a checkable action.
            a->setCheckable(true);
            a->setEnabled(enabled);
            a->setChecked(false);
        }
    };
    set("actionViewAsRaster_Image", image);
    set("actionViewAsTable", image);
    set("actionViewAsLine_Plot", image);
    set("actionViewAsArgand_Plot", complex);
}

void TSurfaceWindow::on_actionColorModeMenuAboutToShow()
{
    const int kind = Image() ? Image()->GetPaletteKind() : 0;
    const struct {
        const char* action;
        int kind;
    } rows[] = {{"actionGrayscale", kGrayPalette},
                {"actionBlackbody_Pseudocolor", kBlackBodyPalette},
                {"actionRainbow_Pseudocolor", kRainbowPalette}};
    // A palette kind that matches none of the three rows leaves all three unchecked.
    for (const auto& r : rows)
        if (QAction* a = FindAction(r.action)) {
            a->setCheckable(true);
            a->setEnabled(Image() != nullptr);
            a->setChecked(kind == r.kind);
        }
    ShowFilePaletteKind(this, kind);
}

// The scrap gets a clone, so the window keeps its own image. Where no plot can be rendered, the
// image still goes to the scrap and the clipboard step is skipped.
void TSurfaceWindow::doCommandCopy()
{
    if (!Image())
        return;
    PutOnScrap(Image()->Clone());
    const QImage picture = RenderPicture();
    if (!picture.isNull())
        CopyImageToClipboard(picture);
}

// Without a graph the base class prints the window instead.
void TSurfaceWindow::doCommandPrint()
{
    if (!fGraph) {
        TWindow::doCommandPrint();
        return;
    }
    PrintGraphPicture(this, [this] { return RenderPicture(); });
    TWindow::update();
}

void TSurfaceWindow::doCommandSaveScreen()
{
    TSaveScreenAsk ask;
    ask.caption = QStringLiteral("Save Image As");
    ask.filter.clear();
    SaveGraphPicture(this, [this] { return RenderPicture(); }, TScreenPictureFormat::PNG, ask);
    TWindow::update();
}
