// The engine against bytes it did not make: a box file and a vault archive written by
// tests/fixtures/make_fixtures.mjs from the format's description alone, and the engine's own frames taken
// apart here with Botan and zlib instead of the engine's reader. A fault shared by the engine's writer and
// reader survives every round trip; it does not survive these.

#include "TestFiles.h"
#include "archive/OrviManager.h"
#include "box/BoxStore.h"
#include "keys/EthAddress.h"
#include "keys/WalletService.h"
#include "otp/OtpCode.h"
#include "otp/OtpFields.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <optional>

using json = nlohmann::ordered_json;

namespace {

const QString kFixtures = QStringLiteral(ORVI_FIXTURES_DIR "/independent");

const json& expected() {
    // Parsed once, on first use. The last argument turns exceptions off, so a missing or broken
    // file gives a discarded value, which initTestCase() looks for. The ordered JSON type keeps
    // the entries as they stand in the file, which the text comparisons below rely on.
    static const json parsed = [] {
        const QByteArray text = readAll(kFixtures + QStringLiteral("/expected.json"));
        return json::parse(text.begin(), text.end(), nullptr, false);
    }();
    return parsed;
}

QString str(const json& value) {
    return QString::fromStdString(value.get<std::string>());
}

std::vector<uint8_t> fixtureKey() {
    const QByteArray bytes = QByteArray::fromHex(str(expected()["vaultKey"]).toLatin1());
    return {bytes.begin(), bytes.end()};
}

// A key in expected.json is an object with either an "integer" or a "text" member, so the number 7
// and the text "7" stay different keys.
BoxKey boxKeyOf(const json& key) {
    return key.contains("integer") ? BoxKey(key["integer"].get<quint32>()) : BoxKey(str(key["text"]));
}

QString show(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}
// Text is quoted and a missing value is not, so a field holding the word "none" can be told from
// one holding nothing.
QString show(const std::optional<QString>& text) {
    return text ? show(*text) : QStringLiteral("none");
}
QString show(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString show(int value) {
    return QString::number(value);
}
QString show(const QStringList& list) {
    return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}
// A UTC time ends in "Z"; a local one has no suffix.
QString show(const QDateTime& time) {
    return time.toString(Qt::ISODateWithMs);
}
bool isUtc(const QDateTime& time) {
    return time.toString(Qt::ISODateWithMs).endsWith(QLatin1Char('Z'));
}
QString show(const json& value) {
    return QString::fromStdString(value.dump());
}
// Index 0 is the integer alternative. Text keys come out in quotes, so comparing shown keys also
// compares their kind.
QString show(const BoxKey& key) {
    return key.index() == 0 ? QString::number(std::get<quint32>(key)) : show(std::get<QString>(key));
}

// Names the item and the member that differ, so a failure says where the engine's reading went wrong.
#define EXPECT_AT(where, actual, wanted)                                                                               \
    QVERIFY2((actual) == (wanted),                                                                                     \
             qPrintable(QStringLiteral("%1: read %2, expected %3").arg(where, show(actual), show(wanted))))

// Null means that the member is absent and "" that it is present but empty; the engine has to keep
// the two apart.
std::optional<QString> optionalText(const json& value) {
    return value.is_null() ? std::nullopt : std::optional<QString>(str(value));
}

QDateTime utc(const json& value) {
    return QDateTime::fromString(str(value), Qt::ISODateWithMs);
}

void compareField(const QString& where, const HiveOrviField& field, const json& want) {
    EXPECT_AT(where + QStringLiteral(".identifier"), field.identifier, str(want["identifier"]));
    EXPECT_AT(where + QStringLiteral(".type"), field.type, str(want["type"]));
    EXPECT_AT(where + QStringLiteral(".reserved"), field.reserved, want["reserved"].get<bool>());
    EXPECT_AT(where + QStringLiteral(".required"), field.required, want["required"].get<bool>());
    const json& data = want["data"];
    EXPECT_AT(where + QStringLiteral(".label"), field.data.label, optionalText(data["label"]));
    EXPECT_AT(where + QStringLiteral(".hint"), field.data.hint, optionalText(data["hint"]));
    EXPECT_AT(where + QStringLiteral(".value"), field.data.value, optionalText(data["value"]));

    json choices = nullptr;
    if (field.data.choices) {
        // Made an array as soon as choices are present, so an empty list shows as [] and a missing
        // one as null. Name goes before value because the two sides are compared as text.
        choices = json::array();
        for (const auto& choice : *field.data.choices) {
            choices.push_back({{"name", choice.name.toStdString()}, {"value", choice.value.toStdString()}});
        }
    }
    EXPECT_AT(where + QStringLiteral(".choices"), show(choices), show(data["choices"]));
    // As text: the map's entries must come back in their stored order, and an integer must not turn into a
    // double (JSON's == holds 3 and 3.0 equal).
    const json extra = field.data.extra ? *field.data.extra : json(nullptr);
    EXPECT_AT(where + QStringLiteral(".extra"), show(extra), show(data["extra"]));
}

void compareItem(const QString& where, const HiveOrviItem& item, const json& want) {
    EXPECT_AT(where + QStringLiteral(" identifier"), item.identifier, str(want["identifier"]));
    EXPECT_AT(where + QStringLiteral(" category"), item.category, str(want["category"]));
    EXPECT_AT(where + QStringLiteral(" title"), item.title, str(want["title"]));
    EXPECT_AT(where + QStringLiteral(" iconUrl"), item.iconUrl, str(want["iconUrl"]));
    EXPECT_AT(where + QStringLiteral(" favorite"), item.favorite, want["favorite"].get<bool>());
    EXPECT_AT(where + QStringLiteral(" protected"), item.isProtected, want["protected"].get<bool>());
    EXPECT_AT(where + QStringLiteral(" trashed"), item.trashed, want["trashed"].get<bool>());
    QStringList tags;
    for (const auto& tag : want["tags"]) {
        tags.append(str(tag));
    }
    EXPECT_AT(where + QStringLiteral(" tags"), item.tags, tags);
    EXPECT_AT(where + QStringLiteral(" group"), item.group, want["group"].get<int>());

    const json& metadata = want["metadata"];
    const json& device = metadata["device"];
    const json& app = metadata["app"];
    EXPECT_AT(where + QStringLiteral(" device.id"), item.metadata.device->id, str(device["id"]));
    EXPECT_AT(where + QStringLiteral(" device.model"), item.metadata.device->model, str(device["model"]));
    EXPECT_AT(where + QStringLiteral(" device.unit"), item.metadata.device->unit, str(device["unit"]));
    EXPECT_AT(where + QStringLiteral(" device.platform"), item.metadata.device->platform, str(device["platform"]));
    EXPECT_AT(where + QStringLiteral(" device.osVersion"), item.metadata.device->osVersion, str(device["osVersion"]));
    EXPECT_AT(where + QStringLiteral(" app.appName"), item.metadata.app->appName, str(app["appName"]));
    EXPECT_AT(where + QStringLiteral(" app.packageName"), item.metadata.app->packageName, str(app["packageName"]));
    EXPECT_AT(where + QStringLiteral(" app.version"), item.metadata.app->version, str(app["version"]));
    EXPECT_AT(where + QStringLiteral(" app.buildNumber"), item.metadata.app->buildNumber, str(app["buildNumber"]));
    EXPECT_AT(where + QStringLiteral(" createdTime"), item.metadata.createdTime, utc(metadata["createdTime"]));
    // QDateTime compares moments, so a local time for the same moment would pass the check above.
    // The time's kind therefore needs a check of its own.
    EXPECT_AT(where + QStringLiteral(" createdTime is UTC"), isUtc(item.metadata.createdTime), true);
    EXPECT_AT(where + QStringLiteral(" updatedTime"), item.metadata.updatedTime, utc(metadata["updatedTime"]));
    EXPECT_AT(where + QStringLiteral(" updatedTime is UTC"), isUtc(item.metadata.updatedTime), true);

    const json& fields = want["fields"];
    // Compared before the loop, which runs over the expected fields and indexes the item's own:
    // with fewer fields read, it would go past their end.
    EXPECT_AT(where + QStringLiteral(" field count"), int(item.fields.size()), int(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        compareField(where + QStringLiteral(" field %1 (%2)").arg(i).arg(str(fields[i]["identifier"])), item.fields[i],
                     fields[i]);
        // A failed check inside compareField() returns from that function alone. Without this test
        // the loop would carry on and report follow-on failures.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

// Opens the box "items" in directory under the fixture key and compares it, key for key, with expected.json.
void compareBox(const QString& directory) {
    const QString path = directory + QStringLiteral("/items.hive");
    // Kept to show at the end that opening and closing did not rewrite the file.
    const QByteArray before = readAll(path);
    BoxStore store;
    store.init(directory);
    QVERIFY(store.types().registerVaultRecords().ok());
    // Without recovery, so a frame the engine cannot check fails the open instead of being cut off.
    auto opened = store.openBox(QStringLiteral("items"), fixtureKey(), directory, false);
    QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error()));
    Box* box = opened.value();
    // Nothing needed repair, so the items compared below are the whole file and not what was left
    // after a cut.
    QVERIFY(!box->recovery().found());

    const json& items = expected()["items"];
    std::vector<BoxKey> keys;
    for (const auto& item : items) {
        keys.push_back(boxKeyOf(item["key"]));
    }
    QStringList readKeys;
    for (const auto& key : box->keys()) {
        readKeys.append(show(key));
    }
    QStringList wantedKeys;
    for (const auto& key : keys) {
        wantedKeys.append(show(key));
    }
    // Comparing the full lists catches a missing key, an extra one and a wrong order at once, so
    // the loop below can go by the expected items alone.
    EXPECT_AT(QStringLiteral("keys in order"), readKeys, wantedKeys);
    // The file also holds frames that later ones replace or remove. They must be counted here and
    // must not show up among the keys.
    EXPECT_AT(QStringLiteral("replaced and removed entries"), box->deletedEntries(),
              expected()["deletedEntries"].get<int>());

    for (size_t i = 0; i < items.size(); ++i) {
        const QString where = QStringLiteral("item under key %1").arg(show(keys[i]));
        ItemPtr item = box->get(keys[i]);
        QVERIFY2(item, qPrintable(where + QStringLiteral(" is missing")));
        compareItem(where, *item, items[i]);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // Closed before the file is read again, so anything that closing writes would show in the
    // comparison.
    box->close();
    QVERIFY2(readAll(path) == before, "opening and closing a sound box changed its file");
}

// ----- frames taken apart by hand

quint32 le32(const QByteArray& bytes, qsizetype at) {
    // Read as unsigned bytes: where char is signed, a byte such as 0xff would widen to a negative
    // number and spoil the upper bits.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QByteArray le32Bytes(quint32 value) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, the reverse of le32(): 300 is 0x12c and becomes 2c 01 00 00.
        out[i] = char((value >> (8 * i)) & 0xff);
    }
    return out;
}

// CRC-32 of the frame's bytes before its checksum, continued from the CRC-32 of SHA-256 of the key.
quint32 frameChecksum(const std::vector<uint8_t>& key, const QByteArray& frameWithoutChecksum) {
    const auto digest = Botan::HashFunction::create_or_throw("SHA-256")->process(key.data(), key.size());
    // The key's own CRC is handed to the second call as its starting value. Identical frame bytes
    // thus give another checksum under another key.
    const uLong keyCheck = crc32(0L, digest.data(), uInt(digest.size()));
    return quint32(crc32(keyCheck, reinterpret_cast<const Bytef*>(frameWithoutChecksum.constData()),
                         uInt(frameWithoutChecksum.size())));
}

// AES-256-CBC with the padding left in place, so the test, not Botan, judges it.
QByteArray decryptRaw(const std::vector<uint8_t>& key, const QByteArray& iv, const QByteArray& ciphertext) {
    auto mode = Botan::Cipher_Mode::create_or_throw("AES-256/CBC/NoPadding", Botan::DECRYPTION);
    mode->set_key(key.data(), key.size());
    mode->start(reinterpret_cast<const uint8_t*>(iv.constData()), size_t(iv.size()));
    Botan::secure_vector<uint8_t> buffer(ciphertext.begin(), ciphertext.end());
    // Decrypts in place and needs whole 16-byte blocks, since no padding is handled here. The
    // caller checks the ciphertext's size before it gets this far.
    mode->finish(buffer);
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()));
}

// The plaintext without its PKCS#7 padding, or none when the padding is not 1 to 16 bytes each holding its length.
std::optional<QByteArray> withoutPadding(const QByteArray& padded) {
    if (padded.isEmpty() || padded.size() % 16 != 0) {
        return std::nullopt;
    }
    const int pad = uint8_t(padded.back());
    // Zero is refused because padding is added even to a plaintext that already fills its blocks:
    // that one gets 16 more bytes, each holding 16.
    if (pad < 1 || pad > 16) {
        return std::nullopt;
    }
    for (int i = 1; i <= pad; ++i) {
        if (uint8_t(padded[padded.size() - i]) != pad) {
            return std::nullopt;
        }
    }
    // A block ending in 03 03 03 keeps its first 13 bytes; a lone block of sixteen 16s leaves an
    // empty plaintext, which is not the same as none.
    return padded.left(padded.size() - pad);
}

// The start of an item record: tag 32 + 1, eleven fields, then field 0 (the identifier, a text) and field 1.
QByteArray itemRecordStart(const HiveOrviItem& item) {
    // The lengths written below are counts of UTF-8 bytes, not of characters, so the text is
    // converted before it is measured.
    const QByteArray identifier = item.identifier.toUtf8();
    const QByteArray category = item.category.toUtf8();
    // Each field is its number, the type byte 04 for text, a four-byte length and the bytes. The
    // category "login" becomes 01 04, then 05 00 00 00, then its five letters.
    return QByteArray::fromHex("210b0004") + le32Bytes(quint32(identifier.size())) + identifier +
           QByteArray::fromHex("0104") + le32Bytes(quint32(category.size())) + category;
}

// The plaintext of the last frame of a box file under key, taken apart by hand; none when it does not check out.
std::optional<QByteArray> lastFramePlain(const std::vector<uint8_t>& key, const QByteArray& file) {
    qsizetype at = 0;
    qsizetype last = -1;
    while (at + 4 <= file.size()) {
        last = at;
        at += qsizetype(le32(file, at));
    }
    if (last < 0 || at != file.size()) {
        return std::nullopt;
    }
    const QByteArray frame = file.mid(last, qsizetype(le32(file, last)));
    if (frameChecksum(key, frame.left(frame.size() - 4)) != le32(frame, frame.size() - 4)) {
        return std::nullopt;
    }
    constexpr int ivAt = 9; // length (4), integer key kind (1), key (4)
    return withoutPadding(decryptRaw(key, frame.mid(ivAt, 16), frame.mid(ivAt + 16, frame.size() - 4 - ivAt - 16)));
}

// A text of the value encoding: tag 4, its UTF-8 length, its bytes.
QByteArray encodedText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return QByteArray::fromHex("04") + le32Bytes(quint32(utf8.size())) + utf8;
}

} // namespace

class TestIndependentFixtures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keyAndArchiveNameFollowTheSeedPhrase();
    void readsEveryItem_data();
    void readsEveryItem();
    void archiveHoldsTheBoxUnchanged();
    void engineFrameDecryptsByHand();
    void oneTimeCodesKeepTheFormat();
};

void TestIndependentFixtures::initTestCase() {
    // Qt Test runs this before the other cases and skips them if it fails, so they can look up
    // members without checking the JSON again.
    QVERIFY2(!expected().is_discarded() && expected().contains("items"),
             qPrintable(kFixtures + QStringLiteral("/expected.json is missing or not JSON")));
}

// The fixture's key was derived by the generator; the engine must find the same key and address for the phrase,
// or a vault restored from its seed phrase would not open its own archive.
void TestIndependentFixtures::keyAndArchiveNameFollowTheSeedPhrase() {
    WalletService wallets;
    auto key = wallets.mnemonicToPrivateKeyHex(str(expected()["seedPhrase"]));
    QVERIFY(key.ok());
    QCOMPARE(key.value(), str(expected()["vaultKey"]));

    const std::vector<uint8_t> raw = fixtureKey();
    // The address comes from the fixture's key and not from the key derived above, so a fault in
    // one derivation cannot hide behind the other.
    auto address = EthAddress::fromPrivateKey(Botan::secure_vector<uint8_t>(raw.begin(), raw.end()));
    QVERIFY(address.ok());
    QCOMPARE(address.value(), str(expected()["address"]));
    QCOMPARE(address.value() + QStringLiteral(".orvi"), str(expected()["archive"]));
}

// Three ways to get the same box file into a folder. All of them end in compareBox(), so the
// archive paths are held to the same items as the plain file.
void TestIndependentFixtures::readsEveryItem_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("box file") << QStringLiteral("box");
    QTest::newRow("archive read into memory, then extracted") << QStringLiteral("readArchive");
    QTest::newRow("archive streamed to disk") << QStringLiteral("extractArchiveFile");
}

void TestIndependentFixtures::readsEveryItem() {
    QFETCH(QString, source);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString archivePath = kFixtures + QLatin1Char('/') + str(expected()["archive"]);

    // Never the committed file itself: opening a box may write to it.
    if (source == QStringLiteral("box")) {
        QVERIFY(QFile::copy(kFixtures + QLatin1Char('/') + str(expected()["box"]), dir.filePath("items.hive")));
        // QFile::copy takes the permissions along, so a read-only fixture would give a copy that
        // the store cannot open for writing.
        QVERIFY(QFile::setPermissions(dir.filePath("items.hive"), QFile::ReadOwner | QFile::WriteOwner));
    } else if (source == QStringLiteral("readArchive")) {
        auto archive = OrviManager::readArchive(archivePath);
        QVERIFY2(archive.ok(), qPrintable(archive.ok() ? QString() : archive.error()));
        auto extracted = OrviManager::extractArchive(archive.value(), dir.path());
        QVERIFY2(extracted.ok(), qPrintable(extracted.ok() ? QString() : extracted.error()));
    } else {
        auto written = OrviManager::extractArchiveFile(archivePath, dir.path());
        QVERIFY2(written.ok(), qPrintable(written.ok() ? QString() : written.error()));
        // The whole list is compared, so an extra file or a path outside the target folder fails
        // as well.
        QCOMPARE(written.value(), QStringList{dir.filePath("items.hive")});
    }
    compareBox(dir.path());
}

void TestIndependentFixtures::archiveHoldsTheBoxUnchanged() {
    auto archive = OrviManager::readArchive(kFixtures + QLatin1Char('/') + str(expected()["archive"]));
    QVERIFY2(archive.ok(), qPrintable(archive.ok() ? QString() : archive.error()));
    QStringList names;
    for (const auto& entry : archive.value().entries) {
        names.append(entry.name);
    }
    QStringList wanted;
    for (const auto& name : expected()["archiveEntries"]) {
        wanted.append(str(name));
    }
    // The order counts too, because the next check takes the first entry to be the box.
    QCOMPARE(names, wanted);
    // Byte for byte, so the archive can be trusted to carry the very file that the "box file" row
    // reads.
    QCOMPARE(archive.value().entries.first().content, readAll(kFixtures + QLatin1Char('/') + str(expected()["box"])));
}

// One frame the engine wrote, read with nothing of the engine: offsets, IV, padding and checksum as documented.
void TestIndependentFixtures::engineFrameDecryptsByHand() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::vector<uint8_t> key = fixtureKey();
    std::vector<HiveOrviField> fields(1);
    fields[0].identifier = QStringLiteral("password");
    fields[0].type = QStringLiteral("password");
    // Characters of one, two and four UTF-8 bytes; the last is a surrogate pair in QString. Text
    // that was cut or converted through a narrower encoding would not be found in the plaintext
    // below.
    fields[0].data.value = QStringLiteral("pä$$wörd-Ω-🔑");
    const HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Bücherei"), fields);
    {
        BoxStore store;
        store.init(dir.path());
        QVERIFY(store.types().registerVaultRecords().ok());
        auto box = store.openBox(QStringLiteral("items"), key);
        QVERIFY(box.ok());
        // Stored under a fixed key with put(), so the key bytes in the frame are known in advance.
        // The box is new, so this is the one frame in its file.
        QVERIFY(box.value()->put(BoxKey(quint32(9)), item).ok());
        box.value()->close();
    }
    const QByteArray file = readAll(dir.filePath("items.hive"));

    // Length (4), integer key kind (1), key (4), IV (16), ciphertext, checksum (4).
    QVERIFY(file.size() >= 4);
    const quint32 length = le32(file, 0);
    // The length counts itself and the checksum, so with a single frame it equals the size of the
    // file.
    QCOMPARE(qsizetype(length), file.size());
    QCOMPARE(file.mid(4, 5), QByteArray::fromHex("0009000000"));
    // 4 + 1 + 4 = 9, which puts the IV at 9 and the ciphertext at 25. A frame of 125 bytes would
    // hold 125 - 4 - 9 - 16 = 96 bytes of ciphertext, or six blocks.
    constexpr int ivAt = 9;
    const QByteArray iv = file.mid(ivAt, 16);
    const QByteArray ciphertext = file.mid(ivAt + 16, qsizetype(length) - 4 - ivAt - 16);
    QVERIFY2(ciphertext.size() > 0 && ciphertext.size() % 16 == 0,
             qPrintable(QStringLiteral("ciphertext of %1 bytes is not whole AES blocks").arg(ciphertext.size())));

    // The checksum covers the length, key, IV and ciphertext as they are stored, so it can be
    // checked without decrypting anything.
    const QByteArray frameBody = file.left(qsizetype(length) - 4);
    const quint32 stored = le32(file, qsizetype(length) - 4);
    QCOMPARE(frameChecksum(key, frameBody), stored);

    const auto plain = withoutPadding(decryptRaw(key, iv, ciphertext));
    QVERIFY2(plain, "PKCS#7 padding of the engine's frame is wrong");
    const QByteArray start = itemRecordStart(item);
    // The start holds the item's identifier and category from memory, so a match proves key, IV,
    // mode and record layout together. On failure both sides are shown in hex.
    QVERIFY2(plain->startsWith(start), qPrintable(QStringLiteral("plaintext starts %1, expected %2")
                                                      .arg(QString::fromLatin1(plain->left(start.size()).toHex(' ')),
                                                           QString::fromLatin1(start.toHex(' ')))));
    // Searched for rather than expected at an offset, since the fields between the category and
    // this value are not rebuilt by hand.
    QVERIFY(plain->contains(QStringLiteral("pä$$wörd-Ω-🔑").toUtf8()));

    // Under any other key the checksum fails, and the decryption yields no well-padded item record.
    std::vector<uint8_t> other = key;
    // A single flipped bit is the smallest possible change to the key, and it has to be enough.
    other[31] ^= 0x01;
    QVERIFY(frameChecksum(other, frameBody) != stored);
    const auto wrong = withoutPadding(decryptRaw(other, iv, ciphertext));
    // Random bytes end in valid padding about once in 256 times, so padding alone proves nothing.
    // The wrong key passes as long as no item record comes out.
    QVERIFY(!wrong || !wrong->startsWith(start));
}

// One-time codes are password fields holding otpauth:// URIs: the independent writer's item with two of them gives the
// RFC codes, and the engine encodes that item, and the item with its counter advanced, byte for byte as the
// independent writer does, so any reader of the format reads what a code's use stores.
void TestIndependentFixtures::oneTimeCodesKeepTheFormat() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray fixtureFile = readAll(kFixtures + QLatin1Char('/') + str(expected()["box"]));
    QVERIFY(QFile::copy(kFixtures + QLatin1Char('/') + str(expected()["box"]), dir.filePath("items.hive")));
    QVERIFY(QFile::setPermissions(dir.filePath("items.hive"), QFile::ReadOwner | QFile::WriteOwner));
    const std::vector<uint8_t> key = fixtureKey();
    BoxStore store;
    store.init(dir.path());
    QVERIFY(store.types().registerVaultRecords().ok());
    auto opened = store.openBox(QStringLiteral("items"), key, dir.path(), false);
    QVERIFY(opened.ok());
    Box* box = opened.value();

    const std::vector<OtpFields::Entry> codes = OtpFields::find(box->values());
    QCOMPARE(codes.size(), size_t(2));
    for (const OtpFields::Entry& entry : codes) {
        QVERIFY2(entry.otp, qPrintable(entry.problem));
        QCOMPARE(entry.item->title, QStringLiteral("Zwei-Faktor ✓"));
        QCOMPARE(entry.account(), QStringLiteral("zoë"));
    }
    // RFC 6238 appendix B, SHA-1 at 59 s; RFC 4226 appendix D, count 5.
    QCOMPARE(OtpCode::at(*codes[0].otp, 59).value(), QStringLiteral("94287082"));
    QCOMPARE(OtpCode::at(*codes[1].otp, 59).value(), QStringLiteral("254676"));

    // The fixture's own frame of the item is the file's last one.
    const auto independent = lastFramePlain(key, fixtureFile);
    QVERIFY2(independent, "the fixture's last frame does not check out");
    const HiveOrviItem item = *codes[0].item;
    QVERIFY(box->put(BoxKey(quint32(4)), item).ok());
    const auto engine = lastFramePlain(key, readAll(dir.filePath("items.hive")));
    QVERIFY2(engine, "the engine's frame does not check out");
    QCOMPARE(engine->toHex(), independent->toHex());

    // A counter's use changes the URI's text and nothing else of the encoding (the change time aside, kept here).
    auto advanced = OtpFields::advanced(item, codes[1].fieldIndex, codes[1].otp->counter);
    QVERIFY(advanced.ok());
    HiveOrviItem next = advanced.value();
    next.metadata = item.metadata;
    const QString before = codes[1].uri();
    const QString after = *next.fields[size_t(codes[1].fieldIndex)].data.value;
    QCOMPARE(after, QString(before).replace(QStringLiteral("counter=5"), QStringLiteral("counter=6")));
    QVERIFY(box->put(BoxKey(quint32(4)), next).ok());
    const auto advancedPlain = lastFramePlain(key, readAll(dir.filePath("items.hive")));
    QVERIFY(advancedPlain);
    QByteArray wanted = *independent;
    QCOMPARE(wanted.count(encodedText(before)), 1);
    wanted.replace(encodedText(before), encodedText(after));
    QCOMPARE(advancedPlain->toHex(), wanted.toHex());
    box->close();
}

QTEST_GUILESS_MAIN(TestIndependentFixtures)
#include "tst_independent_fixtures.moc"
