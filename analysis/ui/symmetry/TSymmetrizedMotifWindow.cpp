/*
 * Lays out the window for the 22 settings and takes over the finished results of a search, leaving
 * selection, clicks and image making to the base class. The constructor copies maps, residuals and
 * origins into the base vectors, builds and places the shared controls, and ends with
 * FinishConstruction, which draws from all of them. The two overrides add the residual to the
 * origin text and give the map one angle for all settings.
 */
#include "analysis/ui/symmetry/TSymmetrizedMotifWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "image/TArray.h"
#include "imagewindow/TImageWidget.h"

TSymmetrizedMotifWindow::TSymmetrizedMotifWindow(const TPlaneGroupAnalysisData& record,
                                                 const std::array<const TArray*, 22>& maps,
                                                 const std::array<float, 22>& residuals,
                                                 const std::array<QPoint, 22>& origins, float mean)
    : TMotifWindowBase(record, kNumbering22, mean)
{
    SetKind(kKind);
    for (int i = 0; i < kPlaneGroupCount; ++i) {
        // Maps are copied in full, so the caller may free its own afterwards. A null entry stays
        // null, and the base class then treats that setting as having no map.
        if (maps[std::size_t(i)])
            fMaps[std::size_t(i)] = std::make_unique<TArray>(*maps[std::size_t(i)]);
        fResiduals[std::size_t(i)] = residuals[std::size_t(i)];
        fOrigins[std::size_t(i)] = origins[std::size_t(i)];
    }
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    resize(747, 453 + (menuBar() ? menuBar()->sizeHint().height() : 0));
    BuildCommonControls(central);
    fGroupList->setGeometry(8, 33, 183, 393);
    fSymmetrizedView->setGeometry(208, 32, 256, 256);
    fResidualView->setGeometry(477, 33, 256, 256);
    fShowOutlineBox->setGeometry(207, 294, 160, 20);
    fClickDefinesOrigin->setGeometry(477, 294, 256, 20); // to the map's right edge: room for its text
    fOriginLabel->setGeometry(474, 319, 259, 16);
    fOriginLabel->setFont(QFont(QStringLiteral("Lucida Grande"), 8));
    fSetP1Origin->setGeometry(471, 340, 266, 32);
    // A point size of 0 keeps the label's default font.
    auto label = [central](const char* text, const char* name, QRect at, int points) {
        auto* l = new QLabel(QString::fromLatin1(text), central);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        if (points > 0) {
            QFont f = l->font();
            f.setPointSize(points);
            l->setFont(f);
        }
        return l;
    };
    label("Symmetry", "label", QRect(13, 15, 60, 16), 8);
    label("Phase Residual", "label_4", QRect(73, 15, 110, 16), 8);
    label("Symmetrized Image", "label_2", QRect(276, 11, 131, 16), 0);
    label("Residual Map", "label_3", QRect(553, 15, 92, 16), 0);
    auto* buttons = new QWidget(central);
    buttons->setObjectName(QStringLiteral("layoutWidget"));
    buttons->setGeometry(204, 382, 533, 53);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // Adding a button to this layout moves it from central to the row widget. Three minimum widths
    // of 160 take 480 of the 533 pixels, and the expanding spacers share what is left over.
    row->addWidget(fCreateImage);
    row->addSpacerItem(new QSpacerItem(18, 34, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(fExportUnitCell);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(fUseExperimentalImage);
    // FinishConstruction disables the box but leaves it checked, so clicks on the map work as soon
    // as a setting other than the first is chosen.
    fClickDefinesOrigin->setChecked(true);
    FinishConstruction();
    SetTitle(QStringLiteral("Symmetrized Motif Window"));
}

QString TSymmetrizedMotifWindow::OriginText(int x, int y, float residual) const
{
    return QString::asprintf("Sx=%d, Sy=%d : Phase Residual=%.3f", x, y, double(residual));
}

// The map's axes enclose the supplement of gammaStar whatever the setting: a gammaStar of 60 gives
// 120 degrees.
float TSymmetrizedMotifWindow::ResidualMapAngle(int) const { return 180.0f - Record().gammaStar; }
