#pragma once

#include "SharedTexts.h"
#include "TypeRegistry.h"
#include "Utf8.h"
#include "ValueFormat.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>

// The byte layer of ValueReader: a cursor over one value's bytes that reads the payloads of the value encoding (counts,
// numbers, texts), names a tag's kind, and passes over a value nobody asked for. Every failure throws CodecError
// (ValueFormat.h). Defined here, inline, so the reader's loops keep it in their own code.
namespace ValueFormat {

class ValueCursor {
public:
    ValueCursor(std::span<const uint8_t> bytes, const TypeRegistry& registry)
        : m_p(bytes.data()), m_end(bytes.data() + bytes.size()), m_registry(registry),
          m_shared(SharedTexts::forThisThread()) {}

    size_t remaining() const { return static_cast<size_t>(m_end - m_p); }

    uint8_t byte() {
        need(1);
        return *m_p++;
    }

protected:
    [[noreturn, gnu::cold, gnu::noinline]] static void failNotEnough() {
        fail(QStringLiteral("Not enough bytes available."));
    }

    void need(size_t n) const {
        if (remaining() < n) [[unlikely]] {
            failNotEnough();
        }
    }

    uint32_t u32() {
        need(4);
        uint32_t v;
        std::memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }

    double f64() {
        need(8);
        double v;
        std::memcpy(&v, m_p, 8);
        m_p += 8;
        return v;
    }

    // Integers travel as doubles and come back truncated toward zero.
    int64_t integer64() {
        const double v = f64();
        if (!std::isfinite(v)) {
            fail(QStringLiteral("Unsupported operation: %1.toInt()").arg(v));
        }
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (v >= kLimit) {
            return std::numeric_limits<int64_t>::max();
        }
        if (v < -kLimit) {
            return std::numeric_limits<int64_t>::min();
        }
        return static_cast<int64_t>(v);
    }

    [[noreturn]] static void failUtf8(uint32_t length) {
        fail(QStringLiteral("FormatException: Invalid UTF-8 byte in a text of %1 bytes").arg(length));
    }

    // `share`: a text that repeats across items (see SharedTexts).
    QString textPayload(bool share = false) {
        const uint32_t length = u32();
        need(length);
        if (length == 0) {
            return QString();
        }
        const uint8_t* const bytes = m_p;
        m_p += length;
        if (share && length <= SharedTexts::kMaxLength) {
            SharedTexts::Entry& entry = m_shared.slot(bytes, length);
            if (entry.matches(bytes, length)) {
                return entry.text;
            }
            QString text;
            if (!Utf8::decode(bytes, length, text)) {
                failUtf8(length);
            }
            entry.assign(bytes, length, text);
            return text;
        }
        QString text;
        if (!Utf8::decode(bytes, length, text)) {
            failUtf8(length);
        }
        return text;
    }

    // The validated bytes of a text, in place in the input.
    std::string_view utf8View() {
        const uint32_t length = u32();
        need(length);
        if (!Utf8::valid(m_p, length)) {
            failUtf8(length);
        }
        const std::string_view text(reinterpret_cast<const char*>(m_p), length);
        m_p += length;
        return text;
    }

    std::string utf8Payload() { return std::string(utf8View()); }

    void skipText() {
        const uint32_t length = u32();
        need(length);
        if (!Utf8::valid(m_p, length)) {
            failUtf8(length);
        }
        m_p += length;
    }

    // A count read from the file is untrusted: it may reserve no more elements than the bytes left can hold.
    size_t reserveFor(uint32_t count, size_t minElementSize) const {
        return std::min<size_t>(count, remaining() / minElementSize);
    }

    // ---- kinds ----

    QString kindOf(uint8_t tag) const {
        if (const char* kind = kindName(tag)) {
            return QLatin1String(kind);
        }
        const QString name = m_registry.typeName(tag - RecordBase);
        return name.isEmpty() ? QStringLiteral("tag %1").arg(tag) : name;
    }

    // Passes over one value whose content nobody asked for (an unknown field number, a wrong kind).
    void skip(uint8_t tag, int depth = 0) {
        if (depth > kMaxDepth) {
            fail(QStringLiteral("Cannot read, nesting deeper than %1 levels.").arg(kMaxDepth));
        }
        switch (tag) {
        case Null:
            return;
        case Int:
        case Double:
        case DateTimeLocal:
            return advance(8);
        case DateTime:
            return advance(9);
        case Bool:
            return advance(1);
        case String:
            return skipText();
        case ByteList:
        case BoolList:
            return advance(u32());
        case IntList:
        case DoubleList:
            return advance(static_cast<size_t>(u32()) * 8);
        case StringList:
            for (uint32_t i = 0, count = u32(); i < count; ++i) {
                skipText();
            }
            return;
        case List:
            for (uint32_t i = 0, count = u32(); i < count; ++i) {
                skip(byte(), depth + 1);
            }
            return;
        case Map:
            for (uint32_t i = 0, count = u32(); i < count; ++i) {
                skip(byte(), depth + 1);
                skip(byte(), depth + 1);
            }
            return;
        case BigInt:
            return advance(byte());
        default:
            break;
        }
        if (tag >= RecordBase && m_registry.isRegistered(tag - RecordBase)) {
            for (uint8_t i = 0, count = byte(); i < count; ++i) {
                (void)byte();
                skip(byte(), depth + 1);
            }
            return;
        }
        failUnknownTag(tag);
    }

    void advance(size_t n) {
        need(n);
        m_p += n;
    }

    bool hasCodec(uint8_t tag) const {
        if (tag >= RecordBase) {
            return m_registry.isRegistered(tag - RecordBase);
        }
        return tag <= Map || tag == DateTimeLocal || tag == BigInt || tag == DateTime;
    }

    const uint8_t* m_p;
    const uint8_t* const m_end;
    const TypeRegistry& m_registry;
    SharedTexts& m_shared;
};

} // namespace ValueFormat
