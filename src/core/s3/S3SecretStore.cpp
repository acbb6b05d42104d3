#include "S3SecretStore.h"

#include <QCoroSignal>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <memory>

namespace {

const QString kService = QStringLiteral("Orvi");
// Long enough for a person to answer the desktop's unlock prompt; a prompt that can never show fails at once.
constexpr std::chrono::seconds kBound{60};

// Runs a job to its end or to the bound. The job is deleted later, not here: QtKeychain may still call back into it
// after a time-out.
template <typename J> QCoro::Task<Result<void>> run(J* job) {
    job->setAutoDelete(false);
    std::unique_ptr<J, void (*)(J*)> owned(job, [](J* j) { j->deleteLater(); });
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kBound);
    if (!finished) {
        co_return Result<void>::fail(
            QStringLiteral("the Secret Service did not answer within %1 s").arg(kBound.count()));
    }
    if (job->error() != QKeychain::NoError) {
        co_return Result<void>::fail(QStringLiteral("the Secret Service refused: ") + job->errorString());
    }
    co_return Result<void>::success();
}

} // namespace

QString S3SecretStore::entryName(const ConfigS3& config) {
    return QStringLiteral("S3 secret of %1 for %2 at %3").arg(config.key, config.bucket, config.endpoint.trimmed());
}

QCoro::Task<Result<void>> S3SecretStore::store(ConfigS3 config) {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setInsecureFallback(false);
    job->setKey(entryName(config));
    job->setTextData(config.secret);
    co_return co_await run(job);
}

QCoro::Task<Result<QString>> S3SecretStore::read(ConfigS3 config) {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setInsecureFallback(false);
    job->setKey(entryName(config));
    // Held until the text is taken: run() hands the job to deleteLater only.
    QPointer<QKeychain::ReadPasswordJob> alive(job);
    const Result<void> done = co_await run(job);
    if (!done) {
        co_return done.failure();
    }
    if (!alive) {
        co_return Result<QString>::fail(QStringLiteral("the Secret Service's answer was lost"));
    }
    co_return job->textData();
}

QCoro::Task<Result<void>> S3SecretStore::remove(ConfigS3 config) {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setInsecureFallback(false);
    job->setKey(entryName(config));
    const Result<void> done = co_await run(job);
    if (!done && done.error().contains(QLatin1String("not found"), Qt::CaseInsensitive)) {
        co_return Result<void>::success();
    }
    co_return done;
}
