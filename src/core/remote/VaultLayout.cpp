#include "remote/VaultLayout.h"

VaultLayout::VaultLayout(QString root, QString address) : m_root(std::move(root)), m_address(std::move(address)) {}

QString VaultLayout::vaultFileName(const QString& address) {
    return address + kVaultSuffix;
}

QString VaultLayout::join(std::initializer_list<QString> segments) {
    QString joined;
    for (const QString& segment : segments) {
        if (segment.isEmpty()) {
            continue;
        }
        if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('/')) && !segment.startsWith(QLatin1Char('/'))) {
            joined += QLatin1Char('/');
        }
        joined += segment;
    }
    return joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString VaultLayout::in(const QString& name) const {
    return m_address.isEmpty() ? QString() : join({m_root, name});
}

QString VaultLayout::vault() const {
    return in(vaultFileName(m_address));
}

QString VaultLayout::metadata() const {
    return in(kMetadataFile);
}

QString VaultLayout::history() const {
    return in(kHistoryFolder);
}

QString VaultLayout::backups() const {
    return in(kBackupsFolder);
}

QString VaultLayout::files() const {
    return in(kFilesFolder);
}
