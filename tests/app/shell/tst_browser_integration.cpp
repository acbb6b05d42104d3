/*
 * Drives the browser pairing and session protocol from end to end: a test client connects to the
 * app's local socket, and its answers are checked together with what lands in the vault, on disk
 * and in the log. Each case gets its own home, runtime and data folders from init() and loses them
 * in cleanup(), so it starts with a listening service and no paired browser. The usual path is
 * pair() for a key, Session::open() on a further connection, then ask() for sealed requests, whose
 * answers are often compared whole. Other cases go below the messages, to raw frames, the socket
 * file, the host manifests and the pairing store. The wallet and the log handler are set up once
 * and shared by all cases.
 */
#include "AppStartup.h"
#include "BrowserExtensionPeer.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"
#include "otp/OtpCode.h"
#include "settings/PersistenceService.h"
#include "shell/BrowserHostManifests.h"
#include "shell/BrowserIntegration.h"
#include "shell/BrowserPairingStore.h"
#include "shell/BrowserVaultRequests.h"
#include "shell/VaultLock.h"
#include "webfill/BrowserKeyPair.h"
#include "webfill/BrowserMessage.h"
#include "webfill/BrowserPairing.h"
#include "webfill/BrowserSession.h"
#include "webfill/FrameChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <botan/system_rng.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The app's end of the browser extension over its real socket, against a real vault under the app's services: a test
// client speaks the protocol as the extension and the host do, through the engine's own pairing, session and frame
// code. A peer of another uid cannot be made here without root, so the SO_PEERCRED refusal is not shown by a test.
class tst_BrowserIntegration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() before and cleanup() after each test function, and for a data-driven
    // one around each row, so no row sees the files or pairings of another.
    void init();
    void cleanup();

    void pairingApprovedKeepsTheBrowserSealed();
    // Qt Test finds this slot by its _data ending, calls it to fill the table and then runs
    // pairingNotApprovedIsRefused() once for each row. The two names must stay in step.
    void pairingNotApprovedIsRefused_data();
    void pairingNotApprovedIsRefused();
    void pairingNeedsAnUnlockedVault();
    void secondPairingWhileOneWaitsIsRefused();
    void keySealedUnderAnotherWalletOpensNothing();
    void unknownBrowserGetsNothing();
    void revokedBrowserIsClosedAndRefused();
    void badFramesCloseOnlyTheirConnection_data();
    void badFramesCloseOnlyTheirConnection();
    void loginsAndFillFollowThePage();
    void fillNeverTrustsTheExtensionsChoice_data();
    void fillNeverTrustsTheExtensionsChoice();
    void saveAddsOrUpdatesThroughTheBox();
    void lockedVaultAnswers();
    void manifestsWrittenAndOnlyOursRemoved();
    void staleSocketReplacedLiveOneLeftAlone();
    void theRealHostRelaysPairingAndSession();
    void storeSurvivesARestart();
    void damagedStoreIsKeptAside();

private:
    bool startServices();
    void stopServices();
    // Stops and starts over the same data folder, so whatever a case finds afterwards was read
    // from disk.
    bool restart();
    // Looks the instance up on each call. It is valid only between startServices() and
    // stopServices(), so don't hold the reference across a restart().
    static BrowserIntegration& service() { return *BrowserIntegration::to(); }

    // Kept apart from Globals::wallet, which one case replaces with another wallet;
    // startServices() puts this one back.
    std::shared_ptr<const Wallet> m_wallet;
    // Must outlive the running services: it is reset or replaced only after stopServices().
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_home;
    // Filled through g_log and cleared as the last step of init(), so a case sees only messages of
    // its own run.
    QStringList m_log;
};

namespace {

// RFC 6238's seed in base32.
const QString kSeed = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// Written into hostile frames: it must never reach the log.
const char* const kMarker = "MARKER-7f3a";
// A Qt message handler is a plain function with no object to carry, so it reaches the fixture's
// m_log through this pointer. It stays null until initTestCase() sets it.
QStringList* g_log = nullptr;

// Takes the place of the earlier handler and passes nothing on to it, so captured messages don't
// show in the test output. The checks on the log therefore print it themselves when they fail.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (g_log) {
        g_log->append(message);
    }
}

using namespace ExtensionPeer;

HiveOrviField field(const QString& identifier, const QString& type, const QString& value) {
    HiveOrviField made;
    made.identifier = identifier;
    made.type = type;
    made.data.value = value;
    return made;
}

// The key the box gave the login; -1 when it was refused.
qint64 addLogin(const QString& title, const QString& url, const QString& user, const QString& password,
                const QString& otp = {}, bool trashed = false, bool isProtected = false,
                const QString& category = QStringLiteral("login")) {
    // The same identifiers are used by valueOf() when a case reads a login back.
    std::vector<HiveOrviField> fields{field(QStringLiteral("username"), QStringLiteral("textField"), user),
                                      field(QStringLiteral("password"), QStringLiteral("password"), password),
                                      field(QStringLiteral("website"), QStringLiteral("url"), url)};
    // A login without a code gets no such field at all, rather than an empty one.
    if (!otp.isEmpty()) {
        fields.push_back(field(QStringLiteral("one_time_password"), QStringLiteral("password"), otp));
    }
    HiveOrviItem item = HiveOrviItem::create(category, title, std::move(fields));
    // Both flags are set before add(), so the item enters the box already trashed or protected and
    // is never stored there as an ordinary login first.
    item.trashed = trashed;
    item.isProtected = isProtected;
    auto added = HiveManager::items()->add(std::move(item));
    // The key is widened to qint64 so that -1 stays apart from every key; callers narrow it back
    // to quint32 to build a BoxKey.
    return added.ok() ? qint64(added.value()) : -1;
}

// Gives the first field of that identifier which holds a value. An empty result can mean a missing
// field, one without a value or an empty value.
QString valueOf(const HiveOrviItem& item, const QString& identifier) {
    for (const HiveOrviField& f : item.fields) {
        if (f.identifier == identifier && f.data.value) {
            return *f.data.value;
        }
    }
    return {};
}

// The whole box file as it lies on disk. Taken before and after a request, it shows whether
// anything was written; a file that cannot be read gives an empty array.
QByteArray boxBytes() {
    auto read = FileSystem::readFile(HiveManager::items()->filePath());
    return read.ok() ? read.value() : QByteArray();
}

// Without a url the request names no page, as in {"id":1,"action":"status"}. With a url alone,
// topUrl is the same, which stands for a page that is its tab's own top document; frames pass
// both.
Json request(int id, const char* action, const char* url = nullptr, const char* topUrl = nullptr) {
    Json made{{"id", id}, {"action", action}};
    if (url) {
        made["url"] = url;
        made["topUrl"] = topUrl ? topUrl : url;
    }
    return made;
}

} // namespace

void tst_BrowserIntegration::initTestCase() {
    // Names a file that does not exist, so this variable cannot lead the tests to a storage
    // configuration of the machine they run on.
    qputenv("ORVI_S3_CONFIG", "/nonexistent/orvi/s3.json");
    auto wallet = WalletService().privateKeyHexToWallet(
        QStringLiteral("1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727"),
        QStringLiteral("Passw0rd!"));
    QVERIFY(wallet.ok());
    m_wallet = wallet.value();
    // The pointer is set before the handler is installed, so no message is dropped in between.
    g_log = &m_log;
    qInstallMessageHandler(captureLog);
}

bool tst_BrowserIntegration::startServices() {
    // Set on every start, before the services come up, because the folder differs from case to
    // case and even within one.
    qputenv("ORVI_DATA_DIR", m_data->path().toUtf8());
    if (!AppStartup::initServices().ok()) {
        return false;
    }
    // The wallet goes in between the services and the boxes: this is the unlocked state that the
    // cases rely on and that VaultLock::lock() ends. A failure in either step is reported as
    // false, for the caller's QVERIFY.
    Globals::wallet = m_wallet;
    return HiveManager::openBoxes().ok();
}

void tst_BrowserIntegration::stopServices() {
    AppStartup::shutdown();
}

bool tst_BrowserIntegration::restart() {
    stopServices();
    return startServices();
}

void tst_BrowserIntegration::init() {
    // The user's own folders are never touched: HOME, the runtime folder and the data folder are this case's.
    m_home = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_data->isValid());
    qputenv("HOME", m_home->path().toUtf8());
    // With this unset, the configuration folder falls back to .config under HOME, which is where
    // the manifest case looks. A value inherited from the user's session would lead out of the
    // temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir().mkdir(m_home->filePath(QStringLiteral("run"))));
    // The XDG base directory specification wants the runtime folder open to its owner alone, while
    // mkdir() leaves the mode to the umask.
    QVERIFY(::chmod(QFile::encodeName(m_home->filePath(QStringLiteral("run"))).constData(), 0700) == 0);
    qputenv("XDG_RUNTIME_DIR", m_home->filePath(QStringLiteral("run")).toUtf8());
    QVERIFY(startServices());
    // A new data folder starts with the setting off, so each case has to turn it on before it can
    // connect.
    service().setEnabled(true);
    QVERIFY(service().listening());
    // Comes last, so messages from starting up don't count in a case that searches the log.
    m_log.clear();
}

void tst_BrowserIntegration::cleanup() {
    // The services go first, since their files and socket lie in the folders deleted next. Qt Test
    // calls this after a failed case as well.
    stopServices();
    m_data.reset();
    m_home.reset();
}

void tst_BrowserIntegration::pairingApprovedKeepsTheBrowserSealed() {
    Client client;
    QVERIFY(client.connect());
    // Attached before pair(), or the signal sent while pairing would be missed.
    QSignalSpy requested(&service(), &BrowserIntegration::pairingRequested);
    // With its default argument pair() also gets the request approved, and so comes back with the
    // id and key; pair(client, false) stops while the request still waits.
    const auto pairing = pair(client);
    QVERIFY(pairing);
    QCOMPARE(requested.count(), 1);
    QVERIFY(!service().pairingPending());

    const QVariantList browsers = service().pairedBrowsers();
    QCOMPARE(browsers.size(), 1);
    const QVariantMap browser = browsers.first().toMap();
    QCOMPARE(browser.value(QStringLiteral("name")).toString(), QStringLiteral("Chromium"));
    // The list shows the id as base64 text, the same form that revoke() takes.
    QCOMPARE(browser.value(QStringLiteral("pairId")).toString(), QString::fromLatin1(pairing->pairId.toBase64()));
    QVERIFY(browser.value(QStringLiteral("pairedAt")).toDateTime().isValid());
    // Pairing does not count as a use: lastUsed stays an invalid date until a first session opens,
    // which the end of this case checks.
    QVERIFY(!browser.value(QStringLiteral("lastUsed")).toDateTime().isValid());

    // K is in the file only sealed, and the file is the user's alone.
    const QString path = BrowserIntegration::storePath();
    struct stat mode {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &mode) == 0);
    // The mask leaves only the permission bits; st_mode also holds the file type, which would make
    // the comparison fail.
    QCOMPARE(mode.st_mode & 0777, mode_t(0600));
    const QByteArray stored = FileSystem::readFile(path).value();
    // The raw bytes are searched for as they are, in base64 and in hex, since a key written in a
    // text form would not be found by its raw bytes.
    const QByteArray key(reinterpret_cast<const char*>(pairing->key.data()), qsizetype(pairing->key.size()));
    QVERIFY(!stored.contains(key));
    QVERIFY(!stored.contains(key.toBase64()));
    QVERIFY(!stored.contains(key.toHex()));

    // The next connection opens a session with the kept key, and the browser's last use is noted.
    Client later;
    QVERIFY(later.connect());
    Session session;
    QVERIFY(session.open(later, *pairing));
    const auto status = session.ask(later, request(1, "status"));
    QVERIFY(status);
    QCOMPARE(*status, (Json{{"id", 1}, {"locked", false}}));
    QVERIFY(service().pairedBrowsers().first().toMap().value(QStringLiteral("lastUsed")).toDateTime().isValid());
}

void tst_BrowserIntegration::pairingNotApprovedIsRefused_data() {
    QTest::addColumn<bool>("timesOut");
    QTest::addRow("refused") << false;
    QTest::addRow("timed out") << true;
}

void tst_BrowserIntegration::pairingNotApprovedIsRefused() {
    QFETCH(bool, timesOut);
    // In the timed out row 200 ms let the timer end the pairing. In the other row 60 s keep the
    // timer out of the way, so the answer there comes from refusePairing().
    service().setPairingTimeout(std::chrono::milliseconds(timesOut ? 200 : 60'000));
    Client client;
    QVERIFY(client.connect());
    // Nothing is returned because nobody has approved yet, but the code frame has been read by
    // now. The next frame the client sees is the outcome.
    QVERIFY(!pair(client, false));
    QVERIFY(service().pairingPending());
    QCOMPARE(service().pairingBrowser(), QStringLiteral("Chromium"));
    if (!timesOut) {
        service().refusePairing();
    }
    const std::optional<Json> answer = client.next();
    QVERIFY(answer);
    // Both rows expect the same answer, so the browser cannot tell a refusal by the user from a
    // dialog left alone.
    QCOMPARE(*answer, (Json{{"type", "refused"}, {"reason", "pairing refused"}}));
    QVERIFY(client.closedByApp());
    QVERIFY(!service().pairingPending());
    QVERIFY(service().pairedBrowsers().isEmpty());
    // The store file first appears with an approved pairing; a refused one leaves no trace on
    // disk.
    QVERIFY(!QFileInfo::exists(BrowserIntegration::storePath()));
}

void tst_BrowserIntegration::pairingNeedsAnUnlockedVault() {
    VaultLock::lock();
    Client client;
    QVERIFY(client.connect());
    auto own = BrowserKeyPair::generate();
    // Sent by hand, because here the first answer is already the end: with the vault locked there
    // is no pair-code frame, no waiting pairing and so no dialog.
    client.send(Json{{"type", "pair"}, {"v", 1}, {"publicKey", base64(own.value().publicKey())}});
    const std::optional<Json> answer = client.next();
    QVERIFY(answer);
    QCOMPARE(*answer, (Json{{"type", "locked"}}));
    QVERIFY(client.closedByApp());
    QVERIFY(!service().pairingPending());
}

void tst_BrowserIntegration::secondPairingWhileOneWaitsIsRefused() {
    Client first;
    QVERIFY(first.connect());
    QVERIFY(!pair(first, false));
    QVERIFY(service().pairingPending());
    // Kept to show further down that the second request did not change the code the user is
    // comparing.
    const QString code = service().pairingCode();

    // The dialog names one browser and one code: a second asking meanwhile is turned away, the first left waiting.
    Client second;
    QVERIFY(second.connect());
    auto own = BrowserKeyPair::generate();
    second.send(Json{{"type", "pair"}, {"v", 1}, {"publicKey", base64(own.value().publicKey())}});
    // The second browser gets a code frame before its refusal, so two frames have to be read, in
    // this order.
    QCOMPARE(second.next()->value("type", ""), "pair-code");
    QCOMPARE(*second.next(), (Json{{"type", "refused"}, {"reason", "pairing refused"}}));
    QVERIFY(second.closedByApp());
    QVERIFY(service().pairingPending());
    QCOMPARE(service().pairingCode(), code);
    // Approves whichever pairing is waiting. That it is the first one shows in the "paired" frame
    // on its connection and in the single entry of the list.
    service().approvePairing();
    QCOMPARE(first.next()->value("type", ""), "paired");
    QCOMPARE(service().pairedBrowsers().size(), 1);
}

void tst_BrowserIntegration::keySealedUnderAnotherWalletOpensNothing() {
    Client client;
    QVERIFY(client.connect());
    const auto pairing = pair(client);
    QVERIFY(pairing);
    // Drops the connection at once; the pairing itself is already stored and does not depend on
    // it.
    client.socket.abort();
    // Another vault's wallet over the same data folder (an import): the kept key does not open under it.
    auto other = WalletService().privateKeyHexToWallet(QString(64, QLatin1Char('2')), QStringLiteral("Passw0rd!"));
    QVERIFY(other.ok());
    // Swapped under the running services, so the store still lists the browser and only the
    // unsealing of its key can fail.
    Globals::wallet = other.value();
    Client later;
    QVERIFY(later.connect());
    BrowserMessage::Nonce nonce{};
    // The open frame is written by hand so that the refusal can be compared word for word.
    later.send(Json{{"type", "open"}, {"v", 1}, {"pairId", base64(bytes(pairing->pairId))}, {"nonce", base64(nonce)}});
    // The same reason a revoked browser gets, so the answer does not reveal that this id is in the
    // store.
    QCOMPARE(*later.next(), (Json{{"type", "refused"}, {"reason", "unknown browser"}}));
    QVERIFY(later.closedByApp());
}

void tst_BrowserIntegration::unknownBrowserGetsNothing() {
    Client client;
    QVERIFY(client.connect());
    Session session;
    // An id that was never paired, with a key made up to go with it. It has the 16 bytes used for
    // ids elsewhere here, so it is refused for being unknown rather than for its length.
    Pairing made{QByteArray(16, '\x42'), Botan::secure_vector<uint8_t>(32, 7)};
    QVERIFY(!session.open(client, made));
    QVERIFY(client.closedByApp());
}

void tst_BrowserIntegration::revokedBrowserIsClosedAndRefused() {
    Client pairingClient;
    QVERIFY(pairingClient.connect());
    const auto pairing = pair(pairingClient);
    QVERIFY(pairing);
    Client client;
    QVERIFY(client.connect());
    Session session;
    QVERIFY(session.open(client, *pairing));
    // Shows that the session works before the revocation; otherwise the closing below could have
    // had another cause.
    QVERIFY(session.ask(client, request(1, "status")));

    service().revoke(QString::fromLatin1(pairing->pairId.toBase64()));
    QVERIFY(service().pairedBrowsers().isEmpty());
    // Revoking reaches connections that are already open, not only later attempts to open one.
    QVERIFY(client.closedByApp());

    Client again;
    QVERIFY(again.connect());
    Session refused;
    BrowserMessage::Nonce nonce{};
    again.send(Json{{"type", "open"}, {"v", 1}, {"pairId", base64(bytes(pairing->pairId))}, {"nonce", base64(nonce)}});
    const auto answer = again.next();
    QVERIFY(answer);
    QCOMPARE(*answer, (Json{{"type", "refused"}, {"reason", "unknown browser"}}));
    QVERIFY(again.closedByApp());
    // Forgotten on disk too, not only in memory.
    QVERIFY(restart());
    QVERIFY(service().pairedBrowsers().isEmpty());
}

void tst_BrowserIntegration::badFramesCloseOnlyTheirConnection_data() {
    // The word in each row selects the damage done to the frame in the test below; a new row needs
    // a branch of its own there, or the frame goes out intact and is answered.
    QTest::addColumn<QString>("fault");
    QTest::addRow("wrong seq") << "seq";
    QTest::addRow("bad tag") << "tag";
    QTest::addRow("announced length over the bound") << "oversize";
    QTest::addRow("malformed JSON") << "json";
    QTest::addRow("not UTF-8") << "utf8";
    QTest::addRow("plain frame in a session") << "plain";
}

void tst_BrowserIntegration::badFramesCloseOnlyTheirConnection() {
    QFETCH(QString, fault);
    const qint64 key = addLogin(QStringLiteral("Mail"), QStringLiteral("https://example.com"), QStringLiteral("alice"),
                                QStringLiteral("s3cret"));
    QVERIFY(key >= 0);
    Client pairingClient;
    QVERIFY(pairingClient.connect());
    const auto pairing = pair(pairingClient);
    QVERIFY(pairing);
    // The bystander uses the same pairing as the faulty client, so its session surviving shows
    // that a fault ends one connection and not everything the browser has open.
    Client bystander;
    QVERIFY(bystander.connect());
    Session bystanderSession;
    QVERIFY(bystanderSession.open(bystander, *pairing));
    Client client;
    QVERIFY(client.connect());
    Session session;
    QVERIFY(session.open(client, *pairing));
    // Taken after both sessions are open and just before the bad frame, so any later difference in
    // the file comes from that frame.
    const QByteArray before = boxBytes();
    m_log.clear();

    // Each would save a login were it read.
    const Json save{{"id", 5},
                    {"action", "save"},
                    {"url", "https://example.com/"},
                    {"topUrl", "https://example.com/"},
                    {"title", kMarker},
                    {"username", "alice"},
                    {"password", kMarker}};
    // A valid sealed request, the first of this session. The branches below change one thing in it
    // or replace it, so each row fails for its own reason.
    QByteArray frame = session.sealedFrame(save);
    if (fault == QLatin1String("seq")) {
        Json wrong = Json::parse(frame.toStdString());
        // The hand-written first frames below carry seq 0, so 1 is a number ahead of its turn. The
        // box is left as it was sealed.
        wrong["seq"] = 1;
        frame = dump(wrong);
    } else if (fault == QLatin1String("tag")) {
        Json changed = Json::parse(frame.toStdString());
        QByteArray box = *BrowserMessage::fromBase64(changed["box"].get<std::string>());
        // Flips the lowest bit of the last byte, so 0x5a would become 0x5b. Decoding first and
        // encoding again keeps the base64 valid, which leaves the check of the sealed box to catch
        // the change.
        box[box.size() - 1] = char(box[box.size() - 1] ^ 1);
        changed["box"] = base64(bytes(box));
        frame = dump(changed);
    } else if (fault == QLatin1String("json")) {
        // Cut off inside a string: neither the string nor the object is closed, so parsing cannot
        // succeed.
        frame = QByteArray("{\"type\":\"sealed\",\"seq\":0,\"box\":\"") + kMarker;
    } else if (fault == QLatin1String("utf8")) {
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, while the JSON around them is
        // complete.
        frame = QByteArray("{\"type\":\"sealed\",\"seq\":0,\"box\":\"\xff\xfe") + kMarker + "\"}";
    } else if (fault == QLatin1String("plain")) {
        // A well-formed save with the right fields, but not sealed. Once a session is open that
        // alone must end it.
        frame = dump(save);
    }
    if (fault == QLatin1String("oversize")) {
        QByteArray header(4, '\0');
        // The header is built by hand and announces one byte more than the bound, while only a
        // little over 1024 bytes follow. The refusal has to come from the length itself, since a
        // receiver waiting for the whole body would never answer.
        FrameCodec::putLength(FrameCodec::maxBody + 1, FrameCodec::ByteOrder::little,
                              reinterpret_cast<unsigned char*>(header.data()));
        client.sendRaw(header + QByteArray(1024, 'x') + kMarker);
    } else {
        client.sendRaw(FrameChannel::encode(frame).value());
    }
    // No error frame is sent back: the connection just closes.
    QVERIFY(!client.next());
    QVERIFY(client.closedByApp());

    // The vault as it was, the other browser's session untouched, and nothing of the frame in the log.
    QCOMPARE(boxBytes(), before);
    // Asks the running box as well as the file, since a change held only in memory would not show
    // in the bytes on disk.
    QCOMPARE(valueOf(*HiveManager::items()->get(BoxKey(quint32(key))), QStringLiteral("password")),
             QStringLiteral("s3cret"));
    const auto status = bystanderSession.ask(bystander, request(1, "status"));
    QVERIFY(status);
    // The default of true makes an answer without the field fail, instead of passing as unlocked.
    QCOMPARE(status->value("locked", true), false);
    QVERIFY2(!m_log.join(QLatin1Char('\n')).contains(QLatin1String(kMarker)), qPrintable(m_log.join('\n')));
#ifdef ORVI_DEV_LOGGING
    // The refusal itself is logged (development builds log; release builds are silent).
    QVERIFY2(m_log.join(QLatin1Char('\n')).contains(QLatin1String("closed: ")), qPrintable(m_log.join('\n')));
#endif
}

void tst_BrowserIntegration::loginsAndFillFollowThePage() {
    const QString otp = QStringLiteral("otpauth://totp/Mail:alice?secret=%1").arg(kSeed);
    const qint64 alice = addLogin(QStringLiteral("Mail"), QStringLiteral("https://example.com"),
                                  QStringLiteral("alice"), QStringLiteral("s3cret"), otp);
    // This login and the three after it each miss one condition for being offered on example.com:
    // in turn it is in the trash, protected, of another category, or saved for another site. Only
    // alice's should remain.
    addLogin(QStringLiteral("Old"), QStringLiteral("https://example.com"), QStringLiteral("old"), QStringLiteral("x"),
             {}, true);
    addLogin(QStringLiteral("Guarded"), QStringLiteral("https://example.com"), QStringLiteral("g"), QStringLiteral("x"),
             {}, false, true);
    addLogin(QStringLiteral("Card"), QStringLiteral("https://example.com"), QStringLiteral("c"), QStringLiteral("x"),
             {}, false, false, QStringLiteral("credit_card"));
    addLogin(QStringLiteral("Other"), QStringLiteral("https://other.org"), QStringLiteral("bob"), QStringLiteral("y"));
    Client client;
    QVERIFY(client.connect());
    const auto pairing = pair(client);
    QVERIFY(pairing);
    Session session;
    QVERIFY(session.open(client, *pairing));

    const auto offered = session.ask(client, request(1, "logins", "https://example.com/login", "https://example.com/"));
    QVERIFY(offered);
    // The answer is compared whole, so an extra login or an extra field such as a password would
    // fail here. The item key travels as text, and otp only says that a code exists. The order of
    // fields within an object does not matter to the comparison.
    const Json expected{
        {"id", 1},
        {"locked", false},
        {"logins",
         Json::array({{{"item", std::to_string(alice)}, {"title", "Mail"}, {"username", "alice"}, {"otp", true}}})}};
    QCOMPARE(*offered, expected);

    // Another scheme, a frame of another origin than its tab: nothing.
    for (const auto& [url, top] : {std::pair{"http://example.com/login", "http://example.com/"},
                                   std::pair{"https://example.com/login", "https://evil.test/"}}) {
        const auto none = session.ask(client, request(2, "logins", url, top));
        QVERIFY(none);
        QCOMPARE(none->at("logins").size(), size_t(0));
    }

    Json fill = request(3, "fill", "https://example.com/login", "https://example.com/");
    fill["item"] = std::to_string(alice);
    // Read before the request, so the app's clock can only be at this second or later. With now at
    // 59, a request handled at 60 falls in the next 30-second period, and now + 30 = 89 lies in
    // that same period.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto filled = session.ask(client, fill);
    QVERIFY(filled);
    QCOMPARE(filled->at("username").get<std::string>(), "alice");
    QCOMPARE(filled->at("password").get<std::string>(), "s3cret");
    const QString code = QString::fromStdString(filled->at("otp").get<std::string>());
    const auto uri = OtpUri::parse(otp).value();
    // The code of this period or, when the request crossed into the next, of that one.
    QVERIFY2(code == OtpCode::at(uri, now).value() || code == OtpCode::at(uri, now + 30).value(), qPrintable(code));

    const auto unlock = session.ask(client, request(4, "unlock"));
    QVERIFY(unlock);
    // Inside a session unlock is an ordinary sealed request with an id, unlike the plain frame
    // used while no session can be opened.
    QCOMPARE(*unlock, (Json{{"id", 4}, {"shown", true}}));
}

void tst_BrowserIntegration::fillNeverTrustsTheExtensionsChoice_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addRow("another site's login") << "other";
    QTest::addRow("a login in the trash") << "trashed";
    QTest::addRow("a protected login") << "protected";
    QTest::addRow("no such item") << "missing";
    QTest::addRow("a key in another spelling") << "spelling";
}

void tst_BrowserIntegration::fillNeverTrustsTheExtensionsChoice() {
    QFETCH(QString, chosen);
    const qint64 other = addLogin(QStringLiteral("Other"), QStringLiteral("https://other.org"), QStringLiteral("bob"),
                                  QStringLiteral("y"));
    const qint64 trashed = addLogin(QStringLiteral("Old"), QStringLiteral("https://example.com"), QStringLiteral("old"),
                                    QStringLiteral("x"), {}, true);
    const qint64 guarded = addLogin(QStringLiteral("Guarded"), QStringLiteral("https://example.com"),
                                    QStringLiteral("g"), QStringLiteral("x"), {}, false, true);
    // A login that would be filled on this page. It is there so the spelling row fails for the
    // form of its key and not for want of a match.
    const qint64 good = addLogin(QStringLiteral("Mail"), QStringLiteral("https://example.com"), QStringLiteral("alice"),
                                 QStringLiteral("s3cret"));
    // The last row puts a zero before a usable key: 3 becomes "03", which a lenient number parser
    // would read as the same item. Key 999 lies far beyond the four logins added here.
    const std::map<QString, std::string> keys{{QStringLiteral("other"), std::to_string(other)},
                                              {QStringLiteral("trashed"), std::to_string(trashed)},
                                              {QStringLiteral("protected"), std::to_string(guarded)},
                                              {QStringLiteral("missing"), "999"},
                                              {QStringLiteral("spelling"), "0" + std::to_string(good)}};
    Client client;
    QVERIFY(client.connect());
    const auto pairing = pair(client);
    QVERIFY(pairing);
    Session session;
    QVERIFY(session.open(client, *pairing));
    Json fill = request(7, "fill", "https://example.com/login", "https://example.com/");
    fill["item"] = keys.at(chosen);
    const auto answer = session.ask(client, fill);
    QVERIFY(answer);
    // Every row expects the same error, so the extension does not learn whether an item exists, is
    // protected or belongs to another site.
    QCOMPARE(*answer, (Json{{"id", 7}, {"error", "no match"}}));
}

void tst_BrowserIntegration::saveAddsOrUpdatesThroughTheBox() {
    const qint64 alice = addLogin(QStringLiteral("Mail"), QStringLiteral("https://example.com"),
                                  QStringLiteral("alice"), QStringLiteral("old-pass"));
    Client client;
    QVERIFY(client.connect());
    const auto pairing = pair(client);
    QVERIFY(pairing);
    Session session;
    QVERIFY(session.open(client, *pairing));
    // Read after the login was added and the browser paired, so the difference further down counts
    // the saves alone.
    const int changesBefore = ServiceRegistry::global().find<PersistenceService>()->vaultChangesCount.get();

    // Same site and same username as the stored login, so this is an update: the answer names
    // alice's existing key and only the password differs.
    Json changed{{"id", 1},
                 {"action", "save"},
                 {"url", "https://example.com/login"},
                 {"topUrl", "https://example.com/"},
                 {"title", "Mail"},
                 {"username", "alice"},
                 {"password", "new-pass"}};
    const auto updated = session.ask(client, changed);
    QVERIFY(updated);
    QCOMPARE(*updated, (Json{{"id", 1}, {"saved", "updated"}, {"item", std::to_string(alice)}}));
    QCOMPARE(valueOf(*HiveManager::items()->get(BoxKey(quint32(alice))), QStringLiteral("password")),
             QStringLiteral("new-pass"));

    Json added = changed;
    added["id"] = 2;
    // No login with this name exists for the site, so the save adds one instead of changing
    // alice's.
    added["username"] = "bob";
    // With no title given, the new item is named after the host, "example.com", without the port.
    added["title"] = "";
    added["url"] = "https://example.com:8443/signup";
    added["topUrl"] = "https://example.com:8443/";
    const auto saved = session.ask(client, added);
    QVERIFY(saved);
    QCOMPARE(saved->at("saved").get<std::string>(), "added");
    // Reads the key back with the app's own parser, which shows that the text in the answer is a
    // form the app accepts in a later request.
    const auto key = BrowserVaultRequests::keyFromText(QString::fromStdString(saved->at("item").get<std::string>()));
    QVERIFY(key);
    const ItemPtr item = HiveManager::items()->get(*key);
    QVERIFY(item);
    QCOMPARE(item->category, QStringLiteral("login"));
    QCOMPARE(item->title, QStringLiteral("example.com"));
    QCOMPARE(valueOf(*item, QStringLiteral("username")), QStringLiteral("bob"));
    QCOMPARE(valueOf(*item, QStringLiteral("password")), QStringLiteral("new-pass"));
    QCOMPARE(valueOf(*item, QStringLiteral("website")), QStringLiteral("https://example.com:8443"));
    QVERIFY(!item->trashed);

    // Each counts as a change for the sync, as one made on the item screen does.
    QTRY_COMPARE(ServiceRegistry::global().find<PersistenceService>()->vaultChangesCount.get(), changesBefore + 2);

    // A page of another origin than its tab saves nothing.
    Json framed = changed;
    framed["id"] = 3;
    // Everything but the tab's address is as in the first save, which succeeded, so the refusal
    // can only come from this.
    framed["topUrl"] = "https://evil.test/";
    const QByteArray before = boxBytes();
    const auto refused = session.ask(client, framed);
    QVERIFY(refused);
    QCOMPARE(*refused, (Json{{"id", 3}, {"error", "no match"}}));
    QCOMPARE(boxBytes(), before);
}

void tst_BrowserIntegration::lockedVaultAnswers() {
    addLogin(QStringLiteral("Mail"), QStringLiteral("https://example.com"), QStringLiteral("alice"),
             QStringLiteral("s3cret"));
    Client client;
    QVERIFY(client.connect());
    const auto pairing = pair(client);
    QVERIFY(pairing);
    Session session;
    QVERIFY(session.open(client, *pairing));
    // Locked only after the session is open, because opening one needs the unlocked vault.
    VaultLock::lock();

    // An open session still answers, but gives nothing of the vault.
    QCOMPARE(*session.ask(client, request(1, "status")), (Json{{"id", 1}, {"locked", true}}));
    QCOMPARE(*session.ask(client, request(2, "logins", "https://example.com/", "https://example.com/")),
             (Json{{"id", 2}, {"locked", true}}));
    Json fill = request(3, "fill", "https://example.com/", "https://example.com/");
    // Key "0" is the first login added, the one on this page, so the answer is "locked" because of
    // the lock and not for lack of a match.
    fill["item"] = "0";
    QCOMPARE(*session.ask(client, fill), (Json{{"id", 3}, {"error", "locked"}}));

    // A new session is not opened (K cannot be read), but the plain unlock request brings the window forward.
    Client later;
    QVERIFY(later.connect());
    BrowserMessage::Nonce nonce{};
    later.send(Json{{"type", "open"}, {"v", 1}, {"pairId", base64(bytes(pairing->pairId))}, {"nonce", base64(nonce)}});
    QCOMPARE(*later.next(), (Json{{"type", "locked"}}));
    // Set up after the sealed requests, so it counts only what the plain unlock frame causes.
    QSignalSpy raised(&service(), &BrowserIntegration::raiseRequested);
    later.send(Json{{"type", "unlock"}, {"pairId", base64(bytes(pairing->pairId))}});
    QCOMPARE(*later.next(), (Json{{"type", "unlock-shown"}}));
    QCOMPARE(raised.count(), 1);
    // Anything else on a locked session closes it.
    later.send(Json{{"type", "unlock"}, {"pairId", base64(bytes(QByteArray(16, 'x')))}});
    // The frame just sent names an id other than the one this connection gave when it tried to
    // open, so it counts as something else and ends the connection.
    QVERIFY(later.closedByApp());
}

void tst_BrowserIntegration::manifestsWrittenAndOnlyOursRemoved() {
    const QStringList paths = BrowserHostManifests::paths();
    QCOMPARE(paths.size(), 3);
    for (const QString& path : paths) {
        // Checked before a file is read or overwritten, so the case stops if a path leads outside
        // the temporary home.
        QVERIFY2(path.startsWith(m_home->path()), qPrintable(path));
        const Json manifest = Json::parse(FileSystem::readFile(path).value().toStdString());
        QCOMPARE(manifest.at("name").get<std::string>(), "io.orvi.browser_host");
        QCOMPARE(QString::fromStdString(manifest.at("path").get<std::string>()), service().hostPath());
        QVERIFY(QFileInfo(service().hostPath()).isAbsolute());
        QVERIFY(QFileInfo(service().hostPath()).isExecutable());
        QCOMPARE(manifest.at("type").get<std::string>(), "stdio");
        // The two browser families name the permitted extension differently: Firefox by add-on id
        // in allowed_extensions, the Chromium ones by full origin in allowed_origins, with its
        // closing slash.
        if (path.contains(QLatin1String("/.mozilla/"))) {
            QCOMPARE(manifest.at("allowed_extensions"), Json::array({"browser@orvi.io"}));
        } else {
            QCOMPARE(manifest.at("allowed_origins"),
                     Json::array({"chrome-extension://cgicfcefjbdfdogcncllemdjgffaofkn/"}));
        }
    }
    QCOMPARE(paths.at(0),
             m_home->filePath(QStringLiteral(".config/chromium/NativeMessagingHosts/io.orvi.browser_host.json")));
    QCOMPARE(paths.at(1),
             m_home->filePath(QStringLiteral(".config/google-chrome/NativeMessagingHosts/io.orvi.browser_host.json")));
    QCOMPARE(paths.at(2),
             m_home->filePath(QStringLiteral(".mozilla/native-messaging-hosts/io.orvi.browser_host.json")));

    // Another program's file under the same name in one folder: neither replaced nor removed.
    const QByteArray foreign = "{\"name\":\"io.orvi.browser_host\",\"path\":\"/opt/other/host\",\"type\":\"stdio\"}";
    // Its name and type equal ours and only the path differs, so the host path has to be what
    // decides whose file it is.
    QVERIFY(FileSystem::writeFileAtomically(paths.at(1), foreign, 0644).ok());
    // Something that does not parse as JSON cannot be recognised as ours either, and is left alone
    // in the same way.
    const QByteArray notJson = "not a manifest";
    QVERIFY(FileSystem::writeFileAtomically(paths.at(2), notJson, 0644).ok());
    service().setEnabled(false);
    QVERIFY(!service().listening());
    QVERIFY(!QFileInfo::exists(BrowserIntegration::socketPath()));
    QVERIFY(!QFileInfo::exists(paths.at(0)));
    QCOMPARE(FileSystem::readFile(paths.at(1)).value(), foreign);
    QCOMPARE(FileSystem::readFile(paths.at(2)).value(), notJson);
    // Turning the setting on again writes the missing manifest back, but does not take the place
    // of the file that is not ours.
    service().setEnabled(true);
    QVERIFY(service().listening());
    QVERIFY(BrowserHostManifests::isOurs(FileSystem::readFile(paths.at(0)).value(), service().hostPath()));
    QCOMPARE(FileSystem::readFile(paths.at(2)).value(), notJson);
    // The choice is kept in the settings, so a later start over the same data folder finds it on.
    QVERIFY(ServiceRegistry::global().find<PersistenceService>()->browserIntegration.get());

    // A start with the setting off (another data folder) leaves them as they are: only turning it off removes them.
    stopServices();
    // Only the data folder is new, and with it the setting is back to off. HOME stays, so the
    // manifests of the earlier run are still there to be checked.
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(startServices());
    QVERIFY(!service().enabled());
    QVERIFY(!service().listening());
    QVERIFY(BrowserHostManifests::isOurs(FileSystem::readFile(paths.at(0)).value(), service().hostPath()));
}

void tst_BrowserIntegration::staleSocketReplacedLiveOneLeftAlone() {
    const QString path = BrowserIntegration::socketPath();
    const QFileInfo socket(path);
    QCOMPARE(socket.absoluteDir().path(), m_home->filePath(QStringLiteral("run/orvi")));
    struct stat folder {};
    QVERIFY(::stat(QFile::encodeName(socket.absolutePath()).constData(), &folder) == 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    struct stat file {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &file) == 0);
    QCOMPARE(file.st_mode & 0777, mode_t(0600));
    // Takes the app's own socket file away, so the path is free for the one bound by hand below.
    service().setEnabled(false);

    // A socket file left by a process that is gone: nothing answers on it, so it is replaced.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first, so the path copied in without its end mark is still followed by a null byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // bind() creates the socket file, and closing the descriptor does not remove it. What stays is
    // a file that refuses every connection, just as after a process that died.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));
    service().setEnabled(true);
    QVERIFY(service().listening());
    // A listening state alone would not prove that clients reach the new socket, so one connects.
    Client client;
    QVERIFY(client.connect());
    service().setEnabled(false);

    // A socket another live process holds is never taken from it.
    QLocalServer other;
    QVERIFY(other.listen(path));
    service().setEnabled(true);
    // Turning the setting on does not fail loudly when the path is taken: the service merely isn't
    // listening, and the other server keeps both its file and its clients.
    QVERIFY(!service().listening());
    QVERIFY(other.isListening());
    QVERIFY(QFileInfo::exists(path));
    QLocalSocket probe;
    probe.connectToServer(path);
    QVERIFY(probe.waitForConnected(5000));
    // The probe has to arrive at the other server, which shows that the file at this path is still
    // that server's and was not replaced by one of the app's.
    QVERIFY(other.waitForNewConnection(5000));
}

void tst_BrowserIntegration::theRealHostRelaysPairingAndSession() {
    addLogin(QStringLiteral("Mail"), QStringLiteral("https://example.com"), QStringLiteral("alice"),
             QStringLiteral("s3cret"));
    // Declared outside the block, because it has to outlast the first host process.
    std::optional<Pairing> pairing;
    {
        HostProcess host(service().hostPath());
        QVERIFY(host.process.waitForStarted(5000));
        // The same pair() and Session code runs over the host's pipes as over a direct socket, so
        // the host has to pass frames through unchanged in both directions.
        pairing = pair(host);
        QVERIFY(pairing);
    }
    // A second host process opens the session with the key from the first, which shows that
    // nothing needed for it lives in the host.
    HostProcess host(service().hostPath());
    QVERIFY(host.process.waitForStarted(5000));
    Session session;
    QVERIFY(session.open(host, *pairing));
    Json fill = request(1, "fill", "https://example.com/login", "https://example.com/");
    fill["item"] = "0";
    const auto filled = session.ask(host, fill);
    QVERIFY(filled);
    QCOMPARE(filled->at("password").get<std::string>(), "s3cret");
    // The browser closing its end ends the host cleanly and the app's connection with it.
    host.process.closeWriteChannel();
    QVERIFY(host.process.waitForFinished(5000));
    QCOMPARE(host.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.process.exitCode(), 0);
    // The app learns of the closed connection through its event loop, perhaps after the host has
    // exited, so the count is polled rather than read once.
    QTRY_COMPARE(service().connectionCount(), 0);
}

void tst_BrowserIntegration::storeSurvivesARestart() {
    addLogin(QStringLiteral("Mail"), QStringLiteral("https://example.com"), QStringLiteral("alice"),
             QStringLiteral("s3cret"));
    Client client;
    QVERIFY(client.connect());
    const auto pairing = pair(client);
    QVERIFY(pairing);
    client.socket.abort();
    QVERIFY(restart());
    QVERIFY(service().listening());
    QCOMPARE(service().pairedBrowsers().size(), 1);
    QCOMPARE(service().pairedBrowsers().first().toMap().value(QStringLiteral("name")).toString(),
             QStringLiteral("Chromium"));
    Client later;
    QVERIFY(later.connect());
    Session session;
    // Opening needs the key itself, so this shows that it was unsealed from the file and not
    // merely that the browser is listed.
    QVERIFY(session.open(later, *pairing));
    const auto offered = session.ask(later, request(1, "logins", "https://example.com/", "https://example.com/"));
    QVERIFY(offered);
    QCOMPARE(offered->at("logins").size(), size_t(1));
}

void tst_BrowserIntegration::damagedStoreIsKeptAside() {
    Client client;
    QVERIFY(client.connect());
    QVERIFY(pair(client));
    client.socket.abort();
    const QString path = BrowserIntegration::storePath();
    QByteArray damaged = FileSystem::readFile(path).value();
    // Cuts seven bytes off the end, which leaves JSON that is no longer complete. The running
    // service still has the pairing in memory, so the damage only counts at the next start.
    damaged.chop(7);
    QVERIFY(FileSystem::writeFileAtomically(path, damaged, 0600).ok());

    QVERIFY(restart());
    QVERIFY(service().pairedBrowsers().isEmpty());
    // The name ends in a part that varies, hence the pattern. Exactly one match means the file was
    // set aside once.
    const QStringList aside = QDir(m_data->path()).entryList({QStringLiteral("browser-pairings.json.damaged-*")});
    QCOMPARE(aside.size(), 1);
    // Compared byte for byte: the damaged file is moved aside as it is, without any repair.
    QCOMPARE(FileSystem::readFile(m_data->filePath(aside.first())).value(), damaged);
    // A fresh pairing is kept in a new file; the damaged one stays where it was put.
    Client again;
    QVERIFY(again.connect());
    QVERIFY(pair(again));
    QCOMPARE(service().pairedBrowsers().size(), 1);
    QCOMPARE(FileSystem::readFile(m_data->filePath(aside.first())).value(), damaged);
}

// Makes the main() that runs the cases. The class with Q_OBJECT is defined in a .cpp file, so the
// code moc generates for it has to be included below, after the definition.
QTEST_MAIN(tst_BrowserIntegration)
#include "tst_browser_integration.moc"
