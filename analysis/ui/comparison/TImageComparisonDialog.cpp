/*
 * Lays out the dialog for the experimental and standard-deviation images, fills it from
 * ExperimentalImages and ComparisonSettings, and adds a resolution limit to the choices of the
 * base class. The constructor copies both images and hands the copies to the views, which report
 * selection changes to the dialog as listeners and call it directly after mouse actions. On OK,
 * accept checks the limit, stores it and passes on to the base class for the rest.
 */
#include "analysis/ui/comparison/TImageComparisonDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "analysis/ui/FormPlacement.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "image/TImage.h"

// The base class finishes the release first, since it may still need the tool in use. The current
// tool belongs to the application and can change outside the dialog; when it is the pointer (0),
// this brings the dialog's button and own tool number into line.
void TImageCompareWidget::mouseReleaseEvent(QMouseEvent* event)
{
    TImageWidget::mouseReleaseEvent(event);
    if (fDialog && GetCurrentTool() == 0)
        fDialog->selectPointerTool();
}

void TImageCompareWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Tool 1 is the application's zoom tool. A handled double click is not passed to the base
    // class; with another tool, or the mouse switch off, the base class gets it.
    if (Switches().mouse && GetCurrentTool() == 1) {
        ResetView();
        if (fDialog)
            fDialog->selectPointerTool();
        update();
        return;
    }
    TImageWidget::mouseDoubleClickEvent(event);
}

TImageComparisonDialog::TImageComparisonDialog(QWidget* parent) : TComparisonDialogBase(parent)
{
    setObjectName(QStringLiteral("TImageComparisonDialog"));
    setWindowTitle(QStringLiteral("Image Comparison Dialog"));
    setFixedSize(620, 519);
    auto* box = PlaceOnForm(this, new QGroupBox(QStringLiteral("Experimental Image / Standard Deviation")), "groupBox",
                            QRect(10, 5, 600, 250));
    PlaceOnForm(box, new QLabel(QStringLiteral("Name:")), "label", QRect(12, 22, 40, 20));
    auto* name = PlaceOnForm(box, new QLabel(QStringLiteral("None Loaded")), "imageName", QRect(55, 22, 300, 20));
    PlaceOnForm(box, new QLabel(QStringLiteral("Width:")), "label_3", QRect(370, 22, 45, 20));
    auto* width = PlaceOnForm(box, new QLabel(QStringLiteral("0")), "imageWidth", QRect(415, 22, 60, 20));
    PlaceOnForm(box, new QLabel(QStringLiteral("Height:")), "label_4", QRect(480, 22, 50, 20));
    auto* height = PlaceOnForm(box, new QLabel(QStringLiteral("0")), "imageHeight", QRect(530, 22, 60, 20));
    auto* first = PlaceOnForm(box, new TImageCompareWidget, "experimentalImage", QRect(50, 50, 176, 176));
    auto* second = PlaceOnForm(box, new TImageCompareWidget, "standardDeviation", QRect(236, 50, 176, 176));
    fFirstView = first;
    fSecondView = second;
    BuildToolButtons(box, 12, 50);
    BuildRegionGroup(box, QRect(425, 50, 165, 76));
    auto* reset =
        PlaceOnForm(box, new QPushButton(QStringLiteral("Reset View")), "resetView", QRect(440, 196, 130, 28));
    connect(reset, &QPushButton::clicked, this, &TComparisonDialogBase::resetImageViews);
    BuildMethodGroup(this, QRect(10, 262, 600, 208));
    auto* limit = PlaceOnForm(this, new QCheckBox(QStringLiteral("Limit Resolution of Image [Å]")), "limitResolution",
                              QRect(12, 482, 220, 24));
    auto* resolution =
        PlaceOnForm(this, new QLineEdit(QStringLiteral("1.0")), "resolutionLimit", QRect(236, 482, 60, 24));
    // These two controls belong to this class, so they are filled here; ShowSettings covers only
    // those of the base class.
    const TComparisonSettings& s = ComparisonSettings();
    limit->setChecked(s.limitResolution);
    resolution->setText(QString::number(s.resolutionLimit, 'g', 6));
    fLimit = limit;
    fResolution = resolution;
    auto* buttons = PlaceOnForm(this, new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                                "buttonBox", QRect(430, 480, 180, 30));
    connect(buttons, &QDialogButtonBox::accepted, this, &TImageComparisonDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (TImageCompareWidget* v : {first, second}) {
        v->AddListener(this);
        v->SetDialog(this);
    }
    // Without an experimental image the labels keep "None Loaded" and 0, and FirstImage returns
    // null, which the base class takes as nothing to mirror into.
    if (const TImage* experimental = ExperimentalImages().Experimental()) {
        name->setText(experimental->GetName());
        width->setText(QString::number(experimental->Width()));
        height->setText(QString::number(experimental->Height()));
        fExperimental = new TImage(*experimental);
        fExperimental->SetName(experimental->GetName());
        first->SetImage(fExperimental, true);
        StoreExperimentalStatistics(*fExperimental);
    }
    if (const TImage* sigma = ExperimentalImages().Sigma()) {
        fSigma = new TImage(*sigma);
        second->SetImage(fSigma, true);
    }
    // Needs the region and method groups built above, whose buttons it sets. The pointer tool
    // chosen next becomes the application's current tool as well, so opening the dialog replaces
    // the tool in use.
    ShowSettings();
    selectPointerTool();
}

void TImageComparisonDialog::accept()
{
    // toFloat gives 0 for empty or unreadable text, so such input fails the test for a positive
    // number; writing it as !(resolution > 0) refuses NaN too. The return comes before any setting
    // is written.
    const float resolution = fResolution->text().trimmed().toFloat();
    if (fLimit->isChecked() && !(resolution > 0.0f)) {
        ShowAlert("Improper Value for Limit Resolution of Image");
        return;
    }
    TComparisonSettings& s = ComparisonSettings();
    s.limitResolution = fLimit->isChecked();
    // A usable number is remembered even with the limit switched off: "2.5" unticked stores 2.5
    // with limitResolution false, while "abc" unticked leaves the old value.
    if (resolution > 0.0f)
        s.resolutionLimit = resolution;
    TComparisonDialogBase::accept();
}

// The views are child widgets, deleted by the QWidget destructor, which runs after the TListener
// part of this object is gone. Listening has to end here, while that part still exists.
TImageComparisonDialog::~TImageComparisonDialog()
{
    // The views own the copies and go with the dialog's children.
    StopListening();
}
