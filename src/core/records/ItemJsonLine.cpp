/*
 * Writes an item as one line of compact JSON straight into a std::string. Control runs from the
 * item down through metadata, fields, field data and choices, and each append function adds one
 * complete JSON value to the end of the buffer, while its caller supplies the keys, commas and
 * brackets around it. Texts pass through a single routine that converts UTF-16 to UTF-8 and
 * escapes in the same pass. Nothing checks the result as JSON, so the punctuation in the literals
 * has to stay balanced.
 */
#include "ItemJsonLine.h"

#include "IsoTime.h"

#include <charconv>
#include <string_view>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes one UTF-16 unit (or pair) as UTF-8 the way QString::toUtf8 does, escaped the way nlohmann::json::dump does
// with ensure_ascii off: the two-character escapes it knows, "\u00xx" in lower-case hex for the other control
// characters, everything else (DEL and non-ASCII included) as it is. An unpaired surrogate becomes '?', as in Qt.
// Returns the advanced destination; at most six bytes are written per unit read.
char* writeEscaped(char* d, const char16_t*& p, const char16_t* end) {
    // p is a reference so that a surrogate pair can consume its second unit here; otherwise the
    // caller's loop would read that unit again.
    const char16_t u = *p++;
    if (u < 0x80) {
        if (u >= 0x20 && u != u'"' && u != u'\\') {
            *d++ = char(u);
            return d;
        }
        *d++ = '\\';
        switch (u) {
        case u'"':
            *d++ = '"';
            break;
        case u'\\':
            *d++ = '\\';
            break;
        case u'\b':
            *d++ = 'b';
            break;
        case u'\f':
            *d++ = 'f';
            break;
        case u'\n':
            *d++ = 'n';
            break;
        case u'\r':
            *d++ = 'r';
            break;
        case u'\t':
            *d++ = 't';
            break;
        default:
            *d++ = 'u';
            *d++ = '0';
            *d++ = '0';
            *d++ = kHexDigits[u >> 4];
            *d++ = kHexDigits[u & 0xF];
        }
        return d;
    }
    // Two bytes, five bits and then six: U+00E9 becomes C3 A9.
    if (u < 0x800) {
        *d++ = char(0xC0 | (u >> 6));
        *d++ = char(0x80 | (u & 0x3F));
        return d;
    }
    // Three bytes for the rest of the basic plane: U+20AC becomes E2 82 AC.
    if (!QChar::isSurrogate(u)) {
        *d++ = char(0xE0 | (u >> 12));
        *d++ = char(0x80 | ((u >> 6) & 0x3F));
        *d++ = char(0x80 | (u & 0x3F));
        return d;
    }
    // The end test must precede the read of *p, since a high surrogate may be the last unit. The
    // pair D83D DE00 is U+1F600 and becomes F0 9F 98 80, four bytes for two units.
    if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
        const char32_t c = QChar::surrogateToUcs4(u, *p++);
        *d++ = char(0xF0 | (c >> 18));
        *d++ = char(0x80 | ((c >> 12) & 0x3F));
        *d++ = char(0x80 | ((c >> 6) & 0x3F));
        *d++ = char(0x80 | (c & 0x3F));
        return d;
    }
    *d++ = '?';
    return d;
}

// Appends the text in quotes. The buffer is grown once up front, so writeEscaped() can store
// through a raw pointer without checking for room: "ab" reserves 6 * 2 + 2 = 14 bytes and keeps 4.
void appendText(std::string& out, QStringView text) {
    const size_t start = out.size();
    // Room for the worst case ("\u001f" for each unit) and the quotes, cut back to what was written.
    out.resize(start + 6 * size_t(text.size()) + 2);
    // Taken only after the resize, which may move the buffer.
    char* const first = out.data();
    char* d = first + start;
    *d++ = '"';
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p != end) {
        d = writeEscaped(d, p, end);
    }
    *d++ = '"';
    // Without this cut the unused part of the reserve would stay in the output as zero bytes.
    out.resize(size_t(d - first));
}

void appendOptionalText(std::string& out, const OptionalText& text) {
    // None is written as null, an empty text as a pair of quotes.
    if (text) {
        appendText(out, *text);
    } else {
        out += "null";
    }
}

void appendBool(std::string& out, bool value) {
    out += value ? std::string_view("true") : std::string_view("false");
}

// Writes value with leading zeros in exactly width characters, filling from the right: 7 in width
// 3 gives "007". Digits that do not fit are lost and a negative value gives wrong characters, so
// callers must pass values within range. d moves past the digits, and the caller's ++d then steps
// over the separator.
void appendDigits(char*& d, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        d[i] = char('0' + value % 10);
        value /= 10;
    }
    d += width;
}

// IsoTime::format's text. QDateTime::toString reads its pattern on every call, which costs more than the rest of
// an item, so the common case (a UTC time of years 1 to 9999) is written here and every other one left to IsoTime.
void appendTime(std::string& out, const QDateTime& time) {
    if (time.isValid() && time.timeSpec() == Qt::UTC) {
        const QDate date = time.date();
        const QTime clock = time.time();
        if (date.year() >= 1 && date.year() <= 9999) {
            // The quotes, separators, "T" and "Z" are already in place; only the letter groups are
            // overwritten. The widths passed below must therefore match these groups.
            char text[] = "\"yyyy-MM-ddTHH:mm:ss.zzzZ\"";
            char* d = text + 1;
            appendDigits(d, date.year(), 4);
            ++d;
            appendDigits(d, date.month(), 2);
            ++d;
            appendDigits(d, date.day(), 2);
            ++d;
            appendDigits(d, clock.hour(), 2);
            ++d;
            appendDigits(d, clock.minute(), 2);
            ++d;
            appendDigits(d, clock.second(), 2);
            ++d;
            appendDigits(d, clock.msec(), 3);
            // sizeof counts the terminating zero, which must not reach the output. Digits and
            // separators need no escaping, so appendText() is not involved.
            out.append(text, sizeof(text) - 1);
            return;
        }
    }
    // An invalid time arrives here too and is written as an empty text.
    appendText(out, IsoTime::format(time));
}

void appendMetadata(std::string& out, const HiveMetadata& metadata) {
    // The keys of device and app repeat the order in their own toJson(), so a change there has to
    // be made here as well.
    const HiveMetadataDevice& device = *metadata.device;
    out += "{\"device\":{\"id\":";
    appendText(out, device.id);
    out += ",\"model\":";
    appendText(out, device.model);
    out += ",\"unit\":";
    appendText(out, device.unit);
    out += ",\"platform\":";
    appendText(out, device.platform);
    out += ",\"osVersion\":";
    appendText(out, device.osVersion);
    const HiveMetadataApp& app = *metadata.app;
    out += "},\"app\":{\"appName\":";
    appendText(out, app.appName);
    out += ",\"packageName\":";
    appendText(out, app.packageName);
    out += ",\"version\":";
    appendText(out, app.version);
    out += ",\"buildNumber\":";
    appendText(out, app.buildNumber);
    out += "},\"createdTime\":";
    appendTime(out, metadata.createdTime);
    out += ",\"updatedTime\":";
    appendTime(out, metadata.updatedTime);
    out += '}';
}

void appendData(std::string& out, const HiveOrviFieldData& data) {
    out += "{\"label\":";
    appendOptionalText(out, data.label);
    out += ",\"hint\":";
    appendOptionalText(out, data.hint);
    out += ",\"value\":";
    appendOptionalText(out, data.value);
    out += ",\"choices\":";
    if (data.choices) {
        out += '[';
        bool first = true;
        for (const HiveOrviFieldChoices& choice : *data.choices) {
            // The comma is part of the literal for all but the first choice, so an empty list
            // gives "[]".
            out += first ? "{\"name\":" : ",{\"name\":";
            first = false;
            appendText(out, choice.name);
            out += ",\"value\":";
            appendText(out, choice.value);
            out += '}';
        }
        out += ']';
    } else {
        out += "null";
    }
    out += ",\"extra\":";
    if (!data.extra) {
        out += "null";
    } else if (data.extra->is_object() && data.extra->empty()) {
        // Default field data holds an empty object, so this shortcut spares such fields the call
        // to dump().
        out += "{}";
    } else {
        // Only compound fields (an address) carry parts; they are few, and their JSON is already a tree.
        out += data.extra->dump();
    }
    out += '}';
}

void appendField(std::string& out, const HiveOrviField& field) {
    out += "{\"identifier\":";
    appendText(out, field.identifier);
    out += ",\"type\":";
    appendText(out, field.type);
    out += ",\"reserved\":";
    appendBool(out, field.reserved);
    out += ",\"required\":";
    appendBool(out, field.required);
    out += ",\"data\":";
    appendData(out, field.data);
    out += '}';
}

} // namespace

// Names and order of the keys mirror HiveOrviItem::toJson(), including "icon_url" and "protected",
// which differ from the member names. The box key is left out there and here.
void ItemJsonLine::append(std::string& out, const HiveOrviItem& item) {
    out += "{\"identifier\":";
    appendText(out, item.identifier);
    out += ",\"category\":";
    appendText(out, item.category);
    out += ",\"icon_url\":";
    appendText(out, item.iconUrl);
    out += ",\"title\":";
    appendText(out, item.title);
    out += ",\"fields\":[";
    bool first = true;
    for (const HiveOrviField& field : item.fields) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendField(out, field);
    }
    out += "],\"favorite\":";
    appendBool(out, item.favorite);
    out += ",\"protected\":";
    appendBool(out, item.isProtected);
    out += ",\"trashed\":";
    appendBool(out, item.trashed);
    out += ",\"tags\":[";
    // The flag was cleared by the fields loop and must be set again, or the first tag would get a
    // comma before it.
    first = true;
    for (const QString& tag : item.tags) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendText(out, tag);
    }
    out += "],\"metadata\":";
    appendMetadata(out, item.metadata);
    out += ",\"group\":";
    // Sixteen characters are enough for a 32-bit int, whose longest text, "-2147483648", has
    // eleven.
    char number[16];
    const auto written = std::to_chars(number, number + sizeof(number), item.group);
    // to_chars writes no terminating zero, so the end of the number is taken from the pointer it
    // returns.
    out.append(number, written.ptr);
    // Line breaks inside texts are escaped, so this is the only raw one and each item takes
    // exactly one line.
    out += "}\n";
}
