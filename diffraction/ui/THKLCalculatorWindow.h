#pragma once
// "Angle / Plane Calculator": |g| and plane spacing of two reflections of a
// crystal, and the angle and zone axis of every sign combination of their
// indices. The cell can be edited here; that changes only the window's own
// copy of the cell, never the document's crystal. Interface thread only.
#include "app/window/TWindow.h"
#include "crystal/model/CellGeometry.h"
#include "diffraction/ReflectionPairs.h"

class QLineEdit;
class QListWidget;
class TCrystal;

class THKLCalculatorWindow : public TWindow {
    Q_OBJECT
public:
    explicit THKLCalculatorWindow(const TCrystal& crystal);
    // Recomputes and shows reflection 0 or 1; other values do nothing.
    void UpdateReflection(int which);
    const std::vector<TReflectionPair>& Pairs() const { return fPairs; }

public slots:
    void UpdateLatticeParameters();
    void CalculateAngles();
    void h1Edited(const QString& text) { IndexEdited(0, 0, text); }
    void k1Edited(const QString& text) { IndexEdited(0, 1, text); }
    void l1Edited(const QString& text) { IndexEdited(0, 2, text); }
    void h2Edited(const QString& text) { IndexEdited(1, 0, text); }
    void k2Edited(const QString& text) { IndexEdited(1, 1, text); }
    void l2Edited(const QString& text) { IndexEdited(1, 2, text); }

private:
    void BuildForm();
    void ShowCell();
    void IndexEdited(int which, int index, const QString& text);
    // Length and spacing of reflection 0 or 1, with its index fields when asked.
    void ShowReflection(int which, bool indices);
    QLineEdit* Field(const char* name) const;
    TCellGeometry fCell;
    THkl fReflections[2] = {THkl{1, 0, 0}, THkl{0, 1, 0}};
    std::vector<TReflectionPair> fPairs;
    QListWidget* fList = nullptr;
};
