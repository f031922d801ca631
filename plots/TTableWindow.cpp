#include "plots/TTableWindow.h"

#include "image/TImage.h"
#include "plots/ImageTableModel.h"

#include <QHeaderView>
#include <QTableView>

namespace {
QList<TTableWindow*> gTableWindows;
}

const QList<TTableWindow*>& TableWindowList() { return gTableWindows; }

TTableWindow::TTableWindow(TImage* image)
{
    SetKind(kKind);
    SetupMenuCallBacks();
    fModel = new TImageTableModel(this);
    fView = new QTableView(this);
    fView->setModel(fModel);
    fView->horizontalHeader()->setMinimumSectionSize(1);
    fView->verticalHeader()->setMinimumSectionSize(1);
    fView->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    fView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    fView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setCentralWidget(fView);
    resize(560, 400);
    AssignWindowTag(image ? image->WindowTagStart() : -1);
    gTableWindows.append(this);
    SetImage(image);
}

TTableWindow::~TTableWindow()
{
    gTableWindows.removeAll(this);
    fModel->SetImage(nullptr);
}

void TTableWindow::HeldImageChanged()
{
    if (Image())
        SetTitle(Image()->GetName());
    fModel->SetImage(Image());
}

void TTableWindow::UpdateDisplay() { fModel->Refresh(); }
