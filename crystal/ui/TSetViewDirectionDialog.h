#pragma once
// The direction [u v w] a crystal is viewed along. Fractions are kept as typed
// and a zero direction is refused with a message, the dialog staying open.
// Interface thread only.
#include <QDialog>

class QLineEdit;
class TCrystal;

class TSetViewDirectionDialog : public QDialog {
    Q_OBJECT
public:
    // Edits the first three of the four values in place on OK.
    TSetViewDirectionDialog(double* direction, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    double* fDirection;
    QLineEdit* fFields[3] = {};
};

// The context-menu command: the crystal's zone axis as the start, the view
// recomputed for the new one when accepted. True when the view changed.
bool RunSetViewDirectionDialog(TCrystal& crystal, QWidget* parent);
