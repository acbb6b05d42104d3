/*
 * Replaces the wallet and the box as a pair, with a journal on disk as the record of how far it
 * got. install keeps the current pair, stages both new files beside their targets, writes the
 * journal and leaves the renames to rollForward. finishInterrupted reads that journal back, checks
 * both new files by digest, and either carries on with rollForward or puts the kept pair back with
 * rollBack. One stamp, taken at the start of install, ties the staged names, the backup folder and
 * the folder for set-aside files together. Both directions remove the journal last, so an attempt
 * cut short is found again.
 */
#include "VaultSwap.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/FileSystemMoves.h"
#include "common/JsonFields.h"
#include "common/OrviPaths.h"
#include "common/Sha256.h"
#include "keys/WalletService.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const Console console(QStringLiteral("VaultSwap"));

const QString kBoxName = QStringLiteral("items.hive");

QString walletTarget() {
    return OrviPaths::main() + QLatin1Char('/') + WalletService::fileName;
}

QString boxTarget() {
    return OrviPaths::hive() + QLatin1Char('/') + kBoxName;
}

QString journalPath() {
    return OrviPaths::main() + QLatin1Char('/') + VaultSwap::kJournalName;
}

// Staged files sit in the same folder as their target, so the later rename stays within one file
// system and replaces the target in one step. The leading dot also keeps them out of plain
// listings.
QString stagedWallet(const QString& stamp) {
    return OrviPaths::main() + QStringLiteral("/.") + WalletService::fileName + VaultSwap::kStagedInfix + stamp;
}

QString stagedBox(const QString& stamp) {
    return OrviPaths::hive() + QStringLiteral("/.") + kBoxName + VaultSwap::kStagedInfix + stamp;
}

// What the journal holds: the stamp that names the staged files, their digests, and the folder of the old pair.
struct Journal {
    QString stamp;
    QString walletHex;
    QString boxHex;
    QString backup;
};

// A stamp or a backup folder's name as this class writes them, so a journal can never name a file elsewhere.
bool plainName(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    for (const QChar c : name) {
        // isLetterOrNumber alone accepts letters of any script, so the bound of 128 narrows it to
        // ASCII. Dots and slashes fail too: "../x" is refused at its first character.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-')) {
            return false;
        }
    }
    return true;
}

Result<Journal> readJournal(const QByteArray& bytes) {
    using R = Result<Journal>;
    // With exceptions turned off, text that does not parse gives a discarded value, which is not
    // an object either, so the one check below covers both cases.
    const auto json =
        nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object()) {
        return R::fail(QStringLiteral("the journal %1 is not a JSON object").arg(journalPath()));
    }
    JsonFields fields(json, "vault replacement journal");
    Journal journal{fields.text("stamp"), fields.text("wallet"), fields.text("box"), fields.text("backup")};
    if (fields.failed()) {
        return R::fail(fields.error());
    }
    // An empty backup is valid: it means there was no vault to keep. The digests are not checked
    // here, since a malformed one simply matches no file and leads to a roll back.
    if (!plainName(journal.stamp) || (!journal.backup.isEmpty() && !plainName(journal.backup))) {
        return R::fail(QStringLiteral("the journal %1 names files outside the vault's folder").arg(journalPath()));
    }
    return journal;
}

// The four keys must stay the same as those readJournal asks for, or an interrupted replacement
// could no longer be finished.
QByteArray journalBytes(const Journal& journal) {
    nlohmann::ordered_json json{{"stamp", JsonFields::toUtf8(journal.stamp)},
                                {"wallet", JsonFields::toUtf8(journal.walletHex)},
                                {"box", JsonFields::toUtf8(journal.boxHex)},
                                {"backup", JsonFields::toUtf8(journal.backup)}};
    return QByteArray::fromStdString(json.dump());
}

// A missing file, a folder or a file that cannot be read counts as no match. The comparison is
// exact, so Sha256::hex and Sha256::fileHex have to write their digits alike.
bool hasDigest(const QString& path, const QString& hex) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    auto digest = Sha256::fileHex(path);
    return digest && QString::fromLatin1(digest.value()) == hex;
}

// Whether the new file of a pair is whole: still staged, or already renamed into place.
bool whole(const QString& staged, const QString& target, const QString& hex) {
    // While the staged file exists, the target still holds the old one, so the staged file decides
    // alone and a damaged one is not excused by the target.
    return QFileInfo::exists(staged) ? hasDigest(staged, hex) : hasDigest(target, hex);
}

Result<void> renameInto(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        return FileSystem::failure(QStringLiteral("Could not move into place"), from, errno);
    }
    // Syncing the folder makes the new name durable before the next step relies on it. Both names
    // are in this folder, so one sync covers the whole rename.
    return FileSystem::syncDir(QFileInfo(to).absolutePath());
}

// The renames, wallet first: until the box follows, the old box stays locked by the caller, so no other process
// opens the half-swapped pair. A staged file already gone was renamed by an earlier attempt.
Result<void> rollForward(const Journal& journal, const std::function<void(VaultSwap::Step)>& afterStep) {
    const QString wallet = stagedWallet(journal.stamp);
    if (QFileInfo::exists(wallet)) {
        if (auto moved = renameInto(wallet, walletTarget()); !moved) {
            return moved;
        }
    }
    // Reported even when the rename happened in an earlier attempt. afterStep must be callable,
    // because calling an empty std::function throws; install wraps its own for this reason.
    afterStep(VaultSwap::Step::walletInPlace);
    const QString box = stagedBox(journal.stamp);
    if (QFileInfo::exists(box)) {
        if (auto moved = renameInto(box, boxTarget()); !moved) {
            return moved;
        }
    }
    afterStep(VaultSwap::Step::boxInPlace);
    // Removed only after both renames. If the process stops just before this, the next run finds
    // no staged files, matches both targets by digest and only has the journal left to remove.
    if (auto removed = FileSystem::removeFile(journalPath()); !removed) {
        return removed;
    }
    afterStep(VaultSwap::Step::done);
    return Result<void>::success();
}

// Moves a file into folder, keeping its name; a missing file is no error.
Result<void> moveAside(const QString& file, const QString& folder) {
    if (!QFileInfo::exists(file)) {
        return Result<void>::success();
    }
    if (auto made = FileSystem::makePrivateDir(folder); !made) {
        return made;
    }
    auto moved = FileSystem::moveFile(file, folder + QLatin1Char('/') + QFileInfo(file).fileName());
    return moved ? Result<void>::success() : Result<void>(moved.failure());
}

// The pair kept before the replacement goes back into place; whatever of the new pair exists is kept aside first.
Result<QString> rollBack(const Journal& journal) {
    const QString aside = OrviPaths::main() + QStringLiteral("/interrupted-import-") + journal.stamp;
    // The journal holds the bare folder name, so it is resolved against the main folder here.
    const QString backup = journal.backup.isEmpty() ? QString() : OrviPaths::main() + QLatin1Char('/') + journal.backup;
    const struct {
        QString staged;
        QString target;
        QString hex;
        QString kept;
    } pair[] = {
        {stagedWallet(journal.stamp), walletTarget(), journal.walletHex,
         backup + QLatin1Char('/') + WalletService::fileName},
        {stagedBox(journal.stamp), boxTarget(), journal.boxHex, backup + QLatin1Char('/') + kBoxName},
    };
    for (const auto& file : pair) {
        if (auto moved = moveAside(file.staged, aside); !moved) {
            return moved.failure();
        }
        // Without the test for an empty backup, the kept path would start at the root of the file
        // system.
        const bool kept = !backup.isEmpty() && QFileInfo(file.kept).isFile();
        // Whatever stands in the target's place and is not the kept file goes aside before the kept one returns.
        QString keptHex;
        if (kept) {
            auto digest = Sha256::fileHex(file.kept);
            if (!digest) {
                return digest.failure();
            }
            keptHex = QString::fromLatin1(digest.value());
        }
        // With a kept file, anything else in the target's place goes aside; without one, only the
        // new file itself does, and a file that is neither stays. Example: the wallet was renamed
        // but the staged box is damaged. The wallet target differs from the kept wallet, so it
        // goes aside and the kept one returns; the box target still equals the kept box and is
        // left alone.
        const bool replace = kept ? QFileInfo::exists(file.target) && !hasDigest(file.target, keptHex)
                                  : hasDigest(file.target, file.hex);
        if (replace) {
            if (auto moved = moveAside(file.target, aside); !moved) {
                return moved.failure();
            }
        }
        // Copied rather than moved, so the backup folder still holds its pair afterwards. A target
        // that already equals the kept file is not written again.
        if (kept && !QFileInfo::exists(file.target)) {
            if (auto copied = FileSystem::copyFile(file.kept, file.target); !copied) {
                return copied.failure();
            }
        }
    }
    if (auto removed = FileSystem::removeFile(journalPath()); !removed) {
        return removed.failure();
    }
    return aside;
}

// Keeps the current wallet and box in a new dated folder by hard links (a copy where links fail): the vault stays
// whole until the new pair is in place.
Result<QString> keepCurrent(const QString& stamp) {
    using R = Result<QString>;
    const QString folder = OrviPaths::main() + QStringLiteral("/backup-") + stamp;
    // Two replacements with the same stamp would otherwise mix their files in one folder.
    if (QFileInfo::exists(folder)) {
        return R::fail(QStringLiteral("%1 already exists; try again in a second.").arg(folder));
    }
    if (auto made = FileSystem::makePrivateDir(folder); !made) {
        return made.failure();
    }
    for (const QString& file : {walletTarget(), boxTarget()}) {
        // Either file may be missing, so a backup folder can hold only one of the two;
        // lastGoodPair passes over such folders.
        if (!QFileInfo::exists(file)) {
            continue;
        }
        const QString copy = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        // The link gives the old file a second name. The later rename only takes over the target's
        // name, so the old content lives on under this one without being copied.
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(copy).constData()) != 0 &&
            !FileSystem::copyFile(file, copy)) {
            return R::fail(QStringLiteral("could not keep %1 in %2; nothing was replaced.").arg(file, folder));
        }
    }
    if (auto synced = FileSystem::syncDir(folder); !synced) {
        return synced.failure();
    }
    return folder;
}

} // namespace

Result<QString> VaultSwap::install(const QByteArray& walletJson, const QString& newBox,
                                   const std::function<void(Step)>& afterStep) {
    using R = Result<QString>;
    // Lets every step be reported without asking each time whether the caller passed a callback.
    const auto step = [&afterStep](Step done) {
        if (afterStep) {
            afterStep(done);
        }
    };
    // A journal left by an earlier attempt names other files: it is finished before anything else is staged.
    if (interrupted()) {
        return R::fail(
            QStringLiteral("an earlier replacement of the vault is not finished yet (%1).").arg(journalPath()));
    }
    Journal journal{FileSystem::utcStamp(), {}, {}, {}};
    QString kept;
    // An empty box file without a wallet counts as no vault: nothing is kept, and the result stays
    // empty.
    if (QFileInfo::exists(walletTarget()) || QFileInfo(boxTarget()).size() > 0) {
        auto backup = keepCurrent(journal.stamp);
        if (!backup) {
            return backup;
        }
        kept = backup.value();
        journal.backup = QFileInfo(kept).fileName();
    }
    step(Step::kept);
    if (auto staged = FileSystem::writeFileAtomically(stagedWallet(journal.stamp), walletJson, 0600); !staged) {
        return staged.failure();
    }
    step(Step::walletStaged);
    const QString box = stagedBox(journal.stamp);
    // When the box cannot be staged, the staged wallet is taken away again. Staged files that a
    // later failure leaves behind are set aside by VaultUpkeep::beforeChanges.
    if (auto moved = FileSystem::moveFile(newBox, box); !moved) {
        (void)FileSystem::removeFile(stagedWallet(journal.stamp));
        return moved.failure();
    }
    // The box has to be on disk before the journal vouches for it.
    if (auto synced = FileSystem::syncFile(box); !synced) {
        return synced.failure();
    }
    step(Step::boxStaged);
    // Hashed after the move, so the digest describes the very file that will be renamed into
    // place.
    auto boxHex = Sha256::fileHex(box);
    if (!boxHex) {
        return boxHex.failure();
    }
    journal.walletHex = QString::fromLatin1(Sha256::hex(walletJson));
    journal.boxHex = QString::fromLatin1(boxHex.value());
    // The turning point: before this write a stop leaves the old pair in use, and after it
    // finishInterrupted decides which way to go.
    if (auto written = FileSystem::writeFileAtomically(journalPath(), journalBytes(journal), 0600); !written) {
        return written.failure();
    }
    step(Step::journalWritten);
    if (auto swapped = rollForward(journal, step); !swapped) {
        return swapped.failure();
    }
    return kept;
}

bool VaultSwap::interrupted() {
    return QFileInfo::exists(journalPath());
}

Result<QString> VaultSwap::finishInterrupted() {
    using R = Result<QString>;
    if (!interrupted()) {
        return QString();
    }
    auto bytes = FileSystem::readFile(journalPath());
    if (!bytes) {
        return bytes.failure();
    }
    auto journal = readJournal(bytes.value());
    if (!journal) {
        // The journal stays where it is, so install keeps refusing as well until it is dealt with.
        return R::fail(QStringLiteral("an interrupted replacement of the vault cannot be finished: ") +
                       journal.error() + QStringLiteral(". Nothing was changed."));
    }
    const Journal& j = journal.value();
    // Both files are judged before either is moved, so the choice of direction rests on the state
    // the interruption left.
    const bool walletWhole = whole(stagedWallet(j.stamp), walletTarget(), j.walletHex);
    const bool boxWhole = whole(stagedBox(j.stamp), boxTarget(), j.boxHex);
    if (walletWhole && boxWhole) {
        if (auto finished = rollForward(j, [](Step) {}); !finished) {
            return finished.failure();
        }
        console.warning(QStringLiteral("finished an interrupted replacement"));
        return QStringLiteral("an interrupted import was finished: its wallet and box are now the vault%1.")
            .arg(j.backup.isEmpty()
                     ? QString()
                     : QStringLiteral(" (the vault it replaced is kept in %1/%2)").arg(OrviPaths::main(), j.backup));
    }
    auto aside = rollBack(j);
    if (!aside) {
        return aside;
    }
    console.warning(QStringLiteral("rolled back an interrupted replacement"));
    // Only one file is named: the box when the wallet is whole, otherwise the wallet, even if both
    // are damaged.
    return QStringLiteral("an interrupted import could not be finished (its %1 is not whole): the vault it was "
                          "replacing is back in place, and what the import had written is kept in %2.")
        .arg(walletWhole ? QStringLiteral("box") : QStringLiteral("wallet"), aside.value());
}

QString VaultSwap::lastGoodPair() {
    // Sorted by name and then reversed, which puts the newest first as long as the stamps sort by
    // time as text.
    QStringList folders =
        QDir(OrviPaths::main()).entryList({QStringLiteral("backup-*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::reverse(folders.begin(), folders.end());
    for (const QString& name : folders) {
        const QString folder = OrviPaths::main() + QLatin1Char('/') + name;
        if (QFileInfo(folder + QLatin1Char('/') + WalletService::fileName).isFile() &&
            QFileInfo(folder + QLatin1Char('/') + kBoxName).isFile()) {
            return folder;
        }
    }
    return {};
}

QString VaultSwap::mismatchMessage() {
    const QString good = lastGoodPair();
    const QString where =
        good.isEmpty()
            ? QStringLiteral("No backup folder in %1 holds both a wallet and a box.").arg(OrviPaths::main())
            : QStringLiteral("The last wallet and box kept together are in %1: put its %2 and %3 back in place of %4 "
                             "and %5 to open that vault.")
                  .arg(good, WalletService::fileName, kBoxName, walletTarget(), boxTarget());
    // Both values go in through one arg call, so a percent sign followed by a digit in a path is
    // not taken for a placeholder.
    return QStringLiteral("The password opens the wallet, but the wallet's key does not open the box: the wallet "
                          "and the box in %1 do not belong to the same vault (one of them was replaced without the "
                          "other). %2")
        .arg(OrviPaths::main(), where);
}
