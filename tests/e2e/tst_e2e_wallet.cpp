/*
 * Runs the real application through a harness and checks the wallet page against the vault it was
 * opened on. One vault is created for the whole run and its address is read through the command
 * line, so the page is compared with a value that did not come from the page. Around each test
 * function, and each data row, the application is started, unlocked and stopped again, while the
 * data directory and the address carry over. The tests share one way to the page, then read items
 * by object name or compare snapshots of the visible state taken before and after a click.
 */
#include "E2eHarness.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shell/UIUtils.h"

#include <QClipboard>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// A statically linked QML plugin needs this reference, or the linker may drop it and the QML
// import fails at run time.
Q_IMPORT_QML_PLUGIN(OrviPlugin)

// The wallet preview from the drawer: the open vault's own address and a picture drawn from it on the device, the
// sample content marked as a preview, buttons that change nothing, and the avatar service only when one is set.
class TestE2eWallet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheOpenWalletsAccount();
    void sampleContentIsMarkedAsPreview();
    void buttonsChangeNothing_data();
    void buttonsChangeNothing();
    void networkButtonSaysComingSoon();
    void avatarServiceOnlyWhenConfigured_data();
    void avatarServiceOnlyWhenConfigured();

private:
    void openWallet();

    // Declared before the harness, so it is destroyed after it: the directory is removed only once
    // the harness is gone.
    QTemporaryDir m_dir;
    QString m_address;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
const QString kPassword = QStringLiteral("Correct#Horse9");

// What a button could change on the screen or in the application: the route stack, the tab, a notice, the
// clipboard, a popup.
struct ScreenState {
    QString route;
    int depth = 0;
    int tab = 0;
    bool notice = false;
    QString clipboard;
    QString shortAddress;
    // Compares all the fields, so a field added here joins the check by itself, but it has to be
    // added to toString by hand to show up in a failure message.
    bool operator==(const ScreenState&) const = default;
};
} // namespace

namespace QTest {
// QCOMPARE finds this specialization and prints both snapshots when they differ. It frees the
// returned text with delete[], hence qstrdup rather than a pointer into the temporary byte array.
template <> char* toString(const ScreenState& state) {
    return qstrdup(QStringLiteral("route %1 depth %2 tab %3 notice %4 clipboard \"%5\" address %6")
                       .arg(state.route)
                       .arg(state.depth)
                       .arg(state.tab)
                       .arg(state.notice)
                       .arg(state.clipboard, state.shortAddress)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Runs once, before the first start of the application. The data directory variable and the
// Controls style have to be in place before any QML is loaded.
void TestE2eWallet::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(E2eHarness::createVault(
        m_dir.path(), kPassword,
        {{QStringLiteral("sync confirmed"), QStringLiteral("true")}, {QStringLiteral("sync"), QStringLiteral("false")}},
        E2eHarness::newPhrase()));
    QString address;
    // The command line tool gets the password as a line of input, so the newline ends it. The
    // output is trimmed because a line ending would break the length check and the later
    // comparisons.
    QVERIFY(E2eHarness::runCli(m_dir.path(), {QStringLiteral("address")}, kPassword + QLatin1Char('\n'), &address));
    m_address = address.trimmed();
    QCOMPARE(m_address.size(), 42);
}

void TestE2eWallet::init() {
    m_app.start();
    m_app.unlockToMain(kPassword);
}

// The avatar host is cleared while the application still runs, since the service is reached
// through its registry. A host set by one row would otherwise be able to reach the next test
// through the shared data directory.
void TestE2eWallet::cleanup() {
    if (auto* settings = ServiceRegistry::global().find<PersistenceService>()) {
        QVERIFY(settings->avatarHost.set(QString()).ok());
    }
    m_app.stop();
}

void TestE2eWallet::openWallet() {
    // The drawer button is clicked only when the entry is not there yet, as a second click could
    // close an open drawer.
    if (!m_app.find(QStringLiteral("walletEntry"))) {
        m_app.click(QStringLiteral("drawerButton"));
    }
    m_app.reveal(QStringLiteral("walletEntry"));
    m_app.click(QStringLiteral("walletEntry"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/wallet")));
    // The route can change before the page has finished moving, so the card must be at rest before
    // a test clicks on it.
    QVERIFY(m_app.waitStill(QStringLiteral("walletAccountCard")));
}

void TestE2eWallet::showsTheOpenWalletsAccount() {
    openWallet();
    const QString shortAddress = m_app.textOf(QStringLiteral("walletShortAddress"));
    // 13 leading characters, 3 dots and 13 trailing ones make 29; of the 42 in the address, the
    // middle 16 are left out.
    QCOMPARE(shortAddress.size(), 29);
    QCOMPARE(shortAddress, m_address.left(13) + QStringLiteral("...") + m_address.right(13));
    // The picture is drawn from the open wallet's own address, here, and the same address gives the same picture.
    auto* identicon = m_app.find(QStringLiteral("walletIdenticon"));
    QVERIFY(identicon);
    QCOMPARE(identicon->property("seed").toString(), m_address);
    const QList<bool> cells = identicon->property("cells").value<QList<bool>>();
    QCOMPARE(cells.size(), 25);
    // The 25 cells are a 5 by 5 grid stored row by row, and the right half mirrors the left. In
    // row 1, cell 5 must equal cell 9 and cell 6 must equal cell 8; cell 7 is the middle and has
    // no partner.
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 2; ++column) {
            QCOMPARE(cells[row * 5 + column], cells[row * 5 + 4 - column]);
        }
    }
    // An empty picture would pass the mirror check too.
    QVERIFY(cells.contains(true));
    QVERIFY(!m_app.find(QStringLiteral("walletRemoteAvatar")));
    m_app.shot(QStringLiteral("98-wallet"));

    m_app.click(QStringLiteral("backButton"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    openWallet();
    QCOMPARE(m_app.find(QStringLiteral("walletIdenticon"))->property("cells").value<QList<bool>>(), cells);
}

void TestE2eWallet::sampleContentIsMarkedAsPreview() {
    openWallet();
    QCOMPARE(m_app.textOf(QStringLiteral("walletPreviewMark")), QStringLiteral("Preview"));
    QCOMPARE(m_app.textOf(QStringLiteral("walletBalance")), QStringLiteral("$1,955"));
    QCOMPARE(m_app.textOf(QStringLiteral("assetsPreviewMark")), QStringLiteral("Preview"));
    // The balance and its mark share the one card.
    QQuickItem* card = m_app.find(QStringLiteral("walletBalanceCard"));
    QVERIFY(card->findChild<QQuickItem*>(QStringLiteral("walletPreviewMark")));
    for (int row = 0; row < 3; ++row) {
        QVERIFY(m_app.find(QStringLiteral("assetRow_%1").arg(row)));
    }
    m_app.click(QStringLiteral("walletTransactionsTab"));
    QVERIFY(m_app.waitFor(QStringLiteral("walletTransactionsPlaceholder")));
    QVERIFY(!m_app.find(QStringLiteral("assetsScreen")));
    m_app.shot(QStringLiteral("99-wallet-transactions"));
}

void TestE2eWallet::buttonsChangeNothing_data() {
    QTest::addColumn<QString>("button");
    for (const char* name : {"walletQrButton", "walletButton_send", "walletButton_receive", "walletButton_swap",
                             "walletButton_buy", "assetRow_0", "assetRow_1", "assetRow_2", "walletAccountCard"}) {
        QTest::addRow("%s", name) << QString::fromLatin1(name);
    }
}

void TestE2eWallet::buttonsChangeNothing() {
    QFETCH(QString, button);
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    openWallet();
    // Looks the items up anew on each call, so no pointer is kept across the click. Missing tabs
    // give -1, which differs from any real tab index.
    const auto state = [&] {
        auto* tabs = m_app.find(QStringLiteral("walletTabs"));
        return ScreenState{Router::instance().currentRoute(),
                           Router::instance().depth(),
                           tabs ? tabs->property("currentIndex").toInt() : -1,
                           m_app.find(QStringLiteral("snackBarTitle")) != nullptr,
                           QGuiApplication::clipboard()->text(),
                           m_app.textOf(QStringLiteral("walletShortAddress"))};
    };
    const ScreenState before = state();
    // Two empty addresses would compare equal and hide a page that never showed one.
    QVERIFY(!before.shortAddress.isEmpty());
    QVERIFY(m_app.waitFor(button));
    // The string form of the signal is needed because clicked is declared in QML and QQuickItem
    // has no such C++ member. Both spies must exist before the click.
    QSignalSpy clicked(m_app.find(button), SIGNAL(clicked()));
    // Counts requests, so a notice that has already gone by the second snapshot is still caught.
    QSignalSpy notices(&UIUtils::instance(), &UIUtils::snackBarRequested);
    m_app.click(button);
    // The click is over once the button has sent clicked: its handler, if it had one, has asked for a notice or a
    // route by then, and a page it started to push has finished coming in once the stack is at rest.
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, kTimeoutMs);
    m_app.settle();
    QCOMPARE(notices.count(), 0);
    QCOMPARE(state(), before);
}

void TestE2eWallet::networkButtonSaysComingSoon() {
    openWallet();
    m_app.click(QStringLiteral("walletNetworkButton"));
    QVERIFY(m_app.waitFor(QStringLiteral("snackBarTitle")));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarTitle")), QStringLiteral("Switch Networks"));
    QCOMPARE(m_app.textOf(QStringLiteral("snackBarMessage")), QStringLiteral("Coming soon..."));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/wallet"));
}

void TestE2eWallet::avatarServiceOnlyWhenConfigured_data() {
    // The %1 in the expected address is filled in by the test, as the wallet address is made anew
    // for each run. A trailing slash on the host must not double the one in the path, and a host
    // of blanks counts as none.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");
    // A closed port: the picture never loads, the placeholder stays, and nothing outside this machine is asked.
    QTest::addRow("host") << "http://127.0.0.1:9"
                          << "http://127.0.0.1:9/api/big-smile/%1.svg?size=30.0&radius=50";
    QTest::addRow("host with slash") << "http://127.0.0.1:9/"
                                     << "http://127.0.0.1:9/api/big-smile/%1.svg?size=30.0&radius=50";
    QTest::addRow("blank") << "  "
                           << "";
}

void TestE2eWallet::avatarServiceOnlyWhenConfigured() {
    QFETCH(QString, host);
    QFETCH(QString, expected);
    auto* settings = ServiceRegistry::global().find<PersistenceService>();
    QVERIFY(settings);
    QVERIFY(settings->avatarHost.set(host).ok());
    openWallet();
    QQuickItem* card = m_app.find(QStringLiteral("walletAccountCard"));
    auto* remote = card->findChild<QQuickItem*>(QStringLiteral("walletRemoteAvatar"));
    auto* identicon = card->findChild<QQuickItem*>(QStringLiteral("walletIdenticon"));
    // Both items must exist in all the rows, the blank one included: there the remote picture
    // merely has no source.
    QVERIFY(remote && identicon);
    QCOMPARE(remote->property("source").toUrl().toString(), expected.isEmpty() ? QString() : expected.arg(m_address));
    // The drawn picture gives way as soon as a host is set, not when a download succeeds, so it is
    // hidden even though the closed port never answers.
    QCOMPARE(identicon->isVisible(), expected.isEmpty());
}

QTEST_MAIN(TestE2eWallet)
#include "tst_e2e_wallet.moc"
