/*
 * Turns the body of one plain frame into a typed value, and writes the app's answers as JSON
 * bodies. Parsing picks a reader by the frame's "type"; the reader checks the set of keys first,
 * then the version where the frame has one, then the values one by one, and the first failure is
 * passed up unchanged. Going out, each builder lists its fields in an ordered object and has it
 * dumped, with binary fields as base64. No state is kept between calls, so nothing here checks the
 * order in which frames arrive.
 */
#include "BrowserMessage.h"

#include "webfill/StrictJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace BrowserMessage {

namespace {

// The wanted size comes from the array type: PairId asks for 16 bytes, PublicKey for 32. The copy
// has no bound of its own and relies on the reader having returned exactly that many.
template <typename Array> Result<Array> fixed(const nlohmann::json& object, const char* key) {
    auto bytes = StrictJson::bytes(object, key, std::tuple_size_v<Array>);
    if (!bytes) {
        return bytes.failure();
    }
    Array out{};
    std::copy(bytes.value().begin(), bytes.value().end(), out.begin());
    return out;
}

Result<void> versionOne(const nlohmann::json& object) {
    const auto v = object.find("v");
    // The type test must come before get, which would turn 1.0 into 1 and throw on a text. The
    // parser stores 1.0 as a float and -1 as a signed integer, so both are refused here, as is "1"
    // in quotes.
    if (v == object.end() || !v->is_number_unsigned() || v->get<uint64_t>() != 1) {
        return Result<void>::fail(QStringLiteral("unsupported protocol version"));
    }
    return {};
}

Result<Incoming> readHost(const nlohmann::json& object) {
    if (auto keys = StrictJson::exactKeys(object, {"type", "v", "origin", "browser"}); !keys) {
        return keys.failure();
    }
    if (auto version = versionOne(object); !version) {
        return version.failure();
    }
    auto origin = StrictJson::text(object, "origin", maxText);
    if (!origin) {
        return origin.failure();
    }
    auto browser = StrictJson::text(object, "browser", maxText);
    if (!browser) {
        return browser.failure();
    }
    return Incoming(Host{std::move(origin).value(), std::move(browser).value()});
}

Result<Incoming> readPair(const nlohmann::json& object) {
    if (auto keys = StrictJson::exactKeys(object, {"type", "v", "publicKey"}); !keys) {
        return keys.failure();
    }
    if (auto version = versionOne(object); !version) {
        return version.failure();
    }
    auto key = fixed<BrowserKeyPair::PublicKey>(object, "publicKey");
    if (!key) {
        return key.failure();
    }
    return Incoming(Pair{key.value()});
}

Result<Incoming> readOpen(const nlohmann::json& object) {
    if (auto keys = StrictJson::exactKeys(object, {"type", "v", "pairId", "nonce"}); !keys) {
        return keys.failure();
    }
    if (auto version = versionOne(object); !version) {
        return version.failure();
    }
    auto pairId = fixed<PairId>(object, "pairId");
    if (!pairId) {
        return pairId.failure();
    }
    auto nonce = fixed<Nonce>(object, "nonce");
    if (!nonce) {
        return nonce.failure();
    }
    return Incoming(Open{pairId.value(), nonce.value()});
}

Result<Incoming> readUnlock(const nlohmann::json& object) {
    // This frame has no "v", so there is no version check, and one that does carry "v" is refused
    // for its extra key.
    if (auto keys = StrictJson::exactKeys(object, {"type", "pairId"}); !keys) {
        return keys.failure();
    }
    auto pairId = fixed<PairId>(object, "pairId");
    if (!pairId) {
        return pairId.failure();
    }
    return Incoming(Unlock{pairId.value()});
}

Result<Incoming> readSealed(const nlohmann::json& object) {
    if (auto keys = StrictJson::exactKeys(object, {"type", "seq", "box"}); !keys) {
        return keys.failure();
    }
    auto seq = StrictJson::safeInteger(object, "seq");
    if (!seq) {
        return seq.failure();
    }
    auto box = StrictJson::bytesAtLeast(object, "box", BrowserSession::tagSize);
    if (!box) {
        return box.failure();
    }
    // seq is never negative, so the cast keeps its value. Whether seq is the expected one and
    // whether the box opens is not decided here.
    return Incoming(Sealed{uint64_t(seq.value()), std::move(box).value()});
}

// Written with their keys in the protocol's order, "type" first, for whoever reads a frame in a log.
QByteArray dump(const nlohmann::ordered_json& object) {
    return QByteArray::fromStdString(object.dump());
}

std::string base64(std::span<const uint8_t> bytes) {
    return toBase64(bytes).toStdString();
}

} // namespace

Result<Incoming> parse(const QByteArray& body) {
    auto object = StrictJson::flatObject(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.constData()), size_t(body.size())));
    if (!object) {
        return object.failure();
    }
    const nlohmann::json& json = object.value();
    const auto type = json.find("type");
    if (type == json.end() || !type->is_string()) {
        return Result<Incoming>::fail(QStringLiteral("\"type\" must be a text"));
    }
    // get_ref borrows the string inside the parsed object without a copy and throws on any other
    // type, which the test above rules out.
    const std::string& name = type->get_ref<const std::string&>();
    if (name == "sealed") {
        return readSealed(json);
    }
    if (name == "host") {
        return readHost(json);
    }
    if (name == "pair") {
        return readPair(json);
    }
    if (name == "open") {
        return readOpen(json);
    }
    if (name == "unlock") {
        return readUnlock(json);
    }
    return Result<Incoming>::fail(QStringLiteral("unknown frame type"));
}

QByteArray pairCode(const BrowserKeyPair::PublicKey& appPublicKey) {
    return dump({{"type", "pair-code"}, {"publicKey", base64(appPublicKey)}});
}

QByteArray paired(const PairId& pairId, const BrowserPairing::Proof& proof) {
    return dump({{"type", "paired"}, {"pairId", base64(pairId)}, {"proof", base64(proof)}});
}

QByteArray refused(const QString& reason) {
    return dump({{"type", "refused"}, {"reason", reason.toStdString()}});
}

QByteArray locked() {
    // The doubled braces matter: a list of pairs that each begin with a string becomes an object,
    // while {"type", "locked"} alone would become an array of two texts.
    return dump({{"type", "locked"}});
}

QByteArray opened(const Nonce& appNonce) {
    return dump({{"type", "opened"}, {"nonce", base64(appNonce)}});
}

QByteArray unlockShown() {
    return dump({{"type", "unlock-shown"}});
}

QByteArray sealed(const BrowserSession::Sealed& frame) {
    const auto* box = reinterpret_cast<const uint8_t*>(frame.box.constData());
    return dump({{"type", "sealed"}, {"seq", frame.seq}, {"box", base64({box, size_t(frame.box.size())})}});
}

QByteArray unavailable() {
    return dump({{"type", "unavailable"}});
}

QByteArray toBase64(std::span<const uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64();
}

std::optional<QByteArray> fromBase64(const std::string& text) {
    const QByteArray encoded = QByteArray::fromStdString(text);
    // The decoder alone is not strict enough, so the bytes are encoded again and compared with the
    // input. "QQ==" gives the byte 0x41 and encodes back to itself, so it passes; "QQ" and "QR=="
    // cannot match what their bytes encode to and are refused. Empty text passes and gives an
    // empty array, not nullopt.
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // One spelling per value: no missing padding, no stray bits in the last character.
    if (!decoded || decoded.decoded.toBase64() != encoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace BrowserMessage
