#pragma once
// The series dialog of Align Image Series: a numbered series named by its
// first file (base name, first number and its width, suffix, number of
// images and increment, checked on disk), or one multi-image file (MRC, DM3,
// DM4) read into a stack that the record keeps; and the alignment options
// (phase or cross correlation with its cut-off, exported shifts, whole-pixel
// shifts). Align writes the record and closes; the command then reads and
// aligns the series. Base names stay inside the chosen folder.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
struct TIERecord;

class TAlignImageSeriesDialog : public QDialog {
    Q_OBJECT
public:
    TAlignImageSeriesDialog(TIERecord* record, QWidget* parent = nullptr);

    // Reads the series fields into the record and checks the series on disk;
    // false after an alert.
    bool ValidateImageSeries();
    // Align passed its checks and wrote the record.
    bool Validated() const { return fValidated; }

public slots:
    void selectAlignmentSeries();
    void selectFirstImage(QString path);
    void selectMRCFile(QString path);
    void checkImageSeries();
    void accept() override;

private:
    void OfferAlign();
    void Calibrate(class TImage& image);

    TIERecord* fRecord;
    QString fPath;
    bool fValidated = false;
    QLineEdit *fBaseName = nullptr, *fNumberOfImages = nullptr, *fNumberIncrement = nullptr, *fCutoff = nullptr;
    QLabel* fFileName = nullptr;
    QPushButton *fCheck = nullptr, *fAlign = nullptr;
};

// The command's dialog step (for SetImageSeriesDialogRunner): true when Align was pressed.
bool RunAlignImageSeriesDialog(TIERecord& record, QWidget* parent);
