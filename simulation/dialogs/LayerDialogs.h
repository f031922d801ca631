#pragma once
// The dialogs that define the layers (phase gratings) of a layered
// simulation and their stacking sequence. Each works on the simulation and
// leaves it unchanged when cancelled; the document's modified flag and
// calculation state follow what OK changed. Interface thread only.
#include <vector>

#include <QDialog>
#include <QItemDelegate>
#include <QWidget>

#include "crystal/model/LayFile.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TLayeredSimulation;
class TSimulationDocument;

// The colour column of a layer table: the layer's colour as a swatch 4 pixels
// inside the cell, outlined in black, on the highlight when the row is selected.
class TPotentialDisplayWidgetColumnDelegate : public QItemDelegate {
public:
    using QItemDelegate::QItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Layers Info": add potential files as layers, delete them, set their
// thickness and colour.
class TDefineLayersDialog : public QDialog {
    Q_OBJECT
public:
    TDefineLayersDialog(TLayeredSimulation& simulation, QWidget* parent = nullptr);
    QTreeWidget* Table() const { return fTable; }

public slots:
    void accept() override;
    void reject() override;
    void addPotentialFile();
    void deletePotentialFile();
    void itemClicked(QTreeWidgetItem* item, int column);
    // A thickness typed into the current row goes to its layer when it is larger than 0.
    void updateSliceThickness();
    // Refills the table from the layers (paths centred); no row is current after it.
    void updatePotentialList();

private:
    TLayeredSimulation& fSimulation;
    TLayerList fOriginal;  // put back on Cancel
    QTreeWidget* fTable = nullptr;
    QPushButton* fDelete = nullptr;
};

// The stack drawing: one band per entry, its height in proportion to the
// layer's thickness, the first entry at the top.
class TSpecimenWidget : public QWidget {
public:
    TSpecimenWidget(const TLayerList& layers, const std::vector<int>& sequence, QWidget* parent = nullptr);
    void SetTotalThickness(float total) { fTotal = total; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TLayerList& fLayers;
    const std::vector<int>& fSequence;
    float fTotal = 0.0f;
};

// "Stacking Sequence Control": the sequence as text, built with Deposit,
// Insert, Repeat and Reset.
class TStackingDialog : public QDialog {
    Q_OBJECT
public:
    TStackingDialog(const TLayerList& layers, QWidget* parent = nullptr);
    const std::vector<int>& Sequence() const { return fSequence; }
    QPlainTextEdit* TextEdit() const { return fText; }
    float TotalThickness() const { return fTotal; }

public slots:
    void deposit();
    void insert();
    void repeat();
    void reset();
    void updateStackingString();

private:
    void RewriteText();

    const TLayerList& fLayers;
    std::vector<int> fSequence;
    float fTotal = 0.0f;
    QPlainTextEdit* fText = nullptr;
    QLabel* fThickness = nullptr;
    TSpecimenWidget* fDrawing = nullptr;
};

// The define-layers command ('dfpg'): true when OK changed the layers.
bool RunDefineLayersDialog(TSimulationDocument& document, QWidget* parent);
// The stacking command ('stpg'): true when OK changed the sequence. Without
// a layer it shows "No Phasegratings have been defined".
bool RunStackingDialog(TSimulationDocument& document, QWidget* parent);
