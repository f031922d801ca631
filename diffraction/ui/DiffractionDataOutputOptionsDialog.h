#pragma once
// "Output Options": four pairs of choices for writing a table of reflections. It
// holds only its form; no output reads the choices yet.
#include <QDialog>

class TDiffractionDataOutputOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDiffractionDataOutputOptionsDialog(QWidget* parent);
};
