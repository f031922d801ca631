#pragma once
// Looks through a numbered image series one image at a time, as read or as
// its Fourier transform, before a stack is built from it or it is aligned.
// Reads the series record and never writes it.
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QRadioButton;
class TImage;
class TImageWidget;
struct TIERecord;

class TImageSeriesInspectionDialog : public QDialog {
    Q_OBJECT
public:
    TImageSeriesInspectionDialog(TIERecord* record, QWidget* parent = nullptr);

    TImageWidget* View() const { return fView; }
    int Index() const { return fIndex; }

public slots:
    void viewImage();
    void viewFourierTransform();
    void viewNextImage();
    void viewPreviousImage();

private:
    TIERecord* fRecord;
    TImage* fImage = nullptr; // owned by the view
    bool fShowingImage = true;
    std::int16_t fIndex = 0;
    TImageWidget* fView = nullptr;
    QRadioButton* fViewImage = nullptr;
    QRadioButton* fViewTransform = nullptr;
    QLabel* fImageName = nullptr;
    QPushButton* fPrevious = nullptr;
    QPushButton* fNext = nullptr;

    // The image at an index of the series (a plain copy the caller owns) and
    // its label; null when nothing could be read.
    TImage* ReadImageAt(int index, const QString& path, QString& label) const;
    QString FileNameAt(int index) const;
    // Steps by +1 or -1; the index returns when the image cannot be read.
    void Step(int step);
    void Show(TImage* image);
};
