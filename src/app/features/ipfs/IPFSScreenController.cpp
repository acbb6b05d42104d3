/*
 * Edits the address of the user's IPFS node and the two publication switches, on top of the shared
 * settings service. The address lives in m_serverUrl while it is typed and reaches the settings
 * through storeAddress, which both the connection test and the save call before they contact the
 * node; the switches skip that step and are written at once. Test and save are coroutines that may
 * outlive the screen, so after a wait they look at a QPointer before touching members. A save
 * stores, connects, publishes if asked to, and then leaves the screen.
 */
#include "IPFSScreenController.h"

#include "common/Console.h"
#include "common/ServiceRegistry.h"
#include "ipfs/IPFSService.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

#include <QPointer>
#include <QUrl>

namespace {
const Console console(QStringLiteral("IPFSScreenController"));
// Compared with the router's current route at the end of a save, to tell whether this screen is
// still the one on top.
const QString kRoute = QStringLiteral("/ipfs");
} // namespace

IPFSScreenController::IPFSScreenController(QObject* parent)
    : ScreenController(parent), m_settings(ServiceRegistry::global().findShared<PersistenceService>()) {
    if (m_settings) {
        m_serverUrl = m_settings->ipfsServerUrl();
        // A publication elsewhere may turn a switch while the screen is open.
        connect(m_settings.get(), &PersistenceService::changed, this, [this](const QString& key) {
            // Other settings share the same signal, so the key is compared first; a change of the
            // address elsewhere does not overwrite what is being typed here.
            if (key == m_settings->ipfsSync.key() || key == m_settings->ipfsInstantSync.key()) {
                emit switchesChanged();
            }
        });
    }
    setStatus(Status::Success);
}

void IPFSScreenController::setServerUrl(const QString& url) {
    if (url != m_serverUrl) {
        m_serverUrl = url;
        emit serverUrlChanged();
    }
}

void IPFSScreenController::setChecking(bool checking) {
    if (checking != m_checking) {
        m_checking = checking;
        emit checkingChanged();
    }
}

bool IPFSScreenController::ipfsSync() const {
    return m_settings && m_settings->ipfsSync.get();
}

void IPFSScreenController::setIpfsSync(bool on) {
    // Without settings the switch reads as off and a change is ignored. Comparing with the stored
    // value keeps a binding that writes back the same state from causing another write.
    if (m_settings && on != ipfsSync()) {
        if (auto stored = m_settings->ipfsSync.set(on); !stored) {
            console.error(stored.error());
        }
        // Emitted after a refused write too: the getter reads the setting itself, so a bound
        // switch returns to the value that is really stored.
        emit switchesChanged();
    }
}

bool IPFSScreenController::instantSync() const {
    return m_settings && m_settings->ipfsInstantSync.get();
}

void IPFSScreenController::setInstantSync(bool on) {
    if (m_settings && on != instantSync()) {
        if (auto stored = m_settings->ipfsInstantSync.set(on); !stored) {
            console.error(stored.error());
        }
        emit switchesChanged();
    }
}

bool IPFSScreenController::storeAddress(const QString& text) {
    // The text is split into scheme, host and port; a path typed after them is not stored.
    // Surrounding spaces are dropped here, while m_serverUrl keeps them.
    const QUrl url(text.trimmed());
    if (!m_settings) {
        return false;
    }
    // One part after the other, the scheme first (the part a setting refuses most often): a refused part stops
    // before the rest is stored.
    const auto refused = [](const Result<void>& stored) {
        if (!stored) {
            console.error(stored.error());
        }
        return !stored;
    };
    if (refused(m_settings->ipfsScheme.set(url.scheme())) || refused(m_settings->ipfsPort.set(url.port())) ||
        refused(m_settings->ipfsHost.set(url.host()))) {
        return false;
    }
    return true;
}

QCoro::Task<bool> IPFSScreenController::checkIPFS(bool showSuccess) {
    QPointer<IPFSScreenController> self{this};
    setChecking(true);
    // A copy, because the user can go on typing during the wait; the dialogs then name the address
    // that was tried.
    const QString text = m_serverUrl;
    const QUrl url(text.trimmed());
    IPFSService* ipfs = IPFSService::to();
    // QUrl gives -1 for an address without a port and does not fill in the scheme's default one,
    // so the port has to be written out.
    if (!ipfs || url.scheme().isEmpty() || url.host().isEmpty() || url.port() == -1) {
        setChecking(false);
        co_return false;
    }
    // A scheme the settings refuse leaves the previous address in place: trying that one would answer for another
    // address than the one shown.
    bool connected = false;
    if (storeAddress(text)) {
        connected = co_await ipfs->init();
        // The screen may have been closed during the wait. The result is a local and can still be
        // returned, but members and dialogs are left alone.
        if (!self) {
            co_return connected;
        }
    }
    setChecking(false);
    if (connected && showSuccess) {
        UIUtils::showSimpleDialog(QStringLiteral("IPFS Connection Success"),
                                  QStringLiteral("Successfully connects to your server: ") + text +
                                      QStringLiteral("\nYou're now ready to sync."));
    } else if (!connected) {
        UIUtils::showSimpleDialog(QStringLiteral("IPFS Connection Failed"),
                                  QStringLiteral("Failed to connect to: ") + text +
                                      QStringLiteral("\nDouble check the Server URL and make sure your IPFS Node is "
                                                     "up and running"));
    }
    co_return connected;
}

QCoro::Task<bool> IPFSScreenController::saveAsync() {
    QPointer<IPFSScreenController> self{this};
    // saveSteps has many early exits; wrapping it gives them one place from which saveEnded is
    // emitted.
    const bool saved = co_await saveSteps();
    if (self) {
        emit saveEnded(saved);
    }
    co_return saved;
}

QCoro::Task<bool> IPFSScreenController::saveSteps() {
    QPointer<IPFSScreenController> self{this};
    IPFSService* ipfs = IPFSService::to();
    // validateUri answers with an error text, so empty means valid. A second save during a running
    // one ends here and leaves m_saving to the run that set it.
    if (m_saving || !ipfs || !Utils::validateUri(m_serverUrl).isEmpty()) {
        co_return false;
    }
    m_saving = true;
    if (!storeAddress(m_serverUrl)) {
        m_saving = false;
        UIUtils::showSimpleDialog(QStringLiteral("IPFS Connection Failed"),
                                  QStringLiteral("Failed to connect to: ") + m_serverUrl +
                                      QStringLiteral("\nThe scheme must be http or https."));
        co_return false;
    }
    // Not connecting is no reason to stay: the publication below says so itself, and the address is kept.
    (void)co_await ipfs->init();
    if (!self) {
        co_return false;
    }
    if (ipfsSync()) {
        setStatus(Status::Loading, QStringLiteral("Publishing your vault..."));
        const IPFSService::Outcome outcome = co_await ipfs->sync();
        if (!self) {
            co_return false;
        }
        // The outcome is only logged: whatever it is, the status returns to Success and the screen
        // goes on to close.
        console.info(QStringLiteral("publication outcome: %1").arg(int(outcome)));
        setStatus(Status::Success);
    }
    // Cleared before the route check, since the screen may stay alive under another one and must
    // accept a later save.
    m_saving = false;
    // The user may have opened the explorer on top meanwhile; back would close that instead.
    if (Router::instance().currentRoute() != kRoute) {
        // False here says that the screen did not close; the address is already stored and the
        // publication, if switched on, has run.
        co_return false;
    }
    Router::instance().back();
    co_return true;
}
