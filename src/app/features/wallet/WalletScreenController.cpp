/*
 * Takes the open wallet's address once, at construction, and derives the avatar link from it.
 * Nothing is read again later, so a wallet opened afterwards doesn't reach an existing controller.
 */
#include "WalletScreenController.h"

#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "shell/UIUtils.h"

#include <QUrl>

WalletScreenController::WalletScreenController(QObject* parent) : ScreenController(parent) {
    if (const WalletService* wallet = WalletService::to()) {
        m_address = wallet->address();
        m_shortAddress = wallet->shortAddress();
    }
    const PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    // Trimmed, so a host setting of nothing but blanks counts as none.
    const QString host = settings ? settings->avatarHost.get().trimmed() : QString();
    if (!host.isEmpty() && !m_address.isEmpty()) {
        m_avatarUrl = avatarUrl(host, kAvatarStyle, m_address, kAvatarSize);
    }
}

QString WalletScreenController::avatarUrl(const QString& host, const QString& style, const QString& seed, int size) {
    QString base = host;
    // A host ending in "//" loses both slashes, so the path added below starts with exactly one.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    // The seed is percent-encoded to stay a single path segment; a size of 30 is written "30.0".
    return base + QStringLiteral("/api/") + style + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(seed)) + QStringLiteral(".svg?size=") +
           QString::number(double(size), 'f', 1) + QStringLiteral("&radius=50");
}

void WalletScreenController::switchNetworks() const {
    UIUtils::showSnackBar(QStringLiteral("Switch Networks"), QStringLiteral("Coming soon..."));
}
