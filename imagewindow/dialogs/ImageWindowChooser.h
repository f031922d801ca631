#pragma once
// A combo box of the open image windows a two-image command may take
// (plain, simulated and stack images; never volume sections), in opening
// order, with the windows kept beside it. Windows are held by QPointer: one
// that closes while the dialog is open yields no image.
#include <QList>
#include <QPointer>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QString;
class QWidget;
class TImage;
class TImageWindow;

class TImageWindowChooser {
public:
    // Fills the box; with `startAt` listed, its entry becomes current.
    // `accept` picks the image kinds listed (null: 'imag', 'simg', 'stkI').
    void Fill(QComboBox* box, const QWidget* startAt, bool (*accept)(const TImage&) = nullptr);
    bool IsEmpty() const { return fWindows.isEmpty(); }
    // The image of the chosen window; null when none is chosen or it closed.
    TImage* ChosenImage() const;
    TImageWindow* ChosenWindow() const;

private:
    QComboBox* fBox = nullptr;
    QList<QPointer<TImageWindow>> fWindows;
};

// 'imag', 'simg' and 'stkI'.
bool IsTwoImageCandidate(const TImage& image);

// A labelled, named, empty chooser box added to a dialog's layout.
QComboBox* AddImageChooserBox(QBoxLayout* layout, const QString& label, const char* objectName,
                              const char* labelName = nullptr);

// A named number field; its value is 0 unless the text is a finite number.
QLineEdit* NamedNumberField(const char* name, const char* text);
float NumberFieldValue(const QLineEdit* field);
