#include "box/TypeRegistry.h"
#include "box/ValueCodec.h"
#include "records/HiveOrviItem.h"

#include <QtTest>

#include <thread>

namespace {

HiveOrviField textField(const QString& identifier, const QString& value) {
    HiveOrviField field;
    field.identifier = identifier;
    field.type = QStringLiteral("textField");
    field.data.label = identifier.toUpper();
    field.data.value = value;
    return field;
}

HiveOrviItem login() {
    return HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Mail"),
                                {textField(QStringLiteral("username"), QStringLiteral("ada@example.com")),
                                 textField(QStringLiteral("password"), QStringLiteral("S3cr\u00e9t-\u6f22\u5b57")),
                                 textField(QStringLiteral("website"), QStringLiteral("https://mail.example.com"))});
}

// The field lists a read keeps in different forms: with its values cut out of a shape it shares, or whole.
HiveOrviItem withFields(std::vector<HiveOrviField> fields) {
    return HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Shaped"), std::move(fields));
}

} // namespace

Q_DECLARE_METATYPE(HiveOrviItem)

// An item read from a box keeps its fields as the stored bytes until someone reads them.
class TestItemFields : public QObject {
    Q_OBJECT

    TypeRegistry m_registry;

    std::vector<uint8_t> encode(const HiveOrviItem& item) const {
        std::vector<uint8_t> bytes;
        const auto written = ValueCodec(m_registry).writeItem(bytes, item);
        if (!written) {
            qFatal("%s", qPrintable(written.error()));
        }
        return bytes;
    }

    HiveOrviItem decode(const std::vector<uint8_t>& bytes) const {
        auto read = ValueCodec(m_registry).readItem(bytes);
        if (!read) {
            qFatal("%s", qPrintable(read.error()));
        }
        return std::move(read).value();
    }

private slots:
    void initTestCase() { QVERIFY(m_registry.registerVaultRecords().ok()); }

    void readLeavesFieldsUndecodedUntilAsked() {
        const HiveOrviItem original = login();
        const HiveOrviItem read = decode(encode(original));
        QCOMPARE(read.title, original.title);
        QVERIFY(!read.fields.decoded());
        QCOMPARE(read.fields.size(), size_t(3));
        QVERIFY(read.fields.decoded());
        QVERIFY(read.fields == original.fields.list());
        QVERIFY(read.sameContent(original));
    }

    // Unchanged fields go back as the bytes they came from; a changed copy is written with its change, and the item it
    // was copied from keeps its own fields.
    void writesBackUnchangedBytesAndEditedCopies() {
        const std::vector<uint8_t> bytes = encode(login());
        const HiveOrviItem read = decode(bytes);
        QCOMPARE(encode(read), bytes);
        QVERIFY(!read.fields.decoded());

        HiveOrviItem copy = read;
        copy.fields[1].data.value = QStringLiteral("changed");
        copy.fields.push_back(textField(QStringLiteral("note"), QStringLiteral("added")));
        QCOMPARE(read.fields.size(), size_t(3));
        QCOMPARE(*read.fields[1].data.value, QStringLiteral("S3cr\u00e9t-\u6f22\u5b57"));

        const HiveOrviItem again = decode(encode(copy));
        QCOMPARE(again.fields.size(), size_t(4));
        QCOMPARE(*again.fields[1].data.value, QStringLiteral("changed"));
        QCOMPARE(*again.fields[3].data.value, QStringLiteral("added"));
        QVERIFY(again.sameContent(copy));
        QVERIFY(!again.sameContent(read));
    }

    // Whatever form the read kept, the fields decode to what was written and go back as the same bytes.
    void roundTripsEveryForm_data() {
        QTest::addColumn<HiveOrviItem>("item");
        QTest::addRow("values in a shared shape") << login();
        HiveOrviField none = textField(QStringLiteral("pin"), QString());
        none.data.value = std::nullopt;
        QTest::addRow("a value that is none between texts")
            << withFields({textField(QStringLiteral("a"), QStringLiteral("1")), none,
                           textField(QStringLiteral("b"), QStringLiteral("🔑 key"))});
        HiveOrviField address = textField(QStringLiteral("address"), QStringLiteral("Main St"));
        address.data.extra = nlohmann::ordered_json{{"street", "Main St 1"}, {"city", "Springfield"}};
        QTest::addRow("a compound field's parts, kept whole")
            << withFields({textField(QStringLiteral("user"), QStringLiteral("ann")), address});
        QTest::addRow("no values at all") << withFields({none, none});
        QTest::addRow("no fields") << withFields({});
    }
    void roundTripsEveryForm() {
        QFETCH(HiveOrviItem, item);
        const std::vector<uint8_t> bytes = encode(item);
        const HiveOrviItem read = decode(bytes);
        QCOMPARE(encode(read), bytes);
        QVERIFY(read.fields == item.fields.list());
        QCOMPARE(encode(decode(encode(read))), bytes);
    }

    // Items of one shape, read one after the other, each keep their own values.
    void itemsSharingAShapeKeepTheirValues() {
        std::vector<HiveOrviItem> read;
        for (int i = 0; i < 20; ++i) {
            read.push_back(decode(encode(withFields({textField(QStringLiteral("user"), QStringLiteral("u%1").arg(i)),
                                                     textField(QStringLiteral("pass"), QString(i, QChar(u'x')))}))));
        }
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(*read[size_t(i)].fields[0].data.value, QStringLiteral("u%1").arg(i));
            QCOMPARE(*read[size_t(i)].fields[1].data.value, QString(i, QChar(u'x')));
        }
        QVERIFY(!(read[1].fields == read[2].fields));
    }

    // Equal stored bytes are equal fields without a decode; different ones are compared field by field.
    void comparesStoredBytesFirst() {
        const std::vector<uint8_t> bytes = encode(login());
        const HiveOrviItem a = decode(bytes);
        const HiveOrviItem b = decode(bytes);
        QVERIFY(a.fields == b.fields);
        QVERIFY(!a.fields.decoded());
        QVERIFY(!b.fields.decoded());

        HiveOrviItem changed = login();
        changed.fields[0].data.value = QStringLiteral("grace@example.com");
        const HiveOrviItem c = decode(encode(changed));
        QVERIFY(!(a.fields == c.fields));
        // A copy opened for change but left as it was still equals the stored fields, through its decoded list.
        HiveOrviItem same = a;
        same.fields.edit();
        QVERIFY(a.fields == same.fields);
    }

    // Items are shared between threads (a search, a health check, the list): the first reads on several threads at
    // once all get the one list that is kept.
    void concurrentFirstReadsShareOneList() {
        const HiveOrviItem read = decode(encode(login()));
        constexpr int kThreads = 8;
        std::array<const ItemFields::List*, kThreads> seen{};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&read, &seen, i] { seen[size_t(i)] = &read.fields.list(); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const ItemFields::List* list : seen) {
            QCOMPARE(list, &read.fields.list());
        }
        QCOMPARE(*read.fields[2].data.value, QStringLiteral("https://mail.example.com"));
    }

    // The fields are checked when the item is read, as thoroughly as a decode would: a damaged field list is refused
    // then, never found later.
    void refusesDamagedFieldsWhenRead_data() {
        QTest::addColumn<int>("damage");
        QTest::addRow("invalid UTF-8 in a value") << 0;
        QTest::addRow("a value's text cut short") << 1;
        QTest::addRow("a field list longer than it holds") << 2;
    }
    void refusesDamagedFieldsWhenRead() {
        QFETCH(int, damage);
        std::vector<uint8_t> bytes = encode(login());
        const QByteArray value = QByteArrayLiteral("ada@example.com");
        const auto at = std::search(bytes.begin(), bytes.end(), value.begin(), value.end());
        QVERIFY(at != bytes.end());
        const size_t offset = size_t(at - bytes.begin());
        switch (damage) {
        case 0:
            bytes[offset + 3] = 0xFF;
            break;
        case 1:
            bytes.resize(offset + 4);
            break;
        default: {
            // The list's count sits before its first record: the bytes of a field's identifier are well after it.
            const QByteArray name = QByteArrayLiteral("username");
            const auto first = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
            QVERIFY(first != bytes.end());
            // Walk back to the list tag (10) whose count is 3.
            size_t tag = size_t(first - bytes.begin());
            while (tag > 0 && !(bytes[tag] == 10 && bytes[tag + 1] == 3 && bytes[tag + 2] == 0)) {
                --tag;
            }
            QVERIFY(tag > 0);
            bytes[tag + 1] = 200;
            break;
        }
        }
        const auto read = ValueCodec(m_registry).readItem(bytes);
        QVERIFY(!read.ok());
    }
};

QTEST_GUILESS_MAIN(TestItemFields)
#include "tst_item_fields.moc"
