#pragma once
// The specimen as seen along the beam, drawn inside a dialog with a thin
// black frame. The crystal is not owned. Interface thread only.
#include "core/ui/TDrawingArea.h"

class TCrystal;

class TSpecimenDrawingArea : public TDrawingArea {
    Q_OBJECT
public:
    explicit TSpecimenDrawingArea(QWidget* parent = nullptr);
    void SetCrystal(TCrystal* crystal);
    TCrystal* Crystal() const { return fCrystal; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TCrystal* fCrystal = nullptr;
};
