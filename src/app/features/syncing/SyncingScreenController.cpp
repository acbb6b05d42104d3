/*
 * Drives the sync screen. The constructor starts a sync at once, and each later attempt goes
 * through the same syncAsync, which differs only by its Run value. Success leads to "/", while a
 * failure is translated into a sentence, a detail and flags that tell the screen which ways on to
 * offer.
 */
#include "SyncingScreenController.h"

#include "common/Console.h"
#include "s3/S3Service.h"
#include "s3/S3Sync.h"
#include "shell/AuthenticationMiddleware.h"
#include "shell/Router.h"

#include <QPointer>

namespace {
const Console console(QStringLiteral("SyncingScreenController"));
const QString kMainRoute = QStringLiteral("/");
} // namespace

SyncingScreenController::SyncingScreenController(QObject* parent) : ScreenController(parent) {
    // The base starts in success; this screen has nothing to show before its first sync runs.
    setStatus(Status::Success);
    if (S3Sync* s3 = S3Sync::to()) {
        connect(s3, &S3Sync::progressValueChanged, this, &SyncingScreenController::progressValueChanged);
    }
    // Comes after the connection above, because a QCoro task starts running at the call, and
    // progress could otherwise be missed.
    sync();
}

double SyncingScreenController::progressValue() const {
    const S3Sync* s3 = S3Sync::to();
    return s3 ? s3->progressValue() : 0.0;
}

void SyncingScreenController::sync() {
    (void)syncAsync(Run::sync);
}

void SyncingScreenController::replaceServerCopy() {
    (void)syncAsync(Run::replaceServerCopy);
}

void SyncingScreenController::syncWithoutBackup() {
    (void)syncAsync(Run::syncWithoutBackup);
}

void SyncingScreenController::openStorage() {
    Router::instance().toNamed(QStringLiteral("/storage"), {{QStringLiteral("from"), QStringLiteral("syncing")}});
}

void SyncingScreenController::fail(const QString& sentence, const QString& detail, bool settingsProblem) {
    // The details are set and announced before the status turns to Error, so a screen reacting to
    // the status finds them up to date.
    m_errorDetail = detail;
    m_settingsProblem = settingsProblem;
    emit errorChanged();
    setStatus(Status::Error, sentence);
}

void SyncingScreenController::cancel() {
    // Must be set before the route changes, or the guard on "/" would lead back to this screen.
    AuthenticationMiddleware::ignoreSync = true;
    Router::instance().offAllNamed(kMainRoute);
}

QCoro::Task<void> SyncingScreenController::syncAsync(Run run) {
    if (busy()) {
        console.error(QStringLiteral("still busy"));
        co_return;
    }
    setStatus(Status::Loading);
    S3Sync* s3 = S3Sync::to();
    if (!s3) {
        fail(QStringLiteral("Cloud sync is not running in this session. Close this screen to use the vault offline."),
             QStringLiteral("the cloud storage service is not running"), false);
        co_return;
    }
    // The sync may outlast the screen, so self is checked before any member is used again.
    QPointer<SyncingScreenController> self{this};
    Result<bool> synced = false;
    if (run == Run::replaceServerCopy) {
        synced = co_await s3->replaceServerVault();
    } else {
        // Only the run the user confirmed waives the backup; a plain sync requires it.
        const S3Sync::Backup backup = run == Run::syncWithoutBackup ? S3Sync::Backup::waived : S3Sync::Backup::required;
        synced = co_await s3->sync(backup);
    }
    if (!self) {
        co_return;
    }
    if (!synced.ok()) {
        console.error(QStringLiteral("sync failed"));
        const S3Trouble trouble = s3->storage().explain(synced.error());
        using Kind = S3Trouble::Kind;
        const bool settings = trouble.kind == Kind::notSetUp || trouble.kind == Kind::credentials ||
                              trouble.kind == Kind::bucketMissing || trouble.kind == Kind::region ||
                              trouble.kind == Kind::tls || trouble.kind == Kind::notS3;
        // Both flags are set before fail(), whose errorChanged also announces them. Each explained
        // failure sets them anew: an unreadable vault followed by refused credentials turns the
        // first flag back to false.
        m_serverCopyUnreadable = trouble.kind == Kind::unreadableVault;
        m_backupFailed = trouble.kind == Kind::backupFailed;
        fail(trouble.sentence, trouble.detail, settings);
        co_return;
    }
    if (!synced.value() && !s3->inSync()) {
        // Refused without an error (another sync runs, or syncing is not allowed now): going to "/" as on
        // success would bring the user straight back here through the guard, round and round.
        AuthenticationMiddleware::ignoreSync = true;
    }
    setStatus(Status::Success);
    Router::instance().offAllNamed(kMainRoute);
}
