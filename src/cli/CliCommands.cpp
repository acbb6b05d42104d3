#include "CliCommands.h"
#include "StrictUtf8.h"

#include "archive/FileUtils.h"
#include "archive/OrviManager.h"
#include "box/BoxFileLock.h"
#include "box/HiveManager.h"
#include "common/FileSystem.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/PasswordRules.h"
#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "config/DefaultS3Config.h"
#include "keys/Bip39.h"
#include "keys/Keystore.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"
#include "s3/S3Service.h"
#include "settings/PersistenceService.h"

#include <QCoroTask>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <botan/mem_ops.h>

#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <fcntl.h>

namespace {

struct CommandInfo {
    const char* name;
    int operands;
    CliCommands::Access access;
    // The one option the command takes besides its operands, or null.
    const char* flag;
    Result<void> (CliCommands::*handler)(const QStringList&);
};

std::string toStd(const QString& text) {
    return text.toStdString();
}

Result<void> fail(const QString& message) {
    return Result<void>::fail(message);
}

// Reads an optional key of the item JSON, checking its kind.
template <typename Check>
Result<void> checkKey(const nlohmann::ordered_json& json, const char* key, Check isKind, const char* kind) {
    if (json.contains(key) && !isKind(json[key])) {
        return fail(
            QStringLiteral("item JSON: \"%1\" must be %2.").arg(QString::fromLatin1(key), QString::fromLatin1(kind)));
    }
    return Result<void>::success();
}

// "field 2 ("Password")": the field's place in the line, counted from 1, and its label or else its identifier.
QString fieldName(const nlohmann::ordered_json& json, size_t number) {
    const auto textOf = [](const nlohmann::ordered_json& object, const char* key) {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    QString name;
    if (json.is_object()) {
        const auto data = json.find("data");
        name = data != json.end() && data->is_object() ? textOf(*data, "label") : QString();
        if (name.isEmpty()) {
            name = textOf(json, "identifier");
        }
    }
    const QString place = QStringLiteral("field %1").arg(number);
    return name.isEmpty() ? place : place + QStringLiteral(" (\"%1\")").arg(name);
}

// A field the application can show: its form has no control for a type it does not know, nor for "tags" (an
// item's tags are its "tags" list), so such an item could never be opened there.
Result<HiveOrviField> fieldFromJson(const nlohmann::ordered_json& json, size_t number) {
    auto field = HiveOrviField::fromJson(json);
    if (!field) {
        return Result<HiveOrviField>::fail(
            QStringLiteral("item JSON: %1: %2.").arg(fieldName(json, number), field.error()));
    }
    const auto type = fieldTypeFromName(field.value().type);
    if (!type || *type == OrviFieldType::tags) {
        return Result<HiveOrviField>::fail(QStringLiteral("item JSON: %1: unknown field type \"%2\".")
                                               .arg(fieldName(json, number), field.value().type));
    }
    return field;
}

Result<HiveOrviItem> itemFromJson(const QString& line) {
    const auto json = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: the line is not a JSON object."));
    }
    if (!json.contains("category") || !json["category"].is_string()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: \"category\" (a text) is required."));
    }
    const QString category = QString::fromStdString(json["category"].get<std::string>());
    const auto known = categoryFromName(category);
    if (!known || *known == OrviItemCategory::none) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: unknown category \"%1\".").arg(category));
    }
    if (!json.contains("title") || !json["title"].is_string()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: \"title\" (a text) is required."));
    }
    if (!json.contains("fields") || !json["fields"].is_array()) {
        return Result<HiveOrviItem>::fail(QStringLiteral("item JSON: \"fields\" (a list of fields) is required."));
    }
    const auto isBool = [](const auto& v) { return v.is_boolean(); };
    const auto isText = [](const auto& v) { return v.is_string(); };
    const auto isGroup = [](const auto& v) { return v.is_number_integer() && v.template get<int64_t>() >= 0; };
    const auto isTextList = [](const auto& v) {
        return v.is_array() && std::all_of(v.begin(), v.end(), [](const auto& e) { return e.is_string(); });
    };
    for (auto check :
         {checkKey(json, "favorite", isBool, "true or false"), checkKey(json, "protected", isBool, "true or false"),
          checkKey(json, "trashed", isBool, "true or false"), checkKey(json, "icon_url", isText, "a text"),
          checkKey(json, "group", isGroup, "a whole number from 0"),
          checkKey(json, "tags", isTextList, "a list of texts")}) {
        if (!check) {
            return check.failure();
        }
    }
    std::vector<HiveOrviField> fields;
    size_t number = 0;
    for (const auto& fieldJson : json["fields"]) {
        auto field = fieldFromJson(fieldJson, ++number);
        if (!field) {
            return field.failure();
        }
        fields.push_back(std::move(field).value());
    }
    HiveOrviItem item =
        HiveOrviItem::create(category, QString::fromStdString(json["title"].get<std::string>()), std::move(fields));
    item.favorite = json.value("favorite", false);
    item.isProtected = json.value("protected", false);
    item.trashed = json.value("trashed", false);
    item.iconUrl = QString::fromStdString(json.value("icon_url", std::string()));
    item.group = json.value("group", 0);
    for (const auto& tag : json.value("tags", nlohmann::ordered_json::array())) {
        item.tags.append(QString::fromStdString(tag.get<std::string>()));
    }
    return item;
}

// Commands run one at a time, so a coroutine is driven to its end by an event loop of its own.
template <typename T> T runToCompletion(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> outcome;
    QCoro::connect(std::move(task), &loop, [&outcome, &loop](T value) {
        outcome.emplace(std::move(value));
        loop.quit();
    });
    if (!outcome) {
        loop.exec();
    }
    return std::move(*outcome);
}

} // namespace

QString CliCommands::usage() {
    return QStringLiteral(
        "Usage: orvi-cli [--data-dir DIR] COMMAND [ARGS]\n"
        "\n"
        "Secrets are read from standard input, one per line, never from arguments.\n"
        "\n"
        "Commands:\n"
        "  mnemonic        print a new 24-word seed phrase\n"
        "  init            create a vault (input: seed phrase, password); prints the address\n"
        "  address         print the vault's address (input: password)\n"
        "  list            print every item as one line of JSON (input: password)\n"
        "  add             store a new item (input: password, one line of item JSON); prints its identifier\n"
        "  export [--overwrite] FILE\n"
        "                  write the vault archive to FILE, outside the data folder (input: password);\n"
        "                  an existing FILE is replaced only with --overwrite, and kept with the time appended\n"
        "  import [--replace] FILE\n"
        "                  install the vault of an archive (input: seed phrase, new password); a vault already\n"
        "                  in the data folder is replaced only with --replace, and kept in a dated backup folder\n"
        "  get KEY         print a setting\n"
        "  set KEY VALUE   change a setting (VALUE is read as the setting's type)\n"
        "  sync            merge the vault with its copy in S3 storage and upload the result (input: password);\n"
        "                  needs the settings \"sync\" and \"sync confirmed\" on and the installation's S3\n"
        "                  configuration (ORVI_S3_CONFIG or orvi/s3.json)\n"
        "\n"
        "Exit status: 0 done; 1 failed; 2 wrong usage; 3 done, but the vault's box file was found damaged and\n"
        "some of it could not be read (the error stream says where, and where a copy of it is kept).\n"
        "\n"
        "Options:\n"
        "  --data-dir DIR  the vault's main folder (default: the application's own)\n"
        "  -h, --help      show this help\n"
        "  --version       show the version\n");
}

int CliCommands::run(const QStringList& arguments) {
    QString dataDir;
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            m_out << toStd(usage());
            return 0;
        }
        if (arg == QStringLiteral("--version")) {
            m_out << "orvi-cli " << ORVI_VERSION << "\n";
            return 0;
        }
        if (arg == QStringLiteral("--data-dir")) {
            if (i + 1 >= arguments.size()) {
                m_err << "orvi-cli: --data-dir needs a folder.\n";
                return 2;
            }
            dataDir = arguments[++i];
            continue;
        }
        rest.append(arg);
    }
    using A = Access;
    static const CommandInfo commands[] = {
        {"mnemonic", 0, A::read, nullptr, &CliCommands::mnemonic},
        {"init", 0, A::write, nullptr, &CliCommands::init},
        {"address", 0, A::read, nullptr, &CliCommands::address},
        {"list", 0, A::read, nullptr, &CliCommands::list},
        {"add", 0, A::write, nullptr, &CliCommands::add},
        {"export", 1, A::read, "--overwrite", &CliCommands::exportVault},
        {"import", 1, A::write, "--replace", &CliCommands::importVault},
        {"get", 1, A::read, nullptr, &CliCommands::get},
        {"set", 2, A::write, nullptr, &CliCommands::set},
        {"sync", 0, A::write, nullptr, &CliCommands::sync},
    };
    if (rest.isEmpty()) {
        m_err << toStd(usage());
        return 2;
    }
    const QString name = rest.takeFirst();
    for (const CommandInfo& command : commands) {
        if (name != QLatin1String(command.name)) {
            continue;
        }
        const int flags = command.flag ? int(rest.count(QLatin1String(command.flag))) : 0;
        if (rest.size() - flags != command.operands || flags > 1) {
            m_err << "orvi-cli: " << command.name << " takes " << command.operands << " argument(s). See --help.\n";
            return 2;
        }
        if (auto prepared = prepareEngine(dataDir, command.access); !prepared) {
            m_err << "orvi-cli: " << toStd(prepared.error()) << "\n";
            return 1;
        }
        m_damageFound = false;
        auto outcome = (this->*command.handler)(rest);
        HiveManager::closeBoxes();
        Globals::wallet.reset();
        if (!outcome) {
            m_err << "orvi-cli: " << toStd(outcome.error()) << "\n";
            return 1;
        }
        return m_damageFound ? kDamagedStatus : 0;
    }
    m_err << "orvi-cli: unknown command \"" << toStd(name) << "\". See --help.\n";
    return 2;
}

Result<void> CliCommands::prepareEngine(const QString& dataDir, Access access) {
    const auto use = access == Access::read ? OrviPaths::Use::readOnly : OrviPaths::Use::readWrite;
    if (auto paths = OrviPaths::init(dataDir, use); !paths) {
        return paths;
    }
    if (auto hive = HiveManager::init(); !hive) {
        return hive;
    }
    auto& registry = ServiceRegistry::global();
    if (!registry.find<WalletService>()) {
        registry.put<WalletService>(std::make_shared<WalletService>());
    }
    // Registering the settings runs their start-up step, which stores the locale: only commands that change the
    // folder may do that.
    if (access == Access::write && !registry.find<PersistenceService>()) {
        registry.put<PersistenceService>(std::make_shared<PersistenceService>());
    }
    return Result<void>::success();
}

Result<QString> CliCommands::readSecretLine(const QString& what) {
    std::string line;
    if (!std::getline(m_in, line)) {
        return Result<QString>::fail(QStringLiteral("expected %1 on standard input.").arg(what));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    auto text = StrictUtf8::decode(QByteArrayView(line.data(), qsizetype(line.size())));
    Botan::secure_scrub_memory(line.data(), line.size());
    if (!text) {
        return Result<QString>::fail(QStringLiteral("%1 is not valid UTF-8 text.").arg(what));
    }
    return std::move(*text);
}

Result<void> CliCommands::requireVault() const {
    if (!WalletService::to()->fileExists()) {
        return fail(QStringLiteral("there is no vault in %1 (no wallet.json). Create one with init or import.")
                        .arg(OrviPaths::main()));
    }
    return Result<void>::success();
}

Result<std::shared_ptr<const Wallet>> CliCommands::unlock() {
    if (auto vault = requireVault(); !vault) {
        return vault.failure();
    }
    auto password = readSecretLine(QStringLiteral("the vault password"));
    if (!password) {
        return password.failure();
    }
    auto wallet = Keystore::readFile(WalletService::to()->filePath(), password.value());
    if (!wallet) {
        return Result<std::shared_ptr<const Wallet>>::fail(QStringLiteral("could not unlock the vault: ") +
                                                           wallet.error());
    }
    return std::make_shared<const Wallet>(std::move(wallet).value());
}

Result<Box*> CliCommands::openVault(BoxAccess access) {
    auto wallet = unlock();
    if (!wallet) {
        return wallet.failure();
    }
    Globals::wallet = wallet.value();
    if (auto opened = HiveManager::openBoxes(access); !opened) {
        return Result<Box*>::fail(QStringLiteral("could not open the vault's box: ") + opened.error());
    }
    reportRecovery(*HiveManager::items());
    return HiveManager::items();
}

void CliCommands::reportRecovery(Box& box) {
    const BoxRecovery recovery = box.takeRecovery();
    if (!recovery.found()) {
        return;
    }
    m_err << "orvi-cli: " << toStd(recovery.message(box.filePath())) << "\n";
    m_damageFound = m_damageFound || recovery.mayHaveLostItems();
}

bool CliCommands::takeFlag(QStringList& operands, const QString& name) {
    return operands.removeAll(name) > 0;
}

Result<void> CliCommands::mnemonic(const QStringList&) {
    auto phrase = Bip39::generate();
    if (!phrase) {
        return phrase.failure();
    }
    m_out << toStd(phrase.value()) << "\n";
    return Result<void>::success();
}

Result<void> CliCommands::init(const QStringList&) {
    if (WalletService::to()->fileExists()) {
        return fail(QStringLiteral("a vault already exists in %1; it is left as it is.").arg(OrviPaths::main()));
    }
    auto phrase = readSecretLine(QStringLiteral("the seed phrase"));
    if (!phrase) {
        return phrase.failure();
    }
    if (!Bip39::validate(phrase.value())) {
        return fail(QStringLiteral("the seed phrase is not a valid BIP-39 phrase (known words, single blanks, "
                                   "matching checksum)."));
    }
    auto password = readSecretLine(QStringLiteral("the vault password"));
    if (!password) {
        return password.failure();
    }
    if (auto problem = PasswordRules::validate(password.value())) {
        return fail(*problem);
    }
    auto& wallets = *WalletService::to();
    auto keyHex = wallets.mnemonicToPrivateKeyHex(phrase.value());
    if (!keyHex) {
        return keyHex.failure();
    }
    // A box left from an earlier vault must never be opened (and cut) with a key that is not its own.
    const QString boxFile = OrviPaths::hive() + QStringLiteral("/items.hive");
    if (QFileInfo(boxFile).size() > 0) {
        return fail(QStringLiteral("%1 already holds a vault box; import its archive instead.").arg(OrviPaths::hive()));
    }
    auto wallet = wallets.privateKeyHexToWallet(keyHex.value(), password.value());
    if (!wallet) {
        return wallet.failure();
    }
    if (auto written = wallets.writeWallet(*wallet.value()); !written) {
        return written;
    }
    Globals::wallet = wallet.value();
    if (auto opened = HiveManager::openBoxes(); !opened) {
        return opened;
    }
    m_out << toStd(Globals::wallet->address()) << "\n";
    return Result<void>::success();
}

Result<void> CliCommands::address(const QStringList&) {
    auto wallet = unlock();
    if (!wallet) {
        return wallet.failure();
    }
    m_out << toStd(wallet.value()->address()) << "\n";
    return Result<void>::success();
}

Result<void> CliCommands::list(const QStringList&) {
    auto box = openVault(BoxAccess::readOnly);
    if (!box) {
        return box.failure();
    }
    for (const ItemPtr& item : box.value()->values()) {
        m_out << item->toJson().dump() << "\n";
    }
    return Result<void>::success();
}

Result<void> CliCommands::add(const QStringList&) {
    auto box = openVault(BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    auto line = readSecretLine(QStringLiteral("the item JSON line"));
    if (!line) {
        return line.failure();
    }
    auto item = itemFromJson(line.value());
    if (!item) {
        return item.failure();
    }
    const QString identifier = item.value().identifier;
    if (auto added = box.value()->add(std::move(item).value()); !added) {
        return added.failure();
    }
    m_out << toStd(identifier) << "\n";
    return Result<void>::success();
}

Result<void> CliCommands::exportVault(const QStringList& arguments) {
    QStringList operands = arguments;
    const bool overwrite = takeFlag(operands, QStringLiteral("--overwrite"));
    const QString target = operands.first();
    if (FileUtils::isInside(target, OrviPaths::main())) {
        return fail(QStringLiteral("%1 lies inside the vault's folder %2; writing the archive there could destroy the "
                                   "vault. Choose a file outside it.")
                        .arg(target, OrviPaths::main()));
    }
    if (QFileInfo(target).isDir()) {
        return fail(QStringLiteral("%1 is a folder; name the archive file to write.").arg(target));
    }
    const bool replacing = QFileInfo::exists(target);
    if (replacing && !overwrite) {
        return fail(QStringLiteral("%1 already exists and is left as it is. Run export with --overwrite to replace it "
                                   "(the old file is kept with the time appended to its name).")
                        .arg(target));
    }
    // Opened to read, the box keeps writers out while the archive is made, and the folder stays as it is.
    auto box = openVault(BoxAccess::readOnly);
    if (!box) {
        return box.failure();
    }
    if (replacing) {
        const QString kept = target + QStringLiteral(".replaced-") + FileSystem::utcStamp();
        if (!QFile::copy(target, kept)) {
            return fail(QStringLiteral("could not keep a copy of %1 as %2; nothing was written.").arg(target, kept));
        }
        m_err << "orvi-cli: the file that was at " << toStd(target) << " is kept as " << toStd(kept) << "\n";
    }
    auto archive = OrviManager::createArchive(OrviPaths::hive(), target);
    if (!archive) {
        return archive.failure();
    }
    m_out << toStd(archive.value()) << "\n";
    return Result<void>::success();
}

Result<void> CliCommands::requireNoVault() const {
    const QString boxFile = OrviPaths::hive() + QStringLiteral("/items.hive");
    if (WalletService::to()->fileExists() || QFileInfo(boxFile).size() > 0) {
        return fail(QStringLiteral("a vault already exists in %1").arg(OrviPaths::main()));
    }
    return Result<void>::success();
}

Result<QString> CliCommands::backUpVault() {
    using R = Result<QString>;
    const QString folder = OrviPaths::main() + QStringLiteral("/backup-") + FileSystem::utcStamp();
    if (QFileInfo::exists(folder)) {
        return R::fail(QStringLiteral("%1 already exists; try again in a second.").arg(folder));
    }
    if (auto made = FileSystem::makePrivateDir(folder); !made) {
        return made.failure();
    }
    const QString wallet = WalletService::to()->filePath();
    const QString box = OrviPaths::hive() + QStringLiteral("/items.hive");
    for (const QString& file : {wallet, box}) {
        if (!QFileInfo::exists(file)) {
            continue;
        }
        // A hard link first: the vault stays whole until the new one is in place.
        const QString copy = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(copy).constData()) != 0 &&
            !QFile::copy(file, copy)) {
            return R::fail(QStringLiteral("could not keep %1 in %2; nothing was replaced.").arg(file, folder));
        }
    }
    if (auto synced = FileSystem::syncDir(folder); !synced) {
        return synced.failure();
    }
    return folder;
}

Result<void> CliCommands::importVault(const QStringList& arguments) {
    QStringList operands = arguments;
    const bool replace = takeFlag(operands, QStringLiteral("--replace"));
    if (auto absent = requireNoVault(); !absent && !replace) {
        return fail(absent.error() +
                    QStringLiteral("; import leaves it as it is. Run import with --replace to replace "
                                   "it (the current wallet and box are kept in a dated backup folder)."));
    }
    auto phrase = readSecretLine(QStringLiteral("the seed phrase"));
    if (!phrase) {
        return phrase.failure();
    }
    if (!Bip39::validate(phrase.value())) {
        return fail(QStringLiteral("the seed phrase is not a valid BIP-39 phrase."));
    }
    auto password = readSecretLine(QStringLiteral("the new vault password"));
    if (!password) {
        return password.failure();
    }
    if (auto problem = PasswordRules::validate(password.value())) {
        return fail(*problem);
    }
    // A private scratch folder, gone whatever happens, so a refused import leaves nothing behind.
    QTemporaryDir scratch(OrviPaths::temp() + QStringLiteral("/import-XXXXXX"));
    if (!scratch.isValid()) {
        return fail(
            QStringLiteral("could not make a scratch folder in %1: %2").arg(OrviPaths::temp(), scratch.errorString()));
    }
    auto written = OrviManager::extractArchiveFile(operands.first(), scratch.path());
    if (!written) {
        return fail(QStringLiteral("Error Extracting: ") + written.error());
    }
    const QString extracted = scratch.path() + QStringLiteral("/items.hive");
    if (!QFileInfo::exists(extracted)) {
        return fail(QStringLiteral("Error Extracting: the archive holds no vault box (items.hive)."));
    }
    auto& wallets = *WalletService::to();
    auto keyHex = wallets.mnemonicToPrivateKeyHex(phrase.value());
    if (!keyHex) {
        return keyHex.failure();
    }
    auto key = wallets.mnemonicToPrivateKey(phrase.value());
    if (!key) {
        return key.failure();
    }
    if (auto checked = HiveManager::checkEncryptionKey(key.value(), scratch.path()); !checked) {
        if (checked.error() == Box::wrongKeyMessage()) {
            return fail(QStringLiteral("Incorrect Seed Phrase: Please enter the mnemonic seed phrase you backed up to "
                                       "secure your vault."));
        }
        return fail(QStringLiteral("the archive's vault box cannot be read: ") + checked.error());
    }
    auto wallet = wallets.privateKeyHexToWallet(keyHex.value(), password.value());
    if (!wallet) {
        return wallet.failure();
    }
    const QString boxFile = OrviPaths::hive() + QStringLiteral("/items.hive");
    // Held until the new box is in place: no process may be writing the box this import replaces.
    auto held = BoxFileLock::openLocked(boxFile, O_RDONLY, BoxFileLock::Mode::exclusive,
                                        QString::fromLatin1(HiveManager::kItemsBox));
    if (!held) {
        return held.failure();
    }
    if (!requireNoVault()) {
        auto backup = backUpVault();
        if (!backup) {
            return backup.failure();
        }
        m_err << "orvi-cli: the vault that was here is kept in " << toStd(backup.value()) << "\n";
    }
    if (auto moved = FileUtils::move(extracted, boxFile); !moved) {
        return moved.failure();
    }
    if (auto stored = wallets.writeWallet(*wallet.value()); !stored) {
        return stored;
    }
    m_out << toStd(wallet.value()->address()) << "\n";
    return Result<void>::success();
}

Result<void> CliCommands::get(const QStringList& operands) {
    const PersistenceService settings; // read without the start-up step, which would write
    auto value = settings.getAsText(operands.first());
    if (!value) {
        return value.failure();
    }
    m_out << toStd(value.value()) << "\n";
    return Result<void>::success();
}

Result<void> CliCommands::set(const QStringList& operands) {
    return ServiceRegistry::global().find<PersistenceService>()->setFromText(operands[0], operands[1]);
}

Result<void> CliCommands::sync(const QStringList&) {
    auto& registry = ServiceRegistry::global();
    const PersistenceService& persistence = *registry.find<PersistenceService>();
    QStringList off;
    for (const Setting<bool>* setting : {&persistence.sync, &persistence.syncConfirmed}) {
        if (!setting->get()) {
            off.append(QStringLiteral("\"%1\" is off (turn it on with: set \"%1\" true)").arg(setting->key()));
        }
    }
    if (!off.isEmpty()) {
        return fail(QStringLiteral("sync needs the settings \"sync\" and \"sync confirmed\" on; ") +
                    off.join(QStringLiteral("; ")) + QLatin1Char('.'));
    }
    auto box = openVault(BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    if (!registry.find<ConfigService>()) {
        registry.put<ConfigService>(std::make_shared<ConfigService>());
    }
    if (registry.find<ConfigService>()->s3().endpoint.isEmpty()) {
        return fail(
            QStringLiteral("there is no S3 configuration: point %1 at a JSON file with \"key\", \"secret\", "
                           "\"bucket\" and \"endpoint\", or install one as %2.")
                .arg(QString::fromLatin1(DefaultS3Config::kEnvironmentVariable), DefaultS3Config::kRelativePath));
    }
    registry.put<S3Service>(std::make_shared<S3Service>());
    S3Service& s3 = *S3Service::to();
    auto outcome = runToCompletion(s3.sync());
    if (!outcome) {
        return fail(QStringLiteral("sync failed: ") + outcome.error());
    }
    if (!outcome.value()) {
        return fail(QStringLiteral("sync did not run."));
    }
    m_out << "synced " << HiveManager::items()->length() << " items with s3://"
          << toStd(registry.find<ConfigService>()->s3().bucket + QLatin1Char('/') + s3.vaultPath()) << "\n";
    return Result<void>::success();
}
