/*
 * Checks the binary item codec and its type registry from both sides: what is written must match
 * bytes built by hand, and such bytes must read back as expected or fail with a given message. The
 * enc helpers build encodings piece by piece, abcItem() and richItem() give the same kind of
 * content as objects, and Codec joins a filled registry to a codec for most tests. Data-driven
 * tests take their rows from the slot of the same name ending in _data. The last part feeds in
 * damaged, cut and over-nested input, and checks that a refused write leaves the output buffer as
 * it was.
 */
#include "box/ValueCodec.h"

#include <QtTest>

#include <cstring>

namespace {

// Hand-assembled encodings, written from the layout tables rather than from the codec, so that a codec fault
// cannot hide behind a test helper that shares it.
namespace enc {

// Copies the number in the host's byte order. The hex expected elsewhere, such as 03000000 for a
// count of 3, is little-endian, so the helper matches it on a little-endian host.
QByteArray u32(quint32 v) {
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}
// Eight bytes of an IEEE double, also in host order: 3.0 becomes 00 00 00 00 00 00 08 40.
QByteArray f64(double v) {
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}
// One raw byte. Besides value tags it also serves for bool bytes, zone bytes, record field counts
// and field numbers.
QByteArray tag(quint8 t) {
    return QByteArray(1, char(t));
}
QByteArray null() {
    return tag(0);
}
// An integer travels as a double behind tag 1, and a real double has the same eight bytes behind
// tag 2. The tag alone tells them apart, so 2 and 2.0 are different on disk.
QByteArray integer(double v) {
    return tag(1) + f64(v);
}
QByteArray boolean(bool v) {
    return tag(3) + tag(v ? 1 : 0);
}
// A text without its tag: the length in UTF-8 bytes, then the bytes. Used directly where the
// surrounding list already fixes the element type.
QByteArray raw(const QByteArray& utf8) {
    return u32(quint32(utf8.size())) + utf8;
}
QByteArray text(const QByteArray& utf8) {
    return tag(4) + raw(utf8);
}
// Tag 9 holds untagged texts, one length and its bytes after another. Compare list(), whose
// elements each bring their own tag.
QByteArray textList(const QList<QByteArray>& texts) {
    QByteArray b = tag(9) + u32(quint32(texts.size()));
    for (const QByteArray& t : texts) {
        b += raw(t);
    }
    return b;
}
// Each value must already be a full encoding with its tag, since tag 10 says nothing about the
// element types.
QByteArray list(const QList<QByteArray>& values) {
    QByteArray b = tag(10) + u32(quint32(values.size()));
    for (const QByteArray& v : values) {
        b += v;
    }
    return b;
}
// Milliseconds since the epoch as a double, then a zone byte: 1 for UTC, 0 for local time.
QByteArray dateTime(double ms, bool utc) {
    return tag(18) + f64(ms) + tag(utc ? 1 : 0);
}

using Fields = QList<QPair<int, QByteArray>>;

// A record is its tag, a one-byte field count, then number and value pairs. Fields is a list and
// not a map, so tests can repeat a number, leave one out or put them out of order. The count and
// the numbers are cut to one byte, so a record built here can have at most 255 fields.
QByteArray record(quint8 recordTag, const Fields& fields) {
    QByteArray b = tag(recordTag) + tag(quint8(fields.size()));
    for (const auto& [number, value] : fields) {
        b += tag(quint8(number)) + value;
    }
    return b;
}

// A record's tag is its type id plus 32: the device has id 12, so tag 44, and the item has id 1,
// so tag 33. Only the platform, field 3, holds text, as in abcItem().
QByteArray device() {
    return record(44, {{0, text("")}, {1, text("")}, {2, text("")}, {3, text("linux")}, {4, text("")}});
}
QByteArray app() {
    return record(43, {{0, text("Orvi")}, {1, text("app.orvi")}, {2, text("1.0.0")}, {3, text("7")}});
}
// Fields 2 and 3 are the created and updated times. 1735787045123 is 2025-01-02T03:04:05.123Z, and
// its odd milliseconds show whether the fraction survives.
QByteArray metadata() {
    return record(42,
                  {{0, device()}, {1, app()}, {2, dateTime(1735787045123, true)}, {3, dateTime(1735787046000, true)}});
}
// The field data record of the value "abc", every other member null.
QByteArray abcData() {
    return record(35, {{0, null()}, {1, null()}, {2, text("abc")}, {3, null()}, {4, null()}});
}
QByteArray abcField() {
    return record(34,
                  {{0, text("website")}, {1, text("url")}, {2, boolean(true)}, {3, boolean(false)}, {4, abcData()}});
}
// A complete item, field by field, for tests that change one field.
Fields itemFields() {
    return {{0, text("6f1c1b2e-2f4f-4d57-9a0e-5c7f7e0f2b11")},
            {1, text("login")},
            {2, text("Mail")},
            {3, text("")},
            {4, list({abcField()})},
            {5, boolean(false)},
            {6, boolean(true)},
            {7, boolean(false)},
            {8, textList({})},
            {9, metadata()},
            {10, integer(2)}};
}
QByteArray item(const Fields& fields = itemFields()) {
    return record(33, fields);
}

} // namespace enc

// The failure text of a result, or nothing: QVERIFY2 evaluates its message even when the check holds.
template <typename T> QByteArray errorOf(const Result<T>& result) {
    return result.ok() ? QByteArray() : result.error().toUtf8();
}

// The codec reads byte vectors, while the tests build and compare QByteArray, so these two helpers
// convert between them.
std::vector<uint8_t> bytesOf(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}
QByteArray toByteArray(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// The item that enc::item() describes.
HiveOrviItem abcItem() {
    HiveOrviField field;
    field.identifier = QStringLiteral("website");
    field.type = QStringLiteral("url");
    // The members follow the numbering of abcData(), so "abc" in third place is field 2.
    field.data = HiveOrviFieldData{std::nullopt, std::nullopt, QStringLiteral("abc"), std::nullopt, std::nullopt};
    HiveOrviItem item;
    item.identifier = QStringLiteral("6f1c1b2e-2f4f-4d57-9a0e-5c7f7e0f2b11");
    item.category = QStringLiteral("login");
    item.title = QStringLiteral("Mail");
    item.fields = {field};
    item.isProtected = true;
    item.group = 2;
    item.metadata.device.edit().platform = QStringLiteral("linux");
    item.metadata.app = HiveMetadataApp{QStringLiteral("Orvi"), QStringLiteral("app.orvi"), QStringLiteral("1.0.0"),
                                        QStringLiteral("7")};
    item.metadata.createdTime = QDateTime::fromMSecsSinceEpoch(1735787045123, Qt::UTC);
    item.metadata.updatedTime = QDateTime::fromMSecsSinceEpoch(1735787046000, Qt::UTC);
    return item;
}

HiveOrviField textField(const QString& identifier, std::optional<QString> value) {
    HiveOrviField field;
    field.identifier = identifier;
    field.type = QStringLiteral("textField");
    field.data.value = std::move(value);
    return field;
}

// An item with every kind of field content, and the null-versus-empty distinctions side by side.
HiveOrviItem richItem() {
    HiveOrviItem item = abcItem();
    // Mixes two-, three- and four-byte UTF-8 with a combining accent, which must come back as two
    // code points and not be merged into one.
    item.title = QStringLiteral("Ünïcødé 🔐 日本語 e\u0301");
    item.iconUrl = QStringLiteral("https://example.com/icon.png");
    item.favorite = true;
    item.trashed = true;
    // The empty tag in the middle must survive as an element; dropping it would change the count.
    item.tags = {QStringLiteral("work"), QString(), QStringLiteral("ключ")};
    item.group = -3;

    // The optional holds an empty text here, while the next field holds no value at all. The first
    // is written as a text of length 0, the second as null, and reading must keep them apart.
    HiveOrviField empties = textField(QStringLiteral("empty"), QString());
    empties.reserved = false;
    empties.required = true;
    HiveOrviField nones = textField(QStringLiteral("none"), std::nullopt);
    nones.data = HiveOrviFieldData{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};

    HiveOrviField choices = textField(QStringLiteral("kind"), QStringLiteral("b"));
    choices.type = QStringLiteral("choices");
    choices.data.choices = std::vector<HiveOrviFieldChoices>{{QStringLiteral("Alpha"), QStringLiteral("a")},
                                                             {QStringLiteral("Beta 🅱"), QStringLiteral("b")}};

    HiveOrviField address = textField(QStringLiteral("address"), std::nullopt);
    address.type = QStringLiteral("address");
    // Covers each JSON kind, with an integer 3 beside a double 0.25, a list of mixed kinds, and an
    // empty list inside an object. The keys are not in alphabetical order, so sorting them would
    // show up in the dump.
    address.data.extra = nlohmann::ordered_json::parse(R"({"street1":"1 Main St","zip":"12345","floor":3,
        "ratio":0.25,"verified":true,"note":null,"lines":["a",1,null,{"x":[]}],"nested":{"deep":{"z":-7}}})");

    item.fields = {item.fields.front(), empties, nones, choices, address};
    return item;
}

// Members are built in the order they are declared, and codec is built from registry, so registry
// must stay first. The record types are registered only after that, in the constructor body.
struct Codec {
    TypeRegistry registry;
    ValueCodec codec{registry};
    Codec() { (void)registry.registerVaultRecords(); }

    // Copies the bytes into a vector that lives until the call returns; the result is handed back
    // by value.
    Result<HiveOrviItem> read(const QByteArray& bytes) const {
        const auto v = bytesOf(bytes);
        return codec.readItem(v);
    }
    // Returns an empty array when writing fails, which no written item can equal, so callers check
    // isEmpty() or compare the bytes.
    QByteArray write(const HiveOrviItem& item) const {
        std::vector<uint8_t> out;
        const auto written = codec.writeItem(out, item);
        return written ? toByteArray(out) : QByteArray();
    }
    Result<nlohmann::ordered_json> readValue(const QByteArray& bytes) const {
        const auto v = bytesOf(bytes);
        return codec.readValue(v);
    }
};

} // namespace

// Qt Test runs each private slot as a test, in the order declared here, and takes a slot named
// X_data as the source of rows for X. Renaming a test therefore means renaming its data slot too,
// or it loses its rows.
class TestValueCodec : public QObject {
    Q_OBJECT

private slots:
    void registry_data();
    void registry();
    void vaultRecordsRegistered();

    void writeValue_data();
    void writeValue();
    void readValue_data();
    void readValue();
    void readValueErrors_data();
    void readValueErrors();

    void itemLayoutIsByteExact();
    void readVariants_data();
    void readVariants();
    void roundTrip_data();
    void roundTrip();
    void loneSurrogateWritesReplacementCharacter();
    void dateTimesKeepMillisecondsAndZone();
    void itemsOfOneWriterShareTheirMetadata();

    void readErrors_data();
    void readErrors();
    void writeErrorsLeaveOutputUntouched_data();
    void writeErrorsLeaveOutputUntouched();
    void writeRefusesWhatNoReaderAccepts_data();
    void writeRefusesWhatNoReaderAccepts();
    void truncatedInputFailsAtEveryOffset();
    void corruptedInputNeverCrashes();
};

void TestValueCodec::registry_data() {
    // The column names and types must match the QFETCH lines in registry(); a mismatch shows only
    // when the test runs.
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<bool>("lastAccepted");
    QTest::addRow("lowest id") << QList<int>{0} << true;
    QTest::addRow("highest id") << QList<int>{223} << true;
    QTest::addRow("below range") << QList<int>{-1} << false;
    // With 32 added, id 223 gives tag 255, the largest that fits in a byte, while 224 would give
    // 256.
    QTest::addRow("above range, tag would pass 255") << QList<int>{224} << false;
    QTest::addRow("twice") << QList<int>{5, 5} << false;
}

void TestValueCodec::registry() {
    QFETCH(QList<int>, ids);
    QFETCH(bool, lastAccepted);
    TypeRegistry registry;
    Result<void> last;
    for (int id : ids) {
        // Earlier results are overwritten, so only the last registration is judged. In the row
        // "twice" the first 5 is accepted and the second refused.
        last = registry.registerAdapter(id, QStringLiteral("T"));
    }
    QCOMPARE(last.ok(), lastAccepted);
    // A refused id must not be registered, except when an earlier try in the same row put it
    // there: after {5, 5} the last call fails, yet 5 is still registered.
    QCOMPARE(registry.isRegistered(ids.last()), lastAccepted || ids.size() > 1);
}

void TestValueCodec::vaultRecordsRegistered() {
    TypeRegistry registry;
    QVERIFY(registry.registerVaultRecords().ok());
    // These ids are part of the stored format through their tags, 33 to 36 and 42 to 44, so
    // changing one would make existing data unreadable.
    const QList<QPair<int, QString>> expected = {
        {1, "HiveOrviItem"},  {2, "HiveOrviField"},    {3, "HiveOrviFieldData"},  {4, "HiveOrviFieldChoices"},
        {10, "HiveMetadata"}, {11, "HiveMetadataApp"}, {12, "HiveMetadataDevice"}};
    for (const auto& [id, name] : expected) {
        QCOMPARE(registry.typeName(id), name);
    }
    // Samples the gaps beside the used ids, so a record added under one of these numbers is
    // noticed here.
    for (int unassigned : {0, 5, 6, 7, 8, 9, 13}) {
        QVERIFY(!registry.isRegistered(unassigned));
    }
    QVERIFY(!registry.registerVaultRecords().ok()); // a second start-up registration is a fault
}

void TestValueCodec::writeValue_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("hex");
    QTest::addRow("integer 3 is a double") << QByteArray("3") << QByteArray("01 0000000000000840");
    QTest::addRow("negative integer") << QByteArray("-1") << QByteArray("01 000000000000f0bf");
    QTest::addRow("double") << QByteArray("1.5") << QByteArray("02 000000000000f83f");
    QTest::addRow("true") << QByteArray("true") << QByteArray("03 01");
    QTest::addRow("false") << QByteArray("false") << QByteArray("03 00");
    QTest::addRow("null") << QByteArray("null") << QByteArray("00");
    // The letter é takes two bytes in UTF-8, so a text of two characters has the length 3.
    QTest::addRow("text counts bytes, not characters")
        << QByteArray("\"h\xc3\xa9\"") << QByteArray("04 03000000 68c3a9");
    QTest::addRow("array is a tagged list")
        << QByteArray("[\"a\",null]") << QByteArray("0a 02000000 04 01000000 61 00");
    // The writer does not choose the more compact tag 9 for a JSON array, not even for an empty
    // one. Tag 9 is used for the item's own tags.
    QTest::addRow("array of texts is still tag 10") << QByteArray("[]") << QByteArray("0a 00000000");
    // A map is tag 11, the number of entries, then key and value in turn, each key being a tagged
    // text. Key b comes before a because ordered_json keeps the order in the source.
    QTest::addRow("object in its key order") << QByteArray(R"({"b":1,"a":false})")
                                             << QByteArray("0b 02000000 04 01000000 62 01 000000000000f03f"
                                                           "04 01000000 61 03 00");
}

void TestValueCodec::writeValue() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, hex);
    Codec c;
    std::vector<uint8_t> out;
    QVERIFY(c.codec.writeValue(out, nlohmann::ordered_json::parse(json.toStdString())).ok());
    // fromHex() skips the spaces in the row's text, and both sides are turned back to spaced hex
    // so that a failure shows the differing byte.
    QCOMPARE(toByteArray(out).toHex(' '), QByteArray::fromHex(hex).toHex(' '));
}

void TestValueCodec::readValue_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("json");
    // The bytes are the double -7.6. Rounding down would give -8 and rounding to nearest also -8,
    // so -7 proves that the fraction is cut off.
    QTest::addRow("integer truncates toward zero") << QByteArray("01 6666666666661ec0") << QByteArray("-7");
    QTest::addRow("any non-zero bool byte is true") << QByteArray("03 7f") << QByteArray("true");
    // Tags 5 to 9 give one element type for the whole list, so their elements carry no tags: here
    // a count of 2 and then just the bytes 00 and ff.
    QTest::addRow("byte list") << QByteArray("05 02000000 00ff") << QByteArray("[0,255]");
    QTest::addRow("integer list") << QByteArray("06 01000000 0000000000000840") << QByteArray("[3]");
    QTest::addRow("double list") << QByteArray("07 01000000 000000000000f83f") << QByteArray("[1.5]");
    QTest::addRow("bool list") << QByteArray("08 02000000 0100") << QByteArray("[true,false]");
    QTest::addRow("text list") << QByteArray("09 02000000 01000000 61 00000000") << QByteArray("[\"a\",\"\"]");
    // The entries are a:null, b:null, a:true. The last value for a replaces the first, but a keeps
    // its place ahead of b.
    QTest::addRow("later duplicate key wins, in the first place")
        << QByteArray("0b 03000000 04 01000000 61 00 04 01000000 62 00 04 01000000 61 03 01")
        << QByteArray(R"({"a":true,"b":null})");
    // Tag 17 is followed by a length of one byte and the number as decimal ASCII digits: 31 32 33
    // is "123".
    QTest::addRow("big integer") << QByteArray("11 03 313233") << QByteArray("123");
    // The 20-digit value is above 9223372036854775807, the largest signed 64-bit integer, though
    // it would fit an unsigned one. It comes back as a JSON text, so no digit is lost.
    QTest::addRow("big integer beyond 64 bits stays text")
        << QByteArray("11 14 3132333435363738393031323334353637383930") << QByteArray("\"12345678901234567890\"");
    QTest::addRow("negative big integer") << QByteArray("11 02 2d37") << QByteArray("-7");
    // JSON has no date type, so a date-time read as a plain value becomes an ISO 8601 text.
    QTest::addRow("UTC date-time") << QByteArray("12") + enc::f64(1735787045123).toHex() + "01"
                                   << QByteArray("\"2025-01-02T03:04:05.123Z\"");
}

void TestValueCodec::readValue() {
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, json);
    Codec c;
    const auto value = c.readValue(QByteArray::fromHex(hex));
    QVERIFY2(value.ok(), errorOf(value));
    // Comparing the dumps keeps integer and double apart, which comparing JSON numbers would not:
    // 3 equals 3.0, but they print as "3" and "3.0".
    QCOMPARE(QByteArray::fromStdString(value.value().dump()), json);
}

void TestValueCodec::readValueErrors_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addRow("a record is no JSON value")
        << enc::item() << "type 'HiveOrviItem' is not a subtype of type 'JSON value' in type cast (value)";
    QTest::addRow("big integer of letters")
        << QByteArray::fromHex("11 02 4142") << "Cannot read, a big integer is not a decimal number.";
    QTest::addRow("map key not valid UTF-8")
        << QByteArray::fromHex("0b 01000000 04 01000000 ff 00") << "FormatException: Invalid UTF-8";
    // The count is 2147483647 doubles, about 16 GiB, with one byte left. The count has to be
    // checked against the remaining input before memory is set aside for it.
    QTest::addRow("double list longer than the input")
        << QByteArray::fromHex("07 ffffff7f 00") << "Not enough bytes available.";
    // The bytes are a NaN, which has no integer value, so it is refused before the conversion.
    QTest::addRow("integer that is not a number")
        << QByteArray::fromHex("01 000000000000f87f") << "Unsupported operation: nan.toInt()";
    // The first byte is a complete null. A value must use up its whole input, so the one byte
    // after it is an error.
    QTest::addRow("trailing bytes") << QByteArray::fromHex("00 00") << "Cannot read, 1 bytes left after the value.";
}

void TestValueCodec::readValueErrors() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    Codec c;
    const auto value = c.readValue(bytes);
    QVERIFY(!value.ok());
    // Rows give the start of the message only, so the codec may add detail after it.
    QVERIFY2(value.error().startsWith(error), errorOf(value));
}

void TestValueCodec::itemLayoutIsByteExact() {
    Codec c;
    const QByteArray written = c.write(abcItem());
    QCOMPARE(written.toHex(' '), enc::item().toHex(' '));

    // The two examples every installation must agree on.
    const QByteArray abcData = QByteArray::fromRawData("\x23\x05\x00\x00\x01\x00\x02\x04\x03\x00\x00\x00"
                                                       "abc\x03\x00\x04\x00",
                                                       19);
    QVERIFY(written.contains(abcData));
    // The 09 2a at the end is the start of the next field: number 9, whose value is a record with
    // tag 42, the metadata.
    QVERIFY(written.contains(QByteArray::fromHex("08 09 00000000 09 2a"))); // empty tags: tag 9, count 0

    const auto read = c.read(written);
    QVERIFY(read.ok());
    QVERIFY(read.value().sameContent(abcItem()));
}

void TestValueCodec::readVariants_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: the read succeeds
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tags");

    // Each call changes a fresh copy of the valid item's fields, so rows cannot affect one another
    // and each differs from "valid" in one respect.
    auto with = [](std::function<void(enc::Fields&)> change) {
        enc::Fields fields = enc::itemFields();
        change(fields);
        return enc::item(fields);
    };
    const QStringList none;
    QTest::addRow("valid") << enc::item() << QString() << "Mail" << none;
    // Tags are written as tag 9, but the same texts as a general list are accepted too, provided
    // that each element is a text.
    QTest::addRow("tags as a tag 10 list of texts") << with([](auto& f) {
        f[8].second = enc::list({enc::text("a"), enc::text("b")});
    }) << QString() << "Mail" << QStringList{"a", "b"};
    QTest::addRow("tags list holding a number") << with([](auto& f) {
        f[8].second = enc::list({enc::text("a"), enc::integer(1)});
    }) << "type 'int' is not a subtype of type 'String'"
                                                << QString() << none;
    QTest::addRow("later duplicate number wins") << with([](auto& f) {
        f.append({2, enc::text("Second")});
    }) << QString() << "Second" << none;
    // The title is valid at first and then null. The type is checked on the value that wins, so
    // the earlier good title does not rescue the item.
    QTest::addRow("later duplicate null wins and is refused") << with([](auto& f) {
        f.append({2, enc::null()});
    }) << "type 'Null' is not a subtype of type 'String' in type cast (HiveOrviItem.title)"
                                                              << QString() << none;
    // Values carry no overall length, so an unknown field can be passed over only by decoding it
    // to its end. That is why these hold nested records, lists and maps: a wrong end would derail
    // the fields that follow.
    QTest::addRow("unknown field numbers are passed over") << with([](auto& f) {
        f.insert(3, {42, enc::list({enc::metadata(), enc::textList({"x"})})});
        f.append({200, enc::tag(11) + enc::u32(1) + enc::text("k") + enc::dateTime(0, false)});
    }) << QString() << "Mail" << none;
    // A missing field is treated like a null, hence the error names 'Null'. Members that may be
    // none accept this, as the row with empty field data shows.
    QTest::addRow("missing required field")
        << with([](auto& f) { f.removeAt(2); })
        << "type 'Null' is not a subtype of type 'String' in type cast (HiveOrviItem.title)" << QString() << none;
    QTest::addRow("bool of the wrong kind")
        << with([](auto& f) { f[5].second = enc::integer(1); })
        << "type 'int' is not a subtype of type 'bool' in type cast (HiveOrviItem.favorite)" << QString() << none;
    // The double 2.0 is a whole number, yet the tag decides the type, so it is not taken as an
    // integer.
    QTest::addRow("group as a double") << with([](auto& f) {
        f[10].second = enc::tag(2) + enc::f64(2);
    }) << "type 'double' is not a subtype of type 'int' in type cast (HiveOrviItem.group)"
                                       << QString() << none;
    QTest::addRow("null among the fields") << with([](auto& f) {
        f[4].second = enc::list({enc::abcField(), enc::null()});
    }) << "type 'Null' is not a subtype of type 'HiveOrviField' in type cast (HiveOrviItem.fields)"
                                           << QString() << none;
    QTest::addRow("field data with no fields at all reads as all none") << with([](auto& f) {
        f[4].second = enc::list({enc::record(34, {{0, enc::text("w")},
                                                  {1, enc::text("url")},
                                                  {2, enc::boolean(true)},
                                                  {3, enc::boolean(false)},
                                                  {4, enc::record(35, {})}})});
    }) << QString() << "Mail" << none;
    QTest::addRow("metadata time missing") << with([](auto& f) {
        f[9].second = enc::record(42, {{0, enc::device()}, {1, enc::app()}, {2, enc::dateTime(0, true)}});
    }) << "type 'Null' is not a subtype of type 'DateTime' in type cast (HiveMetadata.updatedTime)"
                                           << QString() << none;
    // The general map format allows any value as a key, but extra is held as JSON, whose keys must
    // be texts.
    QTest::addRow("extra with a number key") << with([](auto& f) {
        f[4].second = enc::list({enc::record(
            34, {{0, enc::text("w")},
                 {1, enc::text("url")},
                 {2, enc::boolean(true)},
                 {3, enc::boolean(false)},
                 {4, enc::record(35, {{4, enc::tag(11) + enc::u32(1) + enc::integer(1) + enc::null()}})}})});
    }) << "type 'int' is not a subtype of type 'String' in type cast (map key)"
                                             << QString() << none;
}

void TestValueCodec::readVariants() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QString, title);
    QFETCH(QStringList, tags);
    Codec c;
    const auto read = c.read(bytes);
    if (!error.isEmpty()) {
        QVERIFY(!read.ok());
        // Failing rows leave the expected title and tags blank, so the test stops after the
        // message.
        QVERIFY2(read.error().startsWith(error), errorOf(read));
        return;
    }
    QVERIFY2(read.ok(), errorOf(read));
    QCOMPARE(read.value().title, title);
    QCOMPARE(read.value().tags, tags);
    const HiveOrviFieldData& data = read.value().fields.front().data;
    if (data.value != QStringLiteral("abc")) { // the field data written with no fields
        QVERIFY(!data.label && !data.hint && !data.value && !data.choices && !data.extra);
    }
}

void TestValueCodec::roundTrip_data() {
    QTest::addColumn<int>("variant");
    QTest::addRow("minimal") << 0;
    QTest::addRow("every field kind, unicode, null and empty") << 1;
    QTest::addRow("no fields, many tags") << 2;
}

void TestValueCodec::roundTrip() {
    QFETCH(int, variant);
    HiveOrviItem item = variant == 0 ? abcItem() : richItem();
    if (variant == 2) {
        item.fields.clear();
        // With the three tags from richItem() this makes 303, more than a one-byte count could
        // hold.
        for (int i = 0; i < 300; ++i) {
            item.tags.append(QString::number(i));
        }
    }
    Codec c;
    const QByteArray bytes = c.write(item);
    QVERIFY(!bytes.isEmpty());
    const auto read = c.read(bytes);
    QVERIFY2(read.ok(), errorOf(read));
    QVERIFY(read.value().sameContent(item));
    // The JSON form compares what equality of optionals and JSON numbers could blur.
    QCOMPARE(read.value().toJson().dump(), item.toJson().dump());
    // Writing the item again must give the same bytes, so reading and saving an unchanged item
    // leaves its encoding unchanged.
    QCOMPARE(c.write(read.value()), bytes);
}

void TestValueCodec::loneSurrogateWritesReplacementCharacter() {
    HiveOrviItem item = abcItem();
    // D800 is the first half of a surrogate pair without its second half, which UTF-8 cannot
    // express. It is written as EF BF BD, so this title reads back as U+FFFD and not as it was.
    item.title = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    Codec c;
    const QByteArray bytes = c.write(item);
    // The literal is split because b is a hex digit and would otherwise extend the \xbd escape.
    QVERIFY(bytes.contains(enc::text("a\xef\xbf\xbd"
                                     "b")));
    QCOMPARE(c.read(bytes).value().title, QStringLiteral("a\uFFFDb"));
}

void TestValueCodec::dateTimesKeepMillisecondsAndZone() {
    Codec c;
    HiveOrviItem item = abcItem();
    // A time before 1970 gives a negative count of milliseconds, where rounding the wrong way
    // would shift the 999.
    item.metadata.createdTime = QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40, 999), Qt::UTC);
    // One second past the last moment that signed 32-bit seconds can hold, so a narrowed counter
    // would fail here.
    item.metadata.updatedTime = QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8, 1), Qt::UTC);
    const auto read = c.read(c.write(item));
    QVERIFY(read.ok());
    QCOMPARE(read.value().metadata.createdTime, item.metadata.createdTime);
    QCOMPARE(read.value().metadata.createdTime.timeSpec(), Qt::UTC);
    QCOMPARE(read.value().metadata.updatedTime.time().msec(), 1);

    // A local time written elsewhere stays local (byte 0), and tag 16 is read as local too.
    enc::Fields fields = enc::itemFields();
    // Tag 16 has no zone byte after its eight bytes; expecting one would consume the start of
    // whatever follows.
    fields[9].second = enc::record(
        42, {{0, enc::device()}, {1, enc::app()}, {2, enc::dateTime(1000, false)}, {3, enc::tag(16) + enc::f64(2000)}});
    const auto local = c.read(enc::item(fields));
    QVERIFY2(local.ok(), errorOf(local));
    QCOMPARE(local.value().metadata.createdTime.timeSpec(), Qt::LocalTime);
    QCOMPARE(local.value().metadata.createdTime.toMSecsSinceEpoch(), 1000);
    QCOMPARE(local.value().metadata.updatedTime.toMSecsSinceEpoch(), 2000);
}

void TestValueCodec::readErrors_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("error");

    // Takes a complete encoded value with its tag, so rows can also put something other than a
    // text in the title's place.
    auto withTitle = [](const QByteArray& titleValue) {
        enc::Fields fields = enc::itemFields();
        fields[2].second = titleValue;
        return enc::item(fields);
    };
    const QString unknown = QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?");
    const QString badUtf8 = QStringLiteral("FormatException: Invalid UTF-8");

    QTest::addRow("nothing") << QByteArray() << true << "Not enough bytes available.";
    // One field, number 0, claims a text of 4294967295 bytes and then the input ends. Adding such
    // a length to a 32-bit position would wrap around.
    QTest::addRow("count larger than the input")
        << enc::tag(33) + enc::tag(1) + enc::tag(0) + enc::tag(4) + enc::u32(0xFFFFFFFF) << true
        << "Not enough bytes available.";
    QTest::addRow("tag without codec") << enc::tag(13) << true << unknown.arg(13);
    QTest::addRow("tag 12 is never expected") << withTitle(enc::tag(12) + enc::u32(0)) << true << unknown.arg(12);
    // Tag 45 belongs to type id 13, which the vault records leave unassigned. The message gives
    // the tag, not the id.
    QTest::addRow("unregistered record type") << enc::tag(45) << true << unknown.arg(45);
    QTest::addRow("item without registration") << enc::item() << false << unknown.arg(33);
    QTest::addRow("unknown tag inside an unknown field")
        << enc::item(enc::itemFields() << QPair<int, QByteArray>{99, enc::tag(200)}) << true << unknown.arg(200);
    QTest::addRow("not an item") << enc::text("x") << true
                                 << "type 'String' is not a subtype of type 'HiveOrviItem' in type cast (value)";
    QTest::addRow("trailing bytes") << enc::item() + enc::tag(0) << true << "Cannot read, 1 bytes left after the item.";
    QTest::addRow("stray continuation byte") << withTitle(enc::text("a\x80")) << true << badUtf8;
    // C0 AF spells "/", which is 2F, in two bytes where one suffices; the next row does so in
    // three. UTF-8 allows only the shortest form.
    QTest::addRow("overlong slash") << withTitle(enc::text("\xc0\xaf")) << true << badUtf8;
    QTest::addRow("overlong three bytes") << withTitle(enc::text("\xe0\x80\xaf")) << true << badUtf8;
    // ED A0 80 would be U+D800, a surrogate, and the F4 90 80 80 of the next row would be
    // U+110000, one past the last code point.
    QTest::addRow("encoded surrogate") << withTitle(enc::text("\xed\xa0\x80")) << true << badUtf8;
    QTest::addRow("above U+10FFFF") << withTitle(enc::text("\xf4\x90\x80\x80")) << true << badUtf8;
    // E2 82 begins a three-byte character. More input follows in the item's next field, so the
    // check must stop at the text's own length and not borrow a byte from there.
    QTest::addRow("sequence cut by the text's end") << withTitle(enc::text("abcdefgh\xe2\x82")) << true << badUtf8;
    QTest::addRow("invalid byte after an ASCII run") << withTitle(enc::text("abcdefghijklmnop\xff")) << true << badUtf8;
    // A list is no title either, but the expected error is about the text: the contents are
    // decoded before the field's type is checked.
    QTest::addRow("invalid text inside a text list") << withTitle(enc::textList({"\xfe"})) << true << badUtf8;
    QByteArray deep;
    // Each level adds five bytes, a list tag and a count of 1, so 500000 bytes describe 100000
    // nested lists. The limit of 256 must also apply in field 50, which the item does not know and
    // merely passes over.
    for (int i = 0; i < 100000; ++i) {
        deep += enc::tag(10) + enc::u32(1);
    }
    QTest::addRow("nesting deep enough to exhaust the stack")
        << enc::item(enc::itemFields() << QPair<int, QByteArray>{50, deep + enc::null()}) << true
        << "Cannot read, nesting deeper than 256 levels.";
}

void TestValueCodec::readErrors() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, registered);
    QFETCH(QString, error);
    // Codec is not used here because it registers the vault records itself, and one row needs an
    // empty registry.
    TypeRegistry registry;
    if (registered) {
        (void)registry.registerVaultRecords();
    }
    const ValueCodec codec(registry);
    const auto v = bytesOf(bytes);
    const auto read = codec.readItem(v);
    QVERIFY(!read.ok());
    QVERIFY2(read.error().startsWith(error), errorOf(read));
}

void TestValueCodec::writeErrorsLeaveOutputUntouched_data() {
    QTest::addColumn<int>("missingTypeId");
    QTest::addColumn<QString>("typeName");
    // The three types sit at different depths: the item is outermost, while a choice or a device
    // is reached only inside it, when part of the output may already exist.
    QTest::addRow("item") << TypeRegistry::kItem << "HiveOrviItem";
    QTest::addRow("choice") << TypeRegistry::kChoice << "HiveOrviFieldChoices";
    QTest::addRow("device") << TypeRegistry::kMetadataDevice << "HiveMetadataDevice";
}

void TestValueCodec::writeErrorsLeaveOutputUntouched() {
    QFETCH(int, missingTypeId);
    QFETCH(QString, typeName);
    TypeRegistry registry;
    for (int id : {1, 2, 3, 4, 10, 11, 12}) {
        if (id != missingTypeId) {
            // The name "T" is given to each type on purpose: the expected message still uses the
            // real type name.
            QVERIFY(registry.registerAdapter(id, QStringLiteral("T")).ok());
        }
    }
    const ValueCodec codec(registry);
    // The buffer starts with two bytes, so the check below catches both leftovers of a
    // half-written item and a buffer that was simply cleared.
    std::vector<uint8_t> out = {0xAA, 0xBB};
    // richItem() is needed because abcItem() has no choices, and without them the missing choice
    // type would go unnoticed.
    const auto written = codec.writeItem(out, richItem());
    QVERIFY(!written.ok());
    QCOMPARE(written.error(),
             QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?").arg(typeName));
    QCOMPARE(out, (std::vector<uint8_t>{0xAA, 0xBB}));
}

void TestValueCodec::writeRefusesWhatNoReaderAccepts_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("error");
    QTest::addRow("text not valid UTF-8") << 0 << "Cannot write, a text is not valid UTF-8.";
    QTest::addRow("key not valid UTF-8") << 1 << "Cannot write, a text is not valid UTF-8.";
    QTest::addRow("nesting too deep to read back") << 2 << "Cannot write, nesting deeper than 256 levels.";
}

void TestValueCodec::writeRefusesWhatNoReaderAccepts() {
    QFETCH(int, variant);
    QFETCH(QString, error);
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    if (variant == 0) {
        // The JSON library stores any bytes in a string without checking them, so the codec has to
        // do so itself. The next variant puts bad bytes in a key, with a harmless value.
        extra["street1"] = std::string("\xff\xfe");
    } else if (variant == 1) {
        extra[std::string("\xc0\xaf")] = 1;
    } else {
        nlohmann::ordered_json deep = nullptr;
        // 300 nested arrays exceed the reader's limit of 256 levels. Writing them would produce an
        // item that could not be opened again, so the writer applies the same limit.
        for (int i = 0; i < 300; ++i) {
            // array() states the nesting outright; plain braces around a single JSON value may
            // copy it instead of wrapping it, depending on the compiler.
            deep = nlohmann::ordered_json::array({deep});
        }
        extra["deep"] = deep;
    }
    HiveOrviItem item = abcItem();
    item.fields.front().data.extra = extra;
    Codec c;
    std::vector<uint8_t> out = {0x01};
    const auto written = c.codec.writeItem(out, item);
    QVERIFY(!written.ok());
    QCOMPARE(written.error(), error);
    QCOMPARE(out, std::vector<uint8_t>{0x01});
    // The same content is refused when written as a plain value, outside an item, and again
    // nothing is added to the buffer.
    QVERIFY(!c.codec.writeValue(out, extra).ok());
    QCOMPARE(out, std::vector<uint8_t>{0x01});
}

// Items read share one copy of an equal device and app record; different ones stay apart, and changing one
// item's record never shows in another's.
void TestValueCodec::itemsOfOneWriterShareTheirMetadata() {
    Codec c;
    HiveOrviItem newer = abcItem();
    newer.metadata.app.edit().version = QStringLiteral("2.0.0");
    const QByteArray oldBytes = c.write(abcItem());
    const QByteArray newBytes = c.write(newer);
    std::vector<HiveOrviItem> read;
    // The two versions alternate, so items 0 and 2 share a record only if it is still found after
    // a different one was read in between.
    for (const QByteArray& bytes : {oldBytes, newBytes, oldBytes, newBytes}) {
        auto item = c.read(bytes);
        QVERIFY2(item.ok(), errorOf(item));
        read.push_back(std::move(item).value());
    }
    QCOMPARE(read[0].metadata.app.shared(), read[2].metadata.app.shared());
    QCOMPARE(read[1].metadata.app.shared(), read[3].metadata.app.shared());
    // The two writers differ only in the app version, so their equal device records are shared
    // even between items of different versions.
    QCOMPARE(read[0].metadata.device.shared(), read[1].metadata.device.shared());
    QVERIFY(read[0].metadata.app.shared() != read[1].metadata.app.shared());
    QCOMPARE(read[0].metadata.app->version, QStringLiteral("1.0.0"));
    QCOMPARE(read[1].metadata.app->version, QStringLiteral("2.0.0"));

    // edit() must give item 0 a copy of its own before the change, since item 2 holds the same
    // record.
    read[0].metadata.app.edit().version = QStringLiteral("3.0.0");
    QCOMPARE(read[0].metadata.app->version, QStringLiteral("3.0.0"));
    QCOMPARE(read[2].metadata.app->version, QStringLiteral("1.0.0"));
    // Reading the old bytes again shows that the change did not reach the record that later reads
    // are given.
    QCOMPARE(c.read(oldBytes).value().metadata.app->version, QStringLiteral("1.0.0"));
    QVERIFY(!read[0].sameContent(read[2]));
}

void TestValueCodec::truncatedInputFailsAtEveryOffset() {
    Codec c;
    const QByteArray bytes = c.write(richItem());
    // Runs from empty input up to one byte short of the whole, so cuts fall inside counts, doubles
    // and multi-byte characters alike.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        const auto read = c.read(bytes.left(length));
        QVERIFY2(!read.ok(), qPrintable(QStringLiteral("a prefix of %1 bytes read as an item").arg(length)));
        // The message is the same at each cut. A text cut within a character must therefore report
        // the missing bytes and not invalid UTF-8, which means its length is checked before its
        // contents.
        QCOMPARE(read.error(), QStringLiteral("Not enough bytes available."));
    }
}

void TestValueCodec::corruptedInputNeverCrashes() {
    Codec c;
    const QByteArray bytes = c.write(richItem());
    int failures = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and then all bits of one byte, which
        // disturbs tags, counts and texts in different ways.
        for (const char mask : {char(0x01), char(0x80), char(0xFF)}) {
            QByteArray corrupted = bytes;
            corrupted[at] = char(corrupted[at] ^ mask);
            const auto read = c.read(corrupted);
            // A changed byte may still give a valid item: "website" with its first letter flipped
            // by 01 is "vebsite". Success is therefore allowed, and a failure must only come with
            // a message.
            failures += read.ok() ? 0 : 1;
            if (!read.ok()) {
                QVERIFY(!read.error().isEmpty());
            }
        }
    }
    // Guards against a loop that tests nothing, such as when writing failed and bytes is empty.
    QVERIFY(failures > 0);
}

// Runs the tests without the GUI module; a core application object is enough for them.
QTEST_GUILESS_MAIN(TestValueCodec)
#include "tst_value_codec.moc"
