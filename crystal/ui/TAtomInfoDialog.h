#pragma once
// One atom record edited in place: element, tag (label), fractional position,
// Debye-Waller factor and occupancy. OK writes only the fields the user typed
// in, at the precision typed. Interface thread only.
#include <QDialog>

#include "crystal/model/TAtom.h"

class QLineEdit;

class TAtomInfoDialog : public QDialog {
    Q_OBJECT
public:
    TAtomInfoDialog(TAtom* atom, QWidget* parent = nullptr);

    TAtom mWorkingAtom;
    TAtom* mAtom = nullptr;
    bool mEdited = false;

public slots:
    void edited(const QString& text);
    void accept() override;

private:
    // symbol, tag, x, y, z, dw, occupancy
    QLineEdit* fFields[7] = {};
    bool fTouched[7] = {};
};

// The editor the crystal's question tool runs (title "Crystal Atom Info", at the
// pointer); true when accepted with an edit.
bool EditAtomInfo(TAtom& atom, QWidget* parent, const QPoint& at);
