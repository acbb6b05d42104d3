/*
 * Tries settings in two steps: local checks that yield one sentence for the first fault found,
 * then a single probe through a client made just for the test. Both steps convert the settings the
 * same way, so the endpoint and bucket that the checks accept are the ones the probe uses. The
 * outcome is an empty optional on success and an S3Trouble otherwise.
 */
#include "S3ConnectionTest.h"

#include "s3/S3Client.h"

namespace {

S3Config clientConfig(const ConfigS3& config, std::chrono::milliseconds timeout) {
    S3Config client;
    client.endpoint = config.endpoint.trimmed();
    client.accessKey = config.key;
    client.secretKey = config.secret;
    client.bucket = config.bucket.trimmed();
    client.region = config.region.trimmed();
    client.timeout = timeout;
    return client;
}

} // namespace

QString s3SettingsProblem(const ConfigS3& config) {
    if (config.endpoint.trimmed().isEmpty()) {
        return QStringLiteral("Enter the storage's endpoint.");
    }
    if (config.bucket.trimmed().isEmpty()) {
        return QStringLiteral("Enter the bucket's name.");
    }
    if (config.key.isEmpty()) {
        return QStringLiteral("Enter the access key.");
    }
    if (config.secret.isEmpty()) {
        return QStringLiteral("Enter the secret.");
    }
    // Built only to let create judge the endpoint and bucket, then dropped without a request; the
    // one-second timeout never comes into play.
    auto client = S3Client::create(clientConfig(config, std::chrono::seconds(1)));
    if (!client) {
        return client.error().contains(QLatin1String("bucket"))
                   ? QStringLiteral("The bucket's name cannot hold a slash.")
                   : QStringLiteral("Enter the endpoint as a host name (s3.example.com) or as a URL with scheme and "
                                    "port (http://192.168.1.5:9000).");
    }
    return QString();
}

// config is taken by value because the coroutine still reads its endpoint and bucket after probe
// has suspended it, when a caller's object could be gone.
QCoro::Task<std::optional<S3Trouble>> testS3Connection(ConfigS3 config, std::chrono::milliseconds timeout) {
    const QString problem = s3SettingsProblem(config);
    if (!problem.isEmpty()) {
        S3Trouble trouble;
        trouble.kind = S3Trouble::Kind::notSetUp;
        trouble.sentence = problem;
        co_return trouble;
    }
    auto client = S3Client::create(clientConfig(config, timeout));
    if (!client) {
        co_return S3Trouble::of(client.error(), config.endpoint, config.bucket);
    }
    // The client is kept alive by its request until the request ends, even if the caller goes away.
    const std::shared_ptr<S3Client> held = std::move(client).value();
    const Result<void> answered = co_await held->probe();
    if (answered) {
        co_return std::nullopt;
    }
    co_return S3Trouble::of(answered.error(), config.endpoint, config.bucket);
}
