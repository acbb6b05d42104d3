/*
 * Puts a Result interface around the writer and the reader, which report failures by throwing
 * CodecError. Writing appends to the caller's buffer and, on such a failure, cuts it back to its
 * earlier length. Reading accepts a value only when it uses up the whole input.
 */
#include "ValueCodec.h"

#include "ValueFormat.h"
#include "ValueReader.h"
#include "ValueWriter.h"

using nlohmann::ordered_json;
using ValueFormat::CodecError;

Result<void> ValueCodec::writeItem(std::vector<uint8_t>& out, const HiveOrviItem& item) const {
    const size_t start = out.size();
    try {
        ValueWriter::item(out, m_registry, item);
    } catch (const CodecError& error) {
        out.resize(start); // nothing half-written stays behind
        return Result<void>::fail(error.message);
    }
    return Result<void>::success();
}

Result<HiveOrviItem> ValueCodec::readItem(std::span<const uint8_t> bytes) const {
    try {
        HiveOrviItem item = ValueReader::item(bytes, m_registry);
        // The reader took the span by reference and moved it past the item, so what is left here
        // is input that the item did not use.
        if (!bytes.empty()) {
            return Result<HiveOrviItem>::fail(
                QStringLiteral("Cannot read, %1 bytes left after the item.").arg(bytes.size()));
        }
        return item;
    } catch (const CodecError& error) {
        return Result<HiveOrviItem>::fail(error.message);
    }
}

Result<void> ValueCodec::writeValue(std::vector<uint8_t>& out, const ordered_json& value) const {
    const size_t start = out.size();
    try {
        ValueWriter::json(out, m_registry, value);
    } catch (const CodecError& error) {
        // Cutting back to start, not to zero, keeps what the caller had already placed in the
        // buffer.
        out.resize(start);
        return Result<void>::fail(error.message);
    }
    return Result<void>::success();
}

Result<ordered_json> ValueCodec::readValue(std::span<const uint8_t> bytes) const {
    try {
        ordered_json value = ValueReader::json(bytes, m_registry);
        if (!bytes.empty()) {
            return Result<ordered_json>::fail(
                QStringLiteral("Cannot read, %1 bytes left after the value.").arg(bytes.size()));
        }
        return value;
    } catch (const CodecError& error) {
        return Result<ordered_json>::fail(error.message);
    }
}
