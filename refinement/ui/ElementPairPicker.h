#pragma once
// The element-pair picker of the bond dialogs: two lists of the structure's
// atom types ("firstAtom", "secondAtom") and the Add, Delete and Modify
// buttons ("addBond", "deleteBond", "modifyBond"), which start disabled.
class QListWidget;
class QPushButton;
class StructureRefinement;

struct TElementPairPicker {
    QListWidget* first = nullptr;
    QListWidget* second = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* modify = nullptr;
};

// Made without a parent: the dialog's layout takes them.
TElementPairPicker MakeElementPairPicker(const StructureRefinement& engine);
