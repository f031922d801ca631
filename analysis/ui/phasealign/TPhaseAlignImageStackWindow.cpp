#include "analysis/ui/phasealign/TPhaseAlignImageStackWindow.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analysis/gpa/SpotCenter.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/AnalysisWindowOpeners.h"
#include "imagewindow/ImageControlTarget.h"
#include "imagewindow/TImageWidget.h"
#include "stack/TImageStack.h"

// The spectrum view: a press with G1 or G2 marks a spot; the lattice points
// and the reflections found are drawn over the spectrum.
class TPhaseAlignSpectrumWidget : public TImageWidget {
public:
    explicit TPhaseAlignSpectrumWidget(TPhaseAlignImageStackWindow* window, QWidget* parent)
        : TImageWidget(parent), fWindow(window)
    {
        setObjectName(QStringLiteral("powerSpectrum"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const int tool = fWindow->CurrentTool();
        if (event->button() == Qt::LeftButton && (tool == 1 || tool == 2)) {
            QPoint pixel = event->position().toPoint();
            ScreenToImagePixel(pixel);
            fWindow->MarkSpot(tool, pixel);
            return;
        }
        TImageWidget::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        TImageWidget::paintEvent(event);
        TImage* spectrum = fWindow->Spectrum();
        if (!spectrum)
            return;
        QPainter painter(this);
        const double cx = spectrum->Width() / 2, cy = spectrum->Height() / 2;
        auto mark = [&](double x, double y, const QColor& colour, double r) {
            QPointF p(x, y);
            ImageToScreen(p);
            painter.setPen(colour);
            painter.drawEllipse(p, r, r);
        };
        const TPhaseAlignLattice& l = fWindow->Lattice();
        if (fWindow->HasLattice() && fWindow->ShowLattice()) {
            for (int k = -6; k <= 6; ++k)
                for (int h = -6; h <= 6; ++h) {
                    const double x = cx + h * l.ax + k * l.bx, y = cy + h * l.ay + k * l.by;
                    if (x >= 0 && y >= 0 && x < spectrum->Width() && y < spectrum->Height())
                        mark(x, y, (h == 1 && k == 0) ? Qt::red : (h == 0 && k == 1) ? Qt::blue : Qt::yellow, 4.0);
                }
        } else {
            if (l.ax != 0.0 || l.ay != 0.0)
                mark(cx + l.ax, cy + l.ay, Qt::red, 5.0);
            if (l.bx != 0.0 || l.by != 0.0)
                mark(cx + l.bx, cy + l.by, Qt::blue, 5.0);
        }
        if (fWindow->ShowPeaks())
            for (const TPhaseAlignReflection& r : fWindow->FoundPeaks())
                mark(cx + r.px, cy + r.py, Qt::green, 2.0);
    }

private:
    TPhaseAlignImageStackWindow* fWindow;
};

TPhaseAlignImageStackWindow::TPhaseAlignImageStackWindow(TImageStack& stack)
    : fSource(std::make_unique<TImageStack>(&stack, static_cast<const TIntBox*>(nullptr)))
{
    setObjectName(QStringLiteral("TPhaseAlignImageStackWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    fSource->SetName(stack.GetName());
    if (TImage* current = fSource->GetImage(std::max(0, stack.GetCurrentIndex()))) {
        fTransform = PhaseAlignTransform(*current);
        if (fTransform) {
            // The power spectrum in display order (zero frequency at the
            // centre), where the spots are marked; the mean would outshine
            // every reflection.
            const int w = fTransform->Width(), h = fTransform->Height();
            fSpectrum = std::make_unique<TImage>(w, h, kPixelFloat32);
            const float* t = fTransform->Data();
            float* d = fSpectrum->GetArray()->Data();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t i = 2 * (std::size_t((y + h / 2) % h) * w + std::size_t((x + w / 2) % w));
                    d[std::size_t(y) * w + x] = t[i] * t[i] + t[i + 1] * t[i + 1];
                }
            d[std::size_t(h / 2) * w + w / 2] = 0.0f;
            fSpectrum->SyncWithArray();
            fSpectrum->SetName(QStringLiteral("Power Spectrum"));
        }
    }

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* row = new QHBoxLayout(central);
    fView = new TPhaseAlignSpectrumWidget(this, central);
    fView->setMinimumSize(512, 512);
    fView->Switches().zoom = true;
    if (fSpectrum)
        fView->SetImage(fSpectrum.get(), false);
    row->addWidget(fView, 1);

    auto* side = new QVBoxLayout;
    row->addLayout(side);
    auto* latticeBox = new QGroupBox(tr("Set Reciprocal Lattice"), central);
    latticeBox->setObjectName(QStringLiteral("groupBox_2"));
    auto* grid = new QGridLayout(latticeBox);
    auto tool = [&](const char* name, const char* text, int r) {
        auto* b = new QToolButton(latticeBox);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        b->setCheckable(true);
        grid->addWidget(b, r, 0);
        return b;
    };
    fG1 = tool("g1Tool", "G1", 0);
    fG2 = tool("g2Tool", "G2", 1);
    grid->addWidget(new QLabel(tr("[1,0]  (a*)"), latticeBox), 0, 1);
    grid->addWidget(new QLabel(tr("[0,1]  (b*)"), latticeBox), 1, 1);
    fAStar = new QLabel(latticeBox);
    fAStar->setObjectName(QStringLiteral("aStar"));
    fBStar = new QLabel(latticeBox);
    fBStar->setObjectName(QStringLiteral("bStar"));
    fReal = new QLabel(latticeBox);
    fReal->setObjectName(QStringLiteral("realLattice"));
    grid->addWidget(fAStar, 2, 0, 1, 2);
    grid->addWidget(fBStar, 3, 0, 1, 2);
    grid->addWidget(fReal, 4, 0, 1, 2);
    fRefine = new QPushButton(tr("Refine Lattice"), latticeBox);
    fRefine->setObjectName(QStringLiteral("findLattice"));
    fDelete = new QPushButton(tr("Delete Lattice"), latticeBox);
    fDelete->setObjectName(QStringLiteral("deleteLattice"));
    fShowLattice = new QCheckBox(tr("Show Lattice"), latticeBox);
    fShowLattice->setObjectName(QStringLiteral("showLattice"));
    fShowLattice->setChecked(true);
    fShowPeaks = new QCheckBox(tr("Show Found Peaks"), latticeBox);
    fShowPeaks->setObjectName(QStringLiteral("showPeaks"));
    fShowPeaks->setChecked(true);
    grid->addWidget(fRefine, 5, 0, 1, 2);
    grid->addWidget(fDelete, 6, 0, 1, 2);
    grid->addWidget(fShowLattice, 7, 0, 1, 2);
    grid->addWidget(fShowPeaks, 8, 0, 1, 2);
    side->addWidget(latticeBox);

    auto* peaksBox = new QGroupBox(tr("Peaks to use"), central);
    peaksBox->setObjectName(QStringLiteral("groupBox"));
    auto* peaks = new QVBoxLayout(peaksBox);
    fUnit = new QRadioButton(tr("Use [1,0] , [0,1]"), peaksBox);
    fUnit->setObjectName(QStringLiteral("use_10_01"));
    fStrong = new QRadioButton(tr("Use Strongest Peaks"), peaksBox);
    fStrong->setObjectName(QStringLiteral("useStrongPeaks"));
    fAll = new QRadioButton(tr("Use All Peaks"), peaksBox);
    fAll->setObjectName(QStringLiteral("useAllPeaks"));
    for (QRadioButton* b : {fUnit, fStrong, fAll}) {
        peaks->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &TPhaseAlignImageStackWindow::setAlignmentType);
    }
    fUnit->setChecked(true);
    side->addWidget(peaksBox);
    fReportDetails = new QCheckBox(tr("Report Details"), central);
    fReportDetails->setObjectName(QStringLiteral("reportDetails"));
    side->addWidget(fReportDetails);
    fAlign = new QPushButton(tr("Align Stack"), central);
    fAlign->setObjectName(QStringLiteral("align"));
    side->addWidget(fAlign);
    side->addStretch(1);

    connect(fG1, &QToolButton::clicked, this, [this](bool on) { setCurrentTool(on ? 1 : 0); });
    connect(fG2, &QToolButton::clicked, this, [this](bool on) { setCurrentTool(on ? 2 : 0); });
    connect(fRefine, &QPushButton::clicked, this, &TPhaseAlignImageStackWindow::doRefineLattice);
    connect(fDelete, &QPushButton::clicked, this, &TPhaseAlignImageStackWindow::doDeleteLattice);
    connect(fAlign, &QPushButton::clicked, this, &TPhaseAlignImageStackWindow::doAlignImageStack);
    connect(fShowLattice, &QCheckBox::clicked, fView, qOverload<>(&QWidget::update));
    connect(fShowPeaks, &QCheckBox::clicked, fView, qOverload<>(&QWidget::update));
    UpdateLatticeLabels();

    if (fSpectrum)
        FollowImageInControlWindow(fSpectrum.get(), true);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Phase Align Processing Window - ") + stack.GetName());
    SetCurrentTool(0);
}

TPhaseAlignImageStackWindow::~TPhaseAlignImageStackWindow()
{
    if (fView)
        fView->SetImage(nullptr, false);
    if (fSpectrum)
        ForgetImageInControlWindow(fSpectrum.get());
    SetCurrentTool(0);
}

bool TPhaseAlignImageStackWindow::ShowPeaks() const { return fShowPeaks && fShowPeaks->isChecked(); }
bool TPhaseAlignImageStackWindow::ShowLattice() const { return fShowLattice && fShowLattice->isChecked(); }

void TPhaseAlignImageStackWindow::setCurrentTool(int tool)
{
    fTool = tool;
    fG1->setChecked(tool == 1);
    fG2->setChecked(tool == 2);
}

void TPhaseAlignImageStackWindow::MarkSpot(int tool, QPoint pixel)
{
    if (!fSpectrum || (tool != 1 && tool != 2) || pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= fSpectrum->Width()
        || pixel.y() >= fSpectrum->Height())
        return;
    FPoint centre{double(pixel.x()), double(pixel.y())};
    FindSpotCenter(*fSpectrum, centre, 3, 3);
    const double gx = centre.x - fSpectrum->Width() / 2, gy = centre.y - fSpectrum->Height() / 2;
    if (tool == 1)
        fLattice.ax = gx, fLattice.ay = gy, fHasA = true;
    else
        fLattice.bx = gx, fLattice.by = gy, fHasB = true;
    // A new spot undoes the refinement: Align waits for Refine Lattice.
    fRefined = false;
    fPeaks.clear();
    UpdateLatticeLabels();
    fView->update();
}

void TPhaseAlignImageStackWindow::doRefineLattice()
{
    if (!HasLattice() || !fTransform || !fSpectrum) {
        ShowAlert(QStringLiteral("Mark the spots of [1,0] with G1 and of [0,1] with G2 first"));
        return;
    }
    const TPhaseAlignLattice& l = fLattice;
    if (!(std::fabs(l.ax * l.by - l.ay * l.bx) > 1e-6 * std::hypot(l.ax, l.ay) * std::hypot(l.bx, l.by))) {
        ShowAlert(QStringLiteral("The spots of G1 and G2 lie on one line through the centre: mark two other spots"));
        return;
    }
    // Two passes: each fits a* and b* to the centres of the spots found at
    // the lattice points, in least squares over (h, k).
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<TPhaseAlignReflection> found = FindPhaseAlignReflections(*fTransform, fLattice);
        double shh = 0, shk = 0, skk = 0, shx = 0, skx = 0, shy = 0, sky = 0;
        int used = 0;
        for (const TPhaseAlignReflection& r : found) {
            FPoint c{fSpectrum->Width() / 2 + double(r.px), fSpectrum->Height() / 2 + double(r.py)};
            if (FindSpotCenter(*fSpectrum, c, 3, 3) == 0.0f)
                continue;
            const double x = c.x - fSpectrum->Width() / 2, y = c.y - fSpectrum->Height() / 2;
            shh += r.h * r.h, shk += r.h * r.k, skk += r.k * r.k;
            shx += r.h * x, skx += r.k * x, shy += r.h * y, sky += r.k * y;
            ++used;
        }
        const double d = shh * skk - shk * shk;
        if (used < 2 || std::fabs(d) < 1e-9)
            break;
        fLattice.ax = (skk * shx - shk * skx) / d, fLattice.bx = (shh * skx - shk * shx) / d;
        fLattice.ay = (skk * shy - shk * sky) / d, fLattice.by = (shh * sky - shk * shy) / d;
    }
    fPeaks = FindPhaseAlignReflections(*fTransform, fLattice);
    fRefined = true;
    fAlign->setEnabled(true);
    UpdateLatticeLabels();
    fView->update();
}

void TPhaseAlignImageStackWindow::doDeleteLattice()
{
    fLattice = {};
    fHasA = fHasB = fRefined = false;
    fPeaks.clear();
    UpdateLatticeLabels();
    fView->update();
}

void TPhaseAlignImageStackWindow::setAlignmentType()
{
    QObject* s = sender();
    if (s == fUnit)
        fType = TPhaseAlignType::UnitReflections;
    else if (s == fStrong)
        fType = TPhaseAlignType::StrongPeaks;
    else if (s == fAll)
        fType = TPhaseAlignType::AllPeaks;
}

void TPhaseAlignImageStackWindow::doAlignImageStack()
{
    if (!CanAlign())
        return;
    TPhaseAlignResult result;
    QString message;
    std::unique_ptr<TImageStack> aligned =
        AlignStackByPhases(*fSource, fLattice, fType, fReportDetails->isChecked(), &result, &message);
    AppendToLog(result.log);
    if (!aligned) {
        ShowAlert(message);
        return;
    }
    fPeaks = result.reflections;
    fView->update();
    // The stack belongs to its window from here on.
    aligned.release()->Display();
}

void TPhaseAlignImageStackWindow::UpdateLatticeLabels()
{
    const TPhaseAlignLattice& l = fLattice;
    fAStar->setText(fHasA ? QString::asprintf("a* = (%.2f, %.2f) 1 / Px", l.ax, l.ay) : tr("a* not set"));
    fBStar->setText(fHasB ? QString::asprintf("b* = (%.2f, %.2f) 1 / Px", l.bx, l.by) : tr("b* not set"));
    if (HasLattice() && fSpectrum) {
        // In cycles per pixel; the real cell's sides are |b*| / D and |a*| / D,
        // its angle 180 degrees less gamma*.
        const double w = fSpectrum->Width(), h = fSpectrum->Height();
        const double ax = l.ax / w, ay = l.ay / h, bx = l.bx / w, by = l.by / h;
        const double d = std::fabs(ax * by - ay * bx), la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        if (d > 1e-6 * la * lb) {
            const double gamma = std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) * 180.0 / M_PI;
            fReal->setText(QString::asprintf("a = %.2f Px, b = %.2f Px, %.1f Deg.", lb / d, la / d, 180.0 - gamma));
        } else {
            fReal->setText(tr("a* and b* are parallel"));
        }
    } else {
        fReal->clear();
    }
    fRefine->setEnabled(HasLattice());
    fDelete->setEnabled(fHasA || fHasB);
    fAlign->setEnabled(fRefined);
}

void TPhaseAlignImageStackWindow::changeEvent(QEvent* event)
{
    TWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && fSpectrum)
        FollowImageInControlWindow(fSpectrum.get(), false);
}

void InstallPhaseAlignStackWindow()
{
    SetPhaseAlignStackOpener([](TImageStack& stack) { (new TPhaseAlignImageStackWindow(stack))->show(); });
}
