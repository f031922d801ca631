#include "view3d/TSurfaceWindow.h"

#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "image/TImageColorTable.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QOpenGLContext>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>
#include <QtDataVisualization/QValue3DAxis>

bool CanShowSurfaceGraph()
{
    static const bool can = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext context;
        return context.create();
    }();
    return can;
}

TSurfaceWindow::TSurfaceWindow(TImage* image)
{
    SetKind(kKind);
    SetupMenuCallBacks();
    if (CanShowSurfaceGraph()) {
        fGraph = new Q3DSurface();
        fSeries = new QSurface3DSeries(new QSurfaceDataProxy());
        fSeries->setDrawMode(QSurface3DSeries::DrawSurface);
        fSeries->setFlatShadingEnabled(false);
        fGraph->addSeries(fSeries);
        fGraph->axisX()->setTitle(QStringLiteral("column"));
        fGraph->axisZ()->setTitle(QStringLiteral("row"));
        fGraph->axisY()->setTitle(QStringLiteral("intensity"));
        for (QValue3DAxis* axis : {fGraph->axisX(), fGraph->axisY(), fGraph->axisZ()})
            axis->setTitleVisible(true);
        setCentralWidget(QWidget::createWindowContainer(fGraph, this));
    } else {
        auto* label = new QLabel(QStringLiteral("The surface plot needs OpenGL."), this);
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
    }
    resize(640, 520);
    AssignWindowTag(image ? image->WindowTagStart() : -1);
    SetImage(image);
}

TSurfaceWindow::~TSurfaceWindow() = default;

void TSurfaceWindow::UpdateDisplay() { Rebuild(); }

void TSurfaceWindow::HeldImageChanged() { Rebuild(); }

void TSurfaceWindow::Rebuild()
{
    fData = Image() ? BuildSurfaceData(*Image()) : TSurfaceData{};
    SetTitle(Image() ? SurfaceTitle(*Image()) : QStringLiteral("Surface Plot of "));
    if (!fGraph || !fSeries)
        return;
    auto* rows = new QSurfaceDataArray;
    rows->reserve(fData.rows);
    for (int r = 0; r < fData.rows; ++r) {
        auto* row = new QSurfaceDataRow(fData.columns);
        for (int c = 0; c < fData.columns; ++c)
            (*row)[c].setPosition(QVector3D(float(c * fData.step), fData.At(c, r), float(r * fData.step)));
        rows->append(row);
    }
    fSeries->dataProxy()->resetArray(rows);
    QLinearGradient gradient(0.0, 0.0, 1.0, 0.0);
    for (const auto& [at, colour] : SurfaceColorStops(Image() ? Image()->GetColorTable() : nullptr))
        gradient.setColorAt(at, colour);
    fSeries->setBaseGradient(gradient);
    fSeries->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
    if (fData.maximum > fData.minimum)
        fGraph->axisY()->setRange(fData.minimum, fData.maximum);
}

