#pragma once

#include "common/Console.h"
#include "common/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <botan/secmem.h>

#include <cstdint>
#include <span>
#include <vector>

// The browsers paired with this vault, in a file of their own in the data folder (mode 0600, replaced atomically):
// each one's pair id, name and dates in the clear, and its pairing key sealed with ChaCha20-Poly1305 under a key
// derived from the unlocked wallet's, so a copy of the file alone lets no process open a session. A file that cannot
// be read is moved aside (named in the log) and the store starts empty; should that move fail, the store refuses
// every change rather than write over the only copy.
class BrowserPairingStore {
public:
    static constexpr const char* kFileName = "browser-pairings.json";
    // Far above what a handful of browsers write; a larger file is not ours and is not read.
    static constexpr qint64 kMaxFileBytes = 256 * 1024;
    static constexpr int kMaxBrowsers = 32;
    static constexpr qsizetype kMaxNameLength = 256;
    static constexpr size_t kPairIdSize = 16;
    static constexpr size_t kKeySize = 32;

    struct Browser {
        QByteArray pairId; // 16 bytes
        QString name;
        QDateTime pairedAt;
        QDateTime lastUsed; // invalid: never used since its pairing
        QByteArray sealedKey;
    };

    explicit BrowserPairingStore(QString path);

    // Reads the file (a missing one is an empty store).
    void load();

    const QString& path() const { return m_path; }
    const std::vector<Browser>& browsers() const { return m_browsers; }
    const Browser* find(const QByteArray& pairId) const;
    // Whether changes can be stored (false after a damaged file could not be moved aside).
    bool writable() const { return m_writable; }

    // Keeps a newly paired browser with its key K (secret), sealed under walletKey (secret).
    Result<void> add(const QByteArray& pairId, const QString& name, const Botan::secure_vector<uint8_t>& key,
                     std::span<const uint8_t> walletKey, const QDateTime& now);
    Result<void> remove(const QByteArray& pairId);
    Result<void> touch(const QByteArray& pairId, const QDateTime& now);

    // K of a paired browser (secret); fails for an unknown pair id and for a key sealed under another wallet's.
    Result<Botan::secure_vector<uint8_t>> key(const QByteArray& pairId, std::span<const uint8_t> walletKey) const;

private:
    Result<std::vector<Browser>> parse(const QByteArray& bytes) const;
    Result<void> write(const std::vector<Browser>& browsers);
    void keepAside(const QString& why);

    Console m_console{QStringLiteral("BrowserPairingStore")};
    QString m_path;
    std::vector<Browser> m_browsers;
    bool m_writable = true;
};
