// Entries of other managers made items: which template field each part lands in, and what becomes an extra field.
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "migrate/ItemMapping.h"
#include "records/DeltaDocument.h"

#include <QtTest>

namespace {

// What the tests compare of a field: its type, its value, and whether it belongs to the template
// (reserved) or was added as an extra.
struct Placed {
    QString type;
    QString value;
    bool reserved = true;
};

// The fields that hold a value, by label for the extra ones and by identifier for the template's.
QMap<QString, Placed> filled(const HiveOrviItem& item) {
    // A sorted map, so its keys come out in a fixed order whatever the order of the item's fields.
    QMap<QString, Placed> out;
    for (const HiveOrviField& field : item.fields) {
        // A section's value is its heading, not content.
        if (field.type != u"section" && field.data.value && !field.data.value->isEmpty()) {
            // The plus sign keeps an extra apart from a template field of the same name. Extras
            // are keyed by label, so two with one label would end up as a single entry here; a row
            // needs different labels for its extras.
            out[field.reserved ? field.identifier : QStringLiteral("+") + *field.data.label] =
                Placed{field.type, *field.data.value, field.reserved};
        }
    }
    return out;
}

} // namespace

class TestItemMapping : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fieldsLandWhereTheTemplateHasThem_data();
    void fieldsLandWhereTheTemplateHasThem();
    void secureNoteIsRichText();
    void keptParts();
};

void TestItemMapping::initTestCase() {
    // The configuration has to be in the registry before the first entry is mapped, so this runs
    // ahead of all the tests.
    auto config = std::make_shared<ConfigService>();
    QVERIFY(config->populate().ok());
    ServiceRegistry::global().put<ConfigService>(config);
}

void TestItemMapping::fieldsLandWhereTheTemplateHasThem_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("otp");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("expected"); // key=type=value
    // The form a code is stored in. The row that gives the bare secret "JBSW Y3DP EHPK 3PXP" must
    // arrive at this same URI, with the spaces dropped and the username ann as its label.
    const QString uri = QStringLiteral("otpauth://totp/ann?secret=JBFHX9CSUMMI2IFV");
    // The template has one website field: the first URL takes it, and the second becomes an extra
    // of the same type labelled Website.
    QTest::addRow("login: a bare secret becomes a URI in its place, a second URL an extra")
        << int(OrviItemCategory::login) << "ann"
        << "pw"
        << "JBSW Y3DP EHPK 3PXP" << QStringList{"https://a.example.com", "https://b.example.com"}
        << QStringList{"username=textField=ann", "password=password=pw", "website=url=https://a.example.com",
                       "+Website=url=https://b.example.com", "one_time_password=password=" + uri};
    // A part without a field in the template is not lost. The username and the code become extras,
    // and the code keeps the password type so that it is still treated as a secret.
    QTest::addRow("password item: no username field, no code field")
        << int(OrviItemCategory::password) << "ann"
        << "pw" << uri << QStringList{"https://a.example.com"}
        << QStringList{"+Username=textField=ann", "password=password=pw", "website=url=https://a.example.com",
                       "+One-time code=password=" + uri};
    // The same first URL lands in a field called url here, not website: the place depends on the
    // category's template.
    QTest::addRow("server: its address is its url field")
        << int(OrviItemCategory::server) << "root"
        << "pw" << QString() << QStringList{"https://srv.example.com"}
        << QStringList{"username=textField=root", "password=password=pw", "url=url=https://srv.example.com"};
    QTest::addRow("card: no password field, so the password is an extra password")
        << int(OrviItemCategory::cashCard) << QString() << "pw" << QString() << QStringList()
        << QStringList{"+Password=password=pw"};
}

// Each field that holds a value is written as key=type=value, and the whole list is compared, so a
// field too many fails the test just as a missing one does.
void TestItemMapping::fieldsLandWhereTheTemplateHasThem() {
    QFETCH(int, category);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, otp);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, expected);
    ImportedEntry entry;
    entry.category = OrviItemCategory(category);
    // The title differs from the username, so a URI labelled with the title instead would be
    // noticed.
    entry.title = QStringLiteral("T");
    entry.username = username;
    entry.password = password;
    entry.otp = otp;
    entry.urls = urls;
    auto item = ItemMapping::toItem(entry);
    QVERIFY2(item.ok(), qPrintable(item.ok() ? QString() : item.error()));
    QStringList got;
    const auto fields = filled(item.value());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        got << it.key() + QLatin1Char('=') + it->type + QLatin1Char('=') + it->value;
    }
    // The fields come sorted by key and the row lists them in reading order, so both lists are
    // sorted before they are compared.
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

// A note is stored as a rich text document, not as plain text. Turning it back must give the same
// characters, line break, quotes and check mark included.
void TestItemMapping::secureNoteIsRichText() {
    ImportedEntry entry;
    entry.category = OrviItemCategory::note;
    entry.title = QStringLiteral("N");
    entry.notes = QString::fromUtf8("two\nlines \"quoted\" ✓");
    auto item = ItemMapping::toItem(entry);
    QVERIFY(item.ok());
    const auto fields = filled(item.value());
    // The note is the one field with a value; the title belongs to the item itself and is not
    // among its fields.
    QCOMPARE(fields.keys(), QStringList{"note"});
    QCOMPARE(DeltaDocument::plainText(fields["note"].value).value(), entry.notes);
}

void TestItemMapping::keptParts() {
    ImportedEntry entry;
    entry.category = OrviItemCategory::cashCard;
    entry.title = QStringLiteral("Card");
    entry.favorite = true;
    // The repeated tag is dropped and the order kept, and the slash in "b/c" does not split it
    // into two tags.
    entry.tags = {"a", "a", "b/c"};
    entry.created = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Keys the card's template knows fill its fields. The third has no place there and becomes an
    // extra, with the key as its label.
    entry.known = {{"card_number", "4111"}, {"cvv", "123"}, {"no_such_field", "x"}};
    // The flag marks a secret, which makes the extra a password field; without it the extra is a
    // plain text field. The one without a value is not expected among the results.
    entry.extras = {{"Secret", "s", true}, {"Plain", "p"}, {"Empty", ""}};
    entry.notes = QStringLiteral("n");
    auto item = ItemMapping::toItem(entry);
    QVERIFY(item.ok());
    const HiveOrviItem& i = item.value();
    QCOMPARE(i.category, QStringLiteral("cashCard"));
    QCOMPARE(i.title, QStringLiteral("Card"));
    QVERIFY(i.favorite);
    QCOMPARE(i.tags, (QStringList{"a", "b/c"}));
    QCOMPARE(i.metadata.createdTime, entry.created);
    // No change time in the source: the item was last changed when it was made.
    QCOMPARE(i.metadata.updatedTime, entry.created);
    const auto fields = filled(i);
    // Keys sort by character code: the plus sign comes before letters, and capitals before small
    // letters, which puts +Secret ahead of +no_such_field.
    QCOMPARE(fields.keys(), (QStringList{"+Plain", "+Secret", "+no_such_field", "card_number", "cvv", "note"}));
    QCOMPARE(fields["card_number"].value, QStringLiteral("4111"));
    QCOMPARE(fields["+Secret"].type, QStringLiteral("password"));
    QCOMPARE(fields["+Plain"].type, QStringLiteral("textField"));
    // Extra fields are told apart by identifier.
    QSet<QString> identifiers;
    // Goes over all fields of the item, the sections and the empty ones too, since filled() would
    // leave those out.
    for (const HiveOrviField& field : i.fields) {
        QVERIFY2(!identifiers.contains(field.identifier), qPrintable(field.identifier));
        identifiers.insert(field.identifier);
    }
}

QTEST_GUILESS_MAIN(TestItemMapping)
#include "tst_item_mapping.moc"
