/*
 * Builds the motif window and runs its plane-group test. CalculatePhaseResiduals searches each
 * group on a copy of the record, gathers the results in local arrays and moves them into the
 * window only when the whole run has finished. The list, BestPlaneGroup and DisplayHKs then work
 * from that stored state. Per-group arrays of the window are indexed by group number minus one.
 */
#include "analysis/ui/symmetry/TMotifWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "core/Alerts.h"
#include "core/ui/WidgetText.h"
#include "diffraction/ui/TCrystalDiffractionDataTable.h"
#include "image/TArray.h"
#include "imagewindow/TImageWidget.h"

TMotifWindow::TMotifWindow(const TPlaneGroupAnalysisData& record, float mean)
    : TMotifWindowBase(record, kNumbering17, mean)
{
    // The base's controls must exist before they are placed below, so BuildCommonControls comes
    // ahead of every setGeometry on them.
    SetKind(kKind);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    // The fixed positions below need 444 pixels of height, so the menu bar's height is added on
    // top: a bar of 22 gives 466.
    resize(747, 444 + (menuBar() ? menuBar()->sizeHint().height() : 0));
    BuildCommonControls(central);
    fGroupList->setGeometry(8, 29, 183, 372);
    fSymmetrizedView->setGeometry(208, 28, 256, 256);
    fResidualView->setGeometry(477, 29, 256, 256);
    fShowOutlineBox->setGeometry(207, 290, 160, 20);
    fClickDefinesOrigin->setGeometry(477, 290, 165, 20);
    // The origin read-out follows on the same row: a smaller font, not a cut text.
    ShrinkButtonTextToFit(fClickDefinesOrigin);
    fOriginLabel->setGeometry(642, 292, 91, 16);
    fOriginLabel->setFont(QFont(QStringLiteral("Lucida Grande"), 11));
    fSetP1Origin->setGeometry(471, 308, 266, 32);
    auto label = [central](const char* text, const char* name, QRect at) {
        auto* l = new QLabel(QString::fromLatin1(text), central);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        QFont f = l->font();
        f.setPointSize(8);
        l->setFont(f);
        return l;
    };
    label("Symmetrized Image", "label_2", QRect(276, 8, 131, 16));
    label("Residual Map", "label_3", QRect(553, 10, 92, 16));
    label("Symmetry", "label", QRect(13, 11, 70, 16));
    label("Phase Residual", "label_4", QRect(90, 11, 100, 16));
    fTest = new QPushButton(QStringLiteral("Test All Plane Groups"), central);
    fTest->setObjectName(QStringLiteral("testPlaneGroups"));
    fShowHKs = new QPushButton(QStringLiteral("Show H,Ks.."), central);
    fShowHKs->setObjectName(QStringLiteral("showHKs"));
    // Only these two button rows use layouts; the other controls sit at fixed positions. Adding
    // the rows to the column makes their buttons children of this widget, including those taken
    // over from the base.
    auto* rows = new QWidget(central);
    rows->setGeometry(196, 340, 541, 70);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    auto* first = new QHBoxLayout;
    first->addWidget(fTest);
    first->addWidget(fShowHKs);
    first->addWidget(fExportUnitCell);
    auto* second = new QHBoxLayout;
    second->addWidget(fCreateImage);
    second->addWidget(fUseExperimentalImage);
    column->addLayout(first);
    column->addLayout(second);
    for (QPushButton* b : {fTest, fShowHKs}) {
        QFont f = b->font();
        f.setPointSize(8);
        b->setFont(f);
    }
    connect(fTest, &QPushButton::released, this, &TMotifWindow::CalculatePhaseResiduals);
    connect(fShowHKs, &QPushButton::released, this, &TMotifWindow::DisplayHKs);
    fShowHKs->setEnabled(true);
    fClickDefinesOrigin->setChecked(false);
    FinishConstruction();
    fClickDefinesOrigin->setChecked(false);
}

void TMotifWindow::CalculatePhaseResiduals()
{
    if (!CanTestPlaneGroups())
        return;
    // Each group searched on a copy of the record; nothing is kept when stopped.
    const int count = kPlaneGroupCount17 - 1;
    // Slot i stands for group i + 2: with 17 groups there are 16 slots, from group 2 in slot 0 to
    // group 17 in slot 15. Group 1 is not searched.
    const std::size_t n = count;
    std::vector<std::unique_ptr<TArray>> maps(n);
    // -1 means no result, and the tests for a residual above -1 below rely on it.
    std::vector<float> residuals(n, -1.0f), amplitudes(n, -1.0f);
    std::vector<QPoint> origins(n);
    std::vector<char> flags(n, 0);
    const TPlaneGroupAnalysisData& record = Record();
    // The bar moves only for the groups the cell allows.
    const int advance =
        TPlaneGroupAnalysisData::PhaseResidualProgressStep(record.CountTestablePlaneGroups(kNumbering17));
    const bool done = RunBusy(QStringLiteral("Computing Phase Residuals for 17 plane groups"), count, 100, [&](int i) {
        const int g = i + 2;
        // A fresh copy for each group keeps one search from affecting the next, and leaves the
        // window's record untouched if the run is stopped.
        TPlaneGroupAnalysisData copy(record);
        std::int16_t x = 0, y = 0;
        float r[2];
        maps[std::size_t(i)] = copy.GetResiduals(g, r, &x, &y, kNumbering17);
        // The order matters: r[0] is the amplitude residual and r[1] the phase residual.
        amplitudes[std::size_t(i)] = r[0];
        residuals[std::size_t(i)] = r[1];
        origins[std::size_t(i)] = QPoint(x, y);
        flags[std::size_t(i)] = copy.settingFlags[std::size_t(g - 1)];
        return r[1] > -1.0f ? advance : 0;
    });
    if (!done)
        return;
    // Results move from slot i to index g - 1, so slot 0, group 2, lands at index 1. Groups
    // without a result overwrite older values with -1 too, but are not logged.
    for (int i = 0; i < count; ++i) {
        const int g = i + 2;
        fMaps[std::size_t(g - 1)] = std::move(maps[std::size_t(i)]);
        fResiduals[std::size_t(g - 1)] = residuals[std::size_t(i)];
        fAmplitudes[std::size_t(g - 1)] = amplitudes[std::size_t(i)];
        fOrigins[std::size_t(g - 1)] = origins[std::size_t(i)];
        // The flag found on the copy goes back into the window's record, so that later copies,
        // such as the one in DisplayHKs, carry the same setting.
        fRecord->settingFlags[std::size_t(g - 1)] = flags[std::size_t(i)];
        if (residuals[std::size_t(i)] > -1.0f)
            AppendToLog(QString::asprintf("%s : min phase residual = %.2f at (%d,%d)\n", PlaneGroupShortNames[g - 1],
                                          double(residuals[std::size_t(i)]), origins[std::size_t(i)].x(),
                                          origins[std::size_t(i)].y()));
    }
    RefreshPlaneGroupList();
    fTested = true;
    // Group 1 was not searched, so its entry would otherwise stay at -1, which reads as not
    // tested. Zero makes it count as a perfect amplitude fit.
    fAmplitudes[0] = 0.0f;
}

int TMotifWindow::BestPlaneGroup() const
{
    // The flag stays set once a run has finished, so after a later run is stopped the answer still
    // comes from the last complete one.
    return fTested ? MostSymmetricFittingGroup(fResiduals.data(), fAmplitudes.data(), kNumbering17) : 0;
}

void TMotifWindow::DisplayHKs()
{
    if (IsBusy())
        return;
    // The coefficients are computed on a copy, so that listing them does not alter the record that
    // the tests start from.
    TPlaneGroupAnalysisData copy(Record());
    const QPoint o = Origin(SelectedGroup());
    // A failure here ends quietly without a table; only a failure to show the table raises an
    // alert.
    if (!copy.GetSymmetrizedCoefficients(SelectedGroup(), o.x(), o.y(), kNumbering17))
        return;
    QString error;
    const QString title = QStringLiteral("Image Fourier components [") + GroupName(SelectedGroup()) + QStringLiteral("]");
    if (!ShowCrystalDiffractionData(title, *copy.table, copy.aStar, copy.bStar, copy.gammaStar, SelectedGroup(), error))
        ShowAlert(error);
}
