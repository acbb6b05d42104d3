#pragma once

#include "common/Result.h"

#include <QStringList>

#include <iosfwd>
#include <memory>

class Wallet;
class Box;
struct BoxRecovery;
class S3Service;
class S3Sync;
enum class BoxAccess;

// The engine's commands for a terminal. Secrets arrive on the input stream, one per line, never as arguments.
// The dispatch and what every command shares live in CliCommands.cpp; the commands themselves by group in
// VaultCommands.cpp (mnemonic, init, address, list, add), ArchiveCommands.cpp (export, export-wallet, import),
// SettingsCommands.cpp (get, set), CloudCommands.cpp (sync, replace-server, backups, restore, and the download of
// import --cloud) and IpfsCommands.cpp (publish, ipfs-restore).
class CliCommands {
public:
    CliCommands(std::istream& in, std::ostream& out, std::ostream& err) : m_in(in), m_out(out), m_err(err) {}

    // Runs one command line (without the program name); returns the process exit status.
    int run(const QStringList& arguments);

    static QString usage();

    // Whether a long command draws its progress on the error stream: only for a person watching a terminal (main
    // decides), never into a file or a pipe a script reads.
    void showProgress(bool shown) { m_showProgress = shown; }

    // What a command may do to the data folder: only read it (nothing is created, written or re-moded), or change it.
    enum class Access { read, write };

    // The exit status of a command that did its work but found the vault's box damaged.
    static constexpr int kDamagedStatus = 3;
    // The exit status of a breach scan that found a password in the corpus.
    static constexpr int kBreachedStatus = 4;

private:
    using Command = Result<void> (CliCommands::*)(const QStringList& operands);

    Result<void> mnemonic(const QStringList& operands);
    Result<void> init(const QStringList& operands);
    Result<void> address(const QStringList& operands);
    Result<void> list(const QStringList& operands);
    Result<void> add(const QStringList& operands);
    Result<void> exportVault(const QStringList& operands);
    Result<void> exportWallet(const QStringList& operands);
    Result<void> importVault(const QStringList& operands);
    Result<void> get(const QStringList& operands);
    Result<void> set(const QStringList& operands);
    Result<void> sync(const QStringList& operands);
    Result<void> replaceServer(const QStringList& operands);
    Result<void> backups(const QStringList& operands);
    Result<void> restore(const QStringList& operands);
    Result<void> publish(const QStringList& operands);
    Result<void> ipfsRestore(const QStringList& operands);
    // "otp [--uri] [--at UNIX_TIME] [QUERY]": the one-time codes of the vault (OtpCommands.cpp).
    Result<void> otp(const QStringList& operands);
    // HealthCommands.cpp: the passwords' health, and the breach scan (exit status kBreachedStatus when one is found).
    Result<void> health(const QStringList& operands);
    Result<void> breach(const QStringList& operands);
    // "import-items [--format F] [--dry-run] [--duplicates skip|keep] [--key-file K] FILE" (ImportItemsCommands.cpp).
    Result<void> importItems(const QStringList& operands);
    // "s3 set|test|show": the storage settings, which need no vault.
    Result<void> s3(const QStringList& operands);
    Result<void> s3Set(const QStringList& options);
    Result<void> s3Test();
    Result<void> s3Show();

    // One line of input without its line break; fails at end of input with a message naming what was expected.
    Result<QString> readSecretLine(const QString& what);
    Result<std::shared_ptr<const Wallet>> unlock();
    Result<Box*> openVault(BoxAccess access);
    Result<void> requireVault() const;
    // Why an export may not write target (inside the vault, a folder, a file there without --overwrite), before any
    // costly work.
    Result<void> refuseTarget(const QString& target, bool overwrite, const QString& command) const;
    // Fails, naming the folder, when a wallet or a non-empty box is there.
    Result<void> requireNoVault() const;
    // The import proper, the same whatever the archive came from: unpacked into scratch, opened with the phrase's
    // key, then put in place of the vault (kept in a backup folder first) together with a wallet sealed by the
    // password, in one step a crash cannot split (VaultSwap).
    Result<void> installArchive(const QString& archive, const QString& scratch, const QString& phrase,
                                const QString& password);
    // Downloads the vault object of the phrase's address into folder; returns the archive's path.
    Result<QString> downloadCloudVault(const QString& phrase, const QString& folder);
    // Runs a whole sync and prints what it did; withoutBackup: the user agreed to upload when no copy of the server's
    // vault can be kept.
    Result<void> syncWith(S3Sync& s3, bool withoutBackup = false);
    // What the commands that change the vault through the bucket need first: the sync settings on (the command named
    // in the refusal), the vault unlocked and its box open for writing, and the bucket's service.
    Result<std::shared_ptr<S3Service>> openVaultForCloud(const QString& command);
    Result<void> prepareEngine(const QString& dataDir, Access access);
    // Tells the user on the error stream what opening the box found damaged; remembers it for the exit status.
    // The message for a box that would not open: a box of another vault is said as such.
    static Failure boxOpenFailure(const QString& error);
    void reportRecovery(Box& box);
    void reportRecovery(const BoxRecovery& recovery, const QString& boxFile);
    // Takes "--name" out of the operands; whether it was there.
    static bool takeFlag(QStringList& operands, const QString& name);

    // Set when a command finished but found damage: its exit status is kDamagedStatus, never plain success.
    bool m_damageFound = false;
    // Set when the breach scan found one of the vault's passwords.
    bool m_breachFound = false;

    bool m_usageError = false;
    bool m_showProgress = false;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
};
