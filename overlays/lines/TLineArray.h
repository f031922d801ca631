#pragma once
// Many lines, arrows or vectors shown and picked as one display object (a
// vector map, for example). Members are drawn and tested newest first; the
// array owns them. Its right-click menu recolours every member.
#include <QColor>
#include <memory>
#include <vector>

#include "core/TObject.h"

class TLine;

class TLineArray : public TObject {
public:
    TLineArray() = default;
    ~TLineArray() override;

    // Takes the line; it becomes the newest member.
    void AddLine(TLine* line);
    int Count() const { return int(fLines.size()); }
    // Newest first.
    TLine* At(int i) const { return fLines[std::size_t(i)].get(); }
    // The newest member's colour, red without members.
    QColor HeadColor() const;
    // Every member's line colour (alpha 1).
    void SetLineColor(const QColor& c);

    void Draw(QPainter* painter) override;
    bool Contains(QPoint point) override;
    bool ContextMenu(QContextMenuEvent* event) override;
    void SetSelected(bool selected) override;
    void SetWindow(TObjectHost* window) override;
    void SetDrawingArea(TObjectHost* area) override;
    // A copy of every member, in the same order.
    TObject* Clone() override;

private:
    std::vector<std::unique_ptr<TLine>> fLines; // newest first
};
