#pragma once

#include "shell/ScreenController.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class PersistenceService;

// The user's IPFS node: its address (kept as the three "ipfs scheme/host/port" settings), a connection test, and
// the two switches of the publication, which are stored the moment they change. Saving applies the address and,
// with the publication on, publishes once before the screen closes.
class IPFSScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString serverUrl READ serverUrl WRITE setServerUrl NOTIFY serverUrlChanged)
    // A connection test is running (the screen itself stays usable).
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool ipfsSync READ ipfsSync WRITE setIpfsSync NOTIFY switchesChanged)
    Q_PROPERTY(bool instantSync READ instantSync WRITE setInstantSync NOTIFY switchesChanged)

public:
    explicit IPFSScreenController(QObject* parent = nullptr);

    QString serverUrl() const { return m_serverUrl; }
    void setServerUrl(const QString& url);
    bool checking() const { return m_checking; }
    bool ipfsSync() const;
    void setIpfsSync(bool on);
    bool instantSync() const;
    void setInstantSync(bool on);

    Q_INVOKABLE void test() { (void)checkIPFS(); }
    Q_INVOKABLE void save() { (void)saveAsync(); }

    // Completes true when the node answered. An address without scheme, host and port is no test at all (false,
    // nothing shown); any other address is stored before it is tried, so a failed test still keeps it.
    QCoro::Task<bool> checkIPFS(bool showSuccess = true);
    // Completes true once the screen closed; an address that does not validate changes nothing.
    QCoro::Task<bool> saveAsync();

signals:
    void serverUrlChanged();
    void checkingChanged();
    void switchesChanged();
    // Every save ends with this, refused ones too: saved is saveAsync's result.
    void saveEnded(bool saved);

private:
    // Stores the address's three parts; false when a setting refused its part (a scheme other than http(s)).
    bool storeAddress(const QString& text);
    QCoro::Task<bool> saveSteps();
    void setChecking(bool checking);

    std::shared_ptr<PersistenceService> m_settings;
    QString m_serverUrl;
    bool m_checking = false;
    bool m_saving = false;
};
