#pragma once
// "Search for Reflections based on Angles": the angle between two reflections
// with its tolerance, the search method (angle only, with the d-spacing ratio,
// with both measured d-spacings) and whether kinematically forbidden
// reflections are left out. Shows the program's search settings and writes them
// back only on OK; a field without a number is refused.
#include <QDialog>

class TAngleSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAngleSearchDialog(QWidget* parent = nullptr);
public slots:
    void accept() override;
};
