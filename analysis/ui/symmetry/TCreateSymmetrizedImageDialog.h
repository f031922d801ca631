#pragma once
// "Create Symmetrized Motif": whether a motif window builds an image tiled
// from its symmetrised unit cell (so many cells wide and high) or a
// symmetrised image matching the analysed one. The caller's record is written
// on OK only; counts that are not whole numbers read 0 (the caller refuses
// counts below 1).
#include <QDialog>

class QLineEdit;
class QRadioButton;

struct TSymmetrizedImageRecord {
    bool matchOriginal = false;
    int width = 3;  // unit cells
    int height = 3;
};

class TCreateSymmetrizedImageDialog : public QDialog {
    Q_OBJECT
public:
    TCreateSymmetrizedImageDialog(TSymmetrizedImageRecord* record, QWidget* parent);

public slots:
    void accept() override;

private:
    TSymmetrizedImageRecord* fRecord;
    QRadioButton* fMotif = nullptr;
    QRadioButton* fMatch = nullptr;
    QLineEdit* fWidth = nullptr;
    QLineEdit* fHeight = nullptr;
};
