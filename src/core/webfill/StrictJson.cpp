/*
 * Parses the extension's JSON into a flat object and reads single values out of it, each fault
 * coming back as a failed Result instead of an exception. Bytes go through flatObject first; its
 * object is then passed to exactKeys and to the typed readers. Each reader looks its key up and
 * checks the type itself, so it also holds up when exactKeys was not called. The two base64
 * readers share one decoding step and differ only in the size rule.
 */
#include "StrictJson.h"

#include "webfill/BrowserMessage.h"

namespace StrictJson {

namespace {

QString keyName(const char* key) {
    return QString::fromLatin1(key);
}

// The deepest nesting of brackets outside strings; the JSON's validity is the parser's business.
int nesting(std::span<const uint8_t> bytes) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t c = bytes[i];
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so the quote in "a\"{" does not end the string
                // and its brace is not counted. At the end of the input the extra step merely ends
                // the loop.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            // Stray closing brackets can take this below zero; such input is no valid JSON, so the
            // parser refuses it afterwards.
            --depth;
        }
    }
    return deepest;
}

} // namespace

qsizetype codePoints(const std::string& utf8) {
    qsizetype count = 0;
    for (const char c : utf8) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so only the first byte of
        // each character counts: "é" is C3 A9 and gives 1.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

Result<nlohmann::json> flatObject(std::span<const uint8_t> bytes) {
    using Object = Result<nlohmann::json>;
    // The object's own brace is level 1, so {"a":1} passes and {"a":[1]}, with a depth of 2, does
    // not. A bare 5 has depth 0 and is refused further down as no object.
    if (nesting(bytes) > 1) {
        return Object::fail(QStringLiteral("nested values are not allowed"));
    }
    // The last argument turns exceptions off: a parse error comes back as a discarded value, which
    // must be tested before anything else.
    nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded()) {
        return Object::fail(QStringLiteral("not JSON in strict UTF-8"));
    }
    if (!json.is_object()) {
        return Object::fail(QStringLiteral("not a JSON object"));
    }
    return json;
}

Result<void> exactKeys(const nlohmann::json& object, const std::vector<const char*>& keys) {
    for (const char* key : keys) {
        if (!object.contains(key)) {
            return Result<void>::fail(QStringLiteral("\"%1\" is missing").arg(keyName(key)));
        }
    }
    // All the listed keys are present by now, so an equal count leaves no room for others: keys a
    // and b against an object with a, b and c give 3 and 2. This needs a list without repeats.
    if (object.size() != keys.size()) {
        return Result<void>::fail(QStringLiteral("unexpected keys"));
    }
    return {};
}

// The pointer leads into the object itself: it is valid only while the object lives and that value
// is left unchanged. With a bound of 10, a text of 41 bytes fails at once and one of 40 is
// counted.
Result<const std::string*> utf8(const nlohmann::json& object, const char* key, qsizetype maxCharacters) {
    using Text = Result<const std::string*>;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return Text::fail(QStringLiteral("\"%1\" must be a text").arg(keyName(key)));
    }
    const std::string& value = found->get_ref<const std::string&>();
    // Counting needs no more than the bytes themselves: a text of more bytes than 4 per allowed character is over
    // before it is counted.
    if (value.size() > size_t(maxCharacters) * 4 || codePoints(value) > maxCharacters) {
        return Text::fail(QStringLiteral("\"%1\" is longer than %2 characters").arg(keyName(key)).arg(maxCharacters));
    }
    return &value;
}

Result<QString> text(const nlohmann::json& object, const char* key, qsizetype maxCharacters) {
    auto value = utf8(object, key, maxCharacters);
    if (!value) {
        return value.failure();
    }
    return QString::fromStdString(*value.value());
}

Result<qint64> safeInteger(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    constexpr uint64_t maxSafe = (uint64_t(1) << 53) - 1;
    // The parser stores only whole numbers without a minus sign as unsigned, so -1 and 1.0 both
    // fail here. The bound is 9007199254740991, which also makes the cast to qint64 below
    // lossless.
    if (found == object.end() || !found->is_number_unsigned() || found->get<uint64_t>() > maxSafe) {
        return Result<qint64>::fail(
            QStringLiteral("\"%1\" must be a whole number from 0 to 2^53 - 1").arg(keyName(key)));
    }
    return qint64(found->get<uint64_t>());
}

namespace {

Result<QByteArray> decoded(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return Result<QByteArray>::fail(QStringLiteral("\"%1\" must be a base64 text").arg(keyName(key)));
    }
    auto bytes = BrowserMessage::fromBase64(found->get_ref<const std::string&>());
    if (!bytes) {
        return Result<QByteArray>::fail(QStringLiteral("\"%1\" is not canonical base64").arg(keyName(key)));
    }
    return *bytes;
}

} // namespace

Result<QByteArray> bytes(const nlohmann::json& object, const char* key, size_t size) {
    auto value = decoded(object, key);
    // A failed decoding skips the size test and is returned as it is, with its own message.
    if (value && size_t(value.value().size()) != size) {
        return Result<QByteArray>::fail(QStringLiteral("\"%1\" must be %2 bytes").arg(keyName(key)).arg(size));
    }
    return value;
}

Result<QByteArray> bytesAtLeast(const nlohmann::json& object, const char* key, size_t minSize) {
    auto value = decoded(object, key);
    if (value && size_t(value.value().size()) < minSize) {
        return Result<QByteArray>::fail(
            QStringLiteral("\"%1\" must be at least %2 bytes").arg(keyName(key)).arg(minSize));
    }
    return value;
}

} // namespace StrictJson
