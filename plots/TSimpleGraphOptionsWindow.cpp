/*
 * Wraps one TGraphStyleBox, which receives the owner and the record, in a titled dialog; as a
 * child it is destroyed with the dialog.
 */
#include "plots/TSimpleGraphOptionsWindow.h"

#include "plots/TGraphStyleBox.h"

#include <QVBoxLayout>

TSimpleGraphOptionsWindow::TSimpleGraphOptionsWindow(TGraphWidget* owner, TPlotStyle* record, QWidget* parent)
    : QDialog(parent), fBox(new TGraphStyleBox(owner, record, this))
{
    setWindowTitle(QStringLiteral("Graph Options"));
    resize(219, 122);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fBox);
}
