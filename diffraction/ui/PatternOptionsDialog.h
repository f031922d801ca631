#pragma once
// What the kinematical-CBED and reciprocal-lattice option dialogs share: building
// fields, boxes and colour buttons by object name, reading a field as a number (text
// that is not one reads as 0), the two toggles that act on the pattern at once, and
// the refusal of values the pattern cannot be drawn with.
#include <QDialog>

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
    // A message naming the first value the pattern cannot be drawn with, or empty:
    // a largest g and a disk radius that are not > 0, a table that would not fit.
    QString CheckPatternLimits(float maxG, float diskRadius, const char* diskLabel) const;
    // The working colour takes the red, green and blue of c (alpha kept).
    static void TakeColor(const QColor& c, TRGBAColor* working);

    TRecipLattice* fPattern;
};

// Improper Value for <label>: it must be greater than 0.
QString PatternValueNotPositive(const char* label);
