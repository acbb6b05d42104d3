/*
 * Takes a command line from its arguments to an exit status, and holds the steps the command
 * handlers share. run() strips the global options, finds the command in a table, checks its
 * argument count, prepares the data folder and calls the handler. Handlers get at the vault
 * through openVault(), which calls unlock(), which reads the password from standard input. The
 * unlocked wallet sits in Globals::wallet until run() closes the boxes and drops it. Damage found
 * in a box is noted in a member on the way and turns into the exit status at the end.
 */
#include "CliCommands.h"
#include "CliSupport.h"
#include "StrictUtf8.h"

#include "archive/VaultSwap.h"
#include "archive/VaultUpkeep.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/OrviPaths.h"
#include "common/ServiceRegistry.h"
#include "keys/Keystore.h"
#include "keys/Wallet.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"

#include <botan/mem_ops.h>

#include <iostream>

using CliSupport::fail;
using CliSupport::toStd;

namespace {

// One row of the command table in run(). The argument check, the way the data folder is opened and
// the call itself are all driven by these fields, so a new command needs a row here and a line in
// usage().
struct CommandInfo {
    const char* name;
    // kOwnOperands: the handler reads its operands and options itself.
    int operands;
    // Decides how prepareEngine opens the data folder. A handler that changes the vault or the
    // settings needs write, because the upkeep before changes and the settings service are set up
    // for write alone.
    CliCommands::Access access;
    // The one option the command takes besides its operands, or null.
    const char* flag;
    // An option that takes the place of the operands ("--cloud": the archive comes from the bucket), or null.
    const char* instead;
    // A pointer to a member function, called on this object in run() with the arguments left after
    // the command's name. Flags are still among them, so each handler takes its own out.
    Result<void> (CliCommands::*handler)(const QStringList&);
};

// Negative, so it cannot be mistaken for a real operand count.
constexpr int kOwnOperands = -1;

} // namespace

// The same text serves --help, on the output stream with status 0, and an empty command line, on
// the error stream with status 2. The exit statuses it lists must match what run() returns.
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
        "  export-wallet [--overwrite] FILE\n"
        "                  write the wallet file (the key sealed with the password, keystore v3) to FILE,\n"
        "                  outside the data folder (input: password); --overwrite as for export\n"
        "  import [--replace] FILE\n"
        "  import [--replace] --cloud\n"
        "                  install the vault of an archive (input: seed phrase, new password); a vault already\n"
        "                  in the data folder is replaced only with --replace, and kept in a dated backup folder;\n"
        "                  with --cloud the archive is the phrase's vault in S3 storage (needs the S3\n"
        "                  configuration, not the sync settings)\n"
        "  get KEY         print a setting\n"
        "  set KEY VALUE   change a setting (VALUE is read as the setting's type)\n"
        "  sync [--without-backup]\n"
        "                  merge the vault with its copy in S3 storage and upload the result (input: password);\n"
        "                  needs the settings \"sync\" and \"sync confirmed\" on and the installation's S3\n"
        "                  configuration (ORVI_S3_CONFIG or orvi/s3.json); nothing is uploaded when the server\n"
        "                  holds the same items, nor when the copy it replaces cannot be kept in Backups, unless\n"
        "                  --without-backup\n"
        "  replace-server  replace the vault in S3 storage with this device's vault, without a merge (input:\n"
        "                  password): the way out when the server's copy cannot be read; that copy is kept in\n"
        "                  Backups first, and nothing is replaced if it cannot be; needs what sync needs\n"
        "  backups         print the vault's earlier versions in S3 storage, newest first, one per line:\n"
        "                  KEY, UTC time (ISO 8601), size in bytes, separated by tabs (input: password);\n"
        "                  needs what sync needs, and changes nothing in the data folder\n"
        "  restore [--force] KEY\n"
        "                  make the vault look like the version KEY (from backups), then sync (input: password):\n"
        "                  its items come back, the items it lacks go to the trash, nothing is deleted, and the\n"
        "                  box as it was is kept in the temp folder; needs what sync needs. A version that\n"
        "                  holds no item is refused, and one that would move more than half of the vault's\n"
        "                  items to the trash needs --force\n"
        "  s3 set --endpoint ENDPOINT --bucket BUCKET --key KEY [--region REGION] [--overwrite]\n"
        "                  store the S3 storage settings for this user (input: the secret), in the file that\n"
        "                  ORVI_S3_CONFIG names, else $XDG_CONFIG_HOME/orvi/s3.json (mode 0600); an existing\n"
        "                  file is replaced only with --overwrite, and kept with the time appended\n"
        "  s3 test         make one signed request to the bucket with the stored settings; exit 0 when the\n"
        "                  storage answers, 1 with what went wrong otherwise\n"
        "  s3 show         print the stored settings and their file, without the secret\n"
        "  publish         publish the vault to the IPFS node of the settings \"ipfs scheme\", \"ipfs host\" and\n"
        "                  \"ipfs port\" (input: password): the node's previous vault goes to its History folder;\n"
        "                  nothing is published while the node holds a vault published later by another device;\n"
        "                  needs the setting \"ipfs sync\" on\n"
        "  otp [--uri] [--at UNIX_TIME] [QUERY]\n"
        "                  print the one-time code of every item that holds one (a password field whose value is an\n"
        "                  otpauth:// URI), one per line: title, code, seconds left (- for a counter-based code),\n"
        "                  separated by tabs (input: password); QUERY keeps the codes whose title, issuer or account\n"
        "                  contains it, in any case; a counter-based code advances its saved counter each time it is\n"
        "                  printed; --at gives the codes of that moment (seconds since 1970, UTC) instead of now;\n"
        "                  --uri prints the URIs instead, and changes nothing\n"
        "  ipfs-restore [--force]\n"
        "                  make the vault look like the one on the IPFS node (input: password), as restore does,\n"
        "                  and take the node's metadata as this device's: the way back to publishing once another\n"
        "                  device published later; one that would move more than half of the vault's items to the\n"
        "                  trash needs --force; needs the setting \"ipfs sync\" on\n"
        "  health          print the health of the vault's passwords (input: password): one line of JSON per\n"
        "                  finding (weak: rated Poor or Weak, with zxcvbn's bits; reused: the same password in two\n"
        "                  or more items outside the trash; old: the item unchanged for a year or more), then a\n"
        "                  summary line with the score (the share of passwords without a finding) and the counts\n"
        "  breach --file FILE\n"
        "  breach --online  check the vault's passwords against the Pwned Passwords corpus (input: password):\n"
        "                  in FILE, the download ordered by hash (HASH:COUNT lines), searched in place; or online,\n"
        "                  sending only the first 5 hex digits of each password's SHA-1 to the setting \"breach\n"
        "                  range url\"; prints TITLE, FIELD and COUNT, separated by tabs, per breached password\n"
        "  import-items [--format F] [--dry-run] [--duplicates skip|keep] [--key-file K] FILE\n"
        "                  add the entries of another password manager's file to the vault in one step (input:\n"
        "                  password, then the file's own password when it has one); F is one of kdbx, keepass-xml,\n"
        "                  keepassxc-csv, bitwarden-json, bitwarden-csv, 1pux, 1password-csv, chrome-csv, "
        "firefox-csv,\n"
        "                  told from the content when not given; prints the counts, the duplicates (same title,\n"
        "                  username and URL as an item in the vault; skipped unless --duplicates keep) and what is\n"
        "                  not carried; the box as it was is kept in the temp folder; --dry-run writes nothing\n"
        "\n"
        "Exit status: 0 done; 1 failed; 2 wrong usage; 3 done, but the vault's box file was found damaged and\n"
        "some of it could not be read (the error stream says where, and where a copy of it is kept); 4 done, and\n"
        "breach found one of the vault's passwords in the corpus.\n"
        "\n"
        "Options:\n"
        "  --data-dir DIR  the vault's main folder (default: the application's own)\n"
        "  -h, --help      show this help\n"
        "  --version       show the version\n");
}

// Returns the process's exit status. Wrong usage found here is answered before prepareEngine, so a
// mistyped command leaves the data folder alone.
int CliCommands::run(const QStringList& arguments) {
    QString dataDir;
    QStringList rest;
    // Global options are recognised at any position, also after the command: "export --help"
    // prints the help and exports nothing. What is not a global option goes to rest in its order.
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
        // Takes the next argument as the folder whatever it looks like, and skips it with ++i so
        // it is not read as a command. Given twice, the last one counts.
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
    // Built once, on the first call. The columns are name, operand count, access, flag, the option
    // that replaces the operands, and handler. The s3 command has no row because it is handled
    // before the table is searched.
    static const CommandInfo commands[] = {
        {"mnemonic", 0, A::read, nullptr, nullptr, &CliCommands::mnemonic},
        {"init", 0, A::write, nullptr, nullptr, &CliCommands::init},
        {"address", 0, A::read, nullptr, nullptr, &CliCommands::address},
        {"list", 0, A::read, nullptr, nullptr, &CliCommands::list},
        {"add", 0, A::write, nullptr, nullptr, &CliCommands::add},
        {"export", 1, A::read, "--overwrite", nullptr, &CliCommands::exportVault},
        {"export-wallet", 1, A::read, "--overwrite", nullptr, &CliCommands::exportWallet},
        {"import", 1, A::write, "--replace", "--cloud", &CliCommands::importVault},
        {"get", 1, A::read, nullptr, nullptr, &CliCommands::get},
        {"set", 2, A::write, nullptr, nullptr, &CliCommands::set},
        {"sync", 0, A::write, "--without-backup", nullptr, &CliCommands::sync},
        {"replace-server", 0, A::write, nullptr, nullptr, &CliCommands::replaceServer},
        {"backups", 0, A::read, nullptr, nullptr, &CliCommands::backups},
        {"restore", 1, A::write, "--force", nullptr, &CliCommands::restore},
        {"publish", 0, A::write, nullptr, nullptr, &CliCommands::publish},
        {"ipfs-restore", 0, A::write, "--force", nullptr, &CliCommands::ipfsRestore},
        {"otp", kOwnOperands, A::write, nullptr, nullptr, &CliCommands::otp},
        {"health", 0, A::read, nullptr, nullptr, &CliCommands::health},
        {"breach", 1, A::read, "--file", "--online", &CliCommands::breach},
        {"import-items", kOwnOperands, A::write, "--dry-run", nullptr, &CliCommands::importItems},
    };
    // Also reached when only --data-dir was given. takeFirst() below needs a list that is not
    // empty.
    if (rest.isEmpty()) {
        m_err << toStd(usage());
        return 2;
    }
    const QString name = rest.takeFirst();
    // Dispatched before prepareEngine, so --data-dir has no effect on it.
    if (name == QLatin1String("s3")) {
        // The storage settings belong to the user, not to a vault: no data folder is opened or made.
        auto outcome = s3(rest);
        if (!outcome) {
            m_err << "orvi-cli: " << toStd(outcome.error()) << "\n";
            return m_usageError ? 2 : 1;
        }
        return 0;
    }
    // Names are compared exactly, with case. A match returns from inside the loop, so the line
    // after it is reached only for an unknown name.
    for (const CommandInfo& command : commands) {
        if (name != QLatin1String(command.name)) {
            continue;
        }
        // Counts occurrences instead of testing for presence, so a repeated flag can be told apart
        // below.
        const int flags = command.flag ? int(rest.count(QLatin1String(command.flag))) : 0;
        const int instead = command.instead ? int(rest.count(QLatin1String(command.instead))) : 0;
        // The replacing option brings the expected operands down to none, so "import --cloud FILE"
        // is refused: two arguments less one option leaves 1, not 0.
        const int operands = instead > 0 ? 0 : command.operands;
        // What remains after the options must equal the operand count. "import --replace --cloud"
        // gives 2 - 1 - 1 = 0, as expected with --cloud. "export --overwrite --overwrite FILE"
        // gives 3 - 2 = 1 and would pass on the count alone, hence the separate test for a
        // repeated flag. Unknown options count as operands here. Commands that read their own
        // operands skip the whole check.
        if (command.operands != kOwnOperands &&
            (rest.size() - flags - instead != operands || flags > 1 || instead > 1)) {
            m_err << "orvi-cli: " << command.name << " takes " << command.operands << " argument(s)"
                  << (command.instead ? std::string(" or ") + command.instead : std::string()) << ". See --help.\n";
            return 2;
        }
        // A command's flag that only looks (import-items --dry-run) leaves the data folder untouched, as a reading
        // command does.
        const bool onlyLooks = command.operands == kOwnOperands && command.flag && flags > 0;
        // A failure here returns before the handler runs, and so before a password is read.
        if (auto prepared = prepareEngine(dataDir, onlyLooks ? A::read : command.access); !prepared) {
            m_err << "orvi-cli: " << toStd(prepared.error()) << "\n";
            return 1;
        }
        // Cleared for this command, so the status at the end speaks of what its handler found.
        m_damageFound = false;
        m_breachFound = false;
        auto outcome = (this->*command.handler)(rest);
        // Done before the outcome is looked at, so a failed command also closes its boxes and
        // drops the wallet. A handler must therefore not hand out anything that still needs an
        // open box.
        HiveManager::closeBoxes();
        Globals::wallet.reset();
        // A failure outranks the other findings: the status is 2 when the handler marked wrong
        // usage and 1 otherwise, even if damage was reported on the way.
        if (!outcome) {
            m_err << "orvi-cli: " << toStd(outcome.error()) << "\n";
            return m_usageError ? 2 : 1;
        }
        // Damage comes before a breach: when both were found the status is the damaged one, since
        // passwords that could not be read were not compared.
        return m_damageFound ? kDamagedStatus : m_breachFound ? kBreachedStatus : 0;
    }
    m_err << "orvi-cli: unknown command \"" << toStd(name) << "\". See --help.\n";
    return 2;
}

// Sets up paths, box storage and services in that order; the first failure ends it. The handlers
// rely on the wallet service registered here, which they use without a null check.
Result<void> CliCommands::prepareEngine(const QString& dataDir, Access access) {
    const auto use = access == Access::read ? OrviPaths::Use::readOnly : OrviPaths::Use::readWrite;
    if (auto paths = OrviPaths::init(dataDir, use); !paths) {
        return paths;
    }
    if (auto hive = HiveManager::init(); !hive) {
        return hive;
    }
    auto& registry = ServiceRegistry::global();
    // The registry is global to the process, so a second call keeps the service that is already
    // there.
    if (!registry.find<WalletService>()) {
        registry.put<WalletService>(std::make_shared<WalletService>());
    }
    // Registering the settings runs their start-up step, which stores the locale: only commands that change the
    // folder may do that.
    if (access == Access::write && !registry.find<PersistenceService>()) {
        registry.put<PersistenceService>(std::make_shared<PersistenceService>());
    }
    // Comes after the services are registered and before the handler runs, so unlock() sees the
    // folder as this upkeep left it. A failure stops the command.
    if (access == Access::write) {
        auto tidied = VaultUpkeep::beforeChanges();
        if (!tidied) {
            return tidied.failure();
        }
        // Upkeep messages go to the error stream, so they do not mix with output such as the JSON
        // lines of list.
        for (const QString& line : tidied.value()) {
            m_err << "orvi-cli: " << toStd(line) << "\n";
        }
    }
    return Result<void>::success();
}

// Reads one line per call, so the order of calls in a handler fixes the order of the input lines:
// import asks for the phrase, then the password. The what text is used only in error messages,
// never the line itself.
Result<QString> CliCommands::readSecretLine(const QString& what) {
    std::string line;
    // Fails at the end of input when nothing was read. An empty line is a success with empty text,
    // and a last line without a newline is accepted.
    if (!std::getline(m_in, line)) {
        return Result<QString>::fail(QStringLiteral("expected %1 on standard input.").arg(what));
    }
    // getline drops the newline but leaves the carriage return of a CRLF line, which would
    // otherwise become part of the password. Other spaces are kept, since they may belong to it.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    auto text = StrictUtf8::decode(QByteArrayView(line.data(), qsizetype(line.size())));
    // Must come after decoding, which reads this buffer, and before the check below, so the bytes
    // are wiped for invalid text too. An ordinary fill could be optimised away, as the string is
    // not read again.
    Botan::secure_scrub_memory(line.data(), line.size());
    if (!text) {
        return Result<QString>::fail(QStringLiteral("%1 is not valid UTF-8 text.").arg(what));
    }
    // Moves the decoded text out instead of making another copy of the secret.
    return std::move(*text);
}

// Looks for the wallet file only; a missing or damaged box shows up later, when openVault opens
// it.
Result<void> CliCommands::requireVault() const {
    if (!WalletService::to()->fileExists()) {
        return fail(QStringLiteral("there is no vault in %1 (no wallet.json). Create one with init or import.")
                        .arg(OrviPaths::main()));
    }
    return Result<void>::success();
}

// Reads the password and returns the decrypted wallet without storing it in Globals, so a caller
// that just needs proof of the password can let the result go. openVault is the one that stores
// it.
Result<std::shared_ptr<const Wallet>> CliCommands::unlock() {
    // Until it is finished, the wallet and box on disk may be half of each pair; reading commands never finish it.
    if (VaultSwap::interrupted()) {
        return Result<std::shared_ptr<const Wallet>>::fail(
            QStringLiteral("an import that replaces the vault in %1 was interrupted and is not finished yet. "
                           "The next command that changes the vault (add, import, sync, restore, publish, "
                           "set) or the application's unlock finishes it; this command changed nothing.")
                .arg(OrviPaths::main()));
    }
    // Asked before the password is read, so a missing vault is reported as such and not as a
    // missing input line.
    if (auto vault = requireVault(); !vault) {
        return vault.failure();
    }
    auto password = readSecretLine(QStringLiteral("the vault password"));
    if (!password) {
        return password.failure();
    }
    // The file is decrypted afresh on each call. Its error is passed on behind a common prefix, so
    // a wrong password and an unreadable file keep their own wording.
    auto wallet = Keystore::readFile(WalletService::to()->filePath(), password.value());
    if (!wallet) {
        return Result<std::shared_ptr<const Wallet>>::fail(QStringLiteral("could not unlock the vault: ") +
                                                           wallet.error());
    }
    // Shared and const: Globals and a handler can hold the same wallet, and neither can change it.
    return std::make_shared<const Wallet>(std::move(wallet).value());
}

// Unlocks the wallet, opens the boxes and returns the items box. The pointer is borrowed from
// HiveManager, so it must not be deleted or used after run() has called closeBoxes().
Result<Box*> CliCommands::openVault(BoxAccess access) {
    auto wallet = unlock();
    if (!wallet) {
        return wallet.failure();
    }
    // Set before the boxes are opened. If opening fails it stays set on return, and run() drops it
    // after the handler.
    Globals::wallet = wallet.value();
    if (auto opened = HiveManager::openBoxes(access); !opened) {
        return boxOpenFailure(opened.error());
    }
    // Damage does not stop the command: the user is told, and the handler goes on with the items
    // that could be read.
    reportRecovery(*HiveManager::items());
    return HiveManager::items();
}

// Turns a box error into what the user reads. The wrong-key case gets its own message, because the
// password has already opened the wallet by then: the wallet and the box do not belong together.
Failure CliCommands::boxOpenFailure(const QString& error) {
    // The case is told by comparing the text, so the error must arrive here exactly as the box
    // gave it, with no prefix added on the way.
    if (error == Box::wrongKeyMessage()) {
        return Failure{VaultSwap::mismatchMessage()};
    }
    return Failure{QStringLiteral("could not open the vault's box: ") + error};
}

// For an open box; the other overload serves a caller that has the recovery details and the file's
// path but no box to ask.
void CliCommands::reportRecovery(Box& box) {
    reportRecovery(box.takeRecovery(), box.filePath());
}

// Prints nothing for an undamaged box. Otherwise the message always appears, but the exit status
// changes only if items may have been lost.
void CliCommands::reportRecovery(const BoxRecovery& recovery, const QString& boxFile) {
    if (!recovery.found()) {
        return;
    }
    m_err << "orvi-cli: " << toStd(recovery.message(boxFile)) << "\n";
    // Joined with the old value, so a later box with a harmless repair does not erase the loss an
    // earlier one reported.
    m_damageFound = m_damageFound || recovery.mayHaveLostItems();
}

// Tells whether the flag was given and removes every occurrence, leaving only the operands in the
// caller's list. Handlers call it before they use first(), or a leading flag would be taken for
// the file name.
bool CliCommands::takeFlag(QStringList& operands, const QString& name) {
    return operands.removeAll(name) > 0;
}
