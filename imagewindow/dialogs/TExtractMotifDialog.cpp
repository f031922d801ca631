/*
 * Lays out the motif dialog at fixed positions and turns its state into the caller's record. The
 * constructor creates the widgets, lets PresetMotifRecord prepare the record, fills the widgets
 * from it and connects the slots last. While the dialog is open, the slots keep the two mode
 * groups in step and write the template size and the override flag straight into the record.
 * accept() checks the sizes and the lattice before it stores the other choices. Both combo boxes
 * follow the order of the record's windowList, so a combo index is also a list index.
 */
#include "imagewindow/dialogs/TExtractMotifDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <algorithm>
#include <cmath>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TImage.h"
#include "imagewindow/ExtractMotifRecord.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "peaks/TLattice.h"

namespace extract_motif_dialog {

// Returns the pointer with its own type, so a widget can be created, named, placed and assigned in
// one expression. The coordinates are relative to the widget's parent, here the dialog or a group
// box.
template <class W>
W* Place(W* widget, const char* name, int x, int y, int w, int h)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The parent may be null: fields meant for a FieldRow are created without one and get their owner
// when the row takes them in.
QLineEdit* Field(QWidget* parent, const char* name, int value)
{
    auto* e = new QLineEdit(QString::number(value), parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// A row of labelled fields inside a layout widget at the given place.
QWidget* FieldRow(QWidget* parent, const char* name, QRect geometry, std::initializer_list<QWidget*> items)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QLatin1String(name));
    holder->setGeometry(geometry);
    auto* row = new QHBoxLayout(holder);
    // The style's default margins would take space from the holder's rectangle, which is only 21
    // to 26 pixels high in this dialog.
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : items) {
        // A null item stands for a gap of 20 pixels, used between the first and second value of a
        // row. A widget is moved into the holder, which then owns it.
        if (w) {
            w->setParent(holder);
            row->addWidget(w);
        } else {
            row->addSpacing(20);
        }
    }
    return holder;
}

QLabel* Label(const char* name, const char* text)
{
    auto* l = new QLabel(QString::fromLatin1(text));
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace extract_motif_dialog

// The record must not be null and must outlive the dialog. It is already changed during
// construction, by PresetMotifRecord and by the fallback to mode 0 when there is no lattice.
TExtractMotifDialog::TExtractMotifDialog(TExtractMotifRecord* record, TImageWindow* parent)
    : QDialog(parent), fRecord(record)
{
    using namespace extract_motif_dialog;
    setObjectName(QStringLiteral("TExtractMotifDialog"));
    setWindowTitle(QStringLiteral("Average Lattice Motif"));
    setFixedSize(607, 533);
    // Both font copies are taken before setFont(small), because font() returns the 8 point font
    // after that call.
    QFont plain = font();
    // Marked as set, so the group boxes keep it instead of inheriting 8 points.
    plain.setPointSizeF(plain.pointSizeF());
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Place(new QLabel(QStringLiteral("Image to use for extracting the motif (Pay Attention):"), this), "label", 15, 16,
          304, 16);
    fMotifImage = Place(new QComboBox(this), "motifImage", 332, 12, 263, 26);
    auto* peaksBox = Place(new QGroupBox(QStringLiteral("Peaks to use"), this), "groupBox_6", 16, 36, 580, 54);
    fUseAllPeaks = Place(new QRadioButton(QStringLiteral("Use all peaks in the image"), peaksBox), "useAllPeaks", 22,
                         24, 179, 20);
    fUseLatticePeaks = Place(new QRadioButton(QStringLiteral("Use only peaks at Lattice Points"), peaksBox),
                             "useLatticePeaks", 237, 25, 272, 20);
    // The two modes exclude each other across the dialog, not inside a box.
    fAverageTemplate = Place(
        new QRadioButton(QStringLiteral("Average Motifs Based On Template Dimensions and Current Peak Positions"), this),
        "averageTemplate", 14, 96, 466, 20);
    fTemplateGroup = Place(new QGroupBox(this), "averageTemplateGroup", 17, 120, 578, 164);
    Place(new QLabel(QStringLiteral("Choose Template:"), fTemplateGroup), "label_2", 182, 17, 114, 16);
    fTemplateImage = Place(new QComboBox(fTemplateGroup), "templateImage", 304, 12, 262, 26);
    auto* templateOptions =
        Place(new QGroupBox(QStringLiteral("Options"), fTemplateGroup), "templateImageoptionsGroup", 20, 32, 545, 116);
    fSigmaTemplate = Place(new QCheckBox(QStringLiteral("Calculate Standard Deviation of Template"), templateOptions),
                           "calculateSigmaTemplate", 16, 24, 271, 20);
    fOverride = Place(new QGroupBox(QStringLiteral("Manually over-ride one or both template dimensions"),
                                    templateOptions),
                      "overrideTemplateDimensions", 13, 43, 487, 63);
    fOverride->setCheckable(true);
    fOverride->setChecked(false);
    // Starting text only: the template sizes are written again below, once PresetMotifRecord has
    // run.
    fWidthTemplate = Field(nullptr, "widthTemplate", fRecord->templateWidth);
    fHeightTemplate = Field(nullptr, "heightTemplate", fRecord->templateHeight);
    FieldRow(fOverride, "layoutWidget", QRect(123, 28, 348, 26),
             {Label("label_3", "Width:"), fWidthTemplate, Label("label_6", "Pixels"), nullptr,
              Label("label_4", "Height:"), fHeightTemplate, Label("label_5", "Pixels")});

    fAverageUnitCells = Place(
        new QRadioButton(QStringLiteral("Average unit cells based upon current lattice dimensions and peak positions"),
                         this),
        "averageUnitCells", 14, 291, 480, 20);
    fMotifGroup = Place(new QGroupBox(this), "averageMotifGroup", 15, 318, 581, 165);
    // Placeholder text, replaced below by the lengths of the lattice vectors when the record has a
    // lattice.
    fLatticeA = Label("latticeA", "20..00");
    fLatticeB = Label("latticeB", "20..00");
    FieldRow(fMotifGroup, "layoutWidget2", QRect(21, 12, 315, 21),
             {Label("label_7", "Lattice parameters"), Label("label_8", "a:"), fLatticeA, nullptr, Label("label_9", "b:"),
              fLatticeB});
    auto* cellOptions = Place(new QGroupBox(QStringLiteral("Options"), fMotifGroup), "groupBox_5", 16, 36, 541, 113);
    fSigmaMotif = Place(new QCheckBox(QStringLiteral("Calculate Standard Deviation of Unit Cell"), cellOptions),
                        "calculateSigmaMotif", 15, 26, 271, 20);
    Place(new QLabel(QStringLiteral("Rectangular Image"), cellOptions), "label_16", 354, 36, 84, 21);
    // This button and the next share cellOptions as parent, so they exclude each other without
    // affecting the peak choice or the mode buttons, which have other parents.
    fResample = Place(new QRadioButton(QStringLiteral("Resample Unit Cell onto Lattice Axes"), cellOptions),
                      "resampleMotif", 15, 52, 204, 20);
    fCreateImage = Place(new QRadioButton(QStringLiteral("Create New Image ( Cells to Display )"), cellOptions),
                         "createNewImage", 294, 52, 243, 20);
    fWidthMotif = Field(nullptr, "widthMotif", fRecord->resampledWidth);
    fHeightMotif = Field(nullptr, "heightMotif", fRecord->resampledHeight);
    FieldRow(cellOptions, "layoutWidget1", QRect(18, 77, 253, 26),
             {Label("label_12", "Width:"), fWidthMotif, nullptr, Label("label_14", "Height:"), fHeightMotif});
    fCellsX = Field(nullptr, "widthImage", 10);
    fCellsY = Field(nullptr, "heightImage", 10);
    FieldRow(cellOptions, "layoutWidget_2", QRect(298, 78, 207, 26),
             {Label("label_13", "NX:"), fCellsX, nullptr, Label("label_15", "NY:"), fCellsY});
    fComplex = Place(new QCheckBox(QStringLiteral("Extract Complex Data"), this), "complex", 16, 490, 228, 20);
    auto* buttons = Place(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox",
                          410, 492, 191, 32);
    connect(buttons, &QDialogButtonBox::accepted, this, &TExtractMotifDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The group boxes' titles keep the default font; what they hold stays at
    // 8 points like the rest of the dialog.
    const std::initializer_list<QGroupBox*> plainBoxes = {peaksBox, fTemplateGroup, templateOptions, fMotifGroup,
                                                          cellOptions};
    for (QGroupBox* g : plainBoxes) {
        // Setting a box's font also passes it on to children without a font of their own, so the
        // direct children are set back to 8 points right after. Boxes that are in the list
        // themselves are skipped, or the small font could overwrite the plain one they were given.
        // Widgets deeper down, such as the labels in a FieldRow, inherit from their holder.
        g->setFont(plain);
        for (QWidget* w : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (std::find(plainBoxes.begin(), plainBoxes.end(), w) == plainBoxes.end())
                w->setFont(small);
    }

    // The offered windows and the choices the record presets.
    PresetMotifRecord(*fRecord, parent);
    // A templateIndex of -1 means none found yet, so the first window whose image name contains
    // "template" wins; case is ignored, and "My Template 2" matches. dataIndex stays 0 if the
    // parent window is not in the list.
    int templateIndex = -1, dataIndex = 0;
    for (int i = 0; i < fRecord->windowList.count; ++i) {
        TImageWindow* w = WindowAt(i);
        fMotifImage->addItem(w->windowTitle());
        fTemplateImage->addItem(w->windowTitle());
        if (templateIndex < 0 && w->Image()->GetName().contains(QStringLiteral("template"), Qt::CaseInsensitive))
            templateIndex = i;
        if (w == parent) {
            dataIndex = i;
            // Without a selection the window itself cannot give a template.
            if (!parent->CurrentSelection())
                if (auto* model = qobject_cast<QStandardItemModel*>(fTemplateImage->model()))
                    model->item(i)->setEnabled(false);
        }
    }
    // Both indexes are set before the combo signals are connected, so selectTemplateImage() does
    // not run here and the preset template size stays in the record.
    if (templateIndex >= 0)
        fTemplateImage->setCurrentIndex(templateIndex);
    fMotifImage->setCurrentIndex(dataIndex);
    // The rule of selectDataImage(), applied directly because that slot is not connected yet:
    // complex extraction is offered, and checked at first, only for a complex data image.
    const TImageWindow* data = WindowAt(dataIndex);
    const bool complexData = data && data->Image() && data->Image()->IsComplex();
    fComplex->setChecked(complexData);
    fComplex->setEnabled(complexData);
    fWidthTemplate->setText(QString::number(fRecord->templateWidth));
    fHeightTemplate->setText(QString::number(fRecord->templateHeight));
    fSigmaMotif->setChecked(fRecord->cellSigma);
    fSigmaTemplate->setChecked(fRecord->templateSigma);
    fResample->setChecked(fRecord->resample);
    fCreateImage->setChecked(!fRecord->resample);
    fUseLatticePeaks->setChecked(fRecord->latticePeaksOnly);
    fUseAllPeaks->setChecked(!fRecord->latticePeaksOnly);
    // A null pointer or an object of another type gives null here. Averaging cells and picking
    // lattice peaks both need the vectors, so without them the mode falls back to 0 and both
    // buttons are disabled.
    auto* lattice = dynamic_cast<TLattice*>(fRecord->lattice);
    if (!lattice) {
        fRecord->mode = 0;
        fAverageUnitCells->setEnabled(false);
        fUseLatticePeaks->setEnabled(false);
    }
    fAverageTemplate->setChecked(fRecord->mode == 0);
    fAverageUnitCells->setChecked(fRecord->mode == 1);
    fTemplateGroup->setEnabled(fRecord->mode == 0);
    fMotifGroup->setEnabled(fRecord->mode == 1);
    fCellsX->setText(QString::number(fRecord->cellsAcross));
    fCellsY->setText(QString::number(fRecord->cellsDown));
    if (lattice) {
        // The cell sides are the lengths of the vectors: u = (12, 16) gives a = 20, shown as 20.00
        // and offered as a resampled width of 20. b does the same for the height. The rounded
        // sizes are only text in the fields until accept() stores them.
        const double a = std::hypot(lattice->u.x, lattice->u.y), b = std::hypot(lattice->v.x, lattice->v.y);
        fWidthMotif->setText(QString::number(RoundToInt(a)));
        fHeightMotif->setText(QString::number(RoundToInt(b)));
        fLatticeA->setText(QString::asprintf("%.2f", a));
        fLatticeB->setText(QString::asprintf("%.2f", b));
    }

    // clicked is sent for user actions and not for setChecked(), so the two mode slots can set
    // each other's button without calling one another. currentIndexChanged is also sent for
    // changes made in code, which is why these connections follow the presets.
    connect(fAverageTemplate, &QRadioButton::clicked, this, &TExtractMotifDialog::clickAverageTemplate);
    connect(fAverageUnitCells, &QRadioButton::clicked, this, &TExtractMotifDialog::clickAverageUnitCell);
    connect(fOverride, &QGroupBox::clicked, this, &TExtractMotifDialog::clickOverrideTemplateDimensions);
    connect(fMotifImage, &QComboBox::currentIndexChanged, this, &TExtractMotifDialog::selectDataImage);
    connect(fTemplateImage, &QComboBox::currentIndexChanged, this, &TExtractMotifDialog::selectTemplateImage);
}

TImageWindow* TExtractMotifDialog::WindowAt(int index) const
{
    // A combo box without a selection reports -1, which becomes null here just like an index past
    // the end, so callers have to test the result.
    return index >= 0 && index < fRecord->windowList.count ? fRecord->windowList.GetAs<TImageWindow>(index) : nullptr;
}

// Updates the record and both fields together, replacing a size typed by hand. A null window or
// one without an image changes nothing.
void TExtractMotifDialog::TakeTemplateSizeFrom(TImageWindow* window)
{
    if (!window || !window->Image())
        return;
    // Drops the fraction and limits the result to what an int16 can hold: 64.9 gives 64, -3 gives
    // 0 and 40000 gives 32767. Converting an out-of-range double directly would be undefined.
    auto size = [](double extent) { return std::int16_t(std::clamp(std::trunc(extent), 0.0, 32767.0)); };
    // Only a TSelection supplies a rectangle; with no selection or another kind the whole image
    // counts. A selection from 10.5 to 74.9 is 64.4 wide and gives a template width of 64.
    if (const auto* s = dynamic_cast<const TSelection*>(window->CurrentSelection())) {
        const TDoubleRect r = s->ObjectRect();
        fRecord->templateWidth = size(r.right - r.left);
        fRecord->templateHeight = size(r.bottom - r.top);
    } else {
        fRecord->templateWidth = size(window->Image()->Width());
        fRecord->templateHeight = size(window->Image()->Height());
    }
    fWidthTemplate->setText(QString::number(fRecord->templateWidth));
    fHeightTemplate->setText(QString::number(fRecord->templateHeight));
}

// Makes the other mode the opposite of this one and enables each group according to its button, so
// just one group can be edited. clickAverageUnitCell() is the mirror image.
void TExtractMotifDialog::clickAverageTemplate()
{
    fTemplateGroup->setEnabled(fAverageTemplate->isChecked());
    fAverageUnitCells->setChecked(!fAverageTemplate->isChecked());
    fMotifGroup->setEnabled(fAverageUnitCells->isChecked());
}

void TExtractMotifDialog::clickAverageUnitCell()
{
    fMotifGroup->setEnabled(fAverageUnitCells->isChecked());
    fAverageTemplate->setChecked(!fAverageUnitCells->isChecked());
    fTemplateGroup->setEnabled(fAverageTemplate->isChecked());
}

// The flag is stored as soon as the box is clicked; accept() does not write it.
void TExtractMotifDialog::clickOverrideTemplateDimensions()
{
    // A checkable group keeps its fields disabled while unchecked.
    fRecord->overrideTemplateSize = fOverride->isChecked();
}

void TExtractMotifDialog::clickResampleMotif() {}

void TExtractMotifDialog::clickCreateImage() {}

// The box is reset with each new choice of image, so unchecking it for one complex image does not
// carry over to the next.
void TExtractMotifDialog::selectDataImage(int index)
{
    const TImageWindow* w = WindowAt(index);
    const bool complexData = w && w->Image() && w->Image()->IsComplex();
    fComplex->setEnabled(complexData);
    fComplex->setChecked(complexData);
}

void TExtractMotifDialog::selectTemplateImage(int index) { TakeTemplateSizeFrom(WindowAt(index)); }

void TExtractMotifDialog::accept()
{
    const bool cells = fAverageUnitCells->isChecked();
    // Every size the averaging uses must be a whole number from 1.
    QLineEdit* used[2] = {fWidthTemplate, fHeightTemplate};
    // Only the pair the chosen mode needs is read, so unusable text in the other fields does not
    // block OK. Cell averaging with Create New Image, for example, checks NX and NY and ignores
    // the template and resample sizes.
    if (cells) {
        used[0] = fResample->isChecked() ? fWidthMotif : fCellsX;
        used[1] = fResample->isChecked() ? fHeightMotif : fCellsY;
    }
    std::int16_t sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        // A result below 1 counts as unusable. The first such field gets the focus and the dialog
        // stays open with the typed text intact.
        sizes[i] = MotifSizeFromText(used[i]->text());
        if (sizes[i] < 1) {
            ShowAlert(QStringLiteral("Sizes must be whole numbers from 1 to 32767"));
            used[i]->setFocus();
            return;
        }
    }
    // Averaging templates over all peaks is the one combination that works without a lattice; the
    // other three need two independent vectors.
    if (cells || fUseLatticePeaks->isChecked()) {
        const auto* lattice = dynamic_cast<const TLattice*>(fRecord->lattice);
        if (!lattice || !lattice->HasIndependentVectors()) {
            ShowAlert(QStringLiteral("The lattice vectors must have a length and must not be parallel"));
            return;
        }
    }
    // All checks have passed by this point, so a refused OK leaves the fields stored from here on
    // as they were.
    fRecord->templateWindow = WindowAt(fTemplateImage->currentIndex());
    fRecord->dataWindow = WindowAt(fMotifImage->currentIndex());
    fRecord->latticePeaksOnly = fUseLatticePeaks->isChecked();
    fRecord->mode = cells ? 1 : 0;
    if (cells) {
        fRecord->cellSigma = fSigmaMotif->isChecked();
        fRecord->resample = fResample->isChecked();
        // Points at the pair that matches the fields read above. With Create New Image, NX 4 and
        // NY 3 go to cellsAcross and cellsDown, while the resampled sizes keep their earlier
        // values.
        std::int16_t* out[2] = {&fRecord->resampledWidth, &fRecord->resampledHeight};
        if (!fRecord->resample) {
            out[0] = &fRecord->cellsAcross;
            out[1] = &fRecord->cellsDown;
        }
        *out[0] = sizes[0];
        *out[1] = sizes[1];
    } else {
        fRecord->templateSigma = fSigmaTemplate->isChecked();
        fRecord->templateWidth = sizes[0];
        fRecord->templateHeight = sizes[1];
    }
    // Testing isEnabled() as well ties the flag to a complex data image, since the box is disabled
    // for the others.
    fRecord->complex = fComplex->isChecked() && fComplex->isEnabled();
    QDialog::accept();
}
