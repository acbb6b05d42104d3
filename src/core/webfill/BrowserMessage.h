#pragma once

#include "common/Result.h"
#include "webfill/BrowserKeyPair.h"
#include "webfill/BrowserPairing.h"
#include "webfill/BrowserSession.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

// The frames that travel outside a box: what the app receives from the host and the extension, and what it answers.
// Every reader refuses malformed input with a reason that names the fault and never any of the content.
namespace BrowserMessage {

using PairId = std::array<uint8_t, BrowserPairing::pairIdSize>;
using Nonce = std::array<uint8_t, BrowserSession::nonceSize>;

// The longest text of a plain frame (the host's origin and browser name).
inline constexpr qsizetype maxText = 4096;

// {"type":"host","v":1,"origin":…,"browser":…}: the host's own first frame.
struct Host {
    QString origin;
    QString browser;
};
// {"type":"pair","v":1,"publicKey":…}
struct Pair {
    BrowserKeyPair::PublicKey publicKey{};
};
// {"type":"open","v":1,"pairId":…,"nonce":…}
struct Open {
    PairId pairId{};
    Nonce nonce{};
};
// {"type":"unlock","pairId":…}: the one plain request of a session on a locked vault.
struct Unlock {
    PairId pairId{};
};
// {"type":"sealed","seq":N,"box":…}; the box is at least the tag's 16 bytes.
struct Sealed {
    uint64_t seq = 0;
    QByteArray box;
};

using Incoming = std::variant<Host, Pair, Open, Unlock, Sealed>;

// One frame's body as the app receives it: a JSON object of one of the types above, with exactly its keys, strict
// UTF-8, base64 values of exactly their sizes (canonical, with padding), v 1, seq an integer from 0 to 2^53 - 1.
Result<Incoming> parse(const QByteArray& body);

// The app's plain answers, each the body of one frame.
QByteArray pairCode(const BrowserKeyPair::PublicKey& appPublicKey);
QByteArray paired(const PairId& pairId, const BrowserPairing::Proof& proof);
// reason: one of the protocol's fixed texts ("pairing refused", "unknown browser").
QByteArray refused(const QString& reason);
QByteArray locked();
QByteArray opened(const Nonce& appNonce);
QByteArray unlockShown();
QByteArray sealed(const BrowserSession::Sealed& frame);
// What the host answers the extension when the app is not running.
QByteArray unavailable();

// Standard base64 with padding, and its strict reading: canonical text only (the one encoding of its bytes).
QByteArray toBase64(std::span<const uint8_t> bytes);
std::optional<QByteArray> fromBase64(const std::string& text);

} // namespace BrowserMessage
