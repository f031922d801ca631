#pragma once
// The table that lists atoms: every change of a text cell becomes one signal
// with row, column and text, and a double click on the colour swatch (last
// column) picks the row's colour. Interface thread only.
#include <QTableWidget>

struct TAtom;

class TAtomTable : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kColorColumn = 7;
    explicit TAtomTable(QWidget* parent = nullptr);

    // The eight columns Symbol, X, Y, Z, DW, OCC, Radius and Color.
    void SetupAtomColumns();
    // The swatch of a row (decoration of the colour column).
    void SetRowColor(int row, const QColor& color);
    QColor RowColor(int row) const;

signals:
    void colorChanged(int row, QColor color);
    void textChanged(int row, int column, QString text);

public slots:
    void handleCellDoubleClicked(int row, int column);
    void handleCellChanged(int row, int column);
};

// Symbol and label as one cell text ("Cu" and "1" show as "Cu1").
QString AtomSymbolText(const TAtom& atom);

class QAbstractItemView;
// Commits a cell editor still open in the view (a Tab in the editor, which also
// moves on to the next cell); nothing when no editor is open.
void CommitOpenCellEditor(QAbstractItemView* view);
