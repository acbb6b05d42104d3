// Writes a vault of N login items through the engine, for the command-line benchmark (bench/cli_list.py): adding
// them one by one with `orvi-cli add` would re-open the box for every item.
//   make_vault DIR COUNT PASSWORD
// DIR gets wallet.json (sealed with PASSWORD, the application's own key derivation) and hive/items.hive.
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

const QDateTime kMorning = QDateTime(QDate(2025, 1, 2), QTime(9, 0), Qt::UTC);

// A login of about 800 bytes in the box (about 1,200 as `list` prints it): user name, password, site and a note.
HiveOrviItem loginItem(int i) {
    const QString number = QString::number(i);
    const std::pair<const char*, QString> values[] = {
        {"username", QStringLiteral("user%1@example.com").arg(number)},
        {"password", QStringLiteral("Xk9#pQ2$vL7!wR4@%1").arg(number)},
        {"website", QStringLiteral("https://service-%1.example.org/login").arg(number)},
        {"note", QStringLiteral("Recovery codes are in the safe; opened for project %1, shared with nobody, renewed "
                                "every spring with a new card.")
                     .arg(number)},
    };
    std::vector<HiveOrviField> fields;
    for (const auto& [identifier, value] : values) {
        HiveOrviField field;
        field.identifier = QString::fromLatin1(identifier);
        field.type =
            field.identifier == QLatin1String("note") ? QStringLiteral("textArea") : QStringLiteral("textField");
        field.data.label = field.identifier.at(0).toUpper() + field.identifier.mid(1);
        field.data.value = value;
        fields.push_back(std::move(field));
    }
    HiveOrviItem item = HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Service account %1").arg(number),
                                             std::move(fields));
    item.metadata.createdTime = kMorning;
    item.metadata.updatedTime = kMorning.addSecs(i);
    return item;
}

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
        items.emplace_back(BoxKey(quint32(i)), loginItem(i));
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
