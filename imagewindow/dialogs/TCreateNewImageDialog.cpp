/*
 * Asks for the size, data type and content of a new image and hands the answers over through a
 * record. The constructor fills the widgets from the record; accept() reads them back into a copy
 * and replaces the record once the values have passed. AskNewImage() runs the dialog on the shared
 * record from NewImageRecord() and builds the image from that same record, and
 * RunNewImageCommand() puts the result on screen.
 */
#include "imagewindow/dialogs/TCreateNewImageDialog.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace new_image_dialog {

QLineEdit* Field(QWidget* parent, const char* name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// Six significant digits hide the noise of widening a float to double: 0.1f appears as 0.1, not
// 0.10000000149.
QString Number(float v) { return QString::number(double(v), 'g', 6); }

} // namespace new_image_dialog

// The lambda runs once, on the first call; later calls return the same object, so changes made by
// an accepted dialog last until the program ends.
TNewImageRecord& NewImageRecord()
{
    static TNewImageRecord record = [] {
        TNewImageRecord r;
        r.width = 512;
        r.height = 512;
        r.pattern = 1;
        r.complex = false;
        r.constantReal = 1.0f;
        r.constantImaginary = 0.0f;
        r.gaussianAmplitude = 1.0f;
        r.gaussianWidth = 5.0f;
        r.gridSpacingX = 10;
        r.gridSpacingY = 10;
        return r;
    }();
    return record;
}

// The record must not be null and must outlive the dialog, since accept() writes through the
// stored pointer.
TCreateNewImageDialog::TCreateNewImageDialog(TNewImageRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    using namespace new_image_dialog;
    setWindowTitle(QStringLiteral("Create New Image"));
    resize(560, 212);
    setMinimumSize(536, 212);
    setMaximumSize(560, 240);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    auto* layout = new QHBoxLayout(this);
    auto* properties = new QGroupBox(QStringLiteral("Image Properties"), this);
    auto* pGrid = new QGridLayout(properties);
    fWidth = Field(properties, "imageWidth", QString::number(record->width));
    fHeight = Field(properties, "imageHeight", QString::number(record->height));
    pGrid->addWidget(new QLabel(QStringLiteral("Width"), properties), 0, 0);
    pGrid->addWidget(fWidth, 0, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Pixels"), properties), 0, 2);
    pGrid->addWidget(new QLabel(QStringLiteral("Height"), properties), 1, 0);
    pGrid->addWidget(fHeight, 1, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Pixels"), properties), 1, 2);
    auto* typeBox = new QGroupBox(QStringLiteral("Type"), properties);
    auto* typeLayout = new QHBoxLayout(typeBox);
    fRealData = new QRadioButton(QStringLiteral("Real"), typeBox);
    fRealData->setObjectName(QStringLiteral("realData"));
    fComplexData = new QRadioButton(QStringLiteral("Complex"), typeBox);
    fComplexData->setObjectName(QStringLiteral("complexData"));
    typeLayout->addWidget(fRealData);
    typeLayout->addWidget(fComplexData);
    pGrid->addWidget(typeBox, 2, 0, 1, 3);
    layout->addWidget(properties);

    auto* content = new QGroupBox(QStringLiteral("Image Type"), this);
    auto* cGrid = new QGridLayout(content);
    cGrid->setVerticalSpacing(14);
    fConstant = new QRadioButton(QStringLiteral("Constant"), content);
    fConstant->setObjectName(QStringLiteral("constantValue"));
    fGaussian = new QRadioButton(QStringLiteral("Gaussian"), content);
    fGaussian->setObjectName(QStringLiteral("gaussian"));
    fGrid = new QRadioButton(QStringLiteral("Discrete Grid"), content);
    fGrid->setObjectName(QStringLiteral("discreteGrid"));
    fRandom = new QRadioButton(QStringLiteral("Random"), content);
    fRandom->setObjectName(QStringLiteral("randomValue"));
    fReal = Field(content, "realValue", Number(record->constantReal));
    fImaginary = Field(content, "imaginaryValue", Number(record->constantImaginary));
    fAmplitude = Field(content, "heightGaussian", Number(record->gaussianAmplitude));
    fSigma = Field(content, "sigmaGaussian", Number(record->gaussianWidth));
    fGridX = Field(content, "gridSpacingX", QString::number(record->gridSpacingX));
    fGridY = Field(content, "gridSpacingY", QString::number(record->gridSpacingY));
    // One line of the content box: the pattern's button and up to two labelled fields. Random has
    // no parameters, so its null f1 makes the loop below add the button alone.
    struct Row {
        QRadioButton* button;
        const char* l1;
        QLineEdit* f1;
        const char* l2;
        QLineEdit* f2;
    };
    const Row rows[] = {{fConstant, "Real", fReal, "Imag.", fImaginary},
                        {fGaussian, "Amplitude", fAmplitude, "Sigma", fSigma},
                        {fGrid, "DeltaX", fGridX, "DeltaY", fGridY},
                        {fRandom, nullptr, nullptr, nullptr, nullptr}};
    int r = 0;
    for (const Row& row : rows) {
        cGrid->addWidget(row.button, r, 0);
        if (row.f1) {
            cGrid->addWidget(new QLabel(QLatin1String(row.l1), content), r, 1);
            cGrid->addWidget(row.f1, r, 2);
            cGrid->addWidget(new QLabel(QLatin1String(row.l2), content), r, 3);
            cGrid->addWidget(row.f2, r, 4);
        }
        ++r;
    }
    auto* right = new QVBoxLayout;
    right->addWidget(content);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TCreateNewImageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(buttons, 0, Qt::AlignRight);
    layout->addLayout(right, 1);

    // Radio buttons exclude each other within one parent. Real and Complex sit in typeBox and the
    // four patterns in content, so the two choices stay independent.
    fRealData->setChecked(!record->complex);
    fComplexData->setChecked(record->complex);
    // Pattern codes are 1 constant, 2 Gaussian, 3 grid and 4 random, the same ones accept()
    // stores. A value outside 2 to 4 selects Constant.
    switch (record->pattern) {
    case 2: fGaussian->setChecked(true); break;
    case 3: fGrid->setChecked(true); break;
    case 4: fRandom->setChecked(true); break;
    default: fConstant->setChecked(true); break;
    }
    QWidget::setTabOrder(fWidth, fHeight);
    QWidget* order[] = {fHeight, fReal, fImaginary, fAmplitude, fSigma, fGridX, fGridY, fConstant,
                        fGaussian, fGrid, fRandom, fRealData, fComplexData, buttons};
    // Links each widget to the next one, so the 14 entries give 13 links and the bound i + 1 keeps
    // order[i + 1] inside the array. The fields come first, then the radio buttons, then OK and
    // Cancel.
    for (int i = 0; i + 1 < int(std::size(order)); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void TCreateNewImageDialog::imageTypeChanged() { fImaginary->setEnabled(!fRealData->isChecked()); }

void TCreateNewImageDialog::accept()
{
    // Read everything first, store only when every value can be used.
    auto refuse = [](const char* field) {
        // The lambda returns void, so "return refuse(...)" shows the alert and leaves accept()
        // before the base class can close the dialog.
        ShowAlert(QStringLiteral("Improper Value for ") + QLatin1String(field));
    };
    // toInt() gives 0 for text it cannot read as a whole number, such as an empty field, "abc" or
    // "12.5", so the tests against 1 catch these together with zero and negative sizes.
    const int width = fWidth->text().trimmed().toInt();
    const int height = fHeight->text().trimmed().toInt();
    if (width < 1)
        return refuse("Width");
    if (height < 1)
        return refuse("Height");
    // Starting from a copy keeps the parameters of the patterns not chosen: accepting a Gaussian
    // leaves the earlier constant and grid spacings in place for the next use.
    TNewImageRecord r = *fRecord;
    r.width = width;
    r.height = height;
    if (fConstant->isChecked()) {
        r.pattern = 1;
        // Unreadable text becomes 0 here and is accepted, as 0 is a usable constant. The amplitude
        // below is treated the same way.
        r.constantReal = fReal->text().trimmed().toFloat();
        r.constantImaginary = fImaginary->text().trimmed().toFloat();
    } else if (fGaussian->isChecked()) {
        r.pattern = 2;
        r.gaussianAmplitude = fAmplitude->text().trimmed().toFloat();
        r.gaussianWidth = fSigma->text().trimmed().toFloat();
        // The negated test also refuses NaN, which toFloat() can return for the text "nan"; a test
        // for <= 0 would let it through.
        if (!(r.gaussianWidth > 0.0f))
            return refuse("Sigma");
    } else if (fGrid->isChecked()) {
        r.pattern = 3;
        r.gridSpacingX = fGridX->text().trimmed().toInt();
        r.gridSpacingY = fGridY->text().trimmed().toInt();
        if (r.gridSpacingX < 1)
            return refuse("DeltaX");
        if (r.gridSpacingY < 1)
            return refuse("DeltaY");
    } else if (fRandom->isChecked()) {
        r.pattern = 4;
    }
    r.complex = fComplexData->isChecked();
    *fRecord = r;
    QDialog::accept();
}

std::unique_ptr<TImage> AskNewImage(QWidget* parent)
{
    auto dialog = std::make_unique<TCreateNewImageDialog>(&NewImageRecord(), parent);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return nullptr;
    // The answers are in the shared record by now, so the dialog can be destroyed before the image
    // is made.
    dialog.reset();
    return std::unique_ptr<TImage>(CreateNewImage(NewImageRecord()));
}

void RunNewImageCommand()
{
    // release() ends the unique_ptr's ownership before Display() runs, so the image is not deleted
    // when the if statement ends.
    if (std::unique_ptr<TImage> image = AskNewImage(nullptr))
        image.release()->Display();
}
