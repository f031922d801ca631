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
    gTableWindows.append(this);
    SetImage(image);
}

TTableWindow::~TTableWindow()
{
    gTableWindows.removeAll(this);
    fModel->SetImage(nullptr);
    if (fImage) {
        TImage* image = fImage;
        fImage = nullptr;
        image->SetWindow(nullptr);
        delete image;
    }
}

void TTableWindow::SetImage(TImage* image)
{
    if (image != fImage) {
        TImage* old = fImage;
        fImage = image;
        fModel->SetImage(nullptr);
        if (old && old->GetWindow() == this) {
            old->SetWindow(nullptr);
            delete old;
        }
    }
    if (fImage && fImage->GetWindow() != this)
        fImage->SetWindow(this);
    SetTitle(fImage ? fImage->GetName() : QString());
    fModel->SetImage(fImage);
}

TImage* TTableWindow::ReleaseImage()
{
    TImage* image = fImage;
    fImage = nullptr;
    fModel->SetImage(nullptr);
    if (image && image->GetWindow() == this)
        image->SetWindow(nullptr);
    return image;
}

void TTableWindow::UpdateDisplay() { fModel->Refresh(); }
