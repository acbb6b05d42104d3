#pragma once

#include "common/Console.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

// One application per user and data folder: the first start listens on a local socket of its own, and a later start
// with the same data folder asks it to raise its window and goes. The socket lives in $XDG_RUNTIME_DIR, or else in a
// 0700 folder of ours under the temporary folder, and its name holds the uid and a digest of the data folder.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        first,   // this process serves the data folder now
        another, // a running one does: it was asked to raise its window
        failed,  // neither could be had (no folder for the socket, a refused listen): the caller runs alone
    };
    Q_ENUM(Claim)

    // The request a later start writes to the running one.
    static inline const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Where the socket for this data folder lives; empty when there is no private folder for it.
    static QString socketPath(const QString& dataDir);

    // Takes the data folder for this process, or asks the process that holds it to raise its window.
    Claim claim(const QString& dataDir);

    // Whether this process listens (after a claim that came back first).
    bool listening() const { return m_server && m_server->isListening(); }

signals:
    // A later start asked for the window.
    void raiseRequested();

private:
    void onNewConnection();

    Console m_console{QStringLiteral("SingleInstance")};
    std::unique_ptr<QLocalServer> m_server;
};
