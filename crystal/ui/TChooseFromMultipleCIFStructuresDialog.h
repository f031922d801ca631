#pragma once
// One structure of a multi-structure CIF file at a time: its name, cell,
// basis atoms, operators and a picture, with "<" and ">" to step through the
// candidates and " Select " to take the one on show. The candidates belong to
// the caller; the dialog only draws them. Interface thread only.
#include <QDialog>
#include <vector>

class QGroupBox;
class TCrystalDisplayWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TCrystal;

class TChooseFromMultipleCIFStructuresDialog : public QDialog {
    Q_OBJECT
public:
    TChooseFromMultipleCIFStructuresDialog(TCrystal** crystals, int count);

    std::vector<TCrystal*> mCrystals;
    TCrystal* mCrystal = nullptr;
    int mCount = 0;
    int mIndex = 0;

    void ShowStructure(int index);

public slots:
    void nextCrystal();
    void previousCrystal();

private:
    TCrystalDisplayWidget* fPicture = nullptr;
    QGroupBox* fBlock = nullptr;
    QLineEdit* fCell[6] = {};
    QTableWidget* fBasis = nullptr;
    QTableWidget* fOperators = nullptr;
    QLabel* fSymbol = nullptr;
    QPushButton* fPrevious = nullptr;
    QPushButton* fNext = nullptr;
};

// The dialog over the candidates: the index on show at " Select ", -1 on Cancel.
int RunCifStructureChooser(const std::vector<TCrystal*>& candidates);
// The question the CIF reader asks: nothing for one candidate (0), -1 for none.
int ChooseCifStructure(const std::vector<TCrystal*>& candidates);
