#pragma once

#include "archive/RestoreSummary.h"
#include "box/Box.h"
#include "common/Result.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class PersistenceService;
class Wallet;

// Bringing back an earlier version of the vault from its archive, wherever the archive came from (the bucket's
// backups, the IPFS node's history).
namespace ArchiveRestore {

// Asked, on the caller's thread and at once, when a restore would move more than half of the vault's live items to
// the trash (VersionRestore::trashesMost): how many it would move and how many live items the vault holds. true lets
// the restore go on; false, or no guard at all, refuses it with the vault as it was.
using TrashGuard = std::function<bool(qsizetype trashed, qsizetype live)>;
// The guard's question remembered. Whoever agreed beforehand (a --force, a second confirmation) answers yes,
// anyone else no; afterwards the caller tells a refusal for the trash from any other failure, and names the counts.
class TrashQuestion {
public:
    explicit TrashQuestion(bool agreed) : m_agreed(agreed) {}
    TrashGuard guard() const {
        return [asked = m_asked, agreed = m_agreed](qsizetype trashed, qsizetype live) {
            *asked = Asked{true, trashed, live};
            return agreed;
        };
    }
    bool refused() const { return m_asked->asked && !m_agreed; }
    qsizetype trashed() const { return m_asked->trashed; }
    qsizetype live() const { return m_asked->live; }

private:
    struct Asked {
        bool asked = false;
        qsizetype trashed = 0;
        qsizetype live = 0;
    };
    bool m_agreed;
    // Shared with the guard, which the restore may hold a little longer than its caller holds this.
    std::shared_ptr<Asked> m_asked = std::make_shared<Asked>();
};

// Writes the version's archive into the file named, and says why it could not ("Error Downloading: ...").
using Download = std::function<QCoro::Task<Result<void>>(QString archivePath)>;
// Told how far a restore has come, from 0 to 1.
using Progress = std::function<void(double)>;

// The one way a version comes back, wherever its archive lies: the download into a private scratch folder of the
// temp folder (gone with everything in it however the restore ends), then readArchive and apply with the wallet
// unlocked when the restore began. Needs the vault's box open for changes. progress hears 0.6 once the archive is
// here and 0.8 once the version is read.
QCoro::Task<Result<RestoreSummary>> restore(Download download, TrashGuard guard, PersistenceService* persistence,
                                            Progress progress = {});

// The items of one version: the archive unpacked into "{folder}/box" (created private) and its box decoded with
// the wallet's key, crash recovery off, so a damaged or foreign box is a failure and never a shorter version. A box
// that holds no item is refused too: only an item the key decrypts shows that the version belongs to this vault
// (an empty box, or one of deletions alone, opens under any key). An unpacking failure starts with
// "Error Extracting: ". Runs on a worker thread: unpacking and decoding a large vault
// take far longer than a frame. The wallet is held by the worker, so a lock meanwhile cannot pull the key away.
QCoro::Task<Result<std::vector<ItemPtr>>> readArchive(QString archivePath, QString folder,
                                                      std::shared_ptr<const Wallet> wallet);

// Makes the local vault look like the version (VersionRestore), in a way the next sync keeps: the version's items
// come back stamped with the present, local items it lacks go to the trash, nothing is deleted. The version must
// have been read with the wallet that is still the vault's (not locked, nor replaced, meanwhile). Before the change
// the local box file is copied into the temp folder. Needs the vault's box open for changes; any failure leaves
// the vault as it was. A restore that would move more than half of the live items to the trash goes on only when
// guard agrees. A done restore counts one vault change. The copy and the new box are written on a worker and
// the new box installed here in one step; a change the user makes meanwhile is not lost under it: the restore is
// made again over the changed box.
QCoro::Task<Result<RestoreSummary>> apply(std::vector<ItemPtr> version, std::shared_ptr<const Wallet> readWith,
                                          PersistenceService* persistence, TrashGuard guard = {});

} // namespace ArchiveRestore
