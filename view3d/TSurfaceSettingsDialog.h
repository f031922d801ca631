#pragma once
// "Display Limits" of a surface plot: the shown range of its three axes,
// filled from the window when the dialog is made, applied on OK.
#include <QDialog>

class QLabel;
class QLineEdit;
class TSurfaceWindow;

class TSurfaceSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSurfaceSettingsDialog(TSurfaceWindow* window);

public slots:
    void accept() override;

private:
    TSurfaceWindow* fWindow;
    // Rows x (columns), y (rows: the graph's z) and z (values: the graph's y).
    QLineEdit* fMin[3] = {};
    QLineEdit* fMax[3] = {};
    QLabel* fRange[3] = {};
};
