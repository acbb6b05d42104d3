// What a locked vault leaves in the process's memory. A vault is made and filled with canary secrets, locked,
// unlocked from its file and read as the application reads it, and locked again; then every readable page of the
// process is searched for the canaries, made fresh for each run.

#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Bip39.h"
#include "keys/Isolates.h"
#include "keys/SecureBytes.h"
#include "keys/WalletService.h"

#include "MemorySearch.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace MemorySearch;

namespace {

QStringList hitsOf(const QStringList& hits, const QString& what) {
    return hits.filter(what);
}

// What the application does when it locks: the key and the decoded items go.
void lock() {
    Globals::wallet.reset();
    HiveManager::forgetBoxes();
}

} // namespace

class TestMemoryCanary : public QObject {
    Q_OBJECT

private slots:
    void lockedVaultLeavesNoSecretInMemory();
};

void TestMemoryCanary::lockedVaultLeavesNoSecretInMemory() {
    QTemporaryDir dir;
    QVERIFY(OrviPaths::init(dir.path()).ok());
    QVERIFY(HiveManager::init().ok());
    std::vector<Needle> needles;
    QString walletFile;
    {
        // Made fresh each run and handed to the code under test the way the screens hand it over.
        const QString password = QStringLiteral("Pw-") + randomHex(12);
        auto phrase = Bip39::generate();
        QVERIFY(phrase.ok());
        const QString itemPassword = QStringLiteral("item-password-") + randomHex(12);
        const QString note = QStringLiteral("note-text-") + randomHex(12);
        const QString compound = QStringLiteral("street-") + randomHex(12);
        QVERIFY(!password.isEmpty() && !itemPassword.isEmpty());

        WalletService wallets;
        auto keyHex = wallets.mnemonicToPrivateKeyHex(phrase.value());
        QVERIFY(keyHex.ok());
        auto key = SecureBytes::fromHex(keyHex.value());
        QVERIFY(key.has_value());

        addText(needles, QStringLiteral("password"), password);
        addText(needles, QStringLiteral("seed phrase"), phrase.value());
        addText(needles, QStringLiteral("vault key in hex"), keyHex.value());
        needles.push_back(needle(QStringLiteral("vault key"), reinterpret_cast<const char*>(key->data()), key->size()));
        addText(needles, QStringLiteral("item password"), itemPassword);
        addText(needles, QStringLiteral("note"), note);
        addText(needles, QStringLiteral("address part"), compound);

        // Onboarding: the wallet sealed with the password, the first items stored.
        auto wallet = wallets.privateKeyHexToWallet(keyHex.value(), password);
        QVERIFY(wallet.ok());
        QVERIFY(wallets.writeWallet(*wallet.value()).ok());
        walletFile = wallets.filePath();
        Globals::wallet = wallet.value();
        QVERIFY(HiveManager::openBoxes().ok());
        for (int i = 0; i < 50; ++i) {
            HiveOrviField secret;
            secret.identifier = QStringLiteral("password");
            secret.type = QStringLiteral("password");
            secret.data.value = itemPassword + QString::number(i % 10);
            HiveOrviField text;
            text.identifier = QStringLiteral("notes");
            text.type = QStringLiteral("richText");
            text.data.value = QStringLiteral("[{\"insert\":\"") + note + QStringLiteral("\\n\"}]");
            HiveOrviField address;
            address.identifier = QStringLiteral("address");
            address.type = QStringLiteral("address");
            address.data.extra = nlohmann::ordered_json{{"street", compound.toStdString()}};
            QVERIFY(HiveManager::items()
                        ->add(HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Item %1").arg(i),
                                                   {secret, text, address}))
                        .ok());
        }
        lock();

        // Unlocked again from its file, and every item read, as the vault browser and the item screen do.
        auto loading = Isolates::loadWallet(walletFile, password);
        loading.waitForFinished();
        QVERIFY(loading.result().ok());
        Globals::wallet = loading.result().value();
        loading = {};
        QVERIFY(HiveManager::openBoxes().ok());
        int read = 0;
        for (const ItemPtr& item : *HiveManager::items()->snapshot()) {
            (void)item->subTitle();
            (void)item->significant();
            read += (*item->fields.front().data.value).startsWith(itemPassword) ? 1 : 0;
        }
        QCOMPARE(read, 50);
    }

    // While unlocked the secrets are there to be found: the search sees them.
    const QStringList unlocked = search(needles);
    QVERIFY2(!hitsOf(unlocked, QStringLiteral("item password")).isEmpty(), "the search cannot see decoded items");
    QVERIFY2(!hitsOf(unlocked, QStringLiteral("vault key")).isEmpty(), "the search cannot see the vault key");

    lock();
    const QStringList locked = search(needles);
    QVERIFY2(locked.isEmpty(), qPrintable(QStringLiteral("found after the lock:\n") + locked.join(QLatin1Char('\n'))));
    ServiceRegistry::global().clear();
}

QTEST_GUILESS_MAIN(TestMemoryCanary)
#include "tst_memory_canary.moc"
