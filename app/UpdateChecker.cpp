/*
 * Downloads a short version text and offers the update page when the text names a newer version.
 * Start builds the address and passes it to StartUrl; the reply ends in render, which stores the
 * text and emits finished. CheckFinishedVersion then hands a usable text to CheckVersionText,
 * which compares and shows the dialog. The site name and the once-per-run flag belong to the file,
 * not to a checker, so all checkers share them.
 */
#include "app/UpdateChecker.h"
#include "core/ui/WidgetText.h"
#include "app/services/Version.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <memory>

namespace {
bool gOfferedOnce = false;
constexpr qint64 kMaxVersionBytes = 255;
QString gUpdateSite;

}

TUpdateApplicationDialog::TUpdateApplicationDialog(const QString& running, const QString& newer, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TUpdateApplicationDialog"));
    resize(361, 153);
    setWindowTitle(QString());
    auto* box = MakeOkCancelBox(this, QRect(123, 114, 231, 32));
    SetPointSize(box, 8);
    auto label = [this](const char* name, const QRect& g, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(g);
        SetPointSize(l, 8);
        return l;
    };
    label("label", QRect(87, 22, 271, 16), tr("Your version of Quorel is out of date"));
    label("label_2", QRect(88, 57, 137, 16), tr("You are running version"));
    label("label_3", QRect(87, 84, 179, 16), tr("The current version of Quorel is"));
    label("versionNumber", QRect(244, 57, 61, 16), running);
    label("newVersionNumber", QRect(282, 84, 61, 16), newer);
    auto* icon = MakeIconLabel(this, QRect(14, 23, 48, 48));
    icon->setObjectName(QStringLiteral("label_4"));
    box->button(QDialogButtonBox::Ok)->setText(tr("Update Quorel"));
    box->button(QDialogButtonBox::Cancel)->setText(tr("Not Now"));
}

VersionChecker::VersionChecker(QObject* parent) : QObject(parent) {}

bool VersionChecker::Start(const QString& host)
{
    if (host.trimmed().isEmpty())
        return false;
    // Remembered for CheckVersionText, which builds the update page's address from it after the
    // reply has gone.
    gUpdateSite = host.trimmed();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(gUpdateSite);
    url.setPath(QStringLiteral("/download/winquorel.txt"));
    return StartUrl(url);
}

bool VersionChecker::StartUrl(const QUrl& url)
{
    // One request at a time: a second start is refused while fReply is set. render clears it, so
    // the checker can be used again.
    if (!url.isValid() || fReply)
        return false;
    fText.clear();
    if (!fNetwork)
        fNetwork = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    fReply = fNetwork->get(request);
    // Never read more than the part that counts.
    connect(fReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // Aborting ends the reply with an error, so an oversized answer counts as a failed check
        // with an empty text, not as a shortened one.
        if (received > 4096)
            fReply->abort();
    });
    connect(fReply, &QNetworkReply::finished, this, &VersionChecker::render);
    return true;
}

void VersionChecker::render()
{
    const bool ok = fReply && fReply->error() == QNetworkReply::NoError;
    fText = ok ? fReply->read(kMaxVersionBytes) : QByteArray();
    // This runs inside the reply's own finished signal, so the reply must not be deleted directly.
    if (fReply)
        fReply->deleteLater();
    // Cleared before the signal is emitted, so a slot connected to it can already start another
    // request.
    fReply = nullptr;
    emit finished(ok);
}

bool CheckFinishedVersion(const VersionChecker* checker, bool ok)
{
    if (!checker || !ok || checker->Text().isEmpty())
        return false;
    return VersionChecker::CheckVersionText(checker->Text());
}

bool VersionChecker::CheckVersionText(const QByteArray& raw)
{
    int lines = 0;
    const TVersion fetched = ParseVersionText(raw.left(kMaxVersionBytes), &lines);
    // Stored even when no offer follows.
    gFetchedVersion = fetched;
    if (!IsUpdateAvailable(gRunningVersion, fetched, lines) || gOfferedOnce)
        return false;
    // Set before the dialog runs, so a check that finishes while it is open cannot bring up a
    // second one. Declining also uses up the one offer.
    gOfferedOnce = true;
    auto dialog = std::make_unique<TUpdateApplicationDialog>(VersionString(gRunningVersion), VersionString(fetched));
    // Replaces the "Update Quorel" text set by the constructor; the box is looked up by object
    // name, and if none is found the old text stays.
    if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        box->button(QDialogButtonBox::Ok)->setText(QStringLiteral(" Go to Update Page "));
    // The page opens only if the user accepts, Start has recorded a site (StartUrl alone does
    // not), and no modal dialog hook is installed. The function returns true whatever the answer
    // was.
    if (RunModalDialog(dialog.get()) == QDialog::Accepted && !gUpdateSite.isEmpty() && !HasModalDialogHook())
        QDesktopServices::openUrl(QUrl(QStringLiteral("https://%1/updates.htm").arg(gUpdateSite)));
    return true;
}

void VersionChecker::ResetOfferedOnce() { gOfferedOnce = false; }
