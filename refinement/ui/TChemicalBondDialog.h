#pragma once
// "Bond Distance 'Energy'": the chemical-bond constraints of a structure
// refinement: the pair potential of the molecular-energy term and the table
// of element pairs with their optimum distance and weight, measured in space
// or in the projection plane. The bonds are lines of text in a list, read
// back into the engine's table on OK (at most its 20 entries: a 21st Add is
// refused). Add and the choice of a potential switch the engine's
// bond-distance flag at once, as the refinement's settings dialog expects.
#include <QDialog>
#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class StructureRefinement;
struct TChemicalBond;

class TChemicalBondDialog : public QDialog {
    Q_OBJECT
public:
    explicit TChemicalBondDialog(StructureRefinement& engine, QWidget* parent = nullptr);
    void accept() override;

    QListWidget* fFirstAtom = nullptr;
    QListWidget* fSecondAtom = nullptr;
    QListWidget* fBondList = nullptr;
    QLineEdit* fDistance = nullptr;
    QLineEdit* fEnergy = nullptr;
    QComboBox* fPotentialType = nullptr;
    QLabel* fPotentialDescription = nullptr;
    QLabel* fEnergyLabel = nullptr;
    QCheckBox* fTwoDBond = nullptr;
    QPushButton* fAddBond = nullptr;
    QPushButton* fDeleteBond = nullptr;
    QPushButton* fModifyBond = nullptr;

public slots:
    void selectFirstAtom(QListWidgetItem* item);
    void selectSecondAtom(QListWidgetItem* item);
    void selectBond(QListWidgetItem* item);
    void doAddBond();
    void doDeleteBond();
    void doModifyBond();
    void specifyPotentialType(int index);

private:
    QString BondLine(const QString& first, const QString& second) const;
    void ChosenDistance();

    StructureRefinement& fEngine;
    std::vector<double> fRadii;
    int fFirstRow = -1, fSecondRow = -1;
    bool fFirstChosen = false, fSecondChosen = false;
};

// "%-2.2s - %-2.2s : %.3f : %.3f : 2d" (or 3d) of one bond.
QString ChemicalBondLine(const QString& first, const QString& second, double distance, double weight, bool twoD);
// The line read back; false when it is not a bond line.
bool ParseChemicalBondLine(const QString& line, QString* first, QString* second, float* distance, float* weight,
                           bool* twoD);

// Runs the dialog on the engine; true when accepted.
bool EditChemicalConstraints(StructureRefinement& engine);
