#pragma once

#include "common/Result.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The strict reading of the extension's JSON, shared by the plain frames and the requests inside boxes. Every
// refusal names the fault (a key, a bound), never a value.
namespace StrictJson {

// One JSON object whose values are all scalars, from strict UTF-8 (nlohmann refuses ill-formed UTF-8 and lone
// surrogate escapes). Nesting is refused by a scan before the parser runs, so a deep input costs nothing.
Result<nlohmann::json> flatObject(std::span<const uint8_t> bytes);

// The object holds exactly these keys.
Result<void> exactKeys(const nlohmann::json& object, const std::vector<const char*>& keys);

// The text under key, at most maxCharacters Unicode code points.
Result<QString> text(const nlohmann::json& object, const char* key, qsizetype maxCharacters);
// The raw UTF-8 of the text under key (for secrets, which should not pass through a QString), within the bound.
Result<const std::string*> utf8(const nlohmann::json& object, const char* key, qsizetype maxCharacters);
// A whole number from 0 to 2^53 - 1.
Result<qint64> safeInteger(const nlohmann::json& object, const char* key);
// The base64 text under key as exactly `size` bytes.
Result<QByteArray> bytes(const nlohmann::json& object, const char* key, size_t size);
// The base64 text under key as at least minSize bytes.
Result<QByteArray> bytesAtLeast(const nlohmann::json& object, const char* key, size_t minSize);

qsizetype codePoints(const std::string& utf8);

} // namespace StrictJson
