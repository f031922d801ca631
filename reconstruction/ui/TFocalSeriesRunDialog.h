#pragma once
// What the three run dialogs of focal-series reconstruction share (the
// Gerchberg-Saxton, Shiske-filter and transport-of-intensity dialogs): the
// choice of the series (a numbered image file, with the MAL file beside a
// ".dat" series when the user wants it; a MAL file; the parameter file of a
// previous run; one multi-image file; an image stack or volume open in a
// window), its verification before OK and before the customisation dialog
// (counts refused before anything is allocated, the running number found in
// the first file's name, the next and the last file present), the choice
// of a predefined microscope, and the customisation of the per-image focus
// values and areas.
//
// The dialog works on its own copy of the record: Cancel (or closing it)
// leaves the caller's record as it was; OK stores the form and hands the
// copy, with the stack and the start exit wave it chose, to the record.
// Controls are found by their object names; one that a form lacks is skipped.
// Interface thread only.
#include <QDialog>
#include <QList>
#include <QPointer>

#include "fileformats/open/TIERecord.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImage;
class TImageWindow;
class TMicroscope;
struct TMicroscopeListEntry;

class TFocalSeriesRunDialog : public QDialog {
    Q_OBJECT
public:
    enum Kind { kGerchbergSaxton, kShiske, kTransportOfIntensity };
    TFocalSeriesRunDialog(TIERecord* record, Kind kind, QWidget* parent);
    ~TFocalSeriesRunDialog() override;

    TIERecord& Work() { return fWork; }
    Kind DialogKind() const { return fKind; }
    // What choosing a file in "Open Reconstruction File" does.
    void SetSeriesFirstFile(const QString& path);
    // The check made before OK and before the customisation dialog; false
    // after telling the user why.
    bool VerifyReconstructionSeries();
    // A one-file series whose stack is not held yet: read it from the path.
    bool SetImageStackFromFile(const QString& path);

public slots:
    void selectReconstructionSeries();
    void selectReconstructionImageStack(int index);
    void selectMicroscope(int index);
    void customizeReconstruction();

protected:
    QLineEdit* Field(const char* name) const;
    QCheckBox* Check(const char* name) const;
    QGroupBox* Group(const char* name) const;
    QPushButton* OkButton() const;
    void SetField(const char* name, const QString& text) const;
    void SetNumber(const char* name, double value) const;
    void SetChecked(const char* name, bool on) const;
    // A field as a number: false (after a message naming the label) when it
    // is not one; "N/A" in the focus step reads as the record's step.
    bool ReadNumber(const char* name, const char* label, float& value) const;
    bool ReadWhole(const char* name, const char* label, int low, int high, int& value) const;

    // The end of a subclass's construction: the series reset, the stack
    // choice filled, the fields from the record, the OK button's state,
    // the microscope choice, the connections.
    void FinishConstruction(const QString& okText);
    void EnableRun();
    void ShowSeriesFocus();
    // The chosen stack's own focus values, when it carries one per image.
    void TakeStackFocusValues();
    void ShowNumbers(bool stackSeries);
    void ShowMicroscope(const TMicroscope& microscope, bool recordUnits);
    void ShowEntry(const TMicroscopeListEntry& entry);
    // Fields of the form from the record (after a parameter file).
    virtual void ShowRecordFields();
    // Hands the copy (with its stack and exit wave) to the caller's record.
    void CommitRecord();
    // Unless the focus values are per image: the step of the form and every
    // image's focus from the first focus and the step, image i at i steps,
    // or with `byNumber` at i x increment steps (i counting the images used).
    void RecomputeFocusValues(bool byNumber = true);
    // The program's default microscope takes the record's (converted to A
    // and rad).
    void UseAsDefaultMicroscope();

private:
    void SetupSeriesFromImageFile(const QString& path);
    void SetupSeriesFromMalFile(const QString& path);
    void SetupSeriesFromReconstructionFile(const QString& path);
    void SetupSeriesFromMultiImageFile(const QString& path);
    void ApplyCalibration(TImage& image);
    void ReadCompanionMalFile(const QString& path);
    void SetupMicroscopeChoice();
    void FillStackChoice();

protected:
    TIERecord* fTarget;
    TIERecord fWork;
    Kind fKind;
    bool fReady = false;
    QList<QPointer<TImageWindow>> fOffered;
    QComboBox* fStackChoice = nullptr;
    QComboBox* fMicroscopeChoice = nullptr;
};
