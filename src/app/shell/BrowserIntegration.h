#pragma once

#include "common/Console.h"

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <memory>

class BrowserConnection;
class BrowserPairingStore;
class PersistenceService;
class QLocalServer;
class QTimer;

// The app's end of the browser extension: while the setting "browser integration" is on, a local socket of this user
// where the native messaging host relays the extension's frames, the pairing of a browser profile (approved here, in
// a dialog), sealed sessions of paired browsers answering login requests against the open box, and the host's
// native-messaging manifests for Chromium, Chrome and Firefox. Turned off, the socket closes and only manifests of
// ours are removed.
class BrowserIntegration : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The setting "browser integration" (off by default).
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // Each paired browser: a map {pairId, name, pairedAt (QDateTime), lastUsed (QDateTime, invalid when never)}.
    Q_PROPERTY(QVariantList pairedBrowsers READ pairedBrowsers NOTIFY pairedBrowsersChanged)
    // A browser asks to be paired: its name and the code its popup shows too ("123 456").
    Q_PROPERTY(bool pairingPending READ pairingPending NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingBrowser READ pairingBrowser NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY pairingChanged)
    // Where the unpacked extension is to be loaded from, and the host program the manifests name.
    Q_PROPERTY(QString extensionFolder READ extensionFolder CONSTANT)
    Q_PROPERTY(QString hostPath READ hostPath CONSTANT)

public:
    // A pairing the user neither approves nor refuses within this time is refused.
    static constexpr std::chrono::milliseconds kPairingTimeout{120'000};
    // Connections served at once; more are closed at once (each is a browser profile, a handful at most).
    static constexpr int kMaxConnections = 16;
    // The name of the host in the browsers' manifests.
    static inline const QString kHostName = QStringLiteral("io.orvi.browser_host");

    // No default constructor: Qt 6.4 would prefer it to create() and give QML a second, unregistered instance.
    explicit BrowserIntegration(QObject* parent);
    ~BrowserIntegration() override;

    // The registered instance, or null before start-up has registered it.
    static BrowserIntegration* to();
    static BrowserIntegration* create(QQmlEngine*, QJSEngine*);

    // Run by the service registry: reads the pairing store and, when the setting is on, listens and writes the
    // manifests.
    void onInit();

    bool enabled() const;
    // Stores the setting, then listens and writes the manifests (on) or closes and removes them (off).
    void setEnabled(bool on);

    QVariantList pairedBrowsers() const;

    bool pairingPending() const;
    QString pairingBrowser() const;
    QString pairingCode() const;

    // The pending pairing: approved (the browser is kept, the extension told so) or refused.
    Q_INVOKABLE void approvePairing();
    Q_INVOKABLE void refusePairing();
    // Forgets a paired browser at once and closes its open sessions.
    Q_INVOKABLE void revoke(const QString& pairId);

    QString extensionFolder() const;
    QString hostPath() const;

    // $XDG_RUNTIME_DIR/orvi/browser.sock, or $HOME/.local/state/orvi/browser.sock without a runtime folder.
    static QString socketPath();
    // The file of the paired browsers in the data folder.
    static QString storePath();

    // Whether the socket is open now.
    bool listening() const;
    // For the tests: a shorter wait for the user's answer to a pairing.
    void setPairingTimeout(std::chrono::milliseconds timeout);
    // For the tests: the connections open now.
    int connectionCount() const;

signals:
    void enabledChanged();
    void pairedBrowsersChanged();
    void pairingChanged();
    // A browser asks to be paired: the dialog is to be shown.
    void pairingRequested();
    // The extension asked for the unlock screen: the window is to come to the front.
    void raiseRequested();

private:
    // Puts the setting in force; turned: the user changed it just now (else: at start-up).
    void apply(bool turned);
    void startListening();
    void stopListening();
    void onNewConnection();

    struct Private;
    std::unique_ptr<Private> d;
    Console m_console{QStringLiteral("BrowserIntegration")};
};
