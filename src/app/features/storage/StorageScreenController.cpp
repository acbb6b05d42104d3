/*
 * Fills the storage form from the saved configuration, tests what the user typed and saves it.
 * Both actions take a configuration built by settingsOf from the fields, then let withSavedSecret
 * fetch the secret from the keyring if the field was left empty. Saving then goes in a fixed
 * order: check, keyring, file, running services, sync setting, navigation. Tests may overlap, so
 * m_testRun decides which one may still report its outcome.
 */
#include "StorageScreenController.h"

#include "common/Console.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/DefaultS3Config.h"
#include "s3/S3Config.h"
#include "s3/S3ConnectionTest.h"
#include "s3/S3SecretStore.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"
#include "shell/AuthenticationMiddleware.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

#include <QPointer>

namespace {

const Console console(QStringLiteral("StorageScreenController"));

// Null when no config service is registered. The pointer leads into that service, so callers copy
// what they need before they suspend.
const ConfigS3* current() {
    const ConfigService* config = ServiceRegistry::global().find<ConfigService>();
    return config ? &config->s3() : nullptr;
}

} // namespace

StorageScreenController::StorageScreenController(QObject* parent)
    : ScreenController(parent), m_from(Router::instance().parameter(QStringLiteral("from"))) {
    setStatus(Status::Success);
    if (const ConfigS3* config = current()) {
        m_endpoint = config->endpoint;
        m_region = config->region;
        m_bucket = config->bucket;
        m_key = config->key;
        // The form learns only that a secret exists, whether it sits in the file or in the
        // keyring.
        m_secretStored = !config->secret.isEmpty() || config->secretInKeyring;
    }
}

QString StorageScreenController::derivedRegion(const QString& endpoint) const {
    return S3Config::regionFor(endpoint, QString());
}

// Every field but the secret is trimmed; the secret is taken as typed. The comparison uses the
// trimmed key: with "AK1" saved, typing "AK1 " still finds the saved secret, while "AK2" leaves it
// empty.
ConfigS3 StorageScreenController::settingsOf(const QString& endpoint, const QString& region, const QString& bucket,
                                             const QString& key, const QString& secret) const {
    ConfigS3 config;
    config.endpoint = endpoint.trimmed();
    config.region = region.trimmed();
    config.bucket = bucket.trimmed();
    config.key = key.trimmed();
    config.secret = secret;
    // An untouched secret field means the saved secret, as long as the key it belongs to is unchanged.
    if (secret.isEmpty() && m_secretStored && config.key == m_key) {
        if (const ConfigS3* saved = current()) {
            config.secret = saved->secret;
        }
    }
    return config;
}

QCoro::Task<ConfigS3> StorageScreenController::withSavedSecret(ConfigS3 config) const {
    const ConfigS3* saved = current();
    if (!config.secret.isEmpty() || !m_secretStored || config.key != m_key || !saved || !saved->secretInKeyring) {
        co_return config;
    }
    // Looked up with the saved settings rather than the typed ones, and from a copy, because the
    // service's configuration may change while the read is suspended. If the read fails, the
    // secret stays empty.
    const ConfigS3 lookup = *saved;
    auto secret = co_await S3SecretStore::read(lookup);
    if (secret) {
        config.secret = std::move(secret).value();
    }
    co_return config;
}

void StorageScreenController::setOutcome(TestOutcome outcome, const QString& message, const QString& detail) {
    m_outcome = outcome;
    m_message = message;
    m_detail = detail;
    emit testChanged();
}

QCoro::Task<bool> StorageScreenController::testAsync(ConfigS3 config) {
    QPointer<StorageScreenController> self{this};
    const quint64 run = ++m_testRun;
    // Set before setOutcome, whose testChanged signal also announces this property.
    m_testing = true;
    setOutcome(TestOutcome::None, QString(), QString());
    config = co_await withSavedSecret(std::move(config));
    if (!self) {
        co_return false;
    }
    // If run 1 is still waiting when the user presses again, m_testRun becomes 2. Run 1 then
    // returns its own result but leaves the outcome and the testing state to run 2.
    const std::optional<S3Trouble> trouble = co_await testS3Connection(std::move(config));
    // A later test (the user pressed again with other settings) reports instead of this one.
    if (!self || run != m_testRun) {
        co_return !trouble;
    }
    m_testing = false;
    if (trouble) {
        console.warning(QStringLiteral("connection test failed: ") + trouble->detail);
        setOutcome(TestOutcome::Failed, trouble->sentence, trouble->detail);
        co_return false;
    }
    setOutcome(TestOutcome::Passed, QStringLiteral("Connected. The bucket answered with these settings."), QString());
    co_return true;
}

QCoro::Task<bool> StorageScreenController::saveAsync(ConfigS3 config) {
    if (m_saving) {
        co_return false;
    }
    // The screen may close during any of the awaits below; a null self means no member may be
    // touched any more.
    QPointer<StorageScreenController> self{this};
    m_saving = true;
    emit savingChanged();
    config = co_await withSavedSecret(std::move(config));
    if (!self) {
        co_return false;
    }
    if (const QString problem = s3SettingsProblem(config); !problem.isEmpty()) {
        // Makes a test still under way outdated, so its late result can't overwrite the problem
        // shown here. That test then no longer clears m_testing, which is why it's done here.
        ++m_testRun;
        m_testing = false;
        m_saving = false;
        emit savingChanged();
        setOutcome(TestOutcome::Failed, problem, QString());
        co_return false;
    }
    const Result<void> kept = co_await S3SecretStore::store(config);
    if (!self) {
        co_return false;
    }
    m_saving = false;
    emit savingChanged();
    // Has to be set before the file is written and the services are updated, as both take this
    // configuration and withSavedSecret later relies on the flag. A keyring that refuses doesn't
    // stop the save.
    config.secretInKeyring = kept.ok();
    if (!kept) {
        console.info(QStringLiteral("the secret goes to the file: ") + kept.error());
    }
    if (auto stored = DefaultS3Config::save(config); !stored) {
        console.error(stored.error());
        UIUtils::showError(QStringLiteral("Storage settings not saved"), stored.error());
        co_return false;
    }
    if (S3Service* s3 = S3Service::to()) {
        // A running S3 service takes the new settings itself; without one they go straight to the
        // config service, where current() reads them.
        s3->useConfig(config);
    } else if (auto* service = ServiceRegistry::global().find<ConfigService>()) {
        service->setS3(config);
    }
    emit saved();
    auto* settings = ServiceRegistry::global().find<PersistenceService>();
    if (m_from == QLatin1String("vault_management") || m_from == QLatin1String("syncing")) {
        if (settings) {
            // Sync is stored before its confirmation, and the first failure ends the loop, so a
            // choice that couldn't be stored is never confirmed. The storage settings stay saved
            // either way.
            for (auto* setting : {&settings->sync, &settings->syncConfirmed}) {
                if (auto on = setting->set(true); !on) {
                    UIUtils::showError(QStringLiteral("Setting not saved"), on.error());
                    co_return false;
                }
            }
        }
        // The guard takes the vault to its first sync with the new settings.
        AuthenticationMiddleware::ignoreSync = false;
        Router::instance().offAllNamed(QStringLiteral("/"));
        co_return true;
    }
    if (settings) {
        // Here a failure is only reported: the storage itself is saved, so the form still closes
        // and the result is true.
        if (auto on = settings->sync.set(true); !on) {
            UIUtils::showError(QStringLiteral("Setting not saved"), on.error());
        }
    }
    if (Router::instance().canGoBack()) {
        Router::instance().back();
    } else {
        Router::instance().offAllNamed(QStringLiteral("/"));
    }
    co_return true;
}
