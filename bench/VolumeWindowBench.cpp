// The volume display window turning a 256^3 volume at its highest detail:
// frames per second of the whole graph (volume texture, slices, axes) drawn
// into the window's size. It needs OpenGL, so it runs on an X display
// (QT_QPA_PLATFORM=xcb, e.g. Xvfb with Mesa's software renderer); on the
// offscreen platform it reports that it was skipped.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QWindow>
#include <Q3DCamera>
#include <Q3DScatter>
#include <Q3DScene>

#include <cmath>
#include <memory>

#include "BenchGui.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "view3d/TImage3DVolumeDisplay.h"
#include "view3d/TImage3DVolumeDisplayWindow.h"
#include "view3d/TSurfaceWindow.h"

namespace {

// Three Gaussian blobs of different widths in a 256^3 volume.
std::unique_ptr<TImage3D> VolumeWindowBenchBlobs(int n)
{
    auto v = std::make_unique<TImage3D>(n, n, n, TArray3D::kReal);
    const double blobs[3][4] = {{0.5, 0.5, 0.5, 0.12}, {0.25, 0.7, 0.4, 0.06}, {0.75, 0.3, 0.65, 0.08}};
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                double sum = 0;
                for (const auto& b : blobs) {
                    const double dx = x / double(n) - b[0], dy = y / double(n) - b[1], dz = z / double(n) - b[2];
                    sum += std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * b[3] * b[3]));
                }
                *v->GetData()->At(x, y, z) = float(sum);
            }
    v->SetName(QStringLiteral("blobs"));
    return v;
}

void BM_VolumeWindowFrameRate256(benchmark::State& state)
{
    EnsureGuiApplication();
    if (!CanShowSurfaceGraph()) {
        state.SkipWithError("no OpenGL on this platform: run with QT_QPA_PLATFORM=xcb on an X display");
        return;
    }
    const int n = int(state.range(0));
    const auto volume = VolumeWindowBenchBlobs(n);
    TImage3DVolumeDisplayWindow window(volume.get());
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!window.windowHandle() || !window.windowHandle()->isExposed() || !window.Graph() || !window.Renderer()) {
        state.SkipWithError("the volume window could not be shown");
        return;
    }
    // The finer levels are made by the renderer's timer; then the highest is shown.
    wait.restart();
    while (window.Renderer()->TimerActive() && wait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto* high = window.findChild<QAbstractButton*>(QStringLiteral("textureDetailHigh"));
    if (high && high->isEnabled())
        high->click();
    QCoreApplication::processEvents();
    Q3DScatter* graph = window.Graph();
    const QSize size = graph->size() * graph->devicePixelRatio();
    Q3DCamera* camera = graph->scene()->activeCamera();
    int frame = 0;
    for (auto _ : state) {
        camera->setXRotation(float(frame % 360));
        camera->setYRotation(float(20 + frame % 40));
        ++frame;
        const QImage picture = graph->renderToImage(0, size);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
    state.counters["level"] = window.Renderer()->CurrentLevel();
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    window.hide();
}
BENCHMARK(BM_VolumeWindowFrameRate256)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
