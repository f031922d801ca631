#pragma once
// A crystal's atoms by element and site: show or hide them, colour them and
// set their drawing radius per element, site or atom, written into the
// crystal's atoms at once. Site numbers are names in this view only. Modeless;
// the crystal owns it and replaces it when it rebuilds. Interface thread only.
#include <QDialog>
#include <QItemDelegate>
#include <vector>

#include "crystal/model/SiteGroups.h"
#include "crystal/model/TCrystalObject.h"

class QTreeWidget;
class QTreeWidgetItem;
struct TAtom;

// The "Color" column: a white frame 3 pixels inside the cell holding the
// colour 3 pixels further in, both outlined in black, readable on a selected row.
class TSiteBrowserColumnDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TSiteBrowser : public QDialog, public TCrystalLinkedWindow {
    Q_OBJECT
public:
    TSiteBrowser(TCrystalObject* crystal, QWidget* parent = nullptr);
    ~TSiteBrowser() override;

    void DetachCrystal() override { fCrystal = nullptr; }
    QWidget* Widget() override { return this; }
    bool IsShown() override { return isVisible(); }
    QRect Placement() override { return geometry(); }
    void SetPlacement(const QRect& place) override { setGeometry(place); }
    void AtomPropertiesChanged() override;
    QTreeWidget* Tree() const { return fTree; }

public slots:
    void itemClicked(QTreeWidgetItem* item, int column);
    void onTreeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onTreeWidgetItemTextChanged(QTreeWidgetItem* item, int column);

private:
    void BuildTree();
    // The atoms under a row (one for an atom row).
    std::vector<TAtom*> AtomsUnder(QTreeWidgetItem* item) const;
    void DeriveShowState(QTreeWidgetItem* item);
    // `properties`: radii or colours changed (passed on to the simulation).
    void CrystalChanged(bool properties = false);

    TCrystalObject* fCrystal = nullptr;
    TAtom* fAtoms = nullptr;
    int fAtomCount = 0;
    QTreeWidget* fTree = nullptr;
    std::vector<TSiteElementGroup> fGroups;
    QTreeWidgetItem* fLastClicked = nullptr;
    bool fEditingRadius = false;
};

TCrystalLinkedWindow* MakeSiteBrowser(TCrystalObject* crystal, QWidget* parent);
