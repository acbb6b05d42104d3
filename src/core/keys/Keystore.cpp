/*
 * Writes a wallet as version 3 keystore JSON and opens such JSON again. Both directions share
 * aes128Ctr, since counter mode encrypts and decrypts with the same operation, and macHex, which
 * covers the ciphertext. Reading runs from readFile through the two read overloads to readParsed,
 * which validates the fields, derives the key, compares the mac, decrypts and then builds the
 * Wallet. Encoding derives nothing: it takes the derived key, salt and parameters from the wallet,
 * so these must belong together for the password to open the file later.
 */
#include "Keystore.h"

#include "Keccak256.h"
#include "SecureBytes.h"
#include "common/FileSystem.h"

#include <botan/stream_cipher.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using R = Result<Wallet>;

constexpr int keystoreVersion = 3;
// This and prfName are the spellings used in the file. Botan is given its own names for the
// algorithms, so changing a string here changes which files are accepted, not what is computed.
constexpr char cipherName[] = "aes-128-ctr";
constexpr char prfName[] = "hmac-sha256";
constexpr size_t cipherKeyBytes = 16;
constexpr size_t privateKeyBytes = 32;

// Key: derived-key bytes 0..15. The vector is the initial counter block, incremented as one 128-bit big-endian number.
Botan::secure_vector<uint8_t> aes128Ctr(const Botan::secure_vector<uint8_t>& derivedKey, const Wallet::Iv& iv,
                                        const uint8_t* input, size_t size) {
    auto cipher = Botan::StreamCipher::create_or_throw("CTR-BE(AES-128)");
    cipher->set_key(derivedKey.data(), cipherKeyBytes);
    cipher->set_iv(iv.data(), iv.size());
    // The cipher works in place, so the input is first copied into the secure buffer that is
    // returned. Counter mode adds no padding: the output is as long as the input.
    Botan::secure_vector<uint8_t> out(input, input + size);
    cipher->cipher1(out.data(), out.size());
    return out;
}

// Keccak-256 of derived-key bytes 16..31 followed by the ciphertext, as 64 lower-case hex digits.
std::string macHex(const Botan::secure_vector<uint8_t>& derivedKey, const std::vector<uint8_t>& ciphertext) {
    // Reads up to derived-key byte 31, so the key must have at least 32 bytes; KdfParams::check
    // enforces that on reading. This half is separate from the 16 bytes that key the cipher.
    const Keccak256::Digest mac = Keccak256::digest(derivedKey.data() + 16, 16, ciphertext.data(), ciphertext.size());
    return SecureBytes::toHexStd(mac.data(), mac.size());
}

std::string hex(const std::vector<uint8_t>& bytes) {
    return SecureBytes::toHexStd(bytes.data(), bytes.size());
}

ordered_json kdfParamsJson(const KdfParams& kdf, const std::vector<uint8_t>& salt) {
    // The ordered type keeps members in insertion order, so the order of the assignments is the
    // order in the file.
    ordered_json params = ordered_json::object();
    if (kdf.kind == KdfParams::Kind::scrypt) {
        params["dklen"] = kdf.dklen;
        params["n"] = kdf.n;
        params["r"] = kdf.r;
        params["p"] = kdf.p;
    } else {
        params["c"] = kdf.c;
        params["dklen"] = kdf.dklen;
        params["prf"] = prfName;
    }
    params["salt"] = hex(salt);
    return params;
}

// --- reading -------------------------------------------------------------------------------------------------------

QString missing(const char* key) {
    return QStringLiteral("The wallet file has no valid \"%1\".").arg(QLatin1String(key));
}

// Null when the member is absent. The pointer refers into the given object and is valid only as
// long as that object lives.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts JSON integers from 0 up; 8192.0, "8192" and -1 all give no value. A number too large for
// 64 bits is parsed as floating point and so is refused too.
std::optional<uint64_t> unsignedMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_number_integer()) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        return value->get<uint64_t>();
    }
    const int64_t v = value->get<int64_t>();
    return v < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(v));
}

std::optional<std::string> stringMember(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_string() ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

// An absent member, one that is not a string and one that is not hexadecimal all give no value, so
// callers report them with the same message.
std::optional<std::vector<uint8_t>> hexMember(const json& object, const char* key) {
    const auto text = stringMember(object, key);
    const auto bytes = text ? SecureBytes::fromHex(std::string_view(*text)) : std::nullopt;
    return bytes ? std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(bytes->begin(), bytes->end()))
                 : std::nullopt;
}

// The salt travels beside the parameters because KdfParams has no field for it and derive takes it
// as an argument.
struct KdfSection {
    KdfParams params;
    std::vector<uint8_t> salt;
};

Result<KdfSection> readKdf(const json& crypto) {
    using K = Result<KdfSection>;
    const auto kdfName = stringMember(crypto, "kdf");
    const json* params = member(crypto, "kdfparams");
    if (!kdfName) {
        return K::fail(missing("kdf"));
    }
    if (!params || !params->is_object()) {
        return K::fail(missing("kdfparams"));
    }
    KdfSection section;
    KdfParams& kdf = section.params;
    if (*kdfName == "scrypt") {
        kdf.kind = KdfParams::Kind::scrypt;
        // Each entry points at the field its value goes to. All three are required: KdfParams
        // starts with defaults, and without the failure below a file lacking "n" would silently be
        // tried with 8192.
        const std::pair<const char*, uint64_t*> fields[] = {{"n", &kdf.n}, {"r", &kdf.r}, {"p", &kdf.p}};
        for (const auto& [key, field] : fields) {
            const auto value = unsignedMember(*params, key);
            if (!value) {
                return K::fail(missing(key));
            }
            *field = *value;
        }
    } else if (*kdfName == "pbkdf2") {
        kdf.kind = KdfParams::Kind::pbkdf2;
        const auto prf = stringMember(*params, "prf");
        // An absent prf compares unequal to the name, so it is refused as well and shown as
        // "(none)".
        if (prf != prfName) {
            return K::fail(QStringLiteral("Unsupported pseudo-random function in the wallet file: ") +
                           QString::fromStdString(prf.value_or("(none)")));
        }
        const auto c = unsignedMember(*params, "c");
        if (!c) {
            return K::fail(missing("c"));
        }
        kdf.c = *c;
    } else {
        return K::fail(QStringLiteral("Unsupported key derivation in the wallet file: ") +
                       QString::fromStdString(*kdfName));
    }
    const auto dklen = unsignedMember(*params, "dklen");
    auto salt = hexMember(*params, "salt");
    if (!dklen) {
        return K::fail(missing("dklen"));
    }
    if (!salt) {
        return K::fail(missing("salt"));
    }
    kdf.dklen = *dklen;
    section.salt = std::move(*salt);
    // Applies the cost limits while reading, so excessive parameters are refused before any
    // derivation starts.
    if (auto checked = kdf.check(); !checked) {
        return K(checked.failure());
    }
    return section;
}

const json* cryptoObject(const json& root) {
    // Some writers spell the section "Crypto".
    const json* crypto = member(root, "crypto");
    // The second spelling is tried only when "crypto" is absent; a "crypto" that is not an object
    // is a failure even if "Crypto" exists.
    if (!crypto) {
        crypto = member(root, "Crypto");
    }
    return crypto && crypto->is_object() ? crypto : nullptr;
}

R readParsed(const json& root, const Botan::secure_vector<uint8_t>& password) {
    if (!root.is_object()) {
        return R::fail(QStringLiteral("The wallet file is not a keystore."));
    }
    const auto version = unsignedMember(root, "version");
    // An absent version is an empty optional, which equals no number, so it fails like a wrong
    // one.
    if (version != static_cast<uint64_t>(keystoreVersion)) {
        return R::fail(QStringLiteral("The wallet file is not a version 3 keystore."));
    }
    const json* crypto = cryptoObject(root);
    if (!crypto) {
        return R::fail(missing("crypto"));
    }
    auto kdf = readKdf(*crypto);
    if (!kdf) {
        return R(kdf.failure());
    }
    // Everything that needs no key is checked before the deliberately slow derivation.
    const auto cipher = stringMember(*crypto, "cipher");
    if (cipher != cipherName) {
        return R::fail(QStringLiteral("Unsupported cipher in the wallet file: ") +
                       QString::fromStdString(cipher.value_or("(none)")));
    }
    const json* cipherParams = member(*crypto, "cipherparams");
    const auto iv = cipherParams && cipherParams->is_object() ? hexMember(*cipherParams, "iv") : std::nullopt;
    // The exact size matters beyond validation: the bytes are later copied into the fixed array
    // parts.iv, which a longer vector would overrun.
    if (!iv || iv->size() != std::tuple_size_v<Wallet::Iv>) {
        return R::fail(missing("iv"));
    }
    const auto ciphertext = hexMember(*crypto, "ciphertext");
    if (!ciphertext) {
        return R::fail(missing("ciphertext"));
    }
    const auto mac = stringMember(*crypto, "mac");
    if (!mac) {
        return R::fail(missing("mac"));
    }
    const auto idText = stringMember(root, "id");
    const QUuid uuid = idText ? QUuid::fromString(QString::fromStdString(*idText)) : QUuid();
    // Malformed text also parses to the null UUID, so one test covers an absent, a malformed and
    // an all-zero id.
    if (uuid.isNull()) {
        return R::fail(missing("id"));
    }

    auto derived = kdf.value().params.derive(password, kdf.value().salt);
    if (!derived) {
        return R(derived.failure());
    }
    // The stored text is compared as written: a mac in upper case does not match.
    if (macHex(derived.value(), *ciphertext) != *mac) {
        return R::fail(QStringLiteral("Wrong password, or the wallet file is damaged."));
    }
    Wallet::Parts parts;
    std::copy(iv->begin(), iv->end(), parts.iv.begin());
    parts.privateKey = aes128Ctr(derived.value(), parts.iv, ciphertext->data(), ciphertext->size());
    // The plaintext has the length of the ciphertext, so this refuses a file whose ciphertext is
    // not 64 hex digits, even when its mac matches.
    if (parts.privateKey.size() != privateKeyBytes) {
        return R::fail(QStringLiteral("The wallet file does not hold a 32-byte private key."));
    }
    parts.kdf = kdf.value().params;
    parts.salt = std::move(kdf.value().salt);
    parts.password = password;
    // Moved only after its last use, in aes128Ctr above. encode later takes the derived key from
    // the wallet, which spares it a second slow derivation.
    parts.derivedKey = std::move(derived).value();
    parts.uuid = uuid;
    return Wallet::fromParts(std::move(parts));
}

} // namespace

// Returns an empty array when anything throws, so a caller has to test for that before it writes
// the result over an existing file. No fresh salt or vector is drawn: the same wallet encodes to
// the same bytes.
QByteArray Keystore::encode(const Wallet& wallet) {
    try {
        const Botan::secure_vector<uint8_t> sealed =
            aes128Ctr(wallet.derivedKey(), wallet.iv(), wallet.privateKey().data(), wallet.privateKey().size());
        const std::vector<uint8_t> ciphertext(sealed.begin(), sealed.end());
        const std::vector<uint8_t> iv(wallet.iv().begin(), wallet.iv().end());

        ordered_json cipherParams = ordered_json::object();
        cipherParams["iv"] = hex(iv);
        ordered_json crypto = ordered_json::object();
        crypto["cipher"] = cipherName;
        crypto["cipherparams"] = std::move(cipherParams);
        crypto["ciphertext"] = hex(ciphertext);
        crypto["kdf"] = wallet.kdfParams().name().toStdString();
        crypto["kdfparams"] = kdfParamsJson(wallet.kdfParams(), wallet.salt());
        // Computed over the ciphertext just made, exactly as readParsed recomputes it; a mac over
        // the plaintext would make every password look wrong.
        crypto["mac"] = macHex(wallet.derivedKey(), ciphertext);
        ordered_json root = ordered_json::object();
        root["crypto"] = std::move(crypto);
        // Qt puts braces around a UUID by default; they are left out here.
        root["id"] = wallet.uuid().toString(QUuid::WithoutBraces).toStdString();
        root["version"] = keystoreVersion;
        return QByteArray::fromStdString(root.dump());
    } catch (const std::exception&) {
        return {};
    }
}

Result<Wallet> Keystore::read(const QByteArray& json, const Botan::secure_vector<uint8_t>& password) {
    try {
        // The last argument turns parse exceptions off, so bad JSON comes back as a discarded
        // value with its own message. The parameter named json hides the alias, hence the full
        // type name.
        const nlohmann::json root = nlohmann::json::parse(json.cbegin(), json.cend(), nullptr, false);
        if (root.is_discarded()) {
            return R::fail(QStringLiteral("The wallet file is not valid JSON."));
        }
        return readParsed(root, password);
    } catch (const std::exception& e) {
        // Receives what the steps below still throw, such as an unavailable cipher, so reading
        // reports a failure instead of letting the exception out.
        return R::fail(QStringLiteral("Could not open the wallet file: ") + QString::fromUtf8(e.what()));
    }
}

Result<Wallet> Keystore::read(const QByteArray& json, const QString& password) {
    return read(json, SecureBytes::fromUtf8(password));
}

Result<Wallet> Keystore::readFile(const QString& path, const QString& password) {
    auto bytes = FileSystem::readFile(path);
    if (!bytes) {
        return R(bytes.failure());
    }
    return read(bytes.value(), password);
}
