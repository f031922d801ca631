#include "crystal/ui/TCrystalDisplayWidget.h"

#include <QContextMenuEvent>

#include "crystal/model/TCrystal.h"
#include "crystal/ui/CrystalContextMenu.h"

TCrystalDisplayWidget::TCrystalDisplayWidget(QWidget* parent) : TCrystalDrawingArea(nullptr, parent)
{
    SetBackground(1, {0, 0, 0, 1});
}

TCrystalDisplayWidget::~TCrystalDisplayWidget() { Unlink(); }

void TCrystalDisplayWidget::Unlink()
{
    if (fCrystal && fListener)
        fCrystal->RemoveChangeListener(fListener);
    fListener = 0;
}

void TCrystalDisplayWidget::SetCrystal(TCrystal* crystal)
{
    Unlink();
    fCrystal = crystal;
    if (crystal) {
        crystal->SetDrawingArea(this);
        crystal->SetParentWidget(this);
        crystal->SetDisplayRect(rect());
        crystal->SetRect(0, 0, width(), height());
        fListener = crystal->AddChangeListener([this](TCrystalChange change) {
            if (change == TCrystalChange::Destroyed) {
                fCrystal = nullptr;
                fListener = 0;
            }
            update();
        });
    }
    update();
}

void TCrystalDisplayWidget::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

void TCrystalDisplayWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (Crystal() && RunCrystalContextMenu(Crystal(), this, event->globalPos()))
        update();
}
