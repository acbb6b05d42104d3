// The journal of a replacement of the vault, as a later process finds it: a journal that cannot be trusted changes
// nothing, and a replacement whose new files are not whole goes back to the kept pair with nothing lost.
#include "TestFiles.h"
#include "archive/VaultSwap.h"
#include "common/OrviPaths.h"
#include "common/Sha256.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kStamp = QStringLiteral("20261218T120000Z");
const QString kBackup = QStringLiteral("backup-20261218T120000Z");

QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(Sha256::hex(bytes));
}

QByteArray journal(const QString& stamp, const QString& walletHex, const QString& boxHex, const QString& backup) {
    return QStringLiteral(R"({"stamp":"%1","wallet":"%2","box":"%3","backup":"%4"})")
        .arg(stamp, walletHex, boxHex, backup)
        .toUtf8();
}

} // namespace

class tst_VaultSwap : public QObject {
    Q_OBJECT

private slots:
    void init();
    void journalThatCannotBeTrustedChangesNothing_data();
    void journalThatCannotBeTrustedChangesNothing();
    void replacementWithoutItsWalletGoesBackToTheKeptPair();

private:
    QString main() const { return m_dir->path(); }
    QString wallet() const { return main() + QStringLiteral("/wallet.json"); }
    QString box() const { return main() + QStringLiteral("/hive/items.hive"); }
    QString journalPath() const { return main() + QLatin1Char('/') + VaultSwap::kJournalName; }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// A vault whose old pair is kept in a backup folder, as a replacement leaves it before its renames.
void tst_VaultSwap::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(OrviPaths::init(m_dir->path()).ok());
    QVERIFY(writeFile(wallet(), "old wallet"));
    QVERIFY(writeFile(box(), "old box"));
    QVERIFY(QDir(main()).mkdir(kBackup));
    QVERIFY(writeFile(main() + QLatin1Char('/') + kBackup + QStringLiteral("/wallet.json"), "old wallet"));
    QVERIFY(writeFile(main() + QLatin1Char('/') + kBackup + QStringLiteral("/items.hive"), "old box"));
}

void tst_VaultSwap::journalThatCannotBeTrustedChangesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    const QString walletHex = hexOf("new wallet");
    const QString boxHex = hexOf("new box");
    QTest::addRow("not JSON") << QByteArray("{\"stamp\":");
    QTest::addRow("a field missing") << QByteArray(R"({"stamp":"20261218T120000Z","wallet":"ab","backup":""})");
    QTest::addRow("stamp reaching out of the folder") << journal(QStringLiteral("x/../../../y"), walletHex, boxHex, {});
    QTest::addRow("backup reaching out of the folder")
        << journal(kStamp, walletHex, boxHex, QStringLiteral("../elsewhere"));
}

void tst_VaultSwap::journalThatCannotBeTrustedChangesNothing() {
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(main() + QStringLiteral("/.wallet.json.swap-") + kStamp, "new wallet"));
    QVERIFY(writeFile(journalPath(), content));
    const auto before = snapshot(main());

    auto finished = VaultSwap::finishInterrupted();
    QVERIFY(!finished.ok());
    QVERIFY2(finished.error().contains(QStringLiteral("cannot be finished")), qPrintable(finished.error()));
    QCOMPARE(snapshot(main()), before);
    QVERIFY(VaultSwap::interrupted());
}

// The wallet in place is neither the kept one nor the one the journal names (someone wrote it since): it goes aside
// with the staged box, never lost, and the kept pair comes back.
void tst_VaultSwap::replacementWithoutItsWalletGoesBackToTheKeptPair() {
    QVERIFY(writeFile(wallet(), "a wallet written since"));
    const QString stagedBox = main() + QStringLiteral("/hive/.items.hive.swap-") + kStamp;
    QVERIFY(writeFile(stagedBox, "new box"));
    QVERIFY(writeFile(journalPath(), journal(kStamp, hexOf("new wallet"), hexOf("new box"), kBackup)));

    auto finished = VaultSwap::finishInterrupted();
    QVERIFY(finished.ok());
    const QString aside = main() + QStringLiteral("/interrupted-import-") + kStamp;
    QVERIFY2(finished.value().contains(aside), qPrintable(finished.value()));
    QCOMPARE(readAll(wallet()), QByteArray("old wallet"));
    QCOMPARE(readAll(box()), QByteArray("old box"));
    QCOMPARE(readAll(aside + QStringLiteral("/wallet.json")), QByteArray("a wallet written since"));
    QCOMPARE(readAll(aside + QStringLiteral("/.items.hive.swap-") + kStamp), QByteArray("new box"));
    QVERIFY(!QFileInfo::exists(stagedBox));
    QVERIFY(!VaultSwap::interrupted());
    QCOMPARE(VaultSwap::lastGoodPair(), main() + QLatin1Char('/') + kBackup);
}

QTEST_GUILESS_MAIN(tst_VaultSwap)
#include "tst_vault_swap.moc"
