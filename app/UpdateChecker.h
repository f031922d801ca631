#pragma once
// Once per run: fetch the published version text over HTTPS and offer the
// update page when a newer release of the same major version exists. The
// host is a setting ("updates/host"); when it is empty no request is made.
#include "app/services/AppGlobals.h"
#include <QDialog>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

class TUpdateApplicationDialog : public QDialog {
    Q_OBJECT
public:
    TUpdateApplicationDialog(const QString& running, const QString& newer, QWidget* parent = nullptr);
};

class VersionChecker : public QObject {
    Q_OBJECT
public:
    explicit VersionChecker(QObject* parent = nullptr);
    // Starts the request; false when no host is configured.
    bool Start(const QString& host);
    // Compares a fetched text (first 255 characters) with the running version
    // and offers the update at most once per run; true when it offered.
    static bool CheckVersionText(const QByteArray& text);
    static void ResetOfferedOnce();
signals:
    void finished(bool ok);
private slots:
    void render();
private:
    QNetworkAccessManager* fNetwork = nullptr;
    QNetworkReply* fReply = nullptr;
};
