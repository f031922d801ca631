#pragma once
// The atoms of a crystal's unit cell, listed for reading. Interface thread only.
#include <QDialog>

class TAtomTable;
class TCrystal;

class TAtomDialog : public QDialog {
    Q_OBJECT
public:
    TAtomDialog(TCrystal* crystal, QWidget* parent = nullptr);
    TAtomTable* mTable = nullptr;
};
