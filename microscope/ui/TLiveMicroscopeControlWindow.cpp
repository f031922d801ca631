#include "microscope/ui/TLiveMicroscopeControlWindow.h"

#include "microscope/LiveControlModel.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/PlotFrame.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

// The square of the live transfer function and its profile.
class TLiveCTFSurface : public QWidget {
public:
    explicit TLiveCTFSurface(const TLiveCTF& ctf, QWidget* parent) : QWidget(parent), fCTF(ctf)
    {
        setObjectName(QStringLiteral("liveCTF"));
        setFixedSize(2 * TLiveCTF::kSize + 30, 2 * TLiveCTF::kSize + 90);
    }
    bool shown = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (!shown)
            return;
        const auto& square = fCTF.SquareMap();
        const int n = TLiveCTF::kSize;
        QImage picture(n, n, QImage::Format_Grayscale8);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                picture.scanLine(r)[c] =
                    uchar(std::clamp(int(square[size_t(r) * n + size_t(c)] * 255.0f + 0.5f), 0, 255));
        p.drawImage(QRect(15, 5, 2 * n, 2 * n), picture);
        const TScopePlot f =
            TScopePlot::Inside(QRectF(15, 2 * n + 10, 2 * n, 70), 0, 0, 1, 1, 0, TLiveCTF::kGMax, -1, 1);
        p.drawRect(f.frame);
        p.drawLine(f.ToPixel(0, 0), f.ToPixel(TLiveCTF::kGMax, 0));
        const auto& axis = fCTF.ProfileAxis();
        const auto& profile = fCTF.Profile();
        f.DrawCurve(p, axis.data(), profile.data(), int(std::min(axis.size(), profile.size())),
                    QColor::fromRgbF(0, 0, 0.5f), true, false);
    }

private:
    const TLiveCTF& fCTF;
};

namespace live_window {

TLiveMicroscopeControlWindow* gCurrent = nullptr;

struct TRow {
    const char* name;
    const char* label;
    double lo, hi, step;
    int decimals;
};
const TRow kRows[8] = {
    {"focus", "Defocus [\u00c5]", -20000, 20000, 10, 1},
    {"cs", "Cs [mm]", -10, 10, 0.01, 3},
    {"cs5", "Cs5 [mm]", -1000, 1000, 0.1, 2},
    {"divergence", "Div [mrad]", 0, 10, 0.01, 3},
    {"delta", "Del [\u00c5]", 0, 1000, 1, 1},
    {"twoFold", "Two fold [\u00c5]", -10000, 10000, 1, 1},
    {"twoFoldAngle", "Two fold angle [\u00b0]", -360, 360, 1, 1},
    {"phaseShift", "Phase shift [\u03c0]", -2, 2, 0.05, 2},
};

double Get(const TMicroscope& m, int i)
{
    switch (i) {
    case 0: return m.focus;
    case 1: return m.cs3 * 1e-7;
    case 2: return m.cs5 * 1e-7;
    case 3: return m.divergence * 1000.0;
    case 4: return m.focusSpread;
    case 5: return m.astigmatism2FoldMagnitude;
    case 6: return m.astigmatism2FoldAngle;
    default: return m.phaseShift;
    }
}

void Set(TMicroscope& m, int i, double v)
{
    switch (i) {
    case 0: m.focus = float(v); break;
    case 1: m.cs3 = float(v * 1e7); break;
    case 2: m.cs5 = float(v * 1e7); break;
    case 3: m.divergence = float(v * 0.001); break;
    case 4: m.focusSpread = float(v); break;
    case 5: m.astigmatism2FoldMagnitude = float(v); break;
    case 6: m.astigmatism2FoldAngle = float(v); break;
    default: ApplyPhaseShiftChange(m, float(v)); break;
    }
}

} // namespace live_window

namespace lw = live_window;

TLiveMicroscopeControlWindow* TLiveMicroscopeControlWindow::Current() { return lw::gCurrent; }

TLiveMicroscopeControlWindow::TLiveMicroscopeControlWindow()
{
    SetKind(kKind);
    lw::gCurrent = this;
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    auto* lens = new QGroupBox(QStringLiteral("Objective Lens"), central);
    auto* g = new QGridLayout(lens);
    for (int i = 0; i < 8; ++i) {
        const lw::TRow& r = lw::kRows[i];
        g->addWidget(new QLabel(QString::fromUtf8(r.label), lens), i, 0);
        auto* s = new QDoubleSpinBox(lens);
        s->setObjectName(QLatin1String(r.name));
        s->setRange(r.lo, r.hi);
        s->setDecimals(r.decimals);
        s->setSingleStep(r.step);
        s->setEnabled(false);
        g->addWidget(s, i, 1);
        fSpin[size_t(i)] = s;
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, i](double v) { ValueChanged(i, v); });
    }
    fStatus = new QLabel(QStringLiteral("No image is bound."), lens);
    fStatus->setObjectName(QStringLiteral("status"));
    fStatus->setWordWrap(true);
    g->addWidget(fStatus, 8, 0, 1, 2);
    g->setRowStretch(9, 1);
    layout->addWidget(lens);
    fSurface = new TLiveCTFSurface(fCTF, central);
    layout->addWidget(fSurface);
    setCentralWidget(central);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Live Microscope Control"));
}

TLiveMicroscopeControlWindow::~TLiveMicroscopeControlWindow()
{
    if (lw::gCurrent == this)
        lw::gCurrent = nullptr;
}

QString TLiveMicroscopeControlWindow::Status() const { return fStatus->text(); }

void TLiveMicroscopeControlWindow::SetImage(const TLiveBinding& binding)
{
    fBinding = binding;
    TMicroscope* m = fBinding.microscope;
    const TLiveMode mode = LiveModeForImage(m != nullptr, binding.infoKind, binding.layeredSimulation);
    if (m) {
        SynchronisePhaseShift(*m);
        if (!(m->wavelength > 0))
            m->UpdateWavelength();
        fCTF.SetWavelength(m->wavelength);
    }
    for (int i = 0; i < 8; ++i) {
        // Shown without writing back: the boxes' decimals never round the microscope.
        const bool blocked = fSpin[size_t(i)]->blockSignals(true);
        if (m)
            fSpin[size_t(i)]->setValue(lw::Get(*m, i));
        fSpin[size_t(i)]->setEnabled(m && mode.lensEnabled);
        fSpin[size_t(i)]->blockSignals(blocked);
    }
    fStatus->setText(m ? QString() : QStringLiteral("No image is bound."));
    Recompute();
}

void TLiveMicroscopeControlWindow::ImageDeleted(const TMicroscope* microscope)
{
    if (!microscope || microscope != fBinding.microscope)
        return;
    SetImage(TLiveBinding());
}

void TLiveMicroscopeControlWindow::ValueChanged(int index, double value)
{
    if (!fBinding.microscope)
        return;
    lw::Set(*fBinding.microscope, index, value);
    if (fBinding.recompute) {
        QString error;
        if (!fBinding.recompute(*fBinding.microscope, error))
            fStatus->setText(error);
        else
            fStatus->clear();
    }
    Recompute();
}

void TLiveMicroscopeControlWindow::Recompute()
{
    QString error;
    fSurface->shown = fBinding.microscope && fCTF.Compute(*fBinding.microscope, error);
    if (fBinding.microscope && !error.isEmpty())
        fStatus->setText(error);
    fSurface->update();
}
