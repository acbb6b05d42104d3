#pragma once

#include <QString>

#include <initializer_list>

// Where a vault lives on a server it is stored or published on, an S3 bucket and an IPFS node alike: in a folder
// named after the vault's address, the archive "{address}.orvi" and its metadata beside the History (earlier
// versions), Backups (the generations a sync set aside) and Files (the owner's own files) folders.
class VaultLayout {
public:
    static inline const QString kVaultSuffix = QStringLiteral(".orvi");
    static inline const QString kMetadataFile = QStringLiteral("metadata.json");
    static inline const QString kHistoryFolder = QStringLiteral("History");
    static inline const QString kBackupsFolder = QStringLiteral("Backups");
    static inline const QString kFilesFolder = QStringLiteral("Files");

    // root is the vault's own folder (its last segment the address), address the vault's; with an empty address
    // every path is empty, so nothing is ever put at the server's top level by mistake.
    VaultLayout(QString root, QString address);

    const QString& root() const { return m_root; }
    QString vault() const;
    QString metadata() const;
    QString history() const;
    QString backups() const;
    QString files() const;

    // "{address}.orvi".
    static QString vaultFileName(const QString& address);
    // Segments joined by single "/" separators (empty ones skipped), every "\" turned into "/".
    static QString join(std::initializer_list<QString> segments);

private:
    QString in(const QString& name) const;

    QString m_root;
    QString m_address;
};
