#pragma once
// "Microscope Parameter Refinement Settings": which of the eight microscope
// and specimen parameters a parameter refinement varies, their start values
// and largest steps, the figure of merit and its stop value, the annealing
// schedule, the compared region and the log file. Accepting writes it all
// into the record, and every start value (refined or not) into the
// refinement simulation and its microscope. The crystal tilt is shown as
// tilt and azimuth of the simulation's Laue-circle centre; an untouched tilt
// keeps the centre exactly.
#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ParameterRefinement;

class TParameterRefinementDialog : public QDialog {
    Q_OBJECT
public:
    TParameterRefinementDialog(ParameterRefinement* record, QWidget* parent = nullptr);
    ~TParameterRefinementDialog() override;

    QPushButton* RefineButton() const { return fRefine; }

public slots:
    void setImageArea();
    void addOrDeleteRefinementParameter();
    void compareUseXCFClicked();
    void compareUseChiSquareClicked();
    void accept() override;

private:
    struct Row {
        QCheckBox* box = nullptr;
        QLineEdit* start = nullptr;
        QLineEdit* angle = nullptr;
        QLineEdit* step = nullptr;
    };
    void BuildForm();
    void ShowRecord();

    ParameterRefinement* fRecord;
    Row fRows[8];
    QRadioButton *fXCF = nullptr, *fReciprocalXCF = nullptr, *fChiSquare = nullptr;
    QLineEdit *fStartTemperature = nullptr, *fEndTemperature = nullptr, *fDeltaTemperature = nullptr;
    QLineEdit *fAttempts = nullptr, *fSuccesses = nullptr, *fLimit = nullptr, *fFrameInterval = nullptr;
    QLabel* fFitLabel = nullptr;
    QCheckBox *fLogFile = nullptr, *fMovieFile = nullptr;
    QPushButton* fRefine = nullptr;
    QDialogButtonBox* fButtons = nullptr;
    QString fShownTilt, fShownAzimuth;  // as first shown
};
