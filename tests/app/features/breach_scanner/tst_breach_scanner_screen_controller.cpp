#include "AppStartup.h"
#include "AppVault.h"
#include "box/HiveManager.h"
#include "breach/Sha1Digest.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "features/breach_scanner/BreachScannerScreenController.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"

#include "HttpStandIn.h"
#include "TestFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

HiveOrviItem login(const QString& title, const QString& password) {
    HiveOrviField field;
    field.identifier = QStringLiteral("password");
    field.type = QStringLiteral("password");
    field.data.label = QStringLiteral("Password");
    field.data.value = password;
    return HiveOrviItem::create(QStringLiteral("login"), title, {field});
}

QByteArray hexOf(const QString& password) {
    return Sha1Digest::of(password).hex();
}

// Flattens each result to "title hiveKey count", so one comparison covers the rows, their order
// and their number, and a mismatch is readable in the output.
QStringList rowsOf(const BreachScannerScreenController& screen) {
    QStringList rows;
    for (const QVariant& row : screen.results()) {
        const QVariantMap map = row.toMap();
        rows.append(
            QStringLiteral("%1 %2 %3")
                .arg(map.value(QStringLiteral("title")).toString(), map.value(QStringLiteral("hiveKey")).toString())
                .arg(map.value(QStringLiteral("count")).toULongLong()));
    }
    return rows;
}

} // namespace

// The breach screen's controller against a real box: a file scan on a worker, an online scan only after the user
// agreed, and what failures show.
class TestBreachScannerScreenController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scansTheFile();
    void fileRefusedShowsWhy_data();
    void fileRefusedShowsWhy();
    void onlineOnlyAfterConfirmation();

private:
    static quint32 store(HiveOrviItem item) { return AppVault::store(std::move(item)); }

    AppVault m_vault;
    // Keys of the two items that can turn up in results; the Bank item's is not kept, as no scan
    // may report it.
    quint32 m_mail = 0;
    quint32 m_game = 0;
};

void TestBreachScannerScreenController::initTestCase() {
    QVERIFY(m_vault.prepare());
}

// Qt Test runs this before each test function and each data row, so every case gets its own three
// logins.
void TestBreachScannerScreenController::init() {
    QVERIFY(m_vault.start());
    // Starts from the breach screen, so that a later "/item" route can only come from openItem.
    Router::instance().offAllNamed(QStringLiteral("/breach_scanner"));
    m_mail = store(login(QStringLiteral("Mail"), QStringLiteral("password")));
    store(login(QStringLiteral("Bank"), QStringLiteral("vK7#pQ2!mZ9$wR4&tX6@nB8*")));
    m_game = store(login(QStringLiteral("Game"), QStringLiteral("hunter2")));
}

void TestBreachScannerScreenController::cleanup() {
    m_vault.stop();
}

void TestBreachScannerScreenController::scansTheFile() {
    QList<QByteArray> lines{hexOf("password") + ":9545824", hexOf("hunter2") + ":27688"};
    for (int i = 0; i < 100; ++i) {
        lines.append(hexOf(QStringLiteral("filler %1").arg(i)) + ":1");
    }
    // The scan refuses a file that is not ordered by hash. All hashes have the same length, so
    // sorting whole lines sorts by hash.
    std::sort(lines.begin(), lines.end());
    const QString path = m_vault.filePath(QStringLiteral("pwned.txt"));
    writeTestFile(path, lines.join("\r\n") + "\r\n");
    BreachScannerScreenController screen;
    QCOMPARE(screen.source(), QStringLiteral("file"));
    screen.setFileUrl(QUrl::fromLocalFile(path));
    QCOMPARE(screen.filePath(), path);
    screen.scan();
    // Checked without waiting: scan must set Loading before it returns.
    QCOMPARE(screen.status(), ScreenController::Status::Loading);
    QTRY_COMPARE(screen.status(), ScreenController::Status::Success);
    // Counts the passwords checked, not the hits: Bank is among the 3 but missing from the rows
    // below.
    QCOMPARE(screen.passwords(), 3);
    QCOMPARE(rowsOf(screen),
             (QStringList{QStringLiteral("Mail %1 9545824").arg(m_mail), QStringLiteral("Game %1 27688").arg(m_game)}));
    QCOMPARE(screen.progress(), 1.0);
    screen.openItem(QString::number(m_game));
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/item"));
    QCOMPARE(Router::instance().parameters().value(QStringLiteral("hiveKey")).toString(), QString::number(m_game));
}

void TestBreachScannerScreenController::fileRefusedShowsWhy_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    // Empty content stands for no file at all: the test then sets no path before it scans.
    QTest::addRow("not chosen") << QByteArray() << "Choose the Pwned Passwords file";
    // Both lines have 40 hex digits and a count, so only their order, F before 0, can be the
    // reason for the refusal.
    QTest::addRow("not sorted") << (QByteArray(40, 'F') + ":1\n" + QByteArray(40, '0') + ":2\n")
                                << "is not ordered by hash";
    QTest::addRow("not the form") << QByteArray("hello\nworld\n") << "is not a Pwned Passwords file";
}

void TestBreachScannerScreenController::fileRefusedShowsWhy() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    BreachScannerScreenController screen;
    if (!content.isEmpty()) {
        const QString path = m_vault.filePath(QStringLiteral("pwned.txt"));
        writeTestFile(path, content);
        screen.setFilePath(path);
    }
    screen.scan();
    // Waiting covers both kinds of failure, one found at once and one found while the file is
    // read.
    QTRY_COMPARE(screen.status(), ScreenController::Status::Error);
    QVERIFY2(screen.statusMessage().contains(message), qPrintable(screen.statusMessage()));
    QVERIFY(!screen.scanned());
    QVERIFY(screen.results().isEmpty());
}

void TestBreachScannerScreenController::onlineOnlyAfterConfirmation() {
    HttpStandIn service;
    // Answers as the range service does: the path carries the first 5 hex digits of a hash, and
    // each line the other 35 with a count. Only the prefix of "hunter2" gets a real hit; the lines
    // with count 0 are padding and must not show up as results.
    service.respond = [](const HttpStandIn::Request& request) {
        const QByteArray body = request.target == "/range/" + hexOf("hunter2").left(5)
                                    ? hexOf("hunter2").mid(5) + ":27688\r\n" + QByteArray(35, 'A') + ":0\r\n"
                                    : QByteArray(35, 'A') + ":0\r\n";
        return httpAnswer(200, "OK", body);
    };
    QVERIFY(ServiceRegistry::global().find<PersistenceService>()->breachRangeUrl.set(service.endpoint()).ok());
    BreachScannerScreenController screen;
    QCOMPARE(screen.rangeUrl(), service.endpoint());
    QSignalSpy asked(&screen, &BreachScannerScreenController::onlineConfirmationRequested);
    screen.setSource(QStringLiteral("online"));
    screen.scan();
    QCOMPARE(asked.size(), 1);
    // Runs the event loop for a while, so that a request sent without consent would have time to
    // arrive and fail the next check.
    QTest::qWait(200);
    QVERIFY(service.requests.isEmpty());
    QVERIFY(!screen.busy());

    screen.confirmOnline();
    QTRY_COMPARE(screen.status(), ScreenController::Status::Success);
    QCOMPARE(rowsOf(screen), QStringList{QStringLiteral("Game %1 27688").arg(m_game)});
    QCOMPARE(service.requests.size(), 3);
    for (const HttpStandIn::Request& request : service.requests) {
        // "/range/" has 7 characters and the prefix 5, which makes 12: no more of the hash than
        // that leaves the program.
        QCOMPARE(request.target.size(), qsizetype(12));
        QVERIFY(request.target.startsWith("/range/"));
        QCOMPARE(request.headers.value("add-padding"), QByteArray("true"));
    }
    // Agreed once for this screen: a second scan asks no more.
    screen.scan();
    // The list keeps growing, so 6 means the second scan sent its 3 requests again.
    QTRY_COMPARE(service.requests.size(), 6);
    QCOMPARE(asked.size(), 1);
    // The answers are in, but the scan ends a turn later: a scan asked for while one runs is not started.
    QTRY_VERIFY(!screen.busy());

    service.stop();
    screen.scan();
    QTRY_COMPARE(screen.status(), ScreenController::Status::Error);
    QVERIFY2(screen.statusMessage().contains(QStringLiteral("could not reach")), qPrintable(screen.statusMessage()));
}

// Supplies main with a Qt application and its event loop. The include after it is needed because a
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestBreachScannerScreenController)
#include "tst_breach_scanner_screen_controller.moc"
