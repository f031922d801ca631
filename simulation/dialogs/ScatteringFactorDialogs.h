#pragma once
// The choice of scattering factors of a simulation document (electron factors, or
// X-ray factors with four or five Gaussians through Mott-Bethe) and the two tables
// that show the fit parameters. Interface thread only.
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QRadioButton;
class TSimulationDocument;

class TScatteringFactorOptionDialog : public QDialog {
    Q_OBJECT
public:
    TScatteringFactorOptionDialog(TSimulationDocument& doc, QWidget* parent);
    // After OK: whether the document's choice changed.
    bool Changed() const { return fChanged; }
public slots:
    void selectElectronFit(bool on);
    void selectXRayFit(bool on);
    void accept() override;
private:
    TSimulationDocument& fDoc;
    bool fElectron = false;
    bool fFiveGaussians = true;
    bool fChanged = false;
};

// The contents of a parameter table: one row per element (or atom type of the
// document's specimen), numbers in the general format with 6 significant digits.
struct TScatteringTable {
    QString title;
    QStringList columns;
    QStringList rows;
    std::vector<std::vector<double>> values;
};
// Electron fit: a[1], b[1] ... a[4], b[4] per row.
TScatteringTable ElectronScatteringTable(const TSimulationDocument* doc);
// X-ray fit: eleven columns (five Gaussians and c), or nine for a document that uses
// the four-Gaussian fit.
TScatteringTable XRayScatteringTable(const TSimulationDocument* doc);

