/*
 * Plots chi-square values as a run reports them and lets the user stop it. The run and the window
 * share the global gStopCalculation: the stop button sets it, and so does the destructor while
 * that button is still enabled. The button's enabled state therefore doubles as the mark of a run
 * still going.
 */
#include "reconstruction/ui/TRunningChiSquareWindow.h"

#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include "core/StopFlag.h"

TChiSquareGraphWidget::TChiSquareGraphWidget(QWidget* parent) : TGraphWidget(parent) {}

void TChiSquareGraphWidget::paintEvent(QPaintEvent* event)
{
    if (pointCount > 1) {
        TGraphWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    // An outline drawn with a one-pixel pen extends one pixel past its rectangle, hence the -1 on
    // the right and bottom.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The offset is an estimate from the text length, not a measured width: in a 380-pixel graph
    // the 12 letters of "Initializing" start at 190 - 24 - 60 = 106.
    if (!statusText.isEmpty())
        painter.drawText(width() / 2 - 2 * int(statusText.size()) - 60, height() / 2 + 10, statusText);
}

TRunningChiSquareWindow::TRunningChiSquareWindow(QWidget*)
{
    setObjectName(QStringLiteral("TRunningChiSquareWindow"));
    resize(400, 286);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    fGraph = new TChiSquareGraphWidget(central);
    fGraph->setObjectName(QStringLiteral("graphWidget"));
    fGraph->setGeometry(11, 7, 379, 216);
    fGraph->setFocusPolicy(Qt::StrongFocus);
    fGraph->Options().drawFrame = true;
    fGraph->SetZoomEnabled(true);
    fStop = new QPushButton(QStringLiteral("Stop Reconstruction"), central);
    fStop->setObjectName(QStringLiteral("stop"));
    fStop->setGeometry(224, 230, 169, 32);
    setCentralWidget(central);
    setWindowTitle(QStringLiteral("Reconstruction Progress WIndow"));
    ApplyLayout();
    SetTitle(QStringLiteral("Chi-Square vs Iteration"));
    SetupMenuCallBacks();
    connect(fStop, &QPushButton::clicked, this, &TRunningChiSquareWindow::stop);
}

TRunningChiSquareWindow::~TRunningChiSquareWindow()
{
    // A run whose window goes stops at its next check.
    if (fStop->isEnabled())
        gStopCalculation = true;
}

void TRunningChiSquareWindow::SetStatusText(const QString& text)
{
    fGraph->statusText = text;
    fGraph->update();
}

void TRunningChiSquareWindow::AddChiSquarePoint(int iteration, float chiSquare)
{
    fGraph->AddPoint(double(iteration), double(chiSquare));
    ++fGraph->pointCount;
    fGraph->update();
}

// Leaves fStopPressed alone, so a stopped run that then finishes still answers true to
// StopPressed().
void TRunningChiSquareWindow::SetFinished()
{
    fStop->setText(QStringLiteral("Finished"));
    fStop->setEnabled(false);
}

void TRunningChiSquareWindow::stop()
{
    gStopCalculation = true;
    fStopPressed = true;
    fStop->setText(QStringLiteral("Stopped"));
    fStop->setEnabled(false);
}

void TRunningChiSquareWindow::resizeEvent(QResizeEvent* event)
{
    TWindow::resizeEvent(event);
    ApplyLayout();
}

void TRunningChiSquareWindow::ApplyLayout()
{
    // The members start as null, so a resize arriving before the constructor has made both
    // children is ignored.
    if (!fGraph || !fStop || !centralWidget())
        return;
    // R's right and bottom are the last pixel column and row.
    const QRect r = centralWidget()->rect();
    fGraph->setGeometry(QRect(QPoint(10, 10), QPoint(r.right() - 10, r.bottom() - 70)));
    // With a bottom row of 285 the graph ends at 215 and the button starts at 223, 7 clear rows
    // below.
    fStop->setGeometry(r.right() - 10 - 169, r.bottom() - 30 - 32, 169, 32);
}
