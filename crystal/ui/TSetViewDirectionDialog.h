#pragma once
// The direction [u v w] a crystal is viewed along. Fractions are kept as typed
// and a zero direction is refused with a message, the dialog staying open.
// A crystal on hexagonal axes is given its direction in four indices
// [u v t w] (t = -(u + v)), stored as the three-index direction.
// Interface thread only.
#include <QDialog>

class QLineEdit;
class TCrystal;

class TSetViewDirectionDialog : public QDialog {
    Q_OBJECT
public:
    // Edits the first three of the four values in place on OK; with
    // fourIndex the fields show and take [u v t w].
    TSetViewDirectionDialog(double* direction, QWidget* parent = nullptr, bool fourIndex = false);

public slots:
    void accept() override;

private:
    // The three-index direction typed, or false after a message.
    bool ReadDirection(double uvw[3]);

    double* fDirection;
    bool fFourIndex = false;
    QLineEdit* fFields[3] = {};
    QLineEdit* fT = nullptr; // four indices only
};

// The context-menu command: the crystal's zone axis as the start, the view
// recomputed for the new one when accepted. True when the view changed.
bool RunSetViewDirectionDialog(TCrystal& crystal, QWidget* parent);
