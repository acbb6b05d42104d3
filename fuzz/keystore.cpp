// The keystore reader: a wallet file the user picks, from any wallet program or from anyone. Its JSON and every
// bound is checked before the key derivation; the derivation itself is Botan's and costs what the file asks, up to
// the reader's own limits. Those limits allow seconds of scrypt per file, which would leave the fuzzer doing nothing
// else, so a file whose parameters pass the reader's own check but ask for more than a token amount of work has them
// cut down to that token amount before it is read: the parse, the checks and everything after the derivation are
// reached all the same, for every input. The password is fixed; seeds made under it pass the mac.
#include "keys/Keystore.h"
#include "fuzz_support.h"
#include "keys/KdfParams.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace {

using nlohmann::json;

// The most derivation work one input may cost: scrypt N * r * p, or PBKDF2 iterations.
constexpr uint64_t kTokenWork = 64;

std::optional<uint64_t> unsignedAt(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        return it->get<uint64_t>();
    }
    const int64_t v = it->get<int64_t>();
    return v < 0 ? std::nullopt : std::optional<uint64_t>(uint64_t(v));
}

// The kdfparams object the reader would take, if the document has one.
json* kdfParams(json& root) {
    if (!root.is_object()) {
        return nullptr;
    }
    auto crypto = root.find("crypto");
    if (crypto == root.end()) {
        crypto = root.find("Crypto");
    }
    if (crypto == root.end() || !crypto->is_object()) {
        return nullptr;
    }
    const auto params = crypto->find("kdfparams");
    return params != crypto->end() && params->is_object() ? &*params : nullptr;
}

// Cuts the work of parameters the reader would accept down to kTokenWork; true when it changed anything.
bool cutWork(json& params) {
    bool cut = false;
    const auto n = unsignedAt(params, "n");
    const auto r = unsignedAt(params, "r");
    const auto p = unsignedAt(params, "p");
    if (n && r && p) {
        KdfParams asked;
        asked.kind = KdfParams::Kind::scrypt;
        asked.n = *n;
        asked.r = *r;
        asked.p = *p;
        asked.dklen = unsignedAt(params, "dklen").value_or(32);
        // Parameters the reader refuses stay as they are: the reader must refuse them before any work.
        if (asked.check() && (*n > kTokenWork || *r > kTokenWork || *p > kTokenWork || *n * *r * *p > kTokenWork)) {
            params["n"] = 2;
            params["r"] = 1;
            params["p"] = 1;
            cut = true;
        }
    }
    if (const auto c = unsignedAt(params, "c"); c && *c > kTokenWork) {
        KdfParams asked;
        asked.kind = KdfParams::Kind::pbkdf2;
        asked.c = *c;
        asked.dklen = unsignedAt(params, "dklen").value_or(32);
        if (asked.check()) {
            params["c"] = 1;
            cut = true;
        }
    }
    return cut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    static const QString password = QStringLiteral("fuzz");
    QByteArray text = FuzzSupport::bytes(data, size);
    json root = json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (!root.is_discarded()) {
        if (json* params = kdfParams(root); params && cutWork(*params)) {
            text = QByteArray::fromStdString(root.dump(-1, ' ', false, json::error_handler_t::replace));
        }
    }
    auto wallet = Keystore::read(text, password);
    if (wallet) {
        // A wallet read is written again, as the vault does when it keeps it; the result reads as the same wallet.
        const QByteArray again = Keystore::encode(wallet.value());
        if (again.isEmpty() || !Keystore::read(again, password)) {
            __builtin_trap();
        }
    }
    return 0;
}
