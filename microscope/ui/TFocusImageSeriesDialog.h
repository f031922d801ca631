#pragma once
// "Find Focus From Image Series": names a focal series (its first numbered
// file, or a MAL parameter file), pages through it and sets the microscope,
// peak-finding and expected-focus values. The dialog works on a copy of the
// focus-search record: only "Find Focii" with a usable series writes it back,
// so Cancel changes nothing.
#include <QDialog>
#include <memory>

#include "microscope/FocusSearchRecord.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImage;

class TSeriesPreview : public QWidget {
public:
    explicit TSeriesPreview(QWidget* parent);
    void SetImage(std::unique_ptr<TImage> image);
    const TImage* Image() const { return fImage.get(); }
protected:
    void paintEvent(QPaintEvent*) override;
private:
    std::unique_ptr<TImage> fImage;
    QImage fPicture;
};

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

private:
    void ShowImageAt(int position);
    void RefreshFindButton();
    void ShowRecordValues();
    void Say(const QString& text);

    TFocusSearchRecord* fRecord;
    TFocusSearchRecord fWork;
    int fPosition = 0;
    TSeriesPreview* fPreview = nullptr;
    QLabel *fFileName = nullptr, *fProblem = nullptr;
    QLineEdit *fBaseName, *fCount, *fIncrement, *fNumber, *fVoltage, *fCs, *fDelta, *fDivergence, *fCalibration,
        *fExclusion, *fCenterRadius, *fMaxRings, *fFocusStart, *fVariance, *fFocusStep;
    QCheckBox *fCenterOfMass, *fRemoveInner;
    QGroupBox* fUseFocus;
    QPushButton *fFind = nullptr, *fNext = nullptr, *fPrevious = nullptr;
};
