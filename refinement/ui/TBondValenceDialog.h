#pragma once
// "Bond Distance 'Energy'" of the bond-valence sums: the engine's list of
// element pairs with their bond-length range, target valence sum and
// tolerance, bond-valence parameters R0 and b and weight, edited as a table.
// Two elements are picked from the structure's atom types, the seven fields
// typed, and rows added, modified or deleted; OK rebuilds the engine's list
// from the table (entries written here are set, so the refinement uses the
// active ones), Cancel leaves it.
#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class StructureRefinement;

class TBondValenceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TBondValenceDialog(StructureRefinement& engine, QWidget* parent = nullptr);
    void accept() override;

    QListWidget* fFirstAtom = nullptr;
    QListWidget* fSecondAtom = nullptr;
    QTableWidget* fTable = nullptr;
    // minDistance, maxDistance, valence, valenceTolerance, bondConstant (R0), bFactor (b), weight
    QLineEdit* fFields[7] = {};
    QLineEdit* fGlobalWeight = nullptr;
    QPushButton* fAddBond = nullptr;
    QPushButton* fDeleteBond = nullptr;
    QPushButton* fModifyBond = nullptr;

public slots:
    void selectFirstAtom(QListWidgetItem* item);
    void selectSecondAtom(QListWidgetItem* item);
    void selectBond(QTableWidgetItem* item);
    void doAddBond();
    void doDeleteBond();
    void doModifyBond();
    void rowClicked(int row);

private:
    void FillBondTable();
    void ShowBond(int row);
    void SetRow(int row, const QString& first, const QString& second, const QStringList& numbers);

    StructureRefinement& fEngine;
    QString fFirstSymbol, fSecondSymbol;
    bool fFirstChosen = false, fSecondChosen = false;
};

// Runs the dialog on the engine; the list is left as it was unless accepted.
bool EditBondValences(StructureRefinement& engine);
