#pragma once
// The modal look dialog of a line object ("Line Properties", "Ruler
// Properties") and of a line trace ("Line Trace Properties", with the
// integration width). OK writes the values into the object; numbers that
// cannot be a width (0, negative, not a number) are refused with a message
// and the dialog stays open.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TLine;
class TLineTrace;

class TLinePropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLinePropertiesDialog(TLine* line, QWidget* parent = nullptr);
    bool SetGlobally() const;

public slots:
    void accept() override;

private:
    TLine* fLine;
    TLineTrace* fTrace = nullptr;
    QLineEdit* fLineWidth = nullptr;
    QLineEdit* fHandleSize = nullptr;
    QLineEdit* fIntegration = nullptr;
    QPushButton* fLineColor = nullptr;
    QPushButton* fHandleColor = nullptr;
    QCheckBox* fGlobal = nullptr;
    QLabel* fMessage = nullptr;
    QColor* fChosenLine = nullptr;
};

// Runs the dialog for a line (through the program's modal-dialog runner);
// true when accepted. setGlobally, when given, tells whether the user asked
// for the look to become the default of the line's family.
bool EditLineProperties(TLine* line, QWidget* parent, bool* setGlobally = nullptr);

// A double click on a line: a trace asks for its integration width (a whole
// number; below 1 gives 1, more than both image sides the larger side),
// other lines open their look dialog.
void EditLineOnDoubleClick(TLine* line, QWidget* parent);
