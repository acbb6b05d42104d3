#pragma once

#include "archive/RestoreSummary.h"
#include "box/Box.h"
#include "common/Result.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class PersistenceService;
class Wallet;

// Bringing back an earlier version of the vault from its archive, wherever the archive came from (the bucket's
// backups, the IPFS node's history).
namespace ArchiveRestore {

// The items of one version: the archive unpacked into "{folder}/box" (created private) and its box decoded with
// the wallet's key, crash recovery off, so a damaged or foreign box is a failure and never a shorter version. An
// unpacking failure starts with "Error Extracting: ". Runs on a worker thread: unpacking and decoding a large vault
// take far longer than a frame. The wallet is held by the worker, so a lock meanwhile cannot pull the key away.
QCoro::Task<Result<std::vector<ItemPtr>>> readArchive(QString archivePath, QString folder,
                                                      std::shared_ptr<const Wallet> wallet);

// Makes the local vault look like the version (VersionRestore), in a way the next sync keeps: the version's items
// come back stamped with the present, local items it lacks go to the trash, nothing is deleted. The version must
// have been read with the wallet that is still the vault's (not locked, nor replaced, meanwhile). Before the change
// the local box file is copied into the temp folder. Needs the vault's box open for changes; any failure leaves
// the vault as it was. A done restore counts one vault change. The copy and the new box are written on a worker and
// the new box installed here in one step; a change the user makes meanwhile is not lost under it: the restore is
// made again over the changed box.
QCoro::Task<Result<RestoreSummary>> apply(std::vector<ItemPtr> version, std::shared_ptr<const Wallet> readWith,
                                          PersistenceService* persistence);

} // namespace ArchiveRestore
