#pragma once
// "Define Active Atoms": which elements of the structure take part in a
// structure refinement. Inactive elements on the left, active ones on the
// right; the buttons move the current entry across. OK rewrites the engine's
// list of active elements from the right-hand list, Cancel leaves it.
#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class StructureRefinement;

class TActiveElementsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TActiveElementsDialog(StructureRefinement& engine, QWidget* parent = nullptr);
    void accept() override;

    QListWidget* fInactive = nullptr;
    QListWidget* fActive = nullptr;
    QPushButton* fMakeInactive = nullptr;
    QPushButton* fMakeActive = nullptr;

public slots:
    void selectActiveAtom(QListWidgetItem* item);
    void selectInactiveAtom(QListWidgetItem* item);
    void makeInactive();
    void makeActive();

private:
    StructureRefinement& fEngine;
};

// Runs the dialog on the engine; true when accepted.
bool EditActiveElements(StructureRefinement& engine);
