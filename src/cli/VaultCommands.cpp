/*
 * Commands that create a vault, unlock it, list it and add to it. Results go to m_out, while
 * failures return as a Result. The commands that change something do their checks first and write
 * last, and init makes the wallet before it opens the boxes. Listing streams the items through a
 * reader, whereas add works on the opened box.
 */
#include "CliCommands.h"
#include "CliSupport.h"
#include "ItemJson.h"

#include "box/BoxReader.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/PasswordRules.h"
#include "keys/Bip39.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"
#include "records/ItemJsonLine.h"

#include <QFileInfo>

#include <iostream>
#include <string>

using CliSupport::fail;
using CliSupport::toStd;

// Only prints a new phrase; nothing is stored. The line can be given to init as its seed phrase.
Result<void> CliCommands::mnemonic(const QStringList&) {
    auto phrase = Bip39::generate();
    if (!phrase) {
        return phrase.failure();
    }
    m_out << toStd(phrase.value()) << "\n";
    return Result<void>::success();
}

// Takes two secrets in a fixed order, the seed phrase and then the vault password. Each is checked
// as soon as it is read, so a bad phrase fails before a password is asked for. Nothing is written
// until both have passed and no filled box file is in the way.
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
    // The result is the problem found, so an empty one means the password is accepted.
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
    // The size is 0 for a missing file as well as for an empty one, so both let init go on; a
    // single byte is enough to stop it.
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
    // Set only once the wallet file is written, and before openBoxes, which is handed no wallet of
    // its own.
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
    auto wallet = unlock();
    if (!wallet) {
        return wallet.failure();
    }
    // Read item by item rather than opened whole: the listing's memory stays the same however large the vault.
    auto reader = BoxReader::open(OrviPaths::hive(), QString::fromLatin1(HiveManager::kItemsBox),
                                  wallet.value()->privateKey(), HiveManager::store().types());
    if (!reader) {
        return boxOpenFailure(reader.error());
    }
    reportRecovery(reader.value()->recovery(), reader.value()->filePath());
    // Lines gather in one buffer written out in large pieces: a stream write per item, or a JSON tree per item,
    // costs more than everything else the listing does.
    constexpr size_t kFlushBytes = size_t(1) << 20;
    // Room for 1 MiB and a quarter more, 1310720 bytes. The size is tested after an item is
    // appended, so the buffer can pass 1 MiB by up to one item; the extra quarter takes that
    // without a reallocation unless the item is larger than 256 KiB.
    std::string buffer;
    buffer.reserve(kFlushBytes + kFlushBytes / 4);
    auto listed = reader.value()->forEach([&](const HiveOrviItem& item) {
        ItemJsonLine::append(buffer, item);
        if (buffer.size() >= kFlushBytes) {
            m_out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    });
    // Writes what is left below the flush size; a small vault is written here entirely. It comes
    // before the check of listed, so items read ahead of a failure are still printed.
    m_out.write(buffer.data(), std::streamsize(buffer.size()));
    if (!listed) {
        return fail(QStringLiteral("could not read the vault's box: ") + listed.error());
    }
    return Result<void>::success();
}

Result<void> CliCommands::add(const QStringList&) {
    // Opened before the item is read, so a vault that does not open ends the command before any
    // JSON is asked for.
    auto box = openVault(BoxAccess::readWrite);
    if (!box) {
        return box.failure();
    }
    auto line = readSecretLine(QStringLiteral("the item JSON line"));
    if (!line) {
        return line.failure();
    }
    auto item = ItemJson::parse(line.value());
    if (!item) {
        return item.failure();
    }
    // Copied out now, because the item is moved into the box on the next line and its identifier
    // could not be relied on afterwards.
    const QString identifier = item.value().identifier;
    if (auto added = box.value()->add(std::move(item).value()); !added) {
        return added.failure();
    }
    m_out << toStd(identifier) << "\n";
    return Result<void>::success();
}
