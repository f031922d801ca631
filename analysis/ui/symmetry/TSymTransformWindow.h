#pragma once
// "Crystal Symmetry Transform Window": one crystal's symmetry operators, basis
// atoms and unit-cell atoms before and after a change of unit cell. The user
// types the matrix T (X' = TX) and the origin shift and converts; the combo box
// replaces the original operators by those of another space group (and
// setting); "Export New Set..." writes the converted set as a structure file.
// The window copies what it needs of the crystal when it opens, so the
// simulation document may close first.
#include <memory>

#include "analysis/symmetry/SpaceGroupTransform.h"
#include "app/window/TWindow.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCrystal;

class TSymTransformWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'SymT';
    // The export's microscope line and folder are those of the simulation
    // current when it runs.
    explicit TSymTransformWindow(const TCrystal& crystal);

    const TSpaceGroupTransform& Transform() const { return *fTransform; }

public slots:
    void ExportTransformedSet();
    void convertSymmetries();
    void setNewSpacegroup(int system);

private:
    void BuildForm();
    void FillOperators(QListWidget* list, const TOperatorList& operators);
    void FillAtoms(QListWidget* list, const std::vector<TAtom>& atoms);

    std::unique_ptr<TSpaceGroupTransform> fTransform;
    QListWidget *fOriginalOperators = nullptr, *fNewOperators = nullptr, *fOriginalBasis = nullptr,
                *fNewBasis = nullptr, *fOriginalAtoms = nullptr, *fNewAtoms = nullptr;
    QLineEdit* fMatrix[3][3] = {};
    QLineEdit* fOrigin[3] = {};
    QLineEdit* fNumber = nullptr;
    QComboBox* fChooser = nullptr;
    QPushButton *fExport = nullptr, *fConvert = nullptr;
};
