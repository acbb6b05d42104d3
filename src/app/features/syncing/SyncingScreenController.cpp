#include "SyncingScreenController.h"

#include "common/Console.h"
#include "s3/S3Service.h"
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
    if (S3Service* s3 = S3Service::to()) {
        connect(s3, &S3Service::progressValueChanged, this, &SyncingScreenController::progressValueChanged);
    }
    sync();
}

double SyncingScreenController::progressValue() const {
    const S3Service* s3 = S3Service::to();
    return s3 ? s3->progressValue() : 0.0;
}

void SyncingScreenController::sync() {
    (void)syncAsync();
}

void SyncingScreenController::cancel() {
    AuthenticationMiddleware::ignoreSync = true;
    Router::instance().offAllNamed(kMainRoute);
}

QCoro::Task<void> SyncingScreenController::syncAsync() {
    if (busy()) {
        console.error(QStringLiteral("still busy"));
        co_return;
    }
    setStatus(Status::Loading);
    S3Service* s3 = S3Service::to();
    if (!s3) {
        setStatus(Status::Error, QStringLiteral("Error syncing: the cloud storage service is not running"));
        co_return;
    }
    QPointer<SyncingScreenController> self{this};
    const Result<bool> synced = co_await s3->sync();
    if (!self) {
        co_return;
    }
    if (!synced.ok()) {
        console.error(QStringLiteral("sync failed"));
        setStatus(Status::Error, QStringLiteral("Error syncing: ") + synced.error());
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
