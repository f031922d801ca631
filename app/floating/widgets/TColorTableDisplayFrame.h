#pragma once
// The editable colour-table frame: besides rotating, an Alt-drag paints the
// dragged range of entries with the picker colour, in the shown colours and in
// the bound table.
#include "app/floating/widgets/TColorTableFrame.h"

class TColorTableDisplayFrame : public TColorTableFrame {
    Q_OBJECT
public:
    explicit TColorTableDisplayFrame(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintEntries(QPoint p);
};
