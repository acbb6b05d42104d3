#pragma once

#include <QString>

#include <bit>
#include <cstdint>
#include <iterator>

// The constants of the tagged value encoding, shared by its writer and its reader. A value is a tag byte and
// its payload, little-endian throughout; the record layouts are in RecordLayouts.h. Every byte is an
// interchange contract: boxes travel between installations.
namespace ValueFormat {

static_assert(std::endian::native == std::endian::little, "the value encoding is little-endian; add byte swaps");

enum Tag : uint8_t {
    Null = 0,
    Int = 1,            // a double (8 bytes); integers travel as doubles
    Double = 2,         // a double (8 bytes)
    Bool = 3,           // 1 byte, 0 or 1
    String = 4,         // a 32-bit byte count, then UTF-8
    ByteList = 5,       // a 32-bit count, then 1 byte each
    IntList = 6,        // a 32-bit count, then a double each
    DoubleList = 7,     // a 32-bit count, then a double each
    BoolList = 8,       // a 32-bit count, then 1 byte each
    StringList = 9,     // a 32-bit count, then each text as String's payload
    List = 10,          // a 32-bit count, then tagged values
    Map = 11,           // a 32-bit count, then tagged key and tagged value pairs
    HiveList = 12,      // never in a vault box: refused when read
    DateTimeLocal = 16, // milliseconds since the epoch, a double
    BigInt = 17,        // a byte count (1 byte), then the decimal digits
    DateTime = 18,      // milliseconds since the epoch (a double), then 1 byte: 1 for UTC
    RecordBase = 32     // a record is tagged RecordBase + its type id
};

inline uint8_t recordTag(int typeId) {
    return static_cast<uint8_t>(RecordBase + typeId);
}

// How errors name the kind of a value with this tag (the names of the installation that defined the format), or
// nullptr for a record's tag or an unknown one.
inline const char* kindName(uint8_t tag) {
    static constexpr const char* kUpToMap[] = {"Null",       "int",          "double",        "bool",
                                               "String",     "Uint8List",    "List<int>",     "List<double>",
                                               "List<bool>", "List<String>", "List<dynamic>", "Map<dynamic, dynamic>"};
    static_assert(std::size(kUpToMap) == Map + 1);
    if (tag <= Map) {
        return kUpToMap[tag];
    }
    if (tag == DateTime || tag == DateTimeLocal) {
        return "DateTime";
    }
    return tag == BigInt ? "BigInt" : nullptr;
}

// Lists and maps nest; a hostile file must not be able to exhaust the stack.
constexpr int kMaxDepth = 256;
// The range of a date-time: 100,000,000 days either side of the epoch.
constexpr double kMaxDateTimeMs = 8.64e15;

// Every read and write failure travels as this exception inside the codec and becomes a Result at its edge,
// ValueCodec.
struct CodecError {
    QString message;
};

[[noreturn]] inline void fail(const QString& message) {
    throw CodecError{message};
}

[[noreturn]] inline void failUnknownTag(uint8_t tag) {
    fail(QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(tag));
}

[[noreturn]] inline void failUnknownType(const QString& name) {
    fail(QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?").arg(name));
}

} // namespace ValueFormat
