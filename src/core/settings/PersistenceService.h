#pragma once

#include "Setting.h"
#include "SettingsStore.h"
#include "common/Result.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

// Every user setting and small piece of state that survives a restart, one typed value per key, kept in
// the settings store "persistence/persistence.json" inside the main directory. Emits changed(key) after
// each write that changes a stored value.
class PersistenceService : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kFolderName = "persistence";
    static constexpr const char* kFileName = "persistence.json";

    static QString storeFolder(const QString& mainDir);
    static QString storeFilePath(const QString& mainDir);

    // Reads the store file inside mainDir (OrviPaths::main() when empty); the folder (0700) is made by the first write.
    // A store that cannot be read reads as defaults and refuses every write; status() says why.
    explicit PersistenceService(const QString& mainDir = {});
    // The constructor, failing when the store could not be read.
    static Result<std::shared_ptr<PersistenceService>> open(const QString& mainDir = {});

    Result<void> status() const { return m_status; }

    // Sets "locale code" from the device language if it has no value yet, and puts it in force.
    void onInit();
    // onInit() for a given device locale name such as "de_DE".
    Result<void> initLocale(const QString& deviceLocaleName);

    // "sync" and "sync confirmed" are on and an unlocked wallet with an address is loaded.
    bool canSync() const;
    // The "groups" text split at each ",": a map {"index", "name"} per group in order.
    QVariantList groupsMap() const;
    // "ipfs scheme" + "://" + "ipfs host" + ":" + "ipfs port".
    QString ipfsServerUrl() const;
    // After this every setting reads its default.
    Result<void> eraseAll();

    QString filePath() const { return m_store.filePath(); }

    // Access by key text, for the command line.
    QStringList keys() const;
    const AbstractSetting* find(const QString& key) const;
    Result<QString> getAsText(const QString& key) const;
    Result<void> setFromText(const QString& key, const QString& text);

signals:
    void changed(const QString& key);

private:
    AbstractSetting* findMutable(const QString& key) const;
    Result<void> load(const QString& main);

    SettingsStore m_store;
    Result<void> m_status;

public:
    // Declared after m_store, which they use. The limits refuse only what the application cannot use: a window of
    // no size, a port that does not exist, a time lock beyond a week (its timer counts milliseconds in an int, which
    // overflows after 24 days), a theme or scheme the application does not know.
    Setting<QString> localeCode{m_store, QStringLiteral("locale code"), QStringLiteral("en")};
    Setting<double> windowWidth{m_store, QStringLiteral("window width"), 1200.0, {0.0, 100000.0, true}};
    Setting<double> windowHeight{m_store, QStringLiteral("window height"), 800.0, {0.0, 100000.0, true}};
    Setting<QString> theme{m_store,
                           QStringLiteral("theme"),
                           QStringLiteral("system"),
                           {{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")}}};
    Setting<int> unlockAttempts{m_store, QStringLiteral("max unlock attempts"), 5, {1, 100}};
    Setting<int> timeLockDuration{m_store, QStringLiteral("time lock duration"), 30, {0, 7 * 24 * 60 * 60}};
    Setting<int> notificationId{m_store, QStringLiteral("notification id"), 0, {0}};
    Setting<bool> sync{m_store, QStringLiteral("sync"), true};
    Setting<bool> syncConfirmed{m_store, QStringLiteral("sync confirmed"), false};
    Setting<bool> ipfsSync{m_store, QStringLiteral("ipfs sync"), false};
    Setting<bool> ipfsInstantSync{m_store, QStringLiteral("ipfs instant sync"), false};
    Setting<QString> ipfsScheme{m_store,
                                QStringLiteral("ipfs scheme"),
                                QStringLiteral("http"),
                                {{QStringLiteral("http"), QStringLiteral("https")}}};
    Setting<QString> ipfsHost{m_store, QStringLiteral("ipfs host"), QStringLiteral("127.0.0.1")};
    Setting<int> ipfsPort{m_store, QStringLiteral("ipfs port"), 5001, {1, 65535}};
    Setting<int> groupIndex{m_store, QStringLiteral("group index"), 0, {0}};
    Setting<QString> groups{m_store, QStringLiteral("groups"), QStringLiteral("Personal,Work,Family,Other")};
    Setting<QString> vaultMetadata{m_store, QStringLiteral("vault metadata"), QString()};
    Setting<int> vaultChangesCount{m_store, QStringLiteral("vault changes count"), 0, {0}};
    // The SHA-256 (hex) of the item box file as last published to the IPFS node: a box that differs holds changes
    // still to publish.
    Setting<QString> ipfsPublishedBox{m_store, QStringLiteral("ipfs published box"), QString()};
    // The SHA-256 (hex) of the box of the publication under way, from just before its vault file moves into place
    // until the publication is done.
    Setting<QString> ipfsPublishingBox{m_store, QStringLiteral("ipfs publishing box"), QString()};
    // The content hash the node gave the vault file of that publication. Should the node apply the last steps and
    // their answer be lost, the next pass finds this hash at the vault path and knows the publication for its own.
    Setting<QString> ipfsPublishingVault{m_store, QStringLiteral("ipfs publishing vault"), QString()};
    // The web service that draws the wallet screen's avatar ("https://avatars.example.org"). Empty: the avatar is
    // drawn on the device, and no third party learns the vault's address.
    Setting<QString> avatarHost{m_store, QStringLiteral("avatar host"), QString()};
    // Secrets the application copied are taken off the clipboard again after a short while.
    Setting<bool> clearClipboard{m_store, QStringLiteral("clear clipboard"), true};
    // The online breach check's range service: only the first 5 hex digits of each password's SHA-1 go there.
    Setting<QString> breachRangeUrl{m_store, QStringLiteral("breach range url"),
                                    QStringLiteral("https://api.pwnedpasswords.com")};
    // The vault locks with the desktop: when the session's screen locks, and before the machine sleeps (whose memory
    // may then be read by whoever holds the machine).
    Setting<bool> lockOnScreenLock{m_store, QStringLiteral("lock on screen lock"), true};
    Setting<bool> lockBeforeSleep{m_store, QStringLiteral("lock before sleep"), true};
    // The application starts with the desktop session (an autostart entry of ours).
    Setting<bool> startAtLogin{m_store, QStringLiteral("start at login"), false};
    // The browser extension may ask the running application for logins (paired browsers only).
    Setting<bool> browserIntegration{m_store, QStringLiteral("browser integration"), false};

private:
    // Every setting above, in table order.
    const std::vector<AbstractSetting*> m_settings{&localeCode,
                                                   &windowWidth,
                                                   &windowHeight,
                                                   &theme,
                                                   &unlockAttempts,
                                                   &timeLockDuration,
                                                   &notificationId,
                                                   &sync,
                                                   &syncConfirmed,
                                                   &ipfsSync,
                                                   &ipfsInstantSync,
                                                   &ipfsScheme,
                                                   &ipfsHost,
                                                   &ipfsPort,
                                                   &groupIndex,
                                                   &groups,
                                                   &vaultMetadata,
                                                   &vaultChangesCount,
                                                   &ipfsPublishedBox,
                                                   &ipfsPublishingBox,
                                                   &ipfsPublishingVault,
                                                   &avatarHost,
                                                   &clearClipboard,
                                                   &breachRangeUrl,
                                                   &lockOnScreenLock,
                                                   &lockBeforeSleep,
                                                   &startAtLogin,
                                                   &browserIntegration};
};
