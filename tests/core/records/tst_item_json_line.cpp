// The streamed item line of `orvi-cli list` against the JSON tree it replaces: whole outputs, byte for byte.
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/TemplateParser.h"
#include "records/ItemJsonLine.h"

#include <QtTest>

#include <climits>

using Items = std::vector<HiveOrviItem>;
// Lets QVariant hold the vector, which addColumn and QFETCH need. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Items)

namespace {

// The reference: the tree writer the line printed through before.
std::string treeLines(const Items& items) {
    std::string out;
    for (const HiveOrviItem& item : items) {
        // dump() without an indent keeps an item on one line, as line breaks inside texts are
        // escaped; the newline added here is therefore the only one per item.
        out += item.toJson().dump() + "\n";
    }
    return out;
}

// Runs from U+0000 to U+001F, which JSON requires to be escaped, and adds U+007F, which it does
// not. The leading null also catches a writer that takes the text as a C string and stops there.
QString controlCharacters() {
    QString text;
    for (char16_t c = 0; c < 0x20; ++c) {
        text += QChar(c);
    }
    return text + QChar(0x7F);
}

// Texts whose escaping or encoding a hand-written writer can get wrong.
const QStringList kHardTexts = {
    QStringLiteral(R"(He said "hi" \ C:\path\ "\"")"),
    controlCharacters(),
    QStringLiteral("tab\tnew line\nreturn\rfeed\fback\b end"),
    QStringLiteral("é ü ß ñ Ω 中文 日本語 ™ \u00A0 \u2028 \u2029 \uFEFF \uFFFF"),
    QStringLiteral("non-BMP: 😀 𝄞 \U0010FFFF"),
    QString(QChar(0xD800)) + QStringLiteral("lone high then text"),
    QStringLiteral("lone high at the end") + QChar(0xDBFF),
    QString(QChar(0xDC00)) + QStringLiteral(" lone low ") + QChar(0xDFFF) + QChar(0xD800),
    QStringLiteral("</script> / & < > ' ` ~ {} [] : ,"),
    QString(),
};

HiveMetadata metadataAt(const QDateTime& created, const QDateTime& updated) {
    HiveMetadata metadata;
    metadata.device.edit().platform = QStringLiteral("linux");
    metadata.app =
        HiveMetadataApp{QStringLiteral("Orvi"), QStringLiteral("orvi"), QStringLiteral("0.1.0"), QStringLiteral("1")};
    metadata.createdTime = created;
    metadata.updatedTime = updated;
    return metadata;
}

// The time of day is close to midnight, so a shift into another zone would often change the date
// too; the milliseconds are left to the caller to vary the fraction.
QDateTime utc(int year, int month, int day, int ms) {
    return QDateTime(QDate(year, month, day), QTime(23, 59, 58, ms), Qt::UTC);
}

// Flags, tags, group and icon keep their defaults, so callers set just what a row is about.
HiveOrviItem itemOf(const QString& category, const QString& title, std::vector<HiveOrviField> fields) {
    HiveOrviItem item;
    item.identifier = QStringLiteral("0b6f8a52-3d7e-4c1a-9f2b-5e8d7c6a4b3f");
    item.category = category;
    item.title = title;
    item.fields = std::move(fields);
    item.metadata = metadataAt(utc(2025, 1, 2, 123), utc(2026, 12, 31, 0));
    return item;
}

// The category's template typed into: every field a hard text, in turn, in each of its texts.
HiveOrviItem filledTemplate(const QString& category, qsizetype turn) {
    auto fields = TemplateParser::parse(category);
    if (!fields) {
        // QVERIFY needs a function returning void, so a template that cannot be parsed ends the
        // run here instead.
        qFatal("%s", qPrintable(fields.error()));
    }
    std::vector<HiveOrviField> filled = fields.value();
    for (HiveOrviField& field : filled) {
        // The index moves on with each field and wraps around. With ten texts, turn 8 gives the
        // first three fields texts 8, 9 and 0; over turns 0 to 9 each field meets every text once.
        const QString& text = kHardTexts.at(turn++ % kHardTexts.size());
        field.data.value = text;
        // Choices may be none or an empty list, and front() on an empty vector is undefined. Only
        // the first name is replaced, so any further choices stay as the template has them.
        if (field.data.choices && !field.data.choices->empty()) {
            field.data.choices->front().name = text;
        }
    }
    // By now turn has advanced past the last field, so title and first tag take the text that
    // follows the last one used.
    HiveOrviItem item = itemOf(category, kHardTexts.at(turn % kHardTexts.size()), std::move(filled));
    item.tags = {kHardTexts.at(turn % kHardTexts.size()), QStringLiteral("work")};
    return item;
}

// Identifier, label and value are all built from the type name, so a difference between the two
// outputs points to the type concerned.
HiveOrviField fieldOf(OrviFieldType type) {
    HiveOrviField field;
    field.identifier = fieldTypeName(type) + QStringLiteral("_id");
    field.type = fieldTypeName(type);
    field.data.label = QStringLiteral("Label of ") + field.type;
    field.data.value = QStringLiteral("value ") + field.type;
    return field;
}

} // namespace

class TestItemJsonLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameBytesAsTheTree_data();
    void sameBytesAsTheTree();
};

// If a check fails here, Qt Test skips all the test functions, so no row runs without a working
// configuration.
void TestItemJsonLine::initTestCase() {
    // Set before ConfigService is constructed, so that a value from the host's environment cannot
    // be picked up at that point.
    qputenv("ORVI_S3_CONFIG", "/nonexistent/orvi/s3.json");
    QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
    const auto& config = ServiceRegistry::global().put<ConfigService>(std::make_shared<ConfigService>());
    QVERIFY(config.status().ok());
}

// Empties the global registry while the application object still exists, instead of leaving the
// service to static destruction.
void TestItemJsonLine::cleanupTestCase() {
    ServiceRegistry::global().clear();
}

void TestItemJsonLine::sameBytesAsTheTree_data() {
    QTest::addColumn<Items>("items");
    Items everyTemplate;
    // Relies on the categories being numbered from zero without gaps and on none coming after all
    // of them; a category placed after none would not be tested.
    for (int c = 0; c < int(OrviItemCategory::none); ++c) {
        const QString category = categoryName(OrviItemCategory(c));
        Items items;
        for (qsizetype turn = 0; turn < kHardTexts.size(); ++turn) {
            items.push_back(filledTemplate(category, turn));
        }
        // As the template stands, before anything is typed.
        items.push_back(itemOf(category, QStringLiteral("New"), TemplateParser::parse(category).value()));
        everyTemplate.insert(everyTemplate.end(), items.begin(), items.end());
        QTest::addRow("template %s", qPrintable(category)) << items;
    }
    // Joins the items of all categories, so that anything carried over from one item to the next
    // would show.
    QTest::addRow("every template in one listing") << everyTemplate;

    std::vector<HiveOrviField> everyType;
    for (int t = 0; t < kFieldTypeCount; ++t) {
        everyType.push_back(fieldOf(OrviFieldType(t)));
    }
    QTest::addRow("every field type") << Items{itemOf(QStringLiteral("login"), QStringLiteral("Types"), everyType)};

    HiveOrviField absent = fieldOf(OrviFieldType::choices);
    // All five data members are none, so each has to be written as null; the next field has the
    // same members present but empty.
    absent.data = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    absent.reserved = false;
    absent.required = true;
    HiveOrviField empty = fieldOf(OrviFieldType::textField);
    empty.identifier.clear();
    empty.type.clear();
    empty.data = {QString(), QString(), QString(), std::vector<HiveOrviFieldChoices>{},
                  nlohmann::ordered_json::object()};
    HiveOrviField compound = fieldOf(OrviFieldType::address);
    compound.data.choices = std::vector<HiveOrviFieldChoices>{{QStringLiteral("Ä \"q\""), QStringLiteral("a\\b")},
                                                              {QString(), QStringLiteral("😀\n")}};
    // Mixes a fraction, an integer too large for 32 bits, a small negative number and a nested
    // list, since extra can hold any JSON value and numbers must be formatted as the tree does it.
    compound.data.extra = nlohmann::ordered_json::parse(
        R"({"street1":"Straße \"7\"\n","zip":"","n":1.5,"big":12345678901234,"neg":-0.001,"list":[1,"😀",null,true]})");
    QTest::addRow("absent and empty values, choices, parts")
        << Items{itemOf(QStringLiteral("identity"), QString(), {absent, empty, compound})};

    HiveOrviItem bare = itemOf(QString(), QString(), {});
    bare.identifier.clear();
    // Replaces what itemOf filled in, so device, app and both times are at their defaults.
    bare.metadata = HiveMetadata();
    HiveOrviItem flagged =
        itemOf(QStringLiteral("note"), QStringLiteral("Trashed"), {fieldOf(OrviFieldType::richText)});
    flagged.trashed = flagged.favorite = flagged.isProtected = true;
    flagged.iconUrl = QStringLiteral("https://example.com/icon.png?a=1&b=\"2\"");
    flagged.tags = kHardTexts;
    // The largest int here and the smallest in the copy below test the digit writing at both ends;
    // INT_MIN cannot simply be negated, as the result does not fit in an int.
    flagged.group = INT_MAX;
    flagged.metadata.device =
        HiveMetadataDevice{QStringLiteral("id \"1\""), QStringLiteral("Pixel\t9"), QStringLiteral("arm64"),
                           QStringLiteral("android"), QStringLiteral("15 😀")};
    flagged.metadata.app.edit().appName = QStringLiteral("Orvi\\Beta");
    // Copied after the device and app changes, so it carries the same hard texts.
    HiveOrviItem negative = flagged;
    negative.group = INT_MIN;
    negative.trashed = false;
    QTest::addRow("no fields, no metadata; trashed, flagged, tagged, grouped") << Items{bare, flagged, negative};

    Items times;
    // Years 999 and 1 need padding to four digits, while 10000 and -44 do not fit in four. The
    // local time depends on the host's zone, which is harmless because both writers run in the
    // same process. The last entry is an invalid time.
    const QDateTime kTimes[] = {utc(999, 3, 4, 5),
                                utc(1, 1, 1, 999),
                                utc(9999, 12, 31, 7),
                                QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
                                QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC),
                                QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10, 11), Qt::LocalTime),
                                QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10, 11), Qt::OffsetFromUTC, 3600),
                                QDateTime()};
    // Each time is used once as created and once as updated, which makes 16 items from 8 times.
    for (const QDateTime& time : kTimes) {
        HiveOrviItem item = itemOf(QStringLiteral("password"), QStringLiteral("Time"), {});
        item.metadata = metadataAt(time, utc(2000, 2, 29, 0));
        times.push_back(item);
        item.metadata = metadataAt(utc(2000, 2, 29, 0), time);
        times.push_back(item);
    }
    QTest::addRow("times: far years, local, offset, none") << times;
    // With nothing to append, the buffer must keep exactly the text it started with.
    QTest::addRow("no items") << Items{};
}

void TestItemJsonLine::sameBytesAsTheTree() {
    QFETCH(Items, items);
    // Lines are appended to what the buffer already holds.
    const std::string kBefore = "earlier lines\n";
    // Both sides start with the same text, so a writer that cleared or overwrote the buffer would
    // differ from the first byte on.
    const std::string expected = kBefore + treeLines(items);
    std::string actual = kBefore;
    for (const HiveOrviItem& item : items) {
        ItemJsonLine::append(actual, item);
    }
    // Compared by hand because the listings are long; on failure only the surroundings of the
    // first difference are printed.
    if (actual != expected) {
        size_t at = 0;
        // If one text is the start of the other, the loop stops at the shorter length, which is
        // still a valid start for substr.
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
            ++at;
        }
        // Starts 60 bytes before the difference, or at 0 near the beginning, where the unsigned
        // subtraction would wrap. A difference at byte 200 shows bytes 140 to 259.
        const size_t from = at < 60 ? 0 : at - 60;
        // Percent-encoding makes control characters and broken UTF-8 visible, while the listed
        // JSON punctuation stays readable. The last arg call takes both texts together, so a
        // sequence such as %5C in the streamed one is not mistaken for a place marker when the
        // other is inserted.
        QFAIL(qPrintable(
            QStringLiteral("first difference at byte %1 of %2 (expected %3)\nstreamed: %4\ntree:     %5")
                .arg(at)
                .arg(actual.size())
                .arg(expected.size())
                .arg(QString::fromUtf8(
                         QByteArray::fromStdString(actual.substr(from, 120)).toPercentEncoding(" \"{}:,[]")),
                     QString::fromUtf8(
                         QByteArray::fromStdString(expected.substr(from, 120)).toPercentEncoding(" \"{}:,[]")))));
    }
}

QTEST_GUILESS_MAIN(TestItemJsonLine)
#include "tst_item_json_line.moc"
