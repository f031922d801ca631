#pragma once
// "Find Focus Search Parameters": the microscope, peak-finding and focus-range
// fields of the focus-search record. OK stores them only when every field
// reads as a number and the record is usable (a message in the dialog says
// which field is not); Cancel leaves the record as it was.
#include <QDialog>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
struct TFocusSearchRecord;

class TFocusSearchDialog : public QDialog {
    Q_OBJECT
public:
    TFocusSearchDialog(TFocusSearchRecord* record, QWidget* parent = nullptr);
    QString Problem() const;
public slots:
    void accept() override;
private:
    TFocusSearchRecord* fRecord;
    QLineEdit *fVoltage, *fCs, *fDelta, *fDivergence, *fCalibration, *fExclusion, *fCenterRadius, *fMaxRings,
        *fMaxFocus, *fMinFocus;
    QCheckBox *fCenterOfMass, *fRemoveInner, *fReport;
    QGroupBox* fRange;
    QLabel* fProblem;
};

// Reads a field as a float; false when it holds no number.
bool ReadFocusField(const QLineEdit* edit, float& value);

// The row of the maximum-rings field, which sits inside its sentence.
void AddMaxRingsRow(QFormLayout* form, QLineEdit* field);
