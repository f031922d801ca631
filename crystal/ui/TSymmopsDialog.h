#pragma once
// The symmetry operators of one crystal as a table of x, y and z parts. The
// crystal changes only on OK, which rewrites its operator list from the
// complete rows; the opener regenerates the unit cell when mChanged is set.
// Interface thread only.
#include <QDialog>

class QTableWidget;
class TCrystal;

class TSymmopsDialog : public QDialog {
    Q_OBJECT
public:
    TSymmopsDialog(TCrystal* crystal, QWidget* parent = nullptr);

    TCrystal* mCrystal = nullptr;
    bool mReady = false;
    bool mChanged = false;
    QTableWidget* mTable = nullptr;

signals:
    void textChanged(int row, int column, const QString& text);

public slots:
    void handleCellChanged(int row, int column);
    void addSymmop();
    void deleteSymmop();
    void handleTextChanged(int row, int column, const QString& text);
    void accept() override;

private:
    // Set by "+" and "-"; the crystal's group becomes P1 only when OK stores the list.
    bool fListEdited = false;
};
