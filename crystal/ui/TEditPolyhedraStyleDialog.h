#pragma once
// The drawing style of a crystal's coordination polyhedra, one row per kind
// (central element, ligand, coordination) grouped by central element: shown,
// colour and opacity, written into the crystal's style list at once. The rows
// are checked against the crystal's current list before every use, and the
// tree is built again when the crystal replaced its list. Modeless; the crystal
// owns it. Interface thread only.
#include <QDialog>
#include <QItemDelegate>
#include <QWidget>
#include <vector>

#include "crystal/model/TCrystalObject.h"

class QSlider;
class QTreeWidget;
class QTreeWidgetItem;
class TCoordinationShape;
class TCrystal;

// The preview of one style entry (white when there is none).
class TPolyhedraDisplayWidget : public QWidget {
    Q_OBJECT
public:
    explicit TPolyhedraDisplayWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    TCoordinationShape* shape = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The "Color" column: a swatch 4 pixels inside the cell, outlined in black, so the
// row's colour stays visible when the row is selected.
class TPolyhedraTreeWidgetColumnDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TEditPolyhedraStyleDialog : public QDialog, public TCrystalLinkedWindow {
    Q_OBJECT
public:
    TEditPolyhedraStyleDialog(TCrystal* crystal, QWidget* parent = nullptr);
    ~TEditPolyhedraStyleDialog() override;

    void DetachCrystal() override { fCrystal = nullptr; }
    QWidget* Widget() override { return this; }

    QTreeWidget* Tree() const { return fTree; }
    QSlider* Slider() const { return fSlider; }
    // The style entry of a leaf row, null for a group row or a stale one.
    TCoordinationShape* EntryOf(QTreeWidgetItem* item) const;

public slots:
    void itemClicked(QTreeWidgetItem* item, int column);
    void opacityChanged(int value);
    void updatePolyhedra();
    void dismissEditPolyhedra();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildTree();
    // Builds the tree again when the crystal's list is not the one the rows show.
    bool EnsureCurrent();
    void SetSliderQuietly(QTreeWidgetItem* leaf);

    TCrystal* fCrystal = nullptr;
    QTreeWidget* fTree = nullptr;
    QSlider* fSlider = nullptr;
    TPolyhedraDisplayWidget* fPreview = nullptr;
    QTreeWidgetItem* fLastClicked = nullptr;
    std::vector<const TCoordinationShape*> fShownList; // the list the rows were built from
    bool fReady = false;
};

TCrystalLinkedWindow* MakePolyhedraStyleDialog(TCrystalObject* crystal, QWidget* parent);
