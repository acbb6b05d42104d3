// The readers of other managers' files, each on a small file written from its published form, and the detection
// that picks the reader from the content.
#include "migrate/ImportSources.h"
#include "migrate/SourceOpen.h"

#include <QtEndian>
#include <QtTest>

#include <limits>

#include <zip.h>

namespace {

// Bitwarden's unencrypted JSON export: a login with two URIs, a hidden field, history and a passkey; a card; an
// identity; a note in a folder; an SSH key this vault has no category for.
const QByteArray kBitwardenJson = R"({
  "encrypted": false,
  "folders": [{"id": "f1", "name": "Büro"}],
  "items": [
    {"id": "i1", "folderId": null, "type": 1, "name": "Mail", "notes": "two\nlines", "favorite": true,
     "creationDate": "2021-03-04T05:06:07.000Z", "revisionDate": "2022-01-02T03:04:05.000Z",
     "fields": [{"name": "PIN", "value": "1234", "type": 1}, {"name": "Plan", "value": "gold", "type": 0}],
     "login": {"uris": [{"match": null, "uri": "https://mail.example.com"}, {"uri": "https://m.example.com"}],
               "username": "ann", "password": "s3cr\u00e9t", "totp": "JBFHX9CSUMMI2IFV",
               "fido2Credentials": [{"credentialId": "x"}]},
     "passwordHistory": [{"password": "old"}, {"password": "older"}]},
    {"id": "i2", "folderId": "f1", "type": 3, "name": "Visa", "favorite": false,
     "card": {"cardholderName": "Ann Example", "brand": "Visa", "number": "4111111111111111", "expMonth": "7",
              "expYear": "2030", "code": "123"}},
    {"id": "i3", "folderId": "f1", "type": 4, "name": "Me",
     "identity": {"firstName": "Ann", "lastName": "Example", "email": "ann@example.com", "city": "Zürich",
                  "ssn": "123-45-6789"}},
    {"id": "i4", "folderId": "f1", "type": 2, "name": "Note", "notes": "secret note", "secureNote": {"type": 0}},
    {"id": "i5", "type": 5, "name": "Key"}
  ]
})";

// Exported by Chrome: the header is name,url,username,password,note.
const QByteArray kChromeCsv = "name,url,username,password,note\n"
                              "Example,https://example.com/login,ann,\"p,w\"\"d\",\"multi\nline\"\n"
                              ",https://bank.example.org/,bob,pw2,\n";

// Exported by Firefox: times in milliseconds.
const QByteArray kFirefoxCsv =
    "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
    "\"timeLastUsed\",\"timePasswordChanged\"\r\n"
    "\"https://example.com\",\"ann\",\"pw\",,\"https://example.com\",\"{a}\",\"1600000000000\",\"1600000001000\","
    "\"1600000002000\"\r\n"
    "\"https://intranet.example.com\",\"bob\",\"pw2\",\"Intranet\",,\"{b}\",\"1600000000000\",,\"\"\r\n";

// Custom fields share one quoted cell, a "name: value" pair per line. The second row leaves folder
// and favorite empty and has type note; its empty cells keep all eleven columns in place.
const QByteArray kBitwardenCsv = "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                                 "login_password,login_totp\n"
                                 "Work,1,login,Jira,,\"team: blue\nfloor: 3\",0,https://jira.example.com,ann,pw,\n"
                                 ",,note,Wifi,\"the code\",,0,,,,\n";

// Tags share one cell, parted by semicolons, and the note is quoted because it holds a comma.
const QByteArray kOnePasswordCsv =
    "Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes\n"
    "Shop,https://shop.example.com,ann,pw,otpauth://totp/Shop:ann?secret=JBFHX9CSUMMI2IFV,"
    "true,false,home;shopping,\"note, here\"\n";

// The inner XML of a database: protected values as base64 of the stream's output, a history entry among them.
const QByteArray kKeePassXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile><Meta><Generator>KeePassXC</Generator><CustomIcons><Icon><UUID>aWNvbg==</UUID><Data>AA==</Data></Icon>
</CustomIcons></Meta><Root><Group><Name>Root</Name>
<Entry><UUID>AQ==</UUID><CustomIconUUID>aWNvbg==</CustomIconUUID><Tags>a;b</Tags>
<Times><CreationTime>2020-01-02T03:04:05Z</CreationTime><LastModificationTime>AAAAAAAAAAA=</LastModificationTime></Times>
<String><Key>Title</Key><Value>Top</Value></String>
<String><Key>Password</Key><Value Protected="True">UDE=</Value></String>
<String><Key>otp</Key><Value Protected="True">UDI=</Value></String>
<Binary><Key>a.txt</Key><Value Ref="0"/></Binary>
<History><Entry><String><Key>Password</Key><Value Protected="True">UDM=</Value></String></Entry></History>
</Entry>
<Group><Name>Internet</Name><Group><Name>Mail</Name>
<Entry><String><Key>Title</Key><Value>Deep</Value></String>
<String><Key>UserName</Key><Value>ann</Value></String>
<String><Key>Password</Key><Value Protected="True">UDQ=</Value></String>
<String><Key>PIN</Key><Value Protected="True">UDU=</Value></String>
<String><Key>Plain</Key><Value>x</Value></String>
</Entry></Group></Group></Group></Root></KeePassFile>)";

// 1Password's export.data (in the fixtures): a login with a TOTP and a concealed section field, a credit card, a
// document (its file stays behind), and a category without a place here.
QByteArray puxData() {
    // The macro must be a string literal, since it is joined to the path at compile time. A
    // fixture that cannot be opened gives an empty array, which shows only in the checks of the
    // calling test.
    QFile file(QStringLiteral(ORVI_FIXTURES_DIR "/import/1pux-export.data.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A zip of the entries, as 1Password writes its .1pux.
QByteArray zipOf(const std::vector<std::pair<const char*, QByteArray>>& entries) {
    // The archive is written to a path and read back as bytes. The directory goes away with this
    // object when the function returns, after the bytes were read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.1pux"));
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the entries must live until then; they do, being the caller's.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    }
    // This is where the archive is written to disk, so the file can be read only after it.
    zip_close(archive);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Feeds the samples above to the readers and looks at two things in the result: the entries and
// the losses, which count what could not be carried over. Entries are taken by index, so adding or
// moving an item in a sample shifts what the checks look at. The refusal slots look for a fragment
// of the message, which lets a reader word the rest freely. Most samples serve twice, for their
// reader and for detection.
class TestImportSources : public QObject {
    Q_OBJECT

private slots:
    void bitwardenJson();
    void bitwardenJsonRefusals_data();
    void bitwardenJsonRefusals();
    void jsonValuesOfAnotherTypeAreNoValue();
    void csvDialects();
    void onePasswordPux();
    void onePasswordPuxRefusals_data();
    void onePasswordPuxRefusals();
    void keepassXmlDecodesProtectedValuesInOrder();
    void keepassXmlRefusals_data();
    void keepassXmlRefusals();
    void keepassBinaryTimes_data();
    void keepassBinaryTimes();
    void detection_data();
    void detection();
};

// Entries come in the order of the items, so the index in the checks is the item's place in
// kBitwardenJson less one.
void TestImportSources::bitwardenJson() {
    auto read = ImportSources::bitwardenJson(kBitwardenJson);
    // The error is read only on failure, as the message may be built even when the check passes.
    QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error()));
    const ImportedSource& s = read.value();
    // Five items give four entries: the SSH key makes none and turns up among the losses below.
    QCOMPARE(s.entries.size(), size_t(4));
    const ImportedEntry& login = s.entries[0];
    QCOMPARE(login.category, OrviItemCategory::login);
    QCOMPARE(login.title, QStringLiteral("Mail"));
    QCOMPARE(login.username, QStringLiteral("ann"));
    QCOMPARE(login.password, QString::fromUtf8("s3crét"));
    QCOMPARE(login.urls, (QStringList{"https://mail.example.com", "https://m.example.com"}));
    QCOMPARE(login.notes, QStringLiteral("two\nlines"));
    QCOMPARE(login.otp, QStringLiteral("JBFHX9CSUMMI2IFV"));
    QVERIFY(login.favorite);
    QCOMPARE(login.created, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
    QCOMPARE(login.updated, QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(login.extras.size(), size_t(2));
    // The first field has type 1 and must be hidden; the second has type 0 and must not be.
    QCOMPARE(login.extras[0].name, QStringLiteral("PIN"));
    QVERIFY(login.extras[0].hidden);
    QVERIFY(!login.extras[1].hidden);
    const ImportedEntry& card = s.entries[1];
    QCOMPARE(card.category, OrviItemCategory::cashCard);
    // The item names its folder only by the id "f1"; the reader looks up the name in the folder
    // list and makes it a tag.
    QCOMPARE(card.tags, QStringList{QString::fromUtf8("Büro")});
    // The pair is searched for, so the order of the known values is left open here, unlike in
    // onePasswordPux(), which compares the whole list.
    QVERIFY(std::find(card.known.begin(), card.known.end(),
                      std::pair{QStringLiteral("card_number"), QStringLiteral("4111111111111111")}) !=
            card.known.end());
    QVERIFY(std::find(card.known.begin(), card.known.end(), std::pair{QStringLiteral("cvv"), QStringLiteral("123")}) !=
            card.known.end());
    const ImportedEntry& identity = s.entries[2];
    QCOMPARE(identity.category, OrviItemCategory::identity);
    // Found by its value, so the test does not depend on the name the reader gives it.
    const auto ssn = std::find_if(identity.extras.begin(), identity.extras.end(),
                                  [](const ImportedValue& v) { return v.value == u"123-45-6789"; });
    // The end check comes first because the iterator may be read only if something was found.
    QVERIFY(ssn != identity.extras.end() && ssn->hidden);
    QCOMPARE(s.entries[3].category, OrviItemCategory::note);
    QCOMPARE(s.entries[3].notes, QStringLiteral("secret note"));
    // Nothing goes without a line: the history, the passkey, the SSH key.
    QCOMPARE(s.losses.history, 2);
    // The counts add up to four (two old passwords, one passkey, one item), but there are three
    // lines: the two old passwords of one entry share a line.
    QCOMPARE(s.losses.passkeys, 1);
    QCOMPARE(s.losses.other, 1);
    QCOMPARE(s.losses.lines.size(), 3);
    // Items are counted from 1 and named by their title, so the user can find the one that stayed
    // behind.
    QVERIFY2(s.losses.lines.join('\n').contains(QStringLiteral("item 5 (\"Key\")")),
             qPrintable(s.losses.lines.join('\n')));
}

// A value of another type than the exporters write (or a field that is no object) reads as absent, never as an
// exception out of the reader.
void TestImportSources::jsonValuesOfAnotherTypeAreNoValue() {
    // "encrypted" is the text "yes" here, not the boolean true, so the file must not be refused as
    // an encrypted export.
    auto read = ImportSources::bitwardenJson(
        R"({"encrypted": "yes", "items": [{"type": 1, "name": "a", "favorite": "true",)"
        R"( "fields": [1, {"name": "PIN", "value": "1", "type": "1"}, {"name": "Code", "value": "2", "type": 1}]}]})");
    QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error()));
    const ImportedEntry& entry = read.value().entries.at(0);
    QVERIFY(!entry.favorite);
    // The bare 1 still takes a place in the list, so PIN is at index 1 and Code at index 2. Only
    // Code has the number 1 as its type; PIN has the text "1" and stays visible.
    QCOMPARE(entry.extras.size(), size_t(3));
    QVERIFY(!entry.extras[1].hidden);
    QVERIFY(entry.extras[2].hidden);

    // The same rule for the other JSON reader: favIndex is text, so the item is no favorite. The
    // empty details must not stop the item from being read.
    const QByteArray data = R"({"accounts": [{"vaults": [{"items": [{"favIndex": "1", "categoryUuid": "001",)"
                            R"( "overview": {"title": "Shop"}, "details": {}}]}]}]})";
    auto pux = ImportSources::onePasswordPux(zipOf({{"export.data", data}}));
    QVERIFY2(pux.ok(), qPrintable(pux.ok() ? QString() : pux.error()));
    QCOMPARE(pux.value().entries.size(), size_t(1));
    QVERIFY(!pux.value().entries[0].favorite);
}

// The message column holds a fragment that the error must contain, not the whole text.
void TestImportSources::bitwardenJsonRefusals_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::addRow("encrypted export") << QByteArray(R"({"encrypted": true, "passwordProtected": true, "salt": "x"})")
                                      << "export it unencrypted";
    QTest::addRow("not JSON") << QByteArray(R"({"items": [)") << "not a JSON object";
    // "encrypted" is false, so the file gets past that check and the missing list is what is
    // refused.
    QTest::addRow("no items") << QByteArray(R"({"encrypted": false})") << "field \"items\"";
    // The first item is whole, so the number in the message shows that places count from 1 and
    // that one bad item refuses the whole file.
    QTest::addRow("an item without a type, named by its place")
        << QByteArray(R"({"items": [{"type": 1, "name": "a"}, {"name": "b"}]})")
        << "item 2: field \"type\" is missing or not a number";
}

// Only a refusal passes: a reader that returned the entries it had managed to read would fail at
// the first check.
void TestImportSources::bitwardenJsonRefusals() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    auto read = ImportSources::bitwardenJson(json);
    QVERIFY(!read.ok());
    QVERIFY2(read.error().contains(message), qPrintable(read.error()));
}

// One sample per exporter, each aimed at what its dialect does differently: quoting, time columns,
// packed custom fields, packed tags. The samples are CSV of the kind CsvReader takes, so quotes
// and line breaks inside cells must survive on the way to an entry.
void TestImportSources::csvDialects() {
    auto chrome = ImportSources::chromeCsv(kChromeCsv);
    QVERIFY2(chrome.ok(), qPrintable(chrome.ok() ? QString() : chrome.error()));
    QCOMPARE(chrome.value().entries.size(), size_t(2));
    // The cell is written "p,w""d": the quotes protect the comma, and the doubled quote stands for
    // one.
    QCOMPARE(chrome.value().entries[0].password, QStringLiteral("p,w\"d"));
    QCOMPARE(chrome.value().entries[0].notes, QStringLiteral("multi\nline"));
    // A nameless entry is titled by its site.
    QCOMPARE(chrome.value().entries[1].title, QStringLiteral("bank.example.org"));

    auto firefox = ImportSources::firefoxCsv(kFirefoxCsv);
    QVERIFY2(firefox.ok(), qPrintable(firefox.ok() ? QString() : firefox.error()));
    QCOMPARE(firefox.value().entries.size(), size_t(2));
    // Firefox has no title column, so the title comes from the host of the address.
    QCOMPARE(firefox.value().entries[0].title, QStringLiteral("example.com"));
    // The three time columns differ by a second each, so a mix-up shows: created must be
    // ...000000, updated the password change at ...002000, and not the last use at ...001000.
    QCOMPARE(firefox.value().entries[0].created, QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC));
    QCOMPARE(firefox.value().entries[0].updated, QDateTime::fromMSecsSinceEpoch(1600000002000, Qt::UTC));
    // The realm of a site's login prompt has no field of its own in an entry, so it is kept as an
    // extra value.
    QCOMPARE(firefox.value().entries[1].extras.size(), size_t(1));
    QCOMPARE(firefox.value().entries[1].extras[0].value, QStringLiteral("Intranet"));
    // An empty time cell means no time and is no error, whereas a cell with other text refuses the
    // file, as the last case of this test shows.
    QVERIFY(!firefox.value().entries[1].updated.isValid());

    auto bitwarden = ImportSources::bitwardenCsv(kBitwardenCsv);
    QVERIFY2(bitwarden.ok(), qPrintable(bitwarden.ok() ? QString() : bitwarden.error()));
    const ImportedEntry& jira = bitwarden.value().entries[0];
    QCOMPARE(jira.tags, QStringList{"Work"});
    QVERIFY(jira.favorite);
    // The cell "team: blue", line break, "floor: 3" is split by lines and then into name and
    // value, without the space after the colon.
    QCOMPARE(jira.extras.size(), size_t(2));
    QCOMPARE(jira.extras[1].name, QStringLiteral("floor"));
    QCOMPARE(jira.extras[1].value, QStringLiteral("3"));
    QCOMPARE(bitwarden.value().entries[1].category, OrviItemCategory::note);

    auto onePassword = ImportSources::onePasswordCsv(kOnePasswordCsv);
    QVERIFY2(onePassword.ok(), qPrintable(onePassword.ok() ? QString() : onePassword.error()));
    const ImportedEntry& shop = onePassword.value().entries[0];
    // "home;shopping" is split at the semicolon into two tags.
    QCOMPARE(shop.tags, (QStringList{"home", "shopping"}));
    QVERIFY(shop.favorite);
    // The otpauth address is kept in its full form; it is not cut down to the secret.
    QVERIFY(shop.otp.startsWith(QStringLiteral("otpauth://")));
    QCOMPARE(shop.notes, QStringLiteral("note, here"));

    // A timestamp that is not one is named with its line and column.
    auto badTime = ImportSources::firefoxCsv("url,username,password,timeCreated\nhttps://a,b,c,soon\n");
    QVERIFY(!badTime.ok());
    QVERIFY2(badTime.error().startsWith(QStringLiteral("line 2: timeCreated")), qPrintable(badTime.error()));
}

// Packs the fixture into an archive with the entries an export has, and takes the same bytes
// through detection and then through the reader. The expected values come from the fixture, so the
// two must be changed together.
void TestImportSources::onePasswordPux() {
    const QByteArray pux =
        zipOf({{"export.attributes", "{}"}, {"export.data", puxData()}, {"files/abc__scan.pdf", "%PDF"}});
    QCOMPARE(SourceOpen::detect(pux).value(), QStringLiteral("1pux"));
    auto read = ImportSources::onePasswordPux(pux);
    QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error()));
    const ImportedSource& s = read.value();
    // The fixture has four kinds of item. The one with no category here makes no entry and is
    // counted under losses.other instead.
    QCOMPARE(s.entries.size(), size_t(3));
    const ImportedEntry& login = s.entries[0];
    QCOMPARE(login.category, OrviItemCategory::login);
    QCOMPARE(login.username, QStringLiteral("ann"));
    QCOMPARE(login.password, QString::fromUtf8("pwé"));
    QCOMPARE(login.urls, (QStringList{"https://example.com", "https://b.example.com"}));
    QCOMPARE(login.otp, QStringLiteral("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV"));
    QCOMPARE(login.tags, (QStringList{QString::fromUtf8("Privé"), "work"}));
    QVERIFY(login.favorite);
    // These times are whole seconds, where the Firefox export has milliseconds: a reader that
    // confused the two would be off by a factor of a thousand.
    QCOMPARE(login.created, QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC));
    QCOMPARE(login.updated, QDateTime::fromSecsSinceEpoch(1600000100, Qt::UTC));
    QCOMPARE(login.notes, QStringLiteral("a note"));
    QCOMPARE(login.extras.size(), size_t(2));
    QCOMPARE(login.extras[0].value, QStringLiteral("r3c0very"));
    QVERIFY(login.extras[0].hidden);
    // The second extra value is marked as an address, the first as hidden; both flags must come
    // from the fixture's section fields.
    QVERIFY(login.extras[1].url);
    const ImportedEntry& card = s.entries[1];
    QCOMPARE(card.category, OrviItemCategory::cashCard);
    const std::vector<std::pair<QString, QString>> known{
        {"holder_name", "Ann Example"}, {"card_number", "4111111111111111"}, {"cvv", "123"}};
    // The whole list is compared, so the order counts, and so does a value too many.
    QCOMPARE(card.known, known);
    QCOMPARE(card.extras.size(), size_t(1));
    QCOMPARE(card.extras[0].value, QStringLiteral("203007"));
    // The document becomes a note, and its file, which stays behind, is the one attachment counted
    // below.
    QCOMPARE(s.entries[2].category, OrviItemCategory::note);
    QCOMPARE(s.losses.attachments, 1);
    QCOMPARE(s.losses.history, 1);
    QCOMPARE(s.losses.other, 1);
}

// The archives are built here, so the slot that runs the rows needs only the bytes and the
// expected fragment.
void TestImportSources::onePasswordPuxRefusals_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // A readable zip without the one entry that holds the items.
    QTest::addRow("no export.data") << zipOf({{"export.attributes", "{}"}}) << "entry \"export.data\": missing";
    // The JSON breaks off after the opening bracket. The message names the entry in the archive,
    // as the user sees only the .1pux file.
    QTest::addRow("export.data not JSON")
        << zipOf({{"export.data", "{\"accounts\": ["}}) << "entry \"export.data\": not a JSON object";
    QTest::addRow("item without overview")
        << zipOf({{"export.data", R"({"accounts": [{"vaults": [{"items": [{"categoryUuid": "001"}]}]}]})"}})
        << "item 1: field \"overview\"";
    // It starts with the four bytes that open a zip but has no directory behind them, so it is
    // opening the archive that fails. The hex escape ends at the "g", which is no hex digit.
    QTest::addRow("not a zip") << QByteArray("PK\x03\x04garbage") << "the archive cannot be read";
}

void TestImportSources::onePasswordPuxRefusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    auto read = ImportSources::onePasswordPux(bytes);
    QVERIFY(!read.ok());
    QVERIFY2(read.error().contains(message), qPrintable(read.error()));
}

// Protected values are encrypted with one running key stream, so each must be decoded once and in
// document order, even where its text is then thrown away. The callback below makes a wrong order
// visible by writing its call count into the result.
void TestImportSources::keepassXmlDecodesProtectedValuesInOrder() {
    QStringList asked;
    // The list is captured by reference: it must outlive the read, and it holds the order of the
    // calls afterwards.
    const ImportSources::Unprotect unprotect = [&asked](QByteArrayView base64) {
        const QByteArray clear = QByteArray::fromBase64(base64.toByteArray());
        // Added before the count is taken, so the first value is number 1.
        asked << QString::fromLatin1(clear);
        // What a stream cipher does: the output depends on how many values came before.
        const QByteArray decoded = "#" + QByteArray::number(asked.size()) + ":" + clear;
        // The clear text is handed back in Botan's secure_vector, which wipes its memory when it
        // is freed.
        return Result<Botan::secure_vector<char>>(Botan::secure_vector<char>(decoded.begin(), decoded.end()));
    };
    auto read = ImportSources::keepassXml(kKeePassXml, unprotect);
    QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error()));
    // Every protected value, the history's included, in document order.
    QCOMPARE(asked, (QStringList{"P1", "P2", "P3", "P4", "P5"}));
    const ImportedSource& s = read.value();
    QCOMPARE(s.entries.size(), size_t(2));
    const ImportedEntry& top = s.entries[0];
    QCOMPARE(top.title, QStringLiteral("Top"));
    // The first call gets "UDE=", which is P1 in base64, and returns "#1:P1".
    QCOMPARE(top.password, QStringLiteral("#1:P1"));
    QCOMPARE(top.otp, QStringLiteral("#2:P2"));
    QCOMPARE(top.tags, (QStringList{"a", "b"}));
    QCOMPARE(top.created, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Binary time: seconds since 0001-01-01.
    QCOMPARE(top.updated, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    const ImportedEntry& deep = s.entries[1];
    // The groups above the entry become one tag joined by a slash, without the root group. The
    // entry called Top lies in the root itself and has only its own tags.
    QCOMPARE(deep.tags, QStringList{"Internet/Mail"});
    // Number 4, because the old password in Top's history was number 3. A reader that skipped the
    // history would get "#3:P4" here, and with a real key stream plain garbage.
    QCOMPARE(deep.password, QStringLiteral("#4:P4"));
    // Title, UserName and Password have their own fields, so PIN and Plain are left over as
    // extras. PIN is hidden because it is marked Protected in the file, Plain is not.
    QCOMPARE(deep.extras.size(), size_t(2));
    QCOMPARE(deep.extras[0].value, QStringLiteral("#5:P5"));
    QVERIFY(deep.extras[0].hidden);
    QVERIFY(!deep.extras[1].hidden);
    QCOMPARE(s.losses.attachments, 1);
    QCOMPARE(s.losses.customIcons, 1);
    // The history entry was decoded to keep the stream in step, but it leaves only this count and
    // no entry of its own.
    QCOMPARE(s.losses.history, 1);

    // Without a callback (an XML export) the values are taken as they stand.
    auto clear = ImportSources::keepassXml(kKeePassXml);
    QVERIFY(clear.ok());
    // "UDQ=" is the text as it stands in the file: without a callback nothing is decoded, not even
    // the base64, although the value is marked Protected.
    QCOMPARE(clear.value().entries[1].password, QStringLiteral("UDQ="));
}

void TestImportSources::keepassXmlRefusals_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    QTest::addRow("not KeePass") << QByteArray("<html/>") << "line 1: the document is not a KeePass file";
    QTest::addRow("cut short") << QByteArray("<KeePassFile><Root><Group><Entry>\n<String>") << "line 2:";
    QByteArray deep = "<KeePassFile><Root>";
    // Three groups past the limit are opened and none is closed. The expected message is about the
    // depth, so the reader must notice it on the way down, before it meets the missing end.
    for (int i = 0; i < ImportLimits::kMaxGroupDepth + 3; ++i) {
        deep += "<Group>";
    }
    QTest::addRow("groups too deep") << deep << "groups nest deeper than";
}

// A database's times are seconds since the year 1 in 8 bytes; a count no calendar holds is no time.
void TestImportSources::keepassBinaryTimes_data() {
    // An invalid QDateTime in the second column stands for "no time".
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QDateTime>("read");
    // From 0001-01-01 to 1970-01-01 there are 719162 days, and 719162 * 86400 is 62135596800.
    QTest::addRow("the Unix epoch") << qint64(62135596800LL) << QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // The years 1 to 9999 have 3652059 days, or 315537897600 seconds. Counting from 0, the last
    // second is one less, and the next row is the first count outside.
    QTest::addRow("the last second of 9999")
        << qint64(315537897599LL) << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    QTest::addRow("beyond 9999") << qint64(315537897600LL) << QDateTime();
    QTest::addRow("negative") << qint64(-1) << QDateTime();
    // Taking the 62135596800 seconds up to 1970 from this count would overflow 64 bits, so the
    // range has to be checked before any sum is done.
    QTest::addRow("the least 64-bit count") << std::numeric_limits<qint64>::min() << QDateTime();
}

void TestImportSources::keepassBinaryTimes() {
    QFETCH(qint64, seconds);
    QFETCH(QDateTime, read);
    // The file format has the low byte first. Converting here gives the same bytes on a machine of
    // either byte order.
    const qint64 little = qToLittleEndian(seconds);
    // Eight bytes make twelve base64 characters, the form in which the XML holds a time.
    const QByteArray time = QByteArray(reinterpret_cast<const char*>(&little), 8).toBase64();
    const QByteArray xml = "<KeePassFile><Root><Group><Name>Root</Name><Entry><Times><CreationTime>" + time +
                           "</CreationTime></Times><String><Key>Title</Key><Value>T</Value></String></Entry></Group>"
                           "</Root></KeePassFile>";
    // No callback is needed, as the document has no protected value.
    auto source = ImportSources::keepassXml(xml);
    QVERIFY2(source.ok(), qPrintable(source.ok() ? QString() : source.error()));
    // Two invalid QDateTimes compare equal, which the last three rows rely on. A time out of range
    // costs the entry its date only: the read succeeds and the entry is there.
    QCOMPARE(source.value().entries.at(0).created, read);
}

// The readers take no callback here, so the refusals come from the document's form alone and not
// from decoding.
void TestImportSources::keepassXmlRefusals() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    auto read = ImportSources::keepassXml(xml);
    QVERIFY(!read.ok());
    QVERIFY2(read.error().contains(message), qPrintable(read.error()));
}

// The 1Password archive has no row here; onePasswordPux() checks its detection. The samples of the
// readers are used again, so a change to one of their headers can break a row here too.
void TestImportSources::detection_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    // Just eight bytes and no header after them: they alone must be enough to tell the format.
    QTest::addRow("kdbx") << QByteArray("\x03\xD9\xA2\x9A\x67\xFB\x4B\xB5", 8) << "kdbx";
    QTest::addRow("keepass xml") << kKeePassXml << "keepass-xml";
    // A header line without rows, so the column names must decide.
    QTest::addRow("keepassxc csv") << QByteArray("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\","
                                                 "\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\n")
                                   << "keepassxc-csv";
    QTest::addRow("bitwarden json") << kBitwardenJson << "bitwarden-json";
    QTest::addRow("bitwarden csv") << kBitwardenCsv << "bitwarden-csv";
    QTest::addRow("1password csv") << kOnePasswordCsv << "1password-csv";
    // The sum binds tighter than <<, so the mark and the sample fill one column. The mark must not
    // become part of the first column's name, or "name" would not be recognized.
    QTest::addRow("chrome csv with BOM") << QByteArray("\xEF\xBB\xBF") + kChromeCsv << "chrome-csv";
    QTest::addRow("firefox csv") << kFirefoxCsv << "firefox-csv";
}

void TestImportSources::detection() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    auto detected = SourceOpen::detect(bytes);
    // Checked first because value() is meant for a result that holds one.
    QVERIFY2(detected.ok(), qPrintable(detected.ok() ? QString() : detected.error()));
    QCOMPARE(detected.value(), format);
}

// Starts the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because a class with Q_OBJECT in a .cpp file has no header to generate it from.
QTEST_GUILESS_MAIN(TestImportSources)
#include "tst_import_sources.moc"
