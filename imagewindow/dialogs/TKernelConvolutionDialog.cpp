/*
 * Offers predefined kernels in a combo box and lets the user edit the coefficients in a 5 x 5 grid
 * of line edits. fKernel holds the current kernel: choosing an entry replaces it and ShowKernel
 * writes it to the cells, while typed text stays in the cells until accept() parses it. CellNumber
 * maps kernel positions to cells for both showing and reading, so the two directions cannot drift
 * apart. AskConvolutionKernel runs the dialog and hands out a copy of the kernel.
 */
#include "imagewindow/dialogs/TKernelConvolutionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstdio>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "imagewindow/dialogs/PredefinedKernels.h"

TKernelConvolutionDialog::TKernelConvolutionDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TKernelConvolutionDialog"));
    setWindowTitle(QStringLiteral("Convolution Kernel"));
    resize(494, 249);

    auto* predefined = new QLabel(QStringLiteral("Predefined Kernels"), this);
    predefined->setGeometry(20, 10, 200, 16);
    fKernelName = new QComboBox(this);
    fKernelName->setObjectName(QStringLiteral("kernelName"));
    fKernelName->setGeometry(20, 30, 200, 26);
    auto* edit = new QLabel(QStringLiteral("Edit coefficients as needed to create your own kernel"), this);
    edit->setGeometry(20, 64, 454, 16);

    auto* layoutWidget = new QWidget(this);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(20, 86, 454, 120);
    auto* grid = new QGridLayout(layoutWidget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            // Cell names count from 1 and fCells from 0: row 1, column 2 gives n = 5 * 1 + 2 + 1 =
            // 8, stored in fCells[7].
            const int n = 5 * r + c + 1;
            auto* cell = new QLineEdit(layoutWidget);
            cell->setObjectName(QStringLiteral("K_%1").arg(n));
            grid->addWidget(cell, r, c);
            fCells[n - 1] = cell;
        }
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setGeometry(20, 212, 454, 32);
    connect(buttons, &QDialogButtonBox::accepted, this, &TKernelConvolutionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TKernelConvolutionDialog::reject);

    // Entry 0 has to be a kernel and not a separator, because the optional is dereferenced
    // directly. It is also the row the combo box selects by itself once filled, so cells and box
    // agree at the start.
    fKernel = std::make_unique<TKernel>(*PredefinedKernel(0));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Convolve"));
    // A separator takes up a combo box row too, so row numbers stay equal to predefined kernel
    // indices, which chooseKernel relies on.
    for (int i = 0; i < kPredefinedKernelEntries; ++i) {
        if (PredefinedKernel(i))
            fKernelName->addItem(PredefinedKernelName(i));
        else
            fKernelName->insertSeparator(fKernelName->count());
    }
    ShowKernel();
    // Connected after the box is filled, since adding the first item moves the current index from
    // -1 to 0 and would already call chooseKernel.
    connect(fKernelName, &QComboBox::currentIndexChanged, this, &TKernelConvolutionDialog::chooseKernel);
}

TKernelConvolutionDialog::~TKernelConvolutionDialog() = default;

QLineEdit* TKernelConvolutionDialog::Cell(int n) const { return n >= 1 && n <= 25 ? fCells[n - 1] : nullptr; }

int TKernelConvolutionDialog::CellNumber(int j, int k) const
{
    // Centres the kernel in the grid. For 3 x 3 both offsets are 2 - 1 = 1, so (0, 0) is cell 5 *
    // 1 + 1 + 1 = 7 and the middle (1, 1) is cell 13. Neither side may exceed 5, or the numbers
    // leave the grid.
    const int m = fKernel->Height(), n = fKernel->Width();
    return 5 * (2 - (m - 1) / 2 + j) + (2 - (n - 1) / 2 + k) + 1;
}

TKernel* TKernelConvolutionDialog::GetKernel() const { return new TKernel(*fKernel); }

void TKernelConvolutionDialog::ShowKernel()
{
    // Hiding all cells first removes those a larger kernel used before. Their old text remains but
    // is not read, as accept() walks the current kernel's size.
    for (QLineEdit* cell : fCells)
        cell->hide();
    for (int j = 0; j < fKernel->Height(); ++j) {
        for (int k = 0; k < fKernel->Width(); ++k) {
            QLineEdit* cell = fCells[CellNumber(j, k) - 1];
            char text[64];
            std::snprintf(text, sizeof text, "%.0f", double(fKernel->At(j, k)));
            cell->setText(QString::fromLatin1(text));
            cell->show();
        }
    }
}

void TKernelConvolutionDialog::chooseKernel(int index)
{
    std::optional<TKernel> kernel = PredefinedKernel(index);
    if (!kernel)
        return;
    fKernel = std::make_unique<TKernel>(*kernel);
    ShowKernel();
}

void TKernelConvolutionDialog::accept()
{
    // Edits go into a copy, so a bad cell halfway through leaves fKernel as it was.
    TKernel edited(*fKernel);
    for (int j = 0; j < edited.Height(); ++j) {
        for (int k = 0; k < edited.Width(); ++k) {
            const int n = CellNumber(j, k);
            const QString text = fCells[n - 1]->text().trimmed();
            bool ok = false;
            const float value = text.toFloat(&ok);
            // The finite test is needed besides ok, because toFloat also accepts texts such as
            // "inf" and "nan".
            if (!ok || !std::isfinite(value)) {
                ShowAlert(QStringLiteral("Kernel coefficient K_%1 is not a number: \"%2\"").arg(n).arg(text));
                fCells[n - 1]->setFocus();
                return;
            }
            edited.At(j, k) = value;
        }
    }
    *fKernel = edited;
    QDialog::accept();
}

std::unique_ptr<TKernel> AskConvolutionKernel(QWidget* parent)
{
    TKernelConvolutionDialog dialog(parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return nullptr;
    return std::unique_ptr<TKernel>(dialog.GetKernel());
}
