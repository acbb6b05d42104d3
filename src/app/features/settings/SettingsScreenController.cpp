/*
 * Serves the settings list and exports the wallet. Switches are written to the PersistenceService
 * and announced by its changed signal, which the constructor translates into one signal per
 * property; the theme instead is cached in m_theme and announced by changeTheme. An export runs in
 * stages: the password prompt, a copy into the temp folder, then m_export, whose signals ask for a
 * folder or a replacement and report the end. The folder and replace methods only pass the user's
 * answers on to m_export, so they belong after its requests.
 */
#include "SettingsScreenController.h"

#include "box/Box.h"
#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/FileSystemMoves.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/BiometricUtils.h"
#include "keys/WalletService.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"
#include "shell/AppController.h"
#include "shell/Autostart.h"
#include "shell/BrowserIntegration.h"
#include "shell/Icons.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"
#include "shell/VaultLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace {
const Console console(QStringLiteral("SettingsScreenController"));
const QString kFileSystemError = QStringLiteral("File System Error");

// Built outside the coroutine: GCC 12 cannot place an initializer list's array in a coroutine frame.
QVariantMap passwordPromptParameters() {
    return {{QStringLiteral("mode"), QStringLiteral("password_prompt")}};
}

// Looked up afresh on each call and null when no such service is registered, so every caller needs
// a check or a fallback.
PersistenceService* settings() {
    return ServiceRegistry::global().find<PersistenceService>();
}
} // namespace

SettingsScreenController::SettingsScreenController(QObject* parent)
    : ScreenController(parent),
      // The key's copy must not stay behind in the temp folder, whatever the outcome.
      m_export(QStringLiteral("Successfully Exported Wallet"), PendingExport::Leftover::removed) {
    connect(&m_export, &PendingExport::folderRequested, this, &SettingsScreenController::folderRequested);
    connect(&m_export, &PendingExport::replaceRequested, this, &SettingsScreenController::replaceRequested);
    connect(&m_export, &PendingExport::delivering, this,
            [this](const QString& folder) { setStatus(Status::Loading, QStringLiteral("Exporting to: ") + folder); });
    // An export that settles only frees the screen again, while a delivered one also closes it.
    connect(&m_export, &PendingExport::settled, this, [this] { setStatus(Status::Success); });
    connect(&m_export, &PendingExport::delivered, this, [this] {
        setStatus(Status::Success);
        Router::instance().back();
    });
    // The theme is read once here. The handler below has no branch for its key, so m_theme moves
    // only through changeTheme.
    m_theme = settings() ? settings()->theme.get() : QStringLiteral("system");
    if (PersistenceService* store = settings()) {
        // The signal carries just a key, so the chain finds the matching property: the key of
        // lockBeforeSleep, for example, emits lockBeforeSleepChanged and the view reads the getter
        // again. A new switch needs its own branch here, or the view keeps showing the old value.
        // The captured store is the sender itself, so it exists whenever the lambda runs.
        connect(store, &PersistenceService::changed, this, [this, store](const QString& key) {
            if (key == store->clearClipboard.key()) {
                emit clearClipboardChanged();
            } else if (key == store->lockOnScreenLock.key()) {
                emit lockOnScreenLockChanged();
            } else if (key == store->lockBeforeSleep.key()) {
                emit lockBeforeSleepChanged();
            } else if (key == store->startAtLogin.key()) {
                emit startAtLoginChanged();
            }
        });
    }
    if (auto* browsers = ServiceRegistry::global().find<BrowserIntegration>()) {
        connect(browsers, &BrowserIntegration::enabledChanged, this,
                &SettingsScreenController::browserIntegrationChanged);
    }
    setStatus(Status::Success);
}

SettingsScreenController::~SettingsScreenController() = default;

// Reads as off when no BrowserIntegration is registered.
bool SettingsScreenController::browserIntegration() const {
    const auto* browsers = ServiceRegistry::global().find<BrowserIntegration>();
    return browsers && browsers->enabled();
}

bool SettingsScreenController::canExportVault() const {
    const Box* box = HiveManager::items();
    // The order matters: the pointer is tested first, and the length is asked only of an open box.
    return box && box->isOpen() && box->length() > 0;
}

void SettingsScreenController::changeTheme(const QString& mode) {
    PersistenceService* store = settings();
    // Picking the theme already in use neither writes nor closes the screen.
    if (!store || mode == store->theme.get()) {
        return;
    }
    // Stored before anything else changes, so after a failed write m_theme still matches the
    // setting and the screen stays open.
    if (auto stored = store->theme.set(mode); !stored) {
        UIUtils::showSimpleDialog(QStringLiteral("Theme"), stored.error());
        return;
    }
    // Assigned before the signal, because its receivers read the new value through theme().
    m_theme = mode;
    emit themeChanged();
    Router::instance().back();
}

void SettingsScreenController::setSync(bool on) {
    const S3Service* s3 = S3Service::to();
    // Only switching on needs a storage. With none configured, setSync(true) opens the form and
    // leaves the setting untouched, while setSync(false) goes straight on to the store.
    if (on && !(s3 && s3->isConfigured())) {
        openStorage();
        return;
    }
    if (PersistenceService* store = settings()) {
        if (auto stored = store->sync.set(on); !stored) {
            UIUtils::showError(QStringLiteral("Setting not saved"), stored.error());
        }
    }
}

void SettingsScreenController::openStorage() {
    Utils::instance().openRoute(QStringLiteral("/storage"), QStringLiteral("toNamed"));
}

// Without a store this reads as on, as do both lock switches below: the protective choice is the
// fallback.
bool SettingsScreenController::clearClipboard() const {
    const PersistenceService* store = settings();
    return !store || store->clearClipboard.get();
}

void SettingsScreenController::setClearClipboard(bool on) {
    if (PersistenceService* store = settings()) {
        // A failed write only shows the dialog. No signal is emitted here, since
        // clearClipboardChanged comes from the store's own changed signal.
        if (auto stored = store->clearClipboard.set(on); !stored) {
            UIUtils::showSimpleDialog(QStringLiteral("Clear Clipboard"), stored.error());
        }
    }
}

bool SettingsScreenController::lockOnScreenLock() const {
    const PersistenceService* store = settings();
    return !store || store->lockOnScreenLock.get();
}

void SettingsScreenController::setLockOnScreenLock(bool on) {
    if (PersistenceService* store = settings()) {
        if (auto stored = store->lockOnScreenLock.set(on); !stored) {
            UIUtils::showSimpleDialog(QStringLiteral("Lock On Screen Lock"), stored.error());
        }
    }
}

bool SettingsScreenController::lockBeforeSleep() const {
    const PersistenceService* store = settings();
    return !store || store->lockBeforeSleep.get();
}

void SettingsScreenController::setLockBeforeSleep(bool on) {
    if (PersistenceService* store = settings()) {
        if (auto stored = store->lockBeforeSleep.set(on); !stored) {
            UIUtils::showSimpleDialog(QStringLiteral("Lock Before Sleep"), stored.error());
        }
    }
}

// Unlike the switches above, this one falls back to off without a store.
bool SettingsScreenController::startAtLogin() const {
    const PersistenceService* store = settings();
    return store && store->startAtLogin.get();
}

void SettingsScreenController::setStartAtLogin(bool on) {
    PersistenceService* store = settings();
    // Leaves before touching the autostart entry, which otherwise could change with no setting to
    // record it.
    if (!store) {
        return;
    }
    // The entry is made for the executable now running. If this fails, the stored setting stays as
    // it was.
    if (auto applied = Autostart::apply(on, QCoreApplication::applicationFilePath()); !applied) {
        UIUtils::showSimpleDialog(QStringLiteral("Start At Login"), applied.error());
        return;
    }
    if (auto stored = store->startAtLogin.set(on); !stored) {
        UIUtils::showSimpleDialog(QStringLiteral("Start At Login"), stored.error());
    }
}

void SettingsScreenController::openTimeMachine() {
    if (settings() && settings()->sync.get()) {
        // The explorer route is told through its "type" parameter to open as the time machine.
        Utils::instance().openRoute(QStringLiteral("/s3_explorer"), QStringLiteral("toNamed"),
                                    {{QStringLiteral("type"), QStringLiteral("time_machine")}});
        return;
    }
    UIUtils::showSimpleDialog(QStringLiteral("Sync Required"), QStringLiteral("Please turn on ") +
                                                                   AppController::instance().name() +
                                                                   QStringLiteral(" Cloud Sync to use this feature"));
}

void SettingsScreenController::showSeed() {
    const std::optional<QString> seed = BiometricUtils::obtain(BiometricUtils::seedEntry);
    // An empty phrase counts as none and leads to the explanation below.
    if (seed && !seed->isEmpty()) {
        // Splits at each single space, so "one two three" is shown as three words; two spaces in a
        // row would add an empty word between them.
        emit seedShown(seed->split(QLatin1Char(' ')));
        return;
    }
    // The phrase is kept nowhere else (the wallet file holds the key it made, sealed with the password, not the
    // words), so the user learns why nothing is shown and where the phrase still is.
    const QString why = BiometricUtils::touchFaceIdSupported
                            ? QStringLiteral("No seed phrase came from this device's biometric store: it holds none, "
                                             "or the check did not succeed.")
                            : QStringLiteral("%1 keeps your seed phrase only in a biometric store, and this device "
                                             "has none, so the phrase cannot be shown here.")
                                  .arg(AppController::instance().name());
    UIUtils::showSimpleDialog(
        QStringLiteral("Seed Phrase Not Available"),
        why + QStringLiteral(" Your seed phrase is the list of words you wrote down when you created this vault (or "
                             "typed in to import it); it cannot be recovered from your password. Your password, and "
                             "the wallet file that Export Wallet writes, still open this vault on this device, but "
                             "bringing the vault to another device needs the seed phrase."));
}

void SettingsScreenController::lock() {
    console.warning(QStringLiteral("lock"));
    // The vault is locked before the route changes, so the unlock screen opens on a vault that is
    // already locked.
    VaultLock::lock();
    Router::instance().offAllNamed(QStringLiteral("/unlock"));
}

QString SettingsScreenController::walletFileName(const QString& address) {
    return address + QStringLiteral(".wallet.json");
}

void SettingsScreenController::exportWallet() {
    (void)exportWalletAsync();
}

QCoro::Task<bool> SettingsScreenController::exportWalletAsync() {
    // The prompt can stay open for as long as the user likes, and this controller may be destroyed
    // meanwhile. The QPointer then turns null, and no member may be touched after the wait until
    // it was checked.
    QPointer<SettingsScreenController> self{this};
    const QVariant proved =
        co_await Router::instance().toNamedForResult(QStringLiteral("/unlock"), passwordPromptParameters());
    // In prompt mode the unlock screen goes back with true only after the password opened the
    // wallet. Its cancel goes back without a value, which does not equal true and ends the export
    // here.
    if (!self || proved != QVariant(true)) {
        co_return false;
    }
    // Asked after the prompt, not before it, because other work may have begun while the prompt
    // was open.
    if (busy()) {
        console.error(QStringLiteral("still busy"));
        co_return false;
    }
    setStatus(Status::Loading, QStringLiteral("Exporting..."));
    const WalletService* wallets = WalletService::to();
    // The copy already bears its final name: address "abc" gives "abc.wallet.json" in the temp
    // folder.
    const QString copy = QDir(OrviPaths::temp()).filePath(walletFileName(wallets->address()));
    if (auto copied = FileSystem::copyFile(wallets->filePath(), copy); !copied) {
        // A copy that failed halfway may have left part of the file behind, so it is removed
        // before the user is told. The outcome of the removal is ignored on purpose, as the copy
        // error is the one to report.
        FileSystem::deleteFile(copy).ok();
        UIUtils::showSimpleDialog(kFileSystemError, copied.error());
        setStatus(Status::Success);
        co_return false;
    }
    setStatus(Status::Loading, QStringLiteral("Choose export path..."));
    // From here m_export looks after the copy. The status stays Loading until its settled or
    // delivered signal sets Success.
    m_export.offer(copy);
    co_return true;
}

void SettingsScreenController::folderChosen(const QUrl& folder) {
    m_export.folderChosen(folder);
}

void SettingsScreenController::folderCancelled() {
    m_export.folderCancelled();
}

void SettingsScreenController::replaceConfirmed() {
    m_export.replaceConfirmed();
}

void SettingsScreenController::replaceDeclined() {
    m_export.replaceDeclined();
}

// Hands back the task of m_export itself, so this method is no coroutine and keeps no frame of its
// own; the folder is moved along.
QCoro::Task<bool> SettingsScreenController::exportWalletTo(QString folder, bool replace) {
    return m_export.deliverTo(std::move(folder), replace);
}
