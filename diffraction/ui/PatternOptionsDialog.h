#pragma once
// What the kinematical-CBED and reciprocal-lattice option dialogs share: fields,
// boxes and colour buttons placed in grids by object name, reading a field as a
// number (text that is not one reads as 0), the two toggles that act on the pattern
// at once, and the refusal of values the pattern cannot be drawn with (the checks
// of every pattern dialog, patterndialog::).
#include <QDialog>

#include <QStringList>

#include "core/ValueTypes.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QRadioButton;
class TColorButton;
class TRecipLattice;

class TPatternOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent);

protected slots:
    // The pattern's flag at once; the dependent boxes enabled exactly when on.
    void drawKikuchiLinesToggled(bool on);
    void showDSpacingsToggled(bool on);

protected:
    QLineEdit* AddField(QGridLayout* grid, int row, int column, const char* name, const char* label,
                        const QString& text);
    QCheckBox* AddCheck(QGridLayout* grid, int row, int column, const char* name, const char* label);
    QRadioButton* AddRadio(QGridLayout* grid, int row, int column, const char* name, const char* label);
    TColorButton* AddColor(QGridLayout* grid, int row, int column, const char* name, const char* label);
    QLineEdit* Field(const char* name) const;
    QCheckBox* Check(const char* name) const;
    QRadioButton* Radio(const char* name) const;
    float Number(const char* name) const;
    // The d-spacing and Kikuchi boxes from the pattern, dependents enabled by their rule.
    void ShowLabelFlags();
    // Controls at 8 points under a dialog font of 11, and the OK/Cancel box.
    void FinishForm(QGridLayout* outer, int row, int column, int columnSpan);
    // The values no pattern can be drawn with, named: a largest g, disk radius or
    // excitation-error limit not > 0, a negative least structure factor, a table for
    // maxG that would not fit. Empty when all can be used.
    QStringList CheckPatternLimits(float maxG, const char* diskField, const QString& diskLabel) const;

    TRecipLattice* fPattern;
};
