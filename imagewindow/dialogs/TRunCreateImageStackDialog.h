#pragma once
// Defines a numbered series of image files for a new stack: the first file,
// the base name before the sequence number, the number of images and the
// number increment, written into a series record the caller owns. Create
// Stack is offered only once the series' next and last files were found.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
struct TIERecord;

class TRunCreateImageStackDialog : public QDialog {
    Q_OBJECT
public:
    TRunCreateImageStackDialog(TIERecord* record, QWidget* parent = nullptr);

    // Reads the fields into the record, finds the sequence number of the
    // chosen file and looks for the series' next and last files. False
    // (after an alert) when the series does not check out.
    bool VerifySeries();

public slots:
    void selectFirstImage();
    void checkImageSeries();
    void accept() override;

private:
    TIERecord* fRecord;
    QString fPath;
    QLineEdit* fBaseName = nullptr;
    QLabel* fFileName = nullptr;
    QLineEdit* fNumberOfImages = nullptr;
    QLineEdit* fNumberIncrement = nullptr;
    QPushButton* fCheckSeries = nullptr;
    QPushButton* fCreate = nullptr;

    void CopyFieldsToRecord();
    void OfferCreate();
};

// New Stack...: the dialog on a fresh series record, then the stack read
// from the series files and shown.
void RunNewImageStackCommand();
