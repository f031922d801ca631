#pragma once
// Small modal questions: OK/Cancel (and Yes/No), a two-button question beside
// the program icon, and Continue/Cancel. Each answers true when accepted.
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;

class TOkCancelDialog : public QDialog {
    Q_OBJECT
public:
    explicit TOkCancelDialog(const char* message, QWidget* parent = nullptr);
    void SetOkButtonText(const QString& text);
};

class TTwoButtonDialog : public QDialog {
    Q_OBJECT
public:
    TTwoButtonDialog(const char* text, const char* acceptLabel, const char* rejectLabel, QWidget* parent = nullptr);
    explicit TTwoButtonDialog(const char* text, QWidget* parent = nullptr);
};

class TContinueCancelDialog : public QDialog {
    Q_OBJECT
public:
    explicit TContinueCancelDialog(const char* text, QWidget* parent = nullptr);
};

bool AskOkCancel(const char* message);
// Yes and No; the title names the question (the form's own is "Dialog").
bool AskYesNo(const char* message, const QString& title = QString());
// Before an existing file is replaced: "The File '<path>' already exists. ...",
// titled "Replace File". True for Yes.
bool AskReplaceFile(const QString& path);
extern const char* const kReplaceFileTitle;

// Form helper shared by the dialogs: a standard OK/Cancel box wired to accept/reject.
QDialogButtonBox* MakeOkCancelBox(QDialog* dialog, const QRect& geometry);
// A 48x48 label showing the program icon.
QLabel* MakeIconLabel(QWidget* parent, const QRect& geometry);
