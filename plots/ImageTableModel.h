#pragma once
// The pixel values of an image as a table model: one row per image row and
// one column per pixel; complex images give two columns per pixel, the real
// part then the imaginary part ("3 re", "3 im"). Without an image it is a
// grid of texts that a result producer fills cell by cell. A text set for a
// cell is shown in place of its value.
#include "plots/ResultHighlight.h"
#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

class TImage;

// What cell (row, column) of a grid without an image shows at first (counted
// from 0): the number 1000 row + column.
QString GridCellNumber(int row, int column);

class TImageTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TImageTableModel(QObject* parent = nullptr);

    TImage* Image() const { return fImage; }
    // Resets the model to the image (or to an empty table).
    void SetImage(TImage* image);
    // After the image's pixels or size changed; cell texts stay while the
    // size does.
    void Refresh();
    // A grid without an image: cell (row, column) shows 1000 row + column.
    void SetGrid(int rows, int columns);
    // Cells counted from 0; false (nothing set) outside the table.
    bool SetCellText(int row, int column, const QString& text);
    // The text a cell shows; empty outside the table.
    QString CellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The cells of a grid without an image can be edited; values cannot.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The value a cell shows (NaN outside the image).
    double CellValue(int row, int column) const;

    // Result tables: the best cell bold, the cells beyond the threshold red,
    // values written by the magnitude rule.
    void SetHighlight(const TResultHighlight& highlight);
    const TResultHighlight& Highlight() const { return fHighlight; }
    // Titles replacing the numbered headers (empty: numbers).
    void SetHeaderTitles(const QStringList& columns, const QStringList& rows);
    const QStringList& ColumnTitles() const { return fColumnTitles; }
    const QStringList& RowTitles() const { return fRowTitles; }
    // How cell texts sit in their cells; numbers to the right unless a table says otherwise.
    void SetTextAlignment(Qt::Alignment alignment) { fAlignment = alignment; }

private:
    TImage* fImage = nullptr;
    int fRows = 0;
    int fColumns = 0;
    bool fComplex = false;
    TResultHighlight fHighlight;
    bool fHighlighted = false;
    QStringList fColumnTitles, fRowTitles;
    QHash<quint64, QString> fTexts; // by row * columns + column
    bool fGrid = false;
    Qt::Alignment fAlignment = Qt::AlignRight | Qt::AlignVCenter;
};
