#pragma once

#include "shell/ScreenController.h"

// The wallet screen, a preview: the vault's own Ethereum account (its address and avatar) is live, the balances,
// assets and buttons around it are fixed sample content.
class WalletScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString shortAddress READ shortAddress CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrl CONSTANT)

public:
    static inline const QString kAvatarStyle = QStringLiteral("big-smile");
    static constexpr int kAvatarSize = 30;

    explicit WalletScreenController(QObject* parent = nullptr);

    // Of the wallet that is open; empty when none is.
    QString address() const { return m_address; }
    QString shortAddress() const { return m_shortAddress; }
    // The avatar service's picture of the address when the "avatar host" setting names one, else empty (the screen
    // then draws the avatar itself).
    QString avatarUrl() const { return m_avatarUrl; }

    // host + "/api/" + style + "/" + seed + ".svg?size=" + size with one decimal + "&radius=50".
    static QString avatarUrl(const QString& host, const QString& style, const QString& seed, int size);

    // The network button: there is only one network for now.
    Q_INVOKABLE void switchNetworks() const;

private:
    QString m_address;
    QString m_shortAddress;
    QString m_avatarUrl;
};
