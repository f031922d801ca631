/*
 * Shows an image's size, statistics, calibration, unit and representation, and writes the user's
 * edits back to the image on OK. The constructor builds the form and fills it from the image; the
 * slots only keep fields in step and raise "changed" flags, and accept() turns flags and button
 * states into changes. Some edits reach beyond the one image, to its whole stack or to the volume
 * behind a section. EditImageInformation() runs the dialog, and InstallImageEditDialog() hooks
 * that function into the image windows.
 */
#include "imagewindow/dialogs/TImageEditDialog.h"
#include "core/ui/DialogRunner.h"
#include "image/CalibrationUnit.h"
#include "image/ImageSeams.h"
#include "image/TArray.h"
#include "core/TObjectHost.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

namespace image_edit_dialog {

// Six significant digits, with an exponent where that is shorter: 0.123456789 gives "0.123457" and
// 1234567 gives "1.23457e+06".
QString General6(double v) { return QString::number(v, 'g', 6); }

// Every image of the stack a stack image belongs to, or the image alone.
void ForEachImageOfItsStack(TImage* image, const std::function<void(TImage&)>& apply)
{
    // The kind is tested first, so the owning stack is asked for only on a stack image. A stack
    // image without a stack is treated as a single image.
    TImageStack* stack = image->GetType() == TStackImage::kStackImageKind ? image->GetOwningStack() : nullptr;
    if (!stack) {
        apply(*image);
        return;
    }
    // Empty places in the stack are skipped, so the callback can take a reference and never has to
    // test for null.
    for (int i = 0; i < stack->GetCount(); ++i)
        if (TImage* each = stack->GetImage(i))
            apply(*each);
}

} // namespace image_edit_dialog

using namespace image_edit_dialog;

TImageEditDialog::TImageEditDialog(TImage* image, QWidget* parent) : QDialog(parent), fImage(image)
{
    // Must come first: all that follows writes into the widgets made here, and the signal
    // connections made here are needed for the X = Y box below to run its slot.
    BuildForm();
    const std::uint32_t kind = image->GetType();
    // The kind check is what permits the static_cast; a section may still have no volume, so the
    // volume is tested separately wherever it is used.
    auto* section = kind == TSectionImage::kSectionKind ? static_cast<TSectionImage*>(image) : nullptr;
    TImage3D* volume = section ? section->GetVolume() : nullptr;
    TImageStack* stack = kind == TStackImage::kStackImageKind ? image->GetOwningStack() : nullptr;

    fWidth->setText(QString::number(image->Width()));
    fHeight->setText(QString::number(image->Height()));
    // A section shows the number of planes of its volume, a stack image the number of images in
    // its stack. For other images the "1" set in BuildForm() stays.
    if (volume)
        fDepth->setText(QString::number(volume->Nz()));
    else if (stack)
        fDepth->setText(QString::number(stack->GetCount()));
    fName->setText(image->GetName());
    // Without pixel data the four statistics labels stay blank.
    if (TArray* a = image->GetArray(); a && a->HasData()) {
        const double mean = a->GetMean(), sigma = a->GetStandardDeviation();
        fMinimum->setText(General6(a->GetMinimum()));
        fMaximum->setText(General6(a->GetMaximum()));
        fMean->setText(General6(mean));
        fSigma->setText(General6(sigma));
        // Measured anyway: the image keeps them.
        image->SetMeanAndDeviation(mean, sigma);
    }
    // Only a volume or a stack has a z step. accept() later uses the visibility of the z field to
    // decide whether to read it, so hiding it here also switches off the z edit.
    const bool hasZ = volume || stack;
    fCalZ->setVisible(hasZ);
    fZLabel->setVisible(hasZ);
    if (volume)
        fCalZ->setText(General6(volume->SamplingZ()));
    else if (stack)
        fCalZ->setText(General6(stack->GetZSpacing()));
    // A section takes its x and y steps from the volume rather than from its own scale; accept()
    // writes them back to both.
    const float xs = volume ? volume->SamplingX() : image->XScale();
    const float ys = volume ? volume->SamplingY() : image->YScale();
    fCalX->setText(General6(xs));
    fCalY->setText(General6(ys));
    // With equal steps the display-size choice has no effect to offer, so its box is hidden, and
    // accept() then leaves the aspect setting of the images alone. The x field must already be
    // filled, since the slot copies it into y.
    if (xs == ys) {
        fXEqualYBox->setChecked(true); // runs its slot: the y field follows x
        fAdjustSize->setVisible(false);
    } else {
        fAdjustSize->setChecked(image->KeepsAspect());
    }
    // A unit outside the six offered has no button: then none is checked, and the code is kept as
    // it is. setChecked() does not emit clicked, so filling the form does not count as a change of
    // unit.
    fUnitCode = image->GetCalibrationUnit();
    if (QAbstractButton* b = fUnits->button(fUnitCode))
        b->setChecked(true);
    // The storage order can be chosen only for a reciprocal-space image, so the group is disabled
    // for a real-space one.
    if (image->IsRealSpace()) {
        fRealSpace->setChecked(true);
        fStorage->setEnabled(false);
    } else {
        fReciprocalSpace->setChecked(true);
        // Storage 0 is the real-space order. An image without an array falls to the reciprocal
        // button.
        const bool realOrder = image->GetArray() && image->GetArray()->Storage() == 0;
        (realOrder ? fRealStorage : fReciprocalStorage)->setChecked(true);
    }
}

// Creates the widgets, lays them out and connects them, without reading the image. The object
// names give each control a fixed handle for lookup, so they should stay stable.
void TImageEditDialog::BuildForm()
{
    setObjectName(QStringLiteral("TImageEditDialog"));
    setWindowTitle(QStringLiteral("Image Information"));
    auto* top = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Image Name"), this));
    fName = new QLineEdit(this);
    fName->setObjectName(QStringLiteral("imageName"));
    nameRow->addWidget(fName);
    top->addLayout(nameRow);

    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto* dims = new QGroupBox(QStringLiteral("Dimensions"), this);
    auto* dg = new QGridLayout(dims);
    fWidth = label("width");
    fHeight = label("height");
    fDepth = label("depth");
    // The default for a single image; the constructor overwrites it for volumes and stacks.
    fDepth->setText(QStringLiteral("1"));
    dg->addWidget(new QLabel(QStringLiteral("Width:"), dims), 0, 0);
    dg->addWidget(fWidth, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("Height:"), dims), 1, 0);
    dg->addWidget(fHeight, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral("Depth:"), dims), 2, 0);
    dg->addWidget(fDepth, 2, 1);
    auto* stats = new QGroupBox(QStringLiteral("Image Statistics"), this);
    auto* sg = new QGridLayout(stats);
    fMinimum = label("minimum");
    fMaximum = label("maximum");
    fMean = label("mean");
    fSigma = label("sigma");
    const char* names[] = {"Minimum", "Maximum", "Mean", "Sigma"};
    // Has to keep the same order as the captions above, because the loop pairs them by index.
    QLabel* values[] = {fMinimum, fMaximum, fMean, fSigma};
    for (int i = 0; i < 4; ++i) {
        sg->addWidget(new QLabel(QLatin1String(names[i]), stats), i, 0);
        sg->addWidget(values[i], i, 1);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(dims);
    row->addWidget(stats);
    top->addLayout(row);

    auto* cal = new QGroupBox(QStringLiteral("Image Calibration"), this);
    auto* cg = new QGridLayout(cal);
    cg->addWidget(new QLabel(QStringLiteral("Calibration [unit/pixel]"), cal), 0, 0, 1, 2);
    auto edit = [cal](const char* name) {
        auto* e = new QLineEdit(cal);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    fCalX = edit("calibrationX");
    fCalY = edit("calibrationY");
    fCalZ = edit("calibrationZ");
    fZLabel = new QLabel(QStringLiteral("Z"), cal);
    fZLabel->setObjectName(QStringLiteral("zLabel"));
    cg->addWidget(new QLabel(QStringLiteral("X"), cal), 1, 0);
    cg->addWidget(fCalX, 1, 1);
    cg->addWidget(new QLabel(QStringLiteral("Y"), cal), 2, 0);
    cg->addWidget(fCalY, 2, 1);
    cg->addWidget(fZLabel, 3, 0);
    cg->addWidget(fCalZ, 3, 1);
    fXEqualYBox = new QCheckBox(QStringLiteral("X = Y Calibration"), cal);
    fXEqualYBox->setObjectName(QStringLiteral("xEqualYcalibration"));
    cg->addWidget(fXEqualYBox, 4, 0, 1, 2);
    fAdjustSize = new QCheckBox(QStringLiteral("Adjust Image Display Size (when dx neq dy)"), cal);
    fAdjustSize->setObjectName(QStringLiteral("adjustSize"));
    cg->addWidget(fAdjustSize, 5, 0, 1, 3);

    auto* units = new QGroupBox(QStringLiteral("Unit"), cal);
    auto* ug = new QGridLayout(units);
    fUnits = new QButtonGroup(this);
    struct TUnitButton { const char* name; const char* text; int code; };
    const TUnitButton unitButtons[] = {{"pixel", "Pixel", kUnitPixels},
                                       {"inversePixel", "1/Pixel", kUnitReciprocalPixels},
                                       {"angstrom", "Angstrom", kUnitAngstrom},
                                       {"inverseAngstrom", "1/Angstrom", kUnitReciprocalAngstrom},
                                       {"nanometer", "Nanometer", kUnitNanometre},
                                       {"inverseNanometer", "1/Nanometer", kUnitReciprocalNanometre}};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QRadioButton(QLatin1String(unitButtons[i].text), units);
        b->setObjectName(QLatin1String(unitButtons[i].name));
        // The unit code serves as the button's id in the group, so fUnits->button(code) finds the
        // button again, both when the form is filled and when the tab order is set.
        fUnits->addButton(b, unitButtons[i].code);
        // Two columns, with each unit beside its reciprocal: entry 3, "1/Angstrom", goes to row 1,
        // column 1, next to "Angstrom" at row 1, column 0.
        ug->addWidget(b, i / 2, i % 2);
        const int code = unitButtons[i].code;
        // The code is captured by value because the table is local to this function and gone by
        // the time a button is clicked.
        connect(b, &QRadioButton::clicked, this, [this, code] { SetUnit(code); });
    }
    cg->addWidget(units, 0, 2, 5, 1);
    top->addWidget(cal);

    auto* rep = new QGroupBox(QStringLiteral("Representation"), this);
    auto* rg = new QHBoxLayout(rep);
    fRealSpace = new QRadioButton(QStringLiteral("Real Space"), rep);
    fRealSpace->setObjectName(QStringLiteral("realSpace"));
    fReciprocalSpace = new QRadioButton(QStringLiteral("Reciprocal Space"), rep);
    fReciprocalSpace->setObjectName(QStringLiteral("reciprocalSpace"));
    rg->addWidget(fRealSpace);
    rg->addWidget(fReciprocalSpace);
    fStorage = new QGroupBox(QStringLiteral("Data Storage"), this);
    fStorage->setObjectName(QStringLiteral("dataStorage"));
    auto* stg = new QHBoxLayout(fStorage);
    fRealStorage = new QRadioButton(QStringLiteral("Real Space"), fStorage);
    fRealStorage->setObjectName(QStringLiteral("realSpaceStorage"));
    fReciprocalStorage = new QRadioButton(QStringLiteral("Reciprocal Space"), fStorage);
    fReciprocalStorage->setObjectName(QStringLiteral("reciprocalSpaceStorage"));
    // A real-space image leaves the constructor without choosing a storage button, so this default
    // is what accept() finds if the user then switches to reciprocal space.
    fReciprocalStorage->setChecked(true);
    stg->addWidget(fRealStorage);
    stg->addWidget(fReciprocalStorage);
    auto* repRow = new QHBoxLayout;
    repRow->addWidget(rep);
    repRow->addWidget(fStorage);
    top->addLayout(repRow);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    top->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TImageEditDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited fires only when the user types, not on setText(). The x and y slots can therefore
    // write into each other's field without calling each other back.
    connect(fCalX, &QLineEdit::textEdited, this, &TImageEditDialog::xCalibrationEdited);
    connect(fCalY, &QLineEdit::textEdited, this, &TImageEditDialog::yCalibrationEdited);
    connect(fCalZ, &QLineEdit::textEdited, this, &TImageEditDialog::zCalibrationEdited);
    connect(fXEqualYBox, &QCheckBox::toggled, this, &TImageEditDialog::xEqualYcalibrationToggled);
    connect(fName, &QLineEdit::textChanged, this, &TImageEditDialog::imageNameEdited);
    connect(fRealSpace, &QRadioButton::clicked, this, &TImageEditDialog::realSpaceClicked);
    connect(fReciprocalSpace, &QRadioButton::clicked, this, &TImageEditDialog::reciprocalSpaceClicked);

    QWidget* order[] = {fName,
                        fCalX,
                        fCalY,
                        fXEqualYBox,
                        fRealSpace,
                        fReciprocalSpace,
                        fReciprocalStorage,
                        fRealStorage,
                        fUnits->button(kUnitPixels),
                        fUnits->button(kUnitReciprocalPixels),
                        fUnits->button(kUnitReciprocalNanometre),
                        fUnits->button(kUnitAngstrom),
                        fUnits->button(kUnitReciprocalAngstrom),
                        fUnits->button(kUnitNanometre),
                        box};
    // Links each widget to the one before it, so the order of the array is the order of the Tab
    // key. All widgets must exist by now, and a new one has to be put in the array by hand.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    QFont dialogFont = font();
    dialogFont.setPointSize(11);
    setFont(dialogFont);
    QFont widgetFont = font();
    widgetFont.setPointSize(8);
    // findChildren() searches the whole tree, so this has to follow the creation of the last
    // widget. The dialog keeps 11 points while its contents get 8.
    for (QWidget* w : findChildren<QWidget*>())
        w->setFont(widgetFont);
    setFixedSize(500, 465);
}

// Only notes the choice; the images get the new unit in accept(), so Cancel drops it.
void TImageEditDialog::SetUnit(int code)
{
    fUnitCode = code;
    fUnitChanged = true;
}

// While on, y is locked and repeats x; when switched off, y keeps its last value and can be edited
// again. The constructor also reaches this slot when it checks the box.
void TImageEditDialog::xEqualYcalibrationToggled(bool on)
{
    fXEqualY = on;
    fCalY->setEnabled(!on);
    if (on)
        fCalY->setText(fCalX->text());
    fCalibrationChanged = true;
}

// With the box on, typing "2.5" in x puts "2.5" in y at once, so accept() can read both fields
// without looking at the box.
void TImageEditDialog::xCalibrationEdited(const QString& text)
{
    if (fXEqualY)
        fCalY->setText(text);
    fCalibrationChanged = true;
}

// Mirrors the other way, though the y field is disabled while the box is on.
void TImageEditDialog::yCalibrationEdited(const QString& text)
{
    if (fXEqualY)
        fCalX->setText(text);
    fCalibrationChanged = true;
}

// The z step is independent: the X = Y box does not touch it.
void TImageEditDialog::zCalibrationEdited(const QString&) { fCalibrationChanged = true; }
void TImageEditDialog::imageNameEdited() { fNameChanged = true; }
// Disabling the group leaves its checked button as it was, so the storage choice is still there if
// the user returns to reciprocal space.
void TImageEditDialog::realSpaceClicked() { fStorage->setEnabled(false); }
void TImageEditDialog::reciprocalSpaceClicked() { fStorage->setEnabled(true); }

// Applies the edits in a fixed order: name, calibration, display proportions, unit,
// representation, then storage order. The last two must stay in that order, because the storage
// step starts from the storage value that the representation step has set.
void TImageEditDialog::accept()
{
    TImage* image = fImage;
    const std::uint32_t kind = image->GetType();
    if (fNameChanged)
        image->SetName(fName->text());
    if (fCalibrationChanged) {
        // Text that is not a number reads as 0, as typed.
        const float x = fCalX->text().toFloat(), y = fCalY->text().toFloat();
        image->SetScale(x, y);
        // isVisibleTo(this) tells whether the field was hidden by the constructor, without
        // depending on the dialog itself being on screen at this moment.
        if (fCalZ->isVisibleTo(this)) {
            const float z = fCalZ->text().toFloat();
            if (kind == TSectionImage::kSectionKind) {
                if (TImage3D* volume = static_cast<TSectionImage*>(image)->GetVolume()) {
                    // The volume takes its full extent, not its step, so each step is multiplied
                    // by the number of points: 64 points at 0.5 give 32.
                    volume->SetPhysicalSize(float(volume->Nx()) * x, float(volume->Ny()) * y, float(volume->Nz()) * z);
                    if (fUnitChanged) {
                        volume->SetUnits(fUnitCode);
                        volume->SetZUnitCode(fUnitCode);
                    }
                }
            } else if (TImageStack* stack = image->GetOwningStack()) {
                // The spacing belongs to the stack, so one image's dialog sets it for all images
                // of that stack.
                stack->SetZSpacing(z);
            }
        }
    }
    // Hidden when the x and y steps were equal on opening; the setting is then not written at all.
    if (fAdjustSize->isVisibleTo(this)) {
        // Drawn in proportion to the physical size, or pixel for pixel.
        const bool adjust = fAdjustSize->isChecked();
        ForEachImageOfItsStack(image, [adjust](TImage& each) { each.SetKeepsAspect(adjust); });
    }
    if (fUnitChanged)
        ForEachImageOfItsStack(image, [this](TImage& each) {
            // The code is set before the strings are updated, so that the update can work from the
            // new unit. The whole stack is changed, to keep one unit throughout.
            each.SetCalibrationUnit(fUnitCode);
            each.UpdateUnitStrings();
        });
    const bool real = fRealSpace->isChecked();
    ForEachImageOfItsStack(image, [real](TImage& each) {
        // Images that already have the wanted representation, or have no array, are left
        // untouched, so pressing OK without a change here does nothing to them.
        if (each.IsRealSpace() == real || !each.GetArray())
            return;
        // Only the flags change: the pixels are read in the other order.
        each.SetRealSpace(real);
        // Keeps the storage value in line with the flag: 0 for real space, 1 for reciprocal.
        each.GetArray()->SetStorage(real ? 0 : 1);
        if (real)
            each.RebuildDisplay(true);
    });
    // Real-space images are finished at this point. For reciprocal ones this brings the storage to
    // the chosen order: an image just switched from real space stands at 1, so with "Real Space"
    // storage chosen the target is 0 and the conversion runs.
    if (!real) {
        const int target = fRealStorage->isChecked() ? 0 : 1;
        ForEachImageOfItsStack(image, [target](TImage& each) {
            TArray* a = each.GetArray();
            // An array already in the target order must not be converted a second time.
            if (!a || a->Storage() == target)
                return;
            if (target == 0)
                a->ConvertToRealSpaceStorage();
            else
                a->ConvertToReciprocalSpaceStorage();
            each.RebuildDisplay(true);
            a->SetStorage(target);
        });
    }
    QDialog::accept();
}

// Returns false both when the user cancels and when there is nothing to show: a null image or one
// without pixels opens no dialog.
bool EditImageInformation(TImage* image)
{
    if (!image || !image->HasPixels())
        return false;
    // An image shown in no window gets a dialog without a parent.
    QWidget* parent = image->GetWindow() ? image->GetWindow()->HostWidget() : nullptr;
    auto dialog = std::make_unique<TImageEditDialog>(image, parent);
    return RunModalDialog(dialog.get()) == QDialog::Accepted;
}

namespace image_edit_dialog {
// Gives the hook the void signature it is called with; whether the user accepted is dropped here.
void EditFromImage(TImage* image) { EditImageInformation(image); }
} // namespace image_edit_dialog

void InstallImageEditDialog()
{
    // Takes the present set of hooks, replaces one and puts the set back, so hooks installed
    // elsewhere keep their values.
    TImageWindowHooks hooks = ImageWindowHooks();
    hooks.editImage = &image_edit_dialog::EditFromImage;
    SetImageWindowHooks(hooks);
}
