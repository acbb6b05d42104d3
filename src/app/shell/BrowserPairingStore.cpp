/*
 * Keeps the paired browsers in memory and mirrors them to one JSON file, with each pairing key
 * encrypted under a key derived from the wallet key. load() runs first and takes the file as a
 * whole or not at all. add(), remove() and touch() change a copy of the list, write it out and
 * swap it in only once the write has succeeded, so memory and file stay in step. A file that could
 * be neither read nor moved away clears m_writable, and write() then refuses. The wallet key is
 * passed in per call and not kept here.
 */
#include "BrowserPairingStore.h"

#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"
#include "webfill/BrowserMessage.h"
#include "webfill/CryptoSupport.h"

#include <QFileInfo>
#include <botan/aead.h>
#include <botan/system_rng.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <exception>

namespace {
// parse() accepts exactly this number, so after raising it load() sets files with the old one
// aside, unless parse() learns to read both.
constexpr int kVersion = 1;
// Serves twice, as the label for deriving the sealing key and as the start of the associated data.
// Changing one character makes every key already stored fail to open.
constexpr std::string_view kStoreInfo = "orvi-browser-store-v1";
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// 12 + 32 + 16 = 60 bytes, laid out as nonce, encrypted key, tag. seal() writes this layout and
// unseal() cuts it at the same place, so both must change together.
constexpr size_t kSealedSize = kNonceSize + BrowserPairingStore::kKeySize + kTagSize;

// The sealed key is bound to its pair id, so keys cannot be swapped between entries of the file.
std::vector<uint8_t> associatedData(const QByteArray& pairId) {
    // The label's 21 bytes, then the pair id: 37 bytes for a 16-byte id. The label's length is
    // fixed, so no separator is needed.
    std::vector<uint8_t> ad(kStoreInfo.size() + size_t(pairId.size()));
    std::memcpy(ad.data(), kStoreInfo.data(), kStoreInfo.size());
    std::memcpy(ad.data() + kStoreInfo.size(), pairId.constData(), size_t(pairId.size()));
    return ad;
}

// HKDF is deterministic: the same wallet key gives the same sealing key each time, so it is
// derived on demand and nothing about it has to be stored.
Result<Botan::secure_vector<uint8_t>> storeKey(std::span<const uint8_t> walletKey) {
    return CryptoSupport::hkdf(walletKey, {}, kStoreInfo, BrowserPairingStore::kKeySize);
}

Result<QByteArray> seal(const Botan::secure_vector<uint8_t>& key, const QByteArray& pairId,
                        std::span<const uint8_t> walletKey) {
    auto sealing = storeKey(walletKey);
    if (!sealing) {
        return sealing.failure();
    }
    try {
        std::vector<uint8_t> nonce(kNonceSize);
        // Fresh for each sealing, because all browsers of a wallet share one sealing key and
        // ChaCha20-Poly1305 loses its protection when a key and nonce are used together twice. The
        // nonce is not secret and travels in front of the ciphertext.
        Botan::system_rng().randomize(nonce.data(), nonce.size());
        auto aead = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::ENCRYPTION);
        aead->set_key(sealing.value());
        const std::vector<uint8_t> ad = associatedData(pairId);
        aead->set_associated_data(ad.data(), ad.size());
        aead->start(nonce.data(), nonce.size());
        // finish() encrypts in place and appends the tag, growing the buffer from 32 to 48 bytes,
        // so it works on a copy of the caller's key.
        Botan::secure_vector<uint8_t> box(key.begin(), key.end());
        aead->finish(box);
        QByteArray sealed(reinterpret_cast<const char*>(nonce.data()), qsizetype(nonce.size()));
        sealed.append(reinterpret_cast<const char*>(box.data()), qsizetype(box.size()));
        return sealed;
    } catch (const std::exception& e) {
        return Result<QByteArray>::fail(QStringLiteral("cannot seal the pairing key: ") + QString::fromUtf8(e.what()));
    }
}

Result<Botan::secure_vector<uint8_t>> unseal(const QByteArray& sealed, const QByteArray& pairId,
                                             std::span<const uint8_t> walletKey) {
    using Key = Botan::secure_vector<uint8_t>;
    if (size_t(sealed.size()) != kSealedSize) {
        return Result<Key>::fail(QStringLiteral("the sealed pairing key has a wrong size"));
    }
    auto sealing = storeKey(walletKey);
    if (!sealing) {
        return sealing.failure();
    }
    try {
        auto aead = Botan::AEAD_Mode::create_or_throw("ChaCha20Poly1305", Botan::DECRYPTION);
        aead->set_key(sealing.value());
        const std::vector<uint8_t> ad = associatedData(pairId);
        aead->set_associated_data(ad.data(), ad.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(sealed.constData());
        aead->start(bytes, kNonceSize);
        Key key(bytes + kNonceSize, bytes + sealed.size());
        aead->finish(key);
        return key;
    } catch (const std::exception&) {
        // Another wallet's key, or a changed file: the reason from Botan adds nothing and names no content either way.
        return Result<Key>::fail(QStringLiteral("the pairing key does not open under this wallet"));
    }
}

std::string isoText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

std::optional<QDateTime> readTime(const nlohmann::json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QDateTime time = QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time.toUTC()) : std::nullopt;
}

// Turns one JSON entry into a Browser, or names the first part that is wrong without quoting its
// content. The sealed key is checked for its size only; whether it opens shows when key() is
// called with a wallet key.
Result<BrowserPairingStore::Browser> readBrowser(const nlohmann::json& entry) {
    using Browser = BrowserPairingStore::Browser;
    const auto fault = [](const char* what) { return Result<Browser>::fail(QStringLiteral("an entry's ") + what); };
    if (!entry.is_object() || entry.size() != 5) {
        return fault("shape");
    }
    Browser browser;
    const auto pairId = entry.find("pairId");
    const auto name = entry.find("name");
    const auto pairedAt = entry.find("pairedAt");
    const auto lastUsed = entry.find("lastUsed");
    const auto key = entry.find("key");
    if (pairId == entry.end() || !pairId->is_string()) {
        return fault("pair id");
    }
    const auto id = BrowserMessage::fromBase64(pairId->get<std::string>());
    if (!id || size_t(id->size()) != BrowserPairingStore::kPairIdSize) {
        return fault("pair id");
    }
    browser.pairId = *id;
    if (name == entry.end() || !name->is_string()) {
        return fault("name");
    }
    browser.name = QString::fromStdString(name->get<std::string>());
    if (browser.name.size() > BrowserPairingStore::kMaxNameLength) {
        return fault("name");
    }
    const auto paired = pairedAt == entry.end() ? std::nullopt : readTime(*pairedAt);
    if (!paired) {
        return fault("pairing time");
    }
    browser.pairedAt = *paired;
    if (lastUsed == entry.end()) {
        return fault("last use");
    }
    // null is what write() stores for a browser not used yet, and it leaves lastUsed invalid. A
    // missing member is an error, not another spelling of null.
    if (!lastUsed->is_null()) {
        const auto used = readTime(*lastUsed);
        if (!used) {
            return fault("last use");
        }
        browser.lastUsed = *used;
    }
    if (key == entry.end() || !key->is_string()) {
        return fault("key");
    }
    const auto sealed = BrowserMessage::fromBase64(key->get<std::string>());
    if (!sealed || size_t(sealed->size()) != kSealedSize) {
        return fault("key");
    }
    browser.sealedKey = *sealed;
    return browser;
}
} // namespace

BrowserPairingStore::BrowserPairingStore(QString path) : m_path(std::move(path)) {}

void BrowserPairingStore::load() {
    m_browsers.clear();
    m_writable = true;
    const QFileInfo info(m_path);
    // exists() follows links and is false for a dangling one. The link test sends that case on to
    // be moved aside instead of taking it for a missing file.
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    if (!info.isFile() || info.size() > kMaxFileBytes) {
        keepAside(QStringLiteral("not a regular file of at most %1 bytes").arg(kMaxFileBytes));
        return;
    }
    auto bytes = FileSystem::readFile(m_path);
    if (!bytes) {
        // Unreadable now (permissions, I/O): nothing is moved, and nothing may be written over it either.
        m_console.error(QStringLiteral("cannot read the paired browsers: ") + bytes.error());
        m_writable = false;
        return;
    }
    auto browsers = parse(bytes.value());
    if (!browsers) {
        keepAside(browsers.error());
        return;
    }
    m_browsers = std::move(browsers.value());
}

Result<std::vector<BrowserPairingStore::Browser>> BrowserPairingStore::parse(const QByteArray& bytes) const {
    using Browsers = std::vector<Browser>;
    const nlohmann::json json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.size() != 2) {
        return Result<Browsers>::fail(QStringLiteral("not a JSON object of the expected shape"));
    }
    const auto version = json.find("version");
    const auto list = json.find("browsers");
    if (version == json.end() || !version->is_number_integer() || version->get<int>() != kVersion) {
        return Result<Browsers>::fail(QStringLiteral("an unknown version"));
    }
    if (list == json.end() || !list->is_array() || list->size() > size_t(kMaxBrowsers)) {
        return Result<Browsers>::fail(QStringLiteral("no list of at most %1 browsers").arg(kMaxBrowsers));
    }
    Browsers browsers;
    // One bad entry fails the whole list. Skipping it would lose it for good at the next write(),
    // which replaces the file with what is in memory.
    for (const nlohmann::json& entry : *list) {
        auto browser = readBrowser(entry);
        if (!browser) {
            return browser.failure();
        }
        // find() and touch() stop at the first match, so a second entry with the same id would be
        // out of their reach.
        for (const Browser& seen : browsers) {
            if (seen.pairId == browser.value().pairId) {
                return Result<Browsers>::fail(QStringLiteral("a pair id twice"));
            }
        }
        browsers.push_back(std::move(browser.value()));
    }
    return browsers;
}

void BrowserPairingStore::keepAside(const QString& why) {
    const QString aside = m_path + QStringLiteral(".damaged-") + FileSystem::utcStamp();
    if (auto moved = FileSystem::moveFile(m_path, aside); !moved) {
        m_console.error(QStringLiteral("the paired browsers cannot be read (") + why +
                        QStringLiteral(") nor kept aside: ") + moved.error() +
                        QStringLiteral("; no browser is paired and none can be until it is"));
        m_writable = false;
        return;
    }
    m_console.error(QStringLiteral("the paired browsers cannot be read (") + why + QStringLiteral("); kept as ") +
                    aside + QStringLiteral(", and no browser is paired now"));
}

// The pointer aims into m_browsers and goes stale with the next load() or successful add(),
// remove() or touch(), so use it at once and do not keep it.
const BrowserPairingStore::Browser* BrowserPairingStore::find(const QByteArray& pairId) const {
    for (const Browser& browser : m_browsers) {
        if (browser.pairId == pairId) {
            return &browser;
        }
    }
    return nullptr;
}

Result<void> BrowserPairingStore::add(const QByteArray& pairId, const QString& name,
                                      const Botan::secure_vector<uint8_t>& key, std::span<const uint8_t> walletKey,
                                      const QDateTime& now) {
    // The sizes and the count are held to the limits that loading enforces. An entry written
    // outside them would make the next load() set the whole file aside.
    if (size_t(pairId.size()) != kPairIdSize || key.size() != kKeySize) {
        return Result<void>::fail(QStringLiteral("a pair id or key of a wrong size"));
    }
    if (find(pairId)) {
        return Result<void>::fail(QStringLiteral("the pair id is taken"));
    }
    if (m_browsers.size() >= size_t(kMaxBrowsers)) {
        return Result<void>::fail(QStringLiteral("%1 browsers are paired already: revoke one first").arg(kMaxBrowsers));
    }
    auto sealed = seal(key, pairId, walletKey);
    if (!sealed) {
        return sealed.failure();
    }
    std::vector<Browser> browsers = m_browsers;
    // A long name is cut, not refused: 300 characters become 256, the most readBrowser() takes.
    // The empty QDateTime() marks the browser as not used yet.
    browsers.push_back({pairId, name.left(kMaxNameLength), now.toUTC(), QDateTime(), sealed.value()});
    if (auto written = write(browsers); !written) {
        return written;
    }
    m_browsers = std::move(browsers);
    return {};
}

// An unknown id is a success and writes nothing, even when the store is not writable, since the
// wanted state already holds.
Result<void> BrowserPairingStore::remove(const QByteArray& pairId) {
    std::vector<Browser> browsers = m_browsers;
    std::erase_if(browsers, [&](const Browser& browser) { return browser.pairId == pairId; });
    if (browsers.size() == m_browsers.size()) {
        return {};
    }
    if (auto written = write(browsers); !written) {
        return written;
    }
    m_browsers = std::move(browsers);
    return {};
}

Result<void> BrowserPairingStore::touch(const QByteArray& pairId, const QDateTime& now) {
    std::vector<Browser> browsers = m_browsers;
    for (Browser& browser : browsers) {
        if (browser.pairId == pairId) {
            browser.lastUsed = now.toUTC();
            if (auto written = write(browsers); !written) {
                return written;
            }
            // The vector being looped over is given away here, so the function has to return
            // before the loop takes another step.
            m_browsers = std::move(browsers);
            return {};
        }
    }
    return Result<void>::fail(QStringLiteral("no such browser"));
}

Result<Botan::secure_vector<uint8_t>> BrowserPairingStore::key(const QByteArray& pairId,
                                                               std::span<const uint8_t> walletKey) const {
    const Browser* browser = find(pairId);
    if (!browser) {
        return Result<Botan::secure_vector<uint8_t>>::fail(QStringLiteral("no such browser"));
    }
    return unseal(browser->sealedKey, pairId, walletKey);
}

Result<void> BrowserPairingStore::write(const std::vector<Browser>& browsers) {
    if (!m_writable) {
        return Result<void>::fail(QStringLiteral("the file of paired browsers is kept as found until it can be read"));
    }
    // An explicit array, since a default JSON value would be written as null for an empty list,
    // which parse() refuses.
    nlohmann::json list = nlohmann::json::array();
    for (const Browser& browser : browsers) {
        const auto bytes = [](const QByteArray& data) {
            return BrowserMessage::toBase64(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.constData()),
                                                                     size_t(data.size())))
                .toStdString();
        };
        // Pairs that each begin with a string make a JSON object. Their names and number must
        // match readBrowser(), which refuses an entry without exactly these five.
        list.push_back({{"pairId", bytes(browser.pairId)},
                        {"name", browser.name.toStdString()},
                        {"pairedAt", isoText(browser.pairedAt)},
                        {"lastUsed", browser.lastUsed.isValid() ? nlohmann::json(isoText(browser.lastUsed)) : nullptr},
                        {"key", bytes(browser.sealedKey)}});
    }
    const nlohmann::json file = {{"version", kVersion}, {"browsers", std::move(list)}};
    return FileSystem::writeFileAtomically(m_path, QByteArray::fromStdString(file.dump()), 0600);
}
