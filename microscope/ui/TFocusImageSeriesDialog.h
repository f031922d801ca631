#pragma once
// "Find Focus From Image Series": names a focal series (its first numbered
// file, a MAL parameter file, one multi-image DM3/DM4/MRC/SER file or a stack
// shown in an image window), pages through it and sets the microscope,
// peak-finding and expected-focus values. The dialog works on a copy of the
// focus-search record: only "Find Foci" with a usable series writes it back,
// so Cancel changes nothing.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>

#include "microscope/FocusSearchRecord.h"

class QCheckBox;
class QComboBox;
class TImageWindow;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImage;
class TImageWidget;

// Reads image k of a series described by the record: a copy of the stack's
// image, a raw file with the record's layout, or a file by its suffix.
std::unique_ptr<TImage> ReadSeriesImage(const TFocusSearchRecord& record, int k, QString& error);

class TFocusImageSeriesDialog : public QDialog {
    Q_OBJECT
public:
    TFocusImageSeriesDialog(TFocusSearchRecord* record, QWidget* parent = nullptr);
    ~TFocusImageSeriesDialog() override;

    const TFocusSearchRecord& Working() const { return fWork; }
    int CurrentPosition() const { return fPosition; }
    QString Problem() const;

public slots:
    void accept() override;
    void selectImageSeries();
    void next();
    void previous();
    bool VerifyInput();
    void selectMALInputFile(const QString& path);
    bool selectFirstImage(const QString& path);
    void selectImageStack(int index);
    void selectMultiImageFile(const QString& path);
    bool setImageStackFromFile(const QString& path);

private:
    // Shows image `position`; browsing shows it in the entire-image survey
    // mode and reports an image that cannot be read.
    void ShowImageAt(int position, bool browsing = false);
    void RefreshFindButton();
    void ShowRecordValues();
    void Say(const QString& text);
    void CalibrationFromImage(TImage& image);
    void ShowMultiImageSeries(const QString& shownName, const QString& baseText);

    TFocusSearchRecord* fRecord;
    TFocusSearchRecord fWork;
    int fPosition = 0;
    TImageWidget* fPreview = nullptr;
    QLabel *fFileName = nullptr, *fProblem = nullptr;
    QLineEdit *fBaseName, *fCount, *fIncrement, *fNumber, *fVoltage, *fCs, *fDelta, *fDivergence, *fCalibration,
        *fExclusion, *fCenterRadius, *fMaxRings, *fFocusStart, *fVariance, *fFocusStep;
    QCheckBox *fCenterOfMass, *fRemoveInner;
    QComboBox* fStacks = nullptr;
    QList<QPointer<TImageWindow>> fStackWindows;  // item i + 1 of fStacks
    QGroupBox* fUseFocus;
    QPushButton *fFind = nullptr, *fNext = nullptr, *fPrevious = nullptr;
};
