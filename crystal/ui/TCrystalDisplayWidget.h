#pragma once
// An embeddable view of one crystal for dialogs (the CIF chooser's preview):
// the crystal drawing area on a black background, showing a crystal it does
// not own. When the shown crystal is rebuilt or goes away the widget hears of
// it and lets go of it, so it never draws a crystal that is gone. Keys are
// left to the dialog; the context menu is the crystal's own.
#include "crystal/ui/TCrystalDrawingArea.h"

class TCrystalDisplayWidget : public TCrystalDrawingArea {
    Q_OBJECT
public:
    explicit TCrystalDisplayWidget(QWidget* parent = nullptr);
    ~TCrystalDisplayWidget() override;

    // Shows the crystal fitted to the widget; null shows nothing.
    void SetCrystal(TCrystal* crystal);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override {}
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Unlink();
    int fListener = 0;
};
