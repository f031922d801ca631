#pragma once
// "Import Raw Image": how a bare pixel file is read (data type, size, angle,
// data offset, byte swapping, range of images). The size estimate follows the
// fields while "Automatically Estimate Sizes" is checked.
#include "fileformats/open/RawImport.h"
#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;


class TImportRawImageDialog : public QDialog {
    Q_OBJECT
public:
    // The width and height start from the run's defaults when the file has
    // the length of the file last imported, else from the estimate.
    TImportRawImageDialog(TRawImportRecord* record, QWidget* parent = nullptr);

    QComboBox* dataType;
    QCheckBox* adjustSize;
    QLineEdit* imageWidth;
    QLineEdit* imageHeight;
    QLineEdit* imageAngle;
    QLineEdit* byteOffset;
    QCheckBox* swapBytes;
    QGroupBox* multiImageFile;
    QLineEdit* imageDepth;
    QLineEdit* readFrom;
    QLineEdit* readTo;
    QCheckBox* readAll;
    QLabel* fileName;
    QLabel* fileLength;

public slots:
    void dataTypeChanged(int index);
    void offsetChanged(const QString& text);
    void depthChanged(const QString& text);
    void widthChanged(const QString& text);
    void heightChanged(const QString& text);
    void setMultiImageFile(bool on);
    void setReadAll(bool on);
    void setReadFrom(const QString& text);
    void setReadTo(const QString& text);
    void accept() override;

private:
    void Estimate();
    void SizeFromOneSide(std::int64_t given, QLineEdit* otherField, bool givenIsWidth);
    bool Estimating() const;

    TRawImportRecord* fRecord;
    std::int64_t fBytesPerPixel = 2;
    std::int64_t fDataBytes = 0;
    std::int64_t fPixelsPerImage = 0;
    std::int64_t fOffset = 0;
    std::int32_t fDepth = 1;
    std::int32_t fReadFrom = 1;
    std::int32_t fReadTo = 1;
    int fDataType = 4;
};
