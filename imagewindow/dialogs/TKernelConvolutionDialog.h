#pragma once
// Picks a named convolution kernel or takes typed coefficients of up to 5 x 5.
// The kernel keeps its size; the user edits coefficients, not dimensions.
#include <QDialog>
#include <memory>

#include "image/TKernel.h"

class QComboBox;
class QLineEdit;

class TKernelConvolutionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TKernelConvolutionDialog(QWidget* parent = nullptr);
    ~TKernelConvolutionDialog() override;

    // A new copy of the current kernel; the caller owns it.
    TKernel* GetKernel() const;
    const TKernel& CurrentKernel() const { return *fKernel; }
    // Shows the current kernel in the cells (the others hidden).
    void ShowKernel();
    // Cell K_n (1-25), row by row.
    QLineEdit* Cell(int n) const;
    QComboBox* KernelNameBox() const { return fKernelName; }

public slots:
    // Reads the visible cells back into the kernel, then accepts; a cell that
    // is not a number is named in an alert and the dialog stays open.
    void accept() override;
    // Replaces the kernel by the entry's; separators change nothing.
    void chooseKernel(int index);

private:
    // Grid cell number (1-25) of kernel row j, column k.
    int CellNumber(int j, int k) const;

    std::unique_ptr<TKernel> fKernel;
    QComboBox* fKernelName = nullptr;
    QLineEdit* fCells[25] = {};
};

// Runs the dialog; the chosen kernel, or null when cancelled.
std::unique_ptr<TKernel> AskConvolutionKernel(QWidget* parent = nullptr);
