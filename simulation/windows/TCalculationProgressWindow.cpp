/*
 * Shows how far a calculation has come and turns every wish to leave, by button, Escape or close
 * box, into one stopRequested signal. The window stays up until its owner calls Finish.
 */
#include "simulation/windows/TCalculationProgressWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TCalculationProgressWindow::TCalculationProgressWindow(const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCalculationProgressWindow"));
    setWindowTitle(title);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    fText = new QLabel(title, this);
    fBar = new QProgressBar(this);
    fBar->setRange(0, 100);
    fBar->setValue(0);
    fStop = new QPushButton(QStringLiteral("Stop"), this);
    fStop->setObjectName(QStringLiteral("stopButton"));
    layout->addWidget(fText);
    layout->addWidget(fBar);
    layout->addWidget(fStop);
    connect(fStop, &QPushButton::clicked, this, [this] {
        fStop->setEnabled(false);
        fText->setText(QStringLiteral("Stopping..."));
        emit stopRequested();
    });
    resize(320, 110);
}

void TCalculationProgressWindow::SetProgress(int done, int total)
{
    if (total <= 0)
        return;
    // Computed in double, so 100 * done cannot overflow an int; 3 of 8 gives 37.
    fBar->setValue(std::clamp(int(100.0 * done / total), 0, 100));
    // Once Stop was pressed, late progress must not overwrite "Stopping...".
    if (fStop->isEnabled())
        fText->setText(QStringLiteral("%1: %2 of %3").arg(windowTitle()).arg(done).arg(total));
}

int TCalculationProgressWindow::BarValue() const { return fBar->value(); }

void TCalculationProgressWindow::Finish()
{
    // Set first, so that any later reject closes directly.
    fFinished = true;
    QDialog::reject();
}

void TCalculationProgressWindow::reject()
{
    if (fFinished)
        QDialog::reject();
    else
        fStop->click();
}
