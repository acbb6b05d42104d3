/*
 * Opens the settings store of one main directory and puts typed settings, text access by key and a
 * few derived values on top of it. Construction loads the file first, then hooks up the change
 * listener, then applies the stored language. After that, typed and text writes both go through
 * the store, whose listener switches the language when needed and emits changed(key).
 */
#include "PersistenceService.h"

#include "common/Console.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "i18n/Translations.h"
#include "keys/Wallet.h"

#include <QLocale>
#include <QVariantMap>

namespace {
const Console console(QStringLiteral("PersistenceService"));
}

QString PersistenceService::storeFolder(const QString& mainDir) {
    return mainDir + QLatin1Char('/') + QLatin1String(kFolderName);
}

QString PersistenceService::storeFilePath(const QString& mainDir) {
    return storeFolder(mainDir) + QLatin1Char('/') + QLatin1String(kFileName);
}

namespace {
QString mainOrDefault(const QString& mainDir) {
    return mainDir.isEmpty() ? OrviPaths::main() : mainDir;
}
} // namespace

Result<std::shared_ptr<PersistenceService>> PersistenceService::open(const QString& mainDir) {
    auto service = std::make_shared<PersistenceService>(mainDir);
    if (auto status = service->status(); !status) {
        return status.failure();
    }
    return service;
}

// load() runs in the initializer list, before the settings members exist, so it may touch only
// m_store.
PersistenceService::PersistenceService(const QString& mainDir)
    : m_store(storeFilePath(mainOrDefault(mainDir))), m_status(load(mainOrDefault(mainDir))) {
    m_store.setChangeListener([this](const QString& key) {
        // The language switches before the signal goes out, so directly connected slots already
        // see the new one.
        if (key == localeCode.key()) {
            Translations::setLanguageCode(localeCode.get());
        }
        emit changed(key);
    });
    if (!m_status) {
        console.error(QStringLiteral("the settings could not be read: ") + m_status.error());
        return;
    }
    // Loading notifies nobody, so the language read from the file has to be applied here.
    Translations::setLanguageCode(localeCode.get());
}

Result<void> PersistenceService::load(const QString& main) {
    // With an empty directory the path would be "/persistence/persistence.json", at the filesystem
    // root; disabling the store keeps every write away from it.
    if (main.isEmpty()) {
        const Failure failure{QStringLiteral("The settings have no folder: the main directory is not set.")};
        m_store.disable(failure);
        return failure;
    }
    return m_store.load();
}

void PersistenceService::onInit() {
    if (auto done = initLocale(QLocale::system().name()); !done) {
        console.error(QStringLiteral("onInit(): ") + done.error());
    }
}

Result<void> PersistenceService::initLocale(const QString& deviceLocaleName) {
    if (!localeCode.isStored()) {
        QString code = Translations::languageCodeOf(deviceLocaleName);
        if (!Translations::hasTable(code)) {
            code = QString::fromLatin1(Translations::kFallbackLanguage);
        }
        if (auto written = localeCode.set(code); !written) {
            return written;
        }
    }
    // Needed when a code was already stored, since then no write happens and the listener stays
    // silent.
    Translations::setLanguageCode(localeCode.get());
    return Result<void>::success();
}

bool PersistenceService::canSync() const {
    const auto wallet = Globals::wallet;
    return sync.get() && syncConfirmed.get() && wallet && !wallet->address().isEmpty();
}

// Empty parts are kept: "A,,B" gives indexes 0, 1 and 2 with an empty name at 1, and an empty text
// gives one nameless group.
QVariantList PersistenceService::groupsMap() const {
    QVariantList result;
    const QStringList names = groups.get().split(QLatin1Char(','));
    for (qsizetype i = 0; i < names.size(); ++i) {
        result.append(QVariantMap{{QStringLiteral("index"), int(i)}, {QStringLiteral("name"), names.at(i)}});
    }
    return result;
}

QString PersistenceService::ipfsServerUrl() const {
    return ipfsScheme.get() + QStringLiteral("://") + ipfsHost.get() + QLatin1Char(':') +
           QString::number(ipfsPort.get());
}

// The store empties itself before notifying each key it held, so slots of changed() read defaults.
Result<void> PersistenceService::eraseAll() {
    return m_store.eraseAll();
}

QStringList PersistenceService::keys() const {
    QStringList result;
    for (const AbstractSetting* setting : m_settings) {
        result.append(setting->key());
    }
    return result;
}

const AbstractSetting* PersistenceService::find(const QString& key) const {
    return findMutable(key);
}

AbstractSetting* PersistenceService::findMutable(const QString& key) const {
    for (AbstractSetting* setting : m_settings) {
        if (setting->key() == key) {
            return setting;
        }
    }
    return nullptr;
}

Result<QString> PersistenceService::getAsText(const QString& key) const {
    const AbstractSetting* setting = find(key);
    if (!setting) {
        return Result<QString>::fail(QStringLiteral("There is no setting \"%1\".").arg(key));
    }
    return setting->text();
}

// The setting's limits apply as well: for "ipfs port", "abc" fails as no integer and "70000"
// parses but exceeds 65535.
Result<void> PersistenceService::setFromText(const QString& key, const QString& text) {
    AbstractSetting* setting = findMutable(key);
    if (!setting) {
        return Result<void>::fail(QStringLiteral("There is no setting \"%1\".").arg(key));
    }
    return setting->setText(text);
}
