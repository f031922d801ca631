#pragma once
// Once per run: fetch the published version text over HTTPS and offer the
// update page when a newer release of the same major version exists. The
// host is a setting ("updates/host"); when it is empty no request is made.
#include "app/services/AppGlobals.h"
#include <QDialog>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

class TUpdateApplicationDialog : public QDialog {
    Q_OBJECT
public:
    TUpdateApplicationDialog(const QString& running, const QString& newer, QWidget* parent = nullptr);
};

class VersionChecker : public QObject {
    Q_OBJECT
public:
    explicit VersionChecker(QObject* parent = nullptr);
    // Starts the request for the version file on the host over HTTPS; false
    // when no host is configured.
    bool Start(const QString& host);
    // Starts the request for the version file at the address as it is.
    bool StartUrl(const QUrl& url);
    // The text of the version file (its first 255 bytes) once `finished`
    // reported success; empty otherwise.
    const QByteArray& Text() const { return fText; }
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
    QByteArray fText;
};

// The application's answer to a finished check: with a checker that
// finished well and holds text, the comparison and the offer; else nothing.
// True when the update was offered.
bool CheckFinishedVersion(const VersionChecker* checker, bool ok);
