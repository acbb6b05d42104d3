// Writes a vault of N login items through the engine, for the command-line benchmark (bench/cli_list.py): adding
// them one by one with `orvi-cli add` would re-open the box for every item.
//   make_vault DIR COUNT PASSWORD
// DIR gets wallet.json (sealed with PASSWORD, the application's own key derivation) and hive/items.hive.
#include "SampleItems.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <iostream>

namespace {

int fail(const QString& message) {
    std::cerr << "make_vault: " << message.toStdString() << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvi"));
    QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
    const QStringList arguments = QCoreApplication::arguments();
    bool counted = false;
    const int count = arguments.size() == 4 ? arguments[2].toInt(&counted) : 0;
    if (!counted || count < 0) {
        return fail(QStringLiteral("usage: make_vault DIR COUNT PASSWORD"));
    }
    if (auto paths = OrviPaths::init(arguments[1]); !paths) {
        return fail(paths.error());
    }
    if (auto hive = HiveManager::init(); !hive) {
        return fail(hive.error());
    }
    auto& wallets = ServiceRegistry::global().put<WalletService>(std::make_shared<WalletService>());
    // A fixed key: the vaults are thrown away, and the same key keeps runs comparable.
    auto wallet = wallets.privateKeyHexToWallet(QString(64, QLatin1Char('7')), arguments[3]);
    if (!wallet) {
        return fail(wallet.error());
    }
    if (auto written = wallets.writeWallet(*wallet.value()); !written) {
        return fail(written.error());
    }
    Globals::wallet = wallet.value();
    if (auto opened = HiveManager::openBoxes(); !opened) {
        return fail(opened.error());
    }
    std::vector<std::pair<BoxKey, HiveOrviItem>> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        items.emplace_back(BoxKey(quint32(i)), SampleItems::loginItem(i));
    }
    if (auto put = HiveManager::items()->putMany(std::move(items)); !put) {
        return fail(put.error());
    }
    HiveManager::closeBoxes();
    std::cout << wallet.value()->address().toStdString() << "\n";
    // Key material lives in Botan's secure memory, which is gone by the time static objects are destroyed.
    Globals::wallet.reset();
    ServiceRegistry::global().clear();
    return 0;
}
