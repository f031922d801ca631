/*
 * Hands this module's functions to the layers that create selections, annotations and line traces,
 * which reach them through stored function pointers and image hooks. A window or image calls back
 * with a tool number or code and gets a new object, or null when the number or code has no class
 * here. Polygons and traces need a second call, which adds a corner or ends the drawing.
 * InstallOverlays makes all the connections, so it has to run before the first such callback is
 * needed.
 */
#include "overlays/ui/InstallOverlays.h"

#include <QSettings>
#include <memory>

#include "app/floating/InfoWindow.h"
#include "app/services/RecentFiles.h"
#include "app/window/TWindow.h"
#include "image/ImageEventSeams.h"
#include "image/TImage.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/lines/LineSettings.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/menus/OverlayInfoSeam.h"
#include "overlays/selections/TSelection.h"
#include "overlays/ui/ImageOverlayTools.h"
#include "overlays/ui/LineTraceGraphs.h"
#include "overlays/ui/OverlayContextMenus.h"
#include "overlays/ui/TextAnnotationEditor.h"

namespace install_overlays {

// Tools such as the point marker (3) or the line (25) give null, as they draw no region.
TObject* NewSelection(int tool, QPoint at, TWindow* window)
{
    switch (tool) {
    case overlay_tools::kRectSelection: return new TSelection(QPointF(at), window);
    case overlay_tools::kOvalSelection: return new TOvalSelection(QPointF(at), window);
    case overlay_tools::kPolygonSelection: return new TPolygonSelection(QPointF(at), window);
    default: return nullptr;
    }
}

// Returns true once the added corner completes the polygon, and false for an open polygon or
// another kind of object.
bool AddPolygonCorner(TObject* object, QPoint at)
{
    auto* polygon = dynamic_cast<TPolygonSelection*>(object);
    if (!polygon)
        return false;
    polygon->AddVertex(QPointF(at));
    return polygon->IsCompleted();
}

// A trace held by an image (in place of its selection), converting through it.
TObject* CreateTrace(const QPoint& start, TImage* image)
{
    if (!image)
        return nullptr;
    auto* trace = new TLineTrace(QPointF(), QPointF(), image);
    ReadLineLook(*std::unique_ptr<QSettings>(NewSettings()), *trace);
    trace->SetOwnerImage(image);
    trace->BeginDrawingAt(QPointF(start));
    return trace;
}

// The trace starts listening to its image only after it finished successfully; a false result
// leaves no listener behind.
bool FinishTrace(TObject* object, TImage* image)
{
    auto* trace = dynamic_cast<TLineTrace*>(object);
    if (!trace || !trace->FinishTrace())
        return false;
    if (image)
        image->AddListenerForCode(trace, 'chIM');
    return true;
}

// The Annotations menu's shapes over a rectangle of the window.
TObject* NewAnnotation(std::uint32_t kind, const TIntRect& g)
{
    // ShapeOfCode fills this in on success, so it must not be read before that test.
    TAnnotation::Shape shape;
    if (!TAnnotation::ShapeOfCode(kind, &shape))
        return nullptr;
    TAnnotation* note = TAnnotation::FromWindowRect(shape, QRectF(QPointF(g.left, g.top), QPointF(g.right, g.bottom)));
    if (shape == TAnnotation::kText)
        note->SetColor(Qt::red); // the window command's text is red
    return note;
}

} // namespace install_overlays

void InstallOverlays()
{
    SetSelectionFactory(&install_overlays::NewSelection);
    SetPolygonVertexAdder(&install_overlays::AddPolygonCorner);
    SetAnnotationFactory(&install_overlays::NewAnnotation);
    // Starts from the hooks already set, so that replacing two of them keeps the others.
    TImageEventHooks hooks = ImageEventHooks();
    hooks.createLineTrace = &install_overlays::CreateTrace;
    hooks.finishLineTrace = &install_overlays::FinishTrace;
    SetImageEventHooks(hooks);
    InstallLineTraceGraphs();
    InstallOverlayContextMenus();
    InstallTextAnnotationEditor();
    SetOverlayInfoHandler(&ShowObjectInfo);
}
