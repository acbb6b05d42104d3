/*
 * Turns the node's JSON replies into typed records, and error records back into JSON or dialog
 * text. Each fromJson refuses anything but an object, reads its keys through the helpers below and
 * builds the record only when every read succeeded, so a caller gets a whole record or none. A key
 * of the wrong kind shows up as an empty optional, not an exception, and keys that are not asked
 * for are ignored.
 */
#include "ipfs/IpfsRecords.h"

namespace {

using Json = nlohmann::json;

// An empty string counts as a value; only an absent key or another JSON kind gives none.
std::optional<QString> text(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> integer(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    // Must come before the signed test, because is_number_integer() is also true for unsigned
    // numbers. 9223372036854775807 passes, while 9223372036854775808 would turn negative in a
    // qint64 and is refused.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(value);
    }
    // Negative numbers arrive here. A float such as 4.0 or a quoted "4" matches neither test and
    // gives none.
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    return std::nullopt;
}

// An optional key: absent or null is no value; present with another kind is an error (the outer optional).
template <typename T, typename Read>
std::optional<std::optional<T>> optionalOf(const Json& object, const char* key, Read read) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        // A filled outer optional around an empty inner one; std::nullopt here would mean an error
        // to the caller.
        return std::optional<T>();
    }
    // The key is present and not null by now, so an empty result can only mean the wrong kind:
    // "Local": "yes" fails, "Local": null does not.
    auto value = read(object, key);
    if (!value) {
        return std::nullopt;
    }
    return std::optional<T>(*value);
}

std::optional<bool> flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

} // namespace

std::optional<IpfsErrorResponse> IpfsErrorResponse::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto message = text(json, "Message");
    auto code = integer(json, "Code");
    auto type = text(json, "Type");
    if (!message || !code || !type) {
        return std::nullopt;
    }
    return IpfsErrorResponse{*message, *code, *type};
}

nlohmann::ordered_json IpfsErrorResponse::toJson() const {
    // ordered_json keeps insertion order; the plain json type would sort Code before Message.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["Message"] = message.toStdString();
    json["Code"] = code;
    json["Type"] = type.toStdString();
    return json;
}

QString IpfsErrorResponse::mapText() const {
    return QStringLiteral("{Message: %1, Code: %2, Type: %3}").arg(message).arg(code).arg(type);
}

std::optional<FilesLsEntry> FilesLsEntry::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto name = text(json, "Name");
    auto type = integer(json, "Type");
    auto size = integer(json, "Size");
    auto hash = text(json, "Hash");
    if (!name || !type || !size || !hash) {
        return std::nullopt;
    }
    return FilesLsEntry{*name, *type, *size, *hash};
}

std::optional<FilesLsResponse> FilesLsResponse::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    FilesLsResponse response;
    const auto entries = json.find("Entries");
    if (entries == json.end() || entries->is_null()) {
        return response;
    }
    if (!entries->is_array()) {
        return std::nullopt;
    }
    for (const Json& item : *entries) {
        // One malformed entry refuses the whole listing, so a partial list is not mistaken for a
        // complete one.
        auto entry = FilesLsEntry::fromJson(item);
        if (!entry) {
            return std::nullopt;
        }
        response.entries.append(std::move(*entry));
    }
    return response;
}

std::optional<FilesStatResponse> FilesStatResponse::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto blocks = integer(json, "Blocks");
    auto cumulative = integer(json, "CumulativeSize");
    auto size = integer(json, "Size");
    auto type = text(json, "Type");
    auto hash = optionalOf<QString>(json, "Hash", text);
    auto local = optionalOf<bool>(json, "Local", flag);
    auto sizeLocal = optionalOf<qint64>(json, "SizeLocal", integer);
    auto withLocality = optionalOf<bool>(json, "WithLocality", flag);
    // For the four optional keys this tests the outer optional only, so an absent Hash passes.
    if (!blocks || !cumulative || !size || !type || !hash || !local || !sizeLocal || !withLocality) {
        return std::nullopt;
    }
    // Positional: the order must follow the member declarations, and swapping two qint64 values
    // would still compile. The stars on the optional keys strip just the outer layer.
    return FilesStatResponse{*blocks, *cumulative, *hash, *local, *size, *sizeLocal, *type, *withLocality};
}
