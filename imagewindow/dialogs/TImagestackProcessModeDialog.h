#pragma once
// The question asked before a command runs on a stack kept in its file:
// process the whole stack (results streamed to a new MRC file) or only the
// shown image.
#include <QDialog>

class QRadioButton;

class TImagestackProcessModeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TImagestackProcessModeDialog(QWidget* parent = nullptr);
    bool WholeStackChosen() const;
    QRadioButton* ImageStackButton() const { return fImageStack; }
    QRadioButton* ImageButton() const { return fImage; }

private:
    QRadioButton* fImageStack = nullptr;
    QRadioButton* fImage = nullptr;
};

// False on Cancel (processWholeStack untouched); on OK *processWholeStack
// tells the choice. Callers preset it to true.
bool AskImageStackProcessMode(QWidget* parent, bool* processWholeStack);
