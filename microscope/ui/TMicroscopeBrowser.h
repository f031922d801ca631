#pragma once
// "List of Defined Microscopes" (modeless) and "Default Reconstruction
// Settings " (modal): the user's microscope list and the default microscope,
// edited in tables in the units the user sees.
#include <QDialog>
#include <QList>

#include "microscope/MicroscopeList.h"

class QTableWidget;
class QToolButton;
class TMicroscope;

class TMicroscopeBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TMicroscopeBrowser(QWidget* parent = nullptr);
    bool Modified() const { return fModified; }
    QTableWidget* Table() const { return fTable; }
    QString Problem() const { return fProblem; }
public slots:
    void accept() override;
    void setAsDefault();
    void addMicroscope();
    void deleteMicroscope();
    void editTable();
    void selectionChanged();
private:
    bool RowEntry(int row, TMicroscopeListEntry& entry);
    QTableWidget* fTable = nullptr;
    QToolButton* fDelete = nullptr;
    bool fModified = false, fReady = false;
    QString fProblem;
};

class TDefaultMicroscopeSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDefaultMicroscopeSettingsDialog(QWidget* parent = nullptr);
    QTableWidget* Table() const { return fTable; }
    QString Problem() const { return fProblem; }
public slots:
    void accept() override;
private:
    QTableWidget* fTable = nullptr;
    QString fProblem;
};

// A general-format cell text of six significant digits.
QString MicroscopeCellText(double value);
