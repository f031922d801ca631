#pragma once
// Asks a box of a stack to copy into a new stack: a title, two corners in
// pixels and two image numbers (from 1), in any order.
#include <QDialog>
#include <QString>

class QLineEdit;

struct TExtractStackRecord {
    QString title;
    int x1 = 0, y1 = 0, z1 = 0;
    int x2 = 0, y2 = 0, z2 = 0;
};

class TExtractStackDialog : public QDialog {
    Q_OBJECT
public:
    // The record stays the caller's; accept() fills it.
    TExtractStackDialog(TExtractStackRecord* record, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    TExtractStackRecord* fRecord;
    QLineEdit* fTitle = nullptr;
    QLineEdit* fFields[6] = {};
};
